#include "tonepad/formats/songend.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "tonepad/formats/songfile.h"

namespace tonepad {

namespace {

// The song's tempo events in time order (a track's before a later track's
// at one step, as the MIDI writer gives them out).
std::vector<TempoFrom> HeldTempos(const Model& m)
{
    std::vector<TempoFrom> out;
    for (const auto& t : m.song.tracks) {
        int64_t time = t->stepShift;
        for (int32_t j = 0; j < t->eventCount; ++j) {
            const SeqEvent& e = *m.EventIfAny(t.get(), j);
            if (e.kind() == kKindTempo)
                out.push_back({static_cast<double>(time), FactorMicroseconds(m.song.songTempo, e.factor())});
            if (IsTimed(e.kind()))
                time += e.step();
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const TempoFrom& a, const TempoFrom& b) { return a.at < b.at; });
    return out;
}

double SecondsAt(const Model& m, const std::vector<TempoFrom>& tempos, double steps)
{
    return SecondsTo(tempos, steps, m.song.timeBase ? m.song.timeBase : 1, TempoMicroseconds(m.song.currentTempo));
}

} // namespace

double SecondsTo(const std::vector<TempoFrom>& changes, double at, double perQuarter, uint32_t first)
{
    double us = first, time = 0, from = 0;
    for (const TempoFrom& k : changes) {
        if (k.at > at)
            break;
        time += (k.at - from) * us / perQuarter;
        from = k.at;
        us = k.microseconds;
    }
    return (time + (at - from) * us / perQuarter) / 1e6;
}

double SongSecondsAt(const Model& m, double steps)
{
    return SecondsAt(m, HeldTempos(m), steps);
}

int64_t SongLastNoteEnd(const Model& m)
{
    int64_t end = 0;
    for (const auto& t : m.song.tracks) {
        int64_t time = t->stepShift;
        for (int32_t j = 0; j < t->eventCount; ++j) {
            const SeqEvent& e = *m.EventIfAny(t.get(), j);
            if (IsNote(e.kind()) && e.gate() > 0 && e.velocity() > 0)
                end = std::max<int64_t>(end, time + e.gate());
            if (IsTimed(e.kind()))
                time += e.step();
        }
    }
    return end;
}

double SongEndSeconds(const Model& m)
{
    return SongSecondsAt(m, static_cast<double>(SongLastNoteEnd(m)));
}

void SaySongEnd(Model& m, double writtenSeconds, const char* writerMoves)
{
    if (!m.sourceEnd)
        return;
    const Model::SourceEnd& source = *m.sourceEnd;
    const double drift = writtenSeconds - source.seconds;
    if (std::fabs(drift) <= 0.020)
        return;
    // Of the drift, what the song's tempos make of the file's end, what the
    // notes' own ends as the song holds them add, and what the file written
    // moves of the song.
    const std::vector<TempoFrom> tempos = HeldTempos(m);
    const double byTempos = SecondsAt(m, tempos, source.steps) - source.seconds;
    const double songEnd = SecondsAt(m, tempos, static_cast<double>(SongLastNoteEnd(m)));
    const double byNotes = songEnd - source.seconds - byTempos;
    const double byWriter = writtenSeconds - songEnd;
    auto counts = [](double part) { return std::fabs(part) >= 0.001; };

    std::vector<std::string> causes;
    if (counts(byTempos) || (!counts(byNotes) && !counts(byWriter)))
        causes.push_back(Format("Tempos are held as whole quarter notes a minute (the song's %u) and 64ths of it",
                                m.song.songTempo));
    if (counts(byNotes))
        causes.push_back(source.endedByStrike ? "notes end where their key is struck again"
                                              : "notes end on the steps of the song's time base");
    if (counts(byWriter))
        causes.push_back(writerMoves);
    std::string why = causes.front();
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    for (size_t i = 1; i < causes.size(); ++i)
        why += (i + 1 == causes.size() ? ", and " : ", ") + causes[i];
    m.NoteApproximation(Format("%s : the song ends %.3f s %s than the file.", why.c_str(), std::fabs(drift),
                               drift > 0 ? "later" : "earlier"));
}

} // namespace tonepad
