// The small dialogs: the instrument chooser (codes, clef decoding, closing
// without a choice), the accidental spelling dialog (codes to radios and
// back, the position it opens at, what it stores) and the glyph editor (its
// lists, moving points within the glyph's box, the drawing, and the points
// reaching svx_font.dat, also through the program's exit).
#include "appfixture.h"

#include "app/dialogs/stroke.h"
#include "app/dialogs/svxinst.h"
#include "app/dialogs/userassign.h"
#include "app/mainwindow/musicfont.h"
#include "engine/draw/glyphs.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "testfont.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Runs `act` on the modal dialog as soon as it shows.
template <class Dialog, class Act>
void WhenShown(Act act)
{
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(d);
    });
}

// ---------------------------------------------------------------------------
// The instrument chooser

TEST(InstrumentChooser, EachButtonGivesItsCodeAndClosingGivesNone)
{
    testutil::EnsureQtApplication();
    const int expected[20] = {0, 100, -100, -112, -2, -100, -100, -112, -14, -9,
                              -21, -2, -102, 12, 12, -5, -7, -7, 12, 24};
    for (int i = 0; i < 20; ++i) {
        TSvx_Inst form;
        ASSERT_EQ(form.buttons.size(), 20u);
        EXPECT_EQ(form.Tag, kNoInstrument);
        form.show();
        form.buttons[i]->click();
        EXPECT_EQ(form.Tag, expected[i]) << form.buttons[i]->text().toStdString();
        EXPECT_FALSE(form.isVisible());
    }
    TSvx_Inst form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Instruments"));
    EXPECT_EQ(form.buttons[3]->text(), QStringLiteral("Contrabass"));
    EXPECT_EQ(form.buttons[3]->toolTip(), QStringLiteral("ヘ音記号で１オクターブ上"));
    EXPECT_EQ(form.buttons[16]->toolTip(), QString()); // English Horn has no hint

    // Modal, as the settings dialog asks it.
    InstrumentChooser chooser;
    WhenShown<TSvx_Inst>([](TSvx_Inst* d) { d->buttons[3]->click(); });
    EXPECT_EQ(chooser.Choose(nullptr), -112);
    WhenShown<TSvx_Inst>([](TSvx_Inst* d) { d->close(); });
    EXPECT_EQ(chooser.Choose(nullptr), kNoInstrument);
    WhenShown<TSvx_Inst>([](TSvx_Inst* d) { d->reject(); });
    EXPECT_EQ(chooser.Choose(nullptr), kNoInstrument);
}

TEST(InstrumentChooser, CodesDecodeToClefAndTransposition)
{
    struct Case {
        int code;
        InstrumentClef expected;
    } cases[] = {
        {0, {'g', 0}},     {100, {'c', 0}},   {-100, {'f', 0}}, {-112, {'f', -12}}, {-102, {'f', -2}},
        {-21, {'g', -21}}, {24, {'g', 24}},   {50, {'c', -50}}, {49, {'g', 49}},    {-49, {'g', -49}},
        {-50, {'f', 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeInstrumentCode(c.code), c.expected) << c.code;
}

// ---------------------------------------------------------------------------
// The spelling dialog

class Spelling : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        engine.SetMidiText(new NMidiText(&engine));
        model = engine.GetMidiText();
        model->SetKey(0, 7, 0);
    }
    static std::string Checked(const TUserAssignForm& form)
    {
        std::string names;
        for (QRadioButton* b : form.findChildren<QRadioButton*>())
            if (b->isChecked())
                names += b->text().toStdString() + " ";
        return names;
    }

    NScorvexFilenames engine;
    NMidiText* model = nullptr;
};

TEST_F(Spelling, CodesShowAsRadiosAndTheRadiosGiveTheCodesBack)
{
    struct Case {
        const char* what;
        const char* codes;
        const char* radios; // in pitch-class order
        const char* back;
    } cases[] = {
        {"sharps", "############", "B# C# D D# E E# F# G G# A A# B ", "##_#_##_#_#_"},
        {"flats", "bbbbbbbbbbbb", "C Db D Eb Fb F Gb G Ab A Bb Cb ", "_b_bb_b_b_bb"},
        // A black key with the natural code shows its flat name: what the
        // dialog stores for it.
        {"naturals", "____________", "C Db D Eb E F Gb G Ab A Bb B ", "_b_b__b_b_b_"},
        // Names a class does not have give its natural (or, black, flat) name.
        {"mixed", "#b_#b_#b_#b_", "B# Db D D# Fb F F# G Ab A Bb B ", "#b_#b_#_b_b_"},
    };
    TUserAssignForm form;
    for (const Case& c : cases) {
        SpellingCodes codes{};
        std::memcpy(codes.data(), c.codes, 12);
        form.ShowCodes(codes);
        // The group boxes come in pitch-class order.
        std::string shown;
        for (const PitchButtons& p : form.pitch)
            for (QRadioButton* b : {p.sharp, p.natural, p.flat})
                if (b && b->isChecked())
                    shown += b->text().toStdString() + " ";
        EXPECT_EQ(shown, c.radios) << c.what;
        const SpellingCodes back = form.CodesShown();
        EXPECT_EQ(std::string(back.begin(), back.end()), c.back) << c.what;
    }
    // The double sharps and double flats are there, and off.
    for (const char* name : {"rbDbb", "rbBX", "rbCX", "rbEbb", "rbDX", "rbGbb", "rbEX", "rbFX", "rbAbb", "rbGX",
                             "rbBbb", "rbCbb", "rbAX"}) {
        auto* b = form.findChild<QRadioButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
    }
}

TEST_F(Spelling, OpensAtTheMeasureShowingWhatTheSettingsHoldAndStoresTheRadios)
{
    const char sharps[12] = {'_', '#', '_', '#', '_', '_', '#', '_', '#', '_', '#', '_'};
    model->SetSign(2, 0, 0, sharps);
    TUserAssignForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("臨時記号の強制変更"));

    // Measure index 4: shown as measure 5, beat 1, tick 0, with the sign of
    // measure 3 in force.
    form.Prepare(&engine, 4);
    EXPECT_EQ(form.EditMeasure->value(), 5);
    EXPECT_EQ(form.EditQuater->value(), 1);
    EXPECT_EQ(form.EditTimeRest->value(), 0);
    EXPECT_TRUE(form.pitch[1].sharp->isChecked());
    EXPECT_TRUE(form.pitch[10].sharp->isChecked());

    // Every natural and every flat chosen: naturals for the white keys,
    // flats for the black keys.
    for (const PitchButtons& p : form.pitch)
        (p.flat && !p.natural ? p.flat : p.natural)->setChecked(true);
    form.RegistBtnClick();
    EXPECT_EQ(form.Tag, 1);
    char stored[12] = {};
    model->GetSign(4, 0, 0, stored);
    EXPECT_EQ(std::string(stored, 12), "_b_b__b_b_b_");
    // Earlier positions keep theirs.
    model->GetSign(3, 0, 0, stored);
    EXPECT_EQ(std::string(stored, 12), std::string(sharps, 12));

    // Moving the position shows the spelling there.
    form.EditMeasure->setValue(4);
    EXPECT_TRUE(form.pitch[1].sharp->isChecked());

    // Beats count from 1: a beat of 0 is no position.
    form.EditQuater->setValue(0);
    EXPECT_EQ(form.EditQuater->value(), 1);

    // A use that changes the radios without storing, then the same measure
    // again: the radios show the settings, not the previous use.
    form.Prepare(&engine, 2);
    form.pitch[1].flat->setChecked(true);
    form.Prepare(&engine, 2);
    EXPECT_TRUE(form.pitch[1].sharp->isChecked());
    EXPECT_EQ(form.Tag, 0);
}

TEST_F(Spelling, RunIsTrueOnlyWhenSomethingWasStored)
{
    TUserAssignForm form;
    WhenShown<TUserAssignForm>([](TUserAssignForm* d) { d->BitBtn1->click(); });
    EXPECT_FALSE(form.Run(&engine, 0));
    WhenShown<TUserAssignForm>([](TUserAssignForm* d) {
        d->pitch[6].flat->setChecked(true);
        d->RegistBtn->click();
        d->BitBtn1->click();
    });
    EXPECT_TRUE(form.Run(&engine, 7));
    char stored[12] = {};
    model->GetSign(7, 0, 0, stored);
    EXPECT_EQ(stored[6], 'b');
    // After the run the engine is forgotten: nothing more is stored.
    form.EditMeasure->setValue(9);
    form.pitch[6].sharp->setChecked(true);
    form.RegistBtnClick();
    EXPECT_EQ(form.Tag, 1); // from the run before
    model->GetSign(8, 0, 0, stored);
    EXPECT_EQ(stored[6], 'b');
}

// ---------------------------------------------------------------------------
// The glyph editor

class GlyphEditor : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        TestMusicFont().Reset();
    }
    void TearDown() override { TestMusicFont().Reset(); }

    // A glyph of two small squares inside the box of glyph `id`.
    static std::vector<GlyphPoint> TwoSquares(int id)
    {
        const GlyphHeader& h = TestMusicFont().Header(id);
        const int x = h.left, y = h.top;
        return {{x + 2, y + 2}, {x + 6, y + 2}, {x + 6, y + 6}, {x + 2, y + 6}, {-1, -1},
                {x + 3, y + 3}, {x + 5, y + 3}, {x + 5, y + 5}, {-1, -1}};
    }

    static void Arrow(TStrokeEditor& e, int key, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(e.ListBox1, &press);
        }
    }

    static GlyphPoint FilePoint(const std::string& data, int id, int entry)
    {
        auto int32 = [&](size_t at) {
            int32_t v = 0;
            std::memcpy(&v, data.data() + at, 4); // little-endian, as the machine
            return v;
        };
        size_t at = kGlyphHeadersSize;
        for (int g = 0; g < id; ++g)
            at += (static_cast<size_t>(int32(static_cast<size_t>(g) * kGlyphHeaderSize + 56)) + 1) * 8;
        at += static_cast<size_t>(entry) * 8;
        return {int32(at), int32(at + 4)};
    }
};

TEST_F(GlyphEditor, ListsTheGlyphsAndEveryPointOfTheChosenOne)
{
    const std::vector<GlyphPoint> squares = TwoSquares(GLYPH_HALF);
    TestMusicFont().SetPoints(GLYPH_HALF, squares.data(), static_cast<int>(squares.size()));
    TStrokeEditor e(TestMusicFont());
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Font Editor"));
    ASSERT_EQ(e.FontList->count(), kGlyphCount);
    EXPECT_EQ(e.FontList->item(GLYPH_HALF)->text(),
              QString::fromStdString(platform::Cp932ToUtf8(GlyphName(TestMusicFont().Header(GLYPH_HALF)))));
    EXPECT_EQ(e.EditedGlyph(), 0); // the first one at start
    EXPECT_FALSE(e.SaveBtn->isVisible());
    EXPECT_EQ(e.Magnification(), 4);
    EXPECT_TRUE(e.cbShowPoints->isChecked());

    e.FontList->setCurrentRow(GLYPH_HALF);
    EXPECT_EQ(e.EditedGlyph(), GLYPH_HALF);
    ASSERT_EQ(e.ListBox1->count(), 9);
    const GlyphHeader& h = TestMusicFont().Header(GLYPH_HALF);
    EXPECT_EQ(e.ListBox1->item(0)->text(), QStringLiteral("{%1,%2},").arg(h.left + 2).arg(h.top + 2));
    EXPECT_EQ(e.ListBox1->item(4)->text(), QStringLiteral("TERMPOINT"));
    EXPECT_EQ(e.ListBox1->item(7)->text(), QStringLiteral("{%1,%2},").arg(h.left + 5).arg(h.top + 5));
    EXPECT_EQ(e.ListBox1->item(8)->text(), QStringLiteral("TERMPOINT"));
    EXPECT_EQ(e.SaveBtn->text(), QStringLiteral("9/250"));

    // The last two glyphs are the font's own, not cells of a glyph sheet.
    e.FontList->setCurrentRow(GLYPH_SHEET53);
    EXPECT_EQ(e.Points(), TestMusicFont().Points(GLYPH_SHEET53));
}

TEST_F(GlyphEditor, ArrowsMoveTheSelectedPointWithinTheGlyphsBox)
{
    const std::vector<GlyphPoint> squares = TwoSquares(GLYPH_G_CLEF);
    TestMusicFont().SetPoints(GLYPH_G_CLEF, squares.data(), static_cast<int>(squares.size()));
    const GlyphHeader h = TestMusicFont().Header(GLYPH_G_CLEF);
    ASSERT_GT(h.width, 8);
    ASSERT_GT(h.height, 8);
    TStrokeEditor e(TestMusicFont());
    e.resize(702, 391);
    e.show();
    QCoreApplication::processEvents();
    e.FontList->setCurrentRow(GLYPH_G_CLEF);

    // The third point line, right twice: x + 2 in the list and the drawing.
    e.ListBox1->setCurrentRow(2);
    const QImage before = e.Picture();
    Arrow(e, Qt::Key_Right, 2);
    EXPECT_EQ(e.Points()[2], (GlyphPoint{h.left + 8, h.top + 6}));
    EXPECT_EQ(e.ListBox1->item(2)->text(), QStringLiteral("{%1,%2},").arg(h.left + 8).arg(h.top + 6));
    EXPECT_NE(e.Picture(), before);
    Arrow(e, Qt::Key_Down);
    Arrow(e, Qt::Key_Left, 3);
    Arrow(e, Qt::Key_Up, 2);
    EXPECT_EQ(e.Points()[2], (GlyphPoint{h.left + 5, h.top + 5}));

    // A TERMPOINT line: the arrows do nothing (and the list box moves on).
    e.ListBox1->setCurrentRow(4);
    const std::vector<GlyphPoint> kept = e.Points();
    EXPECT_FALSE(e.FormKeyDown(Qt::Key_Right));
    EXPECT_EQ(e.Points(), kept);
    // Other keys do nothing either.
    e.ListBox1->setCurrentRow(0);
    EXPECT_FALSE(e.FormKeyDown(Qt::Key_A));

    // Never beyond a unit outside the box, never to a contour's end.
    struct Case {
        const char* what;
        int line;
        int key;
        GlyphPoint expected;
    } cases[] = {
        {"left stops a unit before the box (never at -1)", 0, Qt::Key_Left, {std::max(0, h.left - 1), h.top + 2}},
        {"up stops a unit above the box", 0, Qt::Key_Up, {std::max(0, h.left - 1), h.top - 1}},
        {"right stops at the box's right edge", 1, Qt::Key_Right, {h.left + h.width, h.top + 2}},
        {"down stops at the box's bottom edge", 1, Qt::Key_Down, {h.left + h.width, h.top + h.height}},
    };
    for (const Case& c : cases) {
        e.ListBox1->setCurrentRow(c.line);
        Arrow(e, c.key, h.width + h.height + 10);
        EXPECT_EQ(e.Points()[c.line], c.expected) << c.what;
    }
    // A point the font put outside may come back in, not go further out.
    e.FontList->setCurrentRow(0);
    std::vector<GlyphPoint> outside = TwoSquares(GLYPH_G_CLEF);
    outside[0] = {h.left + h.width + 5, h.top + 2};
    TestMusicFont().SetPoints(GLYPH_G_CLEF, outside.data(), static_cast<int>(outside.size()));
    e.FontList->setCurrentRow(GLYPH_G_CLEF);
    e.ListBox1->setCurrentRow(0);
    Arrow(e, Qt::Key_Right);
    EXPECT_EQ(e.Points()[0].x, h.left + h.width + 5);
    Arrow(e, Qt::Key_Left);
    EXPECT_EQ(e.Points()[0].x, h.left + h.width + 4);
}

TEST_F(GlyphEditor, TheGridFollowsTheMagnificationAndTheLabelThePointer)
{
    // A glyph of one unit square: it covers only the picture's top left.
    const GlyphHeader& h = TestMusicFont().Header(GLYPH_RECT);
    const std::vector<GlyphPoint> tiny = {{h.left, h.top}, {h.left + 1, h.top}, {h.left + 1, h.top + 1},
                                          {h.left, h.top + 1}, {-1, -1}};
    TestMusicFont().SetPoints(GLYPH_RECT, tiny.data(), static_cast<int>(tiny.size()));
    TStrokeEditor e(TestMusicFont());
    e.resize(702, 391);
    e.show();
    QCoreApplication::processEvents();
    ASSERT_GT(e.Picture().width(), 200);
    ASSERT_GT(e.Picture().height(), 150);
    const QRgb grid = qRgb(192, 192, 192);
    const QRgb white = qRgb(255, 255, 255);
    for (int a = 1; a <= 8; ++a) {
        e.Edit1->setValue(a);
        const int y = 131; // odd: on no horizontal grid line
        EXPECT_EQ(e.Picture().pixel(20 * a, y), grid) << a;
        EXPECT_EQ(e.Picture().pixel(20 * a + 1, y), white) << a;
        EXPECT_EQ(e.Picture().pixel(0, 0), qRgb(128, 0, 0)) << a;    // the first point
        EXPECT_EQ(e.Picture().pixel(a / 2, a / 2), qRgb(128, 0, 0)) << a; // an a x a square
    }
    e.cbShowPoints->setChecked(false);
    EXPECT_EQ(e.Picture().pixel(0, 0), qRgb(0, 128, 128)); // the outline's teal
    e.Edit1->setValue(4);
    e.Image1MouseMove(41, 9);
    EXPECT_EQ(e.Label1->text(), QStringLiteral("(%1,%2) + (%3,%4)").arg(h.left).arg(h.top).arg(h.left + 10).arg(h.top + 2));
}

TEST_F(GlyphEditor, ChangedPointsGoBackToTheFontAndIntoTheFontFile)
{
    enginetest::TestHome home;
    TStrokeEditor e(TestMusicFont());
    const GlyphPoint first = TestMusicFont().Points(GLYPH_SHARP)[0];
    e.FontList->setCurrentRow(GLYPH_SHARP);
    e.ListBox1->setCurrentRow(0);
    Arrow(e, Qt::Key_Down);
    // Not yet in the font: the editor works on a copy.
    EXPECT_EQ(TestMusicFont().Points(GLYPH_SHARP)[0], first);
    // Choosing another glyph hands it over.
    e.FontList->setCurrentRow(GLYPH_FLAT);
    EXPECT_EQ(TestMusicFont().Points(GLYPH_SHARP)[0], (GlyphPoint{first.x, first.y + 1}));
    // So does closing.
    const GlyphPoint flat = TestMusicFont().Points(GLYPH_FLAT)[1];
    e.ListBox1->setCurrentRow(1);
    Arrow(e, Qt::Key_Up);
    e.show();
    e.close();
    EXPECT_EQ(TestMusicFont().Points(GLYPH_FLAT)[1], (GlyphPoint{flat.x, flat.y - 1}));

    ASSERT_TRUE(SaveMusicFont(home.settings(), TestMusicFont()));
    const std::string file = testutil::ReadFile(home.settingsFolder() + "svx_font.dat");
    EXPECT_EQ(FilePoint(file, GLYPH_SHARP, 0), (GlyphPoint{first.x, first.y + 1}));
    EXPECT_EQ(FilePoint(file, GLYPH_FLAT, 1), (GlyphPoint{flat.x, flat.y - 1}));
}

TEST_F(GlyphEditor, TheMainWindowOpensItFromTheEditMenu)
{
    enginetest::TestHome home;
    platform::ScriptedMessages boxes;
    // The program's font, handed to the main window: the editor edits it.
    SvxFontManager programFont;
    TSmfEditor::Options o = apptest::EditorOptions(home, nullptr);
    o.musicFont = &programFont;
    TSmfEditor editor(o);
    const GlyphPoint first = programFont.Points(GLYPH_SHARP)[0];
    QString shown;
    WhenShown<TStrokeEditor>([&shown](TStrokeEditor* d) {
        shown = d->windowTitle();
        d->FontList->setCurrentRow(GLYPH_SHARP);
        d->ListBox1->setCurrentRow(0);
        Arrow(*d, Qt::Key_Down);
        d->close();
    });
    editor.Item("EditFont")->trigger();
    EXPECT_EQ(shown, QStringLiteral("Font Editor"));
    EXPECT_EQ(programFont.Points(GLYPH_SHARP)[0], (GlyphPoint{first.x, first.y + 1}));
    EXPECT_EQ(TestMusicFont().Points(GLYPH_SHARP)[0], first) << "no other font was touched";
}

TEST_F(GlyphEditor, TheProgramReadsTheFontAtStartAndWritesItAtExit)
{
    enginetest::TestHome home;
    const std::string font = home.settingsFolder() + "svx_font.dat";
    const std::vector<uint8_t> builtin = TestMusicFont().Image();

    // No file: the built-in font is written at exit.
    std::filesystem::remove(font);
    { MusicFontSession session(home.settings(), true); }
    const std::string written = testutil::ReadFile(font);
    EXPECT_EQ(written, std::string(builtin.begin(), builtin.end()));

    // A changed font is read at start and written back as it was read.
    std::vector<GlyphPoint> moved = TestMusicFont().Points(GLYPH_SHARP);
    moved[0].x += 1;
    TestMusicFont().SetPoints(GLYPH_SHARP, moved.data(), static_cast<int>(moved.size()));
    const std::vector<uint8_t> changed = TestMusicFont().Image();
    testutil::WriteFile(font, std::string(changed.begin(), changed.end()));
    TestMusicFont().Reset(); // the built-in glyphs again
    {
        MusicFontSession session(home.settings(), true);
        EXPECT_EQ(session.Font().Image(), changed);
        std::filesystem::remove(font);
    }
    EXPECT_EQ(testutil::ReadFile(font), std::string(changed.begin(), changed.end()));
}

TEST_F(GlyphEditor, ACommandLinePrintWritesNoSettingsFile)
{
    enginetest::TestHome home;
    const std::string song = home.file("song.mid");
    apptest::WriteBytes(song, apptest::SongBytes(2));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SCORVEXW), {QStringLiteral("/P"), QString::fromStdString(song)});
    ASSERT_TRUE(p.waitForFinished(180000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(std::filesystem::exists(home.file("song.pdf")));
    // Neither the font, nor the settings, nor anything else.
    std::vector<std::string> left;
    for (const auto& f : std::filesystem::directory_iterator(home.settingsFolder()))
        left.push_back(f.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

} // namespace
