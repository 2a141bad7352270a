// The engraver's PDF in the PDF viewers of a Linux desktop: poppler
// (pdftoppm), Ghostscript and MuPDF (mutool) draw every page of a song
// alike, and like the engraver's own PNG image of it. A viewer that draws a
// bar line thin where another draws it thick, leaves out a brace or a
// hairline stem, or shows a bold title regular, shows another page.
#include "inkcompare.h"
#include "pagebook.h"
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool Have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The files in `folder` whose names start with `prefix`, in page order
// (the viewers number pages with as many digits as the last one needs, or
// none: the order of names is the order of pages).
std::vector<std::string> PageFiles(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return files;
}

// A string quartet: four staves under one bracket, the two violins under a
// brace of their own, two rows of measures.
std::vector<uint8_t> StringQuartet()
{
    smfbuild::Track conductor;
    conductor.name("Quartet").meter(0, 4, 4).tempoBpm(0, 96);
    std::vector<smfbuild::Track> tracks{conductor};
    const struct {
        const char* name;
        int program;
        int low;
    } parts[] = {{"Violin I", 40, 67}, {"Violin II", 40, 60}, {"Viola", 41, 53}, {"Cello", 42, 40}};
    for (int part = 0; part < 4; ++part) {
        smfbuild::Track t;
        t.name(parts[part].name).program(0, part, parts[part].program);
        for (int k = 0; k < 48; ++k)
            t.note(static_cast<uint32_t>(k) * 480, part, parts[part].low + (k * 5 + part) % 12, 90, 480);
        tracks.push_back(t);
    }
    return smfbuild::File(1, 480, tracks);
}

} // namespace

// Pages with every kind of drawing: the sample songs (Japanese and bold
// titles, tempo words, measure numbers, final bar lines), songs with
// lyrics, chord names, markers and a tablature, a piano's brace and a
// drum staff, a string quartet's bracket and braces. Each page in the
// three viewers and the engraver's PNG image: no ink in one that another
// leaves out (a pixel apart is antialiasing), nothing drawn much heavier
// in one than in another.
TEST(PdfViewers, DrawEveryPageOfTheSongsAlikeAndLikeTheEngraversImage)
{
    for (const char* tool : {"pdftoppm", "gs", "mutool"})
        ASSERT_TRUE(Have(tool)) << tool << " is needed to render the pages (scripts/install-deps.sh installs it)";
    std::vector<pagebook::PageSong> songs;
    for (pagebook::PageSong& song : pagebook::ReferenceSongs(SVX_SOURCE_DIR)) {
        if (song.name != "rests" && song.name != "rhythms")
            songs.push_back(std::move(song));
    }
    songs.push_back({"string-quartet", StringQuartet(), "", {}});
    // A page at a size where the thinnest line of a PDF is a pixel wide, as
    // the engraver's image draws the lines of a pixel or less.
    constexpr int kDpi = 144;
    const std::string dpi = std::to_string(kDpi);
    testutil::TempDir dir;
    std::filesystem::create_directories(dir.file("config/SVX"));
    const std::string env = "XDG_CONFIG_HOME='" + dir.file("config") + "' QT_QPA_PLATFORM=offscreen ";
    int pagesSeen = 0;
    for (const pagebook::PageSong& song : songs) {
        SCOPED_TRACE(song.name);
        const std::string folder = dir.file(song.name);
        std::filesystem::create_directories(folder);
        testutil::WriteFile(folder + "/song.mid", std::string(song.image.begin(), song.image.end()));
        // The settings text the reference pages are laid out with, beside
        // the song, where the engraver reads it.
        const pagebook::Engraved laidOut = pagebook::Engrave(song);
        ASSERT_TRUE(laidOut.error.empty()) << laidOut.error;
        testutil::WriteFile(folder + "/song.txt", laidOut.settingsText);
        const std::string engrave = "cd '" + folder + "' && " + env + "'" + SVX_BINARY_DIR + "/bin/svx-engrave' ";
        const testutil::ProgramRun pdf = testutil::RunProgram(engrave + "--pdf song.pdf song.mid");
        ASSERT_EQ(pdf.status, 0) << pdf.output;
        const testutil::ProgramRun png = testutil::RunProgram(engrave + "--dpi " + dpi + " --png image song.mid");
        ASSERT_EQ(png.status, 0) << png.output;
        const std::string in = "'" + folder + "/song.pdf'";
        const testutil::ProgramRun viewers = testutil::RunProgram(
            "cd '" + folder + "' && pdftoppm -r " + dpi + " -gray -png " + in + " poppler && " +
            "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r" + dpi +
            " -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile=ghostscript-%d.png " + in + " && " +
            "mutool draw -q -r " + dpi + " -c gray -o mupdf-%d.png " + in);
        ASSERT_EQ(viewers.status, 0) << viewers.output;

        struct Rendering {
            const char* by;
            std::vector<std::string> pages;
        } renderings[] = {{"the engraver's PNG", PageFiles(folder, "image-p")},
                          {"pdftoppm", PageFiles(folder, "poppler-")},
                          {"Ghostscript", PageFiles(folder, "ghostscript-")},
                          {"mutool", PageFiles(folder, "mupdf-")}};
        const size_t pages = renderings[0].pages.size();
        ASSERT_GT(pages, 0u);
        for (const Rendering& r : renderings)
            ASSERT_EQ(r.pages.size(), pages) << r.by;
        for (size_t p = 0; p < pages; ++p) {
            ++pagesSeen;
            for (size_t a = 0; a < std::size(renderings); ++a) {
                for (size_t b = a + 1; b < std::size(renderings); ++b) {
                    const inkcompare::InkCount ink =
                        inkcompare::Compare(renderings[a].pages[p], renderings[b].pages[p], 1);
                    const std::string which = std::string(renderings[a].by) + " and " + renderings[b].by +
                                              ", page " + std::to_string(p + 1);
                    ASSERT_TRUE(ink.comparable) << which;
                    EXPECT_GT(ink.ink, 0) << which;
                    EXPECT_EQ(ink.apart, 0) << which << ": pixels of ink one leaves out, of " << ink.ink;
                    EXPECT_EQ(ink.heavier, 0) << which << ": cells drawn heavier in one, of " << ink.cells;
                }
            }
        }
    }
    EXPECT_GE(pagesSeen, static_cast<int>(songs.size()));
}
