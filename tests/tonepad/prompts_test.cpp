// The prompt dialogs of the text screen.
#include <gtest/gtest.h>

#include "screenharness.h"
#include "tonepad/editor/prompts.h"

using namespace tonepad;
using namespace tonepad::screen;
using tonepadtest::ScreenHarness;

// Each case starts from measure 5 and step 2. The prompt returns 13 when the entry is taken and 27
// on Escape, and a null step pointer leaves step alone. In the Escape case,
// "7{Enter}{Esc}8{Enter}{Enter}" takes 7, steps back from the step field to the measure, replaces
// it with 8, then keeps step 2.
TEST(MeasStepPrompt, AsksForMeasureAndStepWithEscapeSteppingBack)
{
    struct Case {
        const char* what;
        bool withStep;
        const char* keys;
        int result;
        int32_t measure, step;
    } cases[] = {
        {"Space at the first cell is the end of the song", false, " ", 13, 9999, 2},
        {"Right at the first cell too, then the step", true, "{Right}3{Enter}", 13, 9999, 3},
        {"a digit at the first cell starts the entry", true, "12{Enter}{Enter}", 13, 12, 2},
        {"Escape in the step goes back to the measure", true, "7{Enter}{Esc}8{Enter}{Enter}", 13, 8, 2},
        {"Escape at the measure stores nothing", true, "7{Esc}", 27, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenHarness h;
        int32_t measure = 5, step = 2;
        // Queued before the keys, so the check sees the prompt as first drawn, still holding the
        // starting measure 5.
        h.pump.Then([&] {
            EXPECT_EQ(h.Text(0, 2, 8), "MEAS   5");
            EXPECT_EQ(h.Attr(0, 2), 0xB0);
            EXPECT_EQ(h.Attr(7, 2), 0x40F) << "the key-wait cell on the last digit";
        });
        h.pump.Type(c.keys);
        EXPECT_EQ(MeasStepPrompt(h.ui, 0, 2, measure, c.withStep ? &step : nullptr), c.result);
        EXPECT_EQ(measure, c.measure);
        EXPECT_EQ(step, c.step);
        // Whatever the result, the prompt blanks its row before it returns.
        EXPECT_EQ(h.Text(0, 2, 32), std::string(32, ' ')) << "the row is cleared";
    }
}

// END starts at 3, below TOP 5. The first run shows that END is raised to 5 as soon as it is
// reached, and that the raise stays even after the prompt is escaped. Each Escape steps back one
// field (TIMES, END, TOP, TRACK), and the last one leaves with 27.
TEST(CopyPrompt, RunsItsFieldsInOrderAndKeepsTheEndAtOrAfterTheTop)
{
    {
        ScreenHarness h;
        int32_t track = 1, top = 5, end = 3, times = 1, bias = 0;
        h.pump.Type("{Enter}{Enter}");
        h.pump.Then([&] { EXPECT_EQ(h.Text(20, 4, 4), "   5") << "END is raised to TOP before it is shown"; });
        h.pump.Type("{Enter}{Esc}");
        h.pump.Then([&] {
            EXPECT_EQ(h.Text(17, 4, 7), "END   5") << "Escape at TIMES goes back to END";
            EXPECT_EQ(h.Attr(23, 4), 0x40F);
        });
        // Escape from END to TOP, from TOP to TRACK, then out of the prompt.
        h.pump.Type("{Esc}{Esc}{Esc}");
        EXPECT_EQ(CopyPrompt(h.ui, 0, 4, track, top, end, times, bias), 27);
        EXPECT_EQ(end, 5);
        EXPECT_EQ(h.Text(0, 4, 33), std::string(33, ' '));
    }
    ScreenHarness h;
    int32_t track = 1, top = 5, end = 3, times = 1, bias = 0;
    h.pump.Then([&] {
        EXPECT_EQ(h.Text(0, 4, 33), "COPY TR. 1TOP   5END   5 TIMES  1");
        EXPECT_EQ(h.Attr(0, 4), 0xE0);
        EXPECT_EQ(h.Attr(10, 4), 0xB0);
    });
    // TOP becomes 9, so the Enter at END keeps the raised 9 rather than the stored 3. TIMES 3 and
    // bias -4 follow, and the last Enter returns 13.
    h.pump.Type("2{Enter}9{Enter}{Enter}3{Enter}-4{Enter}");
    EXPECT_EQ(CopyPrompt(h.ui, 0, 4, track, top, end, times, bias), 13);
    EXPECT_EQ(track, 2);
    EXPECT_EQ(top, 9);
    EXPECT_EQ(end, 9);
    EXPECT_EQ(times, 3);
    EXPECT_EQ(bias, -4);
}

// One key queue feeds three calls in turn. The first Enter stores 0 over the starting 7. The last
// call types 9, then Escape, which leaves -5 as it was.
TEST(BiasAndTrackPrompts, BiasStartsFromZero)
{
    ScreenHarness h;
    int32_t bias = 7;
    h.pump.Type("{Enter}-5{Enter}9{Esc}");
    EXPECT_EQ(BiasPrompt(h.ui, 0, 1, bias), kKeyEnter);
    EXPECT_EQ(bias, 0);
    EXPECT_EQ(BiasPrompt(h.ui, 0, 1, bias), kKeyEnter);
    EXPECT_EQ(bias, -5);
    EXPECT_EQ(BiasPrompt(h.ui, 0, 1, bias), kKeyEscape);
    EXPECT_EQ(bias, -5);
    int32_t track = 3;
    // Typing 123 yields 23, so the track field keeps only the last two digits typed.
    h.pump.Type("123{Enter}");
    EXPECT_EQ(TrackNumberPrompt(h.ui, 4, 0, track), kKeyEnter);
    EXPECT_EQ(track, 23);
}

// 999 is cut to the time base, 480. Right at the rate runs the callback once and comes back to the
// rate. The 50 typed there is dropped by Escape, which returns to the resolution, and two Enters
// then finish with 13.
TEST(QuantizePrompt, RightAtTheRateOpensTheOptionWindowAndComesBack)
{
    ScreenHarness h;
    int32_t resolution = 120, rate = 100;
    int opened = 0;
    h.pump.Type("999{Enter}{Right}50{Esc}{Enter}{Enter}");
    EXPECT_EQ(QuantizePrompt(h.ui, 0, 2, resolution, rate, 480, [&] { ++opened; }), 13);
    EXPECT_EQ(resolution, 480) << "the resolution stops at the time base";
    EXPECT_EQ(rate, 100) << "Escape went back to the resolution before the rate was stored";
    EXPECT_EQ(opened, 1);
    h.pump.Type("{Esc}");
    EXPECT_EQ(QuantizePrompt(h.ui, 0, 2, resolution, rate, 480, {}), 27);
}

// Each call handles one pass and returns the key that ended it, while state keeps the current
// field between calls. Kind E shows five fields, with top 1 raised to 2 by Page Up.
TEST(ParameterDialog, StepsItsFieldsByKindAndEndsAPassOnItsKeys)
{
    ScreenHarness h;
    ParameterDialogState state;
    int32_t top = 1, end = 127, delay = 0, width = 10, step = 1;
    h.pump.Then([&] {
        EXPECT_EQ(h.Text(0, 3, 44), "top    1end  127delay    0width   10step   1");
        EXPECT_EQ(h.Attr(0, 3), 0xE0);
    });
    h.pump.Type("{PgUp}");
    EXPECT_EQ(ParameterDialog(h.ui, state, 'E', 0, 3, top, end, delay, width, step, 20), kKeyPageUp);
    EXPECT_EQ(top, 2);
    // Right moves to the next field and ends the pass; delay + width stays
    // within the limit, and the width never drops below 1.
    h.pump.Type("{Right}{Right}{S-PgUp}{S-PgUp}x{PgUp}");
    ParameterDialog(h.ui, state, 'E', 0, 3, top, end, delay, width, step, 20);
    ParameterDialog(h.ui, state, 'E', 0, 3, top, end, delay, width, step, 20);
    EXPECT_EQ(state.field, 2);
    // Shift-Page Up adds 10 to delay: 0 becomes 10, with delay plus width exactly at the limit 20.
    // The next press gives delay 19 and shrinks width from 10 to its floor of 1.
    EXPECT_EQ(ParameterDialog(h.ui, state, 'E', 0, 3, top, end, delay, width, step, 20), kKeyShiftPageUp);
    EXPECT_EQ(delay, 10);
    EXPECT_EQ(ParameterDialog(h.ui, state, 'E', 0, 3, top, end, delay, width, step, 20), kKeyShiftPageUp);
    EXPECT_EQ(delay, 19);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(ParameterDialog(h.ui, state, 'E', 0, 3, top, end, delay, width, step, 20), kKeyPageUp)
        << "other keys are ignored within a pass";
    EXPECT_EQ(delay, 19);

    // P: bends by 128 and 1024, up to 8191; a two-field kind starts at top.
    ParameterDialogState p;
    // Kind P starts at its first field: Shift-Page Up adds 1024 to 8000 and stops at 8191, then
    // Page Down takes 128 away, leaving 8063.
    int32_t bend = 8000;
    h.pump.Type("{S-PgUp}{PgDn}");
    ParameterDialog(h.ui, p, 'P', 0, 3, bend, end, delay, width, step, 20);
    EXPECT_EQ(bend, 8191);
    ParameterDialog(h.ui, p, 'P', 0, 3, bend, end, delay, width, step, 20);
    EXPECT_EQ(bend, 8063);
    state.field = 4;
    h.pump.Type("42{Enter}{Left}");
    EXPECT_EQ(ParameterDialog(h.ui, state, 'G', 0, 3, top, end, delay, width, step, 20), kKeyPageUp)
        << "a direct entry's Enter comes back as Page Up";
    EXPECT_EQ(top, 42);
    EXPECT_EQ(ParameterDialog(h.ui, state, 'G', 0, 3, top, end, delay, width, step, 20), kKeyLeft);
    EXPECT_EQ(state.field, 0) << "Left on the first field stays there";
    // Kind V cuts an entered 500 to 127.
    h.pump.Type("500{Enter}");
    ParameterDialog(h.ui, state, 'V', 0, 3, top, end, delay, width, step, 20);
    EXPECT_EQ(top, 127);
}

// Bytes are drawn three columns apiece from column 2. The cursor byte is shown at column 60 in
// decimal and in eight binary digits: 0x41 is 65, 01000001. With the last argument false, every F7
// shows as "..". With it true, the first F7 is written out.
TEST(ExclusiveLine, ShowsBytesPlaceholdersAndTheCursorByte)
{
    ScreenHarness h;
    const uint8_t bytes[6] = {0x41, 0x10, 0xF7, 0xF7, 0xF7, 0xF7};
    DrawExclusiveLine(h.ui, bytes, 6, 2, 5, 0, 60, 1, false);
    EXPECT_EQ(h.Text(2, 5, 18), " 41 10 .. .. .. ..");
    EXPECT_EQ(h.Attr(2, 5), 0x10F);
    EXPECT_EQ(h.Text(60, 1, 12), " 65 01000001");
    EXPECT_EQ(h.Attr(60, 1), 0xE0);
    DrawExclusiveLine(h.ui, bytes, 6, 2, 5, 9, 60, 2, true);
    EXPECT_EQ(h.Text(2, 5, 18), " 41 10 F7 .. .. ..");
    EXPECT_EQ(h.Attr(9, 5), 0xF0);
    EXPECT_EQ(h.Text(60, 2, 3), "   ") << "a cursor outside the line shows no value";

    // 0x80 and 0x84 show as the two-letter names "gt" and "ss", and the cursor on 0x7F shows 127.
    const uint8_t marks[4] = {0x80, 0x84, 0x7F, 0xF7};
    DrawExclusiveLine(h.ui, marks, 4, 0, 6, 2, 60, 3, false);
    EXPECT_EQ(h.Text(0, 6, 12), " gt ss 7F ..");
    EXPECT_EQ(h.Text(60, 3, 12), "127 01111111");
}

// Each case edits the byte at its position in {10 00 22 F7}. Two hex digits store the byte and
// return Right. F3 stores 0x82. F10 writes F7 from the position to the end. Any other key, and an
// escaped digit entry, return with the bytes unchanged.
TEST(ExclusiveLine, EditsOneByteByDigitsAndFunctionKeys)
{
    struct Case {
        const char* what;
        int position;
        const char* keys;
        const char* returned;
        std::vector<uint8_t> after;
    } cases[] = {
        {"two hex digits and the entry ends as Right", 1, "41", "{Right}", {0x10, 0x41, 0x22, 0xF7}},
        {"F3 puts the channel placeholder", 0, "{F3}", "{Right}", {0x82, 0x00, 0x22, 0xF7}},
        {"F10 fills the rest of the line with F7", 1, "{F10}", "{F10}", {0x10, 0xF7, 0xF7, 0xF7}},
        {"other keys come back untouched", 2, "{Ins}", "{Ins}", {0x10, 0x00, 0x22, 0xF7}},
        {"a digit entry can be escaped", 2, "5{Esc}", "{Esc}", {0x10, 0x00, 0x22, 0xF7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenHarness h;
        uint8_t bytes[4] = {0x10, 0x00, 0x22, 0xF7};
        h.pump.Type(c.keys);
        EXPECT_EQ(EditExclusiveByte(h.ui, bytes, 4, 0, 5, c.position), tonepadtest::Keys(c.returned).at(0));
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), c.after);
    }
    // With the cursor on the placeholder 0x81, column 5 shows the single letter "e".
    ScreenHarness h;
    uint8_t bytes[2] = {0x4A, 0x81};
    h.pump.Then([&] {
        EXPECT_EQ(h.Text(5, 0, 1), "e") << "a placeholder shows its name's second letter";
        EXPECT_EQ(h.Attr(5, 0), 0x50F);
    });
    h.pump.Type("{Esc}");
    EditExclusiveByte(h.ui, bytes, 2, 0, 0, 1);
}
