// The TRACK EXCLUSIVE editor on an event of a track.
#include <gtest/gtest.h>

#include "screenharness.h"
#include "tonepad/editor/exclusiveeditor.h"

using namespace tonepad;
using tonepadtest::EditorHarness;

namespace {

// A plain event with step, gate and velocity set, so the test sees Enter replace all of it with an
// exclusive.
SeqEvent Note()
{
    SeqEvent e;
    e.setKind(60);
    e.setStep(480);
    e.setGate(400);
    e.setVelocity(100);
    return e;
}

// The attachment is held by the model, so the event must be built on the same harness model that
// the editor later edits.
SeqEvent Exclusive(Model& m, std::vector<uint8_t> attached)
{
    SeqEvent e;
    e.setKind(kKindTrackExclusive);
    e.setStep(240);
    m.AttachBytes(e, std::move(attached));
    return e;
}

// Copies the bytes out, or gives an empty vector when the event has no attachment.
std::vector<uint8_t> Attached(Model& m, const SeqEvent& e)
{
    const std::vector<uint8_t>* b = m.AttachedBytes(e);
    return b ? *b : std::vector<uint8_t>{};
}

} // namespace

TEST(TrackExclusiveEditor, EnterOnANoteMakesAnExclusiveOfJustTheEndByte)
{
    EditorHarness h;
    SeqEvent e = Note();
    // Then runs while the editor waits for its first key, so the help rows and the message grid
    // are checked as drawn, before Enter is read.
    h.pump.Then([&] {
        EXPECT_EQ(h.Text(29, 3, 16), " TRACK EXCLUSIVE");
        EXPECT_EQ(h.Text(3, 26, 34), "[f.1]  gt : SEND GT  POSITION DATA");
        EXPECT_EQ(h.Text(40, 28, 28), "[f.10] F7 : END OF EXCLUSIVE");
        EXPECT_EQ(h.Text(4, 29, 6), "  gt  ");
        EXPECT_EQ(h.Text(69, 29, 6), "  F7  ");
        EXPECT_EQ(h.Text(30, 4, 6), " F7 ..") << "the first row of the message";
    });
    h.pump.Type("{Enter}");
    // 13 is what the editor returns on storing. The new attachment holds two zero values and only
    // the end byte, and the step is reset to zero.
    EXPECT_EQ(TrackExclusiveEditor(h.editor, e), 13);
    EXPECT_EQ(e.kind(), kKindTrackExclusive);
    EXPECT_EQ(e.step(), 0u);
    EXPECT_EQ(Attached(h.model, e), (std::vector<uint8_t>{0, 0, 0xF7}));
}

TEST(TrackExclusiveEditor, KeysEditTheMessageAndEnterStoresItWithGateAndVelocity)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> message; // before, without the end byte
        const char* keys;
        int result;
        std::vector<uint8_t> stored; // message and end byte
    } cases[] = {
        {"typed bytes go in and the cursor moves on", {}, "4110{F3}{F5}{Enter}", 13, {0x41, 0x10, 0x82, 0x84, 0xF7}},
        {"Delete at the start removes a byte", {1, 2, 3, 4, 5}, "{Del}{Enter}", 13, {2, 3, 4, 5, 0xF7}},
        {"Insert puts a zero at the cursor", {1, 2}, "{Right}{Ins}{Enter}", 13, {1, 0, 2, 0xF7}},
        {"Right stops on the end byte", {1, 2}, "{Right}{Right}{Right}{Right}7f{Enter}", 13, {1, 2, 0x7F, 0xF7}},
        {"F10 ends the message at the cursor", {1, 2, 3}, "{Right}{F10}{Enter}", 13, {1, 0xF7}},
        {"Down moves a row only within the message", {1, 2}, "{Down}{Right}{Left}55{Enter}", 13, {0x55, 2, 0xF7}},
        {"Escape leaves without storing", {1, 2}, "99{Esc}", 27, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorHarness h;
        // Every message sits behind the two values 9 and 8 and is closed by 0xF7, the layout the
        // editor reads and writes.
        std::vector<uint8_t> before = {9, 8};
        before.insert(before.end(), c.message.begin(), c.message.end());
        before.push_back(0xF7);
        SeqEvent e = Exclusive(h.model, before);
        h.pump.Type(c.keys);
        EXPECT_EQ(TrackExclusiveEditor(h.editor, e), c.result);
        EXPECT_EQ(h.pump.Remaining(), 0u);
        // On Escape (stored empty) the bytes must stay as they were. Otherwise the values 9 and 8
        // survive and only the message after them changes. The first case shows F3 entering 0x82
        // and F5 entering 0x84.
        std::vector<uint8_t> expected = c.stored.empty() ? before : std::vector<uint8_t>{9, 8};
        if (!c.stored.empty())
            expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(Attached(h.model, e), expected);
        // Storing with Enter resets the step to zero, and Escape leaves the 240 set by Exclusive.
        EXPECT_EQ(e.step(), c.result == 13 ? 0u : 240u);
        EXPECT_EQ(h.model.attachments.LiveCount(), 1u) << "the old bytes are freed";
    }
}

TEST(TrackExclusiveEditor, AFullBufferKeepsItsEndByteAndALongerMessageIsRefused)
{
    EditorHarness h;
    std::vector<uint8_t> full = {0, 0};
    full.insert(full.end(), kExclusiveMessageMax, 0x11);
    full.push_back(0xF7);
    SeqEvent e = Exclusive(h.model, full);
    // Walk to the last byte the cursor can reach, then try to go past it,
    // type over the end byte and insert: the message still ends.
    std::string keys;
    // Forty Downs and twenty Rights are more than the cursor can travel, so it stops on the last
    // cell it can reach. From there the typing, Right, typing and Insert all try to push past the
    // limit.
    for (int i = 0; i < 40; ++i)
        keys += "{Down}";
    for (int i = 0; i < 20; ++i)
        keys += "{Right}";
    keys += "22{Right}22{Ins}{Enter}";
    h.pump.Type(keys);
    EXPECT_EQ(TrackExclusiveEditor(h.editor, e), 13);
    const std::vector<uint8_t> stored = Attached(h.model, e);
    // The unchanged size and the single 0xF7 at the end show that neither the typed bytes nor
    // Insert grew the message beyond kExclusiveMessageMax or overwrote its end.
    ASSERT_EQ(stored.size(), 2u + kExclusiveMessageMax + 1);
    EXPECT_EQ(stored.back(), 0xF7);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), 0xF7), 1);

    EditorHarness l;
    std::vector<uint8_t> longer = {0, 0};
    longer.insert(longer.end(), kExclusiveMessageMax + 1, 0x11);
    longer.push_back(0xF7);
    SeqEvent big = Exclusive(l.model, longer);
    // A message one byte over kExclusiveMessageMax is refused before any editing: the editor
    // returns Escape's 27, shows an "Off Limit" notice and leaves the bytes untouched.
    EXPECT_EQ(TrackExclusiveEditor(l.editor, big), 27);
    EXPECT_EQ(l.host.notices, std::vector<std::string>{"Off Limit"});
    EXPECT_EQ(Attached(l.model, big), longer);
}
