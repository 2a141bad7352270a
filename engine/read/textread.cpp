/*
 * Reads a song's score-settings text into the engine's model: time signatures, keys, per-track
 * settings, titles, row texts, repeats, codas, print options and fonts. Reader makes two passes
 * over the text. The first takes only Rhythm lines, so that every later conversion of a measure
 * number to ticks sees all time signatures; the second dispatches each line on its leading
 * keyword. Measures are reached through measure(), which grows the song's list and a cached index
 * vector together. After the passes the reader pairs a piano grand staff, marks each measure's
 * pass bits, optionally merges repeated lyrics into verses, and expands the row mask.
 */
#include "read/textread.h"

#include "common/scorelimits.h"
#include "model/miditext.h"
#include "model/model.h"
#include "read/state.h"
#include "read/textlex.h"
#include "read/textscan.h"
#include "platform/cp932.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The measure list holds at most this many records (a 16-bit count).
constexpr int kMaxMeasures = common::kScoreMaxMeasures;
// Staff rows a row mask can name.
constexpr int kMaxRows = 64;
// Passes are bits 0 to 15 of a measure's flag word.
constexpr int kMaxPass = 15;

// The key names of Key lines; the position is the key index of the major
// key (the minor key is 3 lower).
const char* const kKeyNames[18] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F",  "C",  "G",
                                   "D",  "A",  "E",  "B",  "F#", "C#", "G#", "D#", "A#"};

// Saturates to the int8_t range: 200 becomes 127 and -300 becomes -128.
int8_t clamp8(int v)
{
    return static_cast<int8_t>(std::clamp(v, -128, 127));
}

// Steps over the one separator character that follows a number in a list;
// never past the end of the line.
void skipSeparator(const char*& p)
{
    SkipOneCharacter(p);
}

// A number followed by an optional comma.
int numberAndComma(const char*& p)
{
    // Example: "3,5" gives 3 and leaves the cursor on the 5; without a comma the cursor stays just
    // after the number.
    int n = ParseNumber(p);
    if (*p == ',')
        ++p;
    return n;
}

// A name or title is read whole, so that what its field loses can be said.
constexpr size_t kWholeText = std::string::npos;

// One Reader serves one read of one text. measures_ mirrors the song's measure list by index, so
// repeat, coda and pass handling can reach any measure number directly instead of walking the
// list.
class Reader {
public:
    // firstTrackHasNotes fixes how Track numbers map to tracks for the whole read. signStep is at
    // least 1, so the tick division in readSign never divides by zero; a division of 480 gives 480
    // * 4 / 96 = 20.
    Reader(SvxReadState* engine, const char* text) : e(engine), sys(engine->system), song(engine->system->song), text_(text)
    {
        Track* first = GetTrack(e, 0);
        firstTrackHasNotes = first && (first->notes || first->note_count > 0);
        signStep = std::max(1, FileDivision(e) * 4 / 96);
    }

    int run(int mergeLyrics)
    {
        // Pass 1: every time signature, before anything counts measures in ticks.
        for (const char* p = text_; *p && *p != '\x1A';) {
            // Only Rhythm lines act in this pass; every other line is skipped to its end. Both
            // loops stop at a NUL or 0x1A, so nothing after the end of the text is read.
            if (MatchKeyword(p) == KW_RHYTHM)
                readRhythm(p);
            SkipToNextLine(p);
        }
        // Pass 2: everything else.
        for (const char* p = text_; *p && *p != '\x1A';) {
            readLine(p);
            SkipToNextLine(p);
        }
        // The order matters: pianoPair needs every Track line's row, markPasses needs every repeat
        // and coda flag, and lyric merging relies on markPasses having turned each alias into the
        // root of its chain.
        pianoPair();
        markPasses();
        if (mergeLyrics)
            mergeRepeatedLyrics();
        ExpandRowMask(e);
        // The print-start flag is reported only when some line set the print start.
        return kTextWasRead | (printStartSet ? kTextSetPrintStart : 0);
    }

private:
    // ---- measures ----

    void syncMeasures()
    {
        // Extends measures_ from the last indexed measure's next pointer (or from the list head),
        // so each call walks only the measures added since; it does nothing once the index covers
        // measureCount.
        if (static_cast<int>(measures_.size()) >= song->measureCount)
            return;
        Measure* m = measures_.empty() ? song->measures : measures_.back()->next;
        for (; m; m = m->next)
            measures_.push_back(m);
    }

    // Measure `index` (from 0), created with every measure before it; null
    // beyond what the list can hold.
    Measure* measure(int index)
    {
        // Indices beyond the list's limit give null. Otherwise EnsureMeasures first grows the song
        // to index + 1 measures: asking for index 9 of a 5-measure song creates measures 6 to 10.
        if (index < 0 || index >= kMaxMeasures)
            return nullptr;
        if (index >= song->measureCount && !EnsureMeasures(e, index + 1))
            return nullptr;
        syncMeasures();
        return index < static_cast<int>(measures_.size()) ? measures_[static_cast<size_t>(index)] : nullptr;
    }

    // Appends a text record at the end of the list the member pointer names (chords, lyrics or
    // markers), so entries keep the text's order. If the record cannot be allocated the text is
    // dropped; if only the copy fails, the record is still linked without its text.
    void addText(MeasureText* Measure::*list, int row, int index, const std::string& t)
    {
        Measure* m = measure(index);
        if (!m)
            return;
        auto* entry = nallocRecord<MeasureText>(e);
        if (!entry)
            return;
        entry->row = row;
        if (auto* copy = static_cast<char*>(nalloc(e, t.size() + 1))) {
            std::memcpy(copy, t.data(), t.size());
            entry->text = copy;
        }
        MeasureText** tail = &(m->*list);
        while (*tail)
            tail = &(*tail)->next;
        *tail = entry;
    }

    // ---- staff rows ----

    // The Dan table holds at least n rows (at most 64 are asked for).
    void ensureRows(int n)
    {
        // Grows the table by allocating a new one of n rows, copying the old rows and freeing the
        // old table. A request above 64 is cut to 64, and a failed allocation leaves the table as
        // it was.
        n = std::min(n, kMaxRows);
        if (sys->danCount >= n)
            return;
        Dan* table = nallocRecord<Dan>(e, static_cast<size_t>(n));
        if (!table)
            return;
        if (sys->dans && sys->danCount > 0)
            std::memcpy(table, sys->dans, sizeof(Dan) * static_cast<size_t>(sys->danCount));
        nfree(e, sys->dans);
        sys->dans = table;
        sys->danCount = n;
    }

    // A row of a text line (from 1) through the print mask: the rank among
    // the rows shown, 0 for a row not shown. The rows are the song's own, as
    // the tracks' are: the rows the steps add later (tablatures, lower piano
    // staves) take the texts along.
    int mapRow(int r) const
    {
        // Example: with rows 1, 3 and 4 shown, row 4 maps to rank 3 and row 2 to 0; an empty mask
        // maps every row to itself.
        if (e->rowMask.empty())
            return r;
        if (r < 1 || r > kMaxRows || !e->rowMask.test(r - 1))
            return 0;
        int rank = 0;
        for (int i = 0; i < r; ++i)
            if (e->rowMask.test(i))
                ++rank;
        return rank;
    }

    // ---- lines ----

    void readRhythm(const char*& p)
    {
        // Expects the measure number, its measure word, n, the slash, d and the beats word, in
        // that order; any other word ends the line with no effect. All three numbers are
        // range-checked before they go into the uint8_t fields.
        const int m = ParseNumber(p);
        if (MatchKeyword(p) != KW_MEASURE_TH)
            return;
        const int n = ParseNumber(p);
        if (MatchKeyword(p) != KW_SLASH)
            return;
        const int d = ParseNumber(p);
        if (MatchKeyword(p) != KW_BEATS)
            return;
        if (m < 1 || m > kMaxMeasures || n < 1 || n > 255 || d < 1 || d > 255)
            return;
        Meter meter{};
        meter.measure = m - 1;
        meter.tick = MeasureToTick(e, m - 1);
        meter.numerator = static_cast<uint8_t>(n);
        meter.denominator = static_cast<uint8_t>(d);
        // What the arithmetic cannot carry is refused, and said as the
        // reader of the song says it.
        if (!AddMeter(e, meter)) {
            LeftOut notice;
            notice.kind = ScoreLimit::Metre;
            notice.measure = m;
            notice.numerator = n;
            notice.denominator = d;
            TellLeftOut(e, notice);
        }
    }

    void readKey(const char*& p)
    {
        const int m = ParseNumber(p);
        if (MatchKeyword(p) != KW_MEASURE_TH)
            return;
        SkipBlanks(p);
        int k = -1;
        // A second byte of "b" or "#" selects the two-character names; otherwise only one-letter
        // names can match.
        const bool two = p[0] && (p[1] == 'b' || p[1] == '#');
        for (int i = 0; i < 18 && k < 0; ++i) {
            const char* name = kKeyNames[i];
            if (two ? (name[1] && p[0] == name[0] && p[1] == name[1]) : (!name[1] && p[0] == name[0]))
                k = i;
        }
        if (k < 0)
            return;
        p += two ? 2 : 1;
        // A minor key is stored at the index of its relative major: "Am" gives A (10) minus 3 = 7,
        // the index of C.
        const bool minor = *p == 'm';
        if (minor)
            k -= 3;
        // "A#" major or "Cbm" would lie outside the circle of 15 keys.
        if (k < 0 || k > 14 || m < 1 || m > kMaxMeasures)
            return;
        Key key{};
        key.tick = MeasureToTick(e, m - 1);
        key.keyIndex = static_cast<uint8_t>(k);
        key.minor = minor ? 3 : 0;
        // Index 7 has no accidentals; each step above adds a sharp and each step below adds a
        // flat, so D (9) has 2 sharps and Eb (4) has 3 flats.
        key.sharps = static_cast<uint8_t>(k >= 8 ? k - 7 : 0);
        key.flats = static_cast<uint8_t>(k <= 6 ? 7 - k : 0);
        AddKey(e, key);
    }

    static void setRow(Track* t, int r)
    {
        // Row words count from 1. A value of 0 or less stores -1, meaning the track is on no row;
        // a row above 64 leaves the track's row unchanged.
        if (r <= 0)
            t->dan_no = -1;
        else if (r <= kMaxRows)
            t->dan_no = static_cast<int8_t>(r - 1);
    }

    void readTab(const char*& p, Track* t)
    {
        // The string count s is kept as the tablature only for 4 to 6 strings. Up to six tunings
        // are still read after the second slash even when s is out of range. A channel outside 0
        // to 16 cancels the tablature.
        const int s = ParseNumber(p);
        const int count = std::clamp(s, 0, 6);
        t->tab = static_cast<uint8_t>(s >= 4 && s <= 6 ? s : 0);
        bool tuned = false;
        // The slash is looked for on a copy of the cursor, so when it is missing the cursor stays
        // after the string count, ready for the next word of the line.
        const char* q = p;
        if (MatchKeyword(q) == KW_SLASH) {
            p = q;
            const int channel = ParseNumber(p);
            if (channel < 0 || channel > 16)
                t->tab = 0;
            else
                t->base_channel = static_cast<uint8_t>(channel);
            q = p;
            if (MatchKeyword(q) == KW_SLASH) {
                p = q;
                for (int i = 0; i < count; ++i) {
                    t->tuning[i] = clamp8(ParseNumber(p));
                    skipSeparator(p);
                }
                tuned = true;
                q = p;
                if (MatchKeyword(q) == KW_SHOW) {
                    p = q;
                    t->dispTuning = 1;
                }
            }
        }
        // Without a tuning list, the defaults come from row tab - 4 of kDefault. An F-clef track
        // takes them an octave lower: 4 strings give 55, 50, 45, 40. Only clef words read before
        // TAB affect this.
        if (!tuned && t->tab > 0) {
            static const int8_t kDefault[3][6] = {
                {67, 62, 57, 52, 0, 0}, {67, 62, 57, 52, 47, 0}, {76, 71, 67, 62, 57, 52}};
            const int down = t->GFCT == 'F' ? 12 : 0;
            for (int i = 0; i < t->tab; ++i)
                t->tuning[i] = static_cast<int8_t>(kDefault[t->tab - 4][i] - down);
        }
    }

    void readColor(const char*& p, Track* t)
    {
        uint32_t c[3];
        for (uint32_t& v : c) {
            v = static_cast<uint32_t>(std::clamp(ParseNumber(p), 0, 255));
            skipSeparator(p);
        }
        // The first number goes in the low byte: 255,128,0 gives 255 + 128 * 256 = 33023.
        t->color = c[0] + 256 * c[1] + 65536 * c[2];
    }

    void readTrack(const char*& p)
    {
        const int n = ParseNumber(p);
        // Example: with notes on the first track, "Track 1" sets track 0 and "Track 0" is ignored;
        // otherwise "Track 1" sets track 1.
        const int index = firstTrackHasNotes ? n - 1 : n;
        Track* t = index >= 0 ? GetTrack(e, index) : nullptr;
        if (!t)
            return;
        // Track words may come in any order; reading stops at the first word that is not one, and
        // the next-line skip drops the rest of the line.
        for (bool more = true; more;) {
            switch (MatchKeyword(p)) {
            case KW_NO_RESTS:
                t->skip_proc |= kTrackNoRests;
                break;
            case KW_NAME1:
                readName(p, t->name, sizeof t->name, index, SongText::Name);
                break;
            case KW_NAME2:
                readName(p, t->name2, sizeof t->name2, index, SongText::SecondName);
                break;
            case KW_SLUR:
                t->skip_proc |= kTrackSlur;
                break;
            case KW_GUITAR:
                t->skip_proc |= kTrackGuitar;
                t->GFCT = 'G';
                break;
            case KW_BASS:
                t->skip_proc |= kTrackGuitar;
                t->GFCT = 'F';
                break;
            case KW_VIOLA:
                t->skip_proc |= kTrackViola;
                t->GFCT = 'C';
                break;
            case KW_GCLEF:
                t->GFCT = 'G';
                break;
            case KW_FCLEF:
                t->GFCT = 'F';
                break;
            case KW_CCLEF:
                t->GFCT = 'C';
                break;
            case KW_TAB:
                readTab(p, t);
                break;
            case KW_CAPO:
                t->capo = clamp8(ParseNumber(p));
                break;
            case KW_PIANO:
                t->pianoMode = 1;
                break;
            case KW_MARK:
                t->fSameMark = 1;
                break;
            case KW_RGB:
                readColor(p, t);
                break;
            case KW_NONE: {
                // "r段目" (with "の上" or "の下") or "nva".
                if (!StartsNumber(p)) {
                    more = false;
                    break;
                }
                const int v = ParseNumber(p);
                const int word = MatchKeyword(p);
                if (word == KW_ROW) {
                    setRow(t, v);
                    const char* q = p;
                    const int part = MatchKeyword(q);
                    if (part == KW_UPPER || part == KW_LOWER) {
                        // The "の上" or "の下" word is consumed only when it directly follows the row
                        // word; otherwise the cursor stays after the row word.
                        t->tail = part == KW_UPPER ? 1 : -1;
                        p = q;
                    }
                } else if (word == KW_VA) {
                    // A va of 15 or -15 is stored as 16 or -16; other values are clamped to
                    // int8_t.
                    t->va = clamp8(v == 15 ? 16 : v == -15 ? -16 : v);
                } else {
                    more = false;
                }
                break;
            }
            default:
                more = false;
                break;
            }
        }
        // After each Track line, the row table is grown to cover the highest row any track now
        // uses.
        int highest = -1;
        for (Track* x = sys->tracks; x; x = x->next)
            highest = std::max(highest, static_cast<int>(x->dan_no));
        ensureRows(highest + 1);
    }

    // A track's name into its field of `size` bytes: what the field cannot
    // hold is said, as the reader of the song says it.
    void readName(const char*& p, char* field, size_t size, int track, SongText what)
    {
        std::string name;
        ReadUpToClose(p, name, kWholeText, BracketText::Name);
        keepSaid(name, field, size, track, what);
    }

    // `name` into `field` of `size` bytes, and what the field cannot hold
    // said.
    void keepSaid(const std::string& name, char* field, size_t size, int track, SongText what)
    {
        LeftOut about;
        about.track = track;
        about.what = what;
        KeepInField(e, field, size, name, about);
    }

    // A title or credit into its field of 256 bytes, what it cannot hold
    // said.
    void readTitle(const char*& p, char* field, SongText what)
    {
        SkipBlanks(p);
        // A title needs "[" as its next non-blank character; otherwise the line is ignored and the
        // field keeps its value.
        if (*p != '[')
            return;
        ++p;
        std::string t;
        ReadUpToClose(p, t, kWholeText, BracketText::Title);
        keepSaid(t, field, 256, -1, what);
    }

    void readSign(const char*& p)
    {
        // Expects m:b:t, then exactly 12 code bytes; a line end or CR before the twelfth byte
        // drops the line.
        const int m = ParseNumber(p);
        if (*p != ':')
            return;
        ++p;
        const int b = ParseNumber(p);
        if (*p != ':')
            return;
        ++p;
        const int t = ParseNumber(p);
        SkipBlanks(p);
        char codes[12];
        for (char& c : codes) {
            if (AtLineEnd(*p) || *p == '\r')
                return;
            c = *p++;
        }
        if (m < 1 || m > kMaxMeasures || b < 1 || t < 0)
            return;
        // Measure and beat count from 1 in the text and from 0 here. t is in file ticks and
        // becomes 96th-note units: with signStep 20, t = 45 gives 2.
        AddSign(e, MeasureToTick(e, m - 1, b - 1, t / signStep), codes);
    }

    void readPart(const char*& p)
    {
        SkipBlanks(p);
        RowMask mask{};
        // Each of the first 64 bytes is one row: "1" sets that row's bit and any other byte leaves
        // it clear, so "101" names rows 1 and 3.
        for (int k = 0; k < kMaxRows && !AtLineEnd(*p) && *p != '\r'; ++k, ++p)
            if (*p == '1')
                mask.set(k);
        SetSongPart(e, -1, &mask);
    }

    void readRowTexts(const char*& p, int code)
    {
        // The row goes through mapRow before the range check, so a text on a row the print mask
        // hides (rank 0) is dropped, and one on a shown row is stored under its rank.
        const int r = mapRow(ParseNumber(p));
        if (MatchKeyword(p) != KW_ROW || r < 1 || r > kMaxRows)
            return;
        ensureRows(r);
        MeasureText* Measure::*list = code == KW_CHORD   ? &Measure::chords
                                      : code == KW_WORDS ? &Measure::lyrics
                                                         : &Measure::markers;
        const BracketText kind = code == KW_WORDS ? BracketText::Lyric : BracketText::Item;
        std::string t;
        // Entries of the form m[text] follow one another until a measure number of 0 or less, or a
        // line with no further "[", ends the line. Markers have their own size limit; chords and
        // lyrics share the other.
        for (;;) {
            const int m = ParseNumber(p);
            if (m <= 0 || !ReadBracketed(p, t, code == KW_MARKER ? kMarkerTextRoom : kRowTextRoom, kind))
                return;
            // Stored counting from 0: row r - 1 and measure m - 1.
            addText(list, r - 1, m - 1, t);
        }
    }

    void readBarList(const char*& p, uint32_t bit)
    {
        // Sets the bit on each listed measure, creating measures up to the largest listed. A
        // number of 0 or less ends the list, and one separator character after each number is
        // stepped over.
        for (;;) {
            const int m = ParseNumber(p);
            if (m <= 0)
                return;
            if (Measure* ms = measure(m - 1))
                ms->flags |= bit;
            skipSeparator(p);
        }
    }

    // Measures c to d show measures a to b (all from 1).
    void repeatPair(int a, int b, int c, int d)
    {
        // Because measure() creates every measure before the one asked for, every number used
        // below (up to d + 1) is indexed after this call.
        if (!measure(d)) // measure d + 1 must exist
            return;
        auto at = [this](int number) { return measures_[static_cast<size_t>(number - 1)]; };
        Measure* start = at(a);
        // The start gets no repeat-start mark when it is measure 1, or when the measures just
        // before a and just before c show the same source.
        const bool sameBefore = a > 1 && c > 1 && at(a - 1)->alias >= 0 && at(a - 1)->alias == at(c - 1)->alias;
        if (!(start->flags & kMeasureRepeatStart) && a != 1 && !sameBefore)
            start->flags |= kMeasureRepeatStart;
        // If a measure between the two passes already shows another measure, both that measure and
        // the one after the second pass (d + 1) start an ending.
        for (int k = b + 1; k <= c - 1; ++k) {
            if (at(k)->alias >= 0) {
                at(k)->flags |= kMeasureEndingStart;
                at(d + 1)->flags |= kMeasureEndingStart;
                break;
            }
        }
        at(c - 1)->flags |= kMeasureRepeatEnd;
        // Example: REPEAT 1,4,5,8 marks measure 4 as the repeat end and makes measures 5 to 8 show
        // 1 to 4, with aliases 0 to 3.
        for (int k = 0; k <= b - a; ++k) {
            Measure* target = at(c + k);
            target->flags |= kMeasureRepeatCopy;
            target->alias = a + k - 1;
        }
    }

    void readRepeat(const char*& p)
    {
        const int a = numberAndComma(p);
        const int b = numberAndComma(p);
        if (a < 1 || b < a)
            return;
        for (;;) {
            const int c = numberAndComma(p);
            const int d = numberAndComma(p);
            // After a,b come one or more c,d pairs, each a further pass of the same length. The
            // list stops at the first pair that does not start after b, differs in length, or
            // whose d reaches the measure limit. The lengths are compared in long long so the
            // subtraction cannot overflow.
            if (!(b < c && static_cast<long long>(d) - c == static_cast<long long>(b) - a) || d >= kMaxMeasures)
                return;
            repeatPair(a, b, c, d);
        }
    }

    // Measures c onward show measures a to b after the jump from measure
    // c - 1; the coda follows at c + b - a + 1. A coda over one measure
    // (a = b), which the settings dialog allows, is taken too.
    void readCoda(const char*& p)
    {
        const int a = numberAndComma(p);
        const int b = numberAndComma(p);
        const int c = numberAndComma(p);
        // Example: Coda 3,5,10 flags 3 and 5 as the range and 9 as the jump, makes 10 to 12 show 3
        // to 5, and puts the coda at 10 + 5 - 3 + 1 = 13. c must lie at least two measures after
        // b.
        if (a < 1 || b < a || static_cast<long long>(b) >= static_cast<long long>(c) - 1)
            return;
        const long long codaMeasure = static_cast<long long>(c) + b - a + 1;
        // Asking for the coda measure creates every measure before it, so each flag below lands on
        // an indexed measure.
        if (codaMeasure > kMaxMeasures || !measure(static_cast<int>(codaMeasure) - 1))
            return;
        auto at = [this](long long number) { return measures_[static_cast<size_t>(number - 1)]; };
        at(a)->flags |= kMeasureCodaRangeStart;
        at(b)->flags |= kMeasureCodaRangeEnd;
        at(c - 1)->flags |= kMeasureCodaJump;
        at(codaMeasure)->flags |= kMeasureCoda;
        for (int k = 0; k <= b - a; ++k) {
            Measure* target = at(c + k);
            target->flags |= kMeasureRepeatCopy;
            target->alias = a + k - 1;
        }
    }

    int32_t* optionField(int code)
    {
        // Each option code maps to one print setting, including the two settings-key codes. Any
        // other code gives null, which readLine takes to mean the line is not an option.
        PrintSettings& s = song->settings;
        switch (code) {
        case 42: return &s.measureNumbers;
        case 43: return &s.topMargin;
        case 44: return &s.bottomMargin;
        case 45: return &s.leftMargin;
        case 46: return &s.rightMargin;
        case 47: return &s.lengthCorrection;
        case 48: return &s.tieSplit;
        case 49: return &s.reduction;
        case 50: return &s.printMode;
        case 51: return &s.rowSpacing;
        case 52: return &s.crescendo;
        case 53: return &s.accent;
        case 54: return &s.maxSlant;
        case 55: return &s.semitone;
        case 56: return &s.tuplets;
        case 57: return &s.upbeat;
        case 58: return &s.staccatoPos;
        case 59: return &s.chromatic;
        case KW_TRACK_NAME_POS: return &s.trackNamePos;
        case KW_LAST_ROW_RATIO: return &s.lastRowRatio;
        default: return nullptr;
        }
    }

    void readFont(const char*& p, int font)
    {
        // The rest of the line up to CR, at most 255 bytes, goes to the font of that number; when
        // e->measure is null the line is dropped.
        SkipBlanks(p);
        std::string t;
        CopyUpTo(p, '\r', 256, t);
        // The font takes the line when it exists (drawing owns the fonts).
        if (e->measure)
            e->measure->ReadFontText(font, t.c_str());
    }

    void readLine(const char*& p)
    {
        PrintSettings& s = song->settings;
        // Lines without a known keyword, and keywords with no case here such as Rhythm (read in
        // pass 1), fall to the default and are ignored.
        const int code = MatchKeyword(p);
        switch (code) {
        case KW_KEY:
            readKey(p);
            break;
        case KW_TRACK:
            readTrack(p);
            break;
        case KW_WHEEL:
            s.wheelRange = ParseNumber(p);
            break;
        case KW_DRUMS:
            s.drumChannel = ParseNumber(p);
            break;
        case KW_PRINT_START:
            s.printStart = ParseNumber(p);
            printStartSet = true;
            break;
        case KW_PRINT_END: {
            s.printEnd = ParseNumber(p);
            // Asking for measure printEnd makes the song hold at least that many measures, capped
            // at the list limit.
            if (s.printEnd > 0)
                measure(std::min(s.printEnd, kMaxMeasures) - 1);
            break;
        }
        case KW_TITLE:
            readTitle(p, song->title, SongText::Title);
            break;
        case KW_CREDIT1:
            readTitle(p, song->credit1, SongText::Credit);
            break;
        case KW_CREDIT2:
            readTitle(p, song->credit2, SongText::Credit);
            break;
        case KW_CREDIT3:
            readTitle(p, song->credit3, SongText::Credit);
            break;
        case KW_COUNT: {
            const int n = ParseNumber(p);
            // The count-in is kept only when the measures word follows the number.
            if (MatchKeyword(p) == KW_MEASURES)
                s.countIn = n;
            break;
        }
        case KW_MIN_NOTE: {
            const int n = ParseNumber(p);
            const bool known = n == 4 || n == 8 || n == 12 || n == 16 || n == 24 || n == 32 || n == 48 || n == 96;
            // Any other value, such as 6, falls back to 48.
            s.minNote = known ? n : 48;
            break;
        }
        case KW_SIGN:
            readSign(p);
            break;
        case KW_PART:
            readPart(p);
            break;
        case KW_CHORD:
        case KW_WORDS:
        case KW_MARKER:
            readRowTexts(p, code);
            break;
        case KW_SECTION:
            readBarList(p, kMeasureSection);
            break;
        case KW_LINEFEED:
            readBarList(p, kMeasureLineFeed);
            break;
        case KW_REPEAT:
            readRepeat(p);
            break;
        case KW_CODA:
            readCoda(p);
            break;
        default:
            if (int32_t* field = optionField(code))
                *field = ParseNumber(p);
            else if (code >= KW_FONT01 && code <= KW_FONT12)
                readFont(p, code - KW_FONT01 + 1);
            else if (code >= KW_FONT13 && code <= KW_FONT21)
                readFont(p, code - KW_FONT13 + 13);
            break;
        }
    }

    // ---- final processing ----

    // A format-0 song printed on one row whose first track is a piano with
    // the second track hidden: the two become a grand staff.
    void pianoPair()
    {
        if (song->format != 0 || song->trackCount <= 1)
            return;
        int highest = -1;
        for (Track* t = sys->tracks; t; t = t->next)
            highest = std::max(highest, static_cast<int>(t->dan_no));
        Track* first = GetTrack(e, 0);
        Track* second = GetTrack(e, 1);
        // highest == 0 means every track that has a row is on row 1. The first track must be a
        // piano on that row, and the second must be on no row.
        if (highest != 0 || !first || !second || first->dan_no < 0 || !first->pianoMode || second->dan_no >= 0)
            return;
        first->dan_no = 0;
        second->dan_no = 1;
        second->GFCT = 'F';
        ensureRows(2);
    }

    // The passes in which each measure is played, as bits 0 to 15 of its
    // flag word; a repeated measure's source becomes the first measure of
    // its chain that repeats nothing.
    void markPasses()
    {
        // Walks the measures with a running pass number. A measure that shows no other sets bit
        // pass on itself, and a repeat start resets pass to 0. A repeated measure sets the bit on
        // its source instead, and a source marked as repeat start raises pass by one, up to 15.
        syncMeasures();
        const int count = static_cast<int>(measures_.size());
        int pass = 0;
        bool stopped = false;
        for (int i = 0; i < count; ++i) {
            Measure* m = measures_[static_cast<size_t>(i)];
            if (m->flags & kMeasureCoda)
                stopped = false;
            // Example: REPEAT 2,3,4,5 leaves measures 2 and 3 with bits 0 and 1, because measure 4
            // reaches the repeat start and raises the pass to 1.
            if (m->alias < 0) {
                if (m->flags & kMeasureRepeatStart)
                    pass = 0;
                m->flags |= 1u << pass;
            } else {
                int source = m->alias;
                // Follows the alias chain to a measure that shows none, at most count steps, so a
                // cycle ends; an alias outside the list is cleared to -1.
                for (int guard = 0; source >= 0 && source < count && guard < count; ++guard) {
                    const int next = measures_[static_cast<size_t>(source)]->alias;
                    if (next < 0)
                        break;
                    source = next;
                }
                if (source < 0 || source >= count) {
                    m->alias = -1;
                } else {
                    m->alias = source;
                    Measure* src = measures_[static_cast<size_t>(source)];
                    if (!stopped) {
                        if (src->flags & kMeasureRepeatStart)
                            pass = std::min(pass + 1, kMaxPass);
                        src->flags |= 1u << pass;
                    }
                }
            }
            // From the jump measure until the coda measure, sources get no pass bits, so the
            // measures played after the jump add nothing to the passes.
            if (m->flags & kMeasureCodaJump)
                stopped = true;
        }
    }

    void setText(MeasureText* entry, const std::string& t)
    {
        // The new text is allocated before the old one is freed, so a failed allocation keeps the
        // old text.
        auto* copy = static_cast<char*>(nalloc(e, t.size() + 1));
        if (!copy)
            return;
        std::memcpy(copy, t.data(), t.size());
        nfree(e, entry->text);
        entry->text = copy;
    }

    // A repeated passage's lyrics become further verses under its first
    // pass: each repeating measure's lyric of a row goes under its source's,
    // after a space and a line break ("\n").
    void mergeRepeatedLyrics()
    {
        syncMeasures();
        const int rows = sys->danCount;
        const size_t count = measures_.size();
        for (size_t i = 0; i < count; ++i) {
            Measure* m = measures_[i];
            // markPasses has already turned each alias into the root of its chain, so each source
            // here is a measure that shows no other.
            if (m->alias < 0 || m->alias >= static_cast<int>(measures_.size()))
                continue;
            Measure* src = measures_[static_cast<size_t>(m->alias)];
            for (int row = 0; row < rows; ++row) {
                std::string verse;
                bool found = false;
                // Every lyric of this row on the repeating measure is unlinked and freed; only the
                // first one's text is kept as the verse.
                for (MeasureText** at = &m->lyrics; *at;) {
                    if ((*at)->row != row) {
                        at = &(*at)->next;
                        continue;
                    }
                    if (!found && (*at)->text)
                        verse = (*at)->text;
                    found = true;
                    MeasureText* gone = *at;
                    *at = gone->next;
                    nfree(e, gone->text);
                    nfree(e, gone);
                }
                MeasureText* target = nullptr;
                for (MeasureText* t = src->lyrics; t && !target; t = t->next)
                    if (t->row == row)
                        target = t;
                // Example: source "la" and repeat "lo" give la, a space, a backslash, n, then lo.
                // With no source lyric, the merged text is added as a new entry on the source
                // measure.
                std::string merged = target && target->text ? target->text : "";
                merged += " \\n";
                merged += verse;
                if (target) {
                    setText(target, merged);
                } else {
                    addText(&Measure::lyrics, row, m->alias, merged);
                }
            }
        }
    }

    SvxReadState* e;
    System* sys;
    Song* song;
    const char* text_;
    // Set once in the constructor; it shifts every Track number down by one when true.
    bool firstTrackHasNotes = false;
    int signStep = 1;  // file ticks of a 96th note
    // Turned into kTextSetPrintStart by run when any line set the print start.
    bool printStartSet = false;
    std::vector<Measure*> measures_;  // index -> record, following the song's list
};

} // namespace

int FileDivision(SvxReadState* engine)
{
    // The header at the start of the image, or behind a 128-byte file header.
    const std::vector<uint8_t>& image = engine->image.bytes();
    for (const size_t at : {size_t{0}, size_t{128}}) {
        if (image.size() >= at + 14 && std::memcmp(image.data() + at, "MThd", 4) == 0) {
            // The division is the big-endian 16-bit word at bytes 12 and 13 of the header. A zero
            // or negative value, as MIDI uses for SMPTE timing, is not taken; the song's division
            // is used instead.
            const int d = static_cast<int16_t>(static_cast<uint16_t>(image[at + 12] << 8 | image[at + 13]));
            if (d > 0)
                return d;
            // Only the first header found is tried; a bad division there does not lead on to the
            // header at offset 128.
            break;
        }
    }
    return engine->system && engine->system->song ? engine->system->song->division : 0;
}

int read_miditext(SvxReadState* engine, int mergeLyrics)
{
    // Returns 0 when there is no text, system or song to read into; otherwise it returns the flags
    // from run.
    NMidiText* model = engine ? engine->GetMidiText() : nullptr;
    const char* text = model ? model->GetText() : nullptr;
    if (!text || !engine->system || !engine->system->song)
        return 0;
    return Reader(engine, text).run(mergeLyrics);
}
