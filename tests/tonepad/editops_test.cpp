// The edit operations of the track editor on tracks built in the test: the
// event filter, copy, erase, delete, paste and merge paste.
#include <gtest/gtest.h>

#include "editcheck.h"
#include "tonepad/edit/editsession.h"
#include "tonepad/edit/editvalues.h"

using namespace tonepad;
using namespace tonepad::edit;
using namespace tonepadtest;

namespace {

// A song of one track, built from the notation and recalculated, with an
// edit session on it.
struct EditFixture : SongFixture {
    EditSession s{m};
    TrackRecord* t = nullptr;
    explicit EditFixture(const std::string& events = "")
    {
        t = build(events);
        m.RecalcTrack(t);
    }
    std::string dump() { return Dump(m, t); }
    std::string buffer() { return Dump(m, s.CopyBuffer()); }
};

EditFilter NotesFilter(int lo, int hi)
{
    EditFilter f = EraseFilterDefaults();
    f[kFilterNotes] = 1;
    f[kFilterKeyLow] = lo;
    f[kFilterKeyHigh] = hi;
    return f;
}

} // namespace

TEST(FilterMatch, SelectsNotesByTheKeyRangeAndCommandsByTheirRow)
{
    SongFixture f;
    auto match = [](const std::string& event, const EditFilter& filter) {
        return FilterMatch(Events(event).at(0), filter);
    };
    // Notes: Lo above Hi selects between them, else outside Lo..Hi.
    for (int note : {0, 60, 127})
        EXPECT_EQ(match("N" + std::to_string(note) + ":0:1", NotesFilter(0, 127)), -1) << note;
    for (int note = 55; note <= 75; ++note)
        EXPECT_EQ(match("N" + std::to_string(note) + ":0:1", NotesFilter(72, 60)), note > 60 && note < 72 ? 1 : -1)
            << note;
    for (int note : {0, 60, 127})
        EXPECT_EQ(match("N" + std::to_string(note) + ":0:1", NotesFilter(128, 128)), 1) << note;
    EditFilter notesOff = NotesFilter(128, 128);
    notesOff[kFilterNotes] = 0;
    EXPECT_EQ(match("N60:0:1", notesOff), -1);

    struct Row {
        const char* event;
        FilterWord row;
    } rows[] = {
        {"W:EE:0:5", kFilterPitch},       {"C:EC:0:5", kFilterProgram},     {"C:EB:0:64:1", kFilterPedal},
        {"C:EB:0:7:1", kFilterVolume},    {"C:EB:0:11:1", kFilterExpression}, {"C:EB:0:1:1", kFilterModulation},
        {"C:EB:0:91:1", kFilterControl},  {"C:EA:0:5", kFilterAfterChannel}, {"C:ED:0:60:5", kFilterAfterKey},
        {"C:E7:0:64", kFilterTempo},      {"C:E6:0:3", kFilterMidiChannel}, {"C:90:0:1", kFilterExclusive},
        {"C:98:0:0", kFilterExclusive},   {"C:9A:0:0", kFilterExclusive},   {"C:C0:0:1", kFilterExclusive},
        {"C:DF:0:1", kFilterExclusive},   {"C:EB:0:10:1", kFilterPanpot},   {"C:F6:0:0", kFilterMemo},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.event);
        EditFilter on = EraseFilterDefaults();
        EXPECT_EQ(match(r.event, on), -1);
        on[r.row] = 1;
        EXPECT_EQ(match(r.event, on), 1);
        // Only its own row selects it.
        EditFilter others = QuantizeFilterDefaults();
        for (int w = kFilterPitch; w < kFilterWords; ++w)
            others[w] = w == r.row ? 0 : 1;
        EXPECT_EQ(match(r.event, others), -1);
    }
    EditFilter all = QuantizeFilterDefaults();
    for (int w = kFilterPitch; w < kFilterWords; ++w)
        all[w] = 1;
    for (const char* never : {"F8*2", "F9", "FC1", "FD"})
        EXPECT_EQ(match(never, all), 0) << never;
    for (const char* unknown : {"C:E5:0:1", "C:E1:0:1", "C:99:0:0", "F5-2", "C:FF:0:0", "C:DD:0:0"})
        EXPECT_EQ(match(unknown, all), unknown == std::string("C:DD:0:0") ? 1 : -1) << unknown;
}

TEST(EraseRange, MovesTheErasedEventsToTheBufferAndKeepsEveryOtherTime)
{
    struct Case {
        const char* what;
        const char* track;
        int first, last;
        EditFilter filter;
        const char* after;
        const char* buffer;
        int offset;
    } cases[] = {
        {"the first event of a track becomes a rest with its step", "N60:480:450 N62:480:450 FD", 0, 0,
         NotesFilter(128, 128), "N0:480:0:0 N62:480:450:100 FD", "N60:480:450:100", 0},
        {"steps move to the event before; the offset counts only the leading ones",
         "N60:100:90 N62:110:90 C:EB:30:7:50 N64:240:90 N65:480:90 FD", 1, 4, NotesFilter(128, 128),
         "N60:210:90:100 C:EB:750:7:50 FD", "N62:140:90:100 N64:240:90:100 N65:480:90:100", -110},
        {"after a measure end the first erased note stays as a rest", "N60:480:450 FD N62:240:200 N64:240:200 FD",
         2, 3, NotesFilter(72, 60), "N60:480:450:100 FD N0:480:0:0 FD", "N62:240:200:100 N64:240:200:100", 0},
        {"only the selected rows go; the others' steps extend the buffer",
         "N60:0:100 C:EB:120:7:90 C:EB:0:10:64 N64:360:300 FD", 1, 3, SingleRowFilter(kFilterVolume),
         "N60:120:100:100 C:EB:0:10:64 N64:360:300:100 FD", "C:EB:480:7:90", -120},
        {"a step that would pass 9999 stays on a rest", "N60:9000:100 N62:2000:100 N64:100:100", 1, 1,
         NotesFilter(128, 128), "N60:9000:100:100 N0:2000:0:0 N64:100:100:100", "N62:2000:100:100", 0},
        {"repeats, same measures and measure ends are never erased", "F9 N60:480:100 FD FC1 F8*2 N62:480:100", 0, 5,
         EditFilter{}, "F9 N0:480:0:0 FD FC1 F8*2 N0:480:0:0", "N60:480:100:100 N62:480:100:100", 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(c.track);
        const std::vector<int64_t> before = Times(f.m, f.t);
        const bool all = c.filter == EditFilter{};
        EXPECT_EQ(f.s.EraseRange(f.t, c.first, c.last, all ? nullptr : &c.filter), EditResult::kDone);
        EXPECT_EQ(f.dump(), c.after);
        EXPECT_EQ(f.buffer(), c.buffer);
        EXPECT_EQ(f.s.LeadingOffset(), c.offset);
        EXPECT_EQ(Times(f.m, f.t).back() + static_cast<int64_t>(f.m.EventIfAny(f.t, f.t->eventCount - 1)->step()),
                  before.back() + static_cast<int64_t>(Events(c.track).back().step()))
            << "the track's length stays";
    }
}
