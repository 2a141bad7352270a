// The markers of a MIDI file into the texts of their measures, once every
// track is read: only then are the notes known that they stand on.
#include "read/smfread.h"

#include "model/leftout.h"
#include "read/state.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A note a ";" of a measure text stops on, as the drawing passes them: a
// sounding note that is no rest and is not tied from the note before it.
bool stopsASemicolon(const Note* n)
{
    return n->len > 0 && !(n->flags & kNoteRest) && n->tie == 0;
}

} // namespace

void PlaceFileMarkers(SvxReadState* e)
{
    SmfReaderState& g = e->reader;
    std::vector<SmfReaderState::FileMarker> markers = std::move(g.markers);
    g.markers.clear();
    g.markerRunBytes = 0;
    System* sys = e->system;
    if (!sys || !SongOf(e))
        return;
    // By measure and tick: a chunk's markers come in time order, but an XF
    // chunk after the first may bring more for the measures before; markers
    // at one tick stay in the order of the file.
    std::stable_sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) {
        return a.measure != b.measure ? a.measure < b.measure : a.tick < b.tick;
    });

    // The note starts of the first staff in each measure that has markers.
    std::map<int, std::vector<long long>> starts;
    for (const auto& mk : markers)
        starts[mk.measure];
    const Track* staff = sys->tracks;
    while (staff && staff->dan_no != 0)
        staff = staff->next;
    for (const Note* n = staff ? staff->notes : nullptr; n; n = n->next) {
        if (!stopsASemicolon(n))
            continue;
        if (const auto it = starts.find(n->measure); it != starts.end())
            it->second.push_back(n->tick);
    }
    for (auto& [measure, ticks] : starts) {
        std::sort(ticks.begin(), ticks.end());
        ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    }

    for (size_t from = 0; from < markers.size();) {
        const int m = markers[from].measure;
        size_t to = from;
        while (to < markers.size() && markers[to].measure == m)
            ++to;
        const std::vector<long long>& ticks = starts[m];
        // The text's lines ("\n" between them): the markers of one tick go
        // one a line, on its note, the tick's last on the last line, which
        // so holds a marker of every tick: a song's memo, markers at its
        // start, stands over the line of the markers of its beats. (A
        // marker's own separators show as characters: it has none.)
        size_t most = 1; // markers at one tick
        for (size_t k = from, run = 0; k < to; ++k) {
            run = k > from && markers[k].tick == markers[k - 1].tick ? run + 1 : 1;
            most = std::max(most, run);
        }
        struct Line {
            std::string text;
            int separators = 0; // the notes its pieces moved on by
        };
        std::vector<Line> lines(most);
        size_t bytes = 2 * (lines.size() - 1); // of the text the lines make
        bool full = false;
        for (size_t run = from; run < to && !full;) {
            size_t end = run; // the markers at the run's tick
            while (end < to && markers[end].tick == markers[run].tick)
                ++end;
            for (size_t k = run; k < end; ++k) {
                const auto& mk = markers[k];
                Line& on = lines[lines.size() - (end - k)];
                std::string piece;
                int more = 0;
                const auto before =
                    static_cast<int>(std::lower_bound(ticks.begin(), ticks.end(), mk.tick) - ticks.begin());
                if (!on.text.empty() || before > 0) {
                    // It keeps apart from the marker before it all the same.
                    more = std::max(on.text.empty() ? 0 : 1, 1 + before - on.separators);
                    piece.assign(static_cast<size_t>(more), ';');
                }
                piece += mk.text;
                if (bytes + piece.size() > kMarkerTextRoom) {
                    // This one and the measure's later ones do not fit.
                    g.markersLeftOut += static_cast<int>(to - k);
                    if (g.markerLostAt < 0 || m < g.markerLostAt)
                        g.markerLostAt = m;
                    full = true;
                    break;
                }
                bytes += piece.size();
                on.text += piece;
                on.separators += more;
            }
            run = end;
        }
        // (A line whose markers were all left out goes.)
        std::string text;
        for (const Line& l : lines)
            if (!l.text.empty())
                text += (text.empty() ? "" : "\\n") + l.text;
        if (!text.empty())
            AddMarker(e, 0, m, text.c_str(), static_cast<int>(text.size()));
        from = to;
    }

    if (g.markersLeftOut > 0)
        TellLeftOut(e, LeftOut{ScoreLimit::Markers, -1, g.markerLostAt + 1, g.markersLeftOut,
                               static_cast<long long>(kMarkerTextRoom)});
}
