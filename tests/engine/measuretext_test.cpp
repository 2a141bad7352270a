// The language of a measure's text: a file's text taken into it shows every
// character; texts written before escapes existed read as they did.
#include "engine/model/measuretext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text as its elements: characters as shown, "<;>" for a separator,
// "<n>" for a line break.
std::string Elements(const std::string& text)
{
    std::string out;
    size_t at = 0;
    for (MeasureTextItem item = MeasureTextItemAt(text, 0); item.kind != MeasureTextItem::End;
         item = MeasureTextItemAt(text, at)) {
        if (item.kind == MeasureTextItem::Character)
            out += item.shown;
        else if (item.kind == MeasureTextItem::Separator)
            out += std::string("<") + (item.separator == '\t' ? 'T' : item.separator) + ">";
        else
            out += "<n>";
        at += item.length;
    }
    return out;
}

} // namespace

TEST(MeasureText, AFilesTextShowsEveryCharacterAndNoSeparator)
{
    struct Case {
        const char* what;
        std::string given;   // as the file holds it
        std::string written; // as a measure text
        std::string shown;   // what the page shows
    } cases[] = {
        {"a semicolon", "star;", "star\\;", "star;"},
        {"a bar and a backslash", "C|G\\7", "C\\|G\\\\7", "C|G\\7"},
        {"a backslash and n", "\\night", "\\\\night", "\\night"},
        {"a backslash at the end", "yen\\", "yen\\\\", "yen\\"},
        {"line ends, a TAB and the end-of-text byte", "a\r\nb\tc\x1A", "a  b c ", "a  b c "},
        {"trail bytes 0x5C and 0x7C", "\x83\x5C\x83\x7C", "\x83\x5C\x83\x7C", "\x83\x5C\x83\x7C"},
        // A caret starting a piece marks it centred: a file's is escaped.
        {"a caret first", "^add9", "\\^add9", "^add9"},
        {"a caret inside", "C^7", "C^7", "C^7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string written = MeasureTextOf(c.given);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(Elements(written), c.shown);
        // Pieces put together stay apart: the separator after a piece that
        // ends in a backslash is a separator still.
        EXPECT_EQ(Elements(";" + written + ";x"), "<;>" + c.shown + "<;>x");
    }
}

TEST(MeasureText, TextsWithoutEscapesReadAsTheyDid)
{
    struct Case {
        const char* what;
        std::string text;
        std::string elements;
    } cases[] = {
        {"syllables on notes", ";la;^li\tlo|lu", "<;>la<;>^li<T>lo<|>lu"},
        {"a line break", "a \\nb", "a <n>b"},
        {"a lone backslash", "100\\ yen", "100\\ yen"},
        {"a lead byte at the end", "a\x83", "a\x83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Elements(c.text), c.elements);
    }
}

TEST(MeasureText, ACutNeverSplitsACharacterAnEscapeOrALineBreak)
{
    const std::string text = "ab\\;\x83\x5C\\nc";
    struct Case {
        size_t most;
        size_t cut;
    } cases[] = {{2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 6}, {7, 6}, {8, 8}, {9, 9}, {20, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(MeasureTextCutLength(text, c.most), c.cut) << c.most;
}
