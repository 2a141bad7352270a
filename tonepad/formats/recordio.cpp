/*
 * Shared helpers for the 4-byte-record song formats: preparing tracks, handling attached bytes of
 * texts and exclusives, header values (key, tempo, metre), step scaling between time bases, track
 * settings, and the track-body reader. ReadTrackList drives a read. For each track header it reads
 * the settings, asks FindTrackEnd where the end record lies, and reads the body with ReadTrackBody
 * into a BodyLayout that maps each record to its event. FollowMeasureReferences then turns
 * same-measure values into measures, and SayBodyLoss reports what was lost. A BodyForm gives each
 * format's record size, decoder and reference grid, so one loop serves every format. Writers use
 * MeasureReferenceValues for the reverse mapping.
 */
#include "tonepad/formats/recordio.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "platform/cp932.h"
#include "tonepad/formats/songfile.h"
#include "tonepad/formats/trackend.h"

namespace tonepad {

// A whole-song read adds the file's tracks outright; other reads only grow the song until it holds
// them. kReadTracks19 places file track 0 at index 18, so 3 file tracks need 21 tracks.
void PrepareTracks(Model& m, int fileTracks, int type)
{
    int need = fileTracks;
    if (type == kReadTracks19)
        need = 18 + fileTracks;
    if (type == kReadSong)
        m.AddTracks(fileTracks);
    else if (m.TrackCount() < need)
        m.AddTracks(need - m.TrackCount());
}

TrackRecord* TargetTrack(Model& m, int i, int type)
{
    // Same shift as PrepareTracks; an index outside the song gives null, and ReadTrackList then
    // stops.
    int index = type == kReadTracks19 ? i + 18 : i;
    if (index < 0 || index >= m.TrackCount())
        return nullptr;
    return m.TrackByIndex(index);
}

SeqEvent* AppendEvent(Model& m, TrackRecord* track)
{
    // Asks for the slot one past the last event; null means the model could not grow, and every
    // caller gives up the read.
    SeqEvent* e = m.EventAt(track, track->eventCount);
    if (!e)
        m.ShowNotice("Memory empty!");
    return e;
}

bool AttachNew(Model& m, SeqEvent& event, std::vector<uint8_t> bytes)
{
    // On failure the event stays without bytes; the caller returns false so the read stops.
    if (m.AttachBytes(event, std::move(bytes)))
        return true;
    m.ShowNotice("Memory empty!");
    return false;
}

// Inserts continuation bytes before the attachment's last byte (its terminator), so the terminator
// stays last. Kinds without attachments and attachments under 2 bytes are left as they are.
void ExtendAttachment(Model& m, SeqEvent& event, const uint8_t* bytes, size_t count)
{
    if (!HasAttachment(event.kind()))
        return;
    std::vector<uint8_t>* a = m.AttachedBytes(event);
    if (!a || a->size() < 2)
        return;
    a->insert(a->end() - 1, bytes, bytes + count);
}

// Only comments and external commands carry padded text. The attachment is rebuilt as the text
// without trailing padding, plus one NUL, so anything from the first NUL on is dropped.
void TrimTextPadding(Model& m, SeqEvent& event)
{
    if (event.kind() != kKindComment && event.kind() != kKindExternal)
        return;
    std::vector<uint8_t>* a = m.AttachedBytes(event);
    if (!a)
        return;
    // The text runs up to its first NUL; find where each character starts.
    size_t end = static_cast<size_t>(std::find(a->begin(), a->end(), uint8_t{0}) - a->begin());
    std::vector<size_t> starts;
    for (size_t i = 0; i < end;) {
        starts.push_back(i);
        // A lead byte in the last text position counts as one byte, so the walk never passes
        // `end`.
        i += (platform::IsCp932Lead((*a)[i]) && i + 1 < end) ? 2 : 1;
    }
    // Padding is F7 bytes only; a character made of them is dropped.
    size_t cut = end;
    // Walks back one character at a time; e.g. "A B F7 F7" gives starts 0,1,2,3, drops 3 and 2,
    // and cuts at 2. A two-byte character holding a non-F7 byte stops the walk.
    while (!starts.empty()) {
        size_t s = starts.back();
        bool allPad = true;
        for (size_t i = s; i < cut; ++i)
            allPad = allPad && (*a)[i] == 0xF7;
        if (!allPad)
            break;
        cut = s;
        starts.pop_back();
    }
    a->resize(cut);
    a->push_back(0);
}

// The text before the first NUL, or the whole attachment when it has none; empty when there is no
// attachment.
std::vector<uint8_t> AttachedText(const Model& m, const SeqEvent& event)
{
    const std::vector<uint8_t>* a = m.AttachedBytes(event);
    if (!a)
        return {};
    auto stop = std::find(a->begin(), a->end(), uint8_t{0});
    return std::vector<uint8_t>(a->begin(), stop);
}

// Every byte but the terminator, so zero bytes inside the text are kept for SayTextsEndedAtZero to
// count.
std::vector<uint8_t> WholeText(const Model& m, const SeqEvent& event)
{
    const std::vector<uint8_t>* a = m.AttachedBytes(event);
    if (!a || a->empty())
        return {};
    return std::vector<uint8_t>(a->begin(), a->end() - 1);
}

// A text with no zero comes back whole and is not counted. A zero followed only by zeros counts in
// zerosOnly; any other byte after it counts the text as cut.
std::string_view TextsEndedAtZero::Count(std::string_view text)
{
    const size_t zero = text.find('\0');
    if (zero == std::string_view::npos)
        return text;
    if (text.find_first_not_of('\0', zero) == std::string_view::npos)
        ++zerosOnly;
    else
        ++cut;
    return text.substr(0, zero);
}

// Cut texts go to the left-out report and zero-only ends to the approximations, each worded for
// one or many.
void TextsEndedAtZero::Say(Model& m, const char* why) const
{
    if (cut > 0)
        m.ShowLeftOut(Format("%u text%s cut at a zero byte %s : %s.", cut, cut == 1 ? " is" : "s are",
                             cut == 1 ? "it holds" : "they hold", why));
    if (zerosOnly > 0)
        m.NoteApproximation(Format("%u text%s without the zero bytes %s end%s with : %s.", zerosOnly,
                                   zerosOnly == 1 ? " comes back" : "s come back", zerosOnly == 1 ? "it" : "they",
                                   zerosOnly == 1 ? "s" : "", why));
}

// Counts across every comment and external event of every track, then makes one report for the
// whole song.
void SayTextsEndedAtZero(Model& m, const char* kind)
{
    TextsEndedAtZero texts;
    for (int i = 0; i < m.TrackCount(); ++i) {
        const TrackRecord* t = m.TrackByIndex(i);
        for (int32_t j = 0; j < t->eventCount; ++j) {
            const SeqEvent& e = *m.EventIfAny(t, j);
            if (e.kind() != kKindComment && e.kind() != kKindExternal)
                continue;
            const std::vector<uint8_t> text = WholeText(m, e);
            texts.Count(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        }
    }
    texts.Say(m, Format("%s file ends a text at its first zero byte", kind).c_str());
}

// The first two bytes are the two values, so an F7 among them is never taken as the end. E.g.
// {01,02,F0,41,F7,F7} gives {01,02,F0,41,F7}. With no F7, the values are padded to two and F7 is
// appended; no attachment gives an empty vector.
std::vector<uint8_t> AttachedExclusive(const Model& m, const SeqEvent& event)
{
    const std::vector<uint8_t>* a = m.AttachedBytes(event);
    if (!a)
        return {};
    // The two values come first; the message runs from the third byte to
    // its first F7.
    std::vector<uint8_t> out;
    for (size_t i = 0; i < a->size(); ++i) {
        out.push_back((*a)[i]);
        if (i >= 2 && (*a)[i] == 0xF7)
            return out;
    }
    while (out.size() < 2)
        out.push_back(0);
    out.push_back(0xF7);
    return out;
}

// The field need not hold a NUL: strnlen stops at `size`. Then every trailing character found in
// `trailing` is dropped.
std::string_view TrimmedField(const char* field, size_t size, std::string_view trailing)
{
    size_t len = strnlen(field, size);
    while (len > 0 && trailing.find(field[len - 1]) != std::string_view::npos)
        --len;
    return std::string_view(field, len);
}

// Bits 0-2 count the accidentals (taken modulo 8), bit 3 marks flats, bit 4 marks minor. E.g.
// three flats minor: 3|8|0x10 = 0x1B.
uint8_t KeyByte(int sharps, bool minor)
{
    uint8_t b = static_cast<uint8_t>(sharps < 0 ? ((-sharps) & 7) | 8 : sharps & 7);
    if (minor)
        b |= 0x10;
    return b;
}

// Inverse of KeyByte: 0x1B gives sharps -3 in the signed byte at 7, and minor 1 in the 16-bit
// field at 8.
void SetKeyEvent(SeqEvent& event, uint8_t keyByte)
{
    int sharps = keyByte & 7;
    if (keyByte & 8)
        sharps = -sharps;
    event.setU8(7, static_cast<uint8_t>(static_cast<int8_t>(sharps)));
    event.setU16(8, (keyByte >> 4) & 1);
}

// Nonzero tempos are kept, cut to 16 bits; 0 becomes 120, and that is noted as an approximation.
uint16_t HeaderTempo(Model& m, uint32_t tempo)
{
    if (tempo != 0)
        return static_cast<uint16_t>(tempo);
    m.NoteApproximation("The file's tempo of 0 is read as 120 quarter notes a minute.");
    return 120;
}

// With no key in the song the byte is 0: no accidentals, major.
uint8_t FirstKeyByte(const Model& m)
{
    if (m.song.keys.empty())
        return 0;
    return KeyByte(m.song.keys.front().sharps, m.song.keys.front().minor != 0);
}

void FirstMetre(const Model& m, uint16_t& numerator, uint16_t& denominator)
{
    // 4/4 when the song has no metre.
    numerator = 4;
    denominator = 4;
    if (!m.song.metres.empty()) {
        numerator = m.song.metres.front().numerator;
        denominator = m.song.metres.front().denominator;
    }
}

std::string TrackRefusal(int track, const char* why)
{
    return Format("track %d: %s", track, why);
}

std::string EventRefusal(int track, int32_t event, const char* why)
{
    return Format("track %d, event %d: %s", track, static_cast<int>(event), why);
}

// Steps in one measure: a beat is timeBase*4/denominator, truncated, times the numerator. E.g. 6/8
// at 48: beat 24, measure 144. A zero denominator, or a result outside 1..65534, gives 0.
int32_t MeasureSteps(uint32_t numerator, uint32_t denominator, uint32_t timeBase)
{
    if (denominator == 0)
        return 0;
    uint64_t beat = static_cast<uint64_t>(timeBase) * 4 / denominator;
    uint64_t steps = beat * numerator;
    if (steps < 1 || steps > 65534)
        return 0;
    return static_cast<int32_t>(steps);
}

// Truncates toward zero through 64 bits; e.g. 7 steps at 48 are 70 at 480. A zero time base leaves
// the value unchanged.
int32_t FileToSongSteps(int32_t value, uint32_t songTimeBase, uint32_t fileTimeBase)
{
    if (songTimeBase == 0 || fileTimeBase == 0)
        return value;
    return static_cast<int32_t>(static_cast<int64_t>(value) * songTimeBase / fileTimeBase);
}

int32_t SongToFileSteps(int32_t value, uint32_t songTimeBase, uint32_t fileTimeBase)
{
    if (songTimeBase == 0 || fileTimeBase == 0)
        return value;
    const int64_t size = value < 0 ? -static_cast<int64_t>(value) : value;
    const int64_t scaled = (size * fileTimeBase + songTimeBase - 1) / songTimeBase;
    return static_cast<int32_t>(value < 0 ? -scaled : scaled);
}

// The track is cleared first, so no earlier event or setting survives.
void ReadTrackSettings(Model& m, TrackRecord* t, const uint8_t* p, uint32_t fileTimeBase)
{
    m.ClearTrack(*t);
    t->rhythmFlag = p[0] & 0x80;
    t->rhythmRest = p[0] & 0x7F;
    // Port/channel byte: FF means no channel (255, port 0); otherwise high nibble is the port and
    // low nibble the channel.
    if (p[1] == 0xFF) {
        t->channel = 255;
        t->port = 0;
    } else {
        t->channel = p[1] & 0x0F;
        t->port = p[1] >> 4;
    }
    // Bit 7 set turns key shift off. With bit 6 set, bits 0-6 minus 128 give -64..-1 (0x7E is -2);
    // otherwise bits 0-5 give 0..63.
    t->keyShiftOn = (p[2] & 0x80) ? 0 : 1;
    t->keyShift = (p[2] & 0x40) ? static_cast<int32_t>(p[2] & 0x7F) - 128 : (p[2] & 0x3F);
    // The step shift is a signed byte in file steps, scaled to the song's time base.
    t->stepShift = FileToSongSteps(static_cast<int8_t>(p[3]), m.song.timeBase, fileTimeBase);
    t->mute = t->savedMute = p[4] & 1;
    // 36 memo bytes, with the NUL added at index 36.
    std::memcpy(t->memo, p + 5, 36);
    t->memo[36] = 0;
}

// Inverse of ReadTrackSettings; `fileStepShift` must already be in file steps. The memo is copied
// as 36 bytes with no terminator.
void WriteTrackSettings(const TrackRecord* t, int32_t fileStepShift, uint8_t* p)
{
    p[0] = static_cast<uint8_t>(t->rhythmFlag | (t->rhythmRest & 0x7F));
    p[1] = t->channel == 255 ? 0xFF : static_cast<uint8_t>(t->port * 16 + t->channel);
    // Key shift goes out as 7-bit two's complement: -2 gives 0x7E, which ReadTrackSettings reads
    // back as -2.
    p[2] = static_cast<uint8_t>((t->keyShift & 0x7F) | (t->keyShiftOn ? 0 : 0x80));
    p[3] = static_cast<uint8_t>(fileStepShift);
    p[4] = static_cast<uint8_t>(t->mute);
    std::memcpy(p + 5, t->memo, 36);
}

namespace {

// An exclusive ends with its F7 (after its two values); one that holds none
// lost its end.
bool ExclusiveIsWhole(Model& m, const SeqEvent& e)
{
    // Needs more than 3 bytes (two values, at least one message byte, the terminator); the search
    // runs from index 2 up to, not including, the last byte.
    const std::vector<uint8_t>* a = m.AttachedBytes(e);
    // The last byte is the terminator the reader put there, not the file's.
    return a && a->size() > 3 && std::find(a->begin() + 2, a->end() - 1, uint8_t{0xF7}) != a->end() - 1;
}

} // namespace

bool ReadTrackBody(Model& m, SongFileReader& file, uint64_t& offset, uint32_t records, TrackRecord* track,
                   uint32_t fileTimeBase, const BodyForm& form, const std::string& name, BodyLayout* layout,
                   BodyRead* read)
{
    // Results always go to `result`; a caller that passes no BodyRead gets them in a local that is
    // thrown away. The reset keeps counts from any earlier track out.
    BodyRead unused;
    BodyRead& result = read ? *read : unused;
    result = BodyRead{};
    const uint32_t songTb = m.song.timeBase;
    // Truncating scale from file steps to song steps; e.g. step 24 at 48 is 240 at 480.
    auto scale = [&](uint64_t v) { return v * songTb / fileTimeBase; };  // at most 65535 x 32767: fits a step
    // A file cut short inside the body is read up to its last whole record.
    const uint64_t there = file.Size() > offset ? (file.Size() - offset) / form.recordSize : 0;
    uint32_t left = records;
    if (there < records) {
        result.cut = true;
        left = static_cast<uint32_t>(there);
    }
    std::vector<uint8_t> chunk;
    int32_t prev = -1;          // the last event read: continuation records extend it
    uint64_t prevAt = offset;   // where its first record is
    // keptEnd marks the end of the last record that went into the track; at the start nothing is
    // kept.
    result.keptEnd = offset;
    auto finishPrev = [&]() {
        if (SeqEvent* p = m.EventIfAny(track, prev))
            TrimTextPadding(m, *p);
    };
    while (left > 0) {
        // Reads at most recordsPerChunk records at a time, so one buffer serves any track length.
        const uint32_t n = std::min(left, form.recordsPerChunk);
        chunk.resize(static_cast<size_t>(n) * form.recordSize);
        if (!file.ReadAt(offset, chunk.data(), chunk.size())) {
            // The bytes are there, but the system could not give them.
            m.ShowNotice(Format("%s cannot be read at byte %llu of the file.", name.c_str(),
                                static_cast<unsigned long long>(offset)));
            return false;
        }
        const uint64_t chunkAt = offset;
        offset += chunk.size();
        left -= n;
        for (uint32_t r = 0; r < n; ++r) {
            const uint64_t recordAt = chunkAt + static_cast<uint64_t>(r) * form.recordSize;
            const BodyRecord rec = form.decode(&chunk[static_cast<size_t>(r) * form.recordSize]);
            const uint8_t kind = rec.kind, v2 = rec.v2;
            const uint16_t step = rec.step, v1 = rec.v1;
            // A continuation adds its text to the event before it. After an end record, a full
            // track, or at the body's start, there is none and its bytes are dropped. Either way
            // the record maps to no event.
            if (kind == kKindContinuation) {
                if (layout)
                    layout->eventOfRecord.push_back(-1);
                if (SeqEvent* p = m.EventIfAny(track, prev)) {
                    ExtendAttachment(m, *p, rec.text, rec.textSize);
                    result.keptEnd = recordAt + form.recordSize;
                }
                continue;
            }
            // The previous event has all its continuations now, so its text padding can be
            // trimmed.
            finishPrev();
            // An end record is no event: a file's end record ends its
            // track, and one kept would be written back as one.
            if (kind == kKindEndOfTrack) {
                // Every end record is counted; only the first one's byte is kept for the notice.
                if (result.endRecords++ == 0)
                    result.firstEndRecordAt = recordAt;
                prev = -1;
                if (layout)
                    layout->eventOfRecord.push_back(-1);
                continue;
            }
            // A full track takes no more events; the rest are counted.
            if (track->eventCount >= kMaxTrackEvents) {
                ++result.pastLimit;
                prev = -1;
                if (layout)
                    layout->eventOfRecord.push_back(-1);
                continue;
            }
            SeqEvent* e = AppendEvent(m, track);
            if (!e)
                return false;
            // Index of the new event; later continuations, the layout and notices all refer to it.
            prev = track->eventCount - 1;
            prevAt = recordAt;
            result.keptEnd = recordAt + form.recordSize;
            if (layout)
                layout->eventOfRecord.push_back(prev);
            e->clear();
            e->setKind(kind);
            const uint64_t scaled = scale(step);
            // Notes carry gate in v1 (scaled) and velocity in v2 (as read). Only notes with gate
            // and velocity both nonzero count toward `notes`, which ReadTrackList uses to tell
            // whether any note was read.
            if (IsNote(kind)) {
                const uint64_t gate = scale(v1);
                if (gate > 0xFFFF) {
                    m.ShowNotice(Format("%s, event %d : a gate of %u steps at time base %u is %llu steps at "
                                        "the song's %u, more than a note holds (65535).",
                                        name.c_str(), static_cast<int>(prev) + 1, static_cast<unsigned>(v1),
                                        fileTimeBase, static_cast<unsigned long long>(gate), songTb));
                    return false;
                }
                e->setStep(static_cast<uint32_t>(scaled));
                e->setGate(static_cast<uint16_t>(gate));
                e->setVelocity(v2);
                if (gate > 0 && v2 > 0)
                    ++result.notes;
                continue;
            }
            switch (kind) {
            case kKindTrackExclusive:
            case kKindExclusiveCont:
            case kKindExternal:
                // Exclusives end in F7; external commands are texts and end
                // in NUL. Both keep their step.
                e->setStep(static_cast<uint32_t>(scaled));
                if (!AttachNew(m, *e, {static_cast<uint8_t>(v1), v2, AttachmentTerminator(kind)}))
                    return false;
                break;
            case kKindComment: {
                if (form.commentHasStep)
                    e->setStep(static_cast<uint32_t>(scaled));
                std::vector<uint8_t> text(rec.text, rec.text + rec.textSize);
                text.push_back(AttachmentTerminator(kind));
                if (!AttachNew(m, *e, std::move(text)))
                    return false;
                break;
            }
            case kKindMidiChannel:
                e->setStep(static_cast<uint32_t>(scaled));
                // A file value of 0 means no channel (255); others are one above the stored
                // channel.
                e->setValue1(v1 == 0 ? 255 : static_cast<uint16_t>(v1 - 1));
                break;
            case kKindTempo:
                e->setStep(static_cast<uint32_t>(scaled));
                // The low byte of v1 is converted to a tempo; the raw v1 low byte and v2 are kept
                // at bytes 10 and 11.
                e->setWide(m.FactorToTempo(v1 & 0xFF));
                e->setU8(10, static_cast<uint8_t>(v1));
                e->setU8(11, v2);
                break;
            case kKindPitchBend:
                e->setStep(static_cast<uint32_t>(scaled));
                // Two 7-bit bytes (v1 low, v2 high) make a 14-bit value centred on 0; e.g. v1 0,
                // v2 0x40 gives 0.
                e->setWide((v2 & 0x7F) * 128 + (v1 & 0x7F) - 8192);
                break;
            case kKindMusicKey:
                // The key's step is not scaled, since the key itself is carried in v1.
                e->setStep(step);
                SetKeyEvent(*e, static_cast<uint8_t>(v1));
                break;
            case kKindSameMeasure:
                // The step byte is the 0-based measure number, stored 1-based. The value in v1 can
                // only be resolved once the whole body is read, so it goes into the layout for
                // FollowMeasureReferences.
                e->setStep(step + 1u);
                e->setWide(step + 1);
                e->setLink(-1);
                if (layout)
                    layout->references.push_back({prev, v1});
                break;
            default:
                // Kinds at or past kKindTimeless keep their raw step; all others are scaled.
                e->setStep(kind >= kKindTimeless ? step : static_cast<uint32_t>(scaled));
                e->setValue1(v1);
                e->setValue2(v2);
                break;
            }
        }
    }
    // The cut may have ended an exclusive before its F7: sent cut short it
    // would be another message, so it goes with the rest.
    if (result.cut && prev >= 0 && prev == track->eventCount - 1) {
        const SeqEvent* last = m.EventIfAny(track, prev);
        const uint8_t kind = last->kind();
        if ((kind == kKindTrackExclusive || kind == kKindExclusiveCont) && !ExclusiveIsWhole(m, *last)) {
            m.DeleteEvents(track, prev, 1);
            // Records that led to the deleted event now lead to none, so no reference can land on
            // it.
            if (layout)
                for (int32_t& event : layout->eventOfRecord)
                    if (event == prev)
                        event = -1;
            // keptEnd moves back to the start of the deleted exclusive, so the loss report counts
            // its bytes as lost.
            result.keptEnd = prevAt;
            prev = -1;
        }
    }
    finishPrev();
    return true;
}

namespace {

// A same-measure record's value wins over its number when it leads to the
// first event of a measure of the track, since that is where every reader
// that follows the value goes. Otherwise (a value of 0, as older files of
// ours hold, or one that leads elsewhere) the measure number stands. So does
// a number that names no measure holding an event, when the value leads to
// the track's first event: such a reference plays from there anyway, and the
// writer points it there.
void FollowMeasureReferences(Model& m, TrackRecord* t, const BodyLayout& layout, const BodyForm& form)
{
    if (layout.references.empty())
        return;
    const std::vector<int32_t> starts = m.MeasureStarts(t);
    for (const BodyLayout::Reference& r : layout.references) {
        // A value must lie on the form's grid and name a record of this body that became an event;
        // anything else keeps its measure number.
        const int64_t record = ReferencedRecord(form, r.value);
        if (record < 0 || static_cast<uint64_t>(record) >= layout.eventOfRecord.size() ||
            layout.eventOfRecord[static_cast<size_t>(record)] < 0)
            continue;
        const int32_t event = layout.eventOfRecord[static_cast<size_t>(record)];
        // `starts` is sorted, so the record's event starts a measure only if lower_bound finds it
        // exactly.
        const auto at = std::lower_bound(starts.begin(), starts.end(), event);
        SeqEvent* e = m.EventIfAny(t, r.event);
        if (at == starts.end() || *at != event || !e)
            continue;
        const int32_t named = e->refMeasure();
        // The stored number names a real measure whose first event lies within the track.
        const bool namesEvents = named >= 1 && static_cast<size_t>(named) <= starts.size() &&
            starts[static_cast<size_t>(named) - 1] < t->eventCount;
        // A value leading to event 0 gives way to a number that names no measure with events.
        if (event == 0 && !namesEvents)
            continue;
        // Measure numbers are 1-based, from the event's place in `starts`.
        const int32_t measure = static_cast<int32_t>(at - starts.begin()) + 1;
        e->setStep(static_cast<uint32_t>(measure));
        e->setWide(measure);
    }
}

} // namespace

bool ReadFileHeader(Model& m, SongFileReader& file, uint8_t* header, size_t size)
{
    // Reads `size` bytes from byte 0. The notice tells an empty file from a short one.
    if (file.ReadAt(0, header, size))
        return true;
    if (file.Size() == 0)
        m.ShowNotice("The file is empty.");
    else
        m.ShowNotice(Format("The header is cut short : %llu of %zu bytes.",
                            static_cast<unsigned long long>(file.Size()), size));
    return false;
}

namespace {

// An end record among a body's events is damage: a writer puts one only
// behind them. It ends nothing there, and it is no event.
void SayEndRecordsAmongEvents(Model& m, const BodyRead& read, const std::string& name)
{
    // Only end records that ReadTrackBody met among the events are counted here; the one that ends
    // the track is not read as part of the body.
    const auto at = static_cast<unsigned long long>(read.firstEndRecordAt);
    if (read.endRecords == 1)
        m.ShowLeftOut(Format("%s holds an end record among its events, at byte %llu : an end record is no event, and "
                             "it is left out.",
                             name.c_str(), at));
    else if (read.endRecords > 1)
        m.ShowLeftOut(Format("%s holds %u end records among its events, the first at byte %llu : an end record is no "
                             "event, and they are left out.",
                             name.c_str(), read.endRecords, at));
}

} // namespace

void SayBodyLoss(Model& m, const TrackRecord* track, const BodyRead& read, const char* what, uint64_t start,
                 uint64_t size, const std::string& after)
{
    // Where the events kept end, as the editor counts: the measure and the
    // step in it where the next event would have stood.
    int32_t measure = 1, number = 1, step = 0;
    // PositionOf at eventCount gives where the next event would have stood: the measure and the
    // step in it.
    m.PositionOf(track, track->eventCount, 0, &measure, &number, &step);
    std::string name = what;
    // The capitalised name starts the sentences below; the cut notice uses `what` as given, since
    // it stands mid-sentence there.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    SayEndRecordsAmongEvents(m, read, name);
    if (read.pastLimit > 0) {
        m.ShowLeftOut(Format("%s needs %lld events and a track holds %d : it is read up to measure %d, step %d; "
                             "its last %u events are left out.",
                             name.c_str(), static_cast<long long>(track->eventCount) + read.pastLimit,
                             kMaxTrackEvents, measure, step, read.pastLimit));
    }
    if (read.cut) {
        // `start` is the track's first byte, header included. E.g. a track at byte 5000 whose
        // header gives size 1000, kept to byte 5400, reports 600 bytes left out.
        const uint64_t kept = read.keptEnd - start;
        m.ShowLeftOut(Format("This file is cut short : %s ends at byte %llu, in measure %d (step %d); the rest of "
                             "it, %llu of the %llu bytes its header gives, is left out%s.",
                             what, static_cast<unsigned long long>(read.keptEnd), measure, step,
                             static_cast<unsigned long long>(size > kept ? size - kept : 0),
                             static_cast<unsigned long long>(size), after.c_str()));
    }
}

void SayNotOpened(Model& m, const SongFileReader& file, const std::string& path)
{
    // A missing file gets one notice; any other failure shows the system's reason and then the
    // path.
    if (file.Missing()) {
        m.ShowNotice(Format("Not found %s", PathForNotice(path).c_str()));
        return;
    }
    m.ShowNotice("It cannot be read : " + file.OpenError() + ".");
    m.ShowNotice(Format("Not Loaded %s.", PathForNotice(path).c_str()));
}

int ReadTrackList(Model& m, SongFileReader& file, uint64_t offset, int count, bool counted, int type,
                  uint32_t fileTimeBase, const BodyForm& form)
{
    PrepareTracks(m, count, type);
    std::vector<uint8_t> th(form.trackHeaderSize);
    BodyLayout layout;
    // The leftOut count before this read: the no-note failure applies only when this read left
    // something out.
    const int leftOutBefore = m.leftOut;
    uint64_t notes = 0;
    for (int i = 0; i < count; ++i) {
        m.ShowStatus(Format("LOAD %s : %2d / %2d tracks", form.name, i + 1, count));
        if (!file.ReadAt(offset, th.data(), th.size())) {
            // The track list ends here. A file cut inside a track's header,
            // or before the tracks it counts, has lost the rest: a file
            // written whole holds every track its header counts. A count
            // that is only the default may ask for more than an old file
            // ever held.
            if (!counted)
                break;
            if (file.Size() > offset)
                m.ShowLeftOut(Format("This file is cut short : track %d's header ends after %llu of its %zu bytes; "
                                     "the tracks from %d on are left out.",
                                     i + 1, static_cast<unsigned long long>(file.Size() - offset), th.size(), i + 1));
            else
                m.ShowLeftOut(Format("This file is cut short : its header counts %d tracks and it holds %d; "
                                     "the rest are left out.",
                                     count, i));
            break;
        }
        TrackRecord* t = TargetTrack(m, i, type);
        if (!t)
            break;
        // Records the size field allows before the end record: with a 44-byte header and 4-byte
        // records, size 52 gives 1 and size 48 gives 0.
        const uint32_t size = form.trackSize(th.data());
        // The header and at least the end record and one more.
        const uint32_t fieldRecords = size >= form.trackHeaderSize + 2 * form.recordSize
            ? static_cast<uint32_t>((size - form.trackHeaderSize) / form.recordSize - 1)
            : 0;
        // An append keeps the target track's own settings.
        if (type != kReadAppend)
            ReadTrackSettings(m, t, th.data() + form.settingsAt, fileTimeBase);
        uint64_t body = offset + form.trackHeaderSize;
        // FindTrackEnd searches from the body's start toward where the size field puts the end
        // record.
        const TrackEnd end = FindTrackEnd(file, form, i + 2, body, body + uint64_t{fieldRecords} * form.recordSize);
        // With kCut, every record the field counts is asked for, and ReadTrackBody cuts that to
        // what the file holds. Otherwise the body runs up to the end record found.
        const uint32_t records = end.kind == TrackEnd::kCut
            ? fieldRecords
            : static_cast<uint32_t>((end.at - body) / form.recordSize);
        // The layout is per track: record indexes and references start again with each body.
        layout.eventOfRecord.clear();
        layout.references.clear();
        BodyRead read;
        if (!ReadTrackBody(m, file, body, records, t, fileTimeBase, form, Format("Track %d", i + 1), &layout, &read))
            return 0;
        notes += read.notes;
        // The values count the file's track; the events they lead to are
        // the track's own (after the ones an append keeps).
        FollowMeasureReferences(m, t, layout, form);
        // Events are recalculated only after references have their measures.
        m.RecalcTrack(t);
        // The file ends inside this track: the tracks after it are lost too
        // (those the header counts; a default count says nothing of them).
        std::string after;
        if (read.cut && counted && i + 2 == count)
            after = Format(", and so is track %d", i + 2);
        else if (read.cut && counted && i + 2 < count)
            after = Format(", and so are tracks %d to %d", i + 2, count);
        SayBodyLoss(m, t, read, Format("track %d", i + 1).c_str(), offset, size, after);
        // A cut track ends the list; SayBodyLoss has already reported the tracks after it.
        if (read.cut)
            break;
        // The next track starts behind the end record, wherever the field
        // put it; a field that disagrees is said, with where each leads.
        const uint64_t next = end.at + form.recordSize;
        if (end.kind == TrackEnd::kCut) {
            // The file ends inside the end record: it lost nothing of the
            // track, only what a count says may follow.
            offset = next;
            continue;
        }
        const std::string then =
            i + 1 < count ? Format(", and track %d from byte %llu", i + 2, static_cast<unsigned long long>(next)) : "";
        if (end.kind == TrackEnd::kNoEndRecord)
            m.ShowLeftOut(Format("Track %d has no end record where its size field (%u bytes) puts it, at byte %llu : "
                                 "its events are read up to there%s.",
                                 i + 1, size, static_cast<unsigned long long>(end.at), then.c_str()));
        else if (next - offset != size)
            m.ShowLeftOut(Format("Track %d's size field gives %u bytes, but its end record, at byte %llu, ends it after "
                                 "%llu : its events are read up to their end record%s.",
                                 i + 1, size, static_cast<unsigned long long>(end.at),
                                 static_cast<unsigned long long>(next - offset), then.c_str()));
        offset = next;
    }
    // Fails only when something was left out and no track gave a single note.
    if (m.leftOut > leftOutBefore && notes == 0) {
        m.ShowNotice("No note of it can be read.");
        return 0;
    }
    return 1;
}

// Values are base + record*scale. E.g. with base 44 and scale 4, value 52 is record 2. Values
// below the base or off the grid give -1, as does a zero scale.
int64_t ReferencedRecord(const BodyForm& form, uint32_t value)
{
    if (value < form.referenceBase || form.referenceScale == 0 || (value - form.referenceBase) % form.referenceScale)
        return -1;
    return (value - form.referenceBase) / form.referenceScale;
}

bool MeasureReferenceValues(const BodyForm& form, const std::vector<LaidRecord>& laid, int trackNumber,
                            std::vector<uint32_t>& values, std::string* refusal)
{
    values.clear();
    // Measure starts are found from the laid kinds alone, in the same way the reader's
    // MeasureStarts finds them.
    const std::vector<int32_t> starts = MeasureStartsOf(static_cast<int32_t>(laid.size()),
                                                        [&](int32_t i) { return laid[static_cast<size_t>(i)].kind; });
    // The highest record index a value can reach; e.g. base 0, scale 4, max 0xFFFC gives 16383.
    const uint64_t lastRecord = (form.referenceMax - form.referenceBase) / form.referenceScale;
    for (const LaidRecord& r : laid) {
        if (r.kind != kKindSameMeasure)
            continue;
        // A number naming no measure, or a measure starting past the laid records, points at
        // record 0. `laid` holds `r`, so it is never empty here.
        size_t first = 0;
        if (r.measure >= 1 && static_cast<size_t>(r.measure) <= starts.size() &&
            static_cast<size_t>(starts[static_cast<size_t>(r.measure) - 1]) < laid.size())
            first = static_cast<size_t>(starts[static_cast<size_t>(r.measure) - 1]);
        const uint64_t record = laid[first].record;
        // One reference too far refuses the whole track; `values` then holds only those made
        // before it.
        if (record > lastRecord) {
            const std::string why = Format("refers to a measure that starts past the first %llu records of its track",
                                           static_cast<unsigned long long>(lastRecord + 1));
            if (refusal)
                *refusal = EventRefusal(trackNumber, r.event + 1, why.c_str());
            return false;
        }
        // One value per same-measure record, in laid order, so a writer can match them up by
        // position.
        values.push_back(static_cast<uint32_t>(form.referenceBase + record * form.referenceScale));
    }
    return true;
}

int ParkedReferenceMeasureEnds(const Model& m, const TrackRecord* track, int32_t index)
{
    const SeqEvent* e = m.EventIfAny(track, index);
    // Gives 0 unless the event is a same-measure record whose measure is at or past
    // kParkedMeasure.
    if (!e || e->kind() != kKindSameMeasure || e->refMeasure() < kParkedMeasure)
        return 0;
    const uint8_t before = index > 0 ? m.EventKind(track, index - 1) : static_cast<uint8_t>(kKindMeasureEnd);
    // The first event of a track counts as following a measure end. After a measure end or another
    // same-measure record the answer is 1, otherwise 2.
    return before == kKindMeasureEnd || before == kKindSameMeasure ? 1 : 2;
}

} // namespace tonepad
