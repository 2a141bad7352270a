#include "read/smfread.h"

#include "common/scorelimits.h"
#include "common/smfjudge.h"
#include "common/smfmeta.h"
#include "common/smfnum.h"
#include "common/smftempo.h"
#include "common/smftoken.h"
#include "model/measuretext.h"
#include "model/miditext.h"
#include "model/notes.h"
#include "read/state.h"
#include "read/textscan.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------
// Instrument names

const char* const kProgramNames[128] = {
    "Piano 1",          "Piano 2",         "Piano 3",          "Honky-tonk Piano", "E. Piano 1",
    "E. Piano 2",       "Harpsichord",     "Clavinet",         "Celesta",          "Glockenspiel",
    "Music Box",        "Vibraphone",      "Marimba",          "Xylophone",        "Tubular Bell",
    "Santur",           "Organ 1",         "Organ 2",          "Organ 3",          "Church Organ 1",
    "Reed Organ",       "Accordion",       "Harmonica",        "Bandneon",         "Gutt Guitar",
    "Acoustic Guitar",  "Jazz Guitar",     "Clean Guitar",     "Muted Guitar",     "Overdrive Guitar",
    "Distortion Gtr.",  "Guitar Harmonics", "Acoustic Bass",   "Fingered Bass",    "Picked Bass",
    "Fretless Bass",    "Slap Bass 1",     "Slap Bass 2",      "Synth Bass 1",     "Synth Bass 2",
    "Violin",           "Viola",           "Cello",            "Contrabass",       "Tremolo Strings",
    "Pizzicato Str.",   "Harp",            "Timpani",          "Strings",          "Slow Strings",
    "Synth Strings 1",  "Synth Strings 2", "Choir Aahs",       "Voice Oohs",       "SynVox",
    "Orchestra Hit",    "Trumpet",         "Trombone",         "Tuba",             "Muted Trumpet",
    "French Horn",      "Brass 1",         "Synth Brass 1",    "Synth Brass 2",    "Soprano Sax",
    "Alto Sax",         "Tenor Sax",       "Baritone Sax",     "Oboe",             "English Horn",
    "Bassoon",          "Clarinet",        "Piccolo",          "Flute",            "Recorder",
    "Pan Flute",        "Bottle Blow",     "Shakuhachi",       "Whistle",          "Ocarina",
    "Square Wave",      "Saw Wave",        "Syn. Calliope",    "Chiffer Lead",     "Charang",
    "Solo Vox",         "5th Saw Wave",    "Bass & Lead",      "Fantasia",         "Warm Pad",
    "Polysynth",        "Space Voice",     "Bowed Glass",      "Metal Pad",        "Halo Pad",
    "Sweep Pad",        "Ice Rain",        "Soundtrack",       "Crystal",          "Atmosphere",
    "Brightness",       "Goblin",          "Echo Drops",       "Star Theme",       "Sitar",
    "Banjo",            "Shamisen",        "Koto",             "Kalimba",          "Bag Pipe",
    "Fiddle",           "Shanai",          "Tinkle Bell",      "Agogo",            "Steel Drums",
    "Woodblock",        "Taiko",           "Melo Tom 1",       "Synth Drum",       "Reverse Cymbal",
    "Fret Noise",       "Breath Noise",    "Seashore",         "Bird",             "Telephone 1",
    "Helicopter",       "Applause",        "Gun Shot",
};
static_assert(sizeof kProgramNames / sizeof kProgramNames[0] == 128);

const char* drumSetName(int program)
{
    switch (program) {
    case 8: return "Room Set";
    case 16: return "Power Set";
    case 24: return "Electronic Set";
    case 25: return "TR-808 Set";
    case 32: return "Jazz Set";
    case 40: return "Brush Set";
    case 48: return "Orchestra Set";
    case 56: return "SFX Set";
    case 127: return "CM-64/32L Set";
    default: return "Drums";
    }
}

// ---------------------------------------------------------------------------
// Messages

const char* const kCaptionReader = "CheckTrackBlock";
// 無効なノートＯＦＦ情報があります。
const char* const kMsgInvalidNoteOff = "\x96\xb3\x8c\xf8\x82\xc8\x83\x6d\x81\x5b\x83\x67\x82\x6e\x82\x65\x82\x65"
                                       "\x8f\xee\x95\xf1\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"
                                       "\nTrk.%d Ch.%d T(%lx) N(%d) L(%d)";
// 段目, 非表示
const char* const kDanMe = "\x92\x69\x96\xda";
const char* const kHidden = "\x94\xf1\x95\x5c\x8e\xa6";

// ---------------------------------------------------------------------------
// Bounds of what a song may cost

constexpr long long kMaxTick = common::kScoreMaxTick;
constexpr long long kMaxSongNotes = common::kScoreMaxNotes;
// Warning boxes per song (invalid note-offs, unexpected events).
constexpr int kMaxWarnings = 20;
// Length of a measure's lyric or chord text for one row: what the settings
// text made from the song keeps of it (kRowTextRoom), so that the rest of a
// longer text is told where it is cut.
constexpr size_t kMaxMeasureText = kRowTextRoom;
// What is read of one text meta event: far more than a measure's text keeps,
// so that a longer text is cut and said where the measure's text ends.
constexpr uint32_t kMetaTextRoom = 4096;
// Time or key signatures of one song: far more than any song has (each one
// added costs a walk through those before it).
constexpr int kMaxSignatures = 1000;
// The report of an unexpected event goes into a buffer of this many bytes.
constexpr size_t kReportBuffer = 256;

int clampInt(long long v, int lo, int hi)
{
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

bool hasSettingsText(SvxReadState* e)
{
    return e->midiText && e->midiText->GetText() != nullptr;
}

// `text` without the lead bytes that begin no character: one at its end, or
// before a byte that is no trail byte. Such a byte would take the byte after
// it, the separator of the next syllable or word put after it in a
// measure's text, and shows nothing of its own.
std::string wholeCharacters(std::string_view text)
{
    auto isTrail = [](unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsLeadByteChar(c)) {
            out += text[i];
        } else if (i + 1 < text.size() && isTrail(static_cast<unsigned char>(text[i + 1]))) {
            out += text[i];
            out += text[++i];
        }
    }
    return out;
}

// The measure (from 0) of a tick while the song is read: by its metres, or
// in 4/4 before it has one.
int measureWhileReading(SvxReadState* e, long long tick)
{
    const Song* song = SongOf(e);
    if (song && song->meterCount > 0)
        return TickToMeasure(e, static_cast<int>(tick)).measure;
    const int whole = TicksOf(e, 1);
    return whole > 0 ? static_cast<int>(tick / whole) : 0;
}

// Counts search steps; false (after one message per song) when the song has
// cost more than any real song does. The message says where the song was
// cut: every later event of that track and every later track is left out.
bool spend(SvxReadState* e, long long steps)
{
    SmfReaderState& g = e->reader;
    g.work += steps;
    if (g.work <= e->readerWorkBudget)
        return true;
    if (!g.reportedTooLarge) {
        g.reportedTooLarge = true;
        LeftOut notice;
        notice.kind = ScoreLimit::SongSize;
        notice.track = g.readingTrack;
        notice.measure = notice.track >= 0 ? measureWhileReading(e, g.readingTick) + 1 : 0;
        TellLeftOut(e, notice);
    }
    return false;
}

// A warning box, at most kMaxWarnings per song.
void warn(SvxReadState* e, const std::string& text, const char* caption)
{
    SmfReaderState& g = e->reader;
    if (g.warnings >= kMaxWarnings)
        return;
    ++g.warnings;
    nError(e, text, caption);
}

// Copies a text into a fixed field of `size` bytes, cut at a character
// boundary; the bytes of the text kept.
size_t setField(char* field, size_t size, std::string_view text)
{
    const std::string cut = platform::Cp932Cut(text, size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, cut.data(), cut.size());
    return cut.size();
}

// A number as "%d" scans it: blanks, a sign, at least one digit. False
// without digits.
bool scanInt(const char*& p, int& value)
{
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
        n = std::min<long long>(n * 10 + (*p - '0'), INT_MAX);
        ++p;
    }
    value = static_cast<int>(negative ? -n : n);
    return true;
}

int channelSlot(int channel)
{
    if (channel >= 1 && channel <= 16)
        return channel - 1;
    return channel == 255 ? 16 : -1;
}

constexpr int kSlots = 17;

// ---------------------------------------------------------------------------
// One chunk

struct ChannelState {
    int volume = 100;      // CC 7
    int expression = 127;  // CC 11
    int rpnMsb = -1;       // CC 101
    int rpnLsb = -1;       // CC 100
    int bendRange = 0;     // semitones
    int bend = 0;          // whole semitones
};

class ChunkReader {
public:
    ChunkReader(SvxReadState* e, SmfStream& s, Track* t)
        : e_(e), g(e->reader), song_(SongOf(e)), s_(s), t_(t), byKey_(kSlots * 128), keyChanges_(kSlots * 128),
          passedRuns_(kSlots * 128), sounding_(kSlots)
    {
        index_ = 0;
        for (Track* p = e->system->tracks; p && p != t; p = p->next)
            ++index_;
        // The tracks that share a format-0 file's first chunk keep one
        // channel each; a chunk of its own (any track of a format-1 file,
        // and one that follows a format-0 file's first chunk) is read whole.
        format0_ = song_->format == 0 && index_ < kFormat0Tracks;
        ownChunk_ = song_->format == 1 || (song_->format == 0 && !format0_);
        hasText_ = hasSettingsText(e);
        const int range = song_->settings.wheelRange & 0xFFFF;
        for (ChannelState& c : ch_)
            c.bendRange = range;
        // The notes the track already holds (a second chunk read into it).
        for (Note* n = t->notes; n; n = n->next) {
            last_ = n;
            track(n);
        }
        spend(e_, t->note_count);
    }

    int run()
    {
        uint8_t tag[4];
        s_.ReadBytes(tag, sizeof tag);
        xfChunk_ = std::memcmp(tag, "XFIH", 4) == 0 || std::memcmp(tag, "XFKM", 4) == 0;
        if (std::memcmp(tag, "MTrk", 4) != 0 && !xfChunk_)
            return tag[3];
        s_.Skip(4);
        g.readingTrack = index_;
        while (!s_.AtEnd() && !ended_ && !stopped_) {
            g.readingTick = now_;
            if (!spend(e_, 1))
                break;
            const uint32_t delta = s_.ReadVarLen();
            const long long next = now_ + static_cast<long long>(delta) * g.divisionFactor;
            if (next > kMaxTick) {
                passLastTick();
                break;
            }
            now_ = next;
            g.readingTick = now_;
            int32_t* open = e_->syncTimes[std::clamp(e_->syncTimeCount, 0, 99)];
            if (now_ > open[0])
                open[0] = static_cast<int32_t>(now_);
            // A track cut short ends with the delta time of the event that
            // could not be read: no event follows.
            if (s_.AtEnd())
                break;
            const int status = s_.Get(0);
            if (status == 0xFF)
                meta();
            else if (xfChunk_)
                skipEvent(); // an XF chunk holds texts (the rest is said left out)
            else if (status >= 0xF0)
                sysex();
            else
                channelMessage();
        }
        compareOwnKeys();
        return ended_ ? 0 : s_.Last();
    }

private:
    // The track runs on past the latest tick a score holds: the notes still
    // sounding end there and the rest of the chunk is left out, said with
    // where (a chunk that holds no more than its end event loses nothing).
    void passLastTick()
    {
        constexpr size_t kEndEvent = 3; // FF 2F 00
        if (s_.Size() - std::min(s_.Position(), s_.Size()) <= kEndEvent)
            return;
        for (std::vector<Note*>& notes : sounding_)
            for (Note* n : notes)
                if (n->len <= 0 && n->tick < kMaxTick)
                    setLength(n, kMaxTick - n->tick);
        LeftOut notice;
        notice.kind = ScoreLimit::LastTick;
        notice.track = index_;
        notice.measure = measureWhileReading(e_, kMaxTick) + 1;
        TellLeftOut(e_, notice);
    }

    // ---- Indexes of the track's notes ----

    size_t keyIndex(const Note* n) const
    {
        return static_cast<size_t>(channelSlot(n->channel)) * 128 + (n->pitch & 127);
    }

    std::vector<Note*>& keyList(const Note* n) { return byKey_[keyIndex(n)]; }

    // Sets the length of a note of the index, counting it as a change of its
    // key's notes when it is one.
    void setLength(Note* f, long long length)
    {
        const int value = clampInt(length, INT_MIN, INT_MAX);
        if (value == f->len)
            return;
        f->len = value;
        if (channelSlot(f->channel) >= 0)
            ++keyChanges_[keyIndex(f)];
    }

    static void insertSorted(std::vector<Note*>& v, Note* n)
    {
        if (v.empty() || v.back()->tick <= n->tick) {
            v.push_back(n);
            return;
        }
        auto at = std::upper_bound(v.begin(), v.end(), n->tick, [](int tick, const Note* x) { return tick < x->tick; });
        v.insert(at, n);
    }

    static void removeFrom(std::vector<Note*>& v, Note* n)
    {
        auto it = std::find(v.begin(), v.end(), n);
        if (it != v.end())
            v.erase(it);
    }

    void track(Note* n)
    {
        const int slot = channelSlot(n->channel);
        if (slot < 0)
            return;
        std::vector<Note*>& list = keyList(n);
        // A note added after the key's others moves none of them.
        if (!list.empty() && list.back()->tick > n->tick)
            ++keyChanges_[keyIndex(n)];
        insertSorted(list, n);
        if (n->len <= 0)
            insertSorted(sounding_[static_cast<size_t>(slot)], n);
    }

    // The notes of a channel that still sound (length 0 or less), in list
    // order; notes that ended since are dropped from the index.
    std::vector<Note*>& soundingOn(int channel)
    {
        std::vector<Note*>& v = sounding_[static_cast<size_t>(channelSlot(channel))];
        spend(e_, static_cast<long long>(v.size()));
        v.erase(std::remove_if(v.begin(), v.end(), [](const Note* n) { return n->len > 0; }), v.end());
        return v;
    }

    // The note's index in the track, counted back from the last note.
    int indexOf(Note* n)
    {
        int steps = 0;
        for (Note* p = last_; p; p = p->prev, ++steps) {
            if (p == n) {
                spend(e_, steps);
                return t_->note_count - 1 - steps;
            }
        }
        spend(e_, steps);
        return -1;
    }

    // Inserts a note; its index, or -1 when it could not be had.
    int add(const Note& note, Note** out = nullptr)
    {
        if (g.notes >= kMaxSongNotes) {
            spend(e_, e_->readerWorkBudget); // stops the song with its message
            stopped_ = true;
            return -1;
        }
        Note* n = nullptr;
        const int index = InsertNote(e_, t_, -1, &note, &n);
        if (index < 0) {
            // Out of memory: the message is shown; the chunk is abandoned.
            stopped_ = true;
            return -1;
        }
        ++g.notes;
        if (!n->next)
            last_ = n;
        track(n);
        if (out)
            *out = n;
        return index;
    }

    void remove(Note* n)
    {
        const int index = indexOf(n);
        if (index < 0)
            return;
        const int slot = channelSlot(n->channel);
        if (slot >= 0) {
            removeFrom(keyList(n), n);
            ++keyChanges_[keyIndex(n)];
            removeFrom(sounding_[static_cast<size_t>(slot)], n);
        }
        if (n == last_)
            last_ = n->prev;
        DeleteNote(e_, t_, index, n);
        // The reader still appends in time order: the last note is where the
        // next one goes.
        if (last_ && !last_->next) {
            e_->system->insertTrack = t_;
            e_->system->insertNote = last_;
            e_->system->insertIndex = t_->note_count - 1;
        }
    }

    // ---- Events ----

    int volumeFactor(int c) const { return std::min(127, ch_[c].volume * ch_[c].expression / 127); }

    void channelMessage()
    {
        bool taken = false;
        const int status = running_.statusOf(static_cast<uint8_t>(s_.Get(0)), taken);
        if (taken)
            s_.Get(1);
        const int c = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80:
        case 0x90: {
            const int key = s_.Get(1);
            int velocity = s_.Get(1);
            if ((status & 0xF0) == 0x80)
                velocity = 0;
            noteEvent(c, std::min(key, 127), std::min(velocity, 127));
            break;
        }
        case 0xA0:
            s_.Skip(2);
            break;
        case 0xB0: {
            const int controller = s_.Get(1);
            const int value = s_.Get(1);
            control(c, controller, std::min(value, 127));
            break;
        }
        case 0xC0:
            program(c, s_.Get(1));
            break;
        case 0xD0:
            s_.Skip(1);
            break;
        case 0xE0: {
            const int lsb = s_.Get(1);
            const int msb = s_.Get(1);
            bend(c, lsb, msb);
            break;
        }
        default:
            break;
        }
    }

    void noteEvent(int c, int key, int velocity)
    {
        choking_ = vibrato_ = false;
        // A format-0 track keeps only its own channel: the other channels'
        // notes leave it as they found it.
        if (format0_ && c != index_)
            return;
        Note n{};
        n.tick = static_cast<int32_t>(now_);
        n.red = static_cast<uint8_t>(t_->color & 0xFF);
        n.green = static_cast<uint8_t>((t_->color >> 8) & 0xFF);
        n.blue = static_cast<uint8_t>((t_->color >> 16) & 0xFF);
        n.volume = static_cast<uint8_t>(volumeFactor(c));
        n.channel = static_cast<uint8_t>(c + 1);
        n.pitch = static_cast<uint8_t>(key);
        n.velocity = static_cast<uint8_t>(velocity);
        n.bend = static_cast<uint8_t>(static_cast<int8_t>(ch_[c].bend));
        n.step = static_cast<int8_t>(position_);
        n.tail = static_cast<int16_t>(std::clamp(e_->lineInterval * 7 / 2, -32768, 32767));
        if (velocity > 0) {
            setPosition(n);
        } else {
            // A note-off only ends a note: its own place in the measures is
            // never looked at, but the work of finding it is counted alike,
            // so that a song is cut at the same event whichever it is.
            chargePosition();
        }
        if (t_->pianoMode) {
            if (IsRhythmChannel(e_, c + 1))
                t_->pianoMode = 0;
            else if (key < g.splitPoint)
                n.channel = 255;
        }
        if (t_->dan_no == -1)
            return;
        if (velocity > 0)
            countOnset(n);
        pair(n);
    }

    // The note starts of the chunk's current measure, counted for the
    // chord names that go on them.
    void countOnset(const Note& n)
    {
        if (onsets_.measure != n.measure)
            onsets_ = {n.measure, 0, -1};
        if (onsets_.lastTick != n.tick) {
            ++onsets_.count;
            onsets_.lastTick = n.tick;
        }
    }

    // How many distinct note starts of the chunk lie in measure m before now.
    int onsetsBefore(int m) const
    {
        if (onsets_.measure != m)
            return 0;
        return onsets_.lastTick == now_ ? onsets_.count - 1 : onsets_.count;
    }

    // A run of notes of one key (list[low] to list[high]) that a note-off
    // walked over and left as they were: sounding, of no length, untied, all
    // at one tick (a chord whose key is struck again and again leaves all
    // but its last note of the key so). A later note-off that reaches it at
    // that tick passes it at once while no note of the key has changed.
    struct PassedRun {
        bool valid = false;
        size_t low = 0;
        size_t high = 0;
        int tick = 0;
        uint64_t changes = 0; // the key's count of changes when it was passed
    };

    // Whether a note-off walking back at list[j] with `when` may pass the
    // key's run at once: the walk would look at each note only to leave it
    // as it is, count a step and tell nothing (the warnings have all been
    // shown or are off), and the steps are within the bound.
    bool passAtOnce(size_t key, size_t j, long long when) const
    {
        const PassedRun& r = passedRuns_[key];
        return e_->readerPassesRunsAtOnce && r.valid && r.changes == keyChanges_[key] && r.high == j &&
               r.tick == when && (!song_->settings.errorCheck || g.warnings >= kMaxWarnings) &&
               g.work + static_cast<long long>(r.high - r.low + 1) <= e_->readerWorkBudget;
    }

    // Pairs a note-on or note-off with the notes of its key and channel.
    void pair(Note& n)
    {
        if (channelSlot(n.channel) < 0)
            return;
        const size_t key = keyIndex(&n);
        std::vector<Note*>& list = byKey_[key];
        if (list.empty()) {
            if (n.velocity > 0)
                add(n);
            return;
        }
        const int threshold = song_->settings.crescendo;
        long long when = n.tick; // the note-off's tick; moves back along a chain of overlapping notes
        bool first = true;
        bool struckNow = false; // the note-off came at the tick of a strike it does not end
        // The notes this walk passes and leaves as they were, from list[low]
        // to list[high]: kept for the next note-off before anything of the
        // key changes.
        PassedRun passing;
        auto keepPassed = [&] {
            if (passing.valid && passing.high > passing.low) {
                passing.changes = keyChanges_[key];
                passedRuns_[key] = passing;
            }
            passing.valid = false;
        };
        for (size_t j = list.size(); j-- > 0;) {
            if (n.velocity == 0 && passAtOnce(key, j, when)) {
                const PassedRun& r = passedRuns_[key];
                spend(e_, static_cast<long long>(r.high - r.low + 1));
                if (!passing.valid)
                    passing = r;
                passing.low = r.low;
                first = false;
                struckNow = true; // each note of the run is a strike at this tick
                j = r.low;
                continue;
            }
            if (!spend(e_, 1)) {
                keepPassed();
                return;
            }
            Note* f = list[j];
            const bool leftAsItIs = n.velocity == 0 && f->len == 0 && f->tie == 0 && f->tick == when;
            if (leftAsItIs) {
                if (!passing.valid || passing.low != j + 1) {
                    keepPassed();
                    passing = PassedRun{true, j, j, f->tick, 0};
                }
                passing.low = j;
            } else {
                keepPassed();
            }
            if (f->len <= 0) {
                if (n.velocity > 0) {
                    // A repeated note-on on a sounding key.
                    const int now = n.volume * n.velocity / 127;
                    const int before = f->velocity * f->volume / 127;
                    if (now >= before + threshold)
                        f->flags |= kNoteCrescendo;
                    else if (now <= before - threshold)
                        f->flags |= kNoteDecrescendo;
                    else
                        add(n);
                    return;
                }
                setLength(f, when - f->tick);
                if (f->len != 0)
                    return;
                if (f->tie != 0) {
                    remove(f); // a bend piece that never sounded
                    return;
                }
                invalidNoteOff(f);
                first = false;
                struckNow = true;
                continue;
            }
            if (n.velocity > 0) {
                add(n);
                return;
            }
            // A note-off for which no note sounds: the latest note of the key
            // ends here, and an earlier note still sounding under it ends
            // where the later one starts. A note that had ended before the
            // later one began keeps its length. A note-off at the tick of a
            // new strike is owed to an earlier note still sounding under the
            // ended ones, if any: it ends where the later one starts, and
            // the new strike sounds on to a note-off of its own.
            if (!first && static_cast<long long>(f->tick) + f->len < when) {
                if (!struckNow)
                    return;
                when = f->tick;
                continue;
            }
            invalidNoteOff(f);
            setLength(f, when - f->tick);
            when = f->tick;
            first = false;
        }
        keepPassed();
    }

    void invalidNoteOff(const Note* f)
    {
        if (!song_->settings.errorCheck)
            return;
        char text[512];
        std::snprintf(text, sizeof text, kMsgInvalidNoteOff, GetCurrentTrackIndex(e_), f->channel,
                      static_cast<unsigned long>(static_cast<uint32_t>(f->tick)), f->pitch, f->len);
        warn(e_, text, kCaptionAbort);
    }

    void control(int c, int controller, int value)
    {
        ChannelState& k = ch_[c];
        if (controller == 101) {
            k.rpnMsb = value;
        } else if (controller == 100) {
            k.rpnLsb = value;
        } else if (controller == 6 && k.rpnMsb == 0 && k.rpnLsb == 0) {
            k.bendRange = value;
        } else if (controller == 7 || controller == 11) {
            (controller == 7 ? k.volume : k.expression) = value;
            const int factor = volumeFactor(c);
            const int threshold = song_->settings.crescendo;
            for (Note* f : soundingOn(c + 1)) {
                if (f->tick == now_)
                    f->volume = static_cast<uint8_t>(factor);
                else if (factor >= f->volume + threshold)
                    f->flags |= kNoteCrescendo;
                else if (factor <= f->volume - threshold)
                    f->flags |= kNoteDecrescendo;
            }
        } else {
            k.rpnMsb = -1;
            k.rpnLsb = -1;
        }
    }

    void program(int c, int p)
    {
        if (!ownChunk_ && index_ != c)
            return;
        const char* name = GetProgramName(IsRhythmChannel(e_, c + 1) ? 9 : 0, p);
        if (!t_->name[0])
            setField(t_->name, sizeof t_->name, name);
        else if (!t_->name2[0])
            setField(t_->name2, sizeof t_->name2, name);
    }

    void bend(int c, int lsb, int msb)
    {
        if (IsRhythmChannel(e_, c + 1))
            return;
        // The range divides 8192 into eighths of a semitone: beyond 1024
        // semitones there are no eighths left to count.
        const int r = std::clamp(ch_[c].bendRange, 0, 1024);
        int raw = 0;
        if (r != 0) {
            const int divisor = (8192 / r) / 8;
            raw = divisor > 0 ? (msb * 128 + lsb) / divisor : 0;
        }
        const int fraction = raw % 8;
        vibrato_ = fraction == 1 || fraction == 6;
        choking_ = fraction >= 2 && fraction <= 5;
        const int b = std::clamp((raw + 4) / 8 - r, -128, 127);
        ch_[c].bend = b;
        if (t_->dan_no == -1 || (format0_ && c != index_))
            return;
        const std::vector<Note*> notes = soundingOn(c + 1);
        for (auto it = notes.rbegin(); it != notes.rend() && !stopped_; ++it) {
            if (!spend(e_, 1))
                return;
            Note* f = *it;
            if (f->tick == now_) {
                f->bend = static_cast<uint8_t>(static_cast<int8_t>(b));
            } else if (static_cast<int8_t>(f->bend) == b) {
                if (choking_)
                    f->flags |= kNoteChoking;
                else if (vibrato_)
                    f->flags |= kNoteVibrato;
            } else {
                // The note is cut here and goes on as a tied piece at the new pitch.
                const int at = indexOf(f);
                if (at < 0)
                    continue;
                setLength(f, now_ - f->tick);
                f->flags &= static_cast<uint16_t>(~kNoteVibrato);
                Note piece = *f;
                piece.next = piece.prev = nullptr;
                piece.tick = static_cast<int32_t>(now_);
                piece.len = 0;
                piece.bend = static_cast<uint8_t>(static_cast<int8_t>(b));
                if (choking_)
                    piece.flags |= kNoteChoking;
                else
                    piece.flags &= static_cast<uint16_t>(~kNoteChoking);
                setPosition(piece);
                Note* added = nullptr;
                const int r2 = add(piece, &added);
                if (r2 < 0)
                    return;
                added->tie = at - r2;
            }
        }
    }

    // Passes over a channel message or an exclusive.
    void skipEvent()
    {
        const int first = s_.Get(0);
        if (first >= 0xF0) {
            s_.Get(1);
            s_.Skip(s_.ReadVarLen());
            return;
        }
        bool taken = false;
        const uint8_t status = running_.statusOf(static_cast<uint8_t>(first), taken);
        if (taken)
            s_.Get(1);
        s_.Skip(static_cast<uint64_t>(common::SmfChannelDataBytes(status)));
    }

    // An exclusive tells which parts play drums when it is a GS data set
    // (F0 41 device 42 12, address 3 bytes, data, checksum, F7). A message
    // sent in packets counts as the synthesizer gets it, whole; an escape
    // (an F7 event outside a message) sends bytes of its own.
    void sysex()
    {
        const int status = s_.Get(1);
        const uint32_t n = s_.ReadVarLen();
        const size_t have = static_cast<size_t>(std::min<uint64_t>(n, s_.Size() - std::min(s_.Position(), s_.Size())));
        std::vector<uint8_t> body(have);
        s_.ReadBytes(body.data(), have);
        if (status != 0xF0 && status != 0xF7)
            return;
        const common::SmfPacket role = packets_.take(static_cast<uint8_t>(status), body.data(),
                                                     static_cast<uint32_t>(have));
        if (role == common::SmfPacket::Escape)
            return;
        if (role == common::SmfPacket::Whole || role == common::SmfPacket::First)
            message_.clear();
        // A data set is 10 bytes after F0: more than that is something else.
        message_.insert(message_.end(), body.begin(), body.begin() + static_cast<long>(std::min<size_t>(have, 11)));
        if (message_.size() > 11)
            message_.resize(11);
        if (packets_.open())
            return;
        const uint8_t* b = message_.data();
        if (message_.size() == 10 && b[0] == 0x41 && b[2] == 0x42 && b[3] == 0x12)
            SetRhythmFromGS(e_, &b[4]); // address 4..6, data 7
    }

    // ---- Meta events ----

    int measureNow() { return positionAt(now_).measure; }

    // The measure position of a tick. Before the song has a metre (the
    // notation steps put 4/4 in place when the file has none) the measures
    // are counted in 4/4.
    MeasurePos positionAt(long long tick)
    {
        chargePosition();
        if (song_->meterCount > 0)
            return TickToMeasure(e_, static_cast<int>(tick));
        const int whole = TicksOf(e_, 1);
        const int quarter = TicksOf(e_, 4);
        const int t96 = TicksOf(e_, 96);
        if (whole <= 0 || quarter <= 0 || t96 <= 0)
            return {0, 0, 0};
        const long long r = tick % whole;
        return {static_cast<int>(tick / whole), static_cast<int>(r / quarter), static_cast<int>(r % quarter / t96)};
    }

    // What positionAt counts against the work budget, without the look-up.
    void chargePosition()
    {
        if (song_->meterCount > 0)
            spend(e_, song_->meterCount);
    }

    void setPosition(Note& n)
    {
        const MeasurePos pos = positionAt(n.tick);
        n.measure = pos.measure;
        n.beat = static_cast<uint8_t>(std::clamp(pos.beat, 0, 255));
        n.unit = static_cast<uint8_t>(std::clamp(pos.unit, 0, 255));
    }

    void meta()
    {
        s_.Get(1);
        const int type = s_.Get(1);
        // The song has the measures its texts stand in, whether they are
        // read from here or (with a settings text) from there.
        if (type == 0x01 || type == 0x05 || type == 0x06) {
            const int m = measureNow();
            if (m >= 0 && m < 0xFFFF)
                song_->songMeasureCount = std::max(song_->songMeasureCount, static_cast<int32_t>(m) + 1);
        }
        // The meta events of a fixed length are taken as the rule of all the
        // suite's readers takes them (common::SmfMetaUsable): the file's
        // judgement has said what it leaves out.
        if (const int fixed = common::SmfMetaLength(static_cast<uint8_t>(type)); fixed >= 0) {
            const uint32_t n = s_.ReadVarLen();
            if (n != static_cast<uint32_t>(fixed)) {
                s_.Skip(n);
                return;
            }
            uint8_t d[8] = {};
            s_.ReadBytes(d, n);
            if (!common::SmfMetaUsable(static_cast<uint8_t>(type), d, n))
                return;
            if (type == 0x51)
                tempo(common::readBigEndian(d, 3));
            else if (type == 0x58)
                timeSignature(d[0], d[1]);
            else if (type == 0x59)
                keySignature(static_cast<int8_t>(d[0]), d[1]);
            return; // channel and port prefixes, the SMPTE offset: not used
        }
        switch (type) {
        case 0x00:
        case 0x07: // a cue point: the file's judgement knows the XF cue
            s_.Skip(s_.ReadVarLen());
            return;
        case 0x01:
        case 0x03:
            textOrName(type);
            return;
        case 0x02: {
            const MetaText text = metaText();
            if (index_ != 0)
                return;
            for (char* credit : {song_->credit1, song_->credit2, song_->credit3}) {
                if (!credit[0]) {
                    setName(credit, sizeof song_->credit1, text, SongText::Credit);
                    return;
                }
            }
            return;
        }
        case 0x04: {
            const MetaText text = metaText();
            if (ownChunk_ && !t_->name2[0])
                setName(t_->name2, sizeof t_->name2, text, SongText::SecondName);
            return;
        }
        case 0x05:
            lyric();
            return;
        case 0x06: {
            // A marker longer than a measure's text holds is left out and
            // said, not cut (marker()).
            const MetaText text = metaText();
            if (index_ == 0 && !hasText_ && marker(text.text))
                sayCutAtZero(text.text, text.afterZero, SongText::Marker);
            return;
        }
        case 0x2F:
            // The track ends here, whatever the event holds.
            s_.Skip(s_.ReadVarLen());
            ended_ = true;
            return;
        default:
            unexpected(type);
            return;
        }
    }

    // The song's tempo is its first (microseconds a quarter note).
    void tempo(uint32_t us)
    {
        if (song_->tempo == 0)
            song_->tempo = static_cast<uint16_t>(std::clamp<uint32_t>(common::QuarterNotesPerMinute(us), 1, 0xFFFF));
    }

    // A marker is kept with its tick until every track is read
    // (PlaceFileMarkers), without the blanks it ends with (a fixed-width
    // field's padding, which the page does not show; a marker of blanks
    // alone shows nothing and is passed over). What its measure's text
    // cannot hold is not kept: a marker after the first takes a byte more at
    // least, to stand apart.
    // Whether the marker is kept.
    bool marker(std::string_view given)
    {
        const int m = measureNow();
        // Every character of it is shown: a ";" of its own is no separator.
        const std::string text = MeasureTextOf(wholeCharacters(given));
        size_t n = text.size();
        while (n > 0 && text[n - 1] == ' ')
            --n;
        if (m >= common::kScoreMaxMeasures && n > 0)
            textPastLastMeasure();
        if (m < 0 || m >= common::kScoreMaxMeasures || n == 0)
            return false;
        const bool sameMeasure = !g.markers.empty() && g.markers.back().measure == m;
        g.markerRunBytes = sameMeasure ? g.markerRunBytes + 1 + n : n;
        if (g.markerRunBytes > kMarkerTextRoom) {
            ++g.markersLeftOut;
            if (g.markerLostAt < 0)
                g.markerLostAt = m;
            return false;
        }
        g.markers.push_back({m, now_, text.substr(0, n)});
        return true;
    }

    void unexpected(int type)
    {
        const uint32_t n = s_.ReadVarLen();
        if (!song_->settings.errorCheck || g.warnings >= kMaxWarnings) {
            s_.Skip(n);
            return;
        }
        std::string& report = e_->readerMessage;
        report = "unexpected data found :\n";
        char item[48];
        std::snprintf(item, sizeof item, "%x %x %x ", 0xFF, type, n);
        report += item;
        // The report holds what fits into its buffer; the rest is skipped.
        bool full = false;
        for (uint32_t i = 0; i < n && !s_.AtEnd(); ++i) {
            std::snprintf(item, sizeof item, "%x ", s_.Get(1));
            full = full || report.size() + std::strlen(item) >= kReportBuffer;
            if (!full)
                report += item;
        }
        warn(e_, report, kCaptionReader);
    }

    // The text of a meta event: up to a zero byte it may hold, and at most
    // kMetaTextRoom bytes of it: a chord name or a lyric is cut only where a
    // measure's text ends, and said there; the title and names are cut to
    // their fields, and said (setName).
    struct MetaText {
        std::string text;
        bool longer = false;   // the event holds more than kMetaTextRoom bytes, no zero byte among them
        std::string afterZero; // what the event holds after its first zero byte, without zero bytes
    };
    MetaText metaText()
    {
        const uint32_t n = s_.ReadVarLen();
        const uint32_t take = std::min<uint32_t>(n, kMetaTextRoom);
        MetaText t;
        t.text.reserve(take);
        uint32_t i = 0;
        for (char c = 1; i < take && !s_.AtEnd() && c; ++i)
            if ((c = static_cast<char>(s_.Get(1))))
                t.text += c;
        const bool zero = i > t.text.size();
        t.longer = !zero && n > take;
        if (zero)
            i += readAfterZero(take - i, t.afterZero);
        if (i < n)
            s_.Skip(n - i);
        return t;
    }

    // What follows a text's zero byte, without zero bytes, as far as a
    // notice quotes it (of at most `room` bytes); the bytes read.
    uint32_t readAfterZero(uint32_t room, std::string& after)
    {
        uint32_t i = 0;
        for (; i < room && !s_.AtEnd() && after.size() <= kLeftOutQuoteBytes; ++i)
            if (const char c = static_cast<char>(s_.Get(1)))
                after += c;
        return i;
    }

    // Whether the song's file follows the XF layout, as its judgement found.
    bool xf() const { return e_->image.judged().xfLayout; }

    void textOrName(int type)
    {
        const MetaText text = metaText();
        // The XF information texts of an XF song name it (the song text
        // gives the title); they are no track's name and no chord name.
        const bool information = type == 1 && xf() && common::SmfIsXfInformationText(text.text);
        if (index_ == 0 && !song_->title[0] && !(type == 1 && common::SmfIsXfHeaderText(text.text))) {
            setTitle(text, type);
            return;
        }
        if (information)
            return;
        if (index_ > 0 && ownChunk_ && !t_->name[0]) {
            setName(t_->name, sizeof t_->name, text, SongText::Name);
            return;
        }
        if (type == 3)
            return;
        sayCutAtZero(text.text, text.afterZero, SongText::Text);
        conventions(text.text.c_str(), text.text.size());
    }

    // A name or title into its field: what the field cannot hold, or a zero
    // byte cuts off, is said.
    void setName(char* field, size_t size, const MetaText& text, SongText what)
    {
        KeepInField(e_, field, size, text.text, songTextNotice(what));
        sayCutAtZero(text.text, text.afterZero, what);
    }

    // A text of the song that a zero byte cut short on the page.
    void sayCutAtZero(const std::string& shown, const std::string& afterZero, SongText what)
    {
        if (afterZero.empty())
            return;
        LeftOut notice = songTextNotice(what);
        notice.kind = ScoreLimit::TextAtZero;
        notice.shown = shown;
        notice.lost = afterZero;
        TellLeftOut(e_, notice);
    }

    LeftOut songTextNotice(SongText what)
    {
        LeftOut notice;
        notice.what = what;
        notice.track = what == SongText::Title || what == SongText::Credit ? -1 : index_;
        if (what == SongText::Text || what == SongText::Lyric || what == SongText::Marker)
            notice.measure = measureNow() + 1;
        return notice;
    }

    void setTitle(const MetaText& text, int type)
    {
        MetaText read = text;
        std::string& title = read.text;
        if (xf() && type == 1)
            title = common::SmfXfSongName(text.text).value_or(title);
        // As many trailing spaces as there are leading ones, at most.
        const size_t leading = title.find_first_not_of(' ') == std::string::npos ? title.size()
                                                                                  : title.find_first_not_of(' ');
        size_t trailing = 0;
        while (trailing < title.size() && title[title.size() - 1 - trailing] == ' ')
            ++trailing;
        if (leading < trailing)
            title.resize(title.size() - (trailing - leading));
        setName(song_->title, sizeof song_->title, read, SongText::Title);
    }

    void lyric()
    {
        const auto [text, longer, afterZero] = metaText();
        if (hasText_ || (format0_ && index_ != 0))
            return;
        sayCutAtZero(text, afterZero, SongText::Lyric);
        std::string syllable;
        if (xf()) {
            for (const char* p = text.c_str(); *p; ++p) {
                const unsigned char c = static_cast<unsigned char>(*p);
                if (IsLeadByteChar(c) && p[1]) {
                    syllable += *p++;
                    syllable += *p;
                } else if (c == '%' || c == '/' || c == '<' || c == '>') {
                    continue;
                } else if (c == '\\') {
                    if (p[1])
                        syllable += *++p;
                } else if (c == '^') {
                    syllable += ' ';
                } else {
                    syllable += *p;
                }
            }
        } else {
            syllable = text;
        }
        std::string piece = ";";
        if (syllable.size() > 2)
            piece += "^";
        // Every character of the syllable is shown: a ";" of its own is no
        // separator.
        piece += MeasureTextOf(wholeCharacters(syllable));
        const int m = measureNow();
        // The marks an XF lyric drops may leave what was read of a longer
        // event within the measure's text: the rest is left out all the same.
        if (longer && m >= 0 && m < common::kScoreMaxMeasures)
            textPastLimit(m);
        appendText(&Measure::lyrics, t_->dan_no, m, piece);
    }

    // Appends to the entry of a row in a measure's text list (a new entry
    // when the row has none). What is kept is counted as kept: the piece is
    // made of whole characters first, so the text is cut only where it
    // passes what a measure keeps, and said only then.
    void appendText(MeasureText* Measure::*list, int row, int m, std::string_view given)
    {
        const std::string piece = wholeCharacters(given);
        if (m >= common::kScoreMaxMeasures) {
            textPastLastMeasure();
            return;
        }
        if (m < 0 || !EnsureMeasures(e_, m + 1))
            return;
        Measure* ms = GetMeasure(e_, m);
        if (!ms)
            return;
        for (MeasureText* x = ms->*list; x; x = x->next) {
            if (x->row != row)
                continue;
            std::string joined = x->text ? x->text : "";
            const size_t before = joined.size();
            joined += piece;
            joined.resize(MeasureTextCutLength(joined, kMaxMeasureText));
            if (joined.size() < before + piece.size())
                textPastLimit(m);
            if (joined.size() == before)
                return;
            ReplaceEntryText(e_, x, joined);
            return;
        }
        const std::string cut = piece.substr(0, MeasureTextCutLength(piece, kMaxMeasureText));
        if (cut.size() < piece.size())
            textPastLimit(m);
        if (list == &Measure::lyrics)
            AddLyricText(e_, row, m, cut.c_str(), static_cast<int>(cut.size()));
        else
            AddChordText(e_, row, m, cut.c_str(), static_cast<int>(cut.size()));
    }

    void timeSignature(int numerator, int power)
    {
        spend(e_, song_->meterCount);
        bool adding = index_ == 0 && !hasText_;
        if (adding && song_->meterCount >= kMaxSignatures) {
            signaturesPastLimit(ScoreLimit::TimeSignatures);
            adding = false;
        }
        // A first metre after the start: the measures before it are 4/4
        // (they would otherwise count back from it into negative numbers).
        if (adding && song_->meterCount == 0 && now_ > 0) {
            Meter common{};
            common.numerator = 4;
            common.denominator = 4;
            AddMeter(e_, common);
        }
        Meter rec{};
        rec.tick = static_cast<int32_t>(now_);
        if (song_->meterCount > 0 && song_->meters) {
            Meter* last = song_->meters;
            while (last->next)
                last = last->next;
            long long per = static_cast<long long>(TicksOf(e_, 4)) * last->numerator /
                            std::max(1, last->denominator / 4);
            if (per <= 0)
                per = std::max(1, last->measureLength);
            long long m = last->measure + (now_ - last->tick) / per;
            if (m <= last->measure) {
                rec.tick = last->tick;
                m = last->measure;
            }
            rec.measure = clampInt(m, 0, INT_MAX);
        }
        if (!adding)
            return;
        rec.numerator = static_cast<uint8_t>(numerator);
        rec.denominator = static_cast<uint8_t>(1 << power);
        if (!AddMeter(e_, rec))
            metreLeftOut(numerator, 1 << power);
    }

    // The song's keys are those of the track the file's judgement names
    // (common::SmfJudgement::keyTrack: those its notes sound in); another
    // track's own keys are only compared with them.
    void keySignature(int sf, int mode)
    {
        if (hasText_ || (format0_ && index_ != 0))
            return;
        if (index_ != g.keyTrack) {
            ownKey(sf + 7);
            return;
        }
        spend(e_, song_->keyCount);
        if (song_->keyCount >= kMaxSignatures) {
            signaturesPastLimit(ScoreLimit::KeySignatures);
            return;
        }
        Key k{};
        k.tick = static_cast<int32_t>(now_);
        k.keyIndex = static_cast<uint8_t>(sf + 7);
        k.minor = mode ? 3 : 0;
        k.sharps = static_cast<uint8_t>(sf > 0 ? sf : 0);
        k.flats = static_cast<uint8_t>(sf < 0 ? -sf : 0);
        AddKey(e_, k);
    }

    // A key of a track whose keys are not the song's, kept to be compared
    // with the song's when the chunk is read (as AddKey keeps them: a later
    // key at the same tick replaces the one before).
    void ownKey(int keyIndex)
    {
        if (!ownKeys_.empty() && ownKeys_.back().tick == now_)
            ownKeys_.back().keyIndex = keyIndex;
        else if (ownKeys_.size() < static_cast<size_t>(kMaxSignatures))
            ownKeys_.push_back({now_, keyIndex});
    }

    // Each printed track whose own keys differ from the song's where both
    // give one (a transposing part, whose keys are those of its written
    // notes) is said: the score is written in the song's keys. A track read
    // before the song's keys waits for them.
    void compareOwnKeys()
    {
        if (!ownKeys_.empty() && t_->note_count > 0 && t_->dan_no >= 0) {
            if (index_ < g.keyTrack)
                g.keysBeforeTheSongs.push_back({index_, std::move(ownKeys_)});
            else
                compareWithTheSongs(index_, ownKeys_);
        }
        if (index_ != g.keyTrack)
            return;
        for (const SmfReaderState::TrackKeys& waiting : g.keysBeforeTheSongs)
            compareWithTheSongs(waiting.track, waiting.keys);
        g.keysBeforeTheSongs.clear();
    }

    void compareWithTheSongs(int track, const std::vector<SmfReaderState::OwnKey>& keys)
    {
        spend(e_, static_cast<long long>(keys.size()) + song_->keyCount);
        const Key* songKey = nullptr;   // the song's key in force
        const Key* nextSong = song_->keys;
        int own = -1;                   // the track's key in force
        size_t nextOwn = 0;
        while (nextSong || nextOwn < keys.size()) {
            const long long tick = std::min(nextSong ? static_cast<long long>(nextSong->tick) : LLONG_MAX,
                                            nextOwn < keys.size() ? keys[nextOwn].tick : LLONG_MAX);
            while (nextSong && nextSong->tick == tick) {
                songKey = nextSong;
                nextSong = nextSong->next;
            }
            while (nextOwn < keys.size() && keys[nextOwn].tick == tick)
                own = keys[nextOwn++].keyIndex;
            if (songKey && own >= 0 && songKey->keyIndex != own) {
                LeftOut notice;
                notice.kind = ScoreLimit::TrackKeys;
                notice.track = track;
                notice.from = g.keyTrack;
                notice.measure = measureWhileReading(e_, tick) + 1;
                TellLeftOut(e_, notice);
                return;
            }
        }
    }

    // Lyrics or chord names of measure `m` (from 0) cut at the most a
    // measure keeps for a staff.
    void textPastLimit(int m)
    {
        LeftOut notice;
        notice.kind = ScoreLimit::MeasureText;
        notice.track = index_;
        notice.measure = m + 1;
        notice.limit = static_cast<long long>(kMaxMeasureText);
        TellLeftOut(e_, notice);
    }

    // A time or key signature past the most a song keeps.
    void signaturesPastLimit(ScoreLimit kind)
    {
        LeftOut notice;
        notice.kind = kind;
        notice.measure = measureNow() + 1;
        notice.limit = kMaxSignatures;
        TellLeftOut(e_, notice);
    }

    // A time signature the rule of the suite's readers takes but the
    // engine's arithmetic cannot lay out.
    void metreLeftOut(int numerator, int denominator)
    {
        LeftOut notice;
        notice.kind = ScoreLimit::Metre;
        notice.measure = measureNow() + 1;
        notice.numerator = numerator;
        notice.denominator = denominator;
        TellLeftOut(e_, notice);
    }

    // A lyric, chord name or marker after the last measure a score holds.
    void textPastLastMeasure()
    {
        LeftOut notice;
        notice.kind = ScoreLimit::TextsPastLastMeasure;
        notice.track = index_;
        notice.limit = common::kScoreMaxMeasures;
        TellLeftOut(e_, notice);
    }

    // ---- The text conventions of type-1 texts ----

    void conventions(const char* t, size_t n)
    {
        auto starts = [t, n](std::string_view prefix) {
            return n >= prefix.size() && std::memcmp(t, prefix.data(), prefix.size()) == 0;
        };
        auto is = [t, n](std::string_view word) { return n == word.size() && std::memcmp(t, word.data(), n) == 0; };
        if (starts("Split") && n >= 6) {
            const char* p = t + 5;
            g.splitPoint = ParseNumber(p);
            return;
        }
        if (starts("Position") && n >= 9) {
            const char* p = t + 8;
            position_ = std::clamp(ParseNumber(p), -128, 127);
            return;
        }
        if (starts("SyncWave:") && n > 9)
            return; // the application's
        if (starts("SyncTime:") && n > 9) {
            syncTime(t + 9);
            return;
        }
        if (hasText_)
            return;
        if (starts("Quantize") && n >= 9) {
            const char* p = t + 8;
            const int v = ParseNumber(p);
            const bool valid = v == 4 || v == 8 || v == 12 || v == 16 || v == 24 || v == 32 || v == 48 || v == 96;
            song_->settings.minNote = valid ? v : 48;
            return;
        }
        if (is("Guitar")) {
            t_->skip_proc |= kTrackGuitar;
            t_->GFCT = 'G';
            return;
        }
        if (is("Bass")) {
            t_->skip_proc |= kTrackGuitar;
            t_->GFCT = 'F';
            return;
        }
        if (is("Viola")) {
            t_->skip_proc |= kTrackViola;
            t_->GFCT = 'C';
            return;
        }
        if (is("Piano")) {
            t_->pianoMode = 1;
            return;
        }
        if (n == 5 && starts("Sign") && (t[4] == 'G' || t[4] == 'F' || t[4] == 'C')) {
            t_->GFCT = t[4];
            return;
        }
        if (is("/")) {
            t_->fSameMark = 1;
            return;
        }
        if (n == 5 && starts("Capo") && t[4] >= '1' && t[4] <= '9') {
            t_->capo = static_cast<int8_t>(t[4] - '0');
            return;
        }
        if (n >= 4 && starts("TAB") && t[3] >= '4' && t[3] <= '6') {
            tablature(t);
            return;
        }
        if (n == 5 && t[0] >= '0' && t[0] <= '9' && std::memcmp(t + 1, kDanMe, 4) == 0) {
            t_->dan_no = static_cast<int8_t>(t[0] - '0' - 1);
            return;
        }
        if (is(kHidden) || is("Hide")) {
            t_->dan_no = -1;
            return;
        }
        if (starts("RGB[")) {
            const char* p = t + 4;
            int rgb[3];
            for (int& v : rgb) {
                v = std::clamp(ParseNumber(p), 0, 255);
                if (*p)
                    ++p;
            }
            t_->color = static_cast<uint32_t>(rgb[0] + rgb[1] * 256 + rgb[2] * 65536);
            return;
        }
        if (!format0_ || index_ == 0) {
            // A name goes on the note that starts at its tick: the
            // measure's text has a ";" for the measure's first note and one
            // for each start before that note, and a name keeps apart from
            // the one before it all the same. Texts of one tick and texts
            // after those of another track on the row are only kept apart,
            // by a blank: they read as words of their own. Every character
            // of a name is shown: a ";" of its own is no separator.
            const int m = measureNow();
            std::string text = MeasureTextOf(wholeCharacters(std::string_view(t, n)));
            auto onNote = [&](bool later) {
                const int starts = onsetsBefore(m);
                if (!later && starts == 0)
                    return; // the first name before the second start stays at the measure's start
                const int separators = std::max(later ? 1 : 0, 1 + starts - chordAt_.separators);
                text.insert(0, static_cast<size_t>(separators), ';');
                chordAt_.separators += separators;
            };
            if (chordAt_.track != t_ || chordAt_.row != t_->dan_no || chordAt_.measure != m) {
                const char* before = GetChordText(e_, t_->dan_no, m);
                const bool shared = before && *before;
                chordAt_ = {t_, t_->dan_no, m, now_, 0, !shared, shared};
                if (shared && !text.empty())
                    text.insert(0, " ");
                else if (!shared)
                    onNote(false);
            } else if (chordAt_.tick == now_) {
                if (chordAt_.named && !text.empty())
                    text.insert(0, " ");
            } else {
                if (chordAt_.onNotes)
                    onNote(true);
                else
                    text.insert(0, " ");
                chordAt_.tick = now_;
                chordAt_.named = false;
            }
            chordAt_.named = chordAt_.named || !text.empty();
            appendText(&Measure::chords, t_->dan_no, m, text);
        }
    }

    void syncTime(const char* p)
    {
        int minutes = 0;
        int seconds = 0;
        if (!scanInt(p, minutes) || *p != '\'')
            return;
        ++p;
        if (!scanInt(p, seconds) || minutes < 0 || seconds < 0)
            return;
        int& count = e_->syncTimeCount;
        count = std::clamp(count, 0, 99);
        e_->syncTimes[count][1] = clampInt(static_cast<long long>(minutes) * 60 + seconds, 0, INT_MAX);
        if (count < 99)
            ++count;
    }

    void tablature(const char* t)
    {
        const int strings = t[3] - '0';
        t_->tab = static_cast<uint8_t>(strings);
        const char* p = t + 4;
        bool tuned = false;
        if (*p == '/') {
            ++p;
            const int base = ParseNumber(p);
            t_->base_channel = static_cast<uint8_t>(base < 0 || base > 16 ? 0 : base);
            if (*p == '/') {
                ++p;
                for (int i = 0; i < strings && *p; ++i) {
                    t_->tuning[i] = static_cast<int8_t>(std::clamp(ParseNumber(p), 0, 127));
                    if (*p)
                        ++p;
                }
                t_->dispTuning = 1;
                tuned = true;
            }
        }
        if (tuned)
            return;
        static const int8_t k4[4] = {67, 62, 57, 52};
        static const int8_t k5[5] = {67, 62, 57, 52, 47};
        static const int8_t k6[6] = {76, 71, 67, 62, 57, 52};
        const int8_t* tuning = strings == 4 ? k4 : strings == 5 ? k5 : k6;
        for (int i = 0; i < strings; ++i)
            t_->tuning[i] = static_cast<int8_t>(tuning[i] - (t_->GFCT == 'F' ? 12 : 0));
    }

    SvxReadState* e_;
    SmfReaderState& g;  // the engine's reader state, as the free functions name it
    Song* song_;
    SmfStream& s_;
    Track* t_;
    int index_ = 0;
    bool format0_ = false;
    bool ownChunk_ = false;
    bool hasText_ = false;
    long long now_ = 0;
    common::SmfRunningStatus running_{common::SmfRunning::KeptOverMetaAndSysex};
    int position_ = -1;
    ChannelState ch_[16];
    bool choking_ = false;
    bool vibrato_ = false;
    Note* last_ = nullptr;
    // Where the last chord-name text of the chunk went: its tick, the
    // separators the measure's text has so far, whether its texts stand on
    // their notes (no text of another track on the row came before them).
    struct {
        const Track* track = nullptr;
        int row = -1;
        int measure = -1;
        long long tick = -1;
        int separators = 0;
        bool onNotes = true;
        bool named = false; // a text at its tick put something
    } chordAt_;
    // The distinct note starts in a measure so far, and the last one's tick.
    struct {
        int measure = -1;
        int count = 0;
        long long lastTick = -1;
    } onsets_;
    bool ended_ = false;
    bool stopped_ = false;
    bool xfChunk_ = false; // an XF chunk: its texts are read, nothing else
    common::SmfExclusivePackets packets_;
    std::vector<uint8_t> message_; // the exclusive message so far (at most its first 11 bytes)
    std::vector<std::vector<Note*>> byKey_;   // per channel slot and pitch, in list order
    std::vector<uint64_t> keyChanges_;        // per key: changes of its notes that a run may not outlive
    std::vector<PassedRun> passedRuns_;       // per key: the run a note-off walked over last
    std::vector<std::vector<Note*>> sounding_; // per channel slot, in list order
    std::vector<SmfReaderState::OwnKey> ownKeys_; // of a track whose keys are not the song's
};

// ---------------------------------------------------------------------------
// After a track's chunk

// Strings by position: a note with a "Position" value is placed on the
// lowest string that reaches it at that fret.
void assignStrings(SvxReadState* e, Track* t)
{
    const int n = std::min<int>(t->tab, 6);
    if (n <= 0)
        return;
    bool positioned = false;
    for (Note* x = t->notes; x && !positioned; x = x->next)
        positioned = x->step >= 0;
    if (!positioned)
        return;
    t->base_channel = 1;
    const int base = 1;
    std::vector<Note*> members;
    for (Note* x = t->notes; x; x = x->next) {
        const int position = x->step;
        if (position < 0)
            continue;
        if (x->tie != 0) {
            Note* partner = TiedNote(x);
            if (!partner)
                continue;
            const int s = partner->channel;
            const int k = s - base;
            if (k < 0 || k >= n)
                continue; // the partner is on no string
            int string = s;
            if (t->tuning[k] + position > x->pitch && k + 1 < n) {
                string = base + k + 1;
                // The notes tied on from it stay on that string.
                for (Note* y = x;;) {
                    int d = 0;
                    Note* z = FindNeighbour(y, kFindTiedBack, &d);
                    if (!z || z->tie != -d)
                        break;
                    z->channel = static_cast<uint8_t>(string);
                    y = z;
                }
            }
            x->channel = static_cast<uint8_t>(string);
            x->step = 0;
            continue;
        }
        bool heads = true;
        for (Note* p = x->prev; p && p->tick == x->tick; p = p->prev)
            if (p->len > 0)
                heads = false;
        if (!heads)
            continue;
        members.clear();
        for (Note* m = x; m && m->tick == x->tick; m = m->next)
            if (m->len > 0)
                members.push_back(m);
        // Highest pitch first; of equal pitches the first in list order.
        std::stable_sort(members.begin(), members.end(),
                         [](const Note* a, const Note* b) { return a->pitch > b->pitch; });
        int previous = -1;
        for (Note* m : members) {
            m->channel = static_cast<uint8_t>(base + n - 1);
            for (int k = 0; k < n; ++k) {
                if (k > previous && m->pitch >= t->tuning[k] + m->step) {
                    m->channel = static_cast<uint8_t>(base + k);
                    m->step = 0;
                    previous = k;
                    break;
                }
            }
        }
    }
}

void afterChunk(SvxReadState* e, Track* t)
{
    int offset = 0;
    switch (t->va) {
    case 8: offset = 12; break;
    case 16: offset = 24; break;
    case -8: offset = -12; break;
    case -16: offset = -24; break;
    default: break;
    }
    const bool rhythm = IsRhythmChannel(e, t->notes->channel);
    if (!t->GFCT && rhythm)
        t->GFCT = 'F';
    if (rhythm) {
        t->capo = 0;
        t->tab = 0;
        t->va = 0;
        t->GFCT = 'F';
        offset = 0;
    } else if (t->skip_proc & kTrackGuitar) {
        offset += 12;
    }
    for (Note* x = t->notes; x; x = x->next)
        x->pitch = static_cast<uint8_t>(std::clamp(x->pitch + offset + static_cast<int8_t>(x->bend), 0, 127));
    if (t->tab > 0)
        assignStrings(e, t);
}

// Tells what the song's file loses, each part once; a file refused for it
// reads nothing.
void reportLosses(SvxReadState* e)
{
    SmfReaderState& g = e->reader;
    const common::SmfJudgement& judged = e->image.judged();
    const bool refused = judged.refusal != common::SmfRefusal::None;
    for (const std::string& clause : common::SmfLossClauses(judged)) {
        g.leftOut = !refused;
        TellOnceAboutImage(e, "This MIDI file is damaged: " + clause + (refused ? "." : ". What comes before is read."),
                           kCaptionFileError);
    }
    // What is left out while the rest is read.
    for (const std::string& clause : common::SmfSkipClauses(judged)) {
        g.leftOut = !refused;
        TellOnceAboutImage(e, "This MIDI file is damaged: " + clause + ".", kCaptionFileError);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// SmfStream

void SmfStream::Alloc(size_t n)
{
    buffer_.assign(n, 0);
    pos_ = 0;
}

void SmfStream::Assign(const uint8_t* data, size_t n)
{
    if (data && n > 0)
        buffer_.assign(data, data + n);
    else
        buffer_.clear();
    pos_ = 0;
}

void SmfStream::Free()
{
    std::vector<uint8_t>().swap(buffer_);
    pos_ = 0;
}

void SmfStream::ReadBytes(uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(Get(1));
}

uint32_t SmfStream::ReadBigEndian(int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n && i < 4; ++i)
        v = (v << 8) | static_cast<uint32_t>(Get(1));
    return v;
}

void SmfStream::ReadText(uint64_t n, char* buffer, size_t m)
{
    if (!buffer || m == 0) {
        Skip(n);
        return;
    }
    std::memset(buffer, 0, m);
    const uint64_t take = std::min<uint64_t>(n, m - 1);
    for (uint64_t i = 0; i < take && !AtEnd(); ++i)
        buffer[i] = static_cast<char>(Get(1));
    if (n > take)
        Skip(n - take);
}

// ---------------------------------------------------------------------------
// Entry points

void TellOnceAboutImage(SvxReadState* e, const std::string& text, const char* caption)
{
    auto& told = e->toldAboutImage;
    if (told.image != e->image.data() || told.serial != e->imageSerial) {
        told.image = e->image.data();
        told.serial = e->imageSerial;
        told.texts.clear();
    }
    if (std::find(told.texts.begin(), told.texts.end(), text) != told.texts.end())
        return;
    told.texts.push_back(text);
    nError(e, text, caption);
}

const char* GetProgramName(int kind, int program)
{
    if (program < 0 || program > 127)
        program = 0;
    return kind == 9 ? drumSetName(program) : kProgramNames[program];
}

void ReadMThd(SvxReadState* e)
{
    SmfReaderState& g = e->reader;
    const common::SmfJudgement& judged = e->image.judged();
    Song* song = SongOf(e);
    if (!song)
        return;
    switch (judged.refusal) {
    case common::SmfRefusal::NotSmf:
    case common::SmfRefusal::HeaderCut:
    case common::SmfRefusal::HeaderLength:
    case common::SmfRefusal::Format:
    case common::SmfRefusal::Division:
        TellOnceAboutImage(e, common::SmfRefusalText(judged), kCaptionFileError);
        return;
    case common::SmfRefusal::None:
    case common::SmfRefusal::NothingRead: // said below, after what the file loses
        break;
    }
    const int format = judged.format;
    const int division = judged.division;
    // Never below 24 ticks a quarter note: even a division of 1 is laid out.
    const int factor = DivisionFactorFor(division);
    const int scaled = division * factor;
    // The song's tracks are the track chunks the file holds, whatever its
    // header counts; bytes that are no chunk end them. A format-0 file's
    // first chunk gives its 17 tracks, any chunk after it a track of its own.
    // What the file loses is said first; a damaged file of which no note
    // can be read gives no track.
    reportLosses(e);
    if (judged.refusal == common::SmfRefusal::NothingRead) {
        TellOnceAboutImage(e, common::SmfRefusalText(judged), kCaptionFileError);
        return;
    }
    const int present = static_cast<int>(judged.tracks.size());
    const int declared = judged.declared;
    int count = format == 0 ? kFormat0Tracks + std::max(present - 1, 0) : present;
    if (const std::string note = common::SmfFormat0Note(judged); !note.empty())
        TellOnceAboutImage(e, note, kCaptionFileError);
    if (count > kMaxSmfTracks) {
        // Said with the tracks the file holds, not the count its header
        // may give.
        LeftOut notice;
        notice.kind = ScoreLimit::Tracks;
        notice.count = count;
        if (format != 0 && declared != present)
            notice.named = declared;
        notice.limit = kMaxSmfTracks;
        TellLeftOut(e, notice);
        count = kMaxSmfTracks;
    }
    if (count <= 0) {
        if (!g.leftOut)
            TellOnceAboutImage(e, "This MIDI file has no tracks.", kCaptionFileError);
        return;
    }
    g.divisionFactor = factor;
    song->format = static_cast<uint16_t>(format);
    song->division = scaled;
    if (!AllocTracks(e, count))
        count = song->trackCount;
    g.trackCount = count;
}

int CheckTrackBlock(SvxReadState* engine, SmfStream& stream, Track* track)
{
    if (!engine || !track || !SongOf(engine))
        return 0;
    ChunkReader reader(engine, stream, track);
    return reader.run();
}

int read_midifile(SvxReadState* e, int index)
{
    SmfReaderState& g = e->reader;
    // The file as it was judged when the image came: read as far as that
    // lets, every layout alike.
    const common::SmfJudgement& judged = e->image.judged();
    Song* song = SongOf(e);
    if (!song)
        return -1;
    SmfStream s;
    if (index == 0) {
        // A new song: nothing of the one read before stays.
        g = SmfReaderState{};
        e->syncTimeCount = 0;
        std::memset(e->syncTimes, 0, sizeof e->syncTimes);
        ReadMThd(e);
        if (g.trackCount <= 0)
            return -1;
        // The chunk's track: a format-0 file's first chunk is track 0's, the
        // chunks after it come after its tracks.
        if (const int chunk = judged.keyTrack(); chunk > 0)
            g.keyTrack = song->format == 0 ? chunk + kFormat0Tracks - 1 : chunk;
        for (int k = 0; k < g.trackCount; ++k) {
            Track* t = GetTrack(e, k);
            if (!t)
                break;
            t->name[0] = 0;
            t->name2[0] = 0;
            t->tail = 0;
            t->dan_no = static_cast<int8_t>(k);
        }
        SizeDanTable(e, g.trackCount);
        SetRhythmFromGS(e, nullptr);
    }
    if (g.trackCount <= 0)
        return -1;
    Track* t = index >= 0 && index < g.trackCount ? GetTrack(e, index) : nullptr;
    if (!t)
        return 0;

    // The track chunk the track reads: the tracks of a format-0 file's
    // first chunk all read that chunk, each track after them a chunk of its
    // own. It is read as far as the rule lets: not into an event that
    // cannot be read, nor past one.
    const size_t chunkNumber =
        static_cast<size_t>(song->format == 0 ? std::max(index - (kFormat0Tracks - 1), 0) : index);
    if (chunkNumber < judged.tracks.size()) {
        const common::SmfTrackJudgement& chunk = judged.tracks[chunkNumber];
        s.Assign(e->image.data() + chunk.start, static_cast<size_t>(common::kSmfChunkHeaderBytes + chunk.readable));
    }

    if (t->notes)
        FreeTrackNotes(e, t);
    t->note_count = 0;
    SetCurrentTrack(e, index);
    CheckTrackBlock(e, s, t);
    if (index == 0) {
        // The XF chunks belong to track 0 wherever the file holds them
        // (before, between or after the track chunks), each read as far as
        // the rule lets (its texts only), while track 0 still has its row:
        // their lyrics stand where track 0's own stand.
        for (const common::SmfTrackJudgement& xf : judged.xf) {
            s.Assign(e->image.data() + xf.start, static_cast<size_t>(common::kSmfChunkHeaderBytes + xf.readable));
            CheckTrackBlock(e, s, t);
        }
    }

    if (index < kMaxSmfTracks)
        g.noteCounts[index] = t->note_count;
    if (index == 0)
        g.track0HasNotes = t->note_count > 0;

    if (t->notes) {
        afterChunk(e, t);
    } else {
        // A track without notes is not printed (without a settings text, or
        // for track 0); later rows move up.
        if ((index == 0 || !hasSettingsText(e)) && t->dan_no != -1) {
            t->dan_no = -1;
            for (Track* later = t->next; later; later = later->next)
                if (later->dan_no > 0)
                    --later->dan_no;
        }
        t->skip_proc |= kTrackNoRests;
    }

    s.Free();
    return 0;
}

int DivisionFactorFor(int division)
{
    // A unit (a 96th of a whole note) is division x factor / 24 ticks: the
    // factor makes that whole, so that no grid value is cut short.
    if (division <= 0)
        return 1;
    return 24 / std::gcd(division, 24);
}

int GetDivisionFactor(const SvxReadState* engine)
{
    return engine->reader.divisionFactor;
}

int GetSmfTrackCount(const SvxReadState* engine)
{
    return engine->reader.trackCount;
}

int GetSplitPoint(const SvxReadState* engine)
{
    return engine->reader.splitPoint;
}

bool GetXFFlag(const SvxReadState* engine)
{
    return engine->image.judged().xfLayout;
}

int GetTrackNoteCount(const SvxReadState* engine, int index)
{
    return index >= 0 && index < kMaxSmfTracks ? engine->reader.noteCounts[index] : 0;
}

bool Track0HasNotes(const SvxReadState* engine)
{
    return engine->reader.track0HasNotes;
}

SyncPoint GetSyncPoint(SvxReadState* engine, int index)
{
    if (!engine || index < 0 || index >= 100)
        return {0, 0};
    return {engine->syncTimes[index][0], engine->syncTimes[index][1]};
}

bool ReadLeftOut(const SvxReadState* engine)
{
    return engine->reader.leftOut;
}
