#include "engine/read/textscan.h"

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

// Every note name with either sign, with the octave numbers at both ends:
// a flat on C lies below the pitch class 0, a sharp on B above 11.
TEST(SettingsTextLexer, NoteNamesWithEitherSign)
{
    struct Name {
        const char* name;
        int octave4; // the note number with octave 4
    } names[] = {
        {"Cb", 59}, {"C", 60}, {"C#", 61}, {"Db", 61}, {"D", 62}, {"D#", 63}, {"Eb", 63},
        {"E", 64},  {"E#", 65}, {"Fb", 64}, {"F", 65}, {"F#", 66}, {"Gb", 66}, {"G", 67},
        {"G#", 68}, {"Ab", 68}, {"A", 69}, {"A#", 70}, {"Bb", 70}, {"B", 71}, {"B#", 72},
    };
    for (const Name& n : names) {
        for (int octave : {0, 4, 9}) {
            const std::string text = n.name + std::to_string(octave) + ",";
            const char* p = text.c_str();
            EXPECT_EQ(ParseNumber(p), n.octave4 + 12 * (octave - 4)) << text;
            EXPECT_EQ(*p, ',') << text;
        }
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
