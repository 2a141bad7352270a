/*
 * The song model: tracks hold singly linked chains of events kept in tick order with an
 * end-of-track event last, and the song keeps sorted metre and key lists gathered from time- and
 * key-signature meta events. Rebuild is the central pass: it pairs each sounding note with its
 * end, recounts every track, collects metres and keys from all tracks, then stamps each event with
 * its measure, beat and tick within the beat. Position conversions (TickToPosition,
 * PositionToTick, EndBarline) depend on the metre list and the measure indexes that AddMeter keeps
 * up to date. InsertTime and MoveTime rewrite ticks and then call Resort to restore order.
 * SongTimeSnapshot records each track's chain and ticks so that Restore can put a track back as it
 * was.
 */
#include "app/model/song.h"

#include "common/clamp.h"
#include "common/chain.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

// Saturates a 64-bit tick into the uint32 range, so that a shifted or computed tick never wraps:
// -5 gives 0, and 2^32 gives 4294967295.
uint32_t ClampToTick(int64_t v)
{
    if (v < 0)
        return 0;
    if (v > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

// Bit n = pitch class n (from C) of the major scale with `sharps` sharps
// (negative: flats); a minor key uses its relative major's set.
constexpr uint16_t ScaleMask(int sharps)
{
    // Each sharp moves the tonic up a fifth. The second modulo is needed because % keeps the
    // dividend's sign: sharps 2 gives 14 % 12 = 2 (D), and sharps -1 gives (-7 + 12) % 12 = 5 (F).
    int tonic = ((7 * sharps) % 12 + 12) % 12;
    const int steps[7] = {0, 2, 4, 5, 7, 9, 11};
    uint16_t mask = 0;
    // With tonic 2 this sets bits 2, 4, 6, 7, 9, 11 and 1.
    for (int s : steps)
        mask = static_cast<uint16_t>(mask | (1u << ((tonic + s) % 12)));
    return mask;
}

// Holds fifteen masks indexed by sharps + 7, covering -7 to 7, and is filled at compile time.
struct ScaleTable {
    uint16_t mask[15];
    constexpr ScaleTable() : mask{}
    {
        for (int i = 0; i < 15; ++i)
            mask[i] = ScaleMask(i - 7);
    }
};
constexpr ScaleTable kScales;

// The partner field of a note event, or null for other events.
TEVENT** PartnerSlot(TEVENT* e, int& channel, int& key, bool& start)
{
    if (auto* on = dynamic_cast<TNOTEON*>(e)) {
        channel = on->channel;
        key = on->key;
        // A note-on starts a note only with status 0x90 and a velocity above 0. A zero-velocity
        // note-on still returns its slot but with start false, so Rebuild treats it as a note end.
        start = on->status == 0x90 && on->velocity > 0;
        return &on->partner;
    }
    if (auto* off = dynamic_cast<TNOTEOFF*>(e)) {
        channel = off->channel;
        key = off->key;
        start = false;
        return &off->partner;
    }
    return nullptr;
}

} // namespace

int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// This is a function pointer, so RecordTap can be given any other millisecond source.
TSONG::Clock TSONG::clock = &SteadyMilliseconds;

// ---------------------------------------------------------------- NMOUSE

NMOUSE::~NMOUSE()
{
    common::DeleteChain(next);
}

// ---------------------------------------------------------------- TTRACK

TTRACK::TTRACK(const std::string& name) : name(name)
{
    std::memset(registers, 255, sizeof registers);
}

TTRACK::~TTRACK()
{
    delete events; // the whole chain, one event after the other
    delete clip;
}

// Inserts e behind every event whose tick is not later than e's, so events of one tick keep the
// order in which they were inserted. The walk is bounded by eventCount as well as by the chain's
// end. When the end-of-track is reached first, it is moved to e's tick and e goes in before it:
// with events at 0 and 480 and the end at 960, inserting at 1200 moves the end to 1200.
void TTRACK::InsertEvent(TEVENT* e)
{
    TEVENT** link = &events;
    for (int32_t i = 0; i < eventCount && *link; ++i) {
        TEVENT* cur = *link;
        if (cur->tick > e->tick)
            break;
        if (cur->IsEndOfTrack()) {
            cur->tick = e->tick;
            break;
        }
        link = &cur->next;
    }
    e->next = *link;
    *link = e;
    ++eventCount;
}

// A null link falls back to sorted insertion. Otherwise e goes in exactly at link, with no check
// of tick order. The returned link lies behind e, so a caller can insert several events in
// sequence.
TEVENT** TTRACK::InsertAt(TEVENT** link, TEVENT* e)
{
    if (!link) {
        InsertEvent(e);
        return &e->next;
    }
    e->next = *link;
    *link = e;
    ++eventCount;
    return &e->next;
}

// The caller owns the unlinked event. The result is the event that followed e, or null when e was
// not found and also when e was last.
TEVENT* TTRACK::UnlinkEvent(TEVENT* e)
{
    for (TEVENT** link = &events; *link; link = &(*link)->next) {
        if (*link == e) {
            *link = e->next;
            e->next = nullptr;
            --eventCount;
            return *link;
        }
    }
    return nullptr;
}

void TTRACK::DeleteEvent(TEVENT* e)
{
    for (TEVENT** link = &events; *link; link = &(*link)->next) {
        if (*link == e) {
            *link = e->next;
            // TEVENT's destructor takes the rest of the chain with it (as ~TTRACK relies on), so
            // next is cleared to delete e alone.
            e->next = nullptr;
            --eventCount;
            delete e;
            return;
        }
    }
}

// Counts from 0. Returns null for a negative n or for an n past the last event.
TEVENT* TTRACK::EventAt(int n) const
{
    if (n < 0)
        return nullptr;
    TEVENT* e = events;
    while (e && n-- > 0)
        e = e->next;
    return e;
}

// Unlinks e and reinserts it sorted, so it lands behind the events already at its new tick.
// Nothing happens when e is not in the track.
void TTRACK::MoveEvent(TEVENT* e, uint32_t tick)
{
    for (TEVENT** link = &events; *link; link = &(*link)->next) {
        if (*link == e) {
            *link = e->next;
            e->next = nullptr;
            --eventCount;
            e->tick = tick;
            InsertEvent(e);
            return;
        }
    }
}

TEVENT* TTRACK::LastEvent() const
{
    TEVENT* e = events;
    while (e && e->next)
        e = e->next;
    return e;
}

namespace {

// Stable merge sort of a chain by tick.
TEVENT* SortChain(TEVENT* head, size_t n)
{
    if (n <= 1) {
        if (head)
            head->next = nullptr;
        return head;
    }
    size_t half = n / 2;
    // mid must be found before the first half is sorted, because that sort cuts the links between
    // the nodes.
    TEVENT* mid = head;
    for (size_t i = 0; i < half; ++i)
        mid = mid->next;
    TEVENT* a = SortChain(head, half);
    TEVENT* b = SortChain(mid, n - half);
    TEVENT* out = nullptr;
    TEVENT** tail = &out;
    while (a && b) {
        // b is taken only when its tick is strictly earlier, so on ties the first half's event
        // comes first and the sort is stable.
        TEVENT** take = b->tick < a->tick ? &b : &a;
        *tail = *take;
        tail = &(*take)->next;
        *take = (*take)->next;
    }
    *tail = a ? a : b;
    return out;
}

} // namespace

// Several ends of track are merged into one, the latest. With ends at 240 and 960, the one at 960
// is kept. The kept end is raised to the last event's tick when it lies earlier, and eventCount is
// recounted from the walk.
void TTRACK::Resort()
{
    // The end of track comes out (one is kept, the latest), the rest is
    // sorted, the end goes back last.
    TEVENT* end = nullptr;
    size_t n = 0;
    for (TEVENT** link = &events; *link;) {
        TEVENT* e = *link;
        if (!e->IsEndOfTrack()) {
            ++n;
            link = &e->next;
            continue;
        }
        *link = e->next;
        e->next = nullptr;
        if (!end) {
            end = e;
        } else {
            // The swap leaves the later end in `end`, so the earlier one is the one deleted.
            if (e->tick > end->tick)
                std::swap(e, end);
            delete e;
        }
    }
    events = SortChain(events, n);
    TEVENT** link = &events;
    TEVENT* last = nullptr;
    while (*link) {
        last = *link;
        link = &(*link)->next;
    }
    if (end) {
        if (last && last->tick > end->tick)
            end->tick = last->tick;
        *link = end;
    }
    eventCount = static_cast<int32_t>(n + (end ? 1 : 0));
}

// ---------------------------------------------------------------- TSONG

TSONG::~TSONG()
{
    while (tracks) {
        TTRACK* t = tracks;
        tracks = t->next;
        delete t;
    }
    ClearMeters();
    ClearKeys();
    delete samples;
}

void TSONG::ClearMeters()
{
    while (meters) {
        TMETER* m = meters;
        meters = m->next;
        delete m;
    }
}

void TSONG::ClearKeys()
{
    while (keys) {
        TKEY* k = keys;
        keys = k->next;
        delete k;
    }
}

// The new track goes behind the first trackCount tracks, which is the list's tail while the count
// matches the chain.
TTRACK* TSONG::AddTrack(const std::string& name)
{
    TTRACK** link = &tracks;
    for (int32_t i = 0; i < trackCount && *link; ++i)
        link = &(*link)->next;
    auto* t = new TTRACK(name);
    t->next = *link;
    *link = t;
    ++trackCount;
    return t;
}

// Appends tracks in order until trackCount reaches count. Nothing happens when there are already
// that many tracks.
void TSONG::AddTracksUpTo(int32_t count, const std::string& name)
{
    TTRACK** link = &tracks;
    for (int32_t i = 0; i < trackCount && *link; ++i)
        link = &(*link)->next;
    while (trackCount < count) {
        auto* t = new TTRACK(name);
        t->next = *link;
        *link = t;
        link = &t->next;
        ++trackCount;
    }
}

TTRACK* TSONG::TrackAt(int n) const
{
    if (n < 0)
        return nullptr;
    TTRACK* t = tracks;
    while (t && n-- > 0)
        t = t->next;
    return t;
}

// An index out of range does nothing.
void TSONG::DeleteTrack(int n)
{
    if (n < 0)
        return;
    TTRACK** link = &tracks;
    while (*link && n-- > 0)
        link = &(*link)->next;
    if (!*link)
        return;
    TTRACK* t = *link;
    *link = t->next;
    t->next = nullptr;
    delete t;
    --trackCount;
}

// Keeps the first count tracks and deletes the rest. A negative count deletes all of them.
void TSONG::DeleteTracksFrom(int32_t count)
{
    if (count < 0)
        count = 0;
    TTRACK** link = &tracks;
    for (int32_t i = 0; i < count && *link; ++i)
        link = &(*link)->next;
    while (*link) {
        TTRACK* t = *link;
        *link = t->next;
        t->next = nullptr;
        delete t;
        --trackCount;
    }
}

// Returns 0 for an unusable metre, which callers treat as having no beat grid. With division 480,
// a denominator of 8 gives 240 ticks a beat.
int64_t TSONG::TicksPerBeat(const TMETER& m) const
{
    if (division <= 0 || m.denominator <= 0 || m.numerator <= 0)
        return 0;
    return static_cast<int64_t>(division) * 4 / m.denominator;
}

// The beat must fit the whole note evenly. With division 120, the whole note is 480 ticks: power 5
// (x/32) gives 15 ticks a beat, while power 6 leaves 480 % 64 = 32 and is refused. A power above
// 30 is refused so that 1 << power fits.
bool TSONG::MeterUsable(int numerator, int power) const
{
    if (numerator < 1 || power < 0 || power > 30 || division <= 0)
        return false;
    // A beat of a whole number of ticks: a beat cut down to whole ticks
    // would make every measure short (x/64 at 120 ticks a quarter), as the
    // score engine refuses it too.
    const int64_t whole = static_cast<int64_t>(division) * 4;
    const int64_t beat = int64_t{1} << power;
    return whole / beat > 0 && whole % beat == 0;
}

// Takes ownership of m. A refused metre is deleted and false is returned, so the caller must not
// use m afterwards. A metre at an existing tick overwrites that entry's numerator and denominator.
bool TSONG::AddMeter(TMETER* m)
{
    m->next = nullptr;
    if (TicksPerBeat(*m) <= 0) {
        delete m;
        return false;
    }
    TMETER** link = &meters;
    while (*link && (*link)->tick < m->tick)
        link = &(*link)->next;
    if (*link && (*link)->tick == m->tick) {
        (*link)->numerator = m->numerator;
        (*link)->denominator = m->denominator;
        delete m;
    } else {
        m->next = *link;
        *link = m;
    }
    // Recomputes every following metre's measure index from its predecessor by counting whole bars
    // and dropping a partial bar. With a bar of 1920 ticks and the next metre at 5760, the index
    // grows by 3.
    for (TMETER* e = meters; e && e->next; e = e->next) {
        int64_t bar = TicksPerBar(*e);
        int64_t n = bar > 0 ? static_cast<int64_t>(e->next->tick - e->tick) / bar : 0;
        e->next->measureIndex = common::ClampTo<int32_t>(e->measureIndex + n);
    }
    return true;
}

// Takes ownership of k. A key at an existing tick overwrites that entry.
void TSONG::AddKey(TKEY* k)
{
    k->next = nullptr;
    TKEY** link = &keys;
    while (*link && (*link)->tick < k->tick)
        link = &(*link)->next;
    if (*link && (*link)->tick == k->tick) {
        (*link)->sharps = k->sharps;
        (*link)->minor = k->minor;
        delete k;
    } else {
        k->next = *link;
        *link = k;
    }
}

SongPosition TSONG::TickToPosition(uint32_t tick) const
{
    return TickToPosition(tick, meters);
}

// `from` only shortens the search, which moves forward from it, so it must not lie after the
// tick's own metre. Measures count from 1, while beats and ticks within a beat count from 0. In
// 4/4 at division 480 with the metre at 0 and index 0, tick 2500 gives measure 2, beat 1, beatTick
// 100. A tick before the metre counts as its start.
SongPosition TSONG::TickToPosition(uint32_t tick, const TMETER* from) const
{
    SongPosition p;
    const TMETER* m = from ? from : meters;
    if (!m)
        return p;
    while (m->next && m->next->tick <= tick)
        m = m->next;
    p.meter = m;
    int64_t tpb = TicksPerBeat(*m);
    int64_t bar = tpb * m->numerator;
    if (bar <= 0) {
        p.measure = common::ClampTo<int32_t>(int64_t{m->measureIndex} + 1);
        return p;
    }
    int64_t offset = tick >= m->tick ? static_cast<int64_t>(tick - m->tick) : 0;
    p.measure = common::ClampTo<int32_t>(offset / bar + m->measureIndex + 1);
    int64_t rest = offset % bar;
    p.beat = static_cast<int32_t>(rest / tpb);
    p.beatTick = static_cast<int32_t>(rest % tpb);
    return p;
}

// Walks the metres, subtracting each section's whole bars until the measure falls inside a
// section. Beats past the bar are not limited. Measure 2, beat 1, beatTick 100 in 4/4 at division
// 480 gives 480 × (1 × 4 + 1) + 100 = 2500. With no metres the result is 0.
uint32_t TSONG::PositionToTick(int32_t measure, int32_t beat, int32_t beatTick) const
{
    if (!meters)
        return 0;
    int64_t m = int64_t{measure} - 1;
    const TMETER* e = meters;
    while (e->next) {
        int64_t bar = TicksPerBar(*e);
        int64_t n = bar > 0 ? static_cast<int64_t>(e->next->tick - e->tick) / bar : 0;
        if (n > m)
            break;
        m -= n;
        e = e->next;
    }
    int64_t tpb = TicksPerBeat(*e);
    return ClampToTick(int64_t{e->tick} + tpb * (m * e->numerator + beat) + beatTick);
}

// With tempo 120 and division 480, 1000 ms gives 1000 × 120 / 60 × 480 / 1000 = 960 ticks. The
// division by 60 truncates before the multiplication by division.
int64_t TSONG::MsToTicks(int64_t ms) const
{
    return ((ms * tempo) / 60 * division) / 1000;
}

// Taps outside sampleFrom to sampleTo are dropped (null). A kept sample goes in behind samples of
// the same or an earlier tick, so the chain stays sorted with equal ticks in arrival order.
NMOUSE* TSONG::RecordTap(int32_t x, int32_t y)
{
    int64_t tick = MsToTicks(clock() - sampleStart);
    if (tick < 0 || tick < sampleFrom || tick > sampleTo)
        return nullptr;
    auto* s = new NMOUSE(static_cast<uint32_t>(tick), x, y);
    NMOUSE** link = &samples;
    while (*link && (*link)->tick <= s->tick)
        link = &(*link)->next;
    s->next = *link;
    *link = s;
    return s;
}

// The key in force is the last one at or before the note. A note before the first key uses the
// first key. With no keys, or a sharps count outside -7 to 7, the result is false. Key 66 in two
// sharps gives 66 % 12 = 6, a bit set in the D major mask, so the result is true.
bool TSONG::IsInKey(const TEVENT* note) const
{
    int key;
    if (auto* on = dynamic_cast<const TNOTEON*>(note))
        key = on->key;
    else if (auto* off = dynamic_cast<const TNOTEOFF*>(note))
        key = off->key;
    else
        return false;
    const TKEY* k = keys;
    if (!k)
        return false;
    while (k->next && k->next->tick <= note->tick)
        k = k->next;
    if (k->sharps < -7 || k->sharps > 7)
        return false;
    return (kScales.mask[k->sharps + 7] >> (key % 12)) & 1;
}

// Takes the latest last-event tick of any track and rounds it up to the next barline. In 4/4 at
// division 480, 2500 (measure 2, beat 1) becomes 3840, while 3840 itself stays.
uint32_t TSONG::EndBarline() const
{
    uint32_t latest = 0;
    for (TTRACK* t = tracks; t; t = t->next) {
        if (TEVENT* last = t->LastEvent())
            latest = std::max(latest, last->tick);
    }
    uint32_t end = latest;
    if (meters) {
        SongPosition p = TickToPosition(latest);
        int32_t measure = p.measure;
        if ((p.beat != 0 || p.beatTick != 0) && measure < std::numeric_limits<int32_t>::max())
            ++measure;
        end = std::max(latest, PositionToTick(measure, 0, 0));
    }
    return end;
}

// An empty track is left alone. Otherwise the last event becomes an end-of-track, added when
// missing, at `end`, and it gets its new position and template label.
void TSONG::CloseTrackEnd(TTRACK& track, uint32_t end, const TTONEGENERATOR* templates)
{
    if (!track.events)
        return;
    TEVENT** link = &track.events;
    while ((*link)->next)
        link = &(*link)->next;
    TEVENT* last = *link;
    if (!last->IsEndOfTrack()) {
        last = new TMETA(end, 0, nullptr, 0x2F);
        track.InsertAt(&(*link)->next, last);
    }
    last->tick = end;
    last->UpdatePosition(*this);
    std::string scratch;
    last->MatchTemplate(templates, scratch);
}

uint32_t TSONG::CloseEnd(const TTONEGENERATOR* templates)
{
    // Every track is closed at the same barline.
    const uint32_t end = EndBarline();
    for (TTRACK* t = tracks; t; t = t->next)
        CloseTrackEnd(*t, end, templates);
    return end;
}

void TSONG::Rebuild(const TTONEGENERATOR* templates)
{
    ClearMeters();
    // A 4/4 metre at tick 0 ensures there is always a metre. A usable time signature at tick 0
    // overwrites it through AddMeter's same-tick rule.
    auto* first = new TMETER;
    first->tick = 0;
    first->numerator = 4;
    first->denominator = 4;
    AddMeter(first);
    ClearKeys();

    // Pairs notes, counts events and collects the metres and keys of every
    // track before any position is taken, so that a metre in a later track
    // counts for the events of the earlier ones too.
    std::vector<TEVENT*> open(16 * 256, nullptr);
    std::vector<int> used;
    for (TTRACK* t = tracks; t; t = t->next) {
        int32_t count = 0;
        for (TEVENT* e = t->events; e; e = e->next) {
            ++count;
            int channel, key;
            bool start;
            if (TEVENT** slot = PartnerSlot(e, channel, key, start)) {
                // A note event paired before keeps its pair and leaves the open table as it is.
                if (*slot)
                    continue; // paired before
                int idx = channel * 256 + key;
                // Any note event of the same channel and key, even another start, ends the open
                // note. An end with no open note stays unpaired.
                if (TEVENT* s = open[idx]) {
                    // The first unpaired note event of the same channel and
                    // key behind a sounding note ends it.
                    s->SetPartner(e);
                    *slot = s;
                    open[idx] = nullptr;
                } else if (start) {
                    open[idx] = e;
                    used.push_back(idx);
                }
                continue;
            }
            // Only meta events remain: type 0x58 is a time signature (numerator, power of two) and
            // 0x59 a key signature (sharps, minor).
            if (e->status != 0xFF)
                continue;
            auto* meta = static_cast<TMETA*>(e);
            if (meta->Type() == 0x58 && meta->DataLength() >= 2) {
                int power = meta->DataByte(1);
                if (MeterUsable(meta->DataByte(0), power)) {
                    auto* m = new TMETER;
                    m->tick = e->tick;
                    m->numerator = meta->DataByte(0);
                    m->denominator = 1 << power;
                    AddMeter(m);
                }
            } else if (meta->Type() == 0x59 && meta->DataLength() >= 2) {
                auto* k = new TKEY;
                k->tick = e->tick;
                // The byte is signed, so 0xFE reads as two flats.
                k->sharps = static_cast<int8_t>(meta->DataByte(0));
                k->minor = meta->DataByte(1);
                AddKey(k);
            }
        }
        t->eventCount = count;
        // Only the touched slots are cleared, so notes never pair across tracks and the table is
        // not rescanned.
        for (int idx : used)
            open[idx] = nullptr;
        used.clear();
    }

    bool toldLong = false;
    std::string scratch;
    for (TTRACK* t = tracks; t; t = t->next) {
        const TMETER* cursor = meters;
        for (TEVENT* e = t->events; e; e = e->next) {
            // In sorted chains the cursor only moves forward. An event earlier than the cursor
            // restarts the search from the first metre.
            if (cursor && cursor->tick > e->tick)
                cursor = meters;
            SongPosition p = TickToPosition(e->tick, cursor);
            e->measure = p.measure;
            e->beat = p.beat;
            e->beatTick = p.beatTick;
            if (p.meter)
                cursor = p.meter;
            if (e->status == 0xFF && !toldLong) {
                auto* meta = static_cast<TMETA*>(e);
                if (meta->length > 512) {
                    // One box per rebuild: the first over-long meta says it.
                    toldLong = true;
                    platform::MessageRequest r;
                    r.text = std::to_string(meta->length);
                    r.caption = "Too Long Text";
                    platform::ShowMessage(r);
                }
            }
            if (templates)
                e->MatchTemplate(templates, scratch);
            else
                e->label = nullptr;
        }
    }
}

// ---------------------------------------------------------------- range operations

namespace {

// The note-on that a note end belongs to, or null.
TEVENT* StartOf(TEVENT* e)
{
    if (!e->IsNoteEnd())
        return nullptr;
    if (auto* on = dynamic_cast<TNOTEON*>(e))
        return on->partner && on->partner->IsNoteStart() ? on->partner : nullptr;
    if (auto* off = dynamic_cast<TNOTEOFF*>(e))
        return off->partner && off->partner->IsNoteStart() ? off->partner : nullptr;
    return nullptr;
}

// The note end of a sounding note-on, or null.
TEVENT* EndOf(TEVENT* e)
{
    if (!e->IsNoteStart())
        return nullptr;
    TEVENT* p = static_cast<TNOTEON*>(e)->partner;
    return p && p->IsNoteEnd() ? p : nullptr;
}

uint32_t Shifted(uint32_t tick, int64_t by)
{
    return ClampToTick(int64_t{tick} + by);
}

} // namespace

// A negative `to` means the song's end, which CloseEnd also closes. The range from `from` up to
// `end` is duplicated in place: with a range of 0 to 1920, a note at 480 to 600 gets a copy at
// 2400 to 2520, and an event at 2000 moves to 3920. Note ends and the end-of-track are not copied
// on their own, because each copied note-on brings its end.
void TSONG::InsertTime(uint32_t from, int64_t to)
{
    if (to < 0)
        to = CloseEnd();
    if (to <= from)
        return;
    uint32_t end = static_cast<uint32_t>(std::min<int64_t>(to, std::numeric_limits<uint32_t>::max()));
    int64_t length = int64_t{end} - from;
    for (TTRACK* t = tracks; t; t = t->next) {
        t->clipFrom = from;
        t->clipTo = end;
        // Copies of the range (note-ons bring a copy of their note-off),
        // placed one range later.
        TEVENT* copies = nullptr;
        TEVENT** tail = &copies;
        for (TEVENT* e = t->events; e; e = e->next) {
            if (e->tick < from || e->tick >= end || e->IsNoteEnd() || e->IsEndOfTrack())
                continue;
            TEVENT* c = e->Clone();
            if (!c)
                continue;
            c->tick = Shifted(e->tick, length);
            *tail = c;
            tail = &c->next;
            if (TEVENT* off = EndOf(e)) {
                TEVENT* co = off->Clone();
                co->tick = Shifted(off->tick, length);
                c->SetPartner(co);
                co->SetPartner(c);
                *tail = co;
                tail = &co->next;
            }
        }
        // clip holds the copies until they are appended to the chain.
        t->clip = copies;
        // What follows the range moves back; a note-off only with its note-on.
        for (TEVENT* e = t->events; e; e = e->next) {
            if (e->tick < end)
                continue;
            // A note end whose note-on lies before end stays in place, so that note keeps its
            // length.
            if (TEVENT* on = StartOf(e); on && on->tick < end)
                continue;
            e->tick = Shifted(e->tick, length);
        }
        // The copies go in behind events of the same tick.
        TEVENT** link = &t->events;
        while (*link)
            link = &(*link)->next;
        *link = t->clip;
        t->clip = nullptr;
        // Resort is stable, so the appended copies sort behind originals of the same tick.
        t->Resort();
    }
}

// Moves the range from `from` to `end` and closes the gap it leaves. A destination inside the
// range does nothing. For a range of 0 to 1920 and destination 3840, the range shifts by +1920 and
// the events from 1920 to 3840 shift by -1920. For a destination before from, the range starts at
// the destination and what lay between moves up by the range's length.
void TSONG::MoveTime(uint32_t from, int64_t to, uint32_t destination)
{
    if (to < 0)
        to = CloseEnd();
    if (to <= from)
        return;
    uint32_t end = static_cast<uint32_t>(std::min<int64_t>(to, std::numeric_limits<uint32_t>::max()));
    if (destination >= from && destination <= end)
        return;
    int64_t section = int64_t{end} - from;
    auto shiftOf = [&](uint32_t tick) -> int64_t {
        if (tick >= from && tick < end)
            return destination > end ? int64_t{destination} - end : int64_t{destination} - from;
        if (destination > end && tick >= end && tick < destination)
            return -section;
        if (destination < from && tick >= destination && tick < from)
            return section;
        return 0;
    };
    for (TTRACK* t = tracks; t; t = t->next) {
        // Shifts are decided on the ticks before any moves.
        std::vector<std::pair<TEVENT*, int64_t>> moves;
        for (TEVENT* e = t->events; e; e = e->next) {
            TEVENT* on = StartOf(e);
            int64_t by = shiftOf(on ? on->tick : e->tick);
            if (by != 0)
                moves.emplace_back(e, by);
        }
        for (auto& [e, by] : moves)
            e->tick = Shifted(e->tick, by);
        t->Resort();
    }
}

// ---------------------------------------------------------------- pauses a file holds

std::optional<LongPause> FirstLongPause(const TSONG& song)
{
    // Tracks are indexed from 0 up to trackCount, and each track gets a fresh walk. The first
    // pause over the limit ends the search.
    int index = 0;
    for (const TTRACK* t = song.tracks; t && index < song.trackCount; t = t->next, ++index) {
        PauseWalk walk;
        for (const TEVENT* e = t->events; e; e = e->next)
            if (std::optional<LongPause> p = walk.Over(index, e->tick))
                return p;
    }
    return std::nullopt;
}

std::string LongPauseText(const LongPause& pause)
{
    return "トラック " + std::to_string(pause.track) + " のティック " + std::to_string(pause.tick) + " の前に " +
           std::to_string(pause.pause) + " ティックの間があり、MIDI ファイルに書ける間（" + std::to_string(kMaxPause) +
           " ティック）より長くなります";
}

// Records, for each track in order, the track pointer, its clip range, and every event with its
// tick in chain order.
SongTimeSnapshot::SongTimeSnapshot(const TSONG& song)
{
    for (const TTRACK* t = song.tracks; t; t = t->next) {
        Track saved{t, t->clipFrom, t->clipTo, {}};
        saved.events.reserve(static_cast<size_t>(std::max(t->eventCount, 0)));
        for (TEVENT* e = t->events; e; e = e->next)
            saved.events.emplace_back(e, e->tick);
        tracks_.push_back(std::move(saved));
    }
}

// Saved tracks are matched to the song's tracks by position, and a track whose pointer differs is
// skipped. Events not in the snapshot are deleted one at a time, each with next cleared first. The
// recorded events are then relinked in their saved order with their saved ticks, so none of them
// may have been deleted since the snapshot.
void SongTimeSnapshot::Restore(TSONG& song) const
{
    auto saved = tracks_.begin();
    for (TTRACK* t = song.tracks; t && saved != tracks_.end(); t = t->next, ++saved) {
        if (saved->track != t)
            continue;
        std::unordered_set<const TEVENT*> kept;
        kept.reserve(saved->events.size());
        for (const auto& [e, tick] : saved->events)
            kept.insert(e);
        for (TEVENT* e = t->events; e;) {
            TEVENT* next = e->next;
            e->next = nullptr;
            if (!kept.count(e))
                delete e;
            e = next;
        }
        TEVENT** link = &t->events;
        for (const auto& [e, tick] : saved->events) {
            e->tick = tick;
            *link = e;
            link = &e->next;
        }
        *link = nullptr;
        t->eventCount = static_cast<int32_t>(saved->events.size());
        t->clipFrom = saved->clipFrom;
        t->clipTo = saved->clipTo;
    }
}
