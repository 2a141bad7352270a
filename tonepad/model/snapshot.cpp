/*
 * Take copies the song-wide values of m.song into a SongData of its own and, per track, the
 * header, its events and each event's attached bytes. Restore calls ClearSong, writes those values
 * back, and then rebuilds each track in saved order through AddTracks, InsertEvents and
 * AttachBytes. Last it puts back the current track and the track-list top. Only a set values_
 * tells a taken snapshot from a default-constructed one.
 */
#include "tonepad/model/snapshot.h"

#include <algorithm>
#include <iterator>

namespace tonepad {

SongSnapshot SongSnapshot::Take(const Model& m)
{
    SongSnapshot s;
    const SongData& song = m.song;
    s.values_ = std::make_unique<SongData>();
    SongData& v = *s.values_;
    v.keys = song.keys;
    v.metres = song.metres;
    v.currentTempo = song.currentTempo;
    v.songTempo = song.songTempo;
    v.tempoFactor = song.tempoFactor;
    v.timeBase = song.timeBase;
    v.playBias = song.playBias;
    std::copy(std::begin(song.title), std::end(song.title), v.title);
    std::copy(&song.memo[0][0], &song.memo[0][0] + sizeof song.memo, &v.memo[0][0]);
    std::copy(std::begin(song.headerText), std::end(song.headerText), v.headerText);
    std::copy(std::begin(song.secondText), std::end(song.secondText), v.secondText);
    std::copy(std::begin(song.smpte), std::end(song.smpte), v.smpte);
    std::copy(std::begin(song.busBlock), std::end(song.busBlock), v.busBlock);
    std::copy(&song.controlFileNames[0][0], &song.controlFileNames[0][0] + sizeof song.controlFileNames,
              &v.controlFileNames[0][0]);
    std::copy(std::begin(song.rhythmNames), std::end(song.rhythmNames), v.rhythmNames);
    std::copy(std::begin(song.userExclusives), std::end(song.userExclusives), v.userExclusives);
    v.workFileName = song.workFileName;
    s.currentTrack_ = m.currentTrack;
    s.trackListTop_ = m.trackListTop;

    for (const auto& t : song.tracks) {
        Track copy;
        copy.header = *t;
        // The copy keeps none of the model's slot values; Restore keeps those of the newly added
        // track instead.
        copy.header.slots = {};
        copy.events.reserve(static_cast<size_t>(t->eventCount));
        // One entry per event up front, so an event without bytes leaves an empty vector at its
        // own index and Restore can look it up by event number.
        copy.attached.resize(static_cast<size_t>(t->eventCount));
        for (int32_t i = 0; i < t->eventCount; ++i) {
            // Relies on EventIfAny giving an event for every index below eventCount.
            const SeqEvent& e = *m.EventIfAny(t.get(), i);
            copy.events.push_back(e);
            if (const std::vector<uint8_t>* bytes = m.AttachedBytes(e))
                copy.attached[static_cast<size_t>(i)] = *bytes;
        }
        s.tracks_.push_back(std::move(copy));
    }
    return s;
}

bool SongSnapshot::Restore(Model& m) const
{
    if (!values_)
        return false;
    // Cleared first, so the tracks added below take indexes 0, 1, 2… in saved order.
    m.ClearSong(0);
    SongData& song = m.song;
    const SongData& v = *values_;
    song.keys = v.keys;
    song.metres = v.metres;
    song.currentTempo = v.currentTempo;
    song.songTempo = v.songTempo;
    song.tempoFactor = v.tempoFactor;
    song.timeBase = v.timeBase;
    song.playBias = v.playBias;
    std::copy(std::begin(v.title), std::end(v.title), song.title);
    std::copy(&v.memo[0][0], &v.memo[0][0] + sizeof v.memo, &song.memo[0][0]);
    std::copy(std::begin(v.headerText), std::end(v.headerText), song.headerText);
    std::copy(std::begin(v.secondText), std::end(v.secondText), song.secondText);
    std::copy(std::begin(v.smpte), std::end(v.smpte), song.smpte);
    std::copy(std::begin(v.busBlock), std::end(v.busBlock), song.busBlock);
    std::copy(&v.controlFileNames[0][0], &v.controlFileNames[0][0] + sizeof v.controlFileNames,
              &song.controlFileNames[0][0]);
    std::copy(std::begin(v.rhythmNames), std::end(v.rhythmNames), song.rhythmNames);
    std::copy(std::begin(v.userExclusives), std::end(v.userExclusives), song.userExclusives);
    song.workFileName = v.workFileName;

    bool whole = true;
    for (const Track& saved : tracks_) {
        const int before = m.TrackCount();
        m.AddTracks(1);
        // An unchanged count means no track was added; the restore stops there and reports false.
        if (m.TrackCount() == before)
            return false;
        TrackRecord* t = m.TrackByIndex(before);
        const auto slots = t->slots;
        *t = saved.header;
        t->slots = slots;
        // Zeroed because InsertEvents adds the events; the header copy brought the old count.
        t->eventCount = 0;
        const int32_t n = static_cast<int32_t>(saved.events.size());
        // When the events cannot be inserted, the track stays empty, the result becomes false and
        // the remaining tracks are still tried.
        if (n > 0 && m.InsertEvents(t, 0, n) != 0) {
            whole = false;
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            SeqEvent* e = m.EventIfAny(t, i);
            *e = saved.events[static_cast<size_t>(i)];
            if (HasAttachment(e->kind())) {
                // The copied event still carries the handle it had when taken, so it is zeroed; an
                // event saved without bytes keeps handle 0.
                e->setHandle(0);
                const std::vector<uint8_t>& bytes = saved.attached[static_cast<size_t>(i)];
                if (!bytes.empty() && !m.AttachBytes(*e, bytes))
                    whole = false;
            }
        }
        m.RecalcTrack(t);
    }
    m.currentTrack = currentTrack_;
    m.trackListTop = trackListTop_;
    return whole;
}

} // namespace tonepad
