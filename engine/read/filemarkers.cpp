// The markers of a MIDI file into the texts of their measures, once every
// track is read: only then are the notes known that they stand on.
#include "read/smfread.h"

#include "model/leftout.h"
#include "read/state.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A note a ";" of a measure text stops on, as the drawing passes them: a
// sounding note that is no rest and is not tied from the note before it.
bool stopsASemicolon(const Note* n)
{
    return n->len > 0 && !(n->flags & kNoteRest) && n->tie == 0;
}

bool hasSeparators(std::string_view text)
{
    return text.find_first_of("\t;|") != std::string_view::npos || text.find("\\n") != std::string_view::npos;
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
        bool plain = true;
        for (; to < markers.size() && markers[to].measure == m; ++to)
            plain = plain && !hasSeparators(markers[to].text);
        const std::vector<long long>& ticks = starts[m];
        std::string text;
        int separators = 0;
        for (size_t k = from; k < to; ++k) {
            const auto& mk = markers[k];
            std::string piece;
            if (!plain || (k > from && mk.tick == markers[k - 1].tick)) {
                if (k > from)
                    piece = " ";
            } else {
                const auto before =
                    static_cast<int>(std::lower_bound(ticks.begin(), ticks.end(), mk.tick) - ticks.begin());
                if (k > from || before > 0) {
                    // It keeps apart from the marker before it all the same.
                    const int more = std::max(k > from ? 1 : 0, 1 + before - separators);
                    piece.assign(static_cast<size_t>(more), ';');
                    separators += more;
                }
            }
            piece += mk.text;
            if (text.size() + piece.size() > kMarkerTextRoom) {
                // This one and the measure's later ones do not fit.
                g.markersLeftOut += static_cast<int>(to - k);
                if (g.markerLostAt < 0 || m < g.markerLostAt)
                    g.markerLostAt = m;
                break;
            }
            text += piece;
        }
        if (!text.empty())
            AddMarker(e, 0, m, text.c_str(), static_cast<int>(text.size()));
        from = to;
    }

    if (g.markersLeftOut > 0)
        TellLeftOut(e, LeftOut{ScoreLimit::Markers, -1, g.markerLostAt + 1, g.markersLeftOut,
                               static_cast<long long>(kMarkerTextRoom)});
}
