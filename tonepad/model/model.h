// The song of the sequence editor: tracks of 14-byte step events held in 16 KB
// blocks from a shared pool, the song-wide values, the key and metre lists,
// the setup (ports, devices, defaults), the tempo clock and the expansion
// buffers of exclusives. Everything the editor keeps for its one song lives in
// one `Model`, so that a conversion, an editor session or a test starts from
// a fresh one and leaves nothing behind.
//
// Operations keep the track-first style of the editor: most take the track
// record first. Events never hold addresses: attached bytes are reached
// through a handle in bytes 6-9 (see attach.h).
//
// Time is counted in steps (ticks at the song's time base). Every event
// carries the steps to the next event.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tonepad/model/attach.h"
#include "tonepad/model/blockpool.h"
#include "tonepad/model/seqevent.h"
#include "tonepad/model/setup.h"
#include "tonepad/model/tempoclock.h"

namespace tonepad {

// The largest time base a song can have: what a MIDI file's division can
// carry.
constexpr uint32_t kMaxSongTimeBase = 0x7FFF;

// Change flags of the track cursor; the play monitor reads and clears them.
enum CursorFlag : uint32_t {
    kFlagMeasure = 0x1,    // a measure boundary was passed (set with kFlagTime)
    kFlagTime = 0x2,       // a timed event was consumed or a boundary passed
    kFlagChannel = 0x8,    // MIDI channel change
    kFlagBank = 0x10,
    kFlagProgram = 0x20,
    kFlagBend = 0x40,
    kFlagPedal = 0x80,
    kFlagModulation = 0x100,
    kFlagVolume = 0x200,
    kFlagExpression = 0x400,
    kFlagPan = 0x800,
};

constexpr int kRepeatLevels = 5;
constexpr uint16_t kRepeatFree = 0xFFFF;
constexpr uint16_t kRepeatEndless = 0xFFFE;
// References from this measure number up are not followed (the track editor
// parks the references whose measure was deleted at 9998).
constexpr int32_t kParkedMeasure = 9998;

// The index of the first event of every measure of `count` events whose
// kinds `kindAt(i)` gives: entry k is where measure k + 1 starts (the count
// when the measure holds no event). A 0xFD ends its measure; a 0xFC is a
// measure by itself and also closes an open measure before it. The entries
// rise strictly, so an index is the start of at most one measure.
template <typename KindAt>
std::vector<int32_t> MeasureStartsOf(int32_t count, KindAt kindAt)
{
    std::vector<int32_t> table;
    table.push_back(0);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t k = kindAt(i);
        if (k == kKindSameMeasure) {
            if (table.back() != i) // it also closes the measure before it
                table.push_back(i);
            table.push_back(i + 1);
        } else if (k == kKindMeasureEnd) {
            table.push_back(i + 1);
        }
    }
    return table;
}

// Walk limits of the cursor. A repeat or reference structure that would take
// longer than this cannot hang a load or an edit: the walk ends there.
constexpr uint32_t kCursorStepLimit = 1u << 20; // events passed within one step
constexpr uint64_t kCursorWalkLimit = 1u << 22; // events passed in mode 0 since reset

// The running state of a walk through a track in time (repeats and
// same-measure references expanded). Valid from ResetCursor until the
// track's events change.
struct TrackCursor {
    uint8_t end = 1; // 1 = past the last event
    uint16_t mute = 0;
    uint16_t port = 0;
    uint16_t channel = 0;
    int32_t index = 0;
    // Repeat stack, level 0 innermost.
    int32_t repeatStart[kRepeatLevels] = {};   // index after the 0xF9
    int32_t repeatReturn[kRepeatLevels] = {};  // return index saved at the 0xF9
    int32_t repeatCounter[kRepeatLevels] = {}; // event counter saved at the 0xF9
    uint16_t repeatRemaining[kRepeatLevels] = {kRepeatFree, kRepeatFree, kRepeatFree, kRepeatFree,
                                               kRepeatFree};
    int32_t returnIndex = -1; // same-measure return, -1 = none
    int32_t tick = 0;
    int32_t measureStartTick = 0;
    uint32_t flags = 0;
    int32_t measure = 1; // counts each written measure once
    int32_t counter = 1; // event counter within the measure
    uint8_t bank = 255;
    uint8_t program = 255;
    int32_t bend = 0;
    uint8_t pedal = 0;
    uint8_t modulation = 255;
    uint8_t volume = 255;
    uint8_t expression = 255;
    uint8_t pan = 64;
    int32_t key = 0; // sharps in force

    // Our own: the tick at which each repeat level's current pass began (an
    // endless repeat whose pass took no time ends), the work done since the
    // reset, and whether a walk limit cut the walk short.
    int32_t repeatPassTick[kRepeatLevels] = {};
    uint64_t work = 0;
    uint8_t cut = 0;

    // The play walk's words (playwalk.h): the tick at which the event the
    // cursor stands on is due (ResetCursor: the start tick), the notes the
    // track sounds now and its level meter (the highest velocity since it
    // last decayed).
    int32_t due = 0;
    int32_t sounding = 0;
    int32_t level = 0;
};

struct TrackRecord {
    std::array<EventBlock*, kBlockSlots> slots{}; // owned by the pool
    uint16_t channel = 0; // 0-15, 255 = OFF
    uint16_t port = 0;    // 0-3 (A-D)
    uint16_t mute = 0;
    uint16_t savedMute = 0;
    uint8_t rhythmFlag = 0; // 0x80 = rhythm track
    uint8_t rhythmRest = 0; // other seven bits of the rhythm byte
    int32_t stepShift = 0;  // ST+
    int32_t keyShift = 0;   // K#+
    uint32_t keyShiftOn = 1;
    // Track editor.
    int32_t displayTop = 0;
    int32_t editCursor = 0;
    int32_t cachedTop = 0;
    int32_t cachedMeasure = 0;
    int32_t cachedStep = 0;
    int32_t cachedTick = 0;

    int32_t eventCount = 0;
    int32_t length = 0;        // steps including repeats, set by RecalcTrack
    int32_t countedEvents = 0; // while reading: events to read; then the count
    TrackCursor cursor;
    char memo[37] = {};        // the track name, blank-padded
    uint8_t exclusiveTemplate[11] = {};
    // Our own: a number that no other record of this model ever carries, so
    // that the edit buffers can name the track they came from without
    // holding its address (a removed track's record is freed or reused).
    uint32_t serial = 0;
};

struct KeyChange {
    int16_t sharps = 0; // -7..7
    uint16_t minor = 0;
    uint32_t time = 0;
};

struct MetreChange {
    uint16_t numerator = 4;
    uint16_t denominator = 4;
    uint32_t time = 0;
    // What a MIDI file's time signature says beyond the metre: MIDI clocks
    // a metronome click, and 32nd notes a quarter note (24 and 8 unless a
    // file read gave others).
    uint8_t clocksPerClick = 24;
    uint8_t thirtySecondsPerQuarter = 8;
};

// A note-off waiting to be written or played. A note struck again while it
// sounds takes over the entry of one earlier strike, or ends that note
// first (TakeOverSoundingNote), so one entry waits for each note number on each port and channel, but for
// notes struck at the very same tick: each of those keeps its own entry (and
// so does each note that goes on from one of them), and the table grows as
// far as a song strikes one key at one tick.
struct PendingNoteOff {
    TrackRecord* track = nullptr;
    int32_t offTime = 0;
    int32_t onTime = 0; // the tick of the note whose gate the entry waits for
    int32_t port = 0;
    uint8_t channel = 0;
    uint8_t note = 0;
    int release = -1; // the note-off's release velocity (SeqEvent::release), -1: a note-on of velocity 0
};

// Settings of the main screen that no song file carries, and the working
// copies of the setup's option blocks; set from the setup when the model
// starts and kept across song loads and clears.
struct EditorSettings {
    uint16_t midiThru = 0;   // 0 OFF, 1 ON, 2 REC
    uint16_t syncMode = 0;   // 0 INT
    int16_t recInput = -1;   // the MIDI port (0-3) recording listens to, -1 none
    uint16_t recordMode = 0; // 0 "------", 1 "Key on"
    uint16_t metronome = 0;  // 0 OFF, 1 ON
    int32_t playFilter[6] = {}; // 0 OFF, 1 ON: poly after touch, control, program, channel after touch, bend, exclusive
    int32_t staffOptions[13] = {0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1};
};

// The song-wide values.
struct SongData {
    std::vector<std::unique_ptr<TrackRecord>> tracks; // at most 99
    std::unique_ptr<TrackRecord> copyBuffer;
    std::unique_ptr<TrackRecord> undoTrack;
    std::vector<KeyChange> keys;
    std::vector<MetreChange> metres;
    uint16_t currentTempo = 120;
    uint16_t songTempo = 120;
    uint16_t tempoFactor = 64;
    // The tempos of the MIDI file the song was read from, to the
    // microsecond: its tempo at the start (0: none), and the song tempo that
    // the tempo events' own (SeqEvent::fileMicroseconds) were read as 64ths
    // of (0: none). A MIDI file written from the song gives them back while
    // the song plays them still (FileStartMicroseconds, FileChangeMicroseconds).
    uint32_t fileStartMicroseconds = 0;
    uint16_t fileTemposAt = 0;
    // Where the MIDI file the song was read from ends (its last end of
    // track), in steps (0: none), and where the song's tracks ended as it
    // was read. A MIDI file written from the song ends there too while its
    // tracks still end where they did (Model::FileEndKept); a sequence file
    // ends with its tracks.
    int64_t fileEnd = 0;
    int64_t fileEndTracksReach = 0;
    uint16_t timeBase = 480;
    std::vector<PendingNoteOff> noteOffs; // grows as needed
    uint16_t pendingCount = 0;
    int16_t playBias = 0;
    int32_t totalEvents = 0;
    char title[65] = {};
    char memo[12][31] = {};
    char headerText[33] = {};
    char secondText[65] = {};
    uint8_t smpte[6] = {}; // frame-rate code, hours, minutes, seconds, frames, sub-frames
    uint8_t busBlock[16] = {};
    char controlFileNames[3][16] = {};
    RhythmName rhythmNames[128] = {};
    UserExclusive userExclusives[8] = {};
    std::string workFileName;          // a native path
    std::vector<uint8_t> fileBuffer;   // 16 KB for every reader and writer
    std::array<PortRecord, 4> ports;
    std::array<DeviceRecord, 8> devices;
};

class Model {
public:
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // At start: reads the setup file ("ZK48DEF.def" in the current folder),
    // allocates the file buffer, fills the block pool, clears the song's
    // lists and takes the time base, MIDI THRU, SYNC MODE, the play filter and
    // the staff options from the setup defaults; REC INPUT becomes the first
    // port in use (none: -1). The caller then clears the song to 36 tracks
    // when no file is to be loaded.
    void Start();
    // At shutdown: the song cleared to 0 tracks and the pool freed.
    void Shutdown();

    SongData song;
    BlockPool pool;
    AttachmentStore attachments;
    SetupDefaults setup;
    EditorSettings settings;
    TempoClock tempoClock;
    // Editor position shared by the screens (the track editor owns it); a
    // song clear puts the first two back to 0.
    int32_t currentTrack = 0;
    int32_t trackListTop = 0;

    // Where notices ("Off Limit") go; by default a message box.
    std::function<void(const std::string&)> noticeSink;
    void ShowNotice(const std::string& text);
    // Parts of a file that a reader could not take and left out, keeping the
    // rest (each told by a notice). The load dispatcher sets it to 0 before
    // every load; a conversion that writes what was read then says that its
    // output is incomplete.
    int leftOut = 0;
    void ShowLeftOut(const std::string& text)
    {
        ++leftOut;
        ShowNotice(text);
    }
    // What a conversion keeps only approximately (a tempo a little off,
    // a text of another kind): one line each, with its count. The readers
    // and writers add them without a notice (the editor has nothing to
    // ask); a conversion says them as its summary. The load dispatcher
    // empties the list before every load.
    std::vector<std::string> approximations;
    void NoteApproximation(const std::string& text) { approximations.push_back(text); }
    // Where the last note of the MIDI file read as the song ends: in seconds
    // by the file's own tempos and in steps of the song (unrounded), and
    // whether notes of it end where their key is struck again. A conversion
    // compares the end of the file it writes with it (SaySongEnd). The load
    // dispatcher empties it before every load; only the MIDI reader fills it.
    struct SourceEnd {
        double seconds = 0;
        double steps = 0;
        bool endedByStrike = false;
    };
    std::optional<SourceEnd> sourceEnd;
    // Where progress texts of the readers and writers ("LOAD RCP : ...") go;
    // the text screen shows them at column 0, row 2. Nowhere by default.
    std::function<void(const std::string&)> statusSink;
    void ShowStatus(const std::string& text)
    {
        if (statusSink)
            statusSink(text);
    }

    // Setup.
    int LoadSetupFile(); // 1 when "ZK48DEF.def" was read and valid
    void ApplySetup(const SetupFile& file);

    // Song and tracks.
    void ClearSong(int n);
    void AddTracks(int n);
    int TrackCount() const { return static_cast<int>(song.tracks.size()); }
    TrackRecord* TrackByIndex(int i);
    void RemoveTrack(int i);
    void InitTrack(TrackRecord& track);
    void ClearTrack(TrackRecord& track);
    void FreeTrack(std::unique_ptr<TrackRecord>& track);
    // Frees a buffer (copy or undo) and makes a fresh empty one.
    void ResetBuffer(std::unique_ptr<TrackRecord>& buffer);

    // Tempo and time base.
    void SetCurrentTempo(uint16_t tempo) { song.currentTempo = tempo; }
    // Sets the song tempo; 0 is refused (false, nothing changed).
    bool SetSongTempo(uint16_t tempo);
    // Sets the time base; 0 and values above kMaxSongTimeBase are refused.
    bool SetTimeBase(uint32_t timeBase);
    int32_t TempoToFactor(int32_t v) const;
    int32_t FactorToTempo(int32_t v) const;
    // The tempos of the MIDI file the song was read from (microseconds per
    // quarter note) where the song plays them still: at the start while the
    // song tempo is the whole tempo it was read as, at a change while its
    // factor is the one it was read as (at once) of that same song tempo.
    // 0 where none stands (the song's own tempo is then what it plays).
    uint32_t FileStartMicroseconds() const;
    uint32_t FileChangeMicroseconds(const SeqEvent& change) const;
    // The tempo a MIDI file written from the song starts at: the file's
    // own where it stands (FileStartMicroseconds), else the song's current
    // tempo.
    uint32_t StartMicrosecondsAsFile() const;
    // Steps to where the song's longest track ends (as RecalcTrack left it).
    int64_t TracksEnd() const;
    // Where a MIDI file written from the song ends at the least: where the
    // MIDI file it was read from ended, while the song's tracks end where
    // they ended as it was read. 0 once an edit has moved their end: the
    // silence the file had after them is no longer the song's, and the file
    // ends with its tracks.
    int64_t FileEndKept() const;
    int32_t StepsFrom480(int32_t v) const;
    int32_t StepsTo480(int32_t v) const;

    // Events (track first). EventAt at or past the count appends free events
    // up to and including n; null when that fails or n is negative.
    SeqEvent* EventAt(TrackRecord* track, int32_t n);
    // The event without appending: null outside 0..count-1.
    SeqEvent* EventIfAny(TrackRecord* track, int32_t n);
    const SeqEvent* EventIfAny(const TrackRecord* track, int32_t n) const;
    // 0, or -1 with nothing changed: "Off Limit" past 29250 events, or no
    // block could be had. Every opened event is a free event (0xFF).
    int InsertEvents(TrackRecord* track, int32_t position, int32_t k);
    int InsertEventsAt(int trackIndex, int32_t position, int32_t k);
    void DeleteEvents(TrackRecord* track, int32_t position, int32_t k);
    // Copies one event with its own copy of the attached bytes.
    void CopyEvent(const SeqEvent& source, SeqEvent& destination);
    // The kind of event n; 0xFE (end of track) outside the track.
    uint8_t EventKind(const TrackRecord* track, int32_t n) const;
    SeqEvent NoteTemplate(TrackRecord* track, int preset);

    // Attached bytes of 0x98, 0x99, 0x9A and 0xF6 events.
    bool AttachBytes(SeqEvent& event, std::vector<uint8_t> bytes);
    std::vector<uint8_t>* AttachedBytes(const SeqEvent& event);
    const std::vector<uint8_t>* AttachedBytes(const SeqEvent& event) const;
    void FreeAttached(SeqEvent& event);

    // Measures, recalculation and the cursor.
    int32_t FindMeasureEvent(const TrackRecord* track, int32_t measure, int32_t n) const;
    int32_t MeasureStart(const TrackRecord* track, int32_t measure) const;
    int32_t PositionOf(const TrackRecord* track, int32_t endIndex, int32_t startIndex, int32_t* measure,
                       int32_t* number, int32_t* tick) const;
    int32_t MeasureCount(const TrackRecord* track) const;
    // Where each measure of the track starts (MeasureStartsOf).
    std::vector<int32_t> MeasureStarts(const TrackRecord* track) const;
    void RecalcTrack(TrackRecord* track);
    int ResetCursor(TrackRecord* track);
    void StepCursor(TrackRecord* track, int mode);
    int32_t SeekCursor(TrackRecord* track, int32_t index);
    int32_t TimeAtMeasure(TrackRecord* track, int32_t measure, int32_t n);
    void ApplyChannelState(TrackRecord* track, const SeqEvent& event);

    // Lists.
    void AddKeyChange(uint32_t time, uint8_t keyByte);
    void InitKeyList();
    // Refuses a metre the arithmetic cannot carry (false). An entry at
    // `time` already stays as it is; a new one takes the clicks given.
    bool SetMetre(uint32_t time, uint16_t numerator, uint16_t denominator, uint8_t clocksPerClick = 24,
                  uint8_t thirtySecondsPerQuarter = 8);
    const MetreChange* MetreAt(uint32_t time) const;

    // Exclusive expansion: the event itself when there is nothing to
    // expand, else a temporary 0x98 event whose attached bytes (a buffer of
    // the model, overwritten by the next expansion) hold the two values and
    // the message body with its placeholders.
    SeqEvent ExpandExclusive(int channel, const TrackRecord* track, const SeqEvent& event);

    // Step input: one byte per note number and three counters, kept for
    // the track editor and the play loop.
    struct StepInput {
        std::array<uint8_t, 128> table{};
        int32_t counters[3] = {};
    } stepInput;
    std::array<uint8_t, 128>& StepInputTable() { return stepInput.table; }
    void ClearStepInput();
    void SetEditingFlag(int value) { editing_ = value; }
    int EditingFlag() const { return editing_; }

private:
    bool takeBlocksFor(TrackRecord& track, int32_t newCount);
    void returnBlocksAfter(TrackRecord& track);
    SeqEvent& at(TrackRecord& track, int32_t n);
    const SeqEvent& at(const TrackRecord& track, int32_t n) const;
    std::vector<int32_t> measureTable(const TrackRecord& track) const;
    int32_t measureStartWith(const TrackRecord& track, const std::vector<int32_t>& table, int32_t m) const;
    void resolveLinks(TrackRecord& track, const std::vector<int32_t>& table);
    void setTies(TrackRecord& track);
    std::unique_ptr<TrackRecord> newTrack();

    int editing_ = 0;
    uint32_t expansionHandle_ = 0;
    uint32_t lastSerial_ = 0;
};

// The exclusive template of a new track: F0 41 10 16 12 10 00 00 00 00 F7.
extern const uint8_t kExclusiveTemplate[11];

} // namespace tonepad
