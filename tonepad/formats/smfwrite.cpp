#include "tonepad/formats/smfwrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "common/smfnum.h"
#include "tonepad/model/exclusive.h"
#include "tonepad/model/playwalk.h"
#include "tonepad/formats/conductor.h"
#include "tonepad/formats/recordio.h"

namespace tonepad {

namespace {

constexpr size_t kFlushAt = 15360;
// What one track chunk may grow to: repeats can play a track out many
// times, but not into a file nobody can load.
constexpr size_t kMaxChunk = size_t{256} << 20;
// The longest delta time a file can hold (four bytes of seven bits).
constexpr int64_t kMaxDelta = 0x0FFFFFFF;

// Which events of a track a chunk takes: all of them (format 0's one chunk;
// the conductor chunk, of the song's track that holds a conductor's events),
// all but its tempo changes (a track's own chunk of format 1), or its tempo
// changes only (the conductor chunk, of every other track). A format-1 file
// holds its tempo map in its first track, where players read it.
enum class Takes { kAll, kAllButTempos, kTemposOnly };

struct Walked {
    TrackRecord* track;
    Takes takes;
};

class ChunkWriter {
public:
    std::vector<uint8_t> out;
    int64_t last = 0;              // the time of the last event written
    uint32_t lastMicroseconds = 0; // the last tempo written, microseconds per quarter note
    bool silentNotes = false;      // notes schedule nothing (a muted track in a file to play)
    // The track whose every tempo change is written, also one to the tempo
    // in force (the song track written as the conductor: read back, the
    // file gives it the same events).
    const TrackRecord* everyTempoOf = nullptr;
    // Notes struck again while their key sounds, ended there (see GoesOn).
    int64_t restruck = 0;
    // Where the last note of the tracks walked for their tempos only ends: a
    // gradual tempo change goes on up to there, as it does in their own
    // chunks' time.
    int64_t soundsUntil = 0;
    int64_t* notesLeft = nullptr;  // notes the song may still write (a converted file), or no bound
    // The keys that the chunk with the song's metres and keys states: a
    // track's key event that says one of them at its step is left to it.
    const std::vector<KeyChange>* keysStated = nullptr;
    std::string refusal;

    void VarLen(uint32_t v)
    {
        uint8_t b[5];
        int n = common::putVarLen(b, v);
        out.insert(out.end(), b, b + n);
    }
    // The delta from the last event to `now` (times before 0 count as 0).
    bool Delta(int64_t now)
    {
        int64_t t = std::max<int64_t>(now, 0);
        int64_t d = t - last;
        if (d < 0)
            d = 0;
        if (d > kMaxDelta) {
            refusal = "a pause is longer than a MIDI file can hold";
            return false;
        }
        VarLen(static_cast<uint32_t>(d));
        last = std::max(last, t);
        return true;
    }
    void TextMeta(uint8_t type, const uint8_t* text, size_t max)
    {
        size_t len = 0;
        while (len < max && text[len])
            ++len;
        out.push_back(0xFF);
        out.push_back(type);
        VarLen(static_cast<uint32_t>(len));
        out.insert(out.end(), text, text + len);
    }
    void TextMeta(uint8_t type, const char* text, size_t max)
    {
        TextMeta(type, reinterpret_cast<const uint8_t*>(text), max);
    }
    void BytesMeta(uint8_t type, const std::vector<uint8_t>& bytes)
    {
        out.push_back(0xFF);
        out.push_back(type);
        VarLen(static_cast<uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    void PortMeta(int port) { out.insert(out.end(), {0xFF, 0x21, 0x01, static_cast<uint8_t>(port)}); }
    // The song's tempo (quarter notes per minute), or the MIDI file's own
    // that it stands for (Model::FileStartMicroseconds).
    bool TempoMeta(const Model& m)
    {
        const uint32_t tempo = m.song.currentTempo;
        if (tempo == 0 || TempoMicroseconds(tempo) > 0xFFFFFF) {
            refusal = Format("the tempo %u is below what a MIDI file can hold (4)", tempo);
            return false;
        }
        MicrosecondsMeta(m.StartMicrosecondsAsFile());
        return true;
    }
    // A tempo as the file holds it: microseconds per quarter note (at most
    // 0xFFFFFF, which the tempo clock never passes).
    void MicrosecondsMeta(uint32_t us)
    {
        out.insert(out.end(), {0xFF, 0x51, 0x03});
        uint8_t b[3];
        common::putBigEndian(b, 3, std::min<uint32_t>(us, 0xFFFFFF));
        out.insert(out.end(), b, b + 3);
        lastMicroseconds = us;
    }
    void SmpteMeta(const uint8_t* s)
    {
        out.insert(out.end(), {0xFF, 0x54, 0x05, static_cast<uint8_t>(((s[0] * 32) & 0x60) | (s[1] & 0x1F)), s[2],
                               s[3], s[4], s[5]});
    }
    void MetreMeta(const MetreChange& mc)
    {
        uint8_t power = 0;
        while ((1u << power) < mc.denominator && power < 7)
            ++power;
        out.insert(out.end(), {0xFF, 0x58, 0x04, static_cast<uint8_t>(mc.numerator), power, mc.clocksPerClick,
                               mc.thirtySecondsPerQuarter});
    }
    void KeyMeta(int sharps, bool minor)
    {
        out.insert(out.end(), {0xFF, 0x59, 0x02, static_cast<uint8_t>(static_cast<int8_t>(sharps)),
                               static_cast<uint8_t>(minor ? 1 : 0)});
    }
    void EndOfTrack() { out.insert(out.end(), {0xFF, 0x2F, 0x00}); }
};

uint8_t Data7(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 127));
}

// One event as MIDI bytes on channel c (after its delta); the number of
// bytes written. With the channel OFF only channel changes and tempos count.
size_t EventToMidi(Model& m, ChunkWriter& w, TrackRecord* track, const SeqEvent& event, int c)
{
    const size_t before = w.out.size();
    std::vector<uint8_t>& out = w.out;
    const uint8_t k0 = event.kind();
    if (c == 255 && k0 != kKindMidiChannel && k0 != kKindTempo)
        return 0;
    const SeqEvent e = c == 255 ? event : m.ExpandExclusive(c, track, event);
    const uint8_t k = e.kind();
    const uint8_t ch = static_cast<uint8_t>(c & 0x0F);
    if (IsNote(k)) {
        out.insert(out.end(), {static_cast<uint8_t>(0x90 | ch), k, Data7(e.velocity())});
        return out.size() - before;
    }
    switch (k) {
    case kKindAfterTouch:
        out.insert(out.end(), {static_cast<uint8_t>(0xD0 | ch), static_cast<uint8_t>(e.value1() & 0x7F)});
        break;
    case kKindControl:
        out.insert(out.end(), {static_cast<uint8_t>(0xB0 | ch), static_cast<uint8_t>(e.value1() & 0x7F),
                               static_cast<uint8_t>(e.value2() & 0x7F)});
        break;
    case kKindProgram:
        out.insert(out.end(), {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(e.value1() & 0x7F)});
        break;
    case kKindKeyAfterTouch:
        out.insert(out.end(), {static_cast<uint8_t>(0xA0 | ch), static_cast<uint8_t>(e.value1() & 0x7F),
                               static_cast<uint8_t>(e.value2() & 0x7F)});
        break;
    case kKindPitchBend: {
        int v = std::clamp(e.bend(), -8192, 8191) + 8192;
        out.insert(out.end(), {static_cast<uint8_t>(0xE0 | ch), static_cast<uint8_t>(v & 0x7F),
                               static_cast<uint8_t>((v >> 7) & 0x7F)});
        break;
    }
    case kKindTrackExclusive:
    case kKindExclusiveCont: {
        const std::vector<uint8_t>* attached = m.AttachedBytes(e);
        std::vector<uint8_t> body = ExclusiveBody(attached ? *attached : std::vector<uint8_t>(), ch);
        out.push_back(k == kKindTrackExclusive ? 0xF0 : 0xF7);
        w.VarLen(static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        break;
    }
    case kKindTemplateAddress:
    case kKindTemplateSend:
    case kKindTemplateDevice: {
        std::vector<uint8_t> message = TemplateExclusiveCommand(*track, e);
        if (!message.empty()) {
            out.push_back(0xF0);
            w.VarLen(static_cast<uint32_t>(message.size() - 1));
            out.insert(out.end(), message.begin() + 1, message.end());
        }
        break;
    }
    case kKindBankLsbProgram:
    case kKindBankMsbProgram:
        out.insert(out.end(), {static_cast<uint8_t>(0xB0 | ch), static_cast<uint8_t>(k == kKindBankLsbProgram ? 32 : 0),
                               static_cast<uint8_t>(e.value2() & 0x7F), 0, static_cast<uint8_t>(0xC0 | ch),
                               static_cast<uint8_t>(e.value1() & 0x7F)});
        break;
    case kKindKeyIn: {
        static const char kText[] = "E5 KEYIN";
        w.TextMeta(0x01, kText, sizeof kText - 1);
        break;
    }
    case kKindMidiChannel: {
        TrackCursor& cur = track->cursor;
        uint16_t v = e.value1();
        if (v == 255) {
            cur.channel = 255;
            cur.port = 0;
        } else {
            cur.port = static_cast<uint16_t>(v / 16);
            cur.channel = static_cast<uint16_t>(v % 16);
        }
        break;
    }
    case kKindTempo: {
        // The exact tempo the song plays from here (the clock's tempo in
        // whole quarter notes a minute would make every later note drift),
        // or the MIDI file's own that the change stands for (a factor holds
        // it only to a 64th of the song tempo).
        m.tempoClock.TempoRampStart(m.song.songTempo, e.factor(), e.graduation(), m.song.timeBase);
        m.tempoClock.TempoRampStep();
        const uint32_t file = m.FileChangeMicroseconds(e);
        const uint32_t us = file ? file : m.tempoClock.Microseconds();
        if (us != w.lastMicroseconds || track == w.everyTempoOf)
            w.MicrosecondsMeta(us);
        break;
    }
    case kKindMusicKey:
        w.KeyMeta(e.keySharps(), e.keyMinor() != 0);
        break;
    case kKindComment: {
        // Every byte of it: a MIDI file's text may hold zero bytes.
        const std::vector<uint8_t> text = WholeText(m, e);
        w.BytesMeta(0x06, text);
        break;
    }
    default:
        break;
    }
    return out.size() - before;
}

// A meta event of the merged metre and key lists (format 0).
struct TimedMeta {
    int64_t time;
    bool key;
    KeyChange keyChange; // a key
    MetreChange metre;   // a metre: all its time signature says
};

// The measures of the track that holds the most of them, each a start and
// a length in steps; none when no track has a measure end, or the one that
// has the most plays out through repeats or measure references (its
// measures then lie elsewhere in time than its events).
std::vector<std::pair<int64_t, int64_t>> MeasuresOfSong(Model& m)
{
    std::vector<std::pair<int64_t, int64_t>> best;
    bool structured = false;
    for (int i = 0; i < m.TrackCount(); ++i) {
        TrackRecord* t = m.TrackByIndex(i);
        std::vector<std::pair<int64_t, int64_t>> measures;
        bool structure = false;
        int64_t time = 0, start = 0;
        for (int32_t j = 0; j < t->eventCount; ++j) {
            const SeqEvent& e = *m.EventIfAny(t, j);
            const uint8_t k = e.kind();
            if (IsTimed(k))
                time += e.step();
            else if (k == kKindRepeatStart || k == kKindRepeatEnd || k == kKindSameMeasure)
                structure = true;
            else if (k == kKindMeasureEnd) {
                if (time > start)
                    measures.emplace_back(start, time - start);
                start = time;
            }
        }
        if (measures.size() > best.size()) {
            best.swap(measures);
            structured = structure;
        }
    }
    if (structured)
        best.clear();
    return best;
}

// Whether two metres' time signatures say the same (clicks included).
bool SaysTheSame(const MetreChange& a, const MetreChange& b)
{
    return a.numerator == b.numerator && a.denominator == b.denominator && a.clocksPerClick == b.clocksPerClick &&
        a.thirtySecondsPerQuarter == b.thirtySecondsPerQuarter;
}

// The metres a file says of the song's measures (MeasuresOfSong, not
// empty) when the song lists `listed`: wherever a measure's length changes,
// a metre of that length (the listed metre in force where it has that
// length, else one over the denominator before). Listed metres past the
// last measure stay where they are.
std::vector<MetreChange> MetresOfMeasures(const std::vector<std::pair<int64_t, int64_t>>& measures,
                                          const std::vector<MetreChange>& listed, uint32_t tb)
{
    std::vector<MetreChange> out;
    auto spelled = [&](int64_t len, const MetreChange* inForce) -> std::optional<MetreChange> {
        if (inForce && MeasureSteps(inForce->numerator, inForce->denominator, tb) == len)
            return *inForce;
        std::vector<uint16_t> denominators;
        if (!out.empty())
            denominators.push_back(out.back().denominator);
        for (uint16_t d : {4, 8, 16, 2, 32, 64, 1})
            denominators.push_back(d);
        for (uint16_t d : denominators) {
            const int64_t beat = MeasureSteps(1, d, tb);
            if (beat <= 0 || len % beat != 0 || len / beat > 255)
                continue;
            MetreChange mc;
            mc.numerator = static_cast<uint16_t>(len / beat);
            mc.denominator = d;
            if (MetreIsValid(mc.numerator, mc.denominator))
                return mc;
        }
        return std::nullopt;
    };
    size_t inForce = 0; // the listed metre in force at the measure's start
    for (const auto& [start, len] : measures) {
        while (inForce + 1 < listed.size() && listed[inForce + 1].time <= start)
            ++inForce;
        const std::optional<MetreChange> mc = spelled(len, listed.empty() ? nullptr : &listed[inForce]);
        if (!mc)
            continue;
        if (!out.empty() && SaysTheSame(out.back(), *mc))
            continue;
        out.push_back(*mc);
        out.back().time = static_cast<uint32_t>(start);
    }
    const int64_t end = measures.back().first + measures.back().second;
    for (const MetreChange& mc : listed)
        if (mc.time >= end && (out.empty() || !SaysTheSame(out.back(), mc)))
            out.push_back(mc);
    if (out.empty())
        return listed;
    out.front().time = 0;
    return out;
}

// The metres a MIDI file of the song says: those its measures give
// (MetresOfMeasures); where the song has no measures, its metre list as it
// is. A song read from a file that holds only its first metre (RCP, G36) so
// gets its metre changes back from its measures.
std::vector<MetreChange> MetresToWrite(Model& m, const std::vector<std::pair<int64_t, int64_t>>& measures)
{
    if (measures.empty())
        return m.song.metres;
    return MetresOfMeasures(measures, m.song.metres, m.song.timeBase);
}

// What becomes of the song's metres in a file that says `back` of its
// measures (MeasuresOfSong): how many measures that a metre mark cuts short
// come back with the metre of their length (`cut`: 4/4 cut after two
// quarters as 2/4, whether the measure starts with a mark of its own or
// not; the first one `firstCut`), how many of the other marks come back as
// another metre of the same length (`respelled`: 6/8 as 3/4), how many not
// at all (`lost`: a mark off a bar line). The first mark is only said when
// its measure is cut: a first measure of another length is the song's,
// whatever the first mark says.
struct MetresBack {
    int respelled = 0;
    int cut = 0;
    int lost = 0;
    std::string firstCut;
};

// The metre of `list` (in time order) in force at `at`; none before the first.
const MetreChange* MetreInForce(const std::vector<MetreChange>& list, int64_t at)
{
    const MetreChange* in = nullptr;
    for (const MetreChange& mc : list)
        if (static_cast<int64_t>(mc.time) <= at)
            in = &mc;
    return in;
}

bool SameMetre(const MetreChange& a, const MetreChange& b)
{
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

MetresBack CompareMetres(Model& m, const std::vector<std::pair<int64_t, int64_t>>& measures,
                         const std::vector<MetreChange>& back)
{
    MetresBack out;
    const std::vector<MetreChange>& listed = m.song.metres;
    const uint32_t tb = m.song.timeBase;
    std::vector<int64_t> cutAt; // the starts of the measures cut short
    for (size_t j = 0; j < measures.size(); ++j) {
        const int64_t start = measures[j].first, length = measures[j].second;
        const MetreChange* song = MetreInForce(listed, start);
        const MetreChange* file = MetreInForce(back, start);
        if (!song || !file || SameMetre(*song, *file))
            continue;
        const auto next = std::find_if(listed.begin(), listed.end(),
                                       [start](const MetreChange& mc) { return static_cast<int64_t>(mc.time) > start; });
        if (next == listed.end() || start + length != static_cast<int64_t>(next->time) ||
            length >= MeasureSteps(song->numerator, song->denominator, tb))
            continue;
        if (out.cut++ == 0)
            out.firstCut = Format("%u/%u at measure %d as %u/%u", song->numerator, song->denominator,
                                  static_cast<int>(j) + 1, file->numerator, file->denominator);
        cutAt.push_back(start);
    }
    for (size_t i = 1; i < listed.size(); ++i) {
        const MetreChange& f = listed[i];
        const MetreChange* file = MetreInForce(back, f.time);
        if ((file && SameMetre(*file, f)) || std::find(cutAt.begin(), cutAt.end(), f.time) != cutAt.end())
            continue;
        if (file && MeasureSteps(file->numerator, file->denominator, tb) == MeasureSteps(f.numerator, f.denominator, tb))
            ++out.respelled;
        else
            ++out.lost;
    }
    return out;
}

// Says the measures that a metre change cuts short and come back with the
// metre of their length.
void SayCutMeasures(Model& m, const MetresBack& back)
{
    if (back.cut > 0)
        m.NoteApproximation(Format("%d measure%s that a metre change cuts short come%s back with the metre of %s "
                                   "length : %s%s.",
                                   back.cut, back.cut == 1 ? "" : "s", back.cut == 1 ? "s" : "",
                                   back.cut == 1 ? "its" : "their", back.cut == 1 ? "" : "the first, ",
                                   back.firstCut.c_str()));
}

// A time signature's clicks (MIDI clocks a click, 32nd notes a quarter
// note) have no place in the file: a MIDI file written from it says 24 and 8.
void SayClicksNotHeld(Model& m, const char* kind)
{
    const MetreChange plain;
    const auto clicks = std::count_if(m.song.metres.begin(), m.song.metres.end(), [&](const MetreChange& mc) {
        return mc.clocksPerClick != plain.clocksPerClick || mc.thirtySecondsPerQuarter != plain.thirtySecondsPerQuarter;
    });
    if (clicks > 0)
        m.NoteApproximation(Format("%d metre mark%s come%s back with 24 MIDI clocks a click and 8 32nd notes a quarter "
                                   "note for %s own : %s file holds a metre's numerator and denominator only.",
                                   static_cast<int>(clicks), clicks == 1 ? "" : "s", clicks == 1 ? "s" : "",
                                   clicks == 1 ? "its" : "their", kind));
}

} // namespace

void SayMetresHeldByMeasures(Model& m, const char* kind)
{
    if (m.song.metres.size() >= 2) {
        const std::vector<std::pair<int64_t, int64_t>> measures = MeasuresOfSong(m);
        const std::vector<MetreChange> first(m.song.metres.begin(), m.song.metres.begin() + 1);
        const MetresBack back =
            CompareMetres(m, measures, measures.empty() ? first : MetresOfMeasures(measures, first, m.song.timeBase));
        if (back.lost > 0)
            m.ShowLeftOut(Format("%d metre mark%s off a bar line %s left out : %s file holds only the first metre, the "
                                 "others in the measures' lengths.",
                                 back.lost, back.lost == 1 ? "" : "s", back.lost == 1 ? "is" : "are", kind));
        SayCutMeasures(m, back);
        if (back.respelled > 0)
            m.NoteApproximation(Format("%d metre mark%s come%s back as another metre of the same length : %s file "
                                       "holds only the first metre, the others in the measures' lengths.",
                                       back.respelled, back.respelled == 1 ? "" : "s",
                                       back.respelled == 1 ? "s" : "", kind));
    }
    SayClicksNotHeld(m, kind);
}

namespace {

// Where the song's keys go in a file of a chunk per track. A key is a
// part's own (a transposing instrument reads in another key than the
// others): each track's key event stays in its track. A key that every
// track with key events states alike at one step (and no other key there),
// and that the song lists, is the song's key: written once, with the
// metres, and left out of the tracks. A listed key that no track states
// has no place but there. The steps of the tracks' keys are those of their
// events (repeats and measure references are not played out: a key there
// stays in its track).
struct KeyPlaces {
    std::vector<KeyChange> withMetres;   // the list's keys written with the metres, in its order
    std::vector<KeyChange> leftOfTracks; // the tracks' keys those say for them
};

// Whether a key change says the key of `sharps` and `minor`.
bool SaysKey(const KeyChange& k, int sharps, bool minor)
{
    return k.sharps == sharps && (k.minor != 0) == minor;
}

// The keys the tracks' key events state: by the step they fall on (the
// track's step shift and the steps before them; repeats not played out),
// each key with the number of tracks that state it there; and how many
// tracks hold key events.
struct KeysStated {
    using Key = std::pair<int, bool>; // sharps, minor
    std::map<int64_t, std::vector<std::pair<Key, int>>> at;
    int tracks = 0;

    // How many tracks state the key at its step.
    int Tracks(const KeyChange& k) const
    {
        const auto here = at.find(k.time);
        if (here == at.end())
            return 0;
        for (const auto& [key, n] : here->second)
            if (key == Key{k.sharps, k.minor != 0})
                return n;
        return 0;
    }
};

KeysStated KeysOfTracks(Model& m)
{
    KeysStated stated;
    for (int i = 0; i < m.TrackCount(); ++i) {
        TrackRecord* t = m.TrackByIndex(i);
        int64_t time = t->stepShift;
        std::vector<std::pair<int64_t, KeysStated::Key>> own; // each once
        for (int32_t j = 0; j < t->eventCount; ++j) {
            const SeqEvent& e = *m.EventIfAny(t, j);
            if (IsTimed(e.kind()))
                time += e.step();
            else if (e.kind() == kKindMusicKey)
                if (const std::pair<int64_t, KeysStated::Key> key{time, {e.keySharps(), e.keyMinor() != 0}};
                    std::find(own.begin(), own.end(), key) == own.end())
                    own.push_back(key);
        }
        if (!own.empty())
            ++stated.tracks;
        for (const std::pair<int64_t, KeysStated::Key>& one : own) {
            std::vector<std::pair<KeysStated::Key, int>>& keys = stated.at[one.first];
            const KeysStated::Key key = one.second;
            auto it = std::find_if(keys.begin(), keys.end(), [&key](const auto& x) { return x.first == key; });
            if (it == keys.end())
                keys.emplace_back(key, 1);
            else
                ++it->second;
        }
    }
    return stated;
}

KeyPlaces PlaceKeys(Model& m)
{
    const KeysStated stated = KeysOfTracks(m);
    KeyPlaces out;
    for (const KeyChange& k : m.song.keys) {
        const int n = stated.Tracks(k);
        if (n == 0) {
            out.withMetres.push_back(k);
        } else if (n == stated.tracks && stated.at.at(k.time).size() == 1) {
            out.withMetres.push_back(k);
            out.leftOfTracks.push_back(k);
        }
    }
    return out;
}

// Metres and keys in time order, the key first where both fall together.
std::vector<TimedMeta> MetreAndKeyMetas(const std::vector<MetreChange>& metres, const std::vector<KeyChange>& keys)
{
    std::vector<TimedMeta> v;
    for (const KeyChange& k : keys)
        v.push_back({k.time, true, k, MetreChange{}});
    for (const MetreChange& mc : metres)
        v.push_back({mc.time, false, KeyChange{}, mc});
    std::stable_sort(v.begin(), v.end(), [](const TimedMeta& x, const TimedMeta& y) {
        if (x.time != y.time)
            return x.time < y.time;
        return x.key && !y.key;
    });
    return v;
}

} // namespace

void SayKeysHeldByTracks(Model& m, const char* kind)
{
    const std::vector<KeyChange>& keys = m.song.keys;
    if (keys.size() < 2)
        return;
    const KeysStated stated = KeysOfTracks(m);
    int lost = 0;
    for (size_t i = 1; i < keys.size(); ++i) {
        const bool first = keys[i].time == keys[0].time && SaysKey(keys[i], keys[0].sharps, keys[0].minor != 0);
        if (!first && stated.Tracks(keys[i]) == 0)
            ++lost;
    }
    if (lost > 0)
        m.ShowLeftOut(Format("%d key signature%s of the song %s left out : %s file holds the song's first key and "
                             "the keys in its tracks.",
                             lost, lost == 1 ? "" : "s", lost == 1 ? "is" : "are", kind));
}

namespace {

void PutTimedMeta(ChunkWriter& w, const TimedMeta& t)
{
    if (t.key)
        w.KeyMeta(t.keyChange.sharps, t.keyChange.minor != 0);
    else
        w.MetreMeta(t.metre);
}

// A note-off: a note-on of velocity 0, or, for a note that a MIDI file's
// note-off with a release velocity ended, that note-off.
void PutNoteOff(ChunkWriter& w, const PendingNoteOff& p)
{
    if (p.release >= 0)
        w.out.insert(w.out.end(), {static_cast<uint8_t>(0x80 | (p.channel & 0x0F)), p.note,
                                   static_cast<uint8_t>(p.release & 0x7F)});
    else
        w.out.insert(w.out.end(), {static_cast<uint8_t>(0x90 | (p.channel & 0x0F)), p.note, 0});
}

// A note struck while its key sounds on its channel (struck at another
// tick; whichever track struck it: one channel of the file sounds a key
// once), by the rule the walk plays by (TakeOverSoundingNote): a note that
// only carries the sounding one on goes on as one note (true: the new
// strike writes no note-on); any other strike ends the sounding note here,
// with its note-off, and is struck anew: a MIDI file holds both attacks
// (counted in `restruck`).
bool GoesOn(Model& m, ChunkWriter& w, PendingNoteOff& next, int64_t tick)
{
    std::optional<PendingNoteOff> ended;
    const bool goesOn =
        TakeOverSoundingNote(m.song.noteOffs, next, static_cast<int32_t>(tick), true, m.song.timeBase, ended);
    if (ended) {
        if (!w.Delta(tick))
            return false;
        PutNoteOff(w, *ended);
        ++w.restruck;
    }
    return goesOn;
}

// The event at the cursor of one track, when the chunk `takes` it.
bool WriteCursorEvent(Model& m, ChunkWriter& w, TrackRecord* t, Takes takes)
{
    TrackCursor& c = t->cursor;
    SeqEvent e = *m.EventIfAny(t, c.index);
    const bool tempo = e.kind() == kKindTempo;
    if (takes == Takes::kTemposOnly && IsNote(e.kind()) && e.velocity() > 0)
        w.soundsUntil = std::max<int64_t>(w.soundsUntil, static_cast<int64_t>(c.tick) + e.gate());
    if ((takes == Takes::kTemposOnly && !tempo) || (takes == Takes::kAllButTempos && tempo))
        return true;
    // A file for the score: a tempo map that plays out past the score's
    // time is refused there, not after its whole expansion.
    if (tempo && w.notesLeft && c.tick > kConvertedTickLimit) {
        w.refusal = Format("its repeats or measure references play out to longer than a score can hold (at measure %d)",
                           static_cast<int>(c.measure));
        return false;
    }
    auto emit = [&](const SeqEvent& ev) {
        const size_t mark = w.out.size();
        const int64_t lastBefore = w.last;
        if (!w.Delta(c.tick))
            return false;
        if (EventToMidi(m, w, t, ev, c.channel) == 0) {
            w.out.resize(mark); // nothing written: nor is its delta
            w.last = lastBefore;
        }
        return w.refusal.empty();
    };
    // A key the chunk with the metres states (the conductor track, or
    // format 0's one chunk) at the same time is that key change, not
    // another one.
    if (e.kind() == kKindMusicKey && w.keysStated &&
        std::any_of(w.keysStated->begin(), w.keysStated->end(), [&](const KeyChange& k) {
            return static_cast<int64_t>(k.time) == c.tick && SaysKey(k, e.keySharps(), e.keyMinor() != 0);
        }))
        return true;
    if (!IsNote(e.kind()))
        return emit(e);
    if (w.silentNotes)
        return true;
    int note = e.kind();
    uint32_t gate = e.gate();
    if (t->keyShiftOn) {
        note += t->keyShift + m.song.playBias;
        if (note < 0 || note > 127) {
            note = e.kind();
            gate = 0; // out of range: not sounded
        }
    }
    // A rest writes nothing and schedules nothing (and takes no note-off
    // over from a note that sounds).
    if (gate == 0 || e.velocity() == 0)
        return true;
    PendingNoteOff p;
    p.track = t;
    p.offTime = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(c.tick) + gate, std::numeric_limits<int32_t>::max()));
    p.port = t->port;
    p.channel = static_cast<uint8_t>(c.channel);
    p.note = static_cast<uint8_t>(note);
    p.release = e.release();
    // Notes of one key struck at the very same tick are each written, each
    // with its note-off.
    if (!GoesOn(m, w, p, c.tick)) {
        if (!w.refusal.empty())
            return false;
        if (w.notesLeft) {
            // A file for the score: refused at the first note past what the
            // score holds, not after the whole expansion is written.
            const char* past = *w.notesLeft <= 0                ? "more than 1,000,000 notes"
                               : c.tick > kConvertedTickLimit ? "longer than a score can hold"
                                                              : nullptr;
            if (past) {
                w.refusal = Format("its repeats or measure references play out to %s (at measure %d)", past,
                                   static_cast<int>(c.measure));
                return false;
            }
            --*w.notesLeft;
        }
        SeqEvent sounded = e;
        sounded.setKind(static_cast<uint8_t>(note));
        if (!emit(sounded))
            return false;
    }
    if (c.channel != 255)
        m.song.noteOffs.push_back(p);
    return true;
}

// Walks the tracks together in time: their events, the note-offs they
// schedule, the tempo steps of gradual changes and (format 0) the metre and
// key metas. One event of each track per pass, note-offs first.
bool WalkTracks(Model& m, ChunkWriter& w, const std::vector<Walked>& walked, const std::vector<TimedMeta>& metas,
                bool progress)
{
    std::vector<PendingNoteOff>& pending = m.song.noteOffs;
    pending.clear();
    std::vector<TrackRecord*> tracks;
    for (const Walked& one : walked)
        tracks.push_back(one.track);
    std::vector<std::array<uint8_t, 11>> templates(tracks.size());
    int64_t now = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < tracks.size(); ++i) {
        std::memcpy(templates[i].data(), tracks[i]->exclusiveTemplate, 11);
        m.ResetCursor(tracks[i]);
        if (!tracks[i]->cursor.end)
            now = std::min<int64_t>(now, tracks[i]->cursor.tick);
    }
    if (!metas.empty())
        now = std::min<int64_t>(now, metas.front().time);
    if (now == std::numeric_limits<int64_t>::max())
        now = 0;
    m.tempoClock = TempoClock();
    const uint32_t tb = m.song.timeBase;
    int64_t shown = 0;
    size_t mi = 0;
    bool ok = true;

    while (ok) {
        int64_t target = std::numeric_limits<int64_t>::max();
        for (TrackRecord* t : tracks)
            if (!t->cursor.end)
                target = std::min<int64_t>(target, t->cursor.tick);
        if (mi < metas.size())
            target = std::min(target, metas[mi].time);
        for (const PendingNoteOff& p : pending)
            target = std::min<int64_t>(target, p.offTime);
        if (w.soundsUntil > now)
            target = std::min(target, w.soundsUntil);
        if (target == std::numeric_limits<int64_t>::max())
            break;
        if (m.tempoClock.TempoRampActive() && target > now) {
            ++now;
            m.tempoClock.TempoRampStep();
            const uint32_t us = m.tempoClock.Microseconds();
            if (us != w.lastMicroseconds) {
                ok = w.Delta(now);
                w.MicrosecondsMeta(us);
            }
        } else {
            now = std::max(now, target);
        }
        if (progress && now - shown > 8 * static_cast<int64_t>(tb)) {
            m.ShowStatus(Format("SAVE SMF(format 0) : %ld", static_cast<long>(now)));
            shown = now;
        }
        size_t keep = 0;
        for (size_t i = 0; i < pending.size(); ++i) {
            const PendingNoteOff p = pending[i];
            if (p.offTime <= now) {
                ok = ok && w.Delta(now);
                PutNoteOff(w, p);
            } else {
                pending[keep++] = p;
            }
        }
        pending.resize(keep);
        while (ok && mi < metas.size() && metas[mi].time <= now) {
            ok = w.Delta(now);
            PutTimedMeta(w, metas[mi++]);
        }
        for (const Walked& one : walked) {
            TrackRecord* t = one.track;
            if (!ok || t->cursor.end || t->cursor.tick > now)
                continue;
            ok = WriteCursorEvent(m, w, t, one.takes);
            m.StepCursor(t, 0);
            if (t->cursor.cut) {
                w.refusal = "its repeats or measure references play out longer than a file can hold";
                ok = false;
            }
        }
        if (w.out.size() > kMaxChunk) {
            w.refusal = "its repeats or measure references play out longer than a file can hold";
            ok = false;
        }
    }
    for (size_t i = 0; i < tracks.size(); ++i)
        std::memcpy(tracks[i]->exclusiveTemplate, templates[i].data(), 11);
    pending.clear();
    m.song.pendingCount = 0;
    return ok;
}

void PutChunk(SongFileWriter& file, const std::vector<uint8_t>& bytes)
{
    uint8_t h[8] = {'M', 'T', 'r', 'k'};
    common::putBigEndian(h + 4, 4, static_cast<uint32_t>(bytes.size()));
    file.Put(h, sizeof h);
    file.Put(bytes);
    file.FlushOver(kFlushAt);
}

void PutHeader(SongFileWriter& file, int format, int tracks, uint32_t division)
{
    uint8_t h[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    common::putBigEndian(h + 8, 2, static_cast<uint32_t>(format));
    common::putBigEndian(h + 10, 2, static_cast<uint32_t>(tracks));
    common::putBigEndian(h + 12, 2, division);
    file.Put(h, sizeof h);
}

// Title, copyright, the name of the song track written as the conductor
// (`conductor`, when there is one), the memo lines, tempo and SMPTE offset
// at delta 0. A sequence file pads its fields with blanks and keeps all
// twelve memo lines whether they hold words or not: a MIDI file's texts end
// where the words do, and blank lines after the last that holds any are no
// markers of the song. The header text is the signature of the file the song came from,
// not a copyright of the song: only a copyright read from a MIDI file (the
// second text) is written as one.
bool PutSongMetas(Model& m, ChunkWriter& w, const TrackRecord* conductor = nullptr)
{
    const SongData& s = m.song;
    const std::string_view title = TrimmedField(s.title, 64);
    w.Delta(0);
    w.TextMeta(0x01, title.data(), title.size());
    if (const std::string_view second = TrimmedField(s.secondText, 64); !second.empty()) {
        w.Delta(0);
        w.TextMeta(0x02, second.data(), second.size());
    }
    if (const std::string_view name = conductor ? TrimmedField(conductor->memo, 36) : std::string_view();
        !name.empty()) {
        w.Delta(0);
        w.TextMeta(0x03, name.data(), name.size());
    }
    size_t lines = std::size(s.memo);
    while (lines > 0 && TrimmedField(s.memo[lines - 1], 30).empty())
        --lines;
    for (size_t i = 0; i < lines; ++i) {
        const std::string_view line = TrimmedField(s.memo[i], 30);
        w.Delta(0);
        w.TextMeta(0x06, line.data(), line.size());
    }
    w.Delta(0);
    if (!w.TempoMeta(m))
        return false;
    w.Delta(0);
    w.SmpteMeta(s.smpte);
    return true;
}

// A repeat without end (count 0) would play on for ever: the file plays it
// once, as the editor's walk in a file does. Every note of the song is
// there; what the file cannot hold is the endless playing on, which is said.
// Counted over the repeats that close (an end without an open start is
// passed over; a sixth start drops the outermost) and take time.
void SayEndlessRepeats(Model& m, const std::vector<TrackRecord*>& tracks)
{
    int64_t endless = 0;
    for (TrackRecord* t : tracks) {
        std::vector<bool> open; // each open repeat, innermost last: whether time passes in it
        for (int32_t i = 0; i < t->eventCount; ++i) {
            const SeqEvent& e = *m.EventIfAny(t, i);
            const uint8_t k = e.kind();
            if (k == kKindRepeatStart) {
                if (open.size() == static_cast<size_t>(kRepeatLevels))
                    open.erase(open.begin());
                open.push_back(false);
            } else if (k == kKindRepeatEnd && !open.empty()) {
                if (e.step() == 0 && open.back())
                    ++endless;
                const bool timed = open.back();
                open.pop_back();
                if (timed && !open.empty())
                    open.back() = true;
            } else if (IsTimed(k) && e.step() > 0 && !open.empty()) {
                open.back() = true;
            }
        }
    }
    if (endless > 0)
        m.NoteApproximation(Format("%lld repeat%s without end %s played once : a MIDI file cannot repeat without end.",
                                   static_cast<long long>(endless), endless == 1 ? "" : "s",
                                   endless == 1 ? "is" : "are"));
}

// Whether a track holds a tempo change (which the conductor chunk takes).
bool HoldsTempoChanges(Model& m, TrackRecord* t)
{
    for (int32_t j = 0; j < t->eventCount; ++j)
        if (m.EventIfAny(t, j)->kind() == kKindTempo)
            return true;
    return false;
}

// Says the notes struck again while their key sounded, which end there.
void SayRestruck(Model& m, int64_t restruck)
{
    if (restruck > 0)
        m.NoteApproximation(Format("%lld note%s end%s where %s key is struck again while %s sound%s.",
                                   static_cast<long long>(restruck), restruck == 1 ? "" : "s",
                                   restruck == 1 ? "s" : "", restruck == 1 ? "its" : "their",
                                   restruck == 1 ? "it" : "they", restruck == 1 ? "s" : ""));
}

// The conductor chunk of format 1: the song's values, its metres and keys,
// the tempo map (the tempo changes of every track) and the song track
// `conductor` written as the conductor, when there is one; it ends where the
// MIDI file the song was read from ended, or later. `notesLeft`, when
// given, bounds the walk to the score's time. False with `w.refusal` (an
// empty chunk: the song's values were refused).
bool PutConductorChunk(Model& m, SongFileWriter& file, TrackRecord* conductor, const KeyPlaces& keys,
                       const std::vector<MetreChange>& metres, int64_t* notesLeft, ChunkWriter& w)
{
    w.keysStated = &keys.leftOfTracks;
    w.everyTempoOf = conductor;
    if (!PutSongMetas(m, w, conductor)) {
        w.out.clear();
        return false;
    }
    w.notesLeft = notesLeft;
    std::vector<Walked> walked;
    for (int i = 0; i < m.TrackCount(); ++i) {
        TrackRecord* t = m.TrackByIndex(i);
        if (t == conductor)
            walked.push_back({t, Takes::kAll});
        else if (HoldsTempoChanges(m, t))
            walked.push_back({t, Takes::kTemposOnly});
    }
    if (!WalkTracks(m, w, walked, MetreAndKeyMetas(metres, keys.withMetres), false))
        return false;
    w.Delta(std::max(w.last, m.FileEndKept()));
    w.EndOfTrack();
    PutChunk(file, w.out);
    return true;
}

// The chunk of one song track in format 1: its name, port and events but
// its tempo changes. A muted track of a file to play is heard without its
// notes, its commands still play. False with `w.refusal`.
bool PutTrackChunk(Model& m, SongFileWriter& file, TrackRecord* t, const KeyPlaces& keys, SmfPurpose purpose,
                   int64_t* notesLeft, ChunkWriter& w)
{
    w.notesLeft = notesLeft;
    w.keysStated = &keys.leftOfTracks;
    w.silentNotes = purpose == SmfPurpose::kPlay && t->mute == 1;
    w.Delta(0);
    const std::string_view name = TrimmedField(t->memo, 36);
    w.TextMeta(0x03, name.data(), name.size());
    w.Delta(0);
    w.PortMeta(t->port);
    if (!WalkTracks(m, w, {{t, Takes::kAllButTempos}}, {}, false))
        return false;
    w.Delta(w.last);
    w.EndOfTrack();
    PutChunk(file, w.out);
    return true;
}

int Refuse(const ChunkWriter& w, std::string* refusal, const std::string& where)
{
    if (refusal)
        *refusal = where.empty() ? w.refusal : where + ": " + w.refusal;
    return 0;
}

} // namespace

int WriteSmfFormat1(Model& m, SongFileWriter& file, std::string* refusal, SmfPurpose purpose)
{
    const int n = m.TrackCount();
    // The song's first track, when it holds a conductor's events only, is
    // written as the conductor: a conversion of this file gives it back.
    TrackRecord* conductor = n > 0 && HoldsAConductorsEventsOnly(m, m.TrackByIndex(0)) ? m.TrackByIndex(0) : nullptr;
    const int first = conductor ? 1 : 0;
    PutHeader(file, 1, n - first + 1, m.song.timeBase);
    const KeyPlaces keys = PlaceKeys(m);
    const std::vector<std::pair<int64_t, int64_t>> measures = MeasuresOfSong(m);
    const std::vector<MetreChange> metres = MetresToWrite(m, measures);
    int64_t restruck = 0;
    int64_t notesLeft = kConvertedNoteLimit;
    int64_t* bound = purpose == SmfPurpose::kConvert ? &notesLeft : nullptr;
    {
        ChunkWriter w;
        if (!PutConductorChunk(m, file, conductor, keys, metres, bound, w))
            return Refuse(w, refusal, w.out.empty() ? "" : "the tempo map");
        restruck += w.restruck;
    }
    for (int i = first; i < n; ++i) {
        m.ShowStatus(Format("SAVE SMF(format 1) : %2d / %2d tracks", i + 1, n));
        ChunkWriter w;
        if (!PutTrackChunk(m, file, m.TrackByIndex(i), keys, purpose, bound, w))
            return Refuse(w, refusal, Format("track %d", i + 1));
        restruck += w.restruck;
        if (file.Failed())
            return 0;
    }
    if (file.Failed())
        return 0;
    std::vector<TrackRecord*> tracks;
    for (int i = 0; i < n; ++i)
        tracks.push_back(m.TrackByIndex(i));
    SayEndlessRepeats(m, tracks);
    SayRestruck(m, restruck);
    if (m.song.metres.size() >= 2)
        SayCutMeasures(m, CompareMetres(m, measures, metres));
    return 1;
}

int WriteSmfFormat0(Model& m, SongFileWriter& file, int port, std::string* refusal)
{
    PutHeader(file, 0, 1, m.song.timeBase);
    ChunkWriter w;
    if (!PutSongMetas(m, w))
        return Refuse(w, refusal, "");
    w.Delta(0);
    w.PortMeta(port);
    std::vector<TrackRecord*> tracks;
    std::vector<Walked> walked;
    for (int i = 0; i < m.TrackCount(); ++i)
        if (m.TrackByIndex(i)->port == port) {
            tracks.push_back(m.TrackByIndex(i));
            walked.push_back({m.TrackByIndex(i), Takes::kAll});
        }
    // One chunk holds every track: the song's keys are said once each.
    w.keysStated = &m.song.keys;
    if (!WalkTracks(m, w, walked, MetreAndKeyMetas(MetresToWrite(m, MeasuresOfSong(m)), m.song.keys), true))
        return Refuse(w, refusal, "");
    w.Delta(std::max(w.last, m.FileEndKept()));
    w.EndOfTrack();
    PutChunk(file, w.out);
    if (file.Failed())
        return 0;
    SayEndlessRepeats(m, tracks);
    SayRestruck(m, w.restruck);
    return 1;
}

int WriteSmfSong(Model& m, SongFileWriter& file, int format, int port, std::string* refusal)
{
    return format == 0 ? WriteSmfFormat0(m, file, port, refusal) : WriteSmfFormat1(m, file, refusal);
}

} // namespace tonepad
