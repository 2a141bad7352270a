#include "engine/read/textlex.h"

#include "textfixture.h"

#include <gtest/gtest.h>

#include <string>

using texttest::J;

TEST(SettingsTextKeywords, EveryWordOfTheTableReadsAsItsOwnCode)
{
    const auto& table = KeywordTable();
    ASSERT_EQ(table.size(), 102u);
    // The last two are the settings file's key names.
    EXPECT_EQ(table[100].word, J("トラック名表示位置"));
    EXPECT_EQ(table[100].word.size(), 18u);
    EXPECT_EQ(table[101].word, J("最終行の比率"));
    EXPECT_EQ(table[101].word.size(), 12u);
    // No word is hidden by another that is its beginning ("小節" before
    // "小節番号" was the one such pair).
    for (const TextKeyword& k : table) {
        std::string text = k.word + " 1";
        const char* p = text.c_str();
        EXPECT_EQ(MatchKeyword(p), k.code) << platform::Cp932ToUtf8(k.word);
        EXPECT_EQ(p, text.c_str() + k.word.size()) << platform::Cp932ToUtf8(k.word);
    }
}

TEST(SettingsTextKeywords, Matching)
{
    struct Case {
        std::string text;
        int code;
        size_t stop;
    } cases[] = {
        {"rhythm 3", KW_RHYTHM, 6},                    // ASCII letters without regard to case
        {"  \t" + J("　") + "Key", KW_KEY, 8},         // blanks, full-width space included
        {"\\ comment\nTrack", KW_TRACK, 15},           // a comment line is skipped
        {J("小節目"), KW_MEASURE_TH, 6},
        {J("小節番号 3"), 42, 8},
        {J("小節3"), KW_MEASURES, 4},
        {J("半音進行"), 59, 8},
        {J("半音 1"), 55, 4},
        {"Section", KW_SECTION, 7},
        {"Repeat", KW_REPEAT, 6},
        {"Capo3", KW_CAPO, 4},
        {"8va", KW_NONE, 0},
        {"Tr", KW_NONE, 0},                           // the end of the text ends a word
        // "ト" is 83 67 ("g") and "エ" 83 47 ("G"): a trail byte that looks
        // like a letter is compared exactly.
        {J("エ音記号"), KW_NONE, 0},
        {"", KW_NONE, 0},
    };
    for (const Case& c : cases) {
        const char* p = c.text.c_str();
        EXPECT_EQ(MatchKeyword(p), c.code) << platform::Cp932ToUtf8(c.text);
        EXPECT_EQ(static_cast<size_t>(p - c.text.c_str()), c.stop) << platform::Cp932ToUtf8(c.text);
    }
}

TEST(SettingsTextLexer, BracketedTexts)
{
    // "ー" is 81 5B ("["), "ソ" 83 5C ("\"), "ゾ" 83 5D ("]").
    struct Case {
        const char* name;
        std::string text;  // after the opening "["
        BracketText kind;
        std::string value;
        std::string rest;  // what the cursor is on afterwards
    } cases[] = {
        {"trail bytes", J("ソー表示ゾ] 2[x]"), BracketText::Item, J("ソー表示ゾ"), " 2[x]"},
        {"first close", "C] 2[D]", BracketText::Item, "C", " 2[D]"},
        {"close before a continuation", "C7] \\\r\n", BracketText::Item, "C7", " \\\r\n"},
        {"close before a continuation", "a]b] \\\r\n", BracketText::Item, "a]b", " \\\r\n"},
        {"a text holding ] and [", "x] y [z] \r\n", BracketText::Item, "x] y [z", " \r\n"},
        {"fallback: the first ]", "a]b]c", BracketText::Item, "a", "b]c"},
        {"lyric: balanced pairs", "la [x] la]\n", BracketText::Lyric, "la [x] la", "\n"},
        {"lyric: balanced fallback", "la [x] la]zz", BracketText::Lyric, "la [x] la", "zz"},
        {"no close: the rest of the line", "abc\r\nnext", BracketText::Item, "abc", "\nnext"},
        {"name before 2ndName", "Gt]2] 2ndName[b]", BracketText::Name, "Gt]2", " 2ndName[b]"},
        {"name before a row word", "x] 3" + J("段目"), BracketText::Name, "x", " 3" + J("段目")},
        {"name before another word", "A] PIANO", BracketText::Name, "A", " PIANO"},
        {"name: a blank is needed", "A]PIANO] MARK", BracketText::Name, "A]PIANO", " MARK"},
        {"title", "A]B]\r\n", BracketText::Title, "A]B", "\r\n"},
    };
    for (const Case& c : cases) {
        const char* p = c.text.c_str();
        std::string out;
        ReadUpToClose(p, out, 255, c.kind);
        EXPECT_EQ(out, c.value) << c.name;
        EXPECT_EQ(std::string(p), c.rest) << c.name;
    }
}

TEST(SettingsTextLexer, BracketedTextsAreCutAtACharacterBoundary)
{
    // 254 ASCII bytes and a double-byte character: 256 bytes do not fit,
    // and half of the character is not kept.
    const std::string text = std::string(254, 'a') + J("ア") + "] 2[";
    const char* p = text.c_str();
    std::string out;
    ReadUpToClose(p, out, 255, BracketText::Item);
    EXPECT_EQ(out, std::string(254, 'a'));
    EXPECT_EQ(std::string(p), " 2[");

    // A lead byte at the end of the text is not followed past the end.
    const std::string lone = "ab\x83";
    p = lone.c_str();
    ReadUpToClose(p, out, 255, BracketText::Item);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(*p, '\0');

    // The search for "[" stays on its line.
    const std::string none = "12 x\n[y]";
    p = none.c_str();
    EXPECT_FALSE(ReadBracketed(p, out, 255, BracketText::Item));
    EXPECT_EQ(p, none.c_str());
}

TEST(SettingsTextLexer, CopyUpToATerminator)
{
    struct Case {
        std::string text;
        char terminator;
        size_t limit;
        std::string value;
        std::string rest;
    } cases[] = {
        {"face;1,2,\r\nnext", '\r', 256, "face;1,2,", "\nnext"},
        {"face;1,2,\nnext", '\r', 256, "face;1,2,", "\nnext"},  // no CR: the line ends it
        {"abcdef", '\r', 4, "abc", "def"},
        {"ab" + J("ア") + "c", '\r', 4, "ab", J("ア") + "c"}, // never half a character
        {"ab\x1A" "cd", '\r', 256, "ab", "\x1A" "cd"},
    };
    for (const Case& c : cases) {
        const char* p = c.text.c_str();
        std::string out;
        CopyUpTo(p, c.terminator, c.limit, out);
        EXPECT_EQ(out, c.value) << c.text;
        EXPECT_EQ(std::string(p), c.rest) << c.text;
    }
}
