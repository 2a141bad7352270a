#include "pagebook.h"

#include "engine/draw/glyphs.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "engine/svx.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/recdc.h"
#include "smfbuild.h"
#include "testutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

namespace pagebook {

namespace {

using smfbuild::Track;

// ---------------------------------------------------------------------------
// The recording device of the pages

// Short names of the music glyphs, by id, for the page texts.
const char* const kGlyphNames[] = {
    "rect", "grace-up", "grace-down", "grace2-up", "grace2-down", "quarter", "half", "whole", "flag8", "flag16",
    "flag32", "rest4", "rest8", "rest16", "rest32", "flat", "natural", "sharp", "g-clef", "f-clef",
    "c-clef", "dot", "tie", "common-time", "cut-time", "digit0", "digit1", "digit2", "digit3", "digit4",
    "digit5", "digit6", "digit7", "digit8", "digit9", "cymbal-quarter", "cymbal-half", "open-hihat", "closed-hihat",
    "empty", "bracket-top", "bracket-middle", "bracket-bottom", "brace-top", "brace-middle", "brace-bottom",
    "accent", "segno", "dal-segno", "to-coda", "coda", "grace3-up", "grace3-down", "sheet53", "sheet54",
};
static_assert(std::size(kGlyphNames) == kGlyphCount, "a name for every glyph");

std::string GlyphLabel(int id)
{
    if (id >= 0 && id < static_cast<int>(std::size(kGlyphNames)))
        return std::to_string(id) + " " + kGlyphNames[id];
    return std::to_string(id) + " ?";
}

std::string Colour(platform::ColorRef c)
{
    char s[8];
    std::snprintf(s, sizeof s, "%02X%02X%02X", platform::RedOf(c), platform::GreenOf(c),
                  static_cast<int>((c >> 16) & 0xFF));
    return s;
}

// A coordinate the glyph placements carry as a double: whole as it nearly
// always is, else with two decimals.
std::string Number(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e9)
        return std::to_string(static_cast<long long>(v));
    char s[32];
    std::snprintf(s, sizeof s, "%.2f", v);
    return s;
}

// The recording device, which also places glyphs itself as a printer does:
// a page then names its glyphs instead of listing their outlines' points.
class PageRecorder : public platform::RecordingDC {
public:
    using RecordingDC::RecordingDC;

    struct GlyphRun {
        size_t before;                 // the number of records drawn before the run
        double sx, sy;
        platform::ColorRef color;
        std::vector<platform::GlyphPlacement> glyphs;
    };

    bool FillGlyphs(const platform::GlyphOutlines&, double sx, double sy, const platform::GlyphPlacement* items,
                    int count, platform::ColorRef color) override
    {
        runs_.push_back({records().size(), sx, sy, color, std::vector<platform::GlyphPlacement>(items, items + count)});
        return true;
    }

    void clearPage()
    {
        clear();
        runs_.clear();
    }

    std::string page() const;

private:
    std::vector<GlyphRun> runs_;
};

std::string PenText(const platform::Pen& p)
{
    static const char* const kStyles[] = {"solid", "dash", "dot", "null"};
    return "pen " + std::to_string(p.width) + " " + kStyles[static_cast<int>(p.style)] + " " + Colour(p.color);
}

std::string BrushText(const platform::Brush& b)
{
    return std::string("brush ") + (b.style == platform::BrushStyle::Solid ? "solid " : "null ") + Colour(b.color);
}

std::string FontText(const platform::DcState& s)
{
    const platform::LogFont& f = s.font;
    std::ostringstream os;
    os << "font \"" << platform::Cp932ToUtf8(f.face()) << "\" " << f.height << ' ' << f.width << ' ' << f.weight << ' '
       << int(f.italic) << ' ' << Colour(s.textColor) << ' ' << s.textAlign;
    return os.str();
}

std::string PageRecorder::page() const
{
    std::ostringstream os;
    std::string pen, brush, font, glyphScale;
    auto put = [&os](std::string& last, const std::string& now) {
        if (now != last)
            os << now << '\n';
        last = now;
    };
    size_t run = 0;
    auto putRuns = [&](size_t upTo) {
        for (; run < runs_.size() && runs_[run].before <= upTo; ++run) {
            const GlyphRun& r = runs_[run];
            char scale[96];
            std::snprintf(scale, sizeof scale, "glyphs %.5f %.5f %s", r.sx, r.sy, Colour(r.color).c_str());
            put(glyphScale, scale);
            for (const platform::GlyphPlacement& g : r.glyphs)
                os << "glyph " << GlyphLabel(g.id) << ' ' << Number(g.x) << ' ' << Number(g.y) << '\n';
        }
    };
    const std::vector<platform::DcRecord>& rs = records();
    for (size_t i = 0; i < rs.size(); ++i) {
        putRuns(i);
        const platform::DcRecord& r = rs[i];
        const std::string& op = r.op;
        if (op == "line" || op == "arc" || op == "polygon" || op == "ellipse" || op == "rect")
            put(pen, PenText(r.state.pen));
        if (op == "path" || op == "ellipse" || op == "rect")
            put(brush, BrushText(r.state.brush));
        if (op == "text")
            put(font, FontText(r.state));
        os << op << Arguments(r);
        if (op == "text")
            os << " \"" << platform::Cp932ToUtf8(r.text) << '"';
        os << '\n';
    }
    putRuns(rs.size());
    return os.str();
}

// ---------------------------------------------------------------------------
// The built songs

constexpr int kDivision = 480;
constexpr uint32_t kQuarter = kDivision;
constexpr uint32_t kBar = 4 * kQuarter;

// Notes one after another from `tick`: each step is a key (-1 a rest) and
// a length; the note sounds for the whole step less `gap` ticks.
struct Step {
    int key;
    uint32_t length;
};
uint32_t Play(Track& t, int channel, uint32_t tick, const std::vector<Step>& steps, uint32_t gap = 10,
              int velocity = 90)
{
    for (const Step& s : steps) {
        if (s.key >= 0)
            t.note(tick, channel, s.key, velocity, s.length > gap ? s.length - gap : s.length);
        tick += s.length;
    }
    return tick;
}

// Rhythms and the signs around them: triplets of quarters and of eighths,
// a grace note, dotted notes, sixteenths and rests, accidentals, a chord, a
// note tied over a bar line and one tied from the end of a row into the
// next, then a key change, 6/8 and 2/2.
std::vector<uint8_t> Rhythms()
{
    Track t;
    t.name("Rhythms").meter(0, 4, 4).key(0, 0, false).tempoBpm(0, 96);
    t.program(0, 0, 0);
    const uint32_t q = kQuarter, e = q / 2, s = q / 4, q3 = 2 * q / 3, e3 = q / 3;
    uint32_t at = 0;
    // 1: quarter triplets, then a half.
    at = Play(t, 0, at, {{60, q3}, {62, q3}, {64, q3}, {65, 2 * q}});
    // 2: eighth triplets twice, two eighths, a quarter.
    at = Play(t, 0, at, {{67, e3}, {65, e3}, {64, e3}, {62, e3}, {64, e3}, {65, e3}, {67, e}, {69, e}, {71, q}});
    // 3: a grace note just before the beat, a dotted quarter and an eighth, a quarter rest.
    t.note(at - 20, 0, 74, 90, 15);
    at = Play(t, 0, at, {{72, q}, {72, q + e}, {71, e}, {-1, q}});
    // 4: sixteenths with accidentals, an eighth rest, a chord of three.
    at = Play(t, 0, at, {{66, s}, {67, s}, {68, s}, {70, s}, {69, e}, {-1, e}});
    t.note(at, 0, 60, 90, 2 * q - 10).note(at, 0, 64, 90, 2 * q - 10).note(at, 0, 67, 90, 2 * q - 10);
    at += 2 * q;
    // 5-6: a whole note tied into a half, then a half rest.
    at = Play(t, 0, at, {{64, kBar + 2 * q}, {-1, 2 * q}});
    // 7-8: a half, then a whole note across the line feed before 8.
    at = Play(t, 0, at, {{62, 2 * q}, {65, kBar}, {64, 2 * q}});
    // 9-10: F major, staccato quarters, accented eighths and a swelling half.
    t.key(at, -1, false);
    at = Play(t, 0, at, {{65, q}, {67, q}, {69, q}, {70, q}}, q - 30);
    at = Play(t, 0, at, {{72, e}, {70, e}, {69, e}, {67, e}}, 10, 127);
    // A half note that swells as its expression rises.
    t.control(at, 0, 11, 40).note(at, 0, 65, 90, 2 * q - 10);
    for (int k = 1; k <= 4; ++k)
        t.control(at + static_cast<uint32_t>(k) * q / 3, 0, 11, 40 + 20 * k);
    at += 2 * q;
    t.control(at, 0, 11, 100);
    // 11-12: 6/8.
    t.meter(at, 6, 8);
    at = Play(t, 0, at, {{65, e}, {67, e}, {69, e}, {70, q}, {72, e}});
    at = Play(t, 0, at, {{74, q + e}, {72, q + e}});
    // 13-14: 2/2.
    t.meter(at, 2, 2);
    at = Play(t, 0, at, {{70, 2 * q}, {69, 2 * q}});
    at = Play(t, 0, at, {{65, kBar}});
    return smfbuild::File(0, kDivision, {t});
}

// A voice with lyrics (Japanese and English) and chord names over a guitar
// with its tablature staff (capo 2) and a viola in colour on the C clef, in
// 3/4 in G major, with a title, credits and markers, fonts of the song's
// own, and the page texts in the corners.
std::vector<uint8_t> SongWithTablature()
{
    const uint32_t q = kQuarter, bar = 3 * q;
    Track cond;
    cond.name("Tablature").meter(0, 3, 4).key(0, 1, false).tempoBpm(0, 88);
    cond.meta(0, 0x02, "Words and music: the Scorvex project");
    cond.marker(0, "Intro").marker(4 * bar, "Verse");

    Track voice;
    voice.name("Voice").program(0, 0, 52);
    const char* const words[] = {"か", "ぜ", "が", "ふ", "く", "よ", "Some", "thing", "new"};
    const std::vector<Step> melody = {{67, q}, {71, q}, {74, q}, {72, 2 * q}, {71, q}, {69, q}, {67, q},
                                      {66, q}, {67, 3 * q}};
    uint32_t at = 4 * bar;
    for (size_t i = 0; i < melody.size(); ++i) {
        voice.note(at, 0, melody[i].key, 90, melody[i].length - 10);
        voice.lyric(at, platform::Utf8ToCp932(words[i]));
        at += melody[i].length;
    }
    // Chord names are texts of the voice at their ticks.
    const char* const chords[] = {"G", "Em7", "C", "D7", "G", "Em", "Am7", "D7sus4", "G"};
    for (int m = 0; m < 8; ++m)
        voice.text(static_cast<uint32_t>(m) * bar, chords[m]);

    Track guitar;
    guitar.name("Guitar").text(0, "Guitar").text(0, "TAB6").text(0, "Capo2").program(0, 1, 25);
    // Arpeggios of G, Em, C and D, each a bar of eighths.
    const int shapes[4][6] = {{43, 50, 55, 59, 62, 67}, {40, 47, 52, 55, 59, 64}, {48, 52, 55, 60, 64, 67},
                              {50, 57, 62, 66, 69, 62}};
    at = 0;
    for (int m = 0; m < 8; ++m) {
        const int* shape = shapes[m % 4];
        for (int k = 0; k < 6; ++k) {
            guitar.note(at, 1, shape[k], 80, q / 2 - 10);
            at += q / 2;
        }
    }

    Track viola;
    viola.name("Viola").text(0, "Viola").text(0, "RGB[0,0,160]").program(0, 2, 41);
    const int roots[4] = {55, 52, 48, 50};
    at = 0;
    for (int m = 0; m < 8; ++m) {
        viola.note(at, 2, roots[m % 4], 100, 2 * q - 10).note(at + 2 * q, 2, roots[m % 4] + 7, 90, q - 10);
        at += bar;
    }
    return smfbuild::File(1, kDivision, {cond, voice, guitar, viola});
}

// A piano on a grand staff (split at middle C) and drums, over two pages:
// repeat bars, first and second endings, a section's double bar, a segno
// and a coda, measure numbers every ten measures.
std::vector<uint8_t> PianoAndDrums()
{
    const uint32_t q = kQuarter, e = q / 2;
    Track cond;
    cond.name("Piano and Drums").meter(0, 4, 4).key(0, -2, false).tempoBpm(0, 132);

    Track piano;
    piano.name("Piano").text(0, "Piano").text(0, "Split60").program(0, 0, 0);
    const int right[4][4] = {{70, 74, 77, 74}, {72, 75, 79, 75}, {74, 77, 81, 77}, {75, 79, 82, 79}};
    const int left[4] = {46, 51, 53, 51};
    for (uint32_t m = 0; m < 32; ++m) {
        const uint32_t t0 = m * kBar;
        for (int k = 0; k < 4; ++k)
            piano.note(t0 + static_cast<uint32_t>(k) * q, 0, right[m % 4][k], 80, q - 10);
        piano.note(t0, 0, left[m % 4], 80, 2 * q - 10).note(t0, 0, left[m % 4] + 7, 80, 2 * q - 10);
        piano.note(t0 + 2 * q, 0, left[m % 4] - 12, 80, 2 * q - 10);
    }

    Track drums;
    drums.name("Drums");
    for (uint32_t m = 0; m < 32; ++m) {
        const uint32_t t0 = m * kBar;
        for (uint32_t beat = 0; beat < 4; ++beat) {
            const uint32_t tb = t0 + beat * q;
            drums.note(tb, 9, beat % 2 ? 38 : 36, 100, e / 2);
            drums.note(tb, 9, 42, 70, e / 2).note(tb + e, 9, m % 4 == 3 && beat == 3 ? 46 : 42, 60, e / 2);
        }
        if (m % 8 == 0)
            drums.note(t0, 9, 49, 110, e / 2);
    }
    return smfbuild::File(1, kDivision, {cond, piano, drums});
}

// Two voices sharing a staff (stems up and down), a clarinet an octave
// higher than written with slurs over its legato notes, and a guitar on its
// tablature with a bend, a vibrato, hammer-ons and pull-offs and repeated
// chords drawn as slashes.
std::vector<uint8_t> VoicesAndMarks()
{
    const uint32_t q = kQuarter, e = q / 2;
    Track cond;
    cond.name("Voices and Marks").meter(0, 4, 4).key(0, 3, false).tempoBpm(0, 108);

    Track flute, oboe;
    flute.name("Flute").program(0, 0, 73);
    oboe.name("Oboe").program(0, 1, 68);
    uint32_t at = 0;
    for (int m = 0; m < 4; ++m) {
        at = Play(flute, 0, at, {{81, q}, {80, e}, {78, e}, {76, 2 * q}});
    }
    at = 0;
    for (int m = 0; m < 4; ++m)
        at = Play(oboe, 1, at, {{69, 2 * q}, {68, q}, {66, q}});

    // Legato: each note sounds on a little into the next.
    Track clarinet;
    clarinet.name("Clarinet").program(0, 2, 71);
    const int line[] = {73, 74, 76, 78, 76, 74, 73, 71};
    at = 0;
    for (int k = 0; k < 16; ++k) {
        clarinet.note(at, 2, line[k % 8], 90, e + 30);
        at += e;
    }
    at = Play(clarinet, 2, at, {{69, 2 * kBar}});

    Track guitar;
    guitar.name("Guitar").text(0, "Guitar").text(0, "TAB6").program(0, 3, 25);
    // A whole step bent up (choked) in the middle of a half note, then back.
    guitar.note(0, 3, 64, 90, 2 * q - 10);
    guitar.raw(q, {0xE3, 90, 75}).raw(2 * q - 5, {0xE3, 0, 64});
    // A vibrato on a half note.
    guitar.note(2 * q, 3, 66, 90, 2 * q - 10);
    guitar.raw(2 * q + e, {0xE3, 53, 64}).raw(4 * q - 5, {0xE3, 0, 64});
    // Hammer-ons and pull-offs: legato notes a semitone or a tone apart.
    at = kBar;
    for (int key : {64, 65, 67, 65, 64, 62, 64, 65}) {
        guitar.note(at, 3, key, 80, e + 20);
        at += e;
    }
    // The same chord struck four times a measure.
    for (int m = 0; m < 2; ++m)
        for (int beat = 0; beat < 4; ++beat) {
            const uint32_t t0 = 2 * kBar + static_cast<uint32_t>(m) * kBar + static_cast<uint32_t>(beat) * q;
            for (int key : {57, 64, 69, 73})
                guitar.note(t0, 3, key, 80, q - 10);
        }
    return smfbuild::File(1, kDivision, {cond, flute, oboe, clarinet, guitar});
}

// Every rest value the engine writes, plain and dotted, from the dotted
// whole rest of an empty 6/4 measure to the thirty-second rest, each where
// the beat lets it stand, between notes that show where the beats fall.
std::vector<uint8_t> Rests()
{
    const uint32_t q = kQuarter, e = q / 2, s = q / 4, t = q / 8;
    Track r;
    r.name("Rests").meter(0, 4, 4).key(0, 0, false).tempoBpm(0, 72);
    r.program(0, 0, 0);
    uint32_t at = 0;
    // 1: a half note and a half rest. 2: a whole rest.
    at = Play(r, 0, at, {{72, 2 * q}, {-1, 2 * q}});
    at += kBar;
    // 3: a quarter rest on the second beat, an eighth rest on the fourth.
    at = Play(r, 0, at, {{71, q}, {-1, q}, {69, q}, {-1, e}, {67, e}});
    // 4: on each beat a rest before the notes that fill it: sixteenth,
    // thirty-second, dotted eighth, dotted sixteenth.
    at = Play(r, 0, at, {{-1, s}, {65, s}, {64, e}, {-1, t}, {65, t}, {67, s}, {69, e}, {-1, e + s}, {71, s},
                         {-1, s + t}, {72, t}, {71, e}});
    // 5: 3/4, a dotted half rest. 6: a dotted half note.
    r.meter(at, 3, 4);
    at += 3 * q;
    at = Play(r, 0, at, {{74, 3 * q}});
    // 7: 6/8, a dotted quarter note and a dotted quarter rest.
    r.meter(at, 6, 8);
    at = Play(r, 0, at, {{72, q + e}, {-1, q + e}});
    // 8: 6/4, a dotted whole rest. 9: 4/4, a whole note to close.
    r.meter(at, 6, 4);
    at += 6 * q;
    r.meter(at, 4, 4);
    Play(r, 0, at, {{72, kBar}});
    return smfbuild::File(0, kDivision, {r});
}

std::vector<uint8_t> ReadSong(const std::string& path)
{
    const std::string bytes = testutil::ReadFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A fixed moment for the page texts' dates: 3 February 2001, noon UTC.
constexpr std::time_t kPageDate = 981201600;

} // namespace

std::vector<PageSong> ReferenceSongs(const std::string& sourceDir)
{
    std::vector<PageSong> songs;
    for (const char* name : {"01-twinkle", "02-ode-to-joy", "03-amazing-grace"})
        songs.push_back({name, ReadSong(sourceDir + "/sample/" + name + ".mid"), "", {}});

    songs.push_back({"rhythms", Rhythms(), "Linefeed\t8\n", [](PrintSettings& s) {
                         s.crescendo = 30;
                         s.accent = 120;
                         s.staccatoPos = 324;
                     }});
    songs.push_back({"rests", Rests(), "", {}});
    songs.push_back({"tablature", SongWithTablature(),
                     "FONT01 ＭＳ ゴシック;0,16,0,0,400,1,0,0,128,3,2,1,17,0,0,128,\n"
                     "FONT04 ＭＳ Ｐ明朝;0,10,0,0,400,0,0,0,128,3,2,1,17,0,0,0,\n"
                     "FONT03 Arial;0,11,0,0,700,0,0,0,128,3,2,1,17,160,0,0,\n",
                     [](PrintSettings& s) {
                         s.pageTextSwitch = 1 | 2 | 4 | 16;
                         std::snprintf(s.pageText[0], sizeof s.pageText[0], "%%title");
                         std::snprintf(s.pageText[1], sizeof s.pageText[1], "%%filename");
                         std::snprintf(s.pageText[2], sizeof s.pageText[2], "%%year/%%month/%%day");
                         std::snprintf(s.pageText[4], sizeof s.pageText[4], "- %%page / %%max -");
                     }});
    songs.push_back({"piano-and-drums", PianoAndDrums(),
                     "Repeat\t1,4,5,8\nRepeat\t9,10,11,12\nRepeat\t9,10,14,15\nSection\t17\nCoda\t18,20,25,27\n",
                     [](PrintSettings& s) { s.measureNumbers = 2; }});
    songs.push_back({"voices-and-marks", VoicesAndMarks(),
                     "Track 1 1段目の上\nTrack 2 1段目の下\nTrack 3 2段目 8va SlurOn\nTrack 4 3段目 SlurOn MARK\n",
                     {}});
    return songs;
}

std::string PageFileName(const std::string& song, int page)
{
    return song + "-p" + std::to_string(page) + ".txt";
}

namespace {

// What the engines of Engrave work in: a settings folder of their own (left
// as it was found), UTC and message boxes that are recorded instead of
// shown. (Each engine is given a fixed date for the page texts.)
class Workplace {
public:
    Workplace()
    {
        platform::MakeFolders(home_ + "/.config");
        platform::MakeFolders(program_);
        tzset();
    }
    Workplace(const Workplace&) = delete;
    Workplace& operator=(const Workplace&) = delete;

    const std::string& folder() const { return dir_.path(); }
    const platform::ScriptedMessages& boxes() const { return boxes_; }
    SettingsStore& settings() { return settings_; }

private:
    // The zone is put back last, and read again once it is.
    struct ZoneReset {
        ~ZoneReset() { tzset(); }
    } zoneReset_;
    testutil::TempDir dir_;
    std::string home_ = dir_.path() + "/home";
    std::string program_ = dir_.path() + "/program";
    testutil::ScopedEnv homeEnv_{"HOME", home_};
    testutil::ScopedEnv configEnv_{"XDG_CONFIG_HOME", home_ + "/.config"};
    testutil::ScopedEnv zone_{"TZ", std::string("UTC")};
    platform::ScriptedMessages boxes_;
    SettingsStore settings_{program_};
};

// One song's engine with its settings open, drawing on a recording device
// of its own. (Its settings are not closed: nothing is written back.)
struct PageEngine {
    NScorvexFilenames engine;
    PrintSettings settings{};
    PageRecorder dc{2977, 4209, 360, 360};

    explicit PageEngine(SettingsStore& settingsStore)
    {
        engine.settingsStore = &settingsStore;
        // A fixed date for the page texts, so that pages come out the same every day.
        engine.clock = [] { return kPageDate; };
        engine.OpenSettings(&settings);
        engine.SetDevice(&dc);
        engine.SetCanvas(&dc);
    }
    PageEngine(const PageEngine&) = delete;
    PageEngine& operator=(const PageEngine&) = delete;

    // Loads the song (in `folder`), lays it out and draws every page. Uses
    // nothing but this engine, its device and what it reads.
    Engraved engrave(const PageSong& song, const std::string& folder)
    {
        Engraved out;
        if (song.settings)
            song.settings(settings);
        const std::string path = folder + "/" + song.name + ".mid";
        const char* text = engine.LoadFile(path.c_str(), &settings, nullptr, song.image.data(),
                                           static_cast<long>(song.image.size()));
        if (!text) {
            out.error = "the song cannot be read";
        } else {
            std::string edited = text;
            const size_t end = edited.find('\x1A');
            edited.insert(end == std::string::npos ? edited.size() : end, platform::Utf8ToCp932(song.textLines));
            text = engine.LoadFile(path.c_str(), &settings, edited.c_str(), song.image.data(),
                                   static_cast<long>(song.image.size()));
            if (!text)
                out.error = "the song with its added lines cannot be read";
        }
        if (out.error.empty()) {
            out.settingsText = text;
            const int pages = engine.CalcPage(&dc, &settings, out.settingsText.c_str());
            if (pages <= 0)
                out.error = "the song was not laid out (" + std::to_string(pages) + ")";
            for (int p = 1; p <= pages; ++p) {
                dc.clearPage();
                engine.PrintPage(&dc, p, 0, 0);
                out.pages.push_back("page " + std::to_string(p) + " of " + std::to_string(pages) + ", reduction " +
                                    std::to_string(engine.GetReduction()) + "\n" + dc.page());
            }
        }
        return out;
    }
};

void addMessages(const Workplace& place, std::string& error)
{
    for (const platform::MessageRequest& shown : place.boxes().shown())
        error += (error.empty() ? "" : "; ") + std::string("message: ") + platform::Cp932ToUtf8(shown.text);
}

} // namespace

Engraved Engrave(const PageSong& song)
{
    Workplace place;
    Engraved out;
    {
        PageEngine e(place.settings());
        out = e.engrave(song, place.folder());
    }
    addMessages(place, out.error);
    return out;
}

std::vector<Engraved> EngraveAtOnce(const std::vector<PageSong>& songs)
{
    Workplace place;
    std::vector<Engraved> out(songs.size());
    {
        // The engines share the workplace's settings store: they open their
        // settings one after the other, then work at the same time.
        std::vector<std::unique_ptr<PageEngine>> engines;
        for (size_t i = 0; i < songs.size(); ++i)
            engines.push_back(std::make_unique<PageEngine>(place.settings()));
        std::vector<std::thread> threads;
        for (size_t i = 0; i < songs.size(); ++i)
            threads.emplace_back([&, i] { out[i] = engines[i]->engrave(songs[i], place.folder()); });
        for (std::thread& t : threads)
            t.join();
    }
    std::string messages;
    addMessages(place, messages);
    if (!messages.empty())
        for (Engraved& e : out)
            e.error += (e.error.empty() ? "" : "; ") + messages;
    return out;
}

FirstDifference Compare(const std::string& expected, const std::string& actual, int lines)
{
    auto split = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    const std::vector<std::string> e = split(expected), a = split(actual);
    size_t at = 0;
    while (at < e.size() && at < a.size() && e[at] == a[at])
        ++at;
    FirstDifference d;
    if (at == e.size() && at == a.size())
        return d;
    d.line = static_cast<int>(at) + 1;
    auto from = [&](const std::vector<std::string>& text) {
        std::vector<std::string> out;
        for (size_t k = at; k < at + static_cast<size_t>(lines); ++k) {
            out.push_back(k < text.size() ? text[k] : "(end of page)");
            if (k >= text.size())
                break;
        }
        return out;
    };
    d.expected = from(e);
    d.actual = from(a);
    return d;
}

} // namespace pagebook
