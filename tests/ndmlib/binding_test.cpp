// The binding over stand-in libraries: what it loads, calls and unloads.
#include "common/ndx_if.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Points the stand-in's log at a fresh file for the length of a test.
class FakeLog {
public:
    FakeLog() { ::setenv("NDX_FAKE_LOG", dir_.file("log").c_str(), 1); }
    ~FakeLog() { ::unsetenv("NDX_FAKE_LOG"); }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(testutil::ReadFile(dir_.file("log")));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

private:
    testutil::TempDir dir_;
};

using Lines = std::vector<std::string>;

TEST(NdxBinding, WithoutTheLibraryInitGivesZeroAndTheRestDoesNothing)
{
    testutil::TempDir empty;
    EXPECT_EQ(ndxInit(1, "song.mid", empty.path()), 0);
    EXPECT_NE(ndxLastError().find("cannot be loaded"), std::string::npos) << ndxLastError();
    ndxPlay(1, 0);
    ndxTempoChange(1, 2.0f);
    for (bool preset : {true, false}) {
        bool isMidi = preset;
        EXPECT_EQ(ndxGetPos(1, &isMidi), 0);
        EXPECT_EQ(isMidi, preset); // left as the caller set it
    }
    ndxTerm(0);
    ndxTerm(1);
}

TEST(NdxBinding, ForwardsEveryCallAndUnloadsAtEveryTerm)
{
    FakeLog log;
    EXPECT_EQ(ndxInit(5, "a.mid", FAKE_FULL_DIR), 7);
    EXPECT_EQ(ndxLastError(), "");
    ndxPlay(7, 3);
    bool isMidi = false;
    EXPECT_EQ(ndxGetPos(7, &isMidi), 42);
    EXPECT_TRUE(isMidi);
    ndxTempoChange(7, 1.5f);
    ndxTerm(7);
    // Two plays in a row: the library is loaded again for the second.
    EXPECT_EQ(ndxInit(5, "b.mid", FAKE_FULL_DIR), 7);
    ndxTerm(7);
    // Nothing loaded: Term of 0 calls nothing.
    ndxTerm(0);
    EXPECT_EQ(log.lines(), (Lines{"load", "init 5 a.mid", "play 7 3", "getpos 7", "tempo 7 1.50", "term 7", "unload",
                                  "load", "init 5 b.mid", "term 7", "unload"}));
}

TEST(NdxBinding, TermOfNoPlayerStillUnloads)
{
    FakeLog log;
    EXPECT_EQ(ndxInit(0, "a.mid", FAKE_FULL_DIR), 7);
    ndxTerm(0);
    bool isMidi = false;
    EXPECT_EQ(ndxGetPos(7, &isMidi), 0); // no longer resolved
    EXPECT_EQ(log.lines(), (Lines{"load", "init 0 a.mid", "term 0", "unload"}));
}

TEST(NdxBinding, ALibraryWithoutTempoChangeStillPlays)
{
    FakeLog log;
    EXPECT_EQ(ndxInit(0, "a.mid", FAKE_NOTEMPO_DIR), 7);
    ndxTempoChange(7, 2.0f);
    ndxPlay(7, 0);
    ndxTerm(7);
    EXPECT_EQ(log.lines(), (Lines{"load", "init 0 a.mid", "play 7 0", "term 7", "unload"}));
}

} // namespace
