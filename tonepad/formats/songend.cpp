/*
 * Works out how the song's timing and note-offs differ from what a file holds, and reports each
 * difference to the model as an approximation or as something left out. TempoEvents gathers every
 * track's tempo events by walking each track's steps from its shift. HeldTempos turns those events
 * into microseconds a quarter note, either as the song plays them or with the read file's own
 * values. SecondsTo turns such a tempo list into seconds. SaySongEnd uses these to split an end
 * drift into its causes, and SayTemposHeldAsFactors compares the file's tempos with the ones the
 * song holds as factors.
 */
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
// at one step, as the MIDI writer gives them out): where each falls, and
// the event.
std::vector<std::pair<double, const SeqEvent*>> TempoEvents(const Model& m)
{
    std::vector<std::pair<double, const SeqEvent*>> out;
    for (const auto& t : m.song.tracks) {
        int64_t time = t->stepShift;
        // Only timed events advance the clock, so each tempo event falls at the track's shift plus
        // the steps of the timed events before it.
        for (int32_t j = 0; j < t->eventCount; ++j) {
            const SeqEvent* e = m.EventIfAny(t.get(), j);
            if (e->kind() == kKindTempo)
                out.emplace_back(static_cast<double>(time), e);
            if (IsTimed(e->kind()))
                time += e->step();
        }
    }
    // The stable sort keeps track order among events on one step, so a later track's tempo comes
    // after an earlier track's there.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// The song's tempos in time order: as it plays them, or (`asFile`) as a
// MIDI file written from it holds them (the tempos of the MIDI file read
// where the song carries them).
std::vector<TempoFrom> HeldTempos(const Model& m, bool asFile)
{
    std::vector<TempoFrom> out;
    for (const auto& [at, e] : TempoEvents(m)) {
        // A file value of 0 means the read file has no tempo of its own here, so the song's factor
        // of its song tempo is used instead.
        const uint32_t file = asFile ? m.FileChangeMicroseconds(*e) : 0;
        out.push_back({at, file ? file : FactorMicroseconds(m.song.songTempo, e->factor())});
    }
    return out;
}

double SecondsAt(const Model& m, const std::vector<TempoFrom>& tempos, double steps, bool asFile)
{
    // A time base of 0 is taken as 1 so the division in SecondsTo never divides by zero; the tempo
    // before the first change is the file's start tempo when asFile, otherwise the song's current
    // tempo.
    return SecondsTo(tempos, steps, m.song.timeBase ? m.song.timeBase : 1,
                     asFile ? m.StartMicrosecondsAsFile() : TempoMicroseconds(m.song.currentTempo));
}

// A share as a percentage: to a tenth from 1 %, two figures below (down
// to a thousandth).
std::string Percent(double share)
{
    // Example: share 0.0123 gives 1.23 and prints "1.2"; share 0.000456 gives 0.0456 and prints
    // "0.046"; share 0.000001 gives 0.0001, which is below the floor.
    const double p = share * 100;
    if (p >= 1)
        return Format("%.1f", p);
    return p >= 0.001 ? Format("%.2g", p) : std::string("below 0.001");
}

} // namespace

// Adds up each stretch between changes at the tempo in force and expects `changes` in time order.
// Example: first 500000, perQuarter 480, one change to 250000 at step 960, and at 1440:
// 960·500000/480 = 1,000,000 µs, plus 480·250000/480 = 250,000 µs, which gives 1.25 s.
double SecondsTo(const std::vector<TempoFrom>& changes, double at, double perQuarter, uint32_t first)
{
    double us = first, time = 0, from = 0;
    for (const TempoFrom& k : changes) {
        // A change exactly at `at` is still taken, but it adds no length.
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
    return SecondsAt(m, HeldTempos(m, false), steps, false);
}

int64_t SongLastNoteEnd(const Model& m)
{
    // A song with no sounding note ends at 0.
    int64_t end = 0;
    for (const auto& t : m.song.tracks) {
        int64_t time = t->stepShift;
        for (int32_t j = 0; j < t->eventCount; ++j) {
            const SeqEvent& e = *m.EventIfAny(t.get(), j);
            // A note with gate 0 or velocity 0 sounds nothing, so it does not move the end.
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

void SaySongEnd(Model& m, double writtenSeconds, const char* writerMoves, bool fileTempos)
{
    if (!m.sourceEnd)
        return;
    const Model::SourceEnd& source = *m.sourceEnd;
    const double drift = writtenSeconds - source.seconds;
    // Drifts of 20 ms or less are not reported.
    if (std::fabs(drift) <= 0.020)
        return;
    // Of the drift, what the song's tempos make of the file's end, what the
    // notes' own ends as the song holds them add, and what the file written
    // moves of the song.
    const std::vector<TempoFrom> tempos = HeldTempos(m, fileTempos);
    // The three parts always add up to the whole drift: byTempos + byNotes + byWriter =
    // writtenSeconds − source.seconds.
    const double byTempos = SecondsAt(m, tempos, source.steps, fileTempos) - source.seconds;
    const double songEnd = SecondsAt(m, tempos, static_cast<double>(SongLastNoteEnd(m)), fileTempos);
    const double byNotes = songEnd - source.seconds - byTempos;
    const double byWriter = writtenSeconds - songEnd;
    auto counts = [](double part) { return std::fabs(part) >= 0.001; };

    std::vector<std::string> causes;
    // The tempo cause is also named when neither of the others counts, so causes is never empty
    // and front() below always has a string.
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
    // Joins the causes with commas and puts "and" before the last, as in "A, b, and c".
    for (size_t i = 1; i < causes.size(); ++i)
        why += (i + 1 == causes.size() ? ", and " : ", ") + causes[i];
    m.NoteApproximation(Format("%s : the song ends %.3f s %s than the file.", why.c_str(), std::fabs(drift),
                               drift > 0 ? "later" : "earlier"));
}

void SayTemposHeldAsFactors(Model& m, const char* kind)
{
    const uint16_t songTempo = m.song.songTempo;
    uint32_t merged = 0, limited = 0, off = 0, worst = 0;
    double worstShare = 0;
    // worst is the largest difference in microseconds; worstShare is the largest difference as a
    // fraction of the file's own tempo.
    auto countOff = [&](uint32_t file, uint32_t plays) {
        if (plays == file)
            return;
        ++off;
        const uint32_t by = plays > file ? plays - file : file - plays;
        worst = std::max(worst, by);
        worstShare = std::max(worstShare, static_cast<double>(by) / file);
    };
    const uint32_t start = m.FileStartMicroseconds();
    uint32_t held = TempoMicroseconds(m.song.currentTempo);
    // A file with no start tempo of its own has nothing to compare at the start.
    if (start)
        countOff(start, held);
    uint32_t file = start ? start : held; // the file's tempo in force
    const std::vector<std::pair<double, const SeqEvent*>> events = TempoEvents(m);
    for (size_t i = 0; i < events.size(); ++i) {
        const SeqEvent& e = *events[i].second;
        const uint32_t own = m.FileChangeMicroseconds(e);
        const uint32_t plays = FactorMicroseconds(songTempo, e.factor());
        // A change is the file setting its own tempo that differs from the file tempo in force
        // before it.
        const bool change = own != 0 && own != file;
        file = own ? own : plays;
        // A change that the next one replaces on the same step never plays.
        if (i + 1 < events.size() && events[i + 1].first == events[i].first)
            continue;
        // Events without a file tempo of their own are counted nowhere, but they still set the
        // held tempo below.
        if (own) {
            if (change && !TempoWithinClock(own))
                ++limited;
            else if (change && plays == held)
                ++merged;
            else
                countOff(own, plays);
        }
        held = plays;
    }
    if (merged > 0)
        m.NoteApproximation(Format("%u tempo change%s come%s back merged with the tempo before %s : %s file holds "
                                   "later tempos in 64ths of its tempo (%u quarter notes a minute).",
                                   merged, merged == 1 ? "" : "s", merged == 1 ? "s" : "", merged == 1 ? "it" : "them",
                                   kind, songTempo));
    if (limited > 0)
        m.NoteApproximation(Format("%u tempo change%s outside 9.5 to 300 quarter notes a minute %s held at the nearest "
                                   "of the two : %s file plays its tempo changes within them.",
                                   limited, limited == 1 ? "" : "s", limited == 1 ? "is" : "are", kind));
    if (off > 0)
        m.NoteApproximation(Format("%u tempo%s %s held a little off, by at most %u microseconds a quarter note "
                                   "(%s %%) : %s file holds its tempo in whole quarter notes a minute (%u) and later "
                                   "tempos in 64ths of it.",
                                   off, off == 1 ? "" : "s", off == 1 ? "is" : "are", worst,
                                   Percent(worstShare).c_str(), kind, songTempo));
}

void SayFileEndNotHeld(Model& m, const char* kind)
{
    const int64_t longest = m.TracksEnd();
    // Reports only when the kept file end lies past the longest track; the gap in steps is what is
    // left out.
    if (m.FileEndKept() > longest)
        m.ShowLeftOut(Format("The end of the song, %lld steps of silence after its last measure (time base %u), is "
                             "left out : %s file ends where its longest track ends.",
                             static_cast<long long>(m.FileEndKept() - longest), m.song.timeBase, kind));
}

void SayReleaseVelocitiesNotHeld(Model& m, const char* kind)
{
    int64_t other = 0, plain = 0;
    for (const auto& t : m.song.tracks)
        for (int32_t j = 0; j < t->eventCount; ++j) {
            const SeqEvent& e = *m.EventIfAny(t.get(), j);
            // Only sounding notes with a positive release velocity are counted.
            if (!IsNote(e.kind()) || e.gate() == 0 || e.velocity() == 0 || e.release() <= 0)
                continue;
            // Release 64 is what a note-on of velocity 0 stands for, so it comes back only
            // approximately; any other value is lost.
            ++(e.release() == 64 ? plain : other);
        }
    if (other > 0)
        m.ShowLeftOut(Format("%lld release velocit%s of note-offs other than 0 and 64 %s left out : %s file holds "
                             "none.",
                             static_cast<long long>(other), other == 1 ? "y" : "ies", other == 1 ? "is" : "are", kind));
    if (plain > 0)
        m.NoteApproximation(Format("%lld note-off%s of release velocity 64 come%s back as %s of velocity 0, which a "
                                   "MIDI device takes as 64 : %s file holds no release velocity.",
                                   static_cast<long long>(plain), plain == 1 ? "" : "s", plain == 1 ? "s" : "",
                                   plain == 1 ? "a note-on" : "note-ons", kind));
}

} // namespace tonepad
