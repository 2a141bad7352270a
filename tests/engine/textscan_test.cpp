#include "engine/textscan.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(SettingsTextLexer, Numbers)
{
    struct Case {
        std::string text;
        int value;
        size_t stop; // where the cursor stays
    } cases[] = {
        {"42x", 42, 2},
        {"-7", -7, 2},
        {"- 7", -7, 3},
        {" +3", 3, 3},          // blanks before a number are skipped
        {"C4", 60, 2},
        {"A0", 21, 2},
        {"Bb3", 58, 3},
        {"F#5", 78, 3},
        {"C -1", 24, 4},         // the sign is not used after a note name
        {"xyz", 0, 0},
        {"\x81\x40" "5", 5, 3},  // full-width space
        {"\\ comment\n 9", 9, 12}, // a backslash skips to the next line
        {"99999999999999", INT_MAX, 14},
    };
    for (const Case& c : cases) {
        const char* p = c.text.c_str();
        EXPECT_EQ(ParseNumber(p), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(p - c.text.c_str()), c.stop) << c.text;
    }
}

TEST(SettingsTextLexer, LineSkippingStopsAtTheEndMarks)
{
    std::string t = "abc\ndef\x1A" "ghi\n";
    const char* p = t.c_str();
    SkipToNextLine(p);
    EXPECT_EQ(*p, 'd');
    SkipToNextLine(p);
    EXPECT_EQ(*p, '\x1A');
    SkipToNextLine(p); // stays
    EXPECT_EQ(*p, '\x1A');
}
