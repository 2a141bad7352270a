// What one score lays out at most. The engine's reader, the program's own
// reader and the conversions made for the score all hold songs to the same
// limits, so a song is cut (or refused) at the same place whichever reads it,
// and the user is told in the same words.
#pragma once

#include <cstdio>
#include <string>

namespace common {

// Notes (note-ons that sound) of one song: far beyond any real song, well
// within memory.
constexpr long long kScoreMaxNotes = 1000000;
// The latest tick the engine's reader keeps (later events happen at it).
constexpr long long kScoreMaxTick = 0x0FFFFFFF;
// Measures of one score: its measure table holds no more.
constexpr int kScoreMaxMeasures = 0xFFFF;

// What a reader says when a song passes the limits: the rest is left out from
// `track` (counted from 0, as the programs number tracks) and `measure`
// (counted from 1) on; a track below 0 leaves the place unsaid.
inline std::string ScoreCutMessage(int track, int measure)
{
    std::string text = "This MIDI file holds more than can be laid out; the rest of it is left out";
    if (track >= 0) {
        char where[64];
        std::snprintf(where, sizeof where, " (from track %d, measure %d on)", track, measure);
        text += where;
    }
    return text + ".";
}

// The same in the program's words (UTF-8).
inline std::string ScoreCutMessageJapanese(int track, int measure)
{
    if (track < 0)
        return "この MIDI ファイルは楽譜に割り付けられる量を超えています。残りは省きました。";
    return "この MIDI ファイルは楽譜に割り付けられる量を超えています。トラック " + std::to_string(track) + " の " +
           std::to_string(measure) + " 小節目から後は省きました。";
}

} // namespace common
