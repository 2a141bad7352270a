#include "engine/draw/fonts.h"
#include "engine/model/settings.h"

#include "enginefixture.h"
#include "platform/cp932.h"
#include "platform/profile.h"
#include "platform/recdc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::RecordingDC;

namespace {

// An engine object with a song, its fonts bound to a recording device with
// fixed metrics: a font of n points at 72 dpi is n units high and its
// letters (n + 1) / 2 wide.
struct FontBench {
    enginetest::TestHome home;
    SVX_ENGN engine;
    RecordingDC dc{2000, 3000, 72, 72};

    FontBench()
    {
        engine.settingsStore = &home.settings();
        enginetest::MakeSong(engine);
        settings().leftMargin = 0;
        settings().topMargin = 0;
        NewFonts(&engine);
        SetDCAll(&engine, &dc, 72);
    }
    PrintSettings& settings() { return engine.system->song->settings; }

    // The texts of the display list, oldest first.
    std::vector<NDrawingObjectText> texts() const
    {
        std::vector<NDrawingObjectText> out;
        for (const NDrawingObjectText* t = engine.display.texts; t; t = t->next)
            out.push_back(*t);
        return out;
    }
};

} // namespace

TEST(EngineFonts, OpenAndCloseSettingsCreateAndDeleteTheTwentyOneFonts)
{
    enginetest::TestHome home;
    SVX_ENGN engine;
    engine.settingsStore = &home.settings();
    PrintSettings s{};
    ASSERT_EQ(nSetLFPointer(&engine, NPT_NEW, &s, nullptr), 1);
    for (int k = 1; k <= kScoreFonts; ++k) {
        ASSERT_NE(GetFont(&engine, k), nullptr) << k;
        EXPECT_EQ(GetFont(&engine, k)->GetKey(), 60 + 2 * (k - 1));
    }
    EXPECT_EQ(GetFont(&engine, 0), nullptr);
    EXPECT_EQ(GetFont(&engine, 22), nullptr);
    EXPECT_EQ(s.lineWidth, 1); // the record was read too
    ASSERT_EQ(nSetLFPointer(&engine, NPT_DELETE, &s, nullptr), 1);
    for (int k = 1; k <= kScoreFonts; ++k)
        EXPECT_EQ(GetFont(&engine, k), nullptr);
    EXPECT_EQ(nSetLFPointer(&engine, 55, nullptr, nullptr), 0);
}

namespace {

int gDialogCalls = 0;
bool confirmingDialog(void*, platform::DeviceContext*, platform::LogFont* f, int* tenths, platform::ColorRef* c)
{
    ++gDialogCalls;
    EXPECT_EQ(*tenths, 90); // starts from the font's size
    f->setFace("Arial");
    f->weight = 400;
    f->italic = 1;
    *tenths = 145;
    *c = platform::Rgb(10, 20, 30);
    return true;
}
bool cancellingDialog(void*, platform::DeviceContext*, platform::LogFont* f, int* tenths, platform::ColorRef*)
{
    ++gDialogCalls;
    f->setFace("Changed");
    *tenths = 300;
    return false;
}
bool hugeDialog(void*, platform::DeviceContext*, platform::LogFont*, int* tenths, platform::ColorRef*)
{
    *tenths = 5000;
    return true;
}

} // namespace

TEST(EngineFonts, TheFontDialogWritesAConfirmedFontAtOnceAndNothingWhenCancelled)
{
    FontBench t;
    const int row = 60 + 2 * (8 - 1);
    ASSERT_EQ(t.engine.stages.fontDialog, nullptr); // an engine has none unless given one
    EXPECT_EQ(nSetLFPointer(&t.engine, 8, nullptr, nullptr), 0); // no dialog: nothing

    gDialogCalls = 0;
    t.engine.stages.fontDialog = cancellingDialog;
    EXPECT_EQ(nSetLFPointer(&t.engine, 8, nullptr, nullptr), 0);
    EXPECT_EQ(gDialogCalls, 1);
    EXPECT_EQ(GetFont(&t.engine, 8)->GetPoint(), 9);
    EXPECT_FALSE(platform::IniFile(t.home.ini()).get(GetIniRow(row).section, GetIniRow(row).key).has_value());

    t.engine.stages.fontDialog = confirmingDialog;
    EXPECT_EQ(nSetLFPointer(&t.engine, 8, nullptr, nullptr), 1);
    const NLogFont* f = GetFont(&t.engine, 8);
    EXPECT_EQ(f->GetPoint(), 14);
    EXPECT_EQ(f->logFont.face(), "Arial");
    EXPECT_EQ(f->logFont.italic, 1);
    EXPECT_EQ(f->GetColor(), platform::Rgb(10, 20, 30));
    // Still bound: measured again at the new size.
    EXPECT_EQ(f->logFont.height, -14);
    platform::IniFile ini(t.home.ini());
    EXPECT_EQ(ini.getString(GetIniRow(row).section, GetIniRow(row).key, ""), "Arial");
    EXPECT_EQ(ini.getString(GetIniRow(row + 1).section, GetIniRow(row + 1).key, ""),
              "0,14,0,0,400,1,0,0,128,3,2,1,17,30,20,10,");

    // Sizes outside the dialog's range are held to it.
    t.engine.stages.fontDialog = hugeDialog;
    EXPECT_EQ(nSetLFPointer(&t.engine, 8, nullptr, nullptr), 1);
    EXPECT_EQ(GetFont(&t.engine, 8)->GetPoint(), 128);
}

TEST(EngineFonts, TextExtentsTakeTheWidestLineAndAllLinesTogether)
{
    FontBench t;
    // Font 4 is 9 points: 9 high, 5 a letter, 10 a double-byte character.
    EXPECT_EQ(TextWidth(&t.engine, 4, "abc"), 15);
    EXPECT_EQ(TextHeight(&t.engine, 4, "abc"), 9);
    EXPECT_EQ(TextWidth(&t.engine, 4, "ab\\ncdef\\ng"), 20);
    EXPECT_EQ(TextHeight(&t.engine, 4, "ab\\ncdef\\ng"), 27);
    // 0x5C as the second byte of a double-byte character is no line break.
    const std::string so = platform::Utf8ToCp932("ソ") + "n";
    ASSERT_EQ(so[1], '\\');
    EXPECT_EQ(TextHeight(&t.engine, 4, so.c_str()), 9);
    EXPECT_EQ(TextWidth(&t.engine, 0, "abc"), 0);
    EXPECT_EQ(TextWidth(&t.engine, 4, nullptr), 0);
    // The stages below the drawing measure through the same fonts.
    EXPECT_EQ(t.engine.measure->TextWidth(4, "abc"), 15);
}

TEST(EngineFonts, PlaceTextAlignsOnTheReferencePointInsideTheMargins)
{
    FontBench t;
    t.settings().leftMargin = 100;
    t.settings().topMargin = 50;
    // "abcde" in font 9: 25 wide, 9 high.
    struct Case {
        unsigned flags;
        int x, y;
    } cases[] = {
        {0, 100 + 200, 50 + 300},
        {kTextRight, 100 + 200 - 25, 50 + 300},
        {kTextCenter, 100 + 200 - 12, 50 + 300},               // half rounded toward zero
        {kTextRight | kTextCenter, 100 + 200 - 25, 50 + 300},  // right wins
        {kTextBottom, 100 + 200, 50 + 300 - 9},
        {kTextMiddle, 100 + 200, 50 + 300 - 4},
        {kTextBottom | kTextMiddle, 100 + 200, 50 + 300 - 9},  // bottom wins
        {0x400 | 0x2000, 100 + 200, 50 + 300},                 // passed along, no effect
    };
    for (const Case& c : cases) {
        t.engine.display.Clear();
        EXPECT_EQ(PlaceText(&t.engine, 200, 300, "abcde", 9, c.flags), 9);
        auto texts = t.texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].x, c.x) << std::hex << c.flags;
        EXPECT_EQ(texts[0].y, c.y) << std::hex << c.flags;
        EXPECT_EQ(texts[0].font, 9);
        EXPECT_EQ(texts[0].text, "abcde");
    }
    // With drawing off nothing is added, but the height still comes back.
    t.engine.display.Clear();
    t.engine.drawing = 0;
    EXPECT_EQ(PlaceText(&t.engine, 0, 0, "a\\nb", 9, 0), 18);
    EXPECT_EQ(t.engine.display.texts, nullptr);
    EXPECT_EQ(PlaceText(&t.engine, 0, 0, "a", 30, 0), 0);
}

TEST(EngineFonts, FitValuesTravelWithThePlacedText)
{
    FontBench t;
    SetFitWidth(&t.engine, 10, nullptr, 40);
    SetFitHeight(&t.engine, 10, nullptr, 13);
    PlaceText(&t.engine, 0, 0, "T", 10, 0);
    SetFitWidth(&t.engine, 10, nullptr, 0);
    PlaceText(&t.engine, 0, 0, "A", 10, 0);
    auto texts = t.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].fitWidth, 40);
    EXPECT_EQ(texts[0].fitHeight, 13);
    EXPECT_EQ(texts[1].fitWidth, 0);
    EXPECT_EQ(texts[1].fitHeight, 13);
}

TEST(EngineFonts, ChordNamesAreSplitIntoNormalRaisedAndLoweredParts)
{
    FontBench t;
    // Without the chord option the name is one text in font 3.
    t.settings().printMode = 0;
    EXPECT_EQ(PutText(&t.engine, 100, 200, "Cm7b5", 3, kTextCenter), 9);
    auto texts = t.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Cm7b5");

    // With it: raised parts (font 14) and lowered ones (font 15) stand
    // apart, the normal characters between them make one part each.
    t.settings().printMode = PrintModeChord;
    struct Part {
        const char* text;
        int font;
    };
    const struct {
        const char* name;
        std::vector<Part> parts;
    } cases[] = {
        {"Cm7b5", {{"Cm", 3}, {"7", 15}, {"b5", 14}}},
        {"Made by a tool in 1989", {{"Made ", 3}, {"b", 14}, {"y a tool in 1", 3}, {"9", 15}, {"8", 3}, {"9", 15}}},
        {"G", {{"G", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.engine.display.Clear();
        EXPECT_EQ(PutText(&t.engine, 100, 200, c.name, 3, kTextCenter), 9);
        texts = t.texts();
        ASSERT_EQ(texts.size(), c.parts.size());
        // Centred on the width of all its parts, 5 a letter.
        int x = 100 - 5 * static_cast<int>(std::string(c.name).size()) / 2;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const Part& part = c.parts[i];
            EXPECT_EQ(texts[i].text, part.text);
            EXPECT_EQ(texts[i].font, part.font);
            EXPECT_EQ(texts[i].x, x) << i;
            EXPECT_EQ(texts[i].y, 200 + (part.font == 14 ? -9 / 5 : part.font == 15 ? 9 / 5 : 0)) << i;
            x += 5 * static_cast<int>(std::string(part.text).size());
        }
    }
    // Other fonts are never split.
    t.engine.display.Clear();
    PutText(&t.engine, 0, 0, "Cm7b5", 9, 0);
    EXPECT_EQ(t.texts().size(), 1u);
}

TEST(EngineFonts, MeasuringForAReducedPageEndsAndKeepsTheWidth)
{
    FontBench t;
    NLogFont copy(*GetFont(&t.engine, 9));
    EXPECT_EQ(MeasureFitted(&t.engine, copy, "abcdef").cx, 30);
    t.settings().reduction = 70;
    // The copy takes the fixed character size of its binding and keeps the width.
    const platform::DcSize m = MeasureFitted(&t.engine, copy, "abcdef");
    EXPECT_EQ(m.cx, 30);
    EXPECT_GT(copy.logFont.width, 0);
    EXPECT_GT(copy.logFont.height, 0);
    // A font never bound measures nothing, and the loops still end.
    NLogFont loose(INI_FONT_FACE, t.home.settings());
    EXPECT_EQ(MeasureFitted(&t.engine, loose, "abc").cx, 0);
    // An empty text too.
    NLogFont again(*GetFont(&t.engine, 9));
    EXPECT_EQ(MeasureFitted(&t.engine, again, "").cx, 0);
}

TEST(EngineFonts, TextBitmapsAreDrawnScaledAndANDedIntoTheTarget)
{
    FontBench t;
    t.engine.device = {0, 2000, 3000, 72, 72};
    t.engine.reduction = 50;
    RecordingDC bitmap(200, 40, 72, 72);
    RecordingDC target(800, 600, 144, 144);
    ASSERT_TRUE(DrawTextBitmap(&t.engine, 1, "la la", &bitmap, &target, 10, 20, 100, 30, 144));
    auto drawn = bitmap.recordsOf("text");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].args, (std::vector<int>{0, 0}));
    EXPECT_EQ(drawn[0].state.font, GetFont(&t.engine, 4)->logFont); // lyrics: font 4
    EXPECT_EQ(drawn[0].state.bkMode, platform::TRANSPARENT);
    // value * 144 / 72 * 50 / 100: the same numbers.
    auto fill = target.recordsOf("fill");
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].args, (std::vector<int>{10, 20, 110, 50, static_cast<int>(platform::kWhite)}));
    auto blt = target.recordsOf("blt");
    ASSERT_EQ(blt.size(), 1u);
    EXPECT_EQ((std::vector<int>(blt[0].args.begin(), blt[0].args.begin() + 9)),
              (std::vector<int>{10, 20, 100, 30, 0, 0, 100, 30, static_cast<int>(platform::RasterOp::SrcAnd)}));
    // The font goes back to the device it was bound to.
    EXPECT_EQ(GetFont(&t.engine, 4)->dc, &t.dc);

    // Chord names take font 3, markers font 13.
    bitmap.clear();
    DrawTextBitmap(&t.engine, 2, "C7", &bitmap, &target, 0, 0, 10, 10, 144);
    EXPECT_EQ(bitmap.recordsOf("text")[0].state.font, GetFont(&t.engine, 3)->logFont);
    bitmap.clear();
    DrawTextBitmap(&t.engine, 3, "A", &bitmap, &target, 0, 0, 10, 10, 144);
    EXPECT_EQ(bitmap.recordsOf("text")[0].state.font, GetFont(&t.engine, 13)->logFont);
    EXPECT_FALSE(DrawTextBitmap(&t.engine, 1, "x", nullptr, &target, 0, 0, 1, 1, 144));
}
