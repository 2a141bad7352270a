// The notation steps: songs built in the tests (and the sample songs) read
// and shaped by nmain, checked on the staff rows, tracks and notes they give.
#include "stepfixture.h"

#include "engine/smfread.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstring>

using smfbuild::Bytes;
using steptest::J;
using steptest::Shaped;
using steptest::Values;

namespace {

// Track 0 holds the metre and key (when given); the other tracks follow.
Bytes Song(std::vector<smfbuild::Track> tracks, int division = 480)
{
    return smfbuild::File(1, division, tracks);
}

smfbuild::Track Conductor(bool meter = true)
{
    smfbuild::Track t;
    if (meter)
        t.meter(0, 4, 4).key(0, 0, false);
    return t;
}

TEST(Steps, SampleSongsLayOutEndToEnd)
{
    for (const char* name : {"01-twinkle.mid", "02-ode-to-joy.mid", "03-amazing-grace.mid"}) {
        SCOPED_TRACE(name);
        platform::ScriptedMessages boxes;
        NScorvexFilenames engine;
        int laidOut = 0;
        engine.stages.MIDI_step4 = [&laidOut](SVX_ENGN* e, int, int) {
            steptest::LayOutMeasures(e);
            steptest::ExpectSound(e);
            int notes = 0;
            for (Track* t = e->system->tracks; t; t = t->next)
                if (t->dan_no >= 0)
                    notes += t->note_count;
            EXPECT_GT(notes, 0);
            EXPECT_GT(GetMeasureCount(e), 0);
            ++laidOut;
            return 1;
        };
        PrintSettings settings = DefaultPrintSettings();
        const std::string path = testutil::SourcePath(std::string("sample/") + name);
        ASSERT_NE(engine.LoadFile(path.c_str(), &settings, nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(engine.ReadyToGo(2977, 4209, &settings), 1);
        EXPECT_EQ(laidOut, 1);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text;
    }
}

} // namespace
