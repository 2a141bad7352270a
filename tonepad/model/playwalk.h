// The sequencer walk of playback: while the player plays the song's MIDI
// file, the walk goes through every track in time, one tick per step, never
// ahead of the player's position (the play clock). It keeps each track's
// channel state in its cursor, counts the notes each track sounds, follows
// tempo changes through the tempo clock and ends notes through the pending
// note-off table. What it plays is what the song's MIDI file holds: repeats
// and same-measure references are played out as the file writer plays them
// (a repeat without a count plays once), notes take the play bias and the
// track's key shift, a note struck again while it sounds goes on to the
// later end (two notes of one key struck at one tick are two notes, each
// ended at its own gate), and a track whose channel is off sounds nothing.
//
// Nothing leaves the library: the eight device slots a MIDI output would use
// are never enabled. What a device would be handed goes to `deviceTap`,
// where a test (or a later output) can watch it.
//
// Time: ticks at the song's time base; tick 0 is the start of every play.
//
//   SequencerWalk walk(model);
//   walk.Start();                       // every cursor from the start
//   walk.playClock = position;          // as the player moves on
//   while (walk.PlayStep() != 27) ...   // one tick per call
//   walk.EndAllNotes();                 // nothing is left sounding
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "tonepad/model/model.h"

namespace tonepad {

// Cursor flags that the walk and the play screen add to those of the cursor
// (kFlagMeasure .. kFlagPan): they mark what the play monitor must redraw.
enum PlayCursorFlag : uint32_t {
    kFlagNotes = 0x4,          // the count of sounding notes changed
    kFlagLevel = 0x1000,       // the level meter changed
    kFlagFollow = 0x4000,      // the track view must follow the cursor
    kFlagNewMeasure = 0x8000,  // the track view must draw its staff anew
};
// "All flags": every bit of the word but 0x2000.
inline constexpr uint32_t kFlagsAll = ~uint32_t{0x2000};
// The flags of the play monitor's cells (MEASURE .. level).
inline constexpr uint32_t kMonitorCellFlags = 0x1FFF;

// Bits of the play flags: notes changed on port A to D, the tempo changed.
enum PlayFlag : uint32_t {
    kPlayPortA = 0x1,
    kPlayPortB = 0x2,
    kPlayPorts = 0xF,
    kPlayTempo = 0x10,
};

// The channel-state parameters a play monitor row shows, in row order.
enum ChannelParam : int {
    kParamChannel = 0,
    kParamBank,
    kParamProgram,
    kParamBend,
    kParamPedal,
    kParamModulation,
    kParamVolume,
    kParamExpression,
    kParamPan,
    kParamCount,
};
// The cursor flag of a parameter.
uint32_t ParamFlag(int param);

// Whether a note struck at `strike` while a note of its key sounds up to
// `soundingEnd` (song steps) only carries that note on, one note held: the
// sounding note reaches at most one step of time base 48 past the strike
// (at least one step of the song). That is how a note is held on across a
// bar line (the MIDI reader's) or past a gate byte (an RCP file's), and how
// a sequence file ties a note. A strike into a note that sounds on longer
// is a strike of its own.
bool CarriesOn(int64_t soundingEnd, int64_t strike, uint32_t timeBase);

// The one rule the walk and the MIDI file writer strike notes by, on the
// song's pending note-off table (PendingNoteOff), at the song's `timeBase`:
// a key struck while it sounds (an entry of `pending` of `next`'s note, port
// and channel, and of its track unless `anyTrack`), unless the note came at
// this very `tick` (notes of one key struck at one tick are notes of their
// own, each with its note-off), either carries the sounding note on
// (CarriesOn): its entry is taken out, true, and the key is not struck
// again; or ends it: its entry is taken out into `ended`, false, and the
// caller ends that note before it strikes the key anew. Only one sounding
// note (the first in the table) is so taken: where two of the key sound,
// the other keeps its entry and its note-off, so that every note-on is
// ended. `next.onTime` becomes `tick`. The caller adds `next` to `pending`.
bool TakeOverSoundingNote(std::vector<PendingNoteOff>& pending, PendingNoteOff& next, int32_t tick, bool anyTrack,
                          uint32_t timeBase, std::optional<PendingNoteOff>& ended);

// An event on its way to a device: the tick it was sent at, the device
// (index into the song's devices, -1 none), the channel (0-15), the track it
// came from (null: none) and the event itself (note-offs are notes of
// velocity 0; exclusives already expanded).
struct DeviceEvent {
    int32_t tick = 0;
    int device = -1;
    int channel = 0;
    const TrackRecord* track = nullptr;
    SeqEvent event;
};

class SequencerWalk {
public:
    explicit SequencerWalk(Model& model) : m_(model) {}
    SequencerWalk(const SequencerWalk&) = delete;
    SequencerWalk& operator=(const SequencerWalk&) = delete;

    // Every cursor from its track's start (nothing sounding, level 0), the
    // tick and clock at 0, the tempo clock stopped, the note-off table
    // empty, ports A and B marked for the monitor.
    void Start();

    // Walks one tick when the play clock is not behind the tick: 27 when
    // the song has ended or the play end is reached, 0 when there was
    // nothing to do (the walk stands at the clock), else -1.
    int PlayStep();
    // The work of one tick at `playTick` (without moving it on): 27 when
    // every track has ended and no note waits to be ended, else -1.
    int SequencerStep();
    // Ends the pending notes whose time has come (of one track, or all).
    void ProcessNoteOffs(const TrackRecord* track);
    // Ends every pending note now, whatever its time (leaving playing).
    void EndAllNotes();

    // Hands an event to the devices (none is ever enabled, so the result is
    // always 0): exclusives are expanded, the play filter drops what it
    // filters, and a note counts on its track's monitor.
    int SendEvent(int device, int channel, TrackRecord* track, const SeqEvent& event);
    // SendEvent to the device of the track's port on the track's channel,
    // when that port is in use (its input flag set); else nothing.
    int SendToTrackPort(TrackRecord* track, const SeqEvent& event);

    // Changes a parameter of the track's channel state by d (+1 or -1):
    // CHANNEL steps through port x 16 + channel (off past either end, and
    // from off to A 1 or D16), PG.BANK and PROGRAM wrap within 0-127, BENDER
    // moves by 128 within -8192..8191, the others stay within 0-127. All but
    // CHANNEL are sent to the track's device.
    void ChangeParam(TrackRecord* track, int param, int d);

    // The notes sounding on a port, summed over the tracks.
    int PortSum(int port) const;
    // True when every cursor has ended.
    bool AllEnded() const;

    int32_t playTick = 0;
    int32_t playClock = 0;
    int32_t playEnd = std::numeric_limits<int32_t>::max();
    // With the play end, the ticks in which tracks in mode " REC" are
    // silent; empty (from the play end on) when playing.
    int32_t recordFrom = std::numeric_limits<int32_t>::max();
    uint32_t playFlags = 0;

    // What a device would be handed.
    std::function<void(const DeviceEvent&)> deviceTap;
    // A "KEY IN" event (0xE5) types its first value.
    std::function<void(uint16_t key)> keyIn;

private:
    void playEvent(TrackRecord* track, const SeqEvent& event, int32_t tick);
    void playNote(TrackRecord* track, const SeqEvent& event, int32_t tick);
    void sendNoteOff(const PendingNoteOff& pending);
    bool filtered(uint8_t kind) const;
    int deviceOf(const TrackRecord* track) const;

    Model& m_;
};

} // namespace tonepad
