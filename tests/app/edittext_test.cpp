// The score-settings dialog. Without a window: every value map of its
// pages as a table (common options, millimetres, track fields, the
// transposition label, tunings, drum lines, measure lines, the coda rule,
// the raw text's line ends). With the real engine on a sample song: going
// through every page changes nothing; one change on a page changes exactly
// its line of the settings text; each control of the common page stores its
// own setting (its own print-mode bit) and no other; the track page writes nothing when it
// loads a record; names are refused when the text file cannot hold them;
// parts, repeats and codas; the raw text page; the bulk grid and the chord
// patterns; and, through the score window's edit button, the laid-out page
// shows what was changed.
#include "appfixture.h"

#include "app/children/score/stuff.h"
#include "app/children/score/svxmaster.h"
#include "app/dialogs/edittext/common.h"
#include "app/dialogs/edittext/drums.h"
#include "app/dialogs/edittext/edittext.h"
#include "app/dialogs/edittext/part.h"
#include "app/dialogs/edittext/printer.h"
#include "app/dialogs/edittext/repeat.h"
#include "app/dialogs/edittext/text.h"
#include "app/dialogs/edittext/track.h"
#include "app/dialogs/edittext/words.h"
#include "app/dialogs/svxinst.h"
#include "app/widgets/nstringgrid.h"
#include "app/widgets/qtext.h"
#include "engine/draw/logfont.h"
#include "engine/model/miditext.h"
#include "engine/model/model.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtprinter.h"
#include "platform/recdc.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

// LeakSanitizer calls this hook for its suppression list, one "leak:" pattern per line, so leaks
// whose stacks run through the font-configuration and printing libraries are not reported as
// failures of these tests.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcups.so\n";
}

namespace {

using namespace edittext;
using platform::Utf8ToCp932;

// ---------------------------------------------------------------------------
// Value maps

TEST(EditTextMaps, CommonOptionsMapBetweenStoredValuesAndItems)
{
    // Each case holds a stored setting, the combo item it shows as, and the value that item stores
    // back; the two values differ only where the stored one has no item of its own.
    struct Case {
        const char* what;
        int stored, item, storedBack;
    };
    // The eight listed note values go round unchanged; the unlisted 20 falls on the last item, 7,
    // and comes back as 96, so an unlisted value does not survive a trip through the combo.
    const Case minimum[] = {{"quarter", 4, 0, 4},        {"quarter triplet", 12, 1, 12}, {"eighth", 8, 2, 8},
                            {"eighth triplet", 24, 3, 24}, {"16th", 16, 4, 16},            {"16th triplet", 48, 5, 48},
                            {"32nd", 32, 6, 32},          {"32nd triplet", 96, 7, 96},    {"unlisted", 20, 7, 96}};
    for (const Case& c : minimum) {
        EXPECT_EQ(MinimumItem(c.stored), c.item) << c.what;
        EXPECT_EQ(MinimumValue(c.item), c.storedBack) << c.what;
    }
    // 324 to 327 map to items 0 to 3; 0 and any other value, such as 500, share item 4, which
    // stores 0.
    const Case staccato[] = {{"above", 324, 0, 324}, {"below", 325, 1, 325}, {"stem", 326, 2, 326},
                             {"head", 327, 3, 327},  {"none", 0, 4, 0},      {"odd", 500, 4, 0}};
    for (const Case& c : staccato) {
        EXPECT_EQ(StaccatoItem(c.stored), c.item) << c.what;
        EXPECT_EQ(StaccatoValue(c.item), c.storedBack) << c.what;
    }
    // The measure-number setting carries a rename flag beside a mode, so each case checks the
    // flag, the mode's item and the value rebuilt from both.
    struct BarCase {
        int stored;
        bool rename;
        int item, storedBack;
    };
    // For example, 12 has the rename flag and shows item 3, and rebuilding keeps 12; 9 with the
    // flag shows item 1. 3 and 7 have no mode item, fall on item 3 and come back as 4.
    const BarCase bars[] = {{0, false, 0, 0}, {1, false, 1, 1}, {2, false, 2, 2},  {4, false, 3, 4},
                            {3, false, 3, 4}, {12, true, 3, 12}, {9, true, 1, 9}, {7, false, 3, 4}};
    for (const BarCase& c : bars) {
        EXPECT_EQ(BarNoRename(c.stored), c.rename) << c.stored;
        EXPECT_EQ(BarNoItem(c.stored), c.item) << c.stored;
        EXPECT_EQ(BarNoValue(c.stored, c.rename, c.item), c.storedBack) << c.stored;
    }
    // The tie-split item is the inverse of the stored flag: stored 1 is item 0, and item 0 stores
    // 1.
    EXPECT_EQ(TieSplitItem(1), 0);
    EXPECT_EQ(TieSplitItem(0), 1);
    EXPECT_EQ(TieSplitValue(0), 1);
    EXPECT_EQ(TieSplitValue(1), 0);
    // The seven print-mode bits run from 64 down to 1, one per position.
    EXPECT_EQ(kPrintModeBits, (std::array<int, 7>{64, 32, 16, 8, 4, 2, 1}));
    // There are 21 font item names, 0 to 20, the same count as the font list on the common page.
    EXPECT_EQ(QString::fromUtf8(kFontItemNames[0]), QStringLiteral("TITLE               タイトル"));
    EXPECT_EQ(QString::fromUtf8(kFontItemNames[20]), QStringLiteral("PAGE Right Down     ページ右下"));
}

// 20 maps to 9 degrees and 100 to 45. Going from degrees to a value and back is exact for every
// degree from 0 to 45. The other way is not: 21 gives 9 degrees and comes back as 20, which the
// page-sweep test relies on.
TEST(EditTextMaps, SlantDegreesRoundBothWaysAndASweepIsStableAfterOneTrip)
{
    EXPECT_EQ(SlantDegrees(20), 9);
    EXPECT_EQ(SlantDegrees(100), 45);
    EXPECT_EQ(SlantValue(9), 20);
    EXPECT_EQ(SlantValue(45), 100);
    for (int d = 0; d <= 45; ++d)
        EXPECT_EQ(SlantDegrees(SlantValue(d)), d) << d;
}

// Millimetres are units over dpi times 25.4. At 360 dpi, 100 units give 7.06, so 7 mm, and 7 mm
// gives 99.2, so 99. At 600 dpi, 600 units are 25.4, so 25 mm, and 25 mm comes back as 590.6, so
// 591. A dpi of 0 gives 0 both ways.
TEST(EditTextMaps, MillimetresFollowTheLayoutResolution)
{
    struct Case {
        int units, dpi, mm, unitsBack;
    };
    // 142 units at 360 dpi make 10.02 mm, and 10 mm gives 141.7 units, rounded back to 142, which
    // the one-change test later expects for a 10 mm left margin.
    const Case cases[] = {{100, 360, 7, 99}, {99, 360, 7, 99}, {0, 360, 0, 0}, {600, 600, 25, 591},
                          {142, 360, 10, 142}, {100, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MillimetresFromUnits(c.units, c.dpi), c.mm) << c.units << "@" << c.dpi;
        EXPECT_EQ(UnitsFromMillimetres(c.mm, c.dpi), c.unitsBack) << c.units << "@" << c.dpi;
    }
}

// With no printer name the memo says DISPLAY. At a reduction of 50 the printing size is the page
// over one half, so a width of 2976 dots is printed as 5952 and a height of 4209 as 8418.
TEST(EditTextMaps, ThePrinterMemoNamesTheDisplayWithoutAPrinter)
{
    const QStringList lines = PrinterMemoLines(QString(), 2976, 4209, 360, 360, 2976, 4209, 50);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("DISPLAY"), QStringLiteral("幅　＝2976ドット"),
                                  QStringLiteral("高さ＝4209ドット"), QString(), QStringLiteral("印刷時の設定"),
                                  QStringLiteral("　解像度(横)＝360dpi"), QStringLiteral("　解像度(縦)＝360dpi"),
                                  QStringLiteral("　幅　＝5952ドット"), QStringLiteral("　高さ＝8418ドット")}));
    // A non-empty printer name takes the first line in place of DISPLAY.
    EXPECT_EQ(PrinterMemoLines(QStringLiteral("laser"), 1, 1, 1, 1, 1, 1, 100)[0], QStringLiteral("laser"));
}

// Each letter of kClefLetters maps to its own index, and an unknown letter such as 'x' falls on
// the last item, 6. The same holds for positions: any letter but U and N maps to item 2.
TEST(EditTextMaps, TrackFieldsMapLettersAndNumbersToItems)
{
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ClefItem(kClefLetters[static_cast<size_t>(i)]), i);
    EXPECT_EQ(ClefItem('x'), 6);
    EXPECT_EQ(PositionItem('U'), 0);
    EXPECT_EQ(PositionItem('N'), 1);
    EXPECT_EQ(PositionItem('D'), 2);
    EXPECT_EQ(PositionItem('q'), 2);
    EXPECT_EQ(std::string({PositionLetter(0), PositionLetter(1), PositionLetter(2)}), "UND");
    // Octave shifts of 16, 8, 0, -8 and -16 map to items 0 to 4, and any other value, such as 3,
    // falls on item 4.
    const int shifts[] = {16, 8, 0, -8, -16};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(OctaveItem(shifts[i]), i);
        EXPECT_EQ(OctaveValue(i), shifts[i]);
    }
    EXPECT_EQ(OctaveItem(3), 4);
    // Item 0 stands for a channel of -1, and items 1 to 16 for channels 0 to 15. Out-of-range
    // values, such as 20, show as item 0.
    EXPECT_EQ(ChannelItem(-1), 0);
    EXPECT_EQ(ChannelItem(0), 1);
    EXPECT_EQ(ChannelItem(15), 16);
    EXPECT_EQ(ChannelItem(20), 0);
    EXPECT_EQ(ChannelValue(0), -1);
    EXPECT_EQ(ChannelValue(16), 15);
    // The first argument picks four, five or six strings (0, 1, 2); the second is the clef letter.
    // With six strings, 'f' tunes each string 12 notes above 'B'.
    EXPECT_EQ(DefaultTuning(0, 'g'), (std::vector<int>{55, 50, 45, 40}));
    EXPECT_EQ(DefaultTuning(1, 'g'), (std::vector<int>{55, 50, 45, 40, 35}));
    EXPECT_EQ(DefaultTuning(2, 'B'), (std::vector<int>{64, 59, 55, 50, 45, 40}));
    EXPECT_EQ(DefaultTuning(2, 'f'), (std::vector<int>{76, 71, 67, 62, 57, 52}));
    // A note number becomes a name with octave n / 12, so 64 is E5, 61 is C#5 and 0 is C0.
    EXPECT_EQ(TuningLabel(64), QStringLiteral("E5"));
    EXPECT_EQ(TuningLabel(61), QStringLiteral("C#5"));
    EXPECT_EQ(TuningLabel(0), QStringLiteral("C0"));
}

// A positive shift names a capo and lowers the notes; a negative one only raises them. Twelve
// steps make an octave and two a whole tone, with an odd step added as a half. For example, -23 is
// one octave (12) plus 11, that is five tones and a half.
TEST(EditTextMaps, ShiftLabelNamesCapoAndTransposition)
{
    struct Case {
        int n;
        const char* label;
    };
    const Case cases[] = {{0, "移調なし"},
                          {1, "カポ1、半音下げる"},
                          {-1, "半音上げる"},
                          {2, "カポ2、1音下"},
                          {3, "カポ3、1音半下"},
                          {5, "カポ5、2音半下"},
                          {12, "カポ12、１オクターブ下"},
                          {13, "カポ13、１オクターブと半音下"},
                          {14, "カポ14、１オクターブと1音下"},
                          {24, "カポ24、２オクターブ下"},
                          {-2, "1音上"},
                          {-12, "１オクターブ上"},
                          {-14, "１オクターブと1音上"},
                          {-23, "１オクターブと5音半上"},
                          {-24, "２オクターブ上"}};
    for (const Case& c : cases)
        EXPECT_EQ(ShiftLabelText(c.n), QString::fromUtf8(c.label)) << c.n;
}

TEST(EditTextMaps, DrumAndMeasureLines)
{
    // The note number is right-aligned in three places, then comes the note name, whose octave
    // starts at -1 for note 0. One-letter names are padded with a space ("C 2" against "C#4"), and
    // the drum's name follows.
    DrumEntry kick{};
    std::strcpy(kick.name, "Kick Drum 1");
    EXPECT_EQ(DrumLine(36, kick), QStringLiteral(" 36 C 2 Kick Drum 1"));
    DrumEntry none{};
    EXPECT_EQ(DrumLine(0, none), QStringLiteral("  0 C -1 "));
    EXPECT_EQ(DrumLine(61, none), QStringLiteral(" 61 C#4 "));
    EXPECT_EQ(DrumLine(119, none), QStringLiteral("119 B 8 "));

    // A measure line begins with '*' when the line-feed flag is set and with "||" for a section.
    // The 1-based measure number follows, right-aligned. If the measure repeats another one
    // (source 0 or more), "→" and the source's 1-based number come last.
    struct Case {
        int n;
        int source;
        uint32_t flags;
        const char* line;
    };
    const Case cases[] = {{0, -1, 0, "     1"},
                          {8, 0, 0, "     9 →1"},
                          {11, -1, kRepeatLineFeed, "*   12"},
                          {99, -1, kRepeatSection, " ||100"},
                          {4, 2, kRepeatSection | kRepeatLineFeed, "*||  5 →3"}};
    for (const Case& c : cases) {
        TextRepeat r{nullptr, c.source, c.flags};
        EXPECT_EQ(BarLine(c.n, r), QString::fromUtf8(c.line)) << c.n;
    }
}

// Each case gives the coda range a to b, the jump measure j and the coda measure k.
TEST(EditTextMaps, TheCodaRuleAndItsRangeEnd)
{
    struct Case {
        int a, b, j, k;
        bool valid;
    };
    // In each valid case, the range is as long as the measures strictly between j and k: 1 to 4
    // and 8 to 13 both span four, but 8 to 12 spans only three and is refused. (2,3,2,5) has the
    // right length, but its jump lies inside the range, so it is refused too.
    const Case cases[] = {{1, 4, 8, 13, true},  {1, 4, 8, 12, false}, {5, 4, 8, 7, false},
                          {1, 1, 1, 3, true},   {2, 3, 2, 5, false},  {1, 4, 4, 9, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(CodaValid(c.a, c.b, c.j, c.k), c.valid) << c.a << "," << c.b << "," << c.j << "," << c.k;
        if (c.valid) {
            // The range end follows from a, j and k: 1 + (13 - 8 - 2) = 4, and 1 + (9 - 4 - 2) =
            // 4.
            EXPECT_EQ(CodaRangeEnd(c.a, c.j, c.k), c.b);
        }
    }
}

TEST(EditTextMaps, TheRawTextKeepsItsLineEndsAndEndOfFileByte)
{
    // The stored text is CP932 with CRLF line ends and an end-of-file byte. It has a trailing
    // backslash continuation and tabs inside brackets, so all of these must survive the editor.
    const std::string text = Utf8ToCp932("Title [曲]\r\nWords\t1段目\t1[a\tb] \\\r\n\t\t2[c] \r\n") + "\x1A";
    bool eof = false;
    // The editor sees no CR and no 0x1A. Whether the end-of-file byte was there is reported
    // through the flag, so that TextFromEditor can put the byte back and restore every CRLF.
    const QString shown = TextForEditor(text, &eof);
    EXPECT_TRUE(eof);
    EXPECT_FALSE(shown.contains(QLatin1Char('\r')));
    EXPECT_FALSE(shown.contains(QChar(0x1A)));
    EXPECT_EQ(TextFromEditor(shown, eof), text);
    bool noEof = true;
    // A text without the end-of-file byte clears the flag, and none is added when it is stored
    // back.
    const QString plain = TextForEditor("A\r\nB", &noEof);
    EXPECT_EQ(TextFromEditor(plain, noEof), "A\r\nB");
    EXPECT_FALSE(noEof);
    QString lacking;
    // A character CP932 cannot encode makes the conversion fail, and the character is returned in
    // `lacking` so it can be named to the user.
    EXPECT_FALSE(TextFromEditor(QStringLiteral("Title [\U0001F600]"), true, &lacking));
    EXPECT_EQ(lacking, QStringLiteral("\U0001F600"));
}

TEST(EditTextMaps, CellsShowTabsAsAnglesAndPatternsCloseUp)
{
    // The grid shows a tab as '>' and turns '>' back into a tab when it stores.
    EXPECT_EQ(CellText("a\tb"), QStringLiteral("a>b"));
    EXPECT_EQ(StoredCellText(QStringLiteral("a>b")), "a\tb");
    // Grid row 5 and column 7 is kind 2 of the second staff row, in measure 7; the bulk-grid test
    // below matches this, since row 5 there writes lyrics of row 2.
    const CellPlace p = PlaceOfCell(5, 7);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.row, 2);
    EXPECT_EQ(p.measure, 7);
    // Empty and blank cells are dropped and the patterns after them close up, so the order is kept
    // without gaps.
    EXPECT_EQ(PatternsOf({QStringLiteral("b5"), QString(), QStringLiteral("#9"), QStringLiteral(" ")}),
              (std::vector<std::string>{"b5", "#9"}));
}

// ---------------------------------------------------------------------------
// With the real engine

class ScriptDialogs : public EditTextDialogs {
public:
    // The dialog's modal questions are answered from fields the tests set, and what was asked is
    // recorded. A font answer sets the font to 20 points, which the font test checks as an item
    // height of 27 at 96 dpi.
    bool ChooseFont(QWidget*, SVX_ENGN* engine, int font) override
    {
        fonts.push_back(font);
        if (!fontAnswer)
            return false;
        NLogFont* f = engine->fonts[font];
        f->pointSize = 20;
        f->WriteLogFont(nullptr);
        return true;
    }
    // The initial colour is recorded. An unset `color` is returned as no choice.
    std::optional<uint32_t> ChooseColor(QWidget*, uint32_t initial) override
    {
        colorAsked = initial;
        return color;
    }
    // The printer setup never succeeds here, so the printer page stays on the display's own page
    // size.
    bool SetupPrinter(QWidget*) override { return false; }
    // Returns whatever instrument the test set; kNoInstrument is what the chooser-cancel case
    // uses.
    int ChooseInstrument(QWidget*) override { return instrument; }

    std::vector<int> fonts;
    bool fontAnswer = true;
    std::optional<uint32_t> colorAsked;
    std::optional<uint32_t> color;
    int instrument = kNoInstrument;
};

// Splits on CRLF. A trailing CRLF gives no empty last line, so "A\r\nB\r\n" gives {"A", "B"}, and
// a null text gives no lines. A lone LF stays inside its line.
std::vector<std::string> Lines(const char* text)
{
    std::vector<std::string> lines;
    std::string s = text ? text : "";
    size_t at = 0;
    while (at < s.size()) {
        const size_t end = s.find("\r\n", at);
        lines.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return lines;
}

// The lines of `after` that `before` does not have, and the other way round.
struct Diff {
    std::vector<std::string> removed, added;
};
// Membership is tested by find, not by position. A line that only moved, or that appears one more
// time, therefore shows in neither list.
Diff Compare(const std::string& before, const std::string& after)
{
    Diff d;
    const std::vector<std::string> b = Lines(before.c_str());
    const std::vector<std::string> a = Lines(after.c_str());
    for (const std::string& l : b)
        if (std::find(a.begin(), a.end(), l) == a.end())
            d.removed.push_back(l);
    for (const std::string& l : a)
        if (std::find(b.begin(), b.end(), l) == b.end())
            d.added.push_back(l);
    return d;
}

class EditText : public apptest::ScoreWindowTest {
protected:
    // Each test gets its own copy of the sample song, so changes written by one test cannot reach
    // another, and a 400 by 400 image to draw on.
    void SetUp() override
    {
        ScoreWindowTest::SetUp();
        song = songs + "amazing-grace.mid";
        std::filesystem::copy_file(testutil::SourcePath("sample/03-amazing-grace.mid"), song);
        canvasImage = QImage(400, 400, QImage::Format_RGB32);
        canvas = platform::QtDeviceContext::ForImage(canvasImage);
    }
    // The settings dialog is set through a static setter that some tests replace with a script, so
    // it is put back here; otherwise a script holding references to a finished test would run in
    // the next one.
    void TearDown() override
    {
        // The device context draws on canvasImage and is released before the base teardown, while
        // the image it was made for still exists.
        canvas.reset();
        ScoreWindowTest::TearDown();
        TStuffChild::SetSettingsDialog(StandardSettingsDialog);
    }

    // Opens the fixture's copy of the song through the score chooser and returns the score child,
    // or null if it did not open.
    TStuffChild* Open() { return apptest::ShowAndOpenScore(Editor(), chooser, song); }

    // Opens the song and a dialog on its full score's engine.
    TEditWindow* Dialog()
    {
        // Dialog returns null when the song did not open, which is why every test asserts on its
        // result before using the engine or the model.
        score = Open();
        if (!score)
            return nullptr;
        engine = score->Engine();
        model = engine->GetMidiText();
        // The dialog draws on the test's image, asks its modal questions through `dialogs`, and
        // works at 96 dpi, the resolution the font heights are computed for.
        window = std::make_unique<TEditWindow>(engine, canvas.get(), &dialogs, 96);
        return window.get();
    }
    // A model without text reads as an empty string, so comparisons never read a null pointer.
    std::string Text() const { return model->GetText() ? model->GetText() : ""; }

    std::string song;
    QImage canvasImage;
    std::unique_ptr<platform::QtDeviceContext> canvas;
    ScriptDialogs dialogs;
    TStuffChild* score = nullptr;
    SVX_ENGN* engine = nullptr;
    NMidiText* model = nullptr;
    std::unique_ptr<TEditWindow> window;
};

TEST_F(EditText, TheTabsComeInTheirOrderAndTheTrackPageIsInFront)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    // The title and tab texts are the dialog's own strings.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("テキストファイル編集"));
    QStringList tabs;
    for (int i = 0; i < w->PageControl1->count(); ++i)
        tabs << w->PageControl1->tabText(i);
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("共通"), QStringLiteral("トラック"), QStringLiteral("テキストファイル"),
                                 QStringLiteral("歌詞の一括編集"), QStringLiteral("プリンタ"), QStringLiteral("反復記号"),
                                 QStringLiteral("パート譜"), QStringLiteral("Drums")}));
    // The track page is in front when the dialog opens, although it is the second tab.
    EXPECT_EQ(w->CurrentPage(), kPageTrack);
    // The sample song has two tracks; item text is the track number, its name and its second name.
    EXPECT_EQ(w->TabSheet2->TrackList->count(), 2);
    EXPECT_EQ(w->TabSheet2->TrackList->item(0)->text(), QStringLiteral("1 Voice Choir Aahs"));
}

TEST_F(EditText, GoingThroughEveryPageChangesNoSetting)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    // Stored values the controls cannot show as they are.
    PrintSettings& ps = *model->GetPrintSettings();
    // With saveOptions on, the print options are written into the text as lines, so any option a
    // page stored back would show in the text comparison too.
    ps.saveOptions = 1;
    ps.leftMargin = 100;    // 7 mm at 360 dpi, 99 when stored back
    ps.measureNumbers = 3;  // item 3, stored back as 4
    ps.staccatoPos = 500;   // item 4, stored back as 0
    ps.minNote = 20;        // item 7, stored back as 96
    ps.maxSlant = 21;       // 9 degrees, stored back as 20
    // Writing the text and reloading the track page make the dialog start from these stored values
    // rather than from those the song came with.
    engine->stages.WriteMidiText(model, 0);
    w->TabSheet2->ShowPage();
    const std::string before = Text();
    const PrintSettings kept = ps;
    ASSERT_EQ(engine->GetDpiX(), 360);

    // Two rounds leave every page once after it has already been shown and left, so a page that
    // stores what its controls show on leaving (99 for 100, 4 for 3 and so on) would show up here.
    for (int round = 0; round < 2; ++round)
        for (int page : {kPageCommon, kPageText, kPageWords, kPagePrinter, kPageRepeat, kPagePart, kPageDrums,
                         kPageTrack})
            ASSERT_TRUE(w->SelectPage(page)) << page;
    w->reject();
    EXPECT_EQ(Text(), before);
    // The print settings are compared byte for byte, so any field a page touched fails the test,
    // not only the fields seeded above.
    EXPECT_EQ(std::memcmp(&kept, model->GetPrintSettings(), sizeof kept), 0);
    // Only leaving pages must not mark the layout as changed, nor raise any message box.
    EXPECT_FALSE(w->Session().layoutChanged);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(EditText, OneChangeOnAPageChangesExactlyItsLine)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    // Option lines such as the left margin and minimum note are in the text only with saveOptions
    // on, and those cases compare them.
    model->GetPrintSettings()->saveOptions = 1;
    engine->stages.WriteMidiText(model, 0);

    struct Case {
        const char* what;
        int page;
        std::function<void()> change;
        std::vector<std::string> removed, added; // UTF-8
    };
    // Each case names the page, the change made on it, and the text lines it must remove and add,
    // written in UTF-8 and converted to CP932 below before they are compared.
    const std::vector<Case> cases = {
        {"title", kPageCommon, [&] {
             w->TabSheet1->title->setText(QStringLiteral("Grace"));
             // setText alone does not emit textEdited, so the signal is sent by hand as if the
             // user had typed.
             Q_EMIT w->TabSheet1->title->textEdited(QStringLiteral("Grace"));
         },
         {"Title [Amazing Grace]"}, {"Title [Grace]"}},
        {"left margin", kPagePrinter, [&] { w->TabSheet5->LeftMargin->setValue(10); }, {"左余白 100"}, {"左余白 142"}},
        {"minimum note", kPageCommon, [&] { w->TabSheet1->Minimum->setCurrentIndex(2); }, {"最小音符 48"},
         {"最小音符 8"}},
        {"bass clef", kPageTrack, [&] {
             w->TabSheet2->TrackList->setCurrentRow(1);
             w->TabSheet2->RadioGroupSign->ClickItem(0);
         },
         {"Track 2 2段目 1stName[Bass] 2ndName[Acoustic Bass]"},
         {"Track 2 2段目 1stName[Bass] 2ndName[Acoustic Bass] ト音記号"}},
        {"repeat", kPageRepeat, [&] {
             // Measures 9 to 12 repeat from measure 1, which adds one Repeat line: 1,4 is the
             // source range and 9,12 the target.
             auto* p = w->TabSheet6;
             p->RepStart->setValue(9);
             p->RepEnd->setValue(12);
             p->RepFrom->setValue(1);
             p->RepOnBtnClick();
         },
         {}, {"Repeat\t1,4,9,12"}},
        {"lyric", kPageWords, [&] { w->TabSheet4->StringGrid1SetEditText(5, 2, QStringLiteral("la>la")); }, {},
         {"Words\t2段目\t3[la\tla] "}},
        {"part", kPagePart, [&] {
             // Checking only the second track makes a part mask of 64 characters with only the
             // second set.
             w->TabSheet7->TracksList->item(1)->setCheckState(Qt::Checked);
             w->TabSheet7->AddBtnClick();
         },
         {}, {"Part 0100000000000000000000000000000000000000000000000000000000000000"}},
    };
    // The cases run in order on one dialog, so each case's before text already holds the earlier
    // changes and only its own lines may differ.
    for (const Case& c : cases) {
        ASSERT_TRUE(w->SelectPage(c.page)) << c.what;
        const std::string before = Text();
        c.change();
        // Leaving the page is what stores its controls, so the case moves to another page: the
        // track page for the common page's own cases, and the common page for all the others.
        ASSERT_TRUE(w->SelectPage(c.page == kPageCommon ? kPageTrack : kPageCommon)) << c.what;
        const Diff d = Compare(before, Text());
        std::vector<std::string> removed, added;
        for (const std::string& l : c.removed)
            removed.push_back(Utf8ToCp932(l));
        for (const std::string& l : c.added)
            added.push_back(Utf8ToCp932(l));
        EXPECT_EQ(d.removed, removed) << c.what;
        EXPECT_EQ(d.added, added) << c.what;
    }
}

TEST_F(EditText, LoadingATrackWritesNothingBackAndNotPrintedHidesTheGroup)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    // The record is set to values the controls can only show approximately: octave 3, an unknown
    // clef, channel 20, row 0 and a tuning of 1 to 6.
    TextTrack* bass = model->GetTrackSettings(2);
    bass->octave = 3;
    bass->clef = 'x';
    bass->baseChannel = 20;
    bass->row = 0;
    bass->tab = 1;
    bass->strings = '6';
    const int8_t tuning[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(bass->tuning, tuning, sizeof tuning);
    // Loading the track must not store the controls' approximations back, so the record is checked
    // byte for byte and listsChanged must stay false.
    TextTrack kept = *bass;
    TTrackPage* p = w->TabSheet2;
    p->TrackList->setCurrentRow(1);
    EXPECT_EQ(std::memcmp(&kept, bass, sizeof kept), 0);
    EXPECT_FALSE(w->Session().listsChanged);
    // Row 0 means the track is not printed: the box is checked and the group of printing fields is
    // hidden.
    EXPECT_TRUE(p->CheckNotPrint->isChecked());
    EXPECT_TRUE(p->GroupBox1->isHidden());
    // The approximations show: octave 3 as item 4, clef 'x' as item 6, channel 20 as item 0, and
    // tuning 1 as C#0.
    EXPECT_EQ(p->RadioGroupShift->ItemIndex(), 4);
    EXPECT_EQ(p->RadioGroupSign->ItemIndex(), 6);
    EXPECT_EQ(p->ComboMidiCh->currentIndex(), 0);
    EXPECT_EQ(p->Bar[5]->value(), 6);
    EXPECT_EQ(p->str[0]->text(), QStringLiteral("C#0"));

    // Printing it again: the row the spin box shows.
    p->CheckNotPrint->click();
    EXPECT_FALSE(p->GroupBox1->isHidden());
    EXPECT_EQ(bass->row, 1);
    EXPECT_TRUE(w->Session().listsChanged);
}

TEST_F(EditText, SixStringsOnTheBassClefTakeTheBassTuningAndAReloadKeepsIt)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    TTrackPage* p = w->TabSheet2;
    p->TrackList->setCurrentRow(1);
    // Item 5 is the bass clef, which gives a tab four strings.
    p->RadioGroupSign->ClickItem(5); // Bass
    p->CheckTab->click();            // on: 4 strings for a bass clef
    EXPECT_EQ(p->RadioGroupStrings->ItemIndex(), 0);
    EXPECT_TRUE(p->Bar[4]->isHidden());
    // Six strings on a bass clef take the six-string 'B' tuning, 64 to 40, and show the sixth bar.
    p->RadioGroupStrings->ClickItem(2);
    TextTrack* t = model->GetTrackSettings(2);
    EXPECT_EQ(t->strings, '6');
    EXPECT_EQ(std::vector<int>(t->tuning, t->tuning + 6), (std::vector<int>{64, 59, 55, 50, 45, 40}));
    EXPECT_FALSE(p->Bar[5]->isHidden());
    // The tuning bars reach 127, the top MIDI note.
    p->Bar[0]->setValue(127);
    EXPECT_EQ(p->Bar[0]->maximum(), 127);
    // Moving away and back reloads the record; the tuning typed on the first string is kept and
    // not replaced by the default tuning.
    p->TrackList->setCurrentRow(0);
    p->TrackList->setCurrentRow(1);
    EXPECT_EQ(std::vector<int>(t->tuning, t->tuning + 6), (std::vector<int>{127, 59, 55, 50, 45, 40}));
    EXPECT_EQ(p->Bar[0]->value(), 127);
}

TEST_F(EditText, TheEngineChoosingTheTabChannelSurvivesAWriteAndARead)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    TTrackPage* p = w->TabSheet2;
    p->TrackList->setCurrentRow(1);
    p->CheckTab->click();
    // Going through item 3 to item 0 makes a real change to -1, so the engine chooses the tab's
    // channel.
    p->ComboMidiCh->setCurrentIndex(3);
    p->ComboMidiCh->setCurrentIndex(0);
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    // The written Track line carries the tab with channel 0.
    EXPECT_NE(Text().find("TAB6/0/"), std::string::npos);
    // Read back from the text, as the raw text page does.
    engine->CalcPage(canvas.get(), model->GetPrintSettings(), Text().c_str());
    TextTrack* t = model->GetTrackSettings(2);
    EXPECT_NE(t->tab, 0);
    EXPECT_EQ(static_cast<int8_t>(t->baseChannel), -1);
    ASSERT_TRUE(w->SelectPage(kPageTrack));
    p->TrackList->setCurrentRow(1);
    EXPECT_EQ(p->ComboMidiCh->currentIndex(), 0);
    EXPECT_TRUE(p->CheckTab->isChecked());
}

TEST_F(EditText, TheInstrumentChooserSetsClefAndTransposition)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    TTrackPage* p = w->TabSheet2;
    TextTrack* t = model->GetTrackSettings(1);
    // Part 'U' and octave 8 are set so that the chooser's changes can be seen.
    t->part = 'U';
    t->octave = 8;
    dialogs.instrument = kNoInstrument;
    // A cancelled chooser leaves the record as it was.
    p->ShiftButtonClick();
    EXPECT_EQ(t->part, 'U');
    dialogs.instrument = 98;
    // Instrument 98 sets clef 'c' and capo -2, shown as a one-tone rise, and resets the part to
    // 'N' and the octave to 0; the clef group follows with item 2.
    p->ShiftButtonClick();
    EXPECT_EQ(t->clef, 'c');
    EXPECT_EQ(t->capo, -2);
    EXPECT_EQ(t->part, 'N');
    EXPECT_EQ(t->octave, 0);
    EXPECT_EQ(p->ShiftLabel->text(), QStringLiteral("1音上"));
    EXPECT_EQ(p->RadioGroupSign->ItemIndex(), 2);
    dialogs.color = 0x0000FFu;
    // The colour button stores the chooser's answer in the track record.
    p->ColorBtnClick();
    EXPECT_EQ(t->color, 0x0000FFu);
}

TEST_F(EditText, NamesTheTextFileCannotHoldAreRefusedWithAMessage)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    TTrackPage* p = w->TabSheet2;
    TextTrack* t = model->GetTrackSettings(1);
    // setText does not emit textEdited, so the lambda sends it, as typing would.
    auto type = [](QLineEdit* e, const QString& text) {
        e->setText(text);
        Q_EMIT e->textEdited(e->text());
    };
    // ']' closes a bracketed name in the text, so the name is refused with a message and the field
    // goes back to the stored name.
    type(p->TrackName, QStringLiteral("Vo]ice"));
    EXPECT_STREQ(t->name, "Voice");
    EXPECT_EQ(p->TrackName->text(), QStringLiteral("Voice"));
    // An emoji has no CP932 form, so it is refused too, with a second message; the stored name
    // stays "Voice".
    type(p->TrackName, QStringLiteral("Vo\U0001F600"));
    EXPECT_STREQ(t->name, "Voice");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, Utf8ToCp932("「]」は名前に使えません。"));
    // Sixteen bytes: eight double-byte characters.
    type(p->TrackName, QStringLiteral("あいうえおかきくけ"));
    EXPECT_STREQ(t->name, Utf8ToCp932("あいうえおかきく").c_str());
    EXPECT_EQ(p->TrackList->item(0)->text(), QStringLiteral("1 あいうえおかきく Choir Aahs"));

    ASSERT_TRUE(w->SelectPage(kPageDrums));
    TDrumsPage* d = w->TabSheet8;
    d->DrumList->setCurrentRow(36);
    // A comma is refused in drum names, with its own message, and the drum keeps its name.
    type(d->DrumNoteName, QStringLiteral("Kick,2"));
    EXPECT_STREQ(GetDrumEntry(engine, 36)->name, "Kick Drum 1");
    EXPECT_EQ(boxes.shown().back().text, Utf8ToCp932("「,」はドラムの名前に使えません。"));
}

TEST_F(EditText, DrumEditsChangeTheMapWhileInFrontAndTheCommitWritesItsRows)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    TDrumsPage* d = w->TabSheet8;
    ASSERT_TRUE(w->SelectPage(kPageDrums));
    // The drum page opens on row 48 and lists all 120 notes, 0 to 119.
    EXPECT_EQ(d->DrumList->currentRow(), 48);
    EXPECT_EQ(d->DrumList->count(), 120);
    d->DrumList->setCurrentRow(36);
    d->DrumNoteName->setText(QStringLiteral("Bass Drum"));
    Q_EMIT d->DrumNoteName->textEdited(d->DrumNoteName->text());
    // The note type and step buttons set kind 16 and step 2, the upper box sets upper to 1, and
    // the list line follows the new name.
    d->NoteType[1]->click();
    d->RadioButton[14]->click();
    d->upper->click();
    const DrumEntry* e = GetDrumEntry(engine, 36);
    EXPECT_STREQ(e->name, "Bass Drum");
    EXPECT_EQ(e->kind, 16);
    EXPECT_EQ(e->step, 2);
    EXPECT_EQ(e->upper, 1);
    EXPECT_EQ(d->DrumList->item(36)->text(), QStringLiteral(" 36 C 2 Bass Drum"));
    const std::string text = Text();
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    // Drum edits change the engine's map and settings, not the song text: leaving keeps the text
    // as it was, marks the layout as changed, and writes the drum row with name, step, kind and
    // upper.
    EXPECT_EQ(Text(), text);
    EXPECT_TRUE(w->Session().layoutChanged);
    EXPECT_EQ(GetIniIndexedString(engine->Settings(), INI_DRUM_ROW, 2).rfind("Bass Drum,2,16,1,", 0), 0u);
    // Behind another page the controls change nothing.
    d->upper->click();
    EXPECT_EQ(e->upper, 1);
}

TEST_F(EditText, PartsAreAddedMadeOnePerRowAndDeleted)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectPage(kPagePart));
    TPartPage* p = w->TabSheet7;
    ASSERT_EQ(p->TracksList->count(), 2);
    EXPECT_EQ(p->TracksList->item(1)->text(), QStringLiteral("Bass"));
    // Two parts: one with both tracks, shown by their names, and one with no tracks checked, shown
    // as the whole score.
    p->TracksList->item(0)->setCheckState(Qt::Checked);
    p->TracksList->item(1)->setCheckState(Qt::Checked);
    p->AddBtnClick();
    p->TracksList->item(0)->setCheckState(Qt::Unchecked);
    p->TracksList->item(1)->setCheckState(Qt::Unchecked);
    p->AddBtnClick();
    ASSERT_EQ(p->PartList->count(), 2);
    EXPECT_EQ(p->PartList->item(0)->text(), QStringLiteral("Voice,Bass"));
    EXPECT_EQ(p->PartList->item(1)->text(), QStringLiteral("全パート"));
    // Nothing selected: nothing deleted.
    p->PartList->clearSelection();
    p->DelBtnClick();
    EXPECT_EQ(p->PartList->count(), 2);
    p->PartList->setCurrentRow(0);
    p->DelBtnClick();
    ASSERT_EQ(p->PartList->count(), 1);
    EXPECT_EQ(p->PartList->item(0)->text(), QStringLiteral("全パート"));
    // Init replaces the list with one part per track, each part's mask holding only its own row.
    p->InitBtnClick();
    ASSERT_EQ(p->PartList->count(), 2);
    EXPECT_EQ(p->PartList->item(0)->text(), QStringLiteral("Voice"));
    EXPECT_EQ(p->PartList->item(1)->text(), QStringLiteral("Bass"));
    RowMask* second = model->GetPart(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->test(1));
    EXPECT_FALSE(second->test(0));
    // A row whose track has no name shows its number.
    std::vector<StaffRowName> rows = {{1, " "}, {2, "Bass"}};
    RowMask both{};
    both.set(0);
    both.set(1);
    EXPECT_EQ(PartLine(both, rows), QStringLiteral("(第1段),Bass"));
}

TEST_F(EditText, RepeatsAndCodasAreCheckedBeforeAnythingChanges)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectPage(kPageRepeat));
    TRepeatPage* p = w->TabSheet6;
    // The repeat page is sized to the song: one list line per measure, and spin maxima of the
    // measure count.
    const int measures = p->Measures();
    ASSERT_GE(measures, 14);
    EXPECT_EQ(p->BarList->count(), measures);
    EXPECT_EQ(p->RepStart->maximum(), measures);
    EXPECT_EQ(p->Coda4->maximum(), measures);

    p->RepStart->setValue(9);
    p->RepEnd->setValue(12);
    p->RepFrom->setValue(1);
    // Measures 9 to 12 become 1 to 4, shown 1-based after the arrow, and no message is raised.
    p->RepOnBtnClick();
    EXPECT_EQ(p->BarList->item(8)->text(), QStringLiteral("     9 →1"));
    EXPECT_EQ(p->BarList->item(11)->text(), QStringLiteral("    12 →4"));
    EXPECT_TRUE(boxes.shown().empty());

    // Repeating 3 to 6 from measure 2 is refused with a setting-error message, and measure index 2
    // keeps no source.
    p->RepStart->setValue(3);
    p->RepEnd->setValue(6);
    p->RepFrom->setValue(2);
    p->RepOnBtnClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, Utf8ToCp932("設定エラー"));
    EXPECT_EQ(model->GetMeasure(2)->source, -1);
    // An empty range: nothing, and no message.
    p->RepEnd->setValue(2);
    p->RepOnBtnClick();
    EXPECT_EQ(boxes.shown().size(), 1u);
    p->RepOffBtnClick();
    EXPECT_EQ(boxes.shown().size(), 2u);

    // Repeat off over 9 to 10 clears only those measures, and measure 11 keeps its →3.
    p->RepStart->setValue(9);
    p->RepEnd->setValue(10);
    p->RepOffBtnClick();
    EXPECT_EQ(p->BarList->item(8)->text(), QStringLiteral("     9"));
    EXPECT_EQ(p->BarList->item(10)->text(), QStringLiteral("    11 →3"));

    p->BarOption->setValue(5);
    // The double-bar button and the line-feed button act on measure 5. A second line feed takes
    // the '*' away again and leaves "||".
    p->WBarBtnClick();
    p->LineFeedBtnClick();
    EXPECT_EQ(p->BarList->item(4)->text(), QStringLiteral("*||  5"));
    p->LineFeedBtnClick();
    EXPECT_EQ(p->BarList->item(4)->text(), QStringLiteral(" ||  5"));

    // Dragging measures 10 to 13 onto the Coda group: jump 9, coda 13.
    p->DropMeasures(p->GroupBox5, 9, {9, 10, 11, 12});
    EXPECT_EQ(p->Coda3->value(), 9);
    EXPECT_EQ(p->Coda4->value(), 13);
    // Dropping measure index 1 on the start box sets it to 2. The end box follows the coda rule: 2
    // + (13 - 9 - 2) = 4.
    p->DropMeasures(p->Coda1, 1, {1});
    EXPECT_EQ(p->Coda1->value(), 2);
    EXPECT_EQ(p->Coda2->value(), 4);
    // Dropped measures in any order set the repeat range from the smallest to the largest, made
    // 1-based: 2 + 1 to 6 + 1.
    p->DropMeasures(p->GroupBox3, 0, {6, 2, 4});
    EXPECT_EQ(p->RepStart->value(), 3);
    EXPECT_EQ(p->RepEnd->value(), 7);

    // Coda 2..4 after 9, coda at 13: measures 10..12 show 2..4.
    p->CodaClick();
    EXPECT_EQ(p->BarList->item(10)->text(), QStringLiteral("    11 →3"));
    EXPECT_EQ(model->GetMeasure(9)->source, 1);
    EXPECT_EQ(model->GetMeasure(11)->source, 3);
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    EXPECT_NE(Text().find("Coda\t2,4,10,12"), std::string::npos);
    // Coming back to the page reloads the coda boxes from what was stored.
    ASSERT_TRUE(w->SelectPage(kPageRepeat));
    EXPECT_EQ(p->Coda1->value(), 2);
    EXPECT_EQ(p->Coda3->value(), 9);
    EXPECT_EQ(p->Coda4->value(), 13);
    // The same coda again removes it.
    p->CodaClick();
    EXPECT_EQ(model->GetMeasure(9)->source, -1);
    EXPECT_EQ(model->GetMeasure(12)->flags & kRepeatCoda, 0u);
    // A coda that breaks the rule changes nothing.
    const size_t shown = boxes.shown().size();
    // Start 9 against an end of 4 breaks the rule, so a message is shown and no jump flag is set.
    p->Coda1->setValue(9);
    p->Coda3->setValue(5);
    p->Coda4->setValue(8);
    p->CodaClick();
    EXPECT_EQ(boxes.shown().size(), shown + 1);
    EXPECT_EQ(model->GetMeasure(4)->flags & kRepeatCodaJump, 0u);
}

TEST_F(EditText, TheRawTextPageLaysTheSongOutFromItsTextAndRefusesWhatCannotBeStored)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectPage(kPageText));
    TRawTextPage* p = w->TabSheet3;
    const std::string before = Text();
    // The stored text ends with the end-of-file byte, which the editor must not show but must
    // keep.
    ASSERT_EQ(before.back(), '\x1A');
    QString shown = p->Memo1->toPlainText();
    EXPECT_EQ(TextFromEditor(shown, true), before);
    // Unchanged: leaving lays nothing out.
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    EXPECT_EQ(Text(), before);

    ASSERT_TRUE(w->SelectPage(kPageText));
    // Replacing all the text through insertPlainText goes through the editor as typing does, so
    // the page sees the edit.
    auto type = [p](const QString& text) {
        p->Memo1->selectAll();
        p->Memo1->insertPlainText(text);
    };
    shown.replace(QStringLiteral("Title [Amazing Grace]"), QStringLiteral("Title [\U0001F600]"));
    type(shown);
    // A title CP932 cannot hold keeps the dialog on the text page, shows one message, and leaves
    // the stored text as it was.
    EXPECT_FALSE(w->SelectPage(kPageCommon));
    EXPECT_EQ(w->CurrentPage(), kPageText);
    EXPECT_EQ(w->PageControl1->currentIndex(), kPageText);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(Text(), before);
    // Closing is refused too: the text is still there to mend.
    w->show();
    w->reject();
    EXPECT_TRUE(w->isVisible());

    shown.replace(QStringLiteral("Title [\U0001F600]"), QStringLiteral("Title [驚くべき恵み]"));
    type(shown);
    // Now the text can be stored: only the title line differs, the end-of-file byte stays, and the
    // size changes by the title's byte lengths alone.
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    const std::string after = Text();
    const Diff d = Compare(before, after);
    EXPECT_EQ(d.removed, std::vector<std::string>{"Title [Amazing Grace]"});
    EXPECT_EQ(d.added, std::vector<std::string>{Utf8ToCp932("Title [驚くべき恵み]")});
    EXPECT_EQ(after.back(), '\x1A');
    EXPECT_EQ(after.size(), before.size() - std::string("Amazing Grace").size() + Utf8ToCp932("驚くべき恵み").size());
    // Laying the text out updates the model's title and the common page's title field.
    EXPECT_STREQ(model->GetTitle(), Utf8ToCp932("驚くべき恵み").c_str());
    EXPECT_EQ(w->TabSheet1->title->text(), QStringLiteral("驚くべき恵み"));
    w->reject();
}

TEST_F(EditText, TheBulkGridStoresAsItIsTypedAndChordPatternsCloseUp)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectPage(kPageWords));
    TWordsPage* p = w->TabSheet4;
    // Six grid rows, three per staff row: marker, chord and lyric. Each column is one measure.
    ASSERT_EQ(p->StringGrid1->rowCount(), 6);
    EXPECT_EQ(p->StringGrid1->columnCount(), MeasureCount(w->Session()));
    EXPECT_EQ(p->StringGrid1->verticalHeaderItem(3)->text(), QStringLiteral("マーカー(2)"));
    EXPECT_EQ(p->StringGrid1->verticalHeaderItem(5)->text(), QStringLiteral("歌詞(2)"));
    ASSERT_NE(p->StringGrid1->item(2, 0), nullptr);
    // Row 2 is the lyric of staff row 1; the cell shows it through CellText, with tabs as '>'.
    EXPECT_EQ(p->StringGrid1->item(2, 0)->text(), CellText(model->GetWords(1, 0)));

    // Each edit is stored as it is made, with no page change: row 5 writes lyrics, row 4 chords
    // and row 3 markers, all of staff row 2.
    EXPECT_TRUE(p->StringGrid1SetEditText(5, 1, QStringLiteral("a>b")));
    EXPECT_STREQ(model->GetWords(2, 1), "a\tb");
    EXPECT_TRUE(p->StringGrid1SetEditText(4, 3, QStringLiteral("Am7")));
    EXPECT_STREQ(model->GetChordName(2, 3), "Am7");
    EXPECT_TRUE(p->StringGrid1SetEditText(3, 0, QStringLiteral("Intro")));
    EXPECT_STREQ(model->GetMarker(2, 0), "Intro");
    // An empty cell clears the chord.
    EXPECT_TRUE(p->StringGrid1SetEditText(4, 3, QString()));
    EXPECT_STREQ(model->GetChordName(2, 3), "");
    // A cell CP932 cannot hold is refused, and the stored lyric stays.
    EXPECT_FALSE(p->StringGrid1SetEditText(5, 1, QStringLiteral("\U0001F600")));
    EXPECT_STREQ(model->GetWords(2, 1), "a\tb");
    // A marker holds more than the other texts (a song's memo): it is kept
    // whole, a lyric cut where its text ends.
    const QString memo = QString(QStringLiteral("Memo line of the song\\n")).repeated(20);
    EXPECT_TRUE(p->StringGrid1SetEditText(3, 2, memo));
    EXPECT_EQ(std::string(model->GetMarker(2, 2)), memo.toStdString());
    EXPECT_TRUE(p->StringGrid1SetEditText(5, 2, memo));
    EXPECT_EQ(std::string(model->GetWords(2, 2)), memo.toStdString().substr(0, 255));

    // Chord patterns: empty a middle cell of each list.
    NStringGrid* g = p->ChordGrid;
    ASSERT_GE(g->RowCount(), 4);
    // Emptying a middle cell of the upper list should move the cell below it up one place when the
    // list is stored.
    const QString third = g->Cell(0, 3);
    g->SetCell(0, 2, QString());
    g->SetRow(g->RowCount() - 1);
    const int rows = g->RowCount();
    // Down on the last row adds a row, in which the lower list gets a new last pattern.
    p->ChordGridKeyDown(Qt::Key_Down);
    EXPECT_EQ(g->RowCount(), rows + 1);
    g->SetCell(1, rows, QStringLiteral("sus4"));
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    // Leaving the page stores both lists in the settings, puts the new lower pattern at the end of
    // the engine's list, and marks the layout as changed.
    EXPECT_EQ(FromCp932(GetIniIndexedString(engine->Settings(), INI_UPPER_CHORD, 1)), third);
    const int lower = GetIniInt(engine->Settings(), INI_LOWER_CHORD_COUNT);
    EXPECT_EQ(GetIniIndexedString(engine->Settings(), INI_LOWER_CHORD, lower - 1), "sus4");
    EXPECT_EQ(engine->lowerChords.back(), "sus4");
    EXPECT_TRUE(w->Session().layoutChanged);
}

TEST_F(EditText, ThePrinterPageConvertsMillimetresAtTheResolutionInForce)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    // 100 units show as 7 mm at 360 dpi.
    model->GetPrintSettings()->leftMargin = 100;
    ASSERT_TRUE(w->SelectPage(kPagePrinter));
    TPrinterPage* p = w->TabSheet5;
    // Button1 is disabled and the memo names the display, since no printer is set up.
    EXPECT_FALSE(p->Button1->isEnabled());
    EXPECT_TRUE(p->MemoPrinter->toPlainText().startsWith(QStringLiteral("DISPLAY\n")));
    EXPECT_EQ(p->LeftMargin->value(), 7);
    // A reduction of 50 doubles the printed width in the memo.
    p->Shukusho->setValue(50);
    EXPECT_TRUE(p->MemoPrinter->toPlainText().contains(
        QStringLiteral("　幅　＝%1ドット").arg(static_cast<long long>(engine->GetPageWidth()) * 2)));
    // The switch in force decides the conversion: off, the PDF page's own
    // 360 dpi stay, so the margin keeps its units; page texts by bit.
    p->fPageText[5]->click();
    p->PageText[5]->setText(QStringLiteral("p.%page"));
    Q_EMIT p->PageText[5]->textEdited(p->PageText[5]->text());
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    const PrintSettings& ps = *model->GetPrintSettings();
    // The margin box was not touched, so the stored margin stays at 100 units and is not rebuilt
    // as 99 from 7 mm.
    EXPECT_EQ(ps.leftMargin, 100);
    EXPECT_EQ(ps.reduction, 50);
    EXPECT_NE(ps.pageTextSwitch & 32, 0);
    EXPECT_STREQ(ps.pageText[5], "p.%page");
}

// Margins that take nearly the whole page would make the layout shrink the
// song to a smear: the page holds them to half the page across and down, in
// proportion, lets neither spin take more than the other leaves, and holds
// them again for a larger reduction (a smaller layout page) or a smaller
// paper.
TEST_F(EditText, ThePrinterPageHoldsTheMarginsToHalfThePage)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    PrintSettings& ps = *model->GetPrintSettings();
    // 1500 and 500 units are 106 and 35 mm at 360 dpi, a proportion of 3 to 1, and far more than
    // half the page together.
    ps.leftMargin = 1500; // 106 mm
    ps.rightMargin = 500; // 35 mm
    ps.topMargin = 1400;  // 99 mm each: 198 of 297
    ps.bottomMargin = 1400;
    ASSERT_TRUE(w->SelectPage(kPagePrinter));
    TPrinterPage* p = w->TabSheet5;
    auto across = [&] { return p->LeftMargin->value() + p->RightMargin->value(); };
    auto down = [&] { return p->TopMargin->value() + p->BottomMargin->value(); };
    // Half the layout's page in millimetres at a reduction.
    auto half = [&](int units, int dpi, int reduction) { return MillimetresFromUnits(units, dpi) * 100 / reduction / 2; };
    const int halfAcross = half(engine->GetPageWidth(), engine->GetDpiX(), 100);
    const int halfDown = half(engine->GetPageHeight(), engine->GetDpiY(), 100);
    ASSERT_GT(halfAcross, 90);
    // Held in proportion and then truncated, the sum may fall up to 2 mm short of the room.
    EXPECT_LE(across(), halfAcross);
    EXPECT_GE(across(), halfAcross - 2);
    EXPECT_NEAR(p->LeftMargin->value(), 3 * p->RightMargin->value(), 3) << "held in proportion";
    EXPECT_LE(down(), halfDown);
    EXPECT_EQ(p->TopMargin->value(), p->BottomMargin->value());

    // Lowering the right margin must not let the left one grow past the room, since the limit of
    // each box is what the other leaves.
    p->RightMargin->setValue(100);
    EXPECT_LE(across(), halfAcross) << "the other leaves no more";
    // Reduction 200 halves the layout page, so the margins are held again. Once stored they take
    // at most a quarter of the page in units.
    p->Shukusho->setValue(200);
    EXPECT_LE(across(), half(engine->GetPageWidth(), engine->GetDpiX(), 200));
    EXPECT_LE(down(), half(engine->GetPageHeight(), engine->GetDpiY(), 200));
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    EXPECT_EQ(ps.reduction, 200);
    EXPECT_LE(ps.leftMargin + ps.rightMargin, engine->GetPageWidth() / 4);
    EXPECT_LE(ps.topMargin + ps.bottomMargin, engine->GetPageHeight() / 4);

    // The printer set up anew with A5 paper: shown again, held to it.
    ps.reduction = 100;
    ps.leftMargin = ps.rightMargin = 700; // 99 mm of A4's 210, of A5's 148 more than half
    platform::RecordingDC a5(1748, 2480, 300, 300);
    engine->SetDevice(&a5);
    ASSERT_TRUE(w->SelectPage(kPagePrinter));
    EXPECT_LE(across(), half(engine->GetPageWidth(), engine->GetDpiX(), 100));
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    EXPECT_LE(ps.leftMargin + ps.rightMargin, engine->GetPageWidth() / 2);
    EXPECT_EQ(ps.leftMargin, ps.rightMargin);
}

// Keys as the user types them into a spin box whose text is selected.
void TypeInto(QSpinBox* spin, const QString& keys)
{
    // With the text selected, the first key replaces it, as when the user selects the value and
    // types.
    spin->selectAll();
    for (QChar c : keys) {
        // The key code is worked out from the digit, so only digits map to their keys; the event
        // text carries the character the spin box reads.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier, QString(c));
        QApplication::sendEvent(spin, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier, QString(c));
        QApplication::sendEvent(spin, &release);
    }
}

// A value typed past what a box takes stops where the box refuses it ("200"
// stays "20"); beside the boxes the page says what holds it: the room the
// two margins of a direction share on the page, or the box's own range.
TEST_F(EditText, ThePrinterPageSaysWhyATypedValueWasHeld)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    PrintSettings& ps = *model->GetPrintSettings();
    ps.reduction = 100;
    // Only the right margin is set, 10 mm, so the room messages can name it.
    ps.leftMargin = ps.topMargin = ps.bottomMargin = 0;
    ps.rightMargin = UnitsFromMillimetres(10, engine->GetDpiX());
    ASSERT_TRUE(w->SelectPage(kPagePrinter));
    TPrinterPage* p = w->TabSheet5;
    const QLabel* note = p->findChild<QLabel*>(QStringLiteral("MarginNote"));
    ASSERT_NE(note, nullptr) << "no word beside the boxes";
    // The printable part of an A4 page: 190 x 277 mm.
    ASSERT_EQ(MillimetresFromUnits(engine->GetPageWidth(), engine->GetDpiX()), 190);
    ASSERT_EQ(MillimetresFromUnits(engine->GetPageHeight(), engine->GetDpiY()), 277);
    EXPECT_TRUE(note->text().isEmpty());

    struct Case {
        const char* what;
        QSpinBox* spin;
        const char* keys;
        int expected;     // the value the box holds afterwards
        const char* note; // what the page says (empty: nothing)
    } cases[] = {
        {"a left margin past the room the right one leaves", p->LeftMargin, "200", 20,
         "左右の余白は合わせてページの幅 190 mm の 50%（95 mm）までです。右余白が 10 mm なので、左余白は 85 mm までです。"},
        {"a value the box takes says nothing", p->LeftMargin, "30", 30, ""},
        {"the right margin past what the left leaves", p->RightMargin, "80", 8,
         "左右の余白は合わせてページの幅 190 mm の 50%（95 mm）までです。左余白が 30 mm なので、右余白は 65 mm までです。"},
        {"a top margin past the box's own end", p->TopMargin, "150", 15, "上余白は 100 mm までです。"},
        {"the row spacing past its range", p->DanDuration, "500", 50, "段と段の最小間隔は 1〜100 mm です。"},
        {"typed fast, all at once", p->BottomMargin, "99999", 99, "下余白は 100 mm までです。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeInto(c.spin, QString::fromLatin1(c.keys));
        EXPECT_EQ(c.spin->value(), c.expected);
        EXPECT_EQ(note->text().toStdString(), c.note);
    }

    // A step up from the end of the room says so too, and the value stays.
    p->LeftMargin->setValue(p->LeftMargin->maximum());
    ASSERT_EQ(p->LeftMargin->value(), 87);
    p->LeftMargin->stepUp();
    EXPECT_EQ(p->LeftMargin->value(), 87);
    EXPECT_NE(note->text().indexOf(QStringLiteral("左余白は 87 mm まで")), -1) << note->text().toStdString();

    // A larger reduction leaves a smaller layout page: the margins are
    // lowered to its room, and the page says to what.
    p->Shukusho->setValue(200);
    EXPECT_EQ(note->text().toStdString(),
              "左右の余白は合わせてページの幅 95 mm の 50%（47 mm）までなので、左 43 mm・右 3 mm に下げました。\n"
              "上下の余白は合わせてページの高さ 139 mm の 50%（69 mm）までなので、上 9 mm・下 59 mm に下げました。");
    // Shown anew from what is stored, the page has nothing to explain.
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    ASSERT_TRUE(w->SelectPage(kPagePrinter));
    EXPECT_TRUE(note->text().isEmpty());
}

// Margins too wide for the page: the score window shows no page and says
// why. Once the dialog has held them and the pages show, the bar no longer
// says the song could not be laid out; pointing at the empty window does
// not take the reason away while there is no page.
TEST_F(EditText, TheScoreWindowsBarSaysWhatTheLastLayoutFound)
{
    // A text file beside the song with margins of 1500 units each loads with the song and leaves
    // no room on the page.
    testutil::WriteFile(songs + "amazing-grace.txt", platform::Utf8ToCp932("左余白 1500\r\n右余白 1500\r\n"));
    TStuffChild* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->PageCount(), 0);
    const QString refused = w->StatusBar1->currentMessage();
    ASSERT_TRUE(refused.startsWith(QStringLiteral("この曲はレイアウトできませんでした。左右の余白"))) << refused.toStdString();
    // Moving over the image while no page exists keeps the layout message in the bar.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), QPointF(40, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->Image1, &move);
    EXPECT_EQ(w->StatusBar1->currentMessage().toStdString(), refused.toStdString());

    // The edit button runs this instead of the real dialog. Selecting the printer page holds the
    // margins to the page; the returned flag tells the window whether to lay the song out again.
    TStuffChild::SetSettingsDialog([&](TStuffChild& child, SVX_ENGN* engine, platform::DeviceContext* dc, PrintSettings*) {
        TEditWindow dialog(engine, dc, &dialogs, 96, &child);
        dialog.SelectPage(kPagePrinter); // holds the margins to the page
        dialog.SelectPage(kPageCommon);
        dialog.reject();
        return dialog.Session().layoutChanged;
    });
    w->EditBtn->click();
    ASSERT_GT(w->PageCount(), 0);
    EXPECT_EQ(w->StatusBar1->currentMessage().toStdString(), "");
}

TEST_F(EditText, EachControlOfTheCommonPageStoresItsOwnSettingAndNoOther)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    TCommonPage* p = w->TabSheet1;
    PrintSettings& stored = *model->GetPrintSettings();
    // With one print-mode bit on, switching that control tests a bit going from on to off.
    stored.printMode = PrintModeTempoItalian; // one bit on, so that both ways show
    // Measure numbers at 1, so the mode change below can be checked against a value other than 4.
    stored.measureNumbers = 1;
    auto flip = [](QCheckBox* box) { return [box] { box->click(); }; };
    auto other = [](QComboBox* box, int item) { return [box, item] { box->setCurrentIndex(item); }; };
    auto spin = [](QSpinBox* box, int value) { return [box, value] { box->setValue(value); }; };
    auto otherRadio = [](RadioGroup* group) {
        return [group] { group->ClickItem(group->ItemIndex() == 0 ? 1 : 0); };
    };
    using Field = int32_t PrintSettings::*;
    struct Case {
        const char* control;
        std::function<void()> change;
        Field field;
        std::function<int32_t(int32_t)> expected; // of the field's value before
    };
    auto set = [](int32_t v) { return [v](int32_t) { return v; }; };
    auto toggled = [](int32_t bit) { return [bit](int32_t before) { return before ^ bit; }; };
    auto truth = [](int32_t before) { return before ? 0 : 1; };
    const std::vector<Case> cases = {
        {"PrintModeChord", flip(p->PrintModeChord), &PrintSettings::printMode, toggled(PrintModeChord)},
        {"PrintModeNotMergeTail", flip(p->PrintModeNotMergeTail), &PrintSettings::printMode,
         toggled(PrintModeNotMergeTail)},
        {"PrintMode22", other(p->PrintMode22, 1), &PrintSettings::printMode, toggled(PrintMode22)},
        {"PrintMode44", other(p->PrintMode44, 1), &PrintSettings::printMode, toggled(PrintMode44)},
        {"PrintModeNameAlways", flip(p->PrintModeNameAlways), &PrintSettings::printMode,
         toggled(PrintModeNameAlways)},
        {"PrintModeTempoItalian (on before)", flip(p->PrintModeTempoItalian), &PrintSettings::printMode,
         toggled(PrintModeTempoItalian)},
        {"PrintModeTempoSuji", flip(p->PrintModeTempoSuji), &PrintSettings::printMode, toggled(PrintModeTempoSuji)},
        {"OptInTxt", flip(p->OptInTxt), &PrintSettings::saveOptions, truth},
        {"FontInTxt", flip(p->FontInTxt), &PrintSettings::saveFonts, truth},
        {"HalfToneSign", flip(p->HalfToneSign), &PrintSettings::chromatic, truth},
        {"IsAdjustLength", flip(p->IsAdjustLength), &PrintSettings::lengthCorrection, truth},
        {"Auftakt", flip(p->Auftakt), &PrintSettings::upbeat, truth},
        {"IsBarNoRename", flip(p->IsBarNoRename), &PrintSettings::measureNumbers, toggled(8)},
        {"IsBarNo: row starts", other(p->IsBarNo, 3), &PrintSettings::measureNumbers,
         [](int32_t before) { return (before & ~7) | 4; }},
        {"Minimum: 16th", other(p->Minimum, 4), &PrintSettings::minNote, set(16)},
        {"staccato: below", other(p->staccato, 1), &PrintSettings::staccatoPos, set(325)},
        {"TrackNamePos: above", other(p->TrackNamePos, 2), &PrintSettings::trackNamePos, set(2)},
        {"WheelRange", spin(p->WheelRange, 7), &PrintSettings::wheelRange, set(7)},
        {"CountBars", spin(p->CountBars, 2), &PrintSettings::countIn, set(2)},
        {"StartBar", spin(p->StartBar, 3), &PrintSettings::printStart, set(3)},
        {"EndBar", spin(p->EndBar, 9), &PrintSettings::printEnd, set(9)},
        {"LastLineRate", spin(p->LastLineRate, 55), &PrintSettings::lastRowRatio, set(55)},
        {"rateSDY", spin(p->rateSDY, 150), &PrintSettings::tabLineRatio, set(150)},
        {"Renpu", spin(p->Renpu, 9), &PrintSettings::tuplets, set(9)},
        {"CrescendoThreshold", spin(p->CrescendoThreshold, 33), &PrintSettings::crescendo, set(33)},
        {"AccentThreshold", spin(p->AccentThreshold, 99), &PrintSettings::accent, set(99)},
        {"kakudo: 27 degrees", spin(p->kakudo, 27), &PrintSettings::maxSlant, set(60)},
        {"HalfIsSlide", otherRadio(p->HalfIsSlide), &PrintSettings::semitone, truth},
        {"IsTieDivide", otherRadio(p->IsTieDivide), &PrintSettings::tieSplit, truth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(w->SelectPage(kPageCommon));
        const PrintSettings before = stored;
        c.change();
        ASSERT_TRUE(w->SelectPage(kPageTrack)) << "the page stores what it shows";
        const int32_t want = c.expected(before.*c.field);
        // A case whose expected value equals the old one would prove nothing, so such a case stops
        // the test.
        ASSERT_NE(want, before.*c.field) << "the case changes nothing";
        EXPECT_EQ(stored.*c.field, want);
        PrintSettings others = before;
        // Copying the changed field into the old settings leaves any other difference for memcmp
        // to find.
        others.*c.field = stored.*c.field;
        EXPECT_EQ(std::memcmp(&others, &stored, sizeof others), 0) << "another setting changed too";
    }

    // The colour mode is the engine's own.
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    // Whichever mode is current, a different one is chosen, and the engine, not the print
    // settings, must hold it.
    const int colour = engine->GetColorMode() == 2 ? 1 : 2;
    p->ColorMode->setCurrentIndex(colour);
    ASSERT_TRUE(w->SelectPage(kPageTrack));
    EXPECT_EQ(engine->GetColorMode(), colour);
}

TEST_F(EditText, TheFontLabelsAndTheFontListAskForTheirFonts)
{
    TEditWindow* w = Dialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectPage(kPageCommon));
    TCommonPage* p = w->TabSheet1;
    // The font list has 21 items and shows its placeholder when nothing is chosen.
    EXPECT_EQ(p->ComboBox1->count(), 21);
    EXPECT_EQ(p->ComboBox1->placeholderText(), QStringLiteral("フォントの変更"));
    EXPECT_EQ(p->Label1->toolTip(), QStringLiteral("クリックしたらフォント変更できるよ"));
    const int before = p->FontItemHeight(1);
    // An item's height is its font's point size at 96 dpi: points × 96 / 72.
    EXPECT_EQ(before, engine->fonts[1]->GetPoint() * 96 / 72);
    Q_EMIT p->LabelCredit2->clicked();
    Q_EMIT p->Label1->clicked();
    Q_EMIT p->ComboBox1->activated(12);
    // Each label and list item asks the chooser for its own font; in this case list item 12 asks
    // for font 13.
    EXPECT_EQ(dialogs.fonts, (std::vector<int>{6, 1, 13}));
    // 20 points at 96 dpi are 26.7 pixels, rounded to 27.
    EXPECT_EQ(p->FontItemHeight(1), 27); // 20 points at 96 dpi, rounded
    // After a choice the list goes back to no selection, so the same item can be chosen again.
    EXPECT_EQ(p->ComboBox1->currentIndex(), -1);
    EXPECT_TRUE(w->Session().layoutChanged);
    // The first item shows in its own font, bold here.
    const QFont f = p->ComboBox1->itemData(0, Qt::FontRole).value<QFont>();
    EXPECT_TRUE(f.bold());
}

// Through the score window's edit button: what was changed is laid out.
TEST_F(EditText, TheScoreIsLaidOutAgainWithWhatTheDialogChanged)
{
    TStuffChild* w = Open();
    ASSERT_NE(w, nullptr);
    SVX_ENGN* e = w->Engine();
    const QImage before = w->PageImage().copy();
    std::function<void(TEditWindow&)> script;
    // The window's edit button runs this in place of the real dialog, lets the script act on it,
    // closes it, and reports whether the layout changed.
    TStuffChild::SetSettingsDialog([&](TStuffChild& child, SVX_ENGN* engine, platform::DeviceContext* dc, PrintSettings*) {
        TEditWindow dialog(engine, dc, &dialogs, 96, &child);
        script(dialog);
        dialog.reject();
        return dialog.Session().layoutChanged;
    });

    // Nothing changed: nothing is marked.
    script = [](TEditWindow& d) {
        for (int page = 0; page < kPageCount; ++page)
            d.SelectPage(page);
    };
    w->EditBtn->click();
    EXPECT_FALSE(w->Engine()->GetMidiText()->IsModified());
    EXPECT_EQ(Master()->modified, 0);

    // One change on each of four pages: the title, the bass clef, a repeat and a lyric.
    script = [](TEditWindow& d) {
        d.SelectPage(kPageCommon);
        d.TabSheet1->title->setText(QStringLiteral("Grace Anew"));
        Q_EMIT d.TabSheet1->title->textEdited(d.TabSheet1->title->text());
        d.SelectPage(kPageTrack);
        d.TabSheet2->TrackList->setCurrentRow(1);
        d.TabSheet2->RadioGroupSign->ClickItem(0); // the bass staff in the G clef
        d.SelectPage(kPageRepeat);
        d.TabSheet6->RepStart->setValue(9);
        d.TabSheet6->RepEnd->setValue(12);
        d.TabSheet6->RepFrom->setValue(1);
        d.TabSheet6->RepOnBtnClick();
        d.SelectPage(kPageWords);
        d.TabSheet4->StringGrid1SetEditText(5, 1, QStringLiteral("Oh"));
    };
    w->EditBtn->click();
    // The song is laid out again on the same engine, so the new song's fields can be read from it.
    ASSERT_EQ(w->Engine(), e);
    const Song* song = SongOf(e);
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->title, "Grace Anew");
    int n = 0;
    const Track* bass = nullptr;
    // The tracks form a linked list; the one named Bass must now have the G clef.
    for (const Track* t = e->system->tracks; t; t = t->next, ++n)
        if (std::strcmp(t->name, "Bass") == 0)
            bass = t;
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->GFCT, 'G');
    int m = 0;
    const Measure* ninth = nullptr;
    // Measure 9 (index 8) must repeat measure 1, so its alias is index 0.
    for (const Measure* me = song->measures; me; me = me->next, ++m)
        if (m == 8)
            ninth = me;
    ASSERT_NE(ninth, nullptr);
    EXPECT_EQ(ninth->alias, 0);
    EXPECT_STREQ(e->GetMidiText()->GetWords(2, 1), "Oh");
    // The master is marked as modified, its text holds the new title, and the drawn page differs
    // from the first one.
    EXPECT_EQ(Master()->modified, 1);
    EXPECT_NE(std::string(Master()->GetText()).find("Title [Grace Anew]"), std::string::npos);
    EXPECT_NE(w->PageImage(), before);
}

} // namespace
