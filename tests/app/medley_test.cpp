// The medley editor over the markers of track 0: its list, its selected
// range, and the commands that repeat, transpose, add and move sections.
#include "appfixture.h"
#include "apptest.h"

#include "app/children/medley/markerform.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Markers A, B, C at the first three bars of a format-0 song; one note at
// the start of each bar (60, 64, 67) and a 127 in the first.
smfbuild::Bytes MarkerSong()
{
    smfbuild::Track t;
    t.tempoBpm(0, 120).meter(0, 4, 4);
    t.marker(0, "A").marker(1920, "B").marker(3840, "C");
    t.note(0, 0, 60, 100, 480).note(0, 0, 127, 100, 480).note(1920, 0, 64, 100, 480).note(3840, 0, 67, 100, 480);
    return smfbuild::File(0, 480, {t});
}

std::vector<int> KeysAt(TSONG& song, uint32_t from, uint32_t to)
{
    std::vector<int> keys;
    for (TEVENT* e = song.TrackAt(0)->events; e; e = e->next)
        if (auto* on = dynamic_cast<TNOTEON*>(e); on && on->velocity > 0 && e->tick >= from && e->tick < to)
            keys.push_back(on->key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<std::string> Lines(const TMarkerChild& m)
{
    return apptest::Lines(*m.ListBox1);
}

class Medley : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        std::string path = home.file("markers.mid");
        apptest::WriteBytes(path, MarkerSong());
        editor = std::make_unique<TSmfEditor>(apptest::EditorOptions(home, &chooser));
        apptest::OpenThroughMenu(*editor, chooser, path);
        ASSERT_NE(editor->Song(), nullptr);
        medley = new TMarkerChild(editor.get());
        editor->AddChild(medley);
    }
    void Select(std::initializer_list<int> rows)
    {
        medley->ListBox1->clearSelection();
        for (int r : rows)
            medley->ListBox1->item(r)->setSelected(true);
    }

    enginetest::TestHome home;
    apptest::ScriptedChooser chooser;
    std::unique_ptr<TSmfEditor> editor;
    TMarkerChild* medley = nullptr;
};

TEST_F(Medley, ListsTheMarkersAndTheirRange)
{
    EXPECT_EQ(medley->Tag, -1);
    EXPECT_EQ(medley->windowTitle(), QStringLiteral("マーカー編集"));
    std::vector<std::string> lines = Lines(*medley);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "   1:00:000  A");
    EXPECT_EQ(lines[1], "   2:00:000  B");
    EXPECT_FALSE(medley->IsScoreView());

    int32_t start = 0, end = 0;
    Select({0, 2});
    medley->SelectedTicks(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3840);
    Select({1});
    start = end = -1;
    medley->SelectedTicks(&start, &end);
    EXPECT_EQ(start, 1920);
    EXPECT_EQ(end, -1);
    medley->SelectedTicks(nullptr, nullptr); // nothing to write through
    editor->GetSelection(&start, &end);     // the active child's range
    EXPECT_EQ(start, 1920);
}

TEST_F(Medley, TransposeShiftsTheSelectedSectionsWithinTheMidiRange)
{
    Select({0, 2});
    medley->Transpose(2);
    TSONG& song = *editor->Song();
    EXPECT_EQ(KeysAt(song, 0, 1920), (std::vector<int>{62, 127})); // 127 cannot go up
    EXPECT_EQ(KeysAt(song, 1920, 3840), (std::vector<int>{64}));
    EXPECT_EQ(KeysAt(song, 3840, 99999), (std::vector<int>{69}));
    // Each note's end went with it.
    for (TEVENT* e = song.TrackAt(0)->events; e; e = e->next)
        if (auto* on = dynamic_cast<TNOTEON*>(e); on && on->velocity > 0) {
            ASSERT_NE(on->partner, nullptr);
            auto* off = dynamic_cast<TNOTEON*>(on->partner);
            ASSERT_NE(off, nullptr);
            EXPECT_EQ(off->key, on->key);
        }
}

TEST_F(Medley, RepeatAddAndMoveSections)
{
    Select({1});
    medley->KR1Click(); // B's bar again behind it
    EXPECT_EQ(Lines(*medley).size(), 4u);
    EXPECT_EQ(KeysAt(*editor->Song(), 1920, 5760), (std::vector<int>{64, 64}));
    EXPECT_EQ(KeysAt(*editor->Song(), 5760, 7680), (std::vector<int>{67}));

    medley->AddMarker("D");
    std::vector<std::string> lines = Lines(*medley);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "   1:00:000  D");
}

TEST_F(Medley, DraggingAMarkerMovesItsSection)
{
    // A's bar goes to where C starts; B's bar moves forward in its place.
    medley->MoveSection(0, 2);
    std::vector<std::string> lines = Lines(*medley);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "   1:00:000  B");
    EXPECT_EQ(lines[1], "   2:00:000  A");
    EXPECT_EQ(lines[2], "   3:00:000  C");
    EXPECT_EQ(KeysAt(*editor->Song(), 0, 1920), (std::vector<int>{64}));
    EXPECT_EQ(KeysAt(*editor->Song(), 1920, 3840), (std::vector<int>{60, 127}));
    medley->MoveSection(1, 1); // onto itself: nothing
    EXPECT_EQ(Lines(*medley), lines);
}

// A repeat or a move that would leave a pause longer than a MIDI file holds
// is taken back whole and the user told: the song stays as it was and can
// be saved. Markers A at 0, B far behind and C a bar after B; the second
// track has a note in B's bar and an event far behind C.
TEST_F(Medley, ARepeatOrMoveThatWouldLeaveAPauseNoFileHoldsIsTakenBack)
{
    const uint32_t far = 0x0C000000;
    smfbuild::Track markers, other;
    markers.meter(0, 4, 4).marker(0, "A").marker(far, "B").marker(far + 1920, "C");
    other.note(far, 0, 60, 100, 480).control(far + 1920 + far, 0, 7, 100);
    std::string path = home.file("far.mid");
    apptest::WriteBytes(path, smfbuild::File(1, 480, {markers, other}));
    apptest::OpenThroughMenu(*editor, chooser, path);
    medley = new TMarkerChild(editor.get());
    editor->AddChild(medley);
    TSONG& song = *editor->Song();
    ASSERT_EQ(Lines(*medley).size(), 3u);
    ASSERT_FALSE(FirstLongPause(song));
    const std::string before = apptest::Dump(song);

    const struct {
        const char* what;
        std::function<void()> edit;
    } cases[] = {
        // A's section again behind it: the note moves a whole section on,
        // further from tick 0 than a first delta time holds.
        {"a repeat of A", [&] { Select({0}); medley->KR1Click(); }},
        // B's bar to the start: the note goes to tick 0, the event behind C
        // stays.
        {"B's bar moved onto A", [&] { medley->MoveSection(1, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedMessages msgs;
        c.edit();
        EXPECT_EQ(apptest::Dump(song), before) << "the song stays as it was";
        ASSERT_EQ(msgs.shown().size(), 1u);
        EXPECT_NE(platform::Cp932ToUtf8(msgs.shown()[0].text).find("MIDI ファイルに書ける間"), std::string::npos)
            << platform::Cp932ToUtf8(msgs.shown()[0].text);
        EXPECT_EQ(Lines(*medley).size(), 3u);
        EXPECT_FALSE(FirstLongPause(song));
    }
}

} // namespace
