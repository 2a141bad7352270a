// Song, tracks, events, lists and setup of the model.
#include "tonepad/model/model.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/clamp.h"
#include "common/smftempo.h"
#include "platform/msgbox.h"

namespace tonepad {

// The starting bytes of every track's exclusive template, copied in by InitTrack and ClearTrack;
// TemplateExclusiveCommand later overwrites bytes 2, 3 and 5 to 9.
const uint8_t kExclusiveTemplate[11] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x00, 0x00, 0x00, 0xF7};


// The setup is applied before any track exists. The copy and undo buffers are tracks kept outside
// song.tracks, and each is null if its allocation fails.
Model::Model()
{
    ApplySetup(DefaultSetup());
    song.copyBuffer = newTrack();
    song.undoTrack = newTrack();
}

Model::~Model()
{
    Shutdown();
}

void Model::ShowNotice(const std::string& text)
{
    if (noticeSink)
        noticeSink(text);
    else
        platform::ShowInfo(text, "tonepad", platform::MsgIcon::Warning);
}

// ---------------------------------------------------------------- setup

void Model::ApplySetup(const SetupFile& file)
{
    song.ports = file.ports;
    song.devices = file.devices;
    setup = file.defaults;
}

int Model::LoadSetupFile()
{
    SetupFile file;
    // The file is applied whatever ReadSetupFile returns; that result is only passed on to the
    // caller.
    int valid = ReadSetupFile(kSetupFileName, file);
    ApplySetup(file);
    return valid;
}

void Model::Start()
{
    // The setup is loaded first because the time base and the settings below are copied from it.
    LoadSetupFile();
    song.fileBuffer.assign(16384, 0);
    song.noteOffs.clear();
    song.pendingCount = 0;
    pool.InitBlockPool();
    song.keys.clear();
    song.metres.clear();
    song.tracks.clear();
    song.timeBase = setup.timeBase;
    settings = EditorSettings();
    settings.midiThru = setup.midiThru;
    settings.syncMode = setup.syncMode;
    // The first of the four ports with a nonzero input flag becomes the record input; if there is
    // none, recInput keeps the EditorSettings default.
    for (int p = 0; p < 4; ++p)
        if (song.ports[static_cast<size_t>(p)].inputFlag != 0) {
            settings.recInput = static_cast<int16_t>(p);
            break;
        }
    std::memcpy(settings.playFilter, setup.playFilter, sizeof settings.playFilter);
    std::memcpy(settings.staffOptions, setup.staffOptions, sizeof settings.staffOptions);
}

void Model::Shutdown()
{
    // ClearSong returns every block and attachment before the pool itself is freed.
    ClearSong(0);
    song.fileBuffer.clear();
    song.fileBuffer.shrink_to_fit();
    song.noteOffs.clear();
    song.pendingCount = 0;
    pool.FreeBlockPool();
}

// ---------------------------------------------------------------- tracks

std::unique_ptr<TrackRecord> Model::newTrack()
{
    // The allocation does not throw; a null result is passed on to the caller.
    std::unique_ptr<TrackRecord> t(new (std::nothrow) TrackRecord());
    if (t) {
        InitTrack(*t);
        t->serial = ++lastSerial_;
    }
    return t;
}

void Model::InitTrack(TrackRecord& track)
{
    // Resetting by assignment would zero the serial, so it is saved and put back.
    const uint32_t serial = track.serial; // the record stays the same record
    track = TrackRecord();
    track.serial = serial;
    std::memset(track.memo, ' ', 36);
    track.memo[36] = 0;
    std::memcpy(track.exclusiveTemplate, kExclusiveTemplate, sizeof kExclusiveTemplate);
}

void Model::ClearTrack(TrackRecord& track)
{
    // Attachments are released first, while the events that hold their handles are still in the
    // blocks.
    for (int32_t i = 0; i < track.eventCount; ++i) {
        SeqEvent& e = at(track, i);
        if (HasAttachment(e.kind()))
            FreeAttached(e);
    }
    for (EventBlock*& slot : track.slots) {
        pool.ReturnBlock(slot);
        slot = nullptr;
    }
    // Only these fields return to defaults; port, channel, mute and the serial stay as they are.
    track.stepShift = 0;
    track.keyShift = 0;
    track.keyShiftOn = 1;
    track.eventCount = 0;
    track.length = 0;
    track.cursor = TrackCursor();
    std::memset(track.memo, ' ', 36);
    track.memo[36] = 0;
    std::memcpy(track.exclusiveTemplate, kExclusiveTemplate, sizeof kExclusiveTemplate);
}

void Model::FreeTrack(std::unique_ptr<TrackRecord>& track)
{
    if (!track)
        return;
    ClearTrack(*track);
    track.reset();
}

void Model::ResetBuffer(std::unique_ptr<TrackRecord>& buffer)
{
    FreeTrack(buffer);
    buffer = newTrack();
}

void Model::AddTracks(int n)
{
    // The request is cut to the number of tracks still free under kMaxTracks. A failed allocation
    // stops the loop and keeps the tracks already added.
    int room = kMaxTracks - TrackCount();
    if (n > room)
        n = room;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TrackRecord> t = newTrack();
        if (!t)
            return;
        try {
            song.tracks.push_back(std::move(t));
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

TrackRecord* Model::TrackByIndex(int i)
{
    // An index of zero or less gives the first track; an index at or past the end gives null.
    if (song.tracks.empty())
        return nullptr;
    if (i <= 0)
        return song.tracks.front().get();
    if (i >= TrackCount())
        return nullptr;
    return song.tracks[static_cast<size_t>(i)].get();
}

void Model::RemoveTrack(int i)
{
    // The removed track becomes the copy buffer, replacing the old one. An index out of range only
    // empties the copy buffer.
    FreeTrack(song.copyBuffer);
    if (i >= 0 && i < TrackCount()) {
        song.copyBuffer = std::move(song.tracks[static_cast<size_t>(i)]);
        song.tracks.erase(song.tracks.begin() + i);
        int64_t total = 0;
        for (const auto& t : song.tracks)
            total += t->eventCount;
        song.totalEvents = static_cast<int32_t>(total);
    } else {
        song.copyBuffer = newTrack();
    }
}

void Model::ClearSong(int n)
{
    // Every track, the copy and undo buffers and the key and metre lists go,
    // and every event block goes back to the pool.
    ResetBuffer(song.copyBuffer);
    // Both buffers are replaced before the pool is emptied; the new ones hold no blocks yet.
    ResetBuffer(song.undoTrack);
    for (auto& t : song.tracks)
        FreeTrack(t);
    song.tracks.clear();
    song.keys.clear();
    song.metres.clear();
    pool.ReturnAllBlocks();
    attachments.Clear(); // nothing holds attached bytes any more
    // The old expansion handle refers to cleared bytes; resetting it lets ExpandExclusive add a
    // new buffer when Get finds nothing for it.
    expansionHandle_ = 0;

    // The counts and the tempo start again from the setup.
    song.totalEvents = 0;
    song.songTempo = setup.tempo;
    song.currentTempo = setup.tempo;
    // 64 is the factor at which the current tempo equals the song tempo, as TempoToFactor and
    // FactorToTempo compute it.
    song.tempoFactor = 64;
    // With these cleared, FileStartMicroseconds and FileEndKept give 0 until a file sets them
    // again.
    song.fileStartMicroseconds = 0;
    song.fileTemposAt = 0;
    song.fileEnd = 0;
    song.fileEndTracksReach = 0;
    song.playBias = 0;

    // The texts: a blank title and memo, the setup's header lines; the
    // cursor goes back to the first track.
    std::memset(song.title, ' ', 64);
    song.title[64] = 0;
    std::memcpy(song.headerText, setup.headerText, 32);
    song.headerText[32] = 0;
    std::memcpy(song.secondText, setup.secondText, 64);
    song.secondText[64] = 0;
    for (auto& line : song.memo) {
        std::memset(line, ' ', 30);
        line[30] = 0;
    }
    currentTrack = 0;
    trackListTop = 0;

    // The bus block, the rhythm names and the user exclusives come from the
    // setup, and no control file is named. The time base and the SMPTE
    // offset stay.
    std::memcpy(song.busBlock, setup.busBlock, sizeof song.busBlock);
    std::memset(song.controlFileNames, 0, sizeof song.controlFileNames);
    std::memcpy(song.rhythmNames, setup.rhythmNames, sizeof song.rhythmNames);
    std::memcpy(song.userExclusives, setup.userExclusives, sizeof song.userExclusives);

    // A song of n new tracks, with the setup's key and metre, the tracks
    // spread over the ports and channels (none: an empty song).
    if (n <= 0)
        return;
    // This is reached only for n above zero; an empty song has no tracks and no key or metre
    // entries.
    AddTracks(n);
    InitKeyList();
    SetMetre(0, setup.metreNumerator, setup.metreDenominator);
    for (int i = 0; i < TrackCount(); ++i) {
        TrackRecord& t = *song.tracks[static_cast<size_t>(i)];
        // 18 tracks to a port; the last port takes any track past 72.
        t.port = static_cast<uint16_t>(std::min(i / 18, 3));
        // Channels run 0 to 15, then two tracks get channel 255, which ApplyChannelState skips.
        // Track 16 gets port 0 and channel 255, track 20 port 1 and channel 2, and track 80 port 3
        // and channel 8.
        int ch = i % 18;
        t.channel = static_cast<uint16_t>(ch >= 16 ? 255 : ch);
        // Tracks on channel 9 are set up as rhythm tracks and take no key shift.
        if (t.channel == 9) {
            t.rhythmFlag = 0x80;
            t.rhythmRest = 0;
            t.keyShiftOn = 0;
        } else {
            t.keyShiftOn = 1;
        }
    }
}

// ---------------------------------------------------------------- tempo

bool Model::SetSongTempo(uint16_t tempo)
{
    // Refusing 0 keeps TempoToFactor from dividing by zero.
    if (tempo == 0)
        return false;
    song.songTempo = tempo;
    return true;
}

bool Model::SetTimeBase(uint32_t timeBase)
{
    // The accepted range is 1 to kMaxSongTimeBase; any other value leaves the time base unchanged.
    if (timeBase == 0 || timeBase > kMaxSongTimeBase)
        return false;
    song.timeBase = static_cast<uint16_t>(timeBase);
    return true;
}

int32_t Model::TempoToFactor(int32_t v) const
{
    // A song tempo of 0 cannot come from our setters; count it as unchanged.
    if (song.songTempo == 0)
        return 64;
    // Factor 64 stands for the song tempo. With a song tempo of 120, a tempo of 90 gives 90 * 64 /
    // 120 = 48, computed in 64 bits and clamped to int32.
    return common::ClampTo<int32_t>(static_cast<int64_t>(v) * 64 / song.songTempo);
}

int32_t Model::FactorToTempo(int32_t v) const
{
    // The inverse: factor 48 at a song tempo of 120 gives 48 * 120 / 64 = 90.
    return common::ClampTo<int32_t>(static_cast<int64_t>(v) * song.songTempo / 64);
}

uint32_t Model::FileStartMicroseconds() const
{
    const uint32_t us = song.fileStartMicroseconds;
    // The stored start is used only while the tempos stand where the file left them and it still
    // matches the song tempo; otherwise 0 means there is none.
    if (us == 0 || song.fileTemposAt != song.songTempo || song.currentTempo != song.songTempo ||
        common::QuarterNotesPerMinute(us) != song.songTempo)
        return 0;
    return us;
}

uint32_t Model::StartMicrosecondsAsFile() const
{
    const uint32_t file = FileStartMicroseconds();
    return file ? file : TempoMicroseconds(song.currentTempo);
}

int64_t Model::TracksEnd() const
{
    // Each track ends at its step shift plus its length; with no tracks the result is 0.
    int64_t end = 0;
    for (const auto& t : song.tracks)
        end = std::max<int64_t>(end, static_cast<int64_t>(t->stepShift) + t->length);
    return end;
}

int64_t Model::FileEndKept() const
{
    // The file's end is kept only while the tracks still end where they did when it was stored.
    return song.fileEnd > 0 && TracksEnd() == song.fileEndTracksReach ? song.fileEnd : 0;
}

uint32_t Model::FileChangeMicroseconds(const SeqEvent& change) const
{
    const uint32_t us = change.fileMicroseconds();
    // Only a plain tempo event (graduation 0) keeps its file microseconds. It keeps them only
    // while the file's tempo base still holds and the event's factor is the one NearestFactor
    // gives for them.
    if (us == 0 || change.kind() != kKindTempo || change.graduation() != 0 || song.fileTemposAt != song.songTempo ||
        NearestFactor(us, song.songTempo) != change.factor())
        return 0;
    return us;
}

int32_t Model::StepsFrom480(int32_t v) const
{
    // Scales from a base of 480 to the song's time base: at time base 96, 480 gives 96 and 120
    // gives 24.
    return common::ClampTo<int32_t>(static_cast<int64_t>(v) * song.timeBase / 480);
}

int32_t Model::StepsTo480(int32_t v) const
{
    if (song.timeBase == 0)
        return v;
    return common::ClampTo<int32_t>(static_cast<int64_t>(v) * 480 / song.timeBase);
}

// ---------------------------------------------------------------- events

SeqEvent& Model::at(TrackRecord& track, int32_t n)
{
    // There is no range check: n must be below eventCount so that its slot holds a block. The
    // block is slot n / kEventsPerBlock, at offset n % kEventsPerBlock.
    return track.slots[static_cast<size_t>(n / kEventsPerBlock)]->events[n % kEventsPerBlock];
}

const SeqEvent& Model::at(const TrackRecord& track, int32_t n) const
{
    return track.slots[static_cast<size_t>(n / kEventsPerBlock)]->events[n % kEventsPerBlock];
}

SeqEvent* Model::EventIfAny(TrackRecord* track, int32_t n)
{
    if (!track || n < 0 || n >= track->eventCount)
        return nullptr;
    return &at(*track, n);
}

const SeqEvent* Model::EventIfAny(const TrackRecord* track, int32_t n) const
{
    if (!track || n < 0 || n >= track->eventCount)
        return nullptr;
    return &at(*track, n);
}

uint8_t Model::EventKind(const TrackRecord* track, int32_t n) const
{
    const SeqEvent* e = EventIfAny(track, n);
    return e ? e->kind() : static_cast<uint8_t>(kKindEndOfTrack);
}

SeqEvent* Model::EventAt(TrackRecord* track, int32_t n)
{
    // Asking for an event past the end grows the track with free events up to and including n.
    if (!track || n < 0)
        return nullptr;
    if (n >= track->eventCount) {
        if (n >= kMaxTrackEvents) {
            ShowNotice("Off Limit");
            return nullptr;
        }
        if (InsertEvents(track, track->eventCount, n - track->eventCount + 1) != 0)
            return nullptr;
    }
    return &at(*track, n);
}

bool Model::takeBlocksFor(TrackRecord& track, int32_t newCount)
{
    // Every block is secured before the count grows, so that a failure
    // leaves no counted event without storage.
    int last = newCount <= 0 ? -1 : (newCount - 1) / kEventsPerBlock;
    std::array<bool, kBlockSlots> taken{};
    // Slots 0 to last are filled: for 2 * kEventsPerBlock + 1 events, last is 2, and 0 events need
    // no slot.
    for (int s = 0; s <= last; ++s) {
        if (track.slots[static_cast<size_t>(s)])
            continue;
        EventBlock* b = pool.TakeBlock();
        if (!b) {
            // Only blocks taken in this call go back; slots that already held a block keep it.
            for (int u = 0; u < s; ++u)
                if (taken[static_cast<size_t>(u)]) {
                    pool.ReturnBlock(track.slots[static_cast<size_t>(u)]);
                    track.slots[static_cast<size_t>(u)] = nullptr;
                }
            return false;
        }
        track.slots[static_cast<size_t>(s)] = b;
        taken[static_cast<size_t>(s)] = true;
    }
    return true;
}

void Model::returnBlocksAfter(TrackRecord& track)
{
    // The number of slots eventCount events need, rounded up; every slot after them returns to the
    // pool.
    int keep = track.eventCount <= 0 ? 0 : (track.eventCount - 1) / kEventsPerBlock + 1;
    for (int s = keep; s < kBlockSlots; ++s) {
        EventBlock*& slot = track.slots[static_cast<size_t>(s)];
        if (slot) {
            pool.ReturnBlock(slot);
            slot = nullptr;
        }
    }
}

namespace {

// Moves n events from src to dst within a track in runs that never cross a
// block end; overlapping ranges are handled.
template <typename At>
void MoveEvents(At at, int32_t src, int32_t dst, int32_t n)
{
    if (n <= 0 || src == dst)
        return;
    // This works like memmove across blocks. It copies forward when moving down and backward from
    // the ends when moving up, so no event is overwritten before it is read.
    if (dst < src) {
        while (n > 0) {
            int32_t run = std::min({n, kEventsPerBlock - src % kEventsPerBlock, kEventsPerBlock - dst % kEventsPerBlock});
            std::memmove(static_cast<void*>(&at(dst)), &at(src), static_cast<size_t>(run) * sizeof(SeqEvent));
            src += run;
            dst += run;
            n -= run;
        }
    } else {
        int32_t srcEnd = src + n, dstEnd = dst + n;
        while (n > 0) {
            // (end - 1) % kEventsPerBlock + 1 is how many events of the range lie in the block
            // that holds its last event.
            int32_t run = std::min({n, (srcEnd - 1) % kEventsPerBlock + 1, (dstEnd - 1) % kEventsPerBlock + 1});
            std::memmove(static_cast<void*>(&at(dstEnd - run)), &at(srcEnd - run),
                         static_cast<size_t>(run) * sizeof(SeqEvent));
            srcEnd -= run;
            dstEnd -= run;
            n -= run;
        }
    }
}

} // namespace

int Model::InsertEvents(TrackRecord* track, int32_t position, int32_t k)
{
    if (!track || k <= 0)
        return 0;
    int32_t count = track->eventCount;
    if (static_cast<int64_t>(count) + k > kMaxTrackEvents) {
        ShowNotice("Off Limit");
        return -1;
    }
    // Blocks are secured first, so on failure nothing has moved and the count is unchanged.
    if (!takeBlocksFor(*track, count + k))
        return -1;
    // Out-of-range positions are clamped: a negative one inserts at the front, and one past the
    // count appends.
    int32_t p = std::clamp(position, 0, count);
    auto atFn = [&](int32_t n) -> SeqEvent& { return at(*track, n); };
    MoveEvents(atFn, p, p + k, count - p);
    track->eventCount = count + k;
    // Every opened event is free: none keeps a copy of a moved event's
    // attached-bytes handle or the stale contents of a reused block.
    for (int32_t i = p; i < p + k; ++i)
        at(*track, i).makeFree();
    return 0;
}

int Model::InsertEventsAt(int trackIndex, int32_t position, int32_t k)
{
    return InsertEvents(TrackByIndex(trackIndex), position, k);
}

void Model::DeleteEvents(TrackRecord* track, int32_t position, int32_t k)
{
    if (!track || k <= 0 || position < 0 || position >= track->eventCount)
        return;
    int32_t count = track->eventCount;
    k = std::min(k, count - position);
    // The count is already cut to the events that remain, and attachments are released before the
    // move writes over these events.
    for (int32_t i = position; i < position + k; ++i) {
        SeqEvent& e = at(*track, i);
        if (HasAttachment(e.kind()))
            FreeAttached(e);
    }
    auto atFn = [&](int32_t n) -> SeqEvent& { return at(*track, n); };
    MoveEvents(atFn, position + k, position, count - position - k);
    track->eventCount = count - k;
    returnBlocksAfter(*track);
}

void Model::CopyEvent(const SeqEvent& source, SeqEvent& destination)
{
    SeqEvent copy = source;
    // An attached event gets an attachment of its own, not a shared handle.
    if (HasAttachment(copy.kind())) {
        copy.setHandle(0);
        if (const std::vector<uint8_t>* bytes = AttachedBytes(source)) {
            uint8_t end = AttachmentTerminator(copy.kind());
            // The copy stops at the first terminator and ends with one, appended if the bytes had
            // none. When there are no bytes or the allocation fails, the copy keeps handle 0.
            auto stop = std::find(bytes->begin(), bytes->end(), end);
            std::vector<uint8_t> own;
            try {
                own.assign(bytes->begin(), stop);
                own.push_back(end);
            } catch (const std::bad_alloc&) {
                own.clear();
            }
            if (!own.empty())
                AttachBytes(copy, std::move(own));
        }
    }
    destination = copy;
}

SeqEvent Model::NoteTemplate(TrackRecord* track, int preset)
{
    // The preset is clamped to 0 to 9. The default is note 60 at velocity 64, with the preset's
    // lengths scaled from base 480.
    preset = std::clamp(preset, 0, 9);
    SeqEvent t;
    t.setKind(60);
    t.setStep(static_cast<uint32_t>(std::max(0, StepsFrom480(setup.noteLengths[preset].step))));
    t.setGate(static_cast<uint16_t>(std::clamp(StepsFrom480(setup.noteLengths[preset].gate), 0, 0xFFFF)));
    t.setVelocity(64);
    if (!track)
        return t;
    // The most recent note before the edit cursor overrides the default; an edit cursor of 0 finds
    // none.
    int32_t from = std::min(track->editCursor, track->eventCount) - 1;
    for (int32_t i = from; i >= 0; --i) {
        const SeqEvent& e = at(*track, i);
        if (IsNote(e.kind())) {
            t.setKind(e.kind());
            t.setStep(e.step());
            t.setGate(e.gate());
            t.setVelocity(e.velocity());
            break;
        }
    }
    return t;
}

// ---------------------------------------------------------------- attached bytes

bool Model::AttachBytes(SeqEvent& event, std::vector<uint8_t> bytes)
{
    // Returns false when Add gives handle 0, which the event then holds.
    uint32_t h = attachments.Add(std::move(bytes));
    event.setHandle(h);
    return h != 0;
}

std::vector<uint8_t>* Model::AttachedBytes(const SeqEvent& event)
{
    if (!HasAttachment(event.kind()))
        return nullptr;
    return attachments.Get(event.handle());
}

const std::vector<uint8_t>* Model::AttachedBytes(const SeqEvent& event) const
{
    if (!HasAttachment(event.kind()))
        return nullptr;
    return attachments.Get(event.handle());
}

void Model::FreeAttached(SeqEvent& event)
{
    if (!HasAttachment(event.kind()))
        return;
    attachments.Release(event.handle());
    event.setHandle(0);
}

// ---------------------------------------------------------------- lists

void Model::AddKeyChange(uint32_t time, uint8_t keyByte)
{
    KeyChange k;
    // In the key byte, the low three bits are the count, bit 3 makes it negative (flats) and bit 4
    // marks minor; 0x1B gives -3, minor.
    k.sharps = static_cast<int16_t>(keyByte & 7);
    if (keyByte & 8)
        k.sharps = static_cast<int16_t>(-k.sharps);
    k.minor = (keyByte >> 4) & 1;
    k.time = time;
    try {
        song.keys.push_back(k);
    } catch (const std::bad_alloc&) {
    }
}

void Model::InitKeyList()
{
    int key = std::clamp<int>(setup.key, -7, 7);
    // This inverts AddKeyChange's decoding: key -2 in minor gives 2 | 8 | 0x10 = 0x1A.
    uint8_t byte = static_cast<uint8_t>(key < 0 ? (-key) | 8 : key);
    if (setup.minor)
        byte |= 0x10;
    AddKeyChange(0, byte);
}

bool Model::SetMetre(uint32_t time, uint16_t numerator, uint16_t denominator, uint8_t clocksPerClick,
                     uint8_t thirtySecondsPerQuarter)
{
    if (!MetreIsValid(numerator, denominator))
        return false;
    auto it = song.metres.begin();
    for (; it != song.metres.end(); ++it) {
        // The list stays sorted by time. An existing entry at the same time is kept and the call
        // still reports success.
        if (it->time == time)
            return true; // an entry at that time stays as it is
        if (it->time > time)
            break;
    }
    MetreChange m;
    m.numerator = numerator;
    m.denominator = denominator;
    m.time = time;
    m.clocksPerClick = clocksPerClick;
    m.thirtySecondsPerQuarter = thirtySecondsPerQuarter;
    try {
        song.metres.insert(it, m);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

const MetreChange* Model::MetreAt(uint32_t time) const
{
    if (song.metres.empty())
        return nullptr;
    size_t i = 0;
    // Gives the last entry at or before time; a time before the first entry still gives the first.
    while (i + 1 < song.metres.size() && song.metres[i + 1].time <= time)
        ++i;
    return &song.metres[i];
}

// ---------------------------------------------------------------- step input

void Model::ClearStepInput()
{
    stepInput = StepInput();
    editing_ = 0;
}

} // namespace tonepad
