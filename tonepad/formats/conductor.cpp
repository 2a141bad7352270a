/*
 * Decides whether a song's first track can be folded into the song's own start values or must stay
 * a track, scanning its events once each. ConductorFitsTheMemo collects the track name and the
 * comment texts as memo lines while checking each event. HoldsAConductorsEventsOnly first checks a
 * wider set of kinds that includes tempo changes, then calls ConductorFitsTheMemo and is true only
 * when the events are a conductor's but do not fit.
 */
#include "tonepad/formats/conductor.h"

#include <algorithm>
#include <string_view>

#include "tonepad/formats/recordio.h"

namespace tonepad {

bool ConductorFitsTheMemo(Model& m, TrackRecord* t, std::vector<std::vector<uint8_t>>& lines)
{
    lines.clear();
    // The name becomes a memo line only when the song already has a title; a song without one
    // takes the name as its title instead.
    if (const std::string_view name = TrimmedField(t->memo, sizeof t->memo);
        !name.empty() && !TrimmedField(m.song.title, 64).empty())
        lines.emplace_back(name.begin(), name.end());
    int64_t time = 0;
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(t, i);
        const uint8_t k = e.kind();
        // A note passes only when it is silent (zero gate or zero velocity); any other kind but
        // comment, key and measure end, including a tempo, makes the track not fit.
        if (IsNote(k) ? (e.gate() > 0 && e.velocity() > 0)
                      : (k != kKindComment && k != kKindMusicKey && k != kKindMeasureEnd))
            return false;
        // `time` sums the steps of the timed events so far, so a comment or key after any step
        // cannot go into the song's start values.
        if ((k == kKindComment || k == kKindMusicKey) && time > 0)
            return false;
        if (k == kKindComment)
            lines.push_back(WholeText(m, e));
        if (IsTimed(k))
            time += e.step();
    }
    // A memo line ends at its first zero byte: a text that holds one stays.
    return lines.size() <= 12 && std::all_of(lines.begin(), lines.end(), [](const std::vector<uint8_t>& line) {
               return line.size() <= 30 && std::find(line.begin(), line.end(), uint8_t{0}) == line.end();
           });
}

bool HoldsAConductorsEventsOnly(Model& m, TrackRecord* t)
{
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(t, i);
        const uint8_t k = e.kind();
        if (IsNote(k) ? (e.gate() > 0 && e.velocity() > 0)
                      : (k != kKindTempo && k != kKindComment && k != kKindMusicKey && k != kKindMeasureEnd))
            return false;
    }
    std::vector<std::vector<uint8_t>> lines;
    // `lines` is only scratch here; the result is the negation.
    return !ConductorFitsTheMemo(m, t, lines);
}

} // namespace tonepad
