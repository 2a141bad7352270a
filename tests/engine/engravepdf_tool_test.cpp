// The engraver's PDF as a reader meets it: a viewer's window names the song
// as its page does, and the file is no larger than its pages need.
#include "platform/cp932.h"
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Engraves `song` into song.pdf in `dir` (settings there too).
void EngravePdf(const testutil::TempDir& dir, const std::string& song, const std::string& name = "song.mid")
{
    std::filesystem::create_directories(dir.file("SVX"));
    testutil::WriteFile(dir.file(name), song);
    const testutil::ProgramRun run =
        testutil::RunProgram("cd '" + dir.path() + "' && XDG_CONFIG_HOME='" + dir.path() +
                             "' QT_QPA_PLATFORM=offscreen '" + SVX_BINARY_DIR + "/bin/svx-engrave' --pdf song.pdf '" +
                             name + "'");
    ASSERT_EQ(run.status, 0) << run.output;
}

std::string AsString(const smfbuild::Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// A melody of quarter notes over `measures` bars, a lyric on each note
// when `lyrics`.
std::string Melody(const char* title, int measures, bool lyrics)
{
    smfbuild::Track conductor;
    if (title)
        conductor.name(title);
    conductor.tempoBpm(0, 100).meter(0, 4, 4);
    smfbuild::Track melody;
    melody.name("Melody");
    static const char* const kSyllables[] = {"la", "lu", "li", "do", "re", "mi"};
    for (int k = 0; k < measures * 4; ++k) {
        const auto at = static_cast<uint32_t>(k) * 480;
        if (lyrics)
            melody.lyric(at, kSyllables[k % 6]);
        melody.note(at, 0, 60 + (k * 5) % 12, 90, 480);
    }
    return AsString(smfbuild::File(1, 480, {conductor, melody}));
}

// The lines of the PDF's text as it reads in the order the page writes it
// (what a search or a copy of the whole page finds).
std::vector<std::string> ReadingLines(const std::string& pdf)
{
    const testutil::ProgramRun raw = testutil::RunProgram("pdftotext -raw -enc UTF-8 '" + pdf + "' -");
    EXPECT_EQ(raw.status, 0) << raw.output;
    std::vector<std::string> lines;
    std::istringstream in(raw.output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Success when each wanted line is a line of `lines`, after the one before it.
testing::AssertionResult LinesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    auto from = lines.begin();
    for (const std::string& want : wanted) {
        from = std::find(from, lines.end(), want);
        if (from == lines.end()) {
            std::string all;
            for (const std::string& l : lines)
                all += l + "\n";
            return testing::AssertionFailure() << "\"" << want << "\" is not a line after the ones before it in:\n"
                                               << all;
        }
        ++from;
    }
    return testing::AssertionSuccess();
}

} // namespace

// Every text of the page reads as one run, in the order it stands on the
// page: the text row's texts (chord names as the song's text events give
// them, decorated or plain), the lyrics of a line, the markers, the measure
// numbers. A search of the PDF finds them as they are written.
TEST(EngravedPdf, ItsTextsReadWholeAndInTheirOrder)
{
    if (!Have("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is needed to read the text back";
    struct Case {
        const char* what;
        const char* settings; // the settings file, empty for the defaults
        const char* firstText;
    } cases[] = {
        // Decorated chord names raise "b" and lower "9": the first text
        // has neither, so it is drawn as one normal part.
        {"decorated chord names", "", "Made with a tool in 2005"},
        {"plain chord names", "[出力情報]\r\nテンポ=2\r\n", "Made by a tool in 1989"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smfbuild::Track conductor;
        conductor.name("Texts").tempoBpm(0, 100).meter(0, 4, 4);
        conductor.text(0, c.firstText);
        // A marker in every measure: the measure numbers stand on one line.
        static const char* const kMarkers[] = {"Intro", "Verse", "Bridge", "End"};
        for (uint32_t m = 0; m < 4; ++m)
            conductor.marker(m * 4 * 480, kMarkers[m]);
        smfbuild::Track melody;
        melody.name("Melody").text(2 * 4 * 480, "Second text");
        static const char* const kSyllables[] = {"la", "lu", "li", "do"};
        for (int k = 0; k < 16; ++k) {
            const auto at = static_cast<uint32_t>(k) * 480;
            melody.lyric(at, kSyllables[k % 4]);
            melody.note(at, 0, 60 + (k * 5) % 12, 90, 480);
        }
        testutil::TempDir dir;
        std::filesystem::create_directories(dir.file("SVX"));
        if (*c.settings)
            testutil::WriteFile(dir.file("SVX/scorvexw.ini"), platform::Utf8ToCp932(c.settings));
        EngravePdf(dir, AsString(smfbuild::File(1, 480, {conductor, melody})));
        // The texts go out font by font: chord names, lyrics, measure
        // numbers, markers.
        EXPECT_TRUE(LinesInOrder(ReadingLines(dir.file("song.pdf")),
                                 {std::string(c.firstText) + " Second text",
                                  "la lu li do la lu li do la lu li do la lu li do", "1 2 3 4",
                                  "Intro Verse Bridge End"}));
    }
}

// The document's title is the song's title as its first page prints it,
// not the path the song was named by; a song without a title is named by
// its file's name.
TEST(EngravedPdf, IsTitledAsItsPagePrintsTheSong)
{
    if (!Have("pdfinfo"))
        GTEST_SKIP() << "pdfinfo (poppler-utils) is needed to read the title";
    struct Case {
        const char* what;
        const char* title;
        const char* file;
        const char* expected;
    } cases[] = {
        {"a title", "Evening Song", "dir/song.mid", "Evening Song"},
        {"a Japanese title", "\x82\xab\x82\xe7\x82\xab\x82\xe7\x90\xaf", "song.mid", "きらきら星"},
        {"no title", nullptr, "dir/Morning.mid", "Morning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        std::filesystem::create_directories(dir.file("dir"));
        EngravePdf(dir, Melody(c.title, 4, false), c.file);
        const testutil::ProgramRun info = testutil::RunProgram("pdfinfo -enc UTF-8 '" + dir.file("song.pdf") + "'");
        ASSERT_EQ(info.status, 0) << info.output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info.output, m, std::regex("Title: +([^\n]*)"))) << info.output;
        EXPECT_EQ(m[1].str(), c.expected);
    }
}

// A song with a lyric on every note, some fifty pages: the file holds the
// lyrics' glyphs once and the pages their places, tens of kilobytes a page
// at most, not hundreds.
TEST(EngravedPdf, ALyricOnEveryNoteCostsAPageAFewKilobytes)
{
    if (!Have("pdfinfo"))
        GTEST_SKIP() << "pdfinfo (poppler-utils) is needed to count the pages";
    testutil::TempDir dir;
    EngravePdf(dir, Melody("Lyrics Everywhere", 1800, true));
    const testutil::ProgramRun info = testutil::RunProgram("pdfinfo '" + dir.file("song.pdf") + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info.output, m, std::regex("Pages: +([0-9]+)"))) << info.output;
    const int pages = std::stoi(m[1]);
    EXPECT_GE(pages, 45);
    const auto bytes = static_cast<long long>(std::filesystem::file_size(dir.file("song.pdf")));
    EXPECT_LE(bytes / pages, 15000) << bytes << " bytes for " << pages << " pages";
}

// The sample songs' PDFs are no larger than an independent notation
// program makes of the same MIDI files.
TEST(EngravedPdf, TheSampleSongsAreNoLargerThanANotationProgramsPrint)
{
    struct Case {
        const char* song;
        long long mostBytes;
    } cases[] = {
        {"sample/01-twinkle.mid", 26537},
        {"sample/02-ode-to-joy.mid", 34878},
        {"sample/03-amazing-grace.mid", 31298},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        testutil::TempDir dir;
        EngravePdf(dir, testutil::ReadFile(testutil::SourcePath(c.song)));
        EXPECT_LE(static_cast<long long>(std::filesystem::file_size(dir.file("song.pdf"))), c.mostBytes);
    }
}
