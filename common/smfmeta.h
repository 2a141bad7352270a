// Which meta events of a Standard MIDI File a reader takes, judged once for
// every program of the suite that reads one (the engraver, the editor, the
// sequencer and its converter, the music database): an event that carries a
// value no reader can use, or a length other than the one the format gives
// it, is left out by all of them, and the file's judgement says so
// (common/smfjudge.h). No reader refuses a file for such an event, and none
// keeps or bends a value another leaves out.
//
// The rule, on the event's type and body (its data bytes):
// - Lengths: a channel prefix (20) and a port (21) hold 1 byte, a tempo (51)
//   3, an SMPTE offset (54) 5, a time signature (58) 4, a key signature (59)
//   2. The end of a track (2F) ends it whatever it holds. Other types have
//   no fixed length.
// - Tempo: microseconds a quarter note, 0 counting as 500000 (120 quarter
//   notes a minute). Faster than kSmfFastestTempo quarter notes a minute
//   (as common/smftempo.h rounds it) is left out: no reader holds it.
// - Time signature: a numerator of 1 or more over a denominator of 2 to 64
//   (the second byte 1 to 6, a power of two). Other metres give no measure
//   that every reader can lay out or step through.
// - Key signature: -7 to 7 sharps (negative: flats), mode 0 (major) or 1
//   (minor).
// - Channel prefix: channel 0 to 15.
#pragma once

#include "common/smftempo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The fastest tempo a reader takes, in quarter notes a minute: the largest
// value the music database's table holds (the other readers hold more).
constexpr uint32_t kSmfFastestTempo = 32767;
// Time signatures: the denominator is 2 to the power of 1 to this.
constexpr int kSmfLargestMetrePower = 6;

enum class SmfMetaFault : uint8_t {
    None,
    Length,    // another length than the format gives the type
    Tempo,     // faster than kSmfFastestTempo
    Metre,     // a numerator of 0, or a denominator other than 2 to 64
    KeySharps, // more than 7 sharps or flats
    KeyMode,   // a mode other than major (0) and minor (1)
    Channel,   // a channel prefix above 15
};

// The length the format gives a meta event of `type`; -1 when it gives none.
int SmfMetaLength(uint8_t type);

// The fault of the meta event of `type` whose body is `length` bytes at
// `data` (None: a reader takes it).
SmfMetaFault JudgeSmfMeta(uint8_t type, const uint8_t* data, uint32_t length);

inline bool SmfMetaUsable(uint8_t type, const uint8_t* data, uint32_t length)
{
    return JudgeSmfMeta(type, data, length) == SmfMetaFault::None;
}

// The song's name an XF song text gives, once a file is known to follow the
// XF layout (SmfJudgement::xfLayout: it holds an XF chunk, or a "$Lyrc" cue
// point):
// a text "XFln:" language ":" name ":" ... names the song by the characters
// from its ninth up to the next ':' (none when it is shorter). Any other
// text names nothing here (nullopt): a reader takes it as it is.
std::optional<std::string> SmfXfSongName(std::string_view text);

// Whether a text is the header of an XF information chunk ("XFhd:" and the
// song's date, country, genre, ...): information for a player, never the
// song's title, which a later "XFln:" text or a name gives.
bool SmfIsXfHeaderText(std::string_view text);

// Whether a text is one of the XF information texts: the header "XFhd:" or
// the song text "XFln:" (the song's name, its composer, lyricist, ...). In a
// file of the XF layout they inform a player: a score takes the song's name
// from them (SmfXfSongName) and prints neither as a text of its own.
bool SmfIsXfInformationText(std::string_view text);

// Whether a cue point (FF 07) marks its file as one of the XF layout.
bool SmfIsXfCue(const uint8_t* data, uint32_t length);

} // namespace common
