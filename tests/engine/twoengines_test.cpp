// Engine objects keep all they work with to themselves: songs engraved by
// several engines at the same time, each on a thread of its own, come out
// page for page as each song does alone. (Run under ThreadSanitizer too:
// a shared scrap of state shows there as a data race even when the pages
// happen to agree.)
#include "pagebook.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(TwoEngines, SongsEngravedAtOnceOnThreadsOfTheirOwnComeOutAsEachAlone)
{
    const std::vector<pagebook::PageSong> songs = pagebook::ReferenceSongs(SVX_SOURCE_DIR);
    ASSERT_GE(songs.size(), 2u);

    std::vector<pagebook::Engraved> alone;
    for (const pagebook::PageSong& song : songs) {
        alone.push_back(pagebook::Engrave(song));
        ASSERT_EQ(alone.back().error, "") << song.name;
        ASSERT_FALSE(alone.back().pages.empty()) << song.name;
    }
    // The songs differ, so a page drawn from the other engine's song or
    // state would show.
    std::set<std::string> firstPages;
    for (const pagebook::Engraved& e : alone)
        firstPages.insert(e.pages.front());
    ASSERT_EQ(firstPages.size(), songs.size());

    // Two at a time (the songs beside each other), then all at once.
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i + 1 < songs.size(); i += 2)
        groups.push_back({i, i + 1});
    std::vector<size_t> all;
    for (size_t i = 0; i < songs.size(); ++i)
        all.push_back(i);
    groups.push_back(all);

    for (const std::vector<size_t>& group : groups) {
        std::vector<pagebook::PageSong> these;
        for (size_t i : group)
            these.push_back(songs[i]);
        const std::vector<pagebook::Engraved> together = pagebook::EngraveAtOnce(these);
        ASSERT_EQ(together.size(), group.size());
        for (size_t k = 0; k < group.size(); ++k) {
            const pagebook::Engraved& one = alone[group[k]];
            const pagebook::Engraved& at = together[k];
            const std::string& name = songs[group[k]].name;
            EXPECT_EQ(at.error, "") << name;
            ASSERT_EQ(at.pages.size(), one.pages.size()) << name << " with " << group.size() << " at once";
            for (size_t p = 0; p < one.pages.size(); ++p) {
                const pagebook::FirstDifference d = pagebook::Compare(one.pages[p], at.pages[p]);
                EXPECT_EQ(d.line, 0) << name << " page " << p + 1 << " with " << group.size()
                                     << " at once differs at line " << d.line;
            }
        }
    }
}

} // namespace
