#include "app/children/score/trackrecords.h"

#include "app/model/events.h"
#include "app/model/song.h"
#include "engine/read/smfread.h"

#include <algorithm>

namespace {

// A track the writer writes as an XF information chunk behind a format-0
// file's one track (named by its chunk id), not as a track.
bool IsXfInformation(const TTRACK& t)
{
    return t.name.compare(0, 4, "XFIH") == 0 || t.name.compare(0, 4, "XFKM") == 0;
}

// The engine's tracks of a song of that layout.
int EngineTracks(const TrackRecordLayout& layout)
{
    return layout.byChannel ? kFormat0Tracks : std::min(layout.tracks, kMaxSmfTracks);
}

} // namespace

int TrackRecordLayout::Records() const
{
    return EngineTracks(*this) + (blankFirst ? 1 : 0);
}

TrackRecordLayout RecordLayoutOf(const TSONG& song)
{
    TrackRecordLayout layout;
    layout.tracks = std::max(song.trackCount, 0);
    // Format 0 is written as long as nothing but XF information follows
    // the first track (the SMF writer's rule).
    layout.byChannel = song.format == 0 && layout.tracks > 0;
    int index = 0;
    for (const TTRACK* t = song.tracks; t && index < layout.tracks; t = t->next, ++index)
        if (index > 0 && !IsXfInformation(*t))
            layout.byChannel = false;
    // The engine's first track: the first track, or its first channel.
    if (const TTRACK* first = layout.tracks > 0 ? song.tracks : nullptr)
        for (const TEVENT* e = first->events; e && !layout.blankFirst; e = e->next)
            if (e->IsNoteStart())
                layout.blankFirst = !layout.byChannel || static_cast<const TCHANNEL*>(e)->channel == 0;
    return layout;
}

std::vector<TrackOrigin> OriginsAfterDelete(int tracksBefore, int deleted)
{
    std::vector<TrackOrigin> origins;
    for (int k = 0; k < tracksBefore; ++k)
        if (k != deleted)
            origins.push_back({TrackOrigin::Same, k});
    return origins;
}

std::vector<TrackOrigin> OriginsAfterCopy(int tracksBefore, int source)
{
    std::vector<TrackOrigin> origins = OriginsAfterAppend(tracksBefore, tracksBefore);
    origins.push_back({TrackOrigin::Copy, source});
    return origins;
}

std::vector<TrackOrigin> OriginsAfterAppend(int tracksBefore, int tracksAfter)
{
    std::vector<TrackOrigin> origins;
    for (int k = 0; k < tracksAfter; ++k)
        origins.push_back(k < tracksBefore ? TrackOrigin{TrackOrigin::Same, k} : TrackOrigin{});
    return origins;
}

std::vector<TrackOrigin> OriginsAfterSplit(const TSONG& song, int tracksBefore, int source)
{
    std::vector<TrackOrigin> origins = OriginsAfterAppend(tracksBefore, song.trackCount);
    int k = 0;
    for (const TTRACK* t = song.tracks; t && k < song.trackCount; t = t->next, ++k) {
        if (k < tracksBefore)
            continue;
        for (const TEVENT* e = t->events; e; e = e->next)
            if (e->status < 0xF0) {
                origins[static_cast<size_t>(k)] = {TrackOrigin::Channel, source,
                                                   static_cast<const TCHANNEL*>(e)->channel};
                break;
            }
    }
    return origins;
}

TrackRecordEdit RecordEditOf(const TrackRecordLayout& before, const TrackRecordLayout& after,
                             const std::vector<TrackOrigin>& origins)
{
    TrackRecordEdit edit;
    edit.before = before.Records();
    edit.blankFirstBefore = before.blankFirst;
    const int shiftBefore = before.blankFirst ? 1 : 0;
    const int shiftAfter = after.blankFirst ? 1 : 0;
    // The record a whole track had before the edit, or that one channel of
    // it had; -1 when it had none.
    auto wholeBefore = [&](int track) {
        return !before.byChannel && track >= 0 && track < EngineTracks(before) ? track + shiftBefore : -1;
    };
    auto channelBefore = [&](int track, int channel) {
        return before.byChannel && track == 0 && channel >= 0 && channel < kFormat0Tracks ? channel + shiftBefore
                                                                                          : -1;
    };
    auto origin = [&](int track) {
        return track >= 0 && track < static_cast<int>(origins.size()) ? origins[static_cast<size_t>(track)]
                                                                      : TrackOrigin{};
    };

    edit.after.resize(static_cast<size_t>(after.Records()));
    if (after.blankFirst)
        edit.after[0] = {TrackRecordOrigin::Blank, -1};
    for (int e = 0; e < EngineTracks(after); ++e) {
        TrackRecordOrigin& r = edit.after[static_cast<size_t>(e + shiftAfter)];
        // Laid out by channel: engine track e is channel e of the first
        // track, which keeps its channels' records only when it was laid out
        // so before.
        const TrackOrigin o = origin(after.byChannel ? 0 : e);
        switch (o.kind) {
        case TrackOrigin::Same:
            if (const int from = after.byChannel ? channelBefore(o.from, e) : wholeBefore(o.from); from >= 0)
                r = {TrackRecordOrigin::Kept, from};
            break;
        case TrackOrigin::Copy:
            if (const int from = after.byChannel ? -1 : wholeBefore(o.from); from >= 0)
                r = {TrackRecordOrigin::Copied, from};
            break;
        case TrackOrigin::Channel:
            if (const int from = after.byChannel ? -1 : channelBefore(o.from, o.channel); from >= 0)
                r = {TrackRecordOrigin::Kept, from};
            break;
        case TrackOrigin::New:
            break;
        }
    }
    return edit;
}
