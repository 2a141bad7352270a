// Measures, the recalculation of a track and the track cursor.
//
// A measure is the run of events up to and including a 0xFD; a 0xFC is a
// measure by itself, and a 0xFC that follows anything but 0xFC or 0xFD also
// closes the measure before it. Measures count from 1.
#include <algorithm>
#include <limits>
#include <new>

#include "tonepad/model/model.h"

namespace tonepad {

namespace {

bool IsBoundary(uint8_t kind)
{
    return kind == kKindSameMeasure || kind == kKindMeasureEnd;
}

} // namespace

// ---------------------------------------------------------------- measures

int32_t Model::FindMeasureEvent(const TrackRecord* track, int32_t measure, int32_t n) const
{
    if (!track)
        return 0;
    const int32_t count = track->eventCount;
    int32_t i = 0;
    int64_t boundaries = static_cast<int64_t>(measure) - 1;
    uint8_t prev = kKindMeasureEnd; // the kind before the first event
    while (boundaries > 0 && i < count) {
        uint8_t k = at(*track, i).kind();
        if (k == kKindMeasureEnd) {
            --boundaries;
        } else if (k == kKindSameMeasure) {
            if (!IsBoundary(prev)) {
                // The open measure ends here; the 0xFC starts the next one.
                if (--boundaries == 0)
                    return i;
            }
            --boundaries;
        }
        prev = k;
        ++i;
    }
    for (int64_t skip = static_cast<int64_t>(n) - 1; skip > 0 && i < count; ++i) {
        const SeqEvent& e = at(*track, i);
        if (IsBoundary(e.kind()))
            break;
        if (IsTimed(e.kind()) && e.step() != 0)
            --skip;
    }
    return i;
}

std::vector<int32_t> Model::measureTable(const TrackRecord& track) const
{
    return MeasureStartsOf(track.eventCount, [&](int32_t i) { return at(track, i).kind(); });
}

std::vector<int32_t> Model::MeasureStarts(const TrackRecord* track) const
{
    return track ? measureTable(*track) : std::vector<int32_t>{0};
}

int32_t Model::MeasureCount(const TrackRecord* track) const
{
    if (!track)
        return 0;
    int32_t c = 1;
    uint8_t prev = kKindMeasureEnd;
    for (int32_t i = 0; i < track->eventCount; ++i) {
        uint8_t k = at(*track, i).kind();
        if (k == kKindMeasureEnd)
            ++c;
        else if (k == kKindSameMeasure)
            c += IsBoundary(prev) ? 1 : 2;
        prev = k;
    }
    return c;
}

// The first event of measure m after following same-measure references, at
// most event-count hops; -1 when they do not end. `table` holds the start of
// every measure, so that each hop costs nothing.
int32_t Model::measureStartWith(const TrackRecord& track, const std::vector<int32_t>& table, int32_t m) const
{
    const int32_t count = track.eventCount;
    for (int32_t hop = 0; hop < count; ++hop) {
        int32_t i;
        if (m <= 1)
            i = 0;
        else if (static_cast<size_t>(m) <= table.size())
            i = table[static_cast<size_t>(m) - 1];
        else
            i = count;
        if (i >= count || at(track, i).kind() != kKindSameMeasure)
            return i;
        m = at(track, i).refMeasure();
    }
    return -1;
}

int32_t Model::MeasureStart(const TrackRecord* track, int32_t measure) const
{
    if (!track)
        return -1;
    try {
        return measureStartWith(*track, measureTable(*track), measure);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int32_t Model::PositionOf(const TrackRecord* track, int32_t endIndex, int32_t startIndex, int32_t* measure,
                          int32_t* number, int32_t* tick) const
{
    int32_t m = measure ? *measure : 1, num = number ? *number : 1, t = tick ? *tick : 0;
    if (startIndex <= 0) {
        startIndex = 0;
        m = 1;
        num = 1;
        t = 0;
    }
    int64_t walked = 0;
    if (track) {
        int32_t end = std::min(endIndex, track->eventCount);
        for (int32_t i = startIndex; i < end; ++i) {
            const SeqEvent& e = at(*track, i);
            uint8_t k = e.kind();
            if (IsTimed(k) && e.step() != 0) {
                ++num;
                t = static_cast<int32_t>(static_cast<int64_t>(t) + e.step());
                walked += e.step();
            } else if (k == kKindMeasureEnd) {
                ++m;
                num = 1;
                t = 0;
            } else if (k == kKindSameMeasure) {
                m += (i == 0 || IsBoundary(at(*track, i - 1).kind())) ? 1 : 2;
                num = 1;
                t = 0;
            }
        }
        // Right in front of a 0xFC that closes an open measure, the position
        // lies in the measure after it.
        if (endIndex >= 0 && endIndex < track->eventCount && endIndex > 0 &&
            at(*track, endIndex).kind() == kKindSameMeasure && !IsBoundary(at(*track, endIndex - 1).kind())) {
            ++m;
            num = 1;
            t = 0;
        }
    }
    if (measure)
        *measure = m;
    if (number)
        *number = num;
    if (tick)
        *tick = t;
    return static_cast<int32_t>(std::min<int64_t>(walked, std::numeric_limits<int32_t>::max()));
}

// ---------------------------------------------------------------- recalculation

void Model::setTies(TrackRecord& track)
{
    // A note is tied when the next note of the same number comes while it
    // still sounds: the steps of the events of kind below 0xF0 between the
    // two stay under gate - step. One pass from the back, with running sums,
    // gives the same answer as looking ahead from every note.
    const int32_t count = track.eventCount;
    std::vector<int64_t> before(static_cast<size_t>(count) + 1, 0); // steps of timed kinds before i
    for (int32_t i = 0; i < count; ++i) {
        const SeqEvent& e = at(track, i);
        before[static_cast<size_t>(i) + 1] = before[static_cast<size_t>(i)] + (IsTimed(e.kind()) ? e.step() : 0);
    }
    int32_t next[128];
    std::fill(std::begin(next), std::end(next), -1);
    for (int32_t i = count - 1; i >= 0; --i) {
        SeqEvent& e = at(track, i);
        uint8_t k = e.kind();
        if (!IsNote(k))
            continue;
        e.setTie(0);
        if (e.step() < e.gate()) {
            int64_t remaining = static_cast<int64_t>(e.gate()) - e.step();
            int32_t j = next[k];
            if (j >= 0 && before[static_cast<size_t>(j)] - before[static_cast<size_t>(i) + 1] < remaining)
                e.setTie(1);
        }
        next[k] = i;
    }
}

void Model::resolveLinks(TrackRecord& track, const std::vector<int32_t>& table)
{
    // Each 0xFC points at the first event of the measure it repeats; a chain
    // of references is followed for at most event-count hops, and when the
    // hops run out the link is the 0xFC reached last. The chains form a graph
    // in which every 0xFC has one successor, so each is walked once: chains
    // that end share their end, and one that runs into a loop ends where the
    // loop stands after event-count hops.
    const int32_t count = track.eventCount;
    const int32_t c = static_cast<int32_t>(table.size());
    const int64_t hops = count;

    // One hop from the 0xFC at d: either an end (a link) or the next 0xFC.
    struct Hop {
        bool ends;
        int32_t value;
    };
    auto step = [&](int32_t d) -> Hop {
        int32_t r = at(track, d).refMeasure();
        // A parked reference (its measure was deleted) is not followed: it
        // links to itself, which the cursor passes as an empty measure,
        // rather than to the track's first measure, which it never named.
        if (r >= kParkedMeasure)
            return {true, d};
        if (r <= 0 || r > c)
            return {true, 0};
        int32_t t = table[static_cast<size_t>(r) - 1];
        if (t == d)
            return {true, d};
        if (r >= kParkedMeasure || t >= count)
            return {true, 0};
        if (at(track, t).kind() == kKindSameMeasure)
            return {false, t};
        return {true, t};
    };

    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(static_cast<size_t>(count), kUnseen);
    // For a 0xFC whose chain ends: its link. For one whose chain loops: the
    // loop it runs into (loopId), how far the loop is (dist) and where it
    // enters it (entry, a position in the loop's list).
    std::vector<int32_t> link(static_cast<size_t>(count), 0);
    std::vector<int32_t> loopId(static_cast<size_t>(count), -1);
    std::vector<int32_t> dist(static_cast<size_t>(count), 0);
    std::vector<int32_t> entry(static_cast<size_t>(count), 0);
    std::vector<std::vector<int32_t>> loops;
    std::vector<int32_t> path;

    for (int32_t i = 0; i < count; ++i) {
        if (at(track, i).kind() != kKindSameMeasure || state[static_cast<size_t>(i)] != kUnseen)
            continue;
        path.clear();
        int32_t x = i;
        for (;;) {
            state[static_cast<size_t>(x)] = kOnPath;
            path.push_back(x);
            Hop h = step(x);
            if (h.ends) {
                for (int32_t p : path) {
                    link[static_cast<size_t>(p)] = h.value;
                    state[static_cast<size_t>(p)] = kDone;
                }
                break;
            }
            int32_t y = h.value;
            if (state[static_cast<size_t>(y)] == kUnseen) {
                x = y;
                continue;
            }
            if (state[static_cast<size_t>(y)] == kOnPath) {
                // A new loop: the path from y on.
                size_t from = static_cast<size_t>(std::find(path.begin(), path.end(), y) - path.begin());
                int32_t id = static_cast<int32_t>(loops.size());
                loops.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
                for (size_t q = from; q < path.size(); ++q) {
                    int32_t p = path[q];
                    loopId[static_cast<size_t>(p)] = id;
                    dist[static_cast<size_t>(p)] = 0;
                    entry[static_cast<size_t>(p)] = static_cast<int32_t>(q - from);
                    state[static_cast<size_t>(p)] = kDone;
                }
                path.resize(from);
            }
            // The rest of the path leads into y, which is settled now.
            for (size_t q = path.size(); q-- > 0;) {
                int32_t p = path[q];
                int32_t s = q + 1 < path.size() ? path[q + 1] : y;
                if (loopId[static_cast<size_t>(s)] >= 0) {
                    loopId[static_cast<size_t>(p)] = loopId[static_cast<size_t>(s)];
                    dist[static_cast<size_t>(p)] = dist[static_cast<size_t>(s)] + 1;
                    entry[static_cast<size_t>(p)] = entry[static_cast<size_t>(s)];
                } else {
                    link[static_cast<size_t>(p)] = link[static_cast<size_t>(s)];
                }
                state[static_cast<size_t>(p)] = kDone;
            }
            break;
        }
    }

    for (int32_t i = 0; i < count; ++i) {
        SeqEvent& e = at(track, i);
        if (e.kind() != kKindSameMeasure)
            continue;
        int32_t r = e.refMeasure();
        int32_t result;
        if (r >= kParkedMeasure) {
            result = i;
        } else if (r <= 0 || r > c) {
            result = 0;
        } else if (loopId[static_cast<size_t>(i)] < 0) {
            result = link[static_cast<size_t>(i)];
        } else {
            // Where the walk stands after `hops` hops: dist of them reach the
            // loop, the rest go round it.
            const std::vector<int32_t>& loop = loops[static_cast<size_t>(loopId[static_cast<size_t>(i)])];
            int64_t around = hops - dist[static_cast<size_t>(i)];
            size_t pos = static_cast<size_t>((entry[static_cast<size_t>(i)] + around) % static_cast<int64_t>(loop.size()));
            result = loop[pos];
        }
        e.setLink(result);
    }
}

void Model::RecalcTrack(TrackRecord* track)
{
    if (!track)
        return;
    try {
        std::vector<int32_t> table = measureTable(*track);
        setTies(*track);
        resolveLinks(*track, table);
    } catch (const std::bad_alloc&) {
        // Links and ties stay as they are; the walk and totals still run.
    }
    ResetCursor(track);
    while (!track->cursor.end)
        StepCursor(track, 0);
    track->length = track->cursor.tick;
    track->countedEvents = track->eventCount;
    int64_t total = 0;
    for (const auto& t : song.tracks)
        total += t->eventCount;
    song.totalEvents = static_cast<int32_t>(total);
}

// ---------------------------------------------------------------- cursor

int Model::ResetCursor(TrackRecord* track)
{
    if (!track)
        return 0;
    TrackCursor& c = track->cursor;
    c = TrackCursor();
    c.end = track->eventCount <= 0 ? 1 : 0;
    c.mute = track->mute;
    c.port = track->port;
    c.channel = track->channel;
    c.index = 0;
    c.returnIndex = -1;
    c.tick = track->stepShift;
    c.measureStartTick = track->stepShift;
    c.due = track->stepShift;
    for (int l = 0; l < kRepeatLevels; ++l) {
        c.repeatStart[l] = 0;
        c.repeatReturn[l] = -1;
        c.repeatRemaining[l] = kRepeatFree;
    }
    c.key = song.keys.empty() ? 0 : song.keys.front().sharps;
    return 1;
}

void Model::ApplyChannelState(TrackRecord* track, const SeqEvent& e)
{
    if (!track)
        return;
    TrackCursor& c = track->cursor;
    if (c.channel == 255 || IsNote(e.kind()))
        return;
    switch (e.kind()) {
    case kKindBankLsbProgram:
        c.program = static_cast<uint8_t>(e.value1());
        c.flags |= kFlagProgram;
        break;
    case kKindBankMsbProgram:
        c.program = static_cast<uint8_t>(e.value1());
        c.bank = e.value2();
        c.flags |= kFlagProgram | kFlagBank;
        break;
    case kKindMidiChannel:
        c.flags |= kFlagChannel;
        break;
    case kKindControl:
        switch (e.value1()) {
        case 0:
            c.bank = e.value2();
            c.flags |= kFlagBank;
            break;
        case 1:
            c.modulation = e.value2();
            c.flags |= kFlagModulation;
            break;
        case 7:
            c.volume = e.value2();
            c.flags |= kFlagVolume;
            break;
        case 10:
            c.pan = e.value2();
            c.flags |= kFlagPan;
            break;
        case 11:
            c.expression = e.value2();
            c.flags |= kFlagExpression;
            break;
        case 64:
            c.pedal = e.value2();
            c.flags |= kFlagPedal;
            break;
        default:
            break;
        }
        break;
    case kKindProgram:
        c.program = static_cast<uint8_t>(e.value1());
        c.flags |= kFlagProgram;
        break;
    case kKindPitchBend:
        c.bend = e.bend();
        c.flags |= kFlagBend;
        break;
    default:
        break;
    }
}

namespace {

bool RepeatOpen(const TrackCursor& c)
{
    for (int l = 0; l < kRepeatLevels; ++l)
        if (c.repeatRemaining[l] != 0 && c.repeatRemaining[l] != kRepeatFree)
            return true;
    return false;
}

void PopRepeat(TrackCursor& c)
{
    for (int l = 0; l + 1 < kRepeatLevels; ++l) {
        c.repeatStart[l] = c.repeatStart[l + 1];
        c.repeatReturn[l] = c.repeatReturn[l + 1];
        c.repeatCounter[l] = c.repeatCounter[l + 1];
        c.repeatRemaining[l] = c.repeatRemaining[l + 1];
        c.repeatPassTick[l] = c.repeatPassTick[l + 1];
    }
    c.repeatStart[kRepeatLevels - 1] = 0;
    c.repeatReturn[kRepeatLevels - 1] = -1;
    c.repeatCounter[kRepeatLevels - 1] = 0;
    c.repeatRemaining[kRepeatLevels - 1] = kRepeatFree;
    c.repeatPassTick[kRepeatLevels - 1] = 0;
}

void PushRepeat(TrackCursor& c)
{
    for (int l = kRepeatLevels - 1; l > 0; --l) {
        c.repeatStart[l] = c.repeatStart[l - 1];
        c.repeatReturn[l] = c.repeatReturn[l - 1];
        c.repeatCounter[l] = c.repeatCounter[l - 1];
        c.repeatRemaining[l] = c.repeatRemaining[l - 1];
        c.repeatPassTick[l] = c.repeatPassTick[l - 1];
    }
    c.repeatStart[0] = c.index;
    c.repeatReturn[0] = c.returnIndex;
    c.repeatCounter[0] = c.counter;
    c.repeatRemaining[0] = 0;
    c.repeatPassTick[0] = c.tick;
}

} // namespace

void Model::StepCursor(TrackRecord* track, int mode)
{
    if (!track)
        return;
    TrackCursor& c = track->cursor;
    const int32_t count = track->eventCount;
    if (c.end || c.index < 0 || c.index >= count) {
        c.end = 1;
        return;
    }
    // A walk in mode 0 (loading, recalculating, writing) has a limit of its
    // own, so that repeats nested to astronomic lengths cannot hang it.
    auto spend = [&]() {
        ++c.work;
        if (mode == 0 && c.work > kCursorWalkLimit) {
            c.end = 1;
            c.cut = 1;
            return false;
        }
        return true;
    };
    if (!spend())
        return;
    // A measure ends here: the next one starts, counted unless a repeat
    // being played again holds the count.
    auto closeMeasure = [&]() {
        c.measureStartTick = c.tick;
        if (!RepeatOpen(c)) {
            c.flags |= kFlagMeasure | kFlagTime;
            ++c.measure;
            c.counter = 1;
        }
    };

    // Consume the event the cursor stands on.
    {
        const SeqEvent& e = at(*track, c.index);
        uint8_t k = e.kind();
        if (IsTimed(k)) {
            int64_t t = static_cast<int64_t>(c.tick) + e.step();
            if (t > std::numeric_limits<int32_t>::max()) {
                // The track's time would pass what a tick can count.
                c.end = 1;
                c.cut = 1;
                return;
            }
            c.tick = static_cast<int32_t>(t);
            c.flags |= kFlagTime;
            ++c.counter;
        }
        if (k != kKindRepeatEnd && k != kKindRepeatStart && k != kKindSameMeasure && k != kKindMeasureEnd &&
            k != kKindEndOfTrack) {
            if (c.index == 0)
                ApplyChannelState(track, e);
            ++c.index;
        }
    }

    // Pass the structure up to the next event that stops the cursor.
    uint32_t passed = 0;
    while (c.index < count) {
        if (++passed > kCursorStepLimit || !spend()) {
            c.end = 1;
            c.cut = 1;
            return;
        }
        SeqEvent& e = at(*track, c.index);
        uint8_t k = e.kind();
        if (k == kKindRepeatStart) {
            ++c.index;
            PushRepeat(c);
        } else if (k == kKindRepeatEnd) {
            if (c.repeatRemaining[0] == kRepeatFree) {
                ++c.index; // no open repeat
                continue;
            }
            uint32_t repeats = e.step();
            uint16_t& remaining = c.repeatRemaining[0];
            if (remaining == 0) {
                if (repeats != 0)
                    remaining = static_cast<uint16_t>(std::min<uint32_t>(repeats, 0xFFFD) - 1);
                else if (mode == 1)
                    remaining = kRepeatEndless;
            } else if (!(repeats == 0 && mode == 1)) {
                --remaining;
            }
            // An endless repeat whose pass took no time would never let the
            // cursor move on: it ends like a repeat that is done.
            if (remaining == kRepeatEndless && c.tick == c.repeatPassTick[0])
                remaining = 0;
            if (remaining > 0) {
                c.index = c.repeatStart[0];
                c.returnIndex = c.repeatReturn[0];
                c.counter = c.repeatCounter[0];
                c.repeatPassTick[0] = c.tick;
            } else {
                PopRepeat(c);
                ++c.index;
            }
        } else if (k == kKindMeasureEnd || (k == kKindSameMeasure && c.returnIndex >= 0) ||
                   k == kKindEndOfTrack) {
            if (c.returnIndex >= 0) {
                c.index = c.returnIndex;
                c.returnIndex = -1;
            }
            ++c.index;
            if (k == kKindMeasureEnd)
                e.setWide(c.tick - c.measureStartTick);
            closeMeasure();
        } else if (k == kKindSameMeasure) {
            // Right after anything but a measure end or another reference,
            // the reference also ends the measure before it: that measure
            // counts, and the referenced measure's length starts here.
            if (c.index > 0 && !IsBoundary(at(*track, c.index - 1).kind()))
                closeMeasure();
            c.returnIndex = c.index;
            // A reference that leads nowhere is stored as 0, where the walk
            // goes anyway, so that it is not looked up again on every pass.
            if (mode == 0 && e.link() < 0)
                e.setLink(e.refMeasure() >= kParkedMeasure ? c.index
                                                           : std::max(0, MeasureStart(track, e.refMeasure())));
            int32_t link = e.link();
            c.index = link < 0 || link >= count ? 0 : link;
        } else if (k == kKindMusicKey) {
            e.setU8(6, static_cast<uint8_t>(c.key));
            c.key = e.keySharps();
            break;
        } else {
            ApplyChannelState(track, e);
            break;
        }
    }
    if (c.index >= count)
        c.end = 1;
}

int32_t Model::SeekCursor(TrackRecord* track, int32_t index)
{
    if (!track)
        return 0;
    ResetCursor(track);
    if (index > 0) {
        TrackCursor& c = track->cursor;
        while (c.index != index && c.returnIndex != index && !c.end)
            StepCursor(track, 0);
    }
    return track->cursor.tick;
}

int32_t Model::TimeAtMeasure(TrackRecord* track, int32_t measure, int32_t n)
{
    return SeekCursor(track, FindMeasureEvent(track, measure, n));
}

} // namespace tonepad
