/*
 * Tests the score fonts kept in the settings: the defaults when the ini has no font sections, the
 * one-line text form "face;values," read with defaults for whatever is missing, that form's round
 * trip through the ini rows and copies, and measuring and fitting text on a recording device
 * context at 360 dots an inch. Each test makes an NLogFont from a face row of a fresh TestHome's
 * settings. The measuring and fitting tests bind the device context with SetDC before they
 * measure.
 */
#include "engine/draw/logfont.h"
#include "engine/model/settings.h"

#include "enginefixture.h"
#include "platform/cp932.h"
#include "platform/profile.h"
#include "platform/recdc.h"

#include <gtest/gtest.h>

using enginetest::TestHome;

namespace {

// Font k, counted from 1, takes the face row two rows on from font k - 1: font 1 reads
// INI_FONT_FACE, font 3 reads INI_FONT_FACE + 4.
int faceRow(int font)
{
    return INI_FONT_FACE + 2 * (font - 1);
}

} // namespace

TEST(ScoreFonts, AnIniWithoutFontSectionsGivesBoldNinePointFonts)
{
    TestHome home;
    for (int k = 1; k <= kScoreFonts; ++k) {
        // Each font, from 1 through kScoreFonts, is read from an ini that holds none of their
        // sections, so every value comes from the defaults.
        NLogFont f(faceRow(k), home.settings());
        EXPECT_EQ(f.logFont.face(), platform::Utf8ToCp932("ＭＳ 明朝")) << k;
        EXPECT_EQ(f.GetPoint(), 9) << k;
        EXPECT_EQ(f.logFont.weight, 700) << k;
        EXPECT_EQ(f.logFont.charSet, 128) << k;
        EXPECT_EQ(f.GetColor(), 0u) << k;
        EXPECT_EQ(f.logFont.underline, k == 1 ? 1 : 0) << k; // only the title font is underlined
        EXPECT_EQ(f.logFont.pitchAndFamily, 17) << k;
    }
}

TEST(ScoreFonts, OneTextFormReadsWithDefaultsForWhatIsMissing)
{
    TestHome home;
    struct Case {
        const char* text;
        const char* face;   // expected face (CP932); null = unchanged
        int point;
        int weight;
        int italic;
        platform::ColorRef color;
    } cases[] = {
        {"Arial;0,12,0,0,400,1,0,0,128,3,2,1,17,255,0,16,", "Arial", 12, 400, 1, 0xFF0010},
        {"Times New Roman;0,0,", "Times New Roman", 9, 700, 0, 0},    // point size 0 → 9
        {"Courier New;0,-3,0,0,", "Courier New", 9, 700, 0, 0},       // negative → default
        {"X;1,20,0,0,300,", "X", 20, 300, 0, 0},                       // five values, the rest default
        {"no separator at all", nullptr, 9, 700, 0, 0},                // face kept, all defaults
        {";,,,,,,,,,,,,,,,,", "", 9, 700, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh font for each case, so the kept face and the defaults come from the ini row and
        // not from the case before.
        NLogFont f(faceRow(3), home.settings());
        const std::string before = f.logFont.face();
        f.ReadLogFont(c.text);
        EXPECT_EQ(f.logFont.face(), c.face ? std::string(c.face) : before) << c.text;
        EXPECT_EQ(f.GetPoint(), c.point) << c.text;
        EXPECT_EQ(f.logFont.weight, c.weight) << c.text;
        EXPECT_EQ(f.logFont.italic, c.italic) << c.text;
        EXPECT_EQ(f.GetColor(), c.color) << c.text;
    }
}

TEST(ScoreFonts, TextFormAndIniRowsRoundTrip)
{
    TestHome home;
    NLogFont f(faceRow(4), home.settings());
    f.ReadLogFont("Arial;2,14,0,0,400,1,1,0,128,3,2,1,17,10,20,30,");
    std::string text;
    f.WriteLogFont(&text);
    EXPECT_EQ(text, "Arial;2,14,0,0,400,1,1,0,128,3,2,1,17,10,20,30,");

    {
        // Given no string, WriteLogFont writes the face and parameter rows checked below; the
        // batch ends with its braces, before the ini file is read back.
        IniBatch batch(home.settings());
        f.WriteLogFont(nullptr);
    }
    platform::IniFile ini(home.ini());
    EXPECT_EQ(ini.getString(FontSectionName(4), "FaceName", ""), "Arial");
    EXPECT_EQ(ini.getString(FontSectionName(4), platform::Utf8ToCp932("パラメタ"), ""),
              "2,14,0,0,400,1,1,0,128,3,2,1,17,10,20,30,");
    NLogFont again(faceRow(4), home.settings());
    EXPECT_EQ(again.LogFontText(), text);

    // A copy keeps the text form but not the font bound to a device.
    NLogFont copy(again);
    EXPECT_EQ(copy.LogFontText(), text);
    EXPECT_FALSE(copy.deviceFontAlive);
}

TEST(ScoreFonts, BindingMeasuresTheSampleAtTheResolution)
{
    TestHome home;
    platform::RecordingDC dc(2976, 4209, 360, 360);
    NLogFont f(faceRow(2), home.settings());
    f.ReadLogFont("Arial;0,10,");
    f.SetDC(&dc, 360);
    EXPECT_EQ(f.logFont.height, -50); // -(10 * 360) / 72
    EXPECT_EQ(f.logFont.width, 0);
    // Recording metrics: a double-byte character is twice (50 + 1) / 2 wide.
    EXPECT_EQ(f.GetCharWidth(), 5 * 2 * 25 / 10);
    EXPECT_EQ(f.GetCharHeight(), 50);

    // Lines split at "\n": as wide as the widest, as high as all together.
    int32_t m = f.MeasureText("ab\\nabcd");
    // The low 16 bits hold the width and the high 16 bits the height: the widest line, "abcd", is
    // 4 × 25, and two lines of 50 make 100.
    EXPECT_EQ(m & 0xFFFF, 4 * 25);
    EXPECT_EQ((m >> 16) & 0xFFFF, 100);

    // DoublePoint takes 10 points to 20, and RestorePoint gives back the 10.
    f.DoublePoint();
    EXPECT_EQ(f.GetPoint(), 20);
    f.RestorePoint();
    EXPECT_EQ(f.GetPoint(), 10);
}

TEST(ScoreFonts, FittingEndsAndFits)
{
    TestHome home;
    platform::RecordingDC dc(2976, 4209, 360, 360);
    NLogFont f(faceRow(9), home.settings());
    f.SetDC(&dc, 360);
    const char* text = "a long text for a narrow box";
    // After FitWidth, the text measures no wider than the 100 units asked for.
    f.FitWidth(text, 100);
    EXPECT_LE(f.MeasureText(text) & 0xFFFF, 100);

    f.FitWidth(text, 1); // cannot fit: stops at width 1
    EXPECT_EQ(f.logFont.width, 1);

    f.SetDC(&dc, 360);
    f.FitHeight("x\\ny\\nz", 30);
    EXPECT_LE((f.MeasureText("x\\ny\\nz") >> 16) & 0xFFFF, 30);
    f.FitHeight("x", 0); // nothing to do
}
