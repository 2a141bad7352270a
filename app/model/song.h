// The editable song of the main program: tracks of MIDI events in time
// order, the time-signature and key-signature lists, the header values and
// the conversion between ticks and measure positions.
//
// All times are absolute ticks at the song's division. Positions, note
// partners, event counts, the metre and key lists and the template labels
// are valid after Rebuild, which runs after loading and after every edit.
#pragma once

#include "app/model/events.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A time signature in force from `tick`.
struct TMETER {
    TMETER* next = nullptr;
    uint32_t tick = 0;
    int32_t numerator = 4;
    int32_t denominator = 4; // the note value: 4 quarter, 8 eighth
    int32_t measureIndex = 0; // from 0 at the first metre
};

// A key signature in force from `tick`.
struct TKEY {
    TKEY* next = nullptr;
    uint32_t tick = 0;
    int32_t sharps = 0; // -7 .. +7, negative = flats
    int32_t minor = 0;
};

// A recorded mouse position. Deleting one deletes the samples behind it
// (one after the other).
class NMOUSE {
public:
    NMOUSE(uint32_t tick, int32_t x, int32_t y) : tick(tick), x(x), y(y) {}
    virtual ~NMOUSE();
    NMOUSE(const NMOUSE&) = delete;
    NMOUSE& operator=(const NMOUSE&) = delete;

    NMOUSE* next = nullptr;
    uint32_t tick;
    int32_t x;
    int32_t y;
};

class TTRACK {
public:
    static constexpr const char* kNoName = "(no name)";

    explicit TTRACK(const std::string& name);
    ~TTRACK(); // deletes every event
    TTRACK(const TTRACK&) = delete;
    TTRACK& operator=(const TTRACK&) = delete;

    // Inserts in time order: behind every event of the same tick; an event
    // at or behind the end of track moves the end of track to its tick.
    void InsertEvent(TEVENT* e);
    // Links `e` in at `link` (the head's link or an event's `next`)
    // without searching; a null link behaves as InsertEvent. Returns the
    // link behind `e`, so that a reader appends in constant time.
    TEVENT** InsertAt(TEVENT** link, TEVENT* e);
    // Unlinks `e` without destroying it; returns the event that followed
    // it. An event not in the list is left alone (result null).
    TEVENT* UnlinkEvent(TEVENT* e);
    // Unlinks and destroys `e`; nothing when it is not in the list.
    void DeleteEvent(TEVENT* e);
    TEVENT* EventAt(int n) const;
    TEVENT* NextEvent(const TEVENT* e) const { return e ? e->next : nullptr; }
    // Unlinks `e`, gives it `tick` and inserts it again in time order.
    void MoveEvent(TEVENT* e, uint32_t tick);
    TEVENT* LastEvent() const;
    // Puts the events back into time order (stable: events of the same tick
    // keep their order) and the end of track last, at no earlier tick than
    // the event before it.
    void Resort();

    TTRACK* next = nullptr;
    TEVENT* events = nullptr;
    std::string name;
    int32_t eventCount = 0;
    // Per channel: RPN MSB, RPN LSB, NRPN MSB, NRPN LSB, bank MSB, bank
    // LSB; 255 = not set. Kept by the SMF reader while it reads a chunk.
    enum Register { kRpnMsb, kRpnLsb, kNrpnMsb, kNrpnLsb, kBankMsb, kBankLsb, kRegisters };
    uint8_t registers[kRegisters][16];
    int32_t scanPosition = 0;
    uint32_t clipFrom = 0;
    uint32_t clipTo = 0;
    TEVENT* clip = nullptr; // owned
};

// Where a tick lies: measure from 1, beat from 0, tick within the beat,
// and the metre in force (null when the song has none).
struct SongPosition {
    int32_t measure = 1;
    int32_t beat = 0;
    int32_t beatTick = 0;
    const TMETER* meter = nullptr;
};

class TSONG {
public:
    TSONG() = default;
    ~TSONG();
    TSONG(const TSONG&) = delete;
    TSONG& operator=(const TSONG&) = delete;

    // Appends a track behind the first `trackCount` tracks.
    TTRACK* AddTrack(const std::string& name);
    // Appends tracks that way until there are `count` (one walk for all).
    void AddTracksUpTo(int32_t count, const std::string& name);
    TTRACK* TrackAt(int n) const;
    void DeleteTrack(int n);
    // Deletes every track from track `count` on, in one walk.
    void DeleteTracksFrom(int32_t count);

    // Ownership passes. An entry at the tick of an existing one replaces
    // its values. AddMeter refuses (deletes) a metre whose arithmetic
    // cannot be carried at the song's division (numerator below 1, a
    // denominator below 1, or ticks per beat of 0) and returns false.
    bool AddMeter(TMETER* m);
    void AddKey(TKEY* k);
    // Whether a metre of numerator / 2^power can count the song's measures
    // at its division: a numerator of 1 or more and a beat of a whole number
    // of ticks (one at least).
    bool MeterUsable(int numerator, int power) const;

    SongPosition TickToPosition(uint32_t tick) const;
    // The same, starting the search for the metre in force at `from` (a
    // metre of this song at or before the tick), for callers that walk a
    // track in time order.
    SongPosition TickToPosition(uint32_t tick, const TMETER* from) const;
    uint32_t PositionToTick(int32_t measure, int32_t beat, int32_t beatTick) const;
    int64_t MsToTicks(int64_t ms) const;
    NMOUSE* RecordTap(int32_t x, int32_t y);
    bool IsInKey(const TEVENT* note) const;
    // Puts every non-empty track's end at the first barline at or after
    // the latest event; returns that tick.
    uint32_t CloseEnd(const TTONEGENERATOR* templates = nullptr);
    // That tick, without changing anything.
    uint32_t EndBarline() const;
    // Puts the end of `track` (one of this song's, with events) at `end`:
    // its end-of-track event, added behind the last event when that is
    // another, gets the tick.
    void CloseTrackEnd(TTRACK& track, uint32_t end, const TTONEGENERATOR* templates = nullptr);
    // Recomputes metres, keys, note pairs, event counts, positions and
    // labels (from `templates`, the event template list).
    void Rebuild(const TTONEGENERATOR* templates = nullptr);

    // Range operations of the medley commands. `to` = -1 means the end
    // (CloseEnd). InsertTime repeats [from, to) at `to`: every track's
    // events of the range (note-ons with their note-offs) are copied behind
    // it and what follows moves back by its length. MoveTime exchanges
    // [from, to) with the material between it and `destination`; note-offs
    // move with their note-ons. Both need Rebuild afterwards.
    void InsertTime(uint32_t from, int64_t to);
    void MoveTime(uint32_t from, int64_t to, uint32_t destination);

    // Ticks per beat and per bar of a metre at this song's division; 0
    // when the metre cannot be used.
    int64_t TicksPerBeat(const TMETER& m) const;
    int64_t TicksPerBar(const TMETER& m) const { return TicksPerBeat(m) * m.numerator; }

    TTRACK* tracks = nullptr;
    TMETER* meters = nullptr;
    TKEY* keys = nullptr;
    NMOUSE* samples = nullptr;
    int32_t trackCount = 0;
    int32_t division = 0;
    int32_t format = 0;
    int32_t tempo = 60; // beats per minute
    int32_t timingCheck = 0;
    int32_t sampleStart = 0; // milliseconds of the clock
    int32_t sampleFrom = 0;  // window of RecordTap, ticks
    int32_t sampleTo = 0;
    int32_t timingCheck2 = 0;

    // Whether the song holds edits not yet written to its file. Every edit
    // command marks it; a successful save (and only that) clears it; the
    // main window asks to save a changed song before it is replaced or the
    // program ends.
    void MarkChanged() { changed_ = true; }
    void ClearChanged() { changed_ = false; }
    bool IsChanged() const { return changed_; }

    // The millisecond clock RecordTap reads; tests replace it.
    using Clock = int64_t (*)();
    static Clock clock;

private:
    bool changed_ = false;
    void ClearMeters();
    void ClearKeys();
};

// Milliseconds of a steady clock.
int64_t SteadyMilliseconds();

// The longest pause between two events of one track that a MIDI file can
// hold: a delta time of four bytes (28 bits); no reader takes a longer one.
// A song holds none longer, so that whatever it holds can be saved: reading
// a file into it (as a new song, added tracks or a medley) and the edits
// that move events in time are refused when they would make one, and the
// writer refuses a song that holds one all the same.
constexpr uint32_t kMaxPause = 0x0FFFFFFF;

// A pause longer than kMaxPause: `pause` ticks in track `track` (from 0)
// before the event at `tick`.
struct LongPause {
    int track = 0;
    uint32_t pause = 0;
    uint32_t tick = 0;
};

// Counts a track's pauses as a file's delta times do, walking its events in
// list order: the first from tick 0, each next one from the latest tick
// before it (an event earlier than that follows at delta 0).
class PauseWalk {
public:
    // The pause before an event at `tick`.
    uint32_t Next(uint32_t tick)
    {
        const uint32_t pause = tick >= latest_ ? tick - latest_ : 0;
        latest_ = tick >= latest_ ? tick : latest_;
        return pause;
    }
    // The pause before an event of `track` at `tick`, when it is longer
    // than a file holds.
    std::optional<LongPause> Over(int track, uint32_t tick)
    {
        const uint32_t pause = Next(tick);
        if (pause > kMaxPause)
            return LongPause{track, pause, tick};
        return std::nullopt;
    }

private:
    uint32_t latest_ = 0;
};

// The first pause of the song's first `trackCount` tracks, track by track,
// longer than kMaxPause; none when the song can be saved as it is.
std::optional<LongPause> FirstLongPause(const TSONG& song);

// What the user is told of such a pause (UTF-8): the track (from 0, as the
// track list numbers tracks), where the pause ends, the pause and the limit.
std::string LongPauseText(const LongPause& pause);

// The order and ticks of the events of every track of a song, taken before
// an edit that moves events in time, so that the edit can be taken back
// whole: Restore deletes the events added since (copies, ends of track) and
// puts the others back in their order at their ticks. The edit must keep
// the song's tracks and every event it had.
class SongTimeSnapshot {
public:
    explicit SongTimeSnapshot(const TSONG& song);
    void Restore(TSONG& song) const;

private:
    struct Track {
        const TTRACK* track;
        uint32_t clipFrom;
        uint32_t clipTo;
        std::vector<std::pair<TEVENT*, uint32_t>> events;
    };
    std::vector<Track> tracks_;
};
