// svx-engrave, run as a program: a song with notes gives its pages (in a PDF
// the very pages of the program's own print), a file from which no note can
// be read gives none and no file is left behind, and margins that would
// shrink a long song onto one unreadable page are held or refused by name.
#include "engine/draw/glyphs.h"
#include "inkcompare.h"
#include "platform/cp932.h"
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using smfbuild::Bytes;

namespace {

// Runs svx-engrave with its settings folder in `dir`.
testutil::ProgramRun Engrave(const testutil::TempDir& dir, const std::string& arguments)
{
    return testutil::RunProgram("cd '" + dir.path() + "' && XDG_CONFIG_HOME='" + dir.path() + "' '" +
                                std::string(SVX_BINARY_DIR) + "/bin/svx-engrave' " + arguments);
}

std::vector<std::string> FilesIn(const testutil::TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Quarter notes over `measures` bars of 4/4.
std::string LongSong(int measures)
{
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    smfbuild::Track melody;
    melody.name("Melody");
    for (int m = 0; m < measures * 4; ++m)
        melody.note(static_cast<uint32_t>(m) * 480, 0, 60 + m % 12, 90, 480);
    const smfbuild::Bytes b = smfbuild::File(1, 480, {conductor, melody});
    return std::string(b.begin(), b.end());
}

int PagesOf(const std::string& output)
{
    std::smatch m;
    return std::regex_search(output, m, std::regex("pages: (-?[0-9]+)")) ? std::stoi(m[1]) : -1;
}

} // namespace

TEST(SvxEngrave, AFileFromWhichNoNoteCanBeReadWritesNothingAndFails)
{
    smfbuild::Track notes;
    notes.note(0, 0, 60, 100, 480);
    smfbuild::Track quiet;
    quiet.tempo(0, 500000).name("quiet");
    const Bytes header{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0};
    Bytes noChunk = header;
    noChunk.insert(noChunk.end(), {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00});
    struct Case {
        const char* what;
        Bytes file;
        bool engraved;
        const char* said; // why nothing was written
    } cases[] = {
        {"a song with a note", smfbuild::File(1, 480, {notes}), true, nullptr},
        // Damaged, and no note of it can be read: refused.
        {"a header, then bytes that are no chunk", noChunk, false, "song.mid is not read; nothing was written"},
        {"a header and no track", header, false, "song.mid is not read; nothing was written"},
        {"a track without notes", smfbuild::File(1, 480, {quiet}), false,
         "song.mid: no note could be read; nothing was written"},
    };
    for (const Case& c : cases) {
        for (const bool pdf : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pdf ? ", PDF" : ", PNG"));
            testutil::TempDir dir;
            testutil::WriteFile(dir.file("song.mid"), std::string(c.file.begin(), c.file.end()));
            // A PDF already there stays as it was unless a new one is written.
            if (pdf)
                testutil::WriteFile(dir.file("out.pdf"), "older");
            const testutil::ProgramRun run = Engrave(dir, pdf ? "--pdf out.pdf song.mid" : "--png page song.mid");
            std::vector<std::string> written{"song.mid"};
            if (pdf)
                written.push_back("out.pdf");
            else if (c.engraved)
                written.push_back("page-p1.png");
            std::sort(written.begin(), written.end());
            if (c.engraved) {
                EXPECT_EQ(run.status, 0) << run.output;
                if (pdf) {
                    EXPECT_EQ(testutil::ReadFile(dir.file("out.pdf")).rfind("%PDF", 0), 0u);
                }
            } else {
                EXPECT_EQ(run.status, 1) << run.output;
                EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
                if (pdf) {
                    EXPECT_TRUE(testutil::ReadFile(dir.file("out.pdf")) == "older") << "the PDF there was replaced";
                }
            }
            EXPECT_EQ(FilesIn(dir), written) << "nothing else is left behind";
        }
    }
}

TEST(SvxEngrave, MarginsOfTheSettingsFileAreHeldAndASettingsTextsAreRefusedByName)
{
    testutil::TempDir dir;
    const std::string song = dir.file("song.mid");
    testutil::WriteFile(song, LongSong(200));
    std::filesystem::create_directories(dir.file("config/SVX"));
    const std::string engrave = "XDG_CONFIG_HOME='" + dir.file("config") + "' '" + SVX_BINARY_DIR + "/bin/svx-engrave' ";
    auto run = [&](const std::string& args) { return testutil::RunProgram(engrave + args + " '" + song + "'"); };

    const testutil::ProgramRun plain = run("--dpi 20 --png '" + dir.file("plain") + "'");
    ASSERT_EQ(plain.status, 0) << plain.output;
    const int pages = PagesOf(plain.output);
    ASSERT_GE(pages, 3) << plain.output;

    // 1500 layout units are 106 mm at 360 dpi: both take 212 mm of 210.
    testutil::WriteFile(dir.file("config/SVX/scorvexw.ini"),
                        platform::Utf8ToCp932("[出力情報]\r\n左余白=1500\r\n右余白=1500\r\n"));
    const testutil::ProgramRun held = run("--dpi 20 --png '" + dir.file("held") + "'");
    EXPECT_EQ(held.status, 0) << held.output;
    EXPECT_GE(PagesOf(held.output), pages) << held.output;
    EXPECT_NE(testutil::ReadFile(dir.file("config/SVX/scorvexw.ini")).find("1500"), std::string::npos)
        << "the settings file is not written";
    std::filesystem::remove(dir.file("config/SVX/scorvexw.ini"));

    testutil::WriteFile(dir.file("margins.txt"), platform::Utf8ToCp932("上余白 2100\r\n下余白 1500\r\n"));
    for (const std::string& output : {"--png '" + dir.file("text") + "'", "--pdf '" + dir.file("text.pdf") + "'"}) {
        SCOPED_TRACE(output);
        const testutil::ProgramRun refused = run("--dpi 20 --text '" + dir.file("margins.txt") + "' " + output);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.output.find("the margins (left 7 mm, right 7 mm, top 148 mm, bottom 106 mm)"),
                  std::string::npos)
            << refused.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("text-p1.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("text.pdf")));
}

namespace {

bool Have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The files of the pages of `pdf` rendered in grey by pdftoppm with
// `options`, one a page, in page order; `name` tells them from others.
std::vector<std::string> RenderedPageFiles(const std::string& pdf, const std::string& options, const std::string& name)
{
    const std::string stem = pdf + "." + name;
    if (std::system(("pdftoppm " + options + " -gray '" + pdf + "' '" + stem + "' 2>/dev/null").c_str()) != 0)
        return {};
    std::vector<std::string> files;
    const std::filesystem::path folder = std::filesystem::path(pdf).parent_path();
    const std::string prefix = std::filesystem::path(stem).filename().string() + "-";
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            files.push_back(e.path().string());
    // pdftoppm numbers the pages with as many digits as the last one needs.
    std::sort(files.begin(), files.end());
    return files;
}

// The pages of `pdf` rendered in grey at a low resolution, one PGM image a
// page: what a reader sees, without the file's title and dates.
std::vector<std::string> RenderedPages(const std::string& pdf)
{
    std::vector<std::string> pages;
    for (const std::string& f : RenderedPageFiles(pdf, "-r 24", "page"))
        pages.push_back(testutil::ReadFile(f));
    return pages;
}

// A music font whose filled note head is a triangle, as svx_font.dat holds it.
void WriteTriangleHeads(const std::string& path)
{
    SvxFontManager font;
    const GlyphHeader& head = font.Header(GLYPH_QUARTER);
    const GlyphPoint triangle[] = {{head.left, head.top},
                                   {head.left + head.width, head.top},
                                   {head.left + head.width / 2, head.top + head.height},
                                   {-1, -1}};
    ASSERT_TRUE(font.SetPoints(GLYPH_QUARTER, triangle, 4));
    std::string error;
    ASSERT_TRUE(font.Save(path, &error)) << error;
}

// The width and height of a PNG image (its header), or 0 x 0.
std::pair<int, int> PngSize(const std::string& png)
{
    if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](size_t at) {
        int v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

} // namespace

// The engraver's PDF of a song is the program's own print of it ("/P"
// without a printer writes SONG.pdf): the same settings file, the same
// settings text (beside the song for the program, --text for the engraver)
// give the same pages. Its PNG images are those pages on A4 sheets.
TEST(SvxEngrave, APdfHasThePagesOfTheProgramsPrint)
{
    if (!Have("pdftoppm"))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed to render the pages";
    // 300 layout units are 21 mm at 360 dpi.
    const std::string marginsText = platform::Utf8ToCp932("縮小倍率 70\r\n左余白 400\r\n上余白 300\r\n");
    const std::string marginsIni = platform::Utf8ToCp932("[出力情報]\r\n左余白=300\r\n右余白=300\r\n上余白=200\r\n");
    struct Case {
        const char* what;
        std::string song;
        std::string text; // the settings text; empty: none
        std::string ini;  // the settings file; empty: a fresh one
        bool font = false; // a music font of its own in the settings folder
    } cases[] = {
        {"a sample song, default settings", testutil::ReadFile(testutil::SourcePath("sample/02-ode-to-joy.mid")), "", ""},
        {"a sample song with a settings text", testutil::ReadFile(testutil::SourcePath("sample/03-amazing-grace.mid")),
         marginsText, ""},
        {"a song of several pages, margins in the settings file", LongSong(120), "", marginsIni},
        {"a song of several pages, margins in both", LongSong(120), marginsText, marginsIni},
        {"a sample song, a music font of its own", testutil::ReadFile(testutil::SourcePath("sample/02-ode-to-joy.mid")),
         "", "", true},
    };
    std::vector<std::string> builtinFontPages; // the first case's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.song.empty());
        testutil::TempDir dir;
        const std::string config = dir.file("config");
        std::filesystem::create_directories(config + "/SVX");
        if (!c.ini.empty())
            testutil::WriteFile(config + "/SVX/scorvexw.ini", c.ini);
        if (c.font)
            WriteTriangleHeads(config + "/SVX/svx_font.dat");
        // The program reads the text beside the song; the engraver's song
        // has none beside it and is given the text.
        std::filesystem::create_directories(dir.file("program"));
        std::filesystem::create_directories(dir.file("engraver"));
        testutil::WriteFile(dir.file("program/song.mid"), c.song);
        testutil::WriteFile(dir.file("engraver/song.mid"), c.song);
        std::string textOption;
        if (!c.text.empty()) {
            testutil::WriteFile(dir.file("program/song.txt"), c.text);
            testutil::WriteFile(dir.file("settings.txt"), c.text);
            textOption = "--text '" + dir.file("settings.txt") + "' ";
        }
        // No print server: the program's print is its PDF stand-in.
        const std::string env = "XDG_CONFIG_HOME='" + config + "' CUPS_SERVER='" + dir.file("no-cups.sock") +
                                "' QT_QPA_PLATFORM=offscreen ";
        const testutil::ProgramRun program = testutil::RunProgram(
            "cd '" + dir.file("program") + "' && " + env + "'" + SCORVEXW + "' /P song.mid");
        ASSERT_EQ(program.status, 0) << program.output;
        const testutil::ProgramRun engraver =
            testutil::RunProgram("cd '" + dir.file("engraver") + "' && " + env + "'" + SVX_BINARY_DIR +
                                 "/bin/svx-engrave' " + textOption + "--pdf out.pdf song.mid");
        ASSERT_EQ(engraver.status, 0) << engraver.output;

        const std::vector<std::string> printed = RenderedPages(dir.file("program/song.pdf"));
        const std::vector<std::string> engraved = RenderedPages(dir.file("engraver/out.pdf"));
        ASSERT_FALSE(printed.empty()) << program.output;
        EXPECT_EQ(PagesOf(engraver.output), static_cast<int>(engraved.size())) << engraver.output;
        EXPECT_EQ(engraved.size(), printed.size()) << "page counts";
        for (size_t p = 0; p < std::min(printed.size(), engraved.size()); ++p)
            EXPECT_TRUE(engraved[p] == printed[p]) << "page " << p + 1 << " differs";
        if (builtinFontPages.empty()) {
            builtinFontPages = printed;
        } else if (c.font) {
            EXPECT_FALSE(printed[0] == builtinFontPages[0]) << "the font of the settings folder was not used";
        }

        // The PNG images are the program's pages on A4 sheets: the PDF's
        // pages rendered at their resolution, but for what two rasterizers
        // make of an edge (a line's or a glyph's, the hinting and
        // emboldening of small texts: a pixel or two), drawn as heavy (a
        // bold text is bold in both), at a size where the thinnest line of
        // a PDF is a pixel wide, as the image draws the lines of a pixel or
        // less.
        constexpr int kDpi = 144;
        const testutil::ProgramRun images =
            testutil::RunProgram("cd '" + dir.file("engraver") + "' && " + env + "'" + SVX_BINARY_DIR +
                                 "/bin/svx-engrave' " + textOption + "--dpi " + std::to_string(kDpi) +
                                 " --png page song.mid");
        ASSERT_EQ(images.status, 0) << images.output;
        EXPECT_EQ(PagesOf(images.output), static_cast<int>(printed.size())) << images.output;
        const std::vector<std::string> sheets =
            RenderedPageFiles(dir.file("program/song.pdf"), "-r " + std::to_string(kDpi) + " -png", "sheet");
        ASSERT_EQ(sheets.size(), printed.size());
        for (size_t p = 1; p <= printed.size(); ++p) {
            const std::string png = dir.file("engraver/page-p" + std::to_string(p) + ".png");
            const std::pair<int, int> a4At144{1190, 1684};
            EXPECT_EQ(PngSize(testutil::ReadFile(png)), a4At144) << "page " << p;
            const inkcompare::InkCount ink = inkcompare::Compare(png, sheets[p - 1], 2);
            ASSERT_TRUE(ink.comparable) << "page " << p;
            EXPECT_GT(ink.ink, 0) << "page " << p;
            EXPECT_LE(ink.apart * 10000, ink.ink) << "page " << p << ": " << ink.apart << " of " << ink.ink;
            EXPECT_EQ(ink.heavier, 0) << "page " << p << ": cells drawn heavier in one, of " << ink.cells;
        }
        // Neither run wrote the settings file.
        if (!c.ini.empty()) {
            EXPECT_EQ(testutil::ReadFile(config + "/SVX/scorvexw.ini"), c.ini);
        }
    }
}

// The program reads a song with its own reader and hands the score the song
// as it would save it; the engraver reads the file. An XF song gives the
// same pages from both, named by its song text, its markers kept: an
// information chunk before the first track, a lyric chunk there whose length
// runs into that track, a song text before the "$Lyrc" cue.
TEST(SvxEngrave, AnXfSongGivesTheProgramsPagesWithItsTitleAndMarkers)
{
    if (!Have("pdftoppm") || !Have("pdftotext"))
        GTEST_SKIP() << "pdftoppm and pdftotext (poppler-utils) are needed to read the pages";
    smfbuild::Track conductor;
    conductor.meter(0, 4, 4).marker(0, "Intro").marker(1920, "Verse");
    smfbuild::Track melody;
    melody.name("Melody");
    for (uint32_t k = 0; k < 8; ++k)
        melody.note(k * 480, 0, 60 + static_cast<int>(k), 100, 480).lyric(k * 480, k == 1 ? "star;" : "la");
    smfbuild::Track information, lyrics;
    information.text(0, "XFhd:2024:JP:Pop::4/4:Piano::::").text(0, "XFln:L1:Morning Song:Composer:Lyricist");
    lyrics.meta(0, 0x07, "$Lyrc1:1:L1").text(0, "Trio");
    auto retagged = [](const smfbuild::Track& t, const char* id, uint32_t longer) {
        Bytes c = t.chunk();
        std::memcpy(c.data(), id, 4);
        const uint32_t length = static_cast<uint32_t>(c.size() - 8) + longer;
        for (int k = 0; k < 4; ++k)
            c[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (24 - 8 * k));
        return c;
    };
    Bytes header = smfbuild::File(1, 480, {});
    header.resize(14);
    header[11] = 2;
    auto song = [&](std::vector<Bytes> chunks) {
        Bytes f = header;
        for (const Bytes& c : chunks)
            f.insert(f.end(), c.begin(), c.end());
        return std::string(f.begin(), f.end());
    };
    smfbuild::Track right = conductor; // a first track that names the song
    right.name("Right");
    smfbuild::Track cuedAfter = conductor;
    cuedAfter.text(0, "XFln:L1:Morning Song:Composer").meta(0, 0x07, "$Lyrc1:1:L1");
    struct Case {
        const char* what;
        std::string song;
        std::vector<std::string> said; // on the pages, in this order
    } cases[] = {
        {"an information chunk before the first track",
         song({retagged(information, "XFIH", 0), conductor.chunk(), melody.chunk()}),
         {"Morning Song", "Intro", "Verse", "star;"}},
        {"a lyric chunk before the first track, its length running into it",
         song({retagged(lyrics, "XFKM", 3), right.chunk(), melody.chunk()}), {"Right", "Intro", "Verse"}},
        {"a song text before the cue", song({cuedAfter.chunk(), melody.chunk()}), {"Morning Song", "Intro", "Verse"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        const std::string config = dir.file("config");
        std::filesystem::create_directories(config + "/SVX");
        std::filesystem::create_directories(dir.file("program"));
        std::filesystem::create_directories(dir.file("engraver"));
        testutil::WriteFile(dir.file("program/song.mid"), c.song);
        testutil::WriteFile(dir.file("engraver/song.mid"), c.song);
        const std::string env = "XDG_CONFIG_HOME='" + config + "' CUPS_SERVER='" + dir.file("no-cups.sock") +
                                "' QT_QPA_PLATFORM=offscreen ";
        const testutil::ProgramRun program = testutil::RunProgram(
            "cd '" + dir.file("program") + "' && " + env + "'" + SCORVEXW + "' /P song.mid");
        ASSERT_EQ(program.status, 0) << program.output;
        const testutil::ProgramRun engraver = testutil::RunProgram("cd '" + dir.file("engraver") + "' && " + env +
                                                                   "'" + SVX_BINARY_DIR +
                                                                   "/bin/svx-engrave' --pdf out.pdf song.mid");
        ASSERT_EQ(engraver.status, 0) << engraver.output;

        for (const std::string& pdf : {dir.file("program/song.pdf"), dir.file("engraver/out.pdf")}) {
            SCOPED_TRACE(pdf);
            const testutil::ProgramRun text = testutil::RunProgram("pdftotext '" + pdf + "' -");
            ASSERT_EQ(text.status, 0) << text.output;
            size_t at = 0;
            for (const std::string& said : c.said) {
                at = text.output.find(said, at);
                EXPECT_NE(at, std::string::npos) << said << " in:\n" << text.output;
            }
            EXPECT_EQ(text.output.find("XF"), std::string::npos) << "no XF text printed raw:\n" << text.output;
        }
        const std::vector<std::string> printed = RenderedPages(dir.file("program/song.pdf"));
        const std::vector<std::string> engraved = RenderedPages(dir.file("engraver/out.pdf"));
        ASSERT_FALSE(printed.empty());
        ASSERT_EQ(engraved.size(), printed.size()) << "page counts";
        for (size_t p = 0; p < printed.size(); ++p)
            EXPECT_TRUE(engraved[p] == printed[p]) << "page " << p + 1 << " differs";
    }
}

// --help tells the usage and which options change the pages, on standard
// output, and is no usage error; an unknown option is one.
TEST(SvxEngrave, HelpIsToldOnStandardOutput)
{
    testutil::TempDir dir;
    struct Case {
        const char* arguments;
        int status;
        bool toStdout;
        std::vector<const char*> told;
    } cases[] = {
        {"--help", 0, true, {"usage: svx-engrave", "--size", "CHANGES THE PAGES", "--dpi", "--text", "--pdf", "3 when"}},
        {"--pdf out.pdf --help song.mid", 0, true, {"usage: svx-engrave"}},
        {"--bogus song.mid", 2, false, {"usage: svx-engrave", "--help"}},
        {"song.mid", 2, false, {"usage: svx-engrave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string program = "XDG_CONFIG_HOME='" + dir.path() + "' '" + SVX_BINARY_DIR + "/bin/svx-engrave' ";
        const testutil::ProgramRun out = testutil::RunProgram("{ " + program + c.arguments + " 2>/dev/null; }");
        const testutil::ProgramRun err = testutil::RunProgram("{ " + program + c.arguments + " >/dev/null; }");
        EXPECT_EQ(out.status, c.status);
        const std::string& told = c.toStdout ? out.output : err.output;
        EXPECT_TRUE((c.toStdout ? err.output : out.output).empty()) << "the other stream stays empty";
        for (const char* words : c.told)
            EXPECT_NE(told.find(words), std::string::npos) << words << " in:\n" << told;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf")));
}

// What stands at the song's name is named when it is no file to read: a
// FIFO is never opened (it would wait for a writer), a device never read.
TEST(SvxEngrave, ASongThatIsNoFileToReadIsNamed)
{
    testutil::TempDir dir;
    testutil::Fifo fifo(dir.file("pipe.mid"));
    ASSERT_TRUE(fifo.made());
    std::filesystem::create_directory(dir.file("folder.mid"));
    testutil::WriteFile(dir.file("empty.mid"), "");
    testutil::WriteFile(dir.file("short.mid"), "MThd");
    struct Case {
        std::string song;
        std::string said;
    } cases[] = {
        {"pipe.mid", "svx-engrave: pipe.mid is a FIFO, not a regular file"},
        {"folder.mid", "svx-engrave: folder.mid is a folder, not a regular file"},
        {"/dev/zero", "svx-engrave: /dev/zero is a device, not a regular file"},
        {"empty.mid", "The file is empty."},
        {"short.mid", "The header of this MIDI file is cut short: the file holds 4 of its 14 bytes."},
        {"none.mid", "svx-engrave: none.mid: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        const testutil::ProgramRun run = Engrave(dir, "--pdf out.pdf " + c.song);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
    EXPECT_FALSE(fifo.opened());
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.pdf")));
}

// Pages written of a song that lacks parts of its file (a damaged part,
// tracks past the 64 a score lays out, markers past what a measure's text
// holds) exit 3, after saying what is missing.
TEST(SvxEngrave, PagesOfASongWithoutPartsOfItsFileExit3)
{
    std::vector<smfbuild::Track> many(70);
    for (smfbuild::Track& t : many)
        t.note(0, 0, 60, 100, 480);
    smfbuild::Track notes;
    notes.note(0, 0, 60, 100, 480).note(480, 0, 62, 100, 480);
    Bytes damaged = smfbuild::File(1, 480, {notes});
    damaged.insert(damaged.end(), {0x00, 0x01, 0x02, 0x03}); // bytes that are no chunk
    // Markers of 200 letters: five fill measure 1's text.
    smfbuild::Track markers;
    for (int k = 0; k < 8; ++k)
        markers.marker(0, std::string(200, static_cast<char>('a' + k)));
    struct Case {
        const char* what;
        Bytes file;
        const char* said;
        const char* closing;
    } cases[] = {
        {"70 tracks", smfbuild::File(1, 480, many), "only the first 64 are read",
         "song.mid engraved without what a score cannot hold"},
        {"bytes that are no chunk after the track", damaged, "holds no MIDI data",
         "song.mid engraved without what could not be read"},
        {"more markers in a measure than its text holds", smfbuild::File(1, 480, {markers, notes}),
         "3 markers are left out", "song.mid engraved without what a score cannot hold"},
    };
    for (const Case& c : cases) {
        for (const bool pdf : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pdf ? ", PDF" : ", PNG"));
            testutil::TempDir dir;
            testutil::WriteFile(dir.file("song.mid"), std::string(c.file.begin(), c.file.end()));
            const testutil::ProgramRun run =
                Engrave(dir, pdf ? "--pdf out.pdf song.mid" : "--dpi 20 --png page song.mid");
            EXPECT_EQ(run.status, 3) << run.output;
            EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.closing), std::string::npos) << run.output;
            EXPECT_TRUE(std::filesystem::exists(dir.file(pdf ? "out.pdf" : "page-p1.png")));
        }
    }
}

namespace {

// The faces whose glyphs a PDF holds as fonts.
std::vector<std::string> FontsOf(const std::string& pdf)
{
    std::vector<std::string> names;
    static const std::regex kFont("/FontName /[A-Z]{6}\\+([A-Za-z0-9_-]+)");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), kFont); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A song whose lyrics need a second face (they were written in UTF-8 and are
// read in the Japanese code page: the first face lacks the replacement
// characters of the broken ones) is one PDF, whoever engraves it how often:
// the pages' content and the fonts' codes once followed an order of the
// text's pieces that changed from run to run.
TEST(SvxEngrave, ASongWhoseTextsFallBackToASecondFaceGivesTheSamePdfEveryTime)
{
    smfbuild::Track conductor;
    conductor.meter(0, 4, 4);
    smfbuild::Track melody;
    melody.name("Melody");
    const char* const words[] = {"さく 1", "らさ 2", "くら 3", "やよ 4"};
    for (int k = 0; k < 16; ++k) {
        const uint32_t at = static_cast<uint32_t>(k) * 480;
        melody.note(at, 0, 60 + k % 8, 100, 480).lyric(at, words[k % 4]);
    }
    const Bytes song = smfbuild::File(1, 480, {conductor, melody});
    testutil::TempDir dir;
    std::filesystem::create_directories(dir.file("config/SVX"));
    // Both are given the song by the same name, which the PDF is titled with.
    testutil::WriteFile(dir.file("song.mid"), std::string(song.begin(), song.end()));
    const std::string env = "XDG_CONFIG_HOME='" + dir.file("config") + "' CUPS_SERVER='" + dir.file("no-cups.sock") +
                            "' QT_QPA_PLATFORM=offscreen ";
    const testutil::ProgramRun program =
        testutil::RunProgram("cd '" + dir.path() + "' && " + env + "'" + SCORVEXW + "' /P '" + dir.file("song.mid") + "'");
    ASSERT_EQ(program.status, 0) << program.output;
    const std::string printed = testutil::ReadFile(dir.file("song.pdf"));
    // The faces of the texts (music glyphs are filled outlines): the lyrics'
    // face and the second one.
    const std::vector<std::string> fonts = FontsOf(printed);
    ASSERT_GE(fonts.size(), 2u) << "no second face for the broken characters is installed "
                                   "(scripts/install-deps.sh installs fonts-dejavu-core)";
    for (int run = 1; run <= 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string out = dir.file("out" + std::to_string(run) + ".pdf");
        const testutil::ProgramRun engraver = testutil::RunProgram(env + "'" + SVX_BINARY_DIR +
                                                                   "/bin/svx-engrave' --pdf '" + out + "' '" +
                                                                   dir.file("song.mid") + "'");
        ASSERT_EQ(engraver.status, 0) << engraver.output;
        EXPECT_TRUE(testutil::ReadFile(out) == printed) << "not the program's PDF";
    }
}
