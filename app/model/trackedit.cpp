#include "app/model/trackedit.h"

#include "app/model/song.h"

#include <array>
#include <optional>

int ShiftedKey(const TSONG& song, const TNOTEON& note, int shift)
{
    const int original = note.key;
    if (shift == 0)
        return original;
    int key = original + shift;
    if (key < 0 || key > 127)
        return original;
    // The key signature is asked about the moved key at the note's tick.
    TNOTEON probe(note.tick, note.velocity, static_cast<uint8_t>(key), static_cast<uint8_t>(0x90 | note.channel));
    if (!song.IsInKey(&probe))
        key += shift > 0 ? 1 : -1;
    return key < 0 || key > 127 ? original : key;
}

namespace {

// What the copy of one channel's key has become: the key its last note
// start moved to (-1 before the first) and how many of its starts are still
// sounding. A start while one sounds keeps that key, so that re-struck and
// overlapping notes of one key and all their ends stay on one key in the
// copy even across a key change.
struct CopiedKey {
    int key = -1;
    int sounding = 0;
};

} // namespace

TTRACK* CloneTrack(TSONG& song, int source, int shift)
{
    TTRACK* from = song.TrackAt(source);
    if (!from)
        return nullptr;
    TTRACK* to = song.AddTrack(from->name);
    std::array<std::array<CopiedKey, 128>, 16> keys{};
    // The source is in time order: the copies are appended in its order,
    // which is where TTRACK::InsertEvent would put each of them.
    TEVENT** tail = &to->events;
    for (TEVENT* e = from->events; e; e = e->next) {
        TEVENT* copy = e->Clone();
        if (!copy)
            continue;
        if (shift != 0) {
            if (auto* on = dynamic_cast<TNOTEON*>(copy)) {
                CopiedKey& k = keys[on->channel & 15][on->key & 127];
                if (on->IsNoteStart()) {
                    if (k.sounding == 0 || k.key < 0)
                        k.key = ShiftedKey(song, *on, shift);
                    on->key = static_cast<uint8_t>(k.key);
                    ++k.sounding;
                } else {
                    on->key = static_cast<uint8_t>(k.key >= 0 ? k.key : ShiftedKey(song, *on, shift));
                    if (k.sounding > 0)
                        --k.sounding;
                }
            } else if (auto* off = dynamic_cast<TNOTEOFF*>(copy)) {
                CopiedKey& k = keys[off->channel & 15][off->key & 127];
                if (k.key >= 0)
                    off->key = static_cast<uint8_t>(k.key);
                if (k.sounding > 0)
                    --k.sounding;
            }
        }
        tail = to->InsertAt(tail, copy);
    }
    return to;
}

namespace {

// The channel of a channel message (status below F0), or -1.
int ChannelOf(TEVENT* e)
{
    auto* message = e->status < 0xF0 ? dynamic_cast<TCHANNEL*>(e) : nullptr;
    return message ? message->channel & 15 : -1;
}

// The first pause no file holds in the tracks a split of `from` (track
// `source`) would leave: the source with what it keeps, and one new track
// per channel behind the song's tracks, which takes a copy of the end of
// track once it holds a message.
std::optional<LongPause> LongPauseOfSplit(const TSONG& song, int source, const TTRACK& from)
{
    std::array<bool, 16> used{};
    for (TEVENT* e = from.events; e; e = e->next)
        if (int c = ChannelOf(e); c >= 0)
            used[static_cast<size_t>(c)] = true;
    std::array<int, 16> trackOf{};
    int next = song.trackCount;
    for (int c = 0; c < 16; ++c)
        trackOf[static_cast<size_t>(c)] = used[static_cast<size_t>(c)] ? next++ : -1;

    PauseWalk kept;
    std::array<PauseWalk, 16> split;
    std::array<bool, 16> begun{};
    std::optional<LongPause> found;
    auto take = [&](PauseWalk& walk, int track, uint32_t tick) {
        std::optional<LongPause> p = walk.Over(track, tick);
        if (p && (!found || track < found->track))
            found = p;
    };
    for (TEVENT* e = from.events; e; e = e->next) {
        if (int c = ChannelOf(e); c >= 0) {
            const auto i = static_cast<size_t>(c);
            take(split[i], trackOf[i], e->tick);
            begun[i] = true;
            continue;
        }
        take(kept, source, e->tick);
        if (e->IsEndOfTrack())
            for (size_t i = 0; i < 16; ++i)
                if (begun[i])
                    take(split[i], trackOf[i], e->tick);
    }
    return found;
}

} // namespace

std::vector<std::string> SplitTrackByChannel(TSONG& song, int source, LongPause* refused)
{
    std::vector<std::string> names;
    TTRACK* from = song.TrackAt(source);
    if (!from)
        return names;
    if (std::optional<LongPause> pause = LongPauseOfSplit(song, source, *from)) {
        if (refused)
            *refused = *pause;
        return names;
    }
    for (int channel = 0; channel < 16; ++channel) {
        TTRACK* to = nullptr;
        TEVENT** tail = nullptr;
        for (TEVENT** link = &from->events; *link;) {
            TEVENT* e = *link;
            TEVENT* moved = nullptr;
            if (ChannelOf(e) == channel) {
                // Unlinked where it stands (TTRACK::UnlinkEvent without its
                // search from the head).
                *link = e->next;
                e->next = nullptr;
                --from->eventCount;
                moved = e;
            } else {
                if (e->IsEndOfTrack() && to)
                    moved = e->Clone();
                link = &e->next;
            }
            if (!moved)
                continue;
            if (!to) {
                std::string name = "Tr." + std::to_string(source) + " ch." + std::to_string(channel);
                to = song.AddTrack(name);
                // A file names a track by its track-name event: the track
                // starts with one, so that it is saved under the name the
                // track list shows.
                tail = to->InsertAt(&to->events, new TMETATEXT(0, static_cast<int32_t>(name.size()),
                                                               reinterpret_cast<const uint8_t*>(name.data()),
                                                               kTrackNameMeta));
                names.push_back(name);
            }
            tail = to->InsertAt(tail, moved);
        }
    }
    return names;
}
