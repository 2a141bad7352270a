#include "tonepad/formats/rcpfile.h"

#include "tonepad/formats/g36file.h"
#include "tonepad/formats/smfwrite.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "tonepad/formats/recordio.h"
#include "tonepad/formats/songend.h"
#include "tonepad/model/playwalk.h"

namespace tonepad {

const uint8_t kRcpIdentification[30] = {0x52, 0x43, 0x4D, 0x2D, 0x50, 0x43, 0x39, 0x38, 0x56, 0x32,
                                        0x2E, 0x30, 0x28, 0x43, 0x29, 0x43, 0x4F, 0x4D, 0x45, 0x20,
                                        0x4F, 0x4E, 0x20, 0x4D, 0x55, 0x53, 0x49, 0x43, 0x0D, 0x0A};

namespace {

constexpr uint32_t kRecordsPerChunk = 4096;
constexpr size_t kFlushAt = 16376;

uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

// The header fields of a song read as a song (type 0).
bool ReadSongHeader(Model& m, const uint8_t* h)
{
    SongData& s = m.song;
    uint8_t numerator = h[450], denominator = h[451];
    if (!MetreIsValid(numerator, denominator) || MeasureSteps(numerator, denominator, s.timeBase) == 0) {
        m.ShowNotice(Format("Not Supported Metre %u/%u.", numerator, denominator));
        return false;
    }
    std::memcpy(s.title, h + 32, 64);
    s.title[64] = 0;
    std::memcpy(s.headerText, h, 32);
    s.headerText[32] = 0;
    std::memset(s.secondText, 0, sizeof s.secondText);
    for (int k = 0; k < 12; ++k) {
        std::memcpy(s.memo[k], h + 96 + 28 * k, 28);
        s.memo[k][28] = ' ';
        s.memo[k][29] = ' ';
        s.memo[k][30] = 0;
    }
    m.SetSongTempo(HeaderTempo(m, h[449]));
    s.tempoFactor = 64;
    s.currentTempo = s.songTempo;
    s.playBias = static_cast<int8_t>(h[453]);
    m.AddKeyChange(0, h[452]);
    m.SetMetre(0, numerator, denominator);
    std::memcpy(s.busBlock, h + 432, 16);
    std::memcpy(s.controlFileNames[0], h + 454, 16);
    std::memcpy(s.controlFileNames[1], h + 470, 16);
    std::memcpy(s.rhythmNames, h + 518, 32 * sizeof(RhythmName));
    for (int i = 0; i < 8; ++i) {
        UserExclusive& u = s.userExclusives[i];
        std::memcpy(u.name, h + 1030 + 48 * i, 23);
        std::memcpy(u.data, h + 1054 + 48 * i, 24);
        u.end = 0xF7;
    }
    return true;
}


// A record: kind, step, value 1, value 2; a continuation or a comment holds
// text in its last two bytes. A same-measure record holds a 10-bit measure
// (from 0) in its step byte and the low two bits of value 1, and in the rest
// of values 1 and 2 the offset of that measure's first event from the start
// of the track (a multiple of 4).
BodyRecord DecodeRcpRecord(const uint8_t* rec)
{
    if (rec[0] == kKindSameMeasure)
        return BodyRecord{rec[0], static_cast<uint16_t>(rec[1] | (rec[2] & 3) << 8),
                          static_cast<uint16_t>((rec[2] & 0xFC) | rec[3] << 8), 0, rec + 2, 2};
    return BodyRecord{rec[0], rec[1], rec[2], rec[3], rec + 2, 2};
}

// The track layout of the form.
// A same-measure record's offset counts bytes from the start of the track.
const BodyForm kForm{"RCP", kRcpTrackHeaderSize, &RcpTrackSize, 2, 3, 4, kRecordsPerChunk, &DecodeRcpRecord, true,
                     kRcpTrackHeaderSize, 4, kRcpMaxMeasureOffset};

// The time base a file is read at as a song: its own, so that every step is
// held exactly and the song loaded before has no say. A file at 48 is read
// at the default time base of the setup (480) when that holds its steps
// exactly (a whole multiple of 48) and its measures fit there; else at 48.
uint32_t SongTimeBaseFor(const Model& m, uint32_t fileTimeBase, const uint8_t* header)
{
    if (fileTimeBase != kRcpWriteTimeBase)
        return fileTimeBase;
    const uint32_t preferred = m.setup.timeBase;
    if (preferred == 0 || preferred % fileTimeBase != 0)
        return fileTimeBase;
    if (MetreIsValid(header[450], header[451]) && MeasureSteps(header[450], header[451], preferred) == 0)
        return fileTimeBase;
    return preferred;
}

} // namespace

bool ReadRcpBody(Model& m, SongFileReader& file, uint64_t& offset, uint32_t records, TrackRecord* track,
                 uint32_t fileTimeBase, const std::string& name, BodyRead* read)
{
    return ReadTrackBody(m, file, offset, records, track, fileTimeBase, kForm, name, nullptr, read);
}

uint32_t RcpTrackSize(const uint8_t* header)
{
    const uint32_t field = Le16(header);
    return (field & 0xFFFC) | (field & 3) << 16;
}

int ReadRcpSong(Model& m, SongFileReader& file, int defaultCount, int type)
{
    uint8_t h[kRcpHeaderSize];
    if (!ReadFileHeader(m, file, h, sizeof h))
        return 0;
    const uint32_t fileTb = RcpTimeBase(h);
    if (fileTb == 0) {
        m.ShowNotice("Not Supported Time Base 0.");
        return 0;
    }
    if (type == kReadSong) {
        const uint32_t tb = SongTimeBaseFor(m, fileTb, h);
        if (!m.SetTimeBase(tb)) {
            m.ShowNotice(Format("Not Supported Time Base %u.", tb));
            return 0;
        }
        if (!ReadSongHeader(m, h))
            return 0;
    } else if (m.song.timeBase % fileTb != 0) {
        // Its steps would be rounded into the song's.
        m.ShowNotice(Format("Not Supported Time Base %u : the song's time base %u cannot hold its steps exactly.",
                            fileTb, m.song.timeBase));
        return 0;
    }
    const int n = h[486] ? h[486] : defaultCount;
    return ReadTrackList(m, file, kRcpHeaderSize, n, h[486] != 0, type, fileTb, kForm);
}

// ---------------------------------------------------------------- writing

namespace {

// One event record on its way to the file, with the continuation bytes that
// follow it.
struct Item {
    uint8_t kind = 0;
    bool timed = false;
    uint64_t step = 0; // in file steps
    uint64_t gate = 0; // notes
    uint64_t v1 = 0;
    uint8_t v2 = 0;
    std::vector<uint8_t> cont;
    int32_t event = -1; // index in the track; -1 for records we add
};

bool IsStructure(uint8_t kind)
{
    return kind == kKindRepeatEnd || kind == kKindRepeatStart || kind == kKindSameMeasure ||
        kind == kKindEndOfTrack;
}

Item NoteItem(uint8_t note, uint64_t step, uint64_t gate, uint8_t velocity)
{
    Item n;
    n.kind = note;
    n.timed = true;
    n.step = step;
    n.gate = gate;
    n.v2 = velocity;
    return n;
}

// Where the track's measures end, in song steps, in time order.
std::vector<uint64_t> BarLinesOf(Model& m, TrackRecord* t)
{
    std::vector<uint64_t> out;
    uint64_t time = 0;
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(t, i);
        if (IsTimed(e.kind()))
            time += e.step();
        else if (e.kind() == kKindMeasureEnd)
            out.push_back(time);
    }
    return out;
}

// Whether a note ending at `end` (song steps) ends between two steps of
// time base 48. An end that only carries the note on past a bar line
// (CarriesOn: the note goes on in the next measure) is no end of the note.
bool EndMoves(uint64_t end, uint64_t tb, const std::vector<uint64_t>& barLines)
{
    const auto bar = std::lower_bound(barLines.begin(), barLines.end(), end);
    const bool carried = bar != barLines.begin() &&
        CarriesOn(static_cast<int64_t>(end), static_cast<int64_t>(*(bar - 1)), static_cast<uint32_t>(tb));
    return end * kRcpWriteTimeBase % tb != 0 && !carried;
}

// Counts a note struck at `at` and ending at `end` (song steps) that moves
// to the next step of time base 48: its start, its end.
void CountNoteMoves(StepRounding& r, uint64_t at, uint64_t end, uint64_t tb, const std::vector<uint64_t>& barLines)
{
    if (at * kRcpWriteTimeBase % tb != 0)
        ++r.moved;
    if (EndMoves(end, tb, barLines))
        ++r.endsMoved;
}

// Counts a note struck at `at`, ending at `end`, that lands on the step of
// an earlier strike of its key sounding up to `soundingEnd`: merged with it,
// unless it only carries that note on (CarriesOn), which then ends where
// this one does.
void CountMerge(StepRounding& r, uint64_t soundingEnd, uint64_t at, uint64_t end, uint64_t tb,
                const std::vector<uint64_t>& barLines)
{
    if (!CarriesOn(static_cast<int64_t>(soundingEnd), static_cast<int64_t>(at), static_cast<uint32_t>(tb)))
        ++r.merged;
    else if (EndMoves(end, tb, barLines))
        ++r.endsMoved;
}

// The records of the track's events, steps at time base 48 rounded up from
// the song time (so that rounding never adds up over a track), gates rounded
// up to where the note ends. Values that cannot be written are refused here.
bool BuildItems(Model& m, TrackRecord* t, int trackNumber, std::vector<Item>& items, std::string* refusal,
                StepRounding* rounding)
{
    const uint64_t tb = m.song.timeBase ? m.song.timeBase : 1;
    const uint64_t to = kRcpWriteTimeBase;
    uint64_t time = 0; // song steps of the timed events so far
    // The last strike of each key on each channel: its time in the song and
    // in the file, where it ends in the song, and its item. A strike goes on
    // from a sounding note of its own channel only: the same key on another
    // channel is another note (another instrument).
    struct Strike {
        uint64_t song = 0, file = 0, songEnd = 0;
        size_t item = 0;
        bool any = false;
    };
    std::unordered_map<uint32_t, Strike> last;
    const std::vector<uint64_t> barLines = rounding ? BarLinesOf(m, t) : std::vector<uint64_t>();
    // The channel the events play on, as a channel record's value (port x
    // 16 + channel; 255 = OFF): the track's, until a channel record changes it.
    uint32_t channel = t->channel == 255 ? 255u : t->port * 16u + (t->channel & 0x0F);
    // The last tempo change: its time in the song and in the file, its
    // factor and graduation.
    struct Tempo {
        uint64_t song = 0, file = 0;
        uint8_t factor = 0, graduation = 0;
        bool any = false;
    } tempo;
    items.reserve(static_cast<size_t>(t->eventCount));
    for (int32_t i = 0; i < t->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(t, i);
        const uint8_t k = e.kind();
        Item it;
        it.kind = k;
        it.event = i;
        auto refuse = [&](const char* why) {
            if (refusal)
                *refusal = EventRefusal(trackNumber, i + 1, why);
            return false;
        };
        uint64_t start = 0;
        if (IsTimed(k)) {
            it.timed = true;
            start = CeilDiv(time * to, tb);
            time += e.step();
            it.step = CeilDiv(time * to, tb) - start;
        }
        if (IsNote(k)) {
            if (e.gate() > 0) {
                const uint64_t at = time - e.step();
                uint64_t end = CeilDiv((at + e.gate()) * to, tb);
                it.gate = std::max<uint64_t>(1, end - start);
                Strike& before = last[channel * 128 + (k & 0x7F)];
                if (e.velocity() > 0 && before.any && before.file == start && before.song != at) {
                    // On the step of an earlier strike of its key the two
                    // would be two strikes at once: the earlier note takes
                    // this one's length, and this one becomes a rest of its
                    // step. Merged, and said, unless it only carries the
                    // sounding note on (CarriesOn): that is one note already.
                    if (rounding)
                        CountMerge(*rounding, before.songEnd, at, at + e.gate(), tb, barLines);
                    Item& sounding = items[before.item];
                    sounding.gate = std::max<uint64_t>(sounding.gate, end - start);
                    before.songEnd = std::max<uint64_t>(before.songEnd, at + e.gate());
                    it.kind = 0;
                    it.gate = 0;
                    it.v2 = 0;
                    items.push_back(std::move(it));
                    continue;
                }
                if (rounding && e.velocity() > 0)
                    CountNoteMoves(*rounding, at, at + e.gate(), tb, barLines);
                if (e.velocity() > 0)
                    before = {at, start, at + e.gate(), items.size(), true};
            }
            it.v2 = e.velocity();
            items.push_back(std::move(it));
            continue;
        }
        // Any other event between two steps of time base 48 (a text, a
        // key, a controller) moves to the next one too.
        if (rounding && !IsStructure(k) && k != kKindMeasureEnd && (IsTimed(k) ? time - e.step() : time) * to % tb != 0)
            ++rounding->othersMoved;
        switch (k) {
        case kKindTrackExclusive:
        case kKindExclusiveCont: {
            std::vector<uint8_t> bytes = AttachedExclusive(m, e);
            if (bytes.size() >= 2) {
                it.v1 = bytes[0];
                it.v2 = bytes[1];
                it.cont.assign(bytes.begin() + 2, bytes.end());
            }
            break;
        }
        case kKindExternal:
        case kKindComment: {
            std::vector<uint8_t> text = AttachedText(m, e);
            text.resize(std::max<size_t>(text.size(), 2), 0); // short texts carry their NUL
            it.v1 = text[0];
            it.v2 = text[1];
            it.cont.assign(text.begin() + 2, text.end());
            if (k == kKindComment)
                it.step = CeilDiv(static_cast<uint64_t>(e.step()) * to, tb);
            break;
        }
        case kKindMidiChannel:
            if (e.value1() > 255)
                return refuse("has a MIDI channel value above 255");
            it.v1 = e.value1() == 255 ? 0 : e.value1() + 1u;
            channel = e.value1();
            break;
        case kKindTempo: {
            // A change that lands on the step of the one before (between
            // two steps of time base 48) replaces it: that one never plays.
            const uint64_t at = time - e.step();
            if (rounding && tempo.any && tempo.file == start && tempo.song != at &&
                (tempo.factor != e.factor() || tempo.graduation != e.graduation()))
                ++rounding->temposReplaced;
            tempo = {at, start, e.factor(), e.graduation(), true};
            it.v1 = e.factor();
            it.v2 = e.graduation();
            break;
        }
        case kKindPitchBend:
            if (e.bend() < -8192 || e.bend() > 8191)
                return refuse("has a pitch bend outside -8192..8191");
            it.v1 = static_cast<uint32_t>(e.bend() + 8192) & 0x7F;
            it.v2 = static_cast<uint8_t>(((e.bend() + 8192) >> 7) & 0x7F);
            break;
        case kKindMusicKey:
            if (e.keySharps() < -7 || e.keySharps() > 7)
                return refuse("has a key of more than 7 sharps or flats");
            it.step = e.step();
            it.v1 = KeyByte(e.keySharps(), e.keyMinor() != 0);
            break;
        case kKindSameMeasure:
            if (const int ends = ParkedReferenceMeasureEnds(m, t, i)) {
                it.kind = kKindMeasureEnd;
                for (int k = 0; k < ends; ++k)
                    items.push_back(it);
                continue;
            }
            if (e.refMeasure() < 1 || e.refMeasure() > kRcpMaxMeasureReference)
                return refuse("refers to a measure outside 1..1024");
            it.step = static_cast<uint64_t>(e.refMeasure() - 1);
            break;
        case kKindMeasureEnd:
            break;
        case kKindEndOfTrack:
            continue; // a song holds none: one written here would end the track for its reader
        default:
            if (!IsTimed(k))
                it.step = e.step();
            it.v1 = e.value1();
            it.v2 = e.value2();
            break;
        }
        items.push_back(std::move(it));
    }
    return true;
}

// Notes held longer than a gate byte: the note gets gate 255 and a note of
// the same number is struck 254 steps later, while it still sounds (which
// carries it on; the editor's player and the MIDI writer do not strike it
// again), for the rest of the gate. The added note splits whatever step
// spans its time. A note that would have to be carried across a repeat, a
// measure reference or the end of the track cannot be held.
Item ChannelItem(uint64_t value, uint64_t step)
{
    Item c;
    c.kind = kKindMidiChannel;
    c.timed = true;
    c.step = step;
    c.v1 = value;
    return c;
}

bool CarryLongNotes(std::vector<Item>& items, const TrackRecord& track, int trackNumber, std::string* refusal)
{
    bool any = false;
    for (const Item& it : items)
        any = any || (IsNote(it.kind) && it.gate > 255);
    if (!any)
        return true;

    struct Held {
        uint64_t at;
        uint8_t note;
        uint64_t rest;
        uint8_t velocity;
        int32_t event;
        uint64_t channel; // the channel record's value in force where the note was struck
    };
    // The channel the track plays on (as a channel record's value): a note
    // carried on past a change of channel is struck on its own.
    uint64_t current = track.channel == 255 ? 0 : track.port * 16u + (track.channel & 0x0F) + 1u;
    std::vector<Item> out;
    out.reserve(items.size() + items.size() / 4);
    std::vector<Held> held;
    uint64_t now = 0;
    size_t lastTimed = 0;
    uint64_t lastStart = 0;

    auto earliest = [&](uint64_t before, bool inclusive) -> int {
        int best = -1;
        for (size_t i = 0; i < held.size(); ++i)
            if ((inclusive ? held[i].at <= before : held[i].at < before) &&
                (best < 0 || held[i].at < held[static_cast<size_t>(best)].at))
                best = static_cast<int>(i);
        return best;
    };
    auto take = [&](int i) {
        Held h = held[static_cast<size_t>(i)];
        held.erase(held.begin() + i);
        return h;
    };
    auto strike = [&](const Held& h, uint64_t at, uint64_t step) {
        const bool other = h.channel != current;
        if (other)
            out.push_back(ChannelItem(h.channel, 0));
        out.push_back(NoteItem(h.note, other ? 0 : step, std::min<uint64_t>(h.rest, 255), h.velocity));
        if (other)
            out.push_back(ChannelItem(current, step));
        lastTimed = out.size() - 1;
        lastStart = at;
        if (h.rest > 255)
            held.push_back({at + 254, h.note, h.rest - 254, h.velocity, h.event, h.channel});
    };
    auto strikeDue = [&]() {
        for (int i; (i = earliest(now, true)) >= 0;)
            strike(take(i), now, 0);
    };
    auto refuse = [&](const char* why) {
        if (refusal)
            *refusal = EventRefusal(trackNumber, held.front().event + 1, why);
        return false;
    };

    for (Item& it : items) {
        if (it.timed) {
            strikeDue();
            out.push_back(std::move(it));
            Item& placed = out.back();
            lastTimed = out.size() - 1;
            lastStart = now;
            const uint64_t end = now + placed.step;
            if (placed.kind == kKindMidiChannel)
                current = placed.v1;
            if (IsNote(placed.kind) && placed.gate > 255) {
                held.push_back({now + 254, placed.kind, placed.gate - 254, placed.v2, placed.event, current});
                placed.gate = 255;
            }
            for (int i; (i = earliest(end, false)) >= 0;) {
                Held h = take(i);
                out[lastTimed].step = h.at - lastStart;
                strike(h, h.at, end - h.at);
            }
            now = end;
        } else if (IsStructure(it.kind)) {
            strikeDue();
            if (!held.empty())
                return refuse("holds a note too long to be carried across a repeat or measure reference");
            out.push_back(std::move(it));
        } else {
            out.push_back(std::move(it));
        }
    }
    strikeDue();
    if (!held.empty())
        return refuse("holds a note too long to be carried past the end of the track");
    items.swap(out);
    return true;
}

} // namespace

std::vector<uint8_t> EncodeRcpBody(Model& m, TrackRecord* track, int trackNumber, bool endRecord,
                                   std::string* refusal, bool* ok, StepRounding* rounding)
{
    *ok = false;
    std::vector<Item> items;
    if (!BuildItems(m, track, trackNumber, items, refusal, rounding) ||
        !CarryLongNotes(items, *track, trackNumber, refusal))
        return {};
    std::vector<uint8_t> out;
    out.reserve(items.size() * 4 + 4);
    auto record = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
        out.push_back(d);
    };
    // Where each item's record lands, for the offsets of same-measure records.
    std::vector<size_t> placed(items.size());
    for (size_t n = 0; n < items.size(); ++n) {
        const Item& it = items[n];
        auto refuse = [&](const char* why) {
            if (refusal)
                *refusal = EventRefusal(trackNumber, it.event + 1, why);
            return std::vector<uint8_t>();
        };
        placed[n] = out.size();
        if (it.v1 > 255)
            return refuse("has a value above 255");
        uint64_t step = it.step;
        if (it.kind == kKindSameMeasure) {
            record(it.kind, static_cast<uint8_t>(step), static_cast<uint8_t>((step >> 8) & 3), 0); // offset below
            continue;
        }
        if (!it.timed && step > 255)
            return refuse(it.kind == kKindRepeatEnd ? "has a repeat count above 255" : "has a step above 255");
        if (IsNote(it.kind)) {
            record(it.kind, static_cast<uint8_t>(std::min<uint64_t>(step, 255)), static_cast<uint8_t>(it.gate),
                   it.v2);
        } else {
            record(it.kind, static_cast<uint8_t>(std::min<uint64_t>(step, 255)), static_cast<uint8_t>(it.v1),
                   it.v2);
            for (size_t i = 0; i < it.cont.size(); i += 2)
                record(kKindContinuation, 0, it.cont[i], i + 1 < it.cont.size() ? it.cont[i + 1] : 0xF7);
        }
        // A step longer than a byte goes on in rests.
        for (uint64_t left = it.timed && step > 255 ? step - 255 : 0; left > 0;) {
            uint64_t s = std::min<uint64_t>(left, 255);
            record(0, static_cast<uint8_t>(s), 0, 0);
            left -= s;
        }
    }
    // Each same-measure record gets the offset of its measure's first event.
    std::vector<LaidRecord> laid;
    laid.reserve(items.size());
    for (size_t n = 0; n < items.size(); ++n) {
        const Item& it = items[n];
        laid.push_back({it.kind, static_cast<uint32_t>(placed[n] / 4),
                        it.kind == kKindSameMeasure ? static_cast<int32_t>(it.step) + 1 : 0, it.event});
    }
    std::vector<uint32_t> offsets;
    if (!MeasureReferenceValues(kForm, laid, trackNumber, offsets, refusal))
        return {};
    size_t next = 0;
    for (size_t n = 0; n < items.size(); ++n) {
        if (items[n].kind != kKindSameMeasure)
            continue;
        const uint32_t offset = offsets[next++];
        uint8_t* r = &out[placed[n]];
        r[2] = static_cast<uint8_t>((r[2] & 3) | (offset & 0xFC));
        r[3] = static_cast<uint8_t>(offset >> 8);
    }
    if (endRecord)
        record(kKindEndOfTrack, kKindEndOfTrack, kKindEndOfTrack, kKindEndOfTrack);
    *ok = true;
    return out;
}

namespace {

// What follows a text in the fields compared and measured here: pad blanks,
// and the line end of an identification text.
constexpr std::string_view kAfterText = " \r\n";

// Whether the second text holds something of the song's own: not blank,
// and not a text that only names a file format (a MIDI file written from an
// RCP song carries the RCP identification as its copyright text).
bool HoldsSecondText(const Model& m)
{
    const std::string_view text = TrimmedField(m.song.secondText, 64, kAfterText);
    if (text.empty())
        return false;
    auto same = [&](const void* other, size_t size) {
        return text == TrimmedField(static_cast<const char*>(other), size, kAfterText);
    };
    return !same(kRcpIdentification, sizeof kRcpIdentification) &&
           !same(kG36Identification, sizeof kG36Identification) &&
           !same(m.setup.headerText, sizeof m.setup.headerText);
}

// Says what the time base of the file did to notes between its steps.
void SayRounding(Model& m, const StepRounding& r, uint32_t songTimeBase)
{
    if (r.merged > 0)
        m.ShowLeftOut(Format("%lld note%s closer than a step of time base 48 to a strike of %s key %s merged with it "
                             "(the song's time base is %u).",
                             static_cast<long long>(r.merged), r.merged == 1 ? "" : "s",
                             r.merged == 1 ? "its" : "their", r.merged == 1 ? "is" : "are", songTimeBase));
    if (r.moved > 0)
        m.NoteApproximation(Format("%lld note%s moved to the next step of time base 48 (the song's time base is %u).",
                                   static_cast<long long>(r.moved), r.moved == 1 ? "" : "s", songTimeBase));
    if (r.endsMoved > 0)
        m.NoteApproximation(Format("%lld note end%s moved to the next step of time base 48 (the song's time base is %u).",
                                   static_cast<long long>(r.endsMoved), r.endsMoved == 1 ? "" : "s", songTimeBase));
    if (r.othersMoved > 0)
        m.NoteApproximation(Format("%lld event%s other than notes moved to the next step of time base 48 (the song's "
                                   "time base is %u).",
                                   static_cast<long long>(r.othersMoved), r.othersMoved == 1 ? "" : "s", songTimeBase));
    if (r.temposReplaced > 0)
        m.NoteApproximation(Format("%lld tempo change%s give%s way to the next on the same step of time base 48 (the "
                                   "song's time base is %u).",
                                   static_cast<long long>(r.temposReplaced), r.temposReplaced == 1 ? "" : "s",
                                   r.temposReplaced == 1 ? "s" : "", songTimeBase));
}

} // namespace

int WriteRcpSong(Model& m, SongFileWriter& file, int n, int first, std::string* refusal)
{
    const SongData& s = m.song;
    auto refuse = [&](const std::string& why) {
        if (refusal)
            *refusal = why;
        return 0;
    };
    if (s.songTempo < 1 || s.songTempo > 255)
        return refuse(Format("the tempo %u is outside 1..255", s.songTempo));
    if (s.playBias < -128 || s.playBias > 127)
        return refuse(Format("the play bias %d is outside -128..127", s.playBias));

    uint8_t h[kRcpHeaderSize] = {};
    std::memcpy(h, kRcpIdentification, sizeof kRcpIdentification);
    std::memcpy(h + 32, s.title, 64);
    // Memo lines of 28 bytes: what a line holds past them is said.
    int memoCut = 0;
    for (int k = 0; k < 12; ++k) {
        const std::string_view line = TrimmedField(s.memo[k], 30, kAfterText);
        if (line.size() > 28)
            ++memoCut;
        PutTextField(h + 96 + 28 * k, 28, std::string_view(s.memo[k], 30), ' ');
    }
    std::memcpy(h + 432, s.busBlock, 16);
    h[448] = static_cast<uint8_t>(kRcpWriteTimeBase);
    h[487] = static_cast<uint8_t>(kRcpWriteTimeBase >> 8);
    h[449] = static_cast<uint8_t>(s.songTempo);
    uint16_t numerator, denominator;
    FirstMetre(m, numerator, denominator);
    h[450] = static_cast<uint8_t>(numerator);
    h[451] = static_cast<uint8_t>(denominator);
    h[452] = FirstKeyByte(m);
    h[453] = static_cast<uint8_t>(s.playBias);
    std::memcpy(h + 454, s.controlFileNames[0], 16);
    std::memcpy(h + 470, s.controlFileNames[1], 16);
    h[486] = static_cast<uint8_t>(n);
    std::memcpy(h + 518, s.rhythmNames, 32 * sizeof(RhythmName));
    for (int i = 0; i < 8; ++i) {
        std::memcpy(h + 1030 + 48 * i, s.userExclusives[i].name, 23);
        h[1053 + 48 * i] = ' ';
        std::memcpy(h + 1054 + 48 * i, s.userExclusives[i].data, 24);
    }
    file.Put(h, sizeof h);

    StepRounding rounding;
    for (int t = first; t < first + n; ++t) {
        const int number = t - first + 1;
        TrackRecord* track = t >= 0 && t < m.TrackCount() ? m.TrackByIndex(t) : nullptr;
        if (!track)
            return 0;
        m.ShowStatus(Format("SAVE RCP : %2d / %2d tracks", number, n));
        if (track->keyShift < -64 || track->keyShift > 63)
            return refuse(TrackRefusal(number, "the key shift is outside -64..63"));
        const int32_t stepShift = SongToFileSteps(track->stepShift, s.timeBase, kRcpWriteTimeBase);
        if (stepShift < -128 || stepShift > 127)
            return refuse(TrackRefusal(number, "the step shift is outside -128..127 steps at time base 48"));
        if (track->channel != 255 && (track->channel > 15 || track->port > 15 || (track->port == 15 && track->channel == 15)))
            return refuse(TrackRefusal(number, "the port or channel cannot be written"));
        bool ok;
        std::vector<uint8_t> body = EncodeRcpBody(m, track, number, true, refusal, &ok, &rounding);
        if (!ok)
            return 0;
        const size_t size = kRcpTrackHeaderSize + body.size();
        if (size > kRcpMaxTrackSize)
            return refuse(TrackRefusal(number, "holds more events than a track of this format (262140 bytes)"));
        uint8_t th[kRcpTrackHeaderSize] = {};
        // Past 65535 bytes, bits 16-17 of the size go in the field's two low
        // bits (the size itself is a multiple of 4).
        PutLe16(th, static_cast<uint32_t>((size & 0xFFFC) | (size >> 16)));
        th[2] = static_cast<uint8_t>(number);
        WriteTrackSettings(track, stepShift, th + 3);
        file.Put(th, sizeof th);
        file.Put(body);
        file.FlushOver(kFlushAt);
        if (file.Failed())
            return 0;
    }
    if (file.Failed())
        return 0;
    SayRounding(m, rounding, s.timeBase);
    SayMetresHeldByMeasures(m, "an RCP");
    SayTemposHeldAsFactors(m, "an RCP");
    SayTextsEndedAtZero(m, "an RCP");
    SayKeysHeldByTracks(m, "an RCP");
    SayReleaseVelocitiesNotHeld(m, "an RCP");
    SayFileEndNotHeld(m, "an RCP");
    if (memoCut > 0)
        m.ShowLeftOut(Format("%d memo line%s cut to the 28 bytes of an RCP memo line.", memoCut,
                             memoCut == 1 ? " is" : "s are"));
    if (HoldsSecondText(m))
        m.ShowLeftOut("The second text (a MIDI file's copyright text) is left out : an RCP file has no place for it.");
    return 1;
}

} // namespace tonepad
