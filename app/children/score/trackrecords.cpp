/*
 * Works out which record of the settings text stands for which track of a song, and how a track
 * edit moves those records. Call RecordLayoutOf on the song before and after the edit, and build
 * the origin of each new track with the OriginsAfter function that matches the edit. RecordEditOf
 * then joins both layouts and the origins into a TrackRecordEdit.
 */
#include "app/children/score/trackrecords.h"

#include "app/model/events.h"
#include "app/model/smfio.h"
#include "app/model/song.h"
#include "engine/read/smfread.h"

#include <algorithm>

// For example, three engine tracks whose first holds notes give four records: record 0 blank, then
// 1 to 3.
int TrackRecordLayout::Records() const
{
    return engineTracks + (blankFirst ? 1 : 0);
}

TrackRecordLayout RecordLayoutOf(const TSONG& song)
{
    TrackRecordLayout layout;
    // The track chunks, as the writer writes them.
    int index = 0;
    int chunks = 0;
    // Each track gets its chunk index, or -1 for an XF chunk or a chunk past kMaxSmfTracks; chunks
    // still counts those past the limit, so byChannel needs exactly one.
    for (const TTRACK* t = song.tracks; t && index < song.trackCount; t = t->next, ++index) {
        const bool chunk = !WrittenAsXfChunk(*t, index);
        layout.engineTrack.push_back(chunk && chunks < kMaxSmfTracks ? chunks : -1);
        chunks += chunk ? 1 : 0;
    }
    layout.byChannel = song.format == 0 && chunks == 1;
    // A format-0 song gets kFormat0Tracks engine tracks whatever it holds. blankFirst is set by
    // the first note start in the song's first track: by track any note sets it, by channel only a
    // note on channel 0.
    layout.engineTracks = layout.byChannel ? kFormat0Tracks : std::min(chunks, kMaxSmfTracks);
    // The engine's first track: the first track, or its first channel.
    if (const TTRACK* first = chunks > 0 ? song.tracks : nullptr)
        for (const TEVENT* e = first->events; e && !layout.blankFirst; e = e->next)
            if (e->IsNoteStart())
                layout.blankFirst = !layout.byChannel || static_cast<const TCHANNEL*>(e)->channel == 0;
    return layout;
}

// Later tracks keep their old index as origin. Four tracks with track 1 deleted give Same 0, 2, 3.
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
    // The old tracks stay where they were, and the copy is appended last.
    std::vector<TrackOrigin> origins = OriginsAfterAppend(tracksBefore, tracksBefore);
    origins.push_back({TrackOrigin::Copy, source});
    return origins;
}

std::vector<TrackOrigin> OriginsAfterAppend(int tracksBefore, int tracksAfter)
{
    std::vector<TrackOrigin> origins;
    // Tracks at or past tracksBefore get the default origin, New.
    for (int k = 0; k < tracksAfter; ++k)
        origins.push_back(k < tracksBefore ? TrackOrigin{TrackOrigin::Same, k} : TrackOrigin{});
    return origins;
}

std::vector<TrackOrigin> OriginsAfterSplit(const TSONG& song, int tracksBefore, int source)
{
    std::vector<TrackOrigin> origins = OriginsAfterAppend(tracksBefore, song.trackCount);
    int k = 0;
    // Only the appended tracks are looked at. Each takes the channel of its first message below
    // 0xF0, and a track with no such message stays New.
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
        // A layout by channel has no whole-track records, only per-channel ones from
        // channelBefore.
        if (before.byChannel || track < 0 || track >= static_cast<int>(before.engineTrack.size()))
            return -1;
        const int e = before.engineTrack[static_cast<size_t>(track)];
        return e >= 0 ? e + shiftBefore : -1;
    };
    auto channelBefore = [&](int track, int channel) {
        return before.byChannel && track == 0 && channel >= 0 && channel < kFormat0Tracks ? channel + shiftBefore
                                                                                          : -1;
    };
    // The track after the edit that the engine lays out as its track e.
    std::vector<int> trackOf(static_cast<size_t>(after.engineTracks), -1);
    // Inverts engineTrack, so each engine track finds the song track laid out there.
    for (size_t k = 0; k < after.engineTrack.size(); ++k)
        if (const int e = after.engineTrack[k]; e >= 0 && e < after.engineTracks)
            trackOf[static_cast<size_t>(e)] = static_cast<int>(k);
    auto origin = [&](int track) {
        return track >= 0 && track < static_cast<int>(origins.size()) ? origins[static_cast<size_t>(track)]
                                                                      : TrackOrigin{};
    };

    // Records given no origin in the loop keep their value from resize.
    edit.after.resize(static_cast<size_t>(after.Records()));
    if (after.blankFirst)
        edit.after[0] = {TrackRecordOrigin::Blank, -1};
    for (int e = 0; e < after.engineTracks; ++e) {
        TrackRecordOrigin& r = edit.after[static_cast<size_t>(e + shiftAfter)];
        // Laid out by channel: engine track e is channel e of the first
        // track, which keeps its channels' records only when it was laid out
        // so before.
        const TrackOrigin o = origin(after.byChannel ? 0 : trackOf[static_cast<size_t>(e)]);
        switch (o.kind) {
        case TrackOrigin::Same:
            // By channel, engine track e is channel e of track 0. It is kept only if the song was
            // laid out by channel before: with blankFirst, channel 2 is record 3.
            if (const int from = after.byChannel ? channelBefore(o.from, e) : wholeBefore(o.from); from >= 0)
                r = {TrackRecordOrigin::Kept, from};
            break;
        case TrackOrigin::Copy:
            // A copy or split track taken into a by-channel layout gets no earlier record.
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
