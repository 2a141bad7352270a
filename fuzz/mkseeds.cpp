// Writes the seed folders of the fuzz targets: small inputs made by our own
// writers, so that a fuzzer starts past the headers and checks of each
// reader, where real files go.
//
//   mkseeds <sample folder> <seeds folder>
//
// The songs are the sample songs and a few built here (formats 0 and 1,
// several divisions, every kind of event); from them come RCP and G36 files
// (the sequence editor's writers), settings texts (the engine's writer),
// INI texts and music tables. Each target's folder gets files named
// gen-<what>; other files there (crash-*, inputs a fuzzer once broke on) are
// left alone. The output depends only on the inputs.
// The sequence editor's headers come before Qt's, whose keyword macros
// ("slots") they would otherwise meet.
#include "tonepad/formats/g36file.h"
#include "tonepad/formats/rcpfile.h"
#include "tonepad/formats/smfread.h"
#include "tonepad/formats/smfwrite.h"
#include "tonepad/formats/songfile.h"
#include "tonepad/model/model.h"

#include "engine/model/miditext.h"
#include "engine/svx.h"
#include "engine/read/textread.h"
#include "fuzz/engine/pageengine.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "smfbuild.h"
#include "tablexml.h"
#include "tools/engine/textsong.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct SeedSong {
    std::string name;
    Bytes image;
};

std::string seedsRoot;
int written = 0;

void Put(const std::string& target, const std::string& name, const Bytes& data)
{
    const fs::path dir = fs::path(seedsRoot) / target;
    fs::create_directories(dir);
    std::ofstream out(dir / ("gen-" + name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
        std::fprintf(stderr, "mkseeds: cannot write %s/gen-%s\n", dir.c_str(), name.c_str());
        std::exit(1);
    }
    ++written;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// ------------------------------------------------------------------ songs

std::vector<SeedSong> BuiltSongs()
{
    using smfbuild::Track;
    std::vector<SeedSong> songs;
    {
        // Format 0, one track: every kind of event on channels 1 and 10.
        Track t;
        t.name("Every event").text(0, "A text").marker(0, "A").tempoBpm(0, 96).meter(0, 3, 4).key(0, -2, false);
        t.program(0, 0, 19).control(0, 0, 7, 100).control(0, 0, 64, 127).control(480, 0, 64, 0);
        t.raw(240, {0xE0, 0x00, 0x50}).raw(300, {0xD0, 0x40}).raw(320, {0xA0, 60, 30});
        t.sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
        const int melody[] = {60, 62, 63, 65, 67, 68, 70, 72, 71, 67};
        for (int i = 0; i < 10; ++i)
            t.note(static_cast<uint32_t>(i * 240), 0, melody[i], 80 + i, 220);
        t.note(0, 9, 36, 100, 60).note(480, 9, 38, 100, 60).note(960, 9, 42, 90, 60);
        t.lyric(0, "la").lyric(240, "li");
        t.tempoBpm(1440, 120).meter(1440, 6, 8).key(1440, 1, true);
        songs.push_back({"format0.mid", smfbuild::File(0, 480, {t})});
    }
    {
        // Format 1: a conductor track and three parts, chords, ties over
        // bar lines, triplets and a metre change.
        Track conductor;
        conductor.name("Trio").tempoBpm(0, 132).meter(0, 4, 4).key(0, 2, false).meter(3840, 2, 4).tempoBpm(3840, 100);
        Track right, left, bass;
        right.name("Right").program(0, 0, 0);
        left.name("Left").program(0, 1, 0);
        bass.name("Bass").program(0, 2, 32);
        for (int bar = 0; bar < 4; ++bar) {
            const uint32_t at = static_cast<uint32_t>(bar * 1920);
            right.note(at, 0, 74, 90, 320).note(at + 320, 0, 76, 90, 320).note(at + 640, 0, 78, 90, 320);
            right.note(at + 960, 0, 79, 100, 1440); // held over the bar line
            left.note(at, 1, 62, 70, 960).note(at, 1, 66, 70, 960).note(at, 1, 69, 70, 960);
            left.note(at + 960, 1, 64, 70, 720).note(at + 1680, 1, 66, 70, 240);
            bass.note(at, 2, 38, 100, 480).note(at + 480, 2, 45, 100, 480).note(at + 960, 2, 38, 100, 960);
        }
        right.lyric(0, "one").lyric(320, "two");
        songs.push_back({"format1.mid", smfbuild::File(1, 480, {conductor, right, left, bass})});
    }
    // The same short tune at divisions a file may carry.
    for (int division : {96, 100, 120, 960}) {
        Track t;
        t.name("Tune").tempoBpm(0, 90).meter(0, 3, 4).key(0, -1, true);
        const int tune[] = {62, 65, 69, 67, 65, 64, 62};
        for (int i = 0; i < 7; ++i)
            t.note(static_cast<uint32_t>(i * division), 0, tune[i], 90, static_cast<uint32_t>(division - division / 8));
        t.note(static_cast<uint32_t>(7 * division), 0, 62, 90, static_cast<uint32_t>(2 * division));
        songs.push_back({"division" + std::to_string(division) + ".mid", smfbuild::File(1, division, {t})});
    }
    return songs;
}

std::vector<SeedSong> SampleSongs(const std::string& folder)
{
    std::vector<SeedSong> songs;
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".mid")
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        songs.push_back({p.filename().string(), Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    return songs;
}

// ------------------------------------------------------------------ engine

// The settings text the engine makes for a song (empty when it makes none).
std::string EngineText(const Bytes& image)
{
    fuzzengine::PageEngine e;
    const char* text = e.load(image, nullptr);
    return text ? std::string(text) : std::string();
}

// A settings text with most kinds of line, as a user might have edited it;
// the seeds hold what the writer makes of it.
std::string EditedText()
{
    return platform::Utf8ToCp932("COUNT 1小節\r\n"
                                 "印刷開始小節番号 1\r\n"
                                 "最小音符 16\r\n"
                                 "Wheel 12\r\n"
                                 "Drums 10\r\n"
                                 "小節番号 1\r\n"
                                 "縮小倍率 90\r\n"
                                 "Title [テスト曲]\r\n"
                                 "Credit1 [作曲者]\r\n"
                                 "Rhythm 1小節目 4/4拍子\r\n"
                                 "Rhythm 3小節目 3/4拍子\r\n"
                                 "Key 1小節目 D\r\n"
                                 "Key 3小節目 Cbm\r\n"
                                 "Sign 2:1:0 #b_#b_#b_#b_\r\n"
                                 "Track 1 1段目の上 1stName[Piano] 2ndName[Pf] SlurOn ト音記号 8va PIANO RGB[1,2,3]\r\n"
                                 "Track 2 2段目 1stName[ギター] 2ndName[Gt] Guitar Capo2 TAB6/1/E5,B4,G4,D4,A3,E3,表示\r\n"
                                 "Track 3 0段目の下 1stName[Bass] 2ndName[ ]\r\n"
                                 "ChordName\t1段目\t1[C] 2[G7] \r\n"
                                 "Words\t1段目\t1[ラ ソー] \r\n"
                                 "Marker\t2段目\t2[A] \r\n"
                                 "Part 1100000000000000000000000000000000000000000000000000000000000000\r\n"
                                 "Section\t2,3\r\n"
                                 "Linefeed\t2\r\n"
                                 "Repeat\t1,1,4,4\r\n"
                                 "\x1A");
}

// The text the writer makes of `text` read into a song of the shape the
// settings-text target reads from `shapeByte`.
std::string WrittenText(uint8_t shapeByte, const std::string& text)
{
    PrintSettings ps = DefaultPrintSettings();
    ps.saveOptions = 1;
    return textsong::WrittenText(textsong::ShapeOfByte(shapeByte), text, ps);
}

void EngineSeeds(const std::vector<SeedSong>& songs)
{
    static const uint8_t kVariants[] = {0x00, 0x05, 0x2A, 0x4F, 0x93, 0xE6};
    size_t k = 0;
    for (const SeedSong& s : songs) {
        const uint8_t variant = kVariants[k++ % sizeof kVariants];
        Put("fuzz_smf", s.name, s.image);
        Put("fuzz_smfinfo", s.name, s.image);
        Put("fuzz_tonepad_smf", s.name, s.image);
        Put("fuzz_smfread", s.name, Join({s.image, {variant}}));
        Put("fuzz_steps", s.name, Join({{variant}, s.image}));

        // The engraving with the engine's own text for the song, and with
        // none (the engine makes it).
        const std::string text = EngineText(s.image);
        const size_t n = std::min<size_t>(text.size(), 0xFFFF);
        Put("fuzz_engrave", s.name + ".text",
            Join({{static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)}, Bytes(text.begin(), text.begin() + n),
                  s.image}));
        if (k % 2)
            Put("fuzz_engrave", s.name, Join({{0, 0}, s.image}));
        if (!text.empty())
            Put("fuzz_miditext", s.name + ".txt", Join({{static_cast<uint8_t>(0x10 | (k & 3))}, Text(text)}));
    }
    // A settings text with most kinds of line, written for songs of several
    // shapes.
    const std::string edited = EditedText();
    for (uint8_t shape : {0x12, 0x03, 0x52, 0x91, 0x25}) {
        char name[32];
        std::snprintf(name, sizeof name, "edited-%02x.txt", shape);
        Put("fuzz_miditext", name, Join({{shape}, Text(WrittenText(shape, edited))}));
    }
}

// ------------------------------------------------------------------ tonepad

Bytes WriteTonepad(tonepad::Model& m, const char* format)
{
    std::string refusal;
    tonepad::SongFileWriter w;
    w.OpenMemory();
    int ok = 0;
    if (std::string(format) == "rcp")
        ok = tonepad::WriteRcpSong(m, w, m.TrackCount(), 0, &refusal);
    else if (std::string(format) == "g36")
        ok = tonepad::WriteG36Song(m, w, m.TrackCount(), 0, &refusal);
    else
        ok = tonepad::WriteSmfSong(m, w, 1, 0, &refusal);
    if (!ok || !w.Commit()) {
        std::fprintf(stderr, "mkseeds: the %s writer refused: %s\n", format, refusal.c_str());
        return {};
    }
    return w.Bytes();
}

void TonepadSeeds(const std::vector<SeedSong>& songs)
{
    for (const SeedSong& s : songs) {
        tonepad::Model m;
        m.noticeSink = [](const std::string&) {};
        m.ClearSong(0);
        tonepad::SongFileReader r;
        r.OpenBytes(s.image.data(), s.image.size());
        if (!tonepad::ReadSmfSong(m, r, 0)) {
            std::fprintf(stderr, "mkseeds: the sequence editor could not read %s\n", s.name.c_str());
            continue;
        }
        const std::string stem = s.name.substr(0, s.name.rfind('.'));
        if (Bytes b = WriteTonepad(m, "rcp"); !b.empty())
            Put("fuzz_tonepad_rcp", stem + ".rcp", b);
        if (Bytes b = WriteTonepad(m, "g36"); !b.empty())
            Put("fuzz_tonepad_g36", stem + ".g36", b);
        if (Bytes b = WriteTonepad(m, "smf"); !b.empty())
            Put("fuzz_tonepad_smf", stem + ".written.mid", b);
    }
    // Same-measure references, which MIDI files never give: to measures past
    // 256 (a 10-bit number and an offset in the RCP record), to one a
    // reference closes, and to one the track does not hold.
    tonepad::Model m;
    m.noticeSink = [](const std::string&) {};
    m.ClearSong(1);
    tonepad::TrackRecord* t = m.TrackByIndex(0);
    auto add = [&](uint8_t kind, uint32_t step, int32_t wide) {
        tonepad::SeqEvent* e = m.EventAt(t, t->eventCount);
        e->clear();
        e->setKind(kind);
        e->setStep(step);
        if (kind == tonepad::kKindSameMeasure) {
            e->setWide(wide);
            e->setLink(-1);
        } else if (tonepad::IsNote(kind)) {
            e->setGate(static_cast<uint16_t>(wide));
            e->setVelocity(100);
        }
    };
    for (int measure = 1; measure <= 300; ++measure) {
        add(static_cast<uint8_t>(48 + measure % 24), 480, 450);
        if (measure == 40)
            add(tonepad::kKindSameMeasure, 2, 2);
        else
            add(tonepad::kKindMeasureEnd, 0, 0);
    }
    for (int32_t to : {1, 41, 299, 700})
        add(tonepad::kKindSameMeasure, static_cast<uint32_t>(to), to);
    m.RecalcTrack(t);
    if (Bytes b = WriteTonepad(m, "rcp"); !b.empty())
        Put("fuzz_tonepad_rcp", "same-measures.rcp", b);
    if (Bytes b = WriteTonepad(m, "g36"); !b.empty())
        Put("fuzz_tonepad_g36", "same-measures.g36", b);
}

// ------------------------------------------------------------------ INI, tables

void IniSeeds()
{
    {
        platform::IniFile ini;
        ini.set("Scorvex", "NoteOn", "1");
        ini.set("Scorvex", "dir", "/home/user/music");
        ini.setInt("Scorvex", "Left", -12);
        ini.set("Recent", "File1", platform::Utf8ToCp932("/home/user/曲/ソナタ.mid"));
        ini.set("Recent", "File2", "\"/home/user/a b.mid\"");
        ini.set("Font", "Face", platform::Utf8ToCp932("ＭＳ 明朝;0,14,0,0,400"));
        ini.setInt("Font", "Size", 2147483647);
        Put("fuzz_ini", "settings.ini", Text(ini.text()));
    }
    {
        // What the writer keeps of a hand-edited file: comments, blank lines,
        // keys in another letter case, a header without its bracket.
        platform::IniFile ini;
        ini.parse("; comment\r\n[Main]\r\nKey = value \r\n\r\n[main]\r\nother='quoted'\r\n[Open\r\nx=+42abc\r\n");
        ini.set("MAIN", "key", "changed");
        ini.set("Open", "y", "");
        ini.set("New", "z", "=");
        Put("fuzz_ini", "edited.ini", Text(ini.text()));
    }
}

void TableSeeds()
{
    using tunecask::MusicRecord;
    tunecask::MusicTable table;
    auto rec = [](const std::string& path, const std::string& file, const std::string& ext, const std::string& title,
                  const std::string& key, int num, int den, int tempo, const std::string& comment) {
        MusicRecord r;
        r.path = path;
        r.filename = file;
        r.ext = ext;
        r.title = title;
        r.key = key;
        r.numerator = num;
        r.denominator = den;
        r.tempo = tempo;
        r.comment = comment;
        return r;
    };
    table.append(rec("/home/user/Music/", "sonata.mid", "MID", "Piano Sonata", "Cm", 3, 4, 72, "favourite & <b>"));
    table.append(rec("/home/user/Music/曲/", "練習曲.RCP", "RCP", "エチュード 第1番", "F#", 6, 8, 132, "line\nbreak"));
    table.append(rec("/x/", "gone.mid", "MID", "", "", 0, 0, 0, ""));
    table.append(rec("/x/", "quote\".g36", "G36", "\"quoted\" 'title'", "Bbm", 4, 4, 120, ""));
    table.remove(3);
    // A row that the last scan could not read carries its reason.
    MusicRecord cut = rec("/x/", "cut.mid", "MID", "", "", 0, 0, 0, "");
    cut.unread = "This MIDI file is damaged: track 0 runs past the end of the file";
    table.append(cut);
    const QByteArray xml = tunecask::TableToXml(table);
    Put("fuzz_tablexml", "table.xml", Bytes(xml.begin(), xml.end()));
    const QByteArray empty = tunecask::TableToXml(tunecask::MusicTable());
    Put("fuzz_tablexml", "empty.xml", Bytes(empty.begin(), empty.end()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkseeds <sample folder> <seeds folder>\n");
        return 2;
    }
    seedsRoot = argv[2];
    // The engine's settings folder is a fresh one, so that the texts do not
    // depend on the user's.
    char home[] = "/tmp/svx-mkseeds-XXXXXX";
    if (!mkdtemp(home)) {
        std::perror("mkseeds");
        return 1;
    }
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    platform::SetMessageHandler([](const platform::MessageRequest& r) { return r.defaultAnswer; });

    std::vector<SeedSong> songs = SampleSongs(argv[1]);
    if (songs.empty()) {
        std::fprintf(stderr, "mkseeds: no songs in %s\n", argv[1]);
        return 1;
    }
    std::vector<SeedSong> built = BuiltSongs();
    songs.insert(songs.end(), built.begin(), built.end());

    EngineSeeds(songs);
    TonepadSeeds(songs);
    IniSeeds();
    TableSeeds();
    std::error_code ec;
    fs::remove_all(home, ec);
    std::printf("mkseeds: %d seed files written below %s\n", written, seedsRoot.c_str());
    return 0;
}
