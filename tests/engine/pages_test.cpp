// Whole pages held against their references: every page of the sample songs
// and of the songs built in pagebook.cpp is engraved again and compared line
// by line with its file in tests/engine/pages/. A difference names the song,
// the page, the line and both lines; scripts/rewrite-reference-pages.sh
// writes the references again after a deliberate change.
#include "pagebook.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kPagesFolder = testutil::SourcePath("tests/engine/pages");

// Names of the reference songs, in the order ReferenceSongs gives them; each name becomes one
// instance of the test below.
std::vector<std::string> SongNames()
{
    std::vector<std::string> names;
    for (const pagebook::PageSong& s : pagebook::ReferenceSongs(SVX_SOURCE_DIR))
        names.push_back(s.name);
    return names;
}

// Builds the whole song list again and returns the first song with this name. An unknown name
// gives an empty song, whose empty image the test's first assertion reports.
pagebook::PageSong SongNamed(const std::string& name)
{
    for (pagebook::PageSong& s : pagebook::ReferenceSongs(SVX_SOURCE_DIR))
        if (s.name == name)
            return s;
    return {};
}

size_t LineCount(const std::string& page)
{
    // Counts newline characters, so a last line without a trailing newline is not counted: "a\nb"
    // gives 1.
    return static_cast<size_t>(std::count(page.begin(), page.end(), '\n'));
}

// The first line, then the ones after it as context.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    // With {"x", "y", "z"} the result is "x", then "y" on a new line after "then: ", then "z" on a
    // third line, indented to sit under "y".
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i == 0 ? "" : i == 1 ? "\n            then: " : "\n                  ") + lines[i];
    return out;
}

class ReferencePage : public testing::TestWithParam<std::string> {};

TEST_P(ReferencePage, EveryPageIsDrawnAsItsReferenceShows)
{
    const pagebook::PageSong song = SongNamed(GetParam());
    ASSERT_FALSE(song.image.empty()) << "no song named " << GetParam();
    const pagebook::Engraved engraved = pagebook::Engrave(song);
    ASSERT_EQ(engraved.error, "") << song.name;
    ASSERT_FALSE(engraved.pages.empty()) << song.name;
    const std::string rewrite = "(after a deliberate change: scripts/rewrite-reference-pages.sh, then review the diff)";

    // Page numbers start at 1 in the reference file names. A missing reference fails only that
    // page; the loop goes on to compare the remaining pages.
    for (size_t i = 0; i < engraved.pages.size(); ++i) {
        const int page = static_cast<int>(i) + 1;
        const std::string file = kPagesFolder + "/" + pagebook::PageFileName(song.name, page);
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << song.name << " page " << page << ": there is no reference " << file << "\n" << rewrite;
            continue;
        }
        const std::string expected = testutil::ReadFile(file);
        const pagebook::FirstDifference d = pagebook::Compare(expected, engraved.pages[i]);
        if (d.line != 0) {
            ADD_FAILURE() << song.name << " page " << page << " differs from "
                          << pagebook::PageFileName(song.name, page)
                          << " (" << LineCount(expected) << " lines; drawn now: " << LineCount(engraved.pages[i])
                          << "), first at line " << d.line << ":\n  expected: " << Joined(d.expected)
                          << "\n  actual:   " << Joined(d.actual) << "\n"
                          << rewrite;
        }
    }
    // Every drawn page can match while the song now has fewer pages than before. Looking for the
    // reference of the page after the last catches that, though only that one file is looked for.
    const int count = static_cast<int>(engraved.pages.size());
    const std::string past = kPagesFolder + "/" + pagebook::PageFileName(song.name, count + 1);
    EXPECT_FALSE(std::filesystem::exists(past))
        << song.name << " now has " << count << " pages, but there is a reference for one more\n"
        << rewrite;
}

INSTANTIATE_TEST_SUITE_P(Songs, ReferencePage, testing::ValuesIn(SongNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             // Test names are built here because a song name can hold characters a
                             // test name cannot. Each character other than a letter or digit
                             // becomes '_', so "Song 1" becomes "Song_1".
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
