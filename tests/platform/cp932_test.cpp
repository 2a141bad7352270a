#include "platform/cp932.h"

#include <gtest/gtest.h>

using platform::Cp932Cut;
using platform::Cp932ToUtf8;
using platform::Utf8ToCp932;

TEST(Cp932, BothKindsOfCharactersRoundTrip)
{
    // Double-byte kana and kanji (表 and ソ carry a backslash trail byte),
    // half-width katakana (single bytes), ASCII.
    const std::string cp932 = "\x82\xA0\x83\x41\x95\x5C\x83\x5C\xB1\xDF" "A\\~";
    const std::string utf8 = "あア表ソｱﾟA\\~";
    EXPECT_EQ(Cp932ToUtf8(cp932), utf8);
    EXPECT_EQ(Utf8ToCp932(utf8), cp932);
}

TEST(Cp932, BrokenSequencesBecomeReplacementCharacters)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"abc\x82", "abc\xEF\xBF\xBD"},           // lead byte cut by the end
        {"\x82\x20xy", "\xEF\xBF\xBD xy"},        // lead byte with a byte that cannot trail
        {"\x82\xA0\x82", "あ\xEF\xBF\xBD"},        // cut after a whole character
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp932ToUtf8(c.in), c.out) << "input of " << c.in.size() << " bytes";
}

TEST(Cp932, UnmappableOrMalformedUtf8BecomesQuestionMark)
{
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b"); // an emoji has no CP932 code
    EXPECT_EQ(Utf8ToCp932("a\xC3"), "a?");                   // cut UTF-8 sequence
    EXPECT_EQ(Utf8ToCp932("\xFF" "z"), "?z");
}

TEST(Cp932, CutNeverSplitsADoubleByteCharacter)
{
    const std::string s = Utf8ToCp932("あいう"); // 6 bytes
    EXPECT_EQ(Cp932Cut(s, 6), s);
    EXPECT_EQ(Cp932Cut(s, 5), s.substr(0, 4));
    EXPECT_EQ(Cp932Cut(s, 1), "");
    EXPECT_EQ(Cp932Cut("\xB1\xB2\xB3", 2), "\xB1\xB2"); // half-width kana are single bytes
    EXPECT_EQ(Cp932Cut("ab\x82", 10), "ab");             // a dangling lead byte is dropped
}

TEST(Cp932, LeadByteBoundaries)
{
    const int leads[] = {0x81, 0x9F, 0xE0, 0xFC};
    const int others[] = {0x80, 0xA0, 0xA1, 0xDF, 0xFD, 0x5C, 0x7F};
    for (int c : leads)
        EXPECT_TRUE(platform::IsCp932Lead(static_cast<unsigned char>(c))) << std::hex << c;
    for (int c : others)
        EXPECT_FALSE(platform::IsCp932Lead(static_cast<unsigned char>(c))) << std::hex << c;
}

TEST(Cp932, PathsAreShownReadablyWhateverTheirBytes)
{
    const std::string sjis = "/m/\x83\x65\x83\x58\x83\x67.mid"; // テスト in code page 932
    struct Case {
        const char* what;
        std::string path;
        std::string shown;
    } cases[] = {
        {"UTF-8", "/m/曲/ソナタ.mid", "/m/曲/ソナタ.mid"},
        {"code page 932", sjis, "/m/テスト.mid"},
        {"neither: the stray bytes escaped", "/m/\xFF\xFEsong\x83.mid", "/m/\\xFF\\xFEsong\\x83.mid"},
        {"UTF-8 beside stray bytes stays", "/曲/\xFF.mid", "/曲/\\xFF.mid"},
        {"a line break", "/m/a\n[Section]\nb.mid", "/m/a\\x0A[Section]\\x0Ab.mid"},
        {"a tab and a delete", "/m/a\tb\x7F.mid", "/m/a\\x09b\\x7F.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::PathForDisplay(c.path), c.shown);
        EXPECT_EQ(platform::PathToCp932(c.path), platform::Utf8ToCp932(c.shown));
    }
    // A name of code page 932 goes back to its own bytes.
    EXPECT_EQ(platform::PathToCp932(sjis), sjis);
}

TEST(Cp932, Utf8IsCheckedWhole)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"曲𝄞", true},
        {"\xC0\xAF", false},         // overlong '/'
        {"\xE0\x80\xAF", false},     // overlong, three bytes
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xE3\x81", false},         // cut short
        {"\x83\x65", false},         // code page 932
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(platform::IsValidUtf8(text), valid) << testing::PrintToString(text);
}
