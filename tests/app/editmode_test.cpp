// The score window's edit mode. A layout of the test's own (three staff
// rows, four measures a page, a marker, chord-name and lyric slot per row
// and measure) shows the cursor moving with the keys within the page, the
// hover and click, the memo storing into the settings text, the popup's
// key and metre items and the spelling item. Without a window: the cursor
// text, the pixel conversions, the item tables and the memo's text form.
// With the real engine: a lyric typed into a sample song's full score is
// saved with the settings text and shown when the song is opened again.
#include "appfixture.h"

#include "app/children/score/editmode.h"
#include "app/children/score/stuff.h"
#include "app/children/score/svxmaster.h"
#include "app/dialogs/userassign.h"
#include "engine/model/miditext.h"
#include "engine/draw/pagedraw.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtprinter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <set>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcups.so\n";
}

namespace {

using platform::Utf8ToCp932;

constexpr int kRows = 3;
constexpr int kMeasuresPerPage = 4;

// Where the fake layout puts the slots of laid-out row i, page column k.
int SlotX(int k) { return 200 + k * 1000; }
int RowTop(int i) { return 300 + i * 1200; }

// Two pages of four measures. Every row shown gets a marker, chord-name and
// lyric slot per measure, and a black staff band between chord names and
// lyrics (the slots themselves stay white until a text is drawn there).
std::unique_ptr<NScorvexFilenames> SlotEngine()
{
    auto e = std::make_unique<NScorvexFilenames>();
    e->stages.nmain = [](SVX_ENGN*) { return 0; };
    e->stages.MIDI_step4 = [](SVX_ENGN* en, int, int) {
        for (int p = 1; p <= 2; ++p) {
            PageState v{};
            v.page = p;
            v.firstMeasure = (p - 1) * kMeasuresPerPage;
            v.measures = kMeasuresPerPage;
            SavePageState(en, en->pageStates, v);
        }
        return 2;
    };
    e->stages.DrawPage = [](SVX_ENGN* en, int page) {
        int shown = 0;
        for (int r = 0; r < kRows; ++r)
            shown += en->rowMask.empty() || en->rowMask.test(r) ? 1 : 0;
        for (int i = 0; i < shown; ++i)
            for (int k = 0; k < kMeasuresPerPage; ++k) {
                const int m = (page - 1) * kMeasuresPerPage + k;
                AddWordsRect(en, kSlotMarker, i, m, SlotX(k), RowTop(i), 900, 100);
                AddWordsRect(en, kSlotChord, i, m, SlotX(k), RowTop(i) + 120, 900, 100);
                AddWordsRect(en, kSlotLyric, i, m, SlotX(k), RowTop(i) + 600, 900, 140);
                en->display.canvas->FillRect({SlotX(k), RowTop(i) + 300, SlotX(k) + 900, RowTop(i) + 500},
                                             platform::kBlack);
            }
    };
    return e;
}

void Key(QWidget* target, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// A key where the user's keys go: the window's focus widget.
void Press(TStuffChild* w, int key, const QString& text = {})
{
    Key(w->focusWidget() ? w->focusWidget() : w, key, text);
}

void Mouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

int DarkPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

std::string Lyric(TStuffChild* w, int row, int measure)
{
    return w->Engine()->GetMidiText()->GetWords(row + 1, measure);
}

// ---------------------------------------------------------------------------
// Without a window

TEST(EditModeText, CursorTextNamesPositionKindAndTheKeyAndMetreStartingThere)
{
    NScorvexFilenames engine;
    engine.SetMidiText(new NMidiText(&engine));
    NMidiText* model = engine.GetMidiText();
    model->SetKey(0, 7, 0);
    model->SetRhythm(0, 4, 4);
    model->SetKey(3, 8, 0);       // G
    model->SetRhythm(4, 3, 4);
    model->SetKey(5, 9, 0);       // D
    model->SetRhythm(5, 6, 8);
    model->SetKey(6, 7, 1);       // Am
    model->SetKey(7, 0, 1);       // Abm
    model->SetKey(8, 14, 1);      // A#m
    const QString tail = QStringLiteral(",TAB文字(表示は'>')は音符間移動、\\nは改行");
    struct Case {
        const char* what;
        EditCursor at;
        QString expected;
    } cases[] = {
        {"a measure without entries", {kSlotLyric, 0, 2}, QStringLiteral("1段 3小節の歌詞")},
        {"a key in force but not starting here", {kSlotChord, 1, 4}, QStringLiteral("2段 5小節(拍子:3/4)のコードネーム")},
        {"key and metre of the first measure", {kSlotMarker, 2, 0}, QStringLiteral("3段 1小節(Key:C,拍子:4/4)のマーカー")},
        {"a key", {kSlotLyric, 0, 3}, QStringLiteral("1段 4小節(Key:G)の歌詞")},
        {"a key and a metre", {kSlotLyric, 0, 5}, QStringLiteral("1段 6小節(Key:D,拍子:6/8)の歌詞")},
        {"a minor key", {kSlotLyric, 0, 6}, QStringLiteral("1段 7小節(Key:Am)の歌詞")},
        {"a minor key with flats", {kSlotLyric, 0, 7}, QStringLiteral("1段 8小節(Key:Abm)の歌詞")},
        {"the last minor key", {kSlotLyric, 0, 8}, QStringLiteral("1段 9小節(Key:A#m)の歌詞")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorText(model, c.at), c.expected + tail) << c.what;
}

TEST(EditModeText, LayoutUnitsAndPixelsConvertWithoutEverDividingByZero)
{
    struct Case {
        PageScale scale;
        int unit, pixelX, pixelY;
    } cases[] = {
        {{100, 96, 360, 360}, 3600, 960, 960},
        {{30, 96, 360, 360}, 3600, 288, 288},
        {{200, 96, 360, 360}, 3600, 1920, 1920},
        {{100, 36, 600, 300}, 6000, 360, 720},
        {{100, 360, 360, 360}, 1234, 1234, 1234},
        {{55, 96, 360, 360}, 1000, 146, 146}, // 1000 * 55 / 100 = 550, * 96 / 360 = 146
        {{0, 96, 360, 360}, 36000, 96, 96},   // a reduction of 0 counts as 1
        {{100, 0, 360, 360}, 3600, 10, 10},   // so does a resolution of 0
        {{100, 96, 0, 0}, 3600, 0, 0},        // no dpi: no pixels
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.scale.ToPixelX(c.unit), c.pixelX) << c.scale.reduction << " " << c.scale.resolution;
        EXPECT_EQ(c.scale.ToPixelY(c.unit), c.pixelY) << c.scale.reduction << " " << c.scale.resolution;
    }
    // Back: pixel * dpi / resolution * 100 / reduction.
    EXPECT_EQ((PageScale{100, 96, 360, 360}.ToLayoutX(960)), 3600);
    EXPECT_EQ((PageScale{50, 96, 360, 360}.ToLayoutY(96)), 720);
    EXPECT_EQ((PageScale{0, 0, 360, 360}.ToLayoutX(10)), 360000);
    EXPECT_EQ((PageScale{100, 96, 0, 0}.ToLayoutX(10)), 0);
    // Large values are held to the integer range.
    EXPECT_EQ((PageScale{200, 360, 1, 1}.ToPixelX(INT_MAX)), INT_MAX);
}

TEST(EditModeText, KeyItemsNameTheKeysTheirTagsSet)
{
    ASSERT_EQ(kKeyItems.size(), 30u); // eight flat-side and seven sharp-side majors, fifteen minors
    std::set<int> tags;
    for (const PopupItem& item : kKeyItems) {
        tags.insert(item.tag);
        const std::optional<KeyChoice> key = KeyOfTag(item.tag);
        ASSERT_TRUE(key) << item.caption;
        const QString name = KeyName(key->keyIndex, key->minor != 0) + (key->minor ? QStringLiteral("m") : QString());
        EXPECT_EQ(QString::fromUtf8(item.caption).section(QStringLiteral(": "), 1), name) << item.caption;
    }
    EXPECT_EQ(tags.size(), 30u);
    EXPECT_EQ(KeyOfTag(15), (KeyChoice{7, 1}));  // &H: Am
    EXPECT_EQ(KeyOfTag(22), (KeyChoice{0, 1}));  // &O: Abm
    EXPECT_EQ(KeyOfTag(7), (KeyChoice{7, 0}));   // &0: C
    EXPECT_EQ(KeyOfTag(0), (KeyChoice{0, 0}));   // &7: Cb
    EXPECT_FALSE(KeyOfTag(30));
    EXPECT_FALSE(KeyOfTag(-1));
    EXPECT_EQ(KeyName(7, true), QStringLiteral("A"));
    EXPECT_EQ(KeyName(15, false), QString());
}

TEST(EditModeText, MetreItemsCarryDenominatorTimesHundredPlusNumerator)
{
    ASSERT_EQ(kMetreItems.size(), 25u); // 3 halves, 7 quarters, 15 eighths
    std::set<int> tags;
    for (const PopupItem& item : kMetreItems) {
        tags.insert(item.tag);
        const std::optional<MetreChoice> metre = MetreOfTag(item.tag);
        ASSERT_TRUE(metre) << item.caption;
        EXPECT_EQ(QString::fromUtf8(item.caption).section(QStringLiteral(": "), 1),
                  QStringLiteral("%1/%2").arg(metre->numerator).arg(metre->denominator));
    }
    EXPECT_EQ(tags.size(), 25u);
    EXPECT_EQ(MetreOfTag(812), (MetreChoice{12, 8}));
    EXPECT_EQ(QString::fromUtf8(kMetreItems[21].caption), QStringLiteral("&S: 12/8"));
    EXPECT_EQ(kMetreItems[21].tag, 812);
    EXPECT_FALSE(MetreOfTag(408));
    EXPECT_FALSE(MetreOfTag(0));
}

TEST(EditModeText, TheMemoShowsTabsAsAngleBracketsAndStoresThemBack)
{
    struct Case {
        QString memo;
        std::string stored;
    } cases[] = {
        {QStringLiteral("ド>レ>ミ"), Utf8ToCp932("ド\tレ\tミ")},
        {QStringLiteral("a>"), "a\t"},
        // A line break pasted into the memo becomes the engine's "\n": the
        // settings text holds one text per line.
        {QStringLiteral("one\ntwo\r\nthree"), "one\\ntwo\\nthree"},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredText(c.memo), c.stored) << c.memo.toStdString();
        if (!c.memo.contains(QLatin1Char('\n'))) {
            EXPECT_EQ(MemoText(c.stored), c.memo);
        }
    }
    // Cut to 255 bytes, never inside a double-byte character.
    EXPECT_EQ(StoredText(QString(200, QChar(0x3042))), Utf8ToCp932(QString(127, QChar(0x3042)).toStdString()));
    EXPECT_EQ(StoredText(QString(300, QLatin1Char('x'))).size(), 255u);
    EXPECT_EQ(StoredText(QStringLiteral("x") + QString(200, QChar(0x3042))).size(), 255u);
}

// ---------------------------------------------------------------------------
// In the window

class EditMode : public apptest::ScoreWindowTest {
protected:
    void SetUp() override
    {
        ScoreWindowTest::SetUp();
        TStuffChild::SetEngineFactory(SlotEngine);
        song = songs + "song.mid";
        apptest::WriteBytes(song, apptest::SongBytes(4, 16 * 1920));
    }
    void TearDown() override
    {
        ScoreWindowTest::TearDown();
        TStuffChild::SetEngineFactory({});
    }

    TStuffChild* Open(int tag = 0)
    {
        TStuffChild* full = apptest::ShowAndOpenScore(Editor(), chooser, song);
        return tag != 0 ? apptest::OpenTrackScore(*editor, tag) : full;
    }

    std::string song;
};

TEST_F(EditMode, TheCursorMovesWithTheKeysWithinThePageShown)
{
    // Keys: U D L R arrows, from the cursor where Esc puts it.
    struct Case {
        const char* what;
        int tag;
        int page;
        const char* keys;
        EditCursor expected;
    } cases[] = {
        {"Esc starts at the page's first lyric", 0, 1, "", {kSlotLyric, 0, 0}},
        {"up from a lyric: the chord name", 0, 1, "U", {kSlotChord, 0, 0}},
        {"up from a chord name: the marker", 0, 1, "UU", {kSlotMarker, 0, 0}},
        {"up from the marker of the first row stays", 0, 1, "UUUU", {kSlotMarker, 0, 0}},
        {"down from a lyric: the marker of the row below", 0, 1, "D", {kSlotMarker, 1, 0}},
        {"down from a marker: the chord name", 0, 1, "DD", {kSlotChord, 1, 0}},
        {"up from a marker: the lyric of the row above", 0, 1, "DU", {kSlotLyric, 0, 0}},
        {"down to the lyric of the last row", 0, 1, "DDDDDD", {kSlotLyric, 2, 0}},
        {"down from the lyric of the last row stays", 0, 1, "DDDDDDDD", {kSlotLyric, 2, 0}},
        {"left at the page's first measure stays", 0, 1, "L", {kSlotLyric, 0, 0}},
        {"right: the next measure", 0, 1, "RU", {kSlotChord, 0, 1}},
        {"right stops at the page's last measure", 0, 1, "RRRRRR", {kSlotLyric, 0, 3}},
        {"right, then left", 0, 1, "RRRL", {kSlotLyric, 0, 2}},
        {"on page 2 the cursor starts at its first measure", 0, 2, "L", {kSlotLyric, 0, 4}},
        {"page 2's last measure", 0, 2, "RRRRRR", {kSlotLyric, 0, 7}},
        {"a track's window keeps to its own row", 2, 1, "DDDRR", {kSlotLyric, 1, 2}},
        {"  ... up as well", 2, 1, "UUUU", {kSlotMarker, 1, 0}},
    };
    TStuffChild* full = Open();
    ASSERT_NE(full, nullptr);
    TStuffChild* track = nullptr;
    const std::map<char, int> keys = {{'U', Qt::Key_Up}, {'D', Qt::Key_Down}, {'L', Qt::Key_Left}, {'R', Qt::Key_Right}};
    for (const Case& c : cases) {
        if (c.tag != 0 && !track) {
            track = apptest::OpenTrackScore(*editor, c.tag);
            ASSERT_NE(track, nullptr);
        }
        TStuffChild* w = c.tag == 0 ? full : track;
        if (w->CurrentPage() != c.page)
            w->PageUpClick(c.page - w->CurrentPage());
        w->StartCursorMode(false);
        Key(w->ScrollBox1, Qt::Key_Escape); // the page was clicked: it has the focus
        ASSERT_TRUE(w->CursorActive()) << c.what;
        for (const char* k = c.keys; *k; ++k)
            Press(w, keys.at(*k));
        EXPECT_EQ(w->Cursor(), c.expected) << c.what;
        EXPECT_EQ(w->CursorRect(), w->SlotRect(c.expected.kind, c.expected.row, c.expected.measure)) << c.what;
        EXPECT_EQ(w->StatusBar1->currentMessage(), w->CursorText()) << c.what;
    }
    // The page's bounds, and every slot outlined.
    EXPECT_EQ(full->Bounds(), (CursorBounds{4, 7, 0, 2}));
    EXPECT_EQ(track->Bounds(), (CursorBounds{0, 3, 1, 1}));
    // Esc again ends the mode and lays the page out again.
    Press(full, Qt::Key_Escape);
    EXPECT_FALSE(full->CursorActive());
    EXPECT_EQ(full->Cursor(), EditCursor{});
    // Without the mode the arrows leave the cursor alone.
    Press(full, Qt::Key_Down);
    EXPECT_EQ(full->Cursor(), EditCursor{});
}

TEST_F(EditMode, TypingStoresThroughTheModelAndAnEmptyTextRemovesTheEntry)
{
    TStuffChild* w = Open();
    ASSERT_NE(w, nullptr);
    Key(w->ScrollBox1, Qt::Key_Escape);
    Press(w, Qt::Key_Right);
    const QRect slot = w->SlotRect(kSlotLyric, 0, 1);
    ASSERT_FALSE(slot.isNull());
    EXPECT_EQ(DarkPixels(w->PageImage(), slot), 0);

    // Enter opens the memo over the slot, in the lyric font at 60% of its height.
    Press(w, Qt::Key_Return);
    ASSERT_TRUE(w->Edit2->isVisible());
    EXPECT_EQ(w->focusWidget(), w->Edit2);
    EXPECT_EQ(w->Edit2->geometry(), QRect(slot.topLeft(), slot.size() + QSize(4, 4)));
    EXPECT_EQ(w->Edit2->font().pixelSize(), (slot.height() + 4) * 60 / 100);
    EXPECT_EQ(w->Edit2->toPlainText(), QString());
    Press(w, 0, QStringLiteral("ド"));
    Press(w, Qt::Key_Tab);
    Press(w, 0, QStringLiteral("レ"));
    EXPECT_EQ(w->Edit2->toPlainText(), QStringLiteral("ド>レ"));
    Press(w, Qt::Key_Return);

    // Stored with a TAB, painted into the page, handed to the master.
    EXPECT_FALSE(w->Edit2->isVisible());
    EXPECT_EQ(Lyric(w, 0, 1), Utf8ToCp932("ド\tレ"));
    EXPECT_GT(DarkPixels(w->PageImage(), slot), 0);
    EXPECT_TRUE(w->InEditState());
    EXPECT_FALSE(w->RedrawBtn->isHidden());
    ASSERT_NE(Master()->GetText(), nullptr);
    EXPECT_NE(std::string(Master()->GetText()).find(Utf8ToCp932("[ド\tレ]")), std::string::npos);
    EXPECT_TRUE(Master()->modified);

    // Opened again: ">" for the TAB. Esc leaves it as it was.
    Press(w, Qt::Key_Space);
    ASSERT_TRUE(w->Edit2->isVisible());
    EXPECT_EQ(w->Edit2->toPlainText(), QStringLiteral("ド>レ"));
    w->Edit2->setPlainText(QStringLiteral("xyz"));
    Press(w, Qt::Key_Escape);
    EXPECT_FALSE(w->Edit2->isVisible());
    EXPECT_EQ(Lyric(w, 0, 1), Utf8ToCp932("ド\tレ"));

    // An empty text removes the entry.
    Press(w, Qt::Key_Return);
    w->Edit2->clear();
    Press(w, Qt::Key_Return);
    EXPECT_EQ(Lyric(w, 0, 1), "");
    EXPECT_EQ(std::string(Master()->GetText()).find(Utf8ToCp932("[ド\tレ]")), std::string::npos);
    EXPECT_EQ(DarkPixels(w->PageImage(), slot), 0);

    // A chord name and a marker go to their own lists.
    Press(w, Qt::Key_Up);
    Press(w, Qt::Key_Return);
    Press(w, 0, QStringLiteral("Am7"));
    Press(w, Qt::Key_Return);
    Press(w, Qt::Key_Up);
    Press(w, Qt::Key_Return);
    Press(w, 0, QStringLiteral("Fine"));
    Press(w, Qt::Key_Return);
    NMidiText* model = w->Engine()->GetMidiText();
    EXPECT_STREQ(model->GetChordName(1, 1), "Am7");
    EXPECT_STREQ(model->GetMarker(1, 1), "Fine");
    EXPECT_STREQ(model->GetWords(1, 1), "");

    // Esc ends the mode and the edit state.
    Press(w, Qt::Key_Escape);
    EXPECT_FALSE(w->CursorActive());
    EXPECT_FALSE(w->InEditState());
    EXPECT_TRUE(w->RedrawBtn->isHidden());
}

TEST_F(EditMode, HoverRemembersTheSlotAndAClickOpensItsMemo)
{
    TStuffChild* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->HoverText(1, 1), DefaultHoverText());
    const QRect chord = w->SlotRect(kSlotChord, 1, 2);
    // The mode off: only remembered.
    EXPECT_EQ(w->HoverText(chord.center().x(), chord.center().y()), CursorText(w->Engine()->GetMidiText(), {kSlotChord, 1, 2}));
    EXPECT_EQ(w->Cursor(), (EditCursor{kSlotChord, 1, 2}));
    EXPECT_FALSE(w->CursorActive());
    // A move over the image shows it in the status bar.
    Mouse(w->Image1, QEvent::MouseMove, Qt::NoButton, w->SlotRect(kSlotMarker, 0, 0).center());
    EXPECT_EQ(w->StatusBar1->currentMessage(), CursorText(w->Engine()->GetMidiText(), {kSlotMarker, 0, 0}));

    // A click on a lyric slot opens its memo (and the cursor mode).
    const QRect lyric = w->SlotRect(kSlotLyric, 2, 3);
    Mouse(w->Image1, QEvent::MouseButtonPress, Qt::LeftButton, lyric.center());
    Mouse(w->Image1, QEvent::MouseButtonRelease, Qt::LeftButton, lyric.center());
    EXPECT_TRUE(w->CursorActive());
    EXPECT_EQ(w->Cursor(), (EditCursor{kSlotLyric, 2, 3}));
    ASSERT_TRUE(w->Edit2->isVisible());
    w->Edit2->setPlainText(QStringLiteral("la"));
    // With the mode on, hovering moves the cursor.
    EXPECT_EQ(w->HoverText(chord.center().x(), chord.center().y()), CursorText(w->Engine()->GetMidiText(), {kSlotChord, 1, 2}));
    EXPECT_EQ(w->Cursor(), (EditCursor{kSlotChord, 1, 2}));
    w->MoveCursor(kSlotLyric, 2, 3);
    // A press elsewhere confirms the memo as Enter does.
    Mouse(w->Image1, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(1, 1));
    EXPECT_FALSE(w->Edit2->isVisible());
    EXPECT_STREQ(w->Engine()->GetMidiText()->GetWords(3, 3), "la");
    // The right button shows the popup while the cursor stands on a measure.
    Mouse(w->Image1, QEvent::MouseButtonPress, Qt::RightButton, QPoint(1, 1));
    EXPECT_TRUE(w->PopupMenu1->isVisible());
    w->PopupMenu1->hide();
}

TEST_F(EditMode, AfterPrintingTheSlotsAreThoseOfThePageShown)
{
    TStuffChild* w = Open();
    ASSERT_NE(w, nullptr);
    const QRect lyric = w->SlotRect(kSlotLyric, 0, 1);
    // Printing draws every page; the last one drawn is page 2.
    ASSERT_TRUE(w->printWithoutDialog());
    w->HoverText(lyric.center().x(), lyric.center().y());
    EXPECT_EQ(w->Cursor(), (EditCursor{kSlotLyric, 0, 1}));
    Key(w->ScrollBox1, Qt::Key_Escape);
    EXPECT_EQ(w->Bounds(), (CursorBounds{0, 3, 0, 2}));
}

TEST_F(EditMode, PopupItemsSetKeysAndMetresAtTheCursorMeasure)
{
    TStuffChild* w = Open();
    ASSERT_NE(w, nullptr);
    w->MoveCursor(kSlotLyric, 0, 2);
    auto item = [&](const char* menu, const QString& caption) -> QAction* {
        auto* m = w->PopupMenu1->findChild<QMenu*>(QString::fromLatin1(menu));
        for (QAction* a : m ? m->actions() : QList<QAction*>{})
            if (a->text() == caption)
                return a;
        return nullptr;
    };
    ASSERT_NE(item("KeyMenu", QStringLiteral("&H: Am")), nullptr);
    item("KeyMenu", QStringLiteral("&H: Am"))->trigger();
    NMidiText* model = w->Engine()->GetMidiText();
    ASSERT_NE(model->FindKey(2), nullptr);
    EXPECT_EQ(model->FindKey(2)->measure, 2);
    EXPECT_EQ(model->FindKey(2)->keyIndex, 7);
    EXPECT_EQ(model->FindKey(2)->minor, 1);
    EXPECT_TRUE(w->InEditState());
    EXPECT_NE(std::string(Master()->GetText()).find(Utf8ToCp932("Key 3小節目 Am")), std::string::npos);

    item("KeyMenu", QStringLiteral("&O: Abm"))->trigger();
    EXPECT_EQ(model->FindKey(2)->keyIndex, 0);
    EXPECT_EQ(model->FindKey(2)->minor, 1);
    item("MetreMenu", QStringLiteral("&S: 12/8"))->trigger();
    ASSERT_NE(model->FindRhythm(2), nullptr);
    EXPECT_EQ(model->FindRhythm(2)->numerator, 12);
    EXPECT_EQ(model->FindRhythm(2)->denominator, 8);
    EXPECT_NE(std::string(Master()->GetText()).find(Utf8ToCp932("Rhythm 3小節目 12/8拍子")), std::string::npos);
    EXPECT_EQ(w->StatusBar1->currentMessage(), w->CursorText());
    EXPECT_TRUE(w->CursorText().contains(QStringLiteral("(Key:Abm,拍子:12/8)")));

    // The slot items open the memo for their kind.
    w->PopupMenu1->findChild<QAction*>(QStringLiteral("Marker"))->trigger();
    EXPECT_EQ(w->Cursor(), (EditCursor{kSlotMarker, 0, 2}));
    EXPECT_TRUE(w->Edit2->isVisible());
}

TEST_F(EditMode, TheSpellingItemAsksForTheCursorMeasure)
{
    class Script : public SpellingDialog {
    public:
        bool Run(SVX_ENGN* engine, int measure) override
        {
            asked.push_back({engine, measure});
            return stores;
        }
        std::vector<std::pair<SVX_ENGN*, int>> asked;
        bool stores = false;
    } script;
    TStuffChild* w = Open();
    ASSERT_NE(w, nullptr);
    w->SetSpellingDialog(&script);
    w->MoveCursor(kSlotLyric, 1, 3);
    w->PopupMenu1->findChild<QAction*>(QStringLiteral("Sign"))->trigger();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0], std::make_pair(static_cast<SVX_ENGN*>(w->Engine()), 3));
    EXPECT_FALSE(w->InEditState()); // nothing stored
    script.stores = true;
    w->SignClick();
    EXPECT_TRUE(w->InEditState());
}

// ---------------------------------------------------------------------------
// With the real engine

class EditModeEngine : public apptest::ScoreWindowTest {
protected:
    void SetUp() override
    {
        ScoreWindowTest::SetUp();
        song = songs + "amazing-grace.mid";
        std::filesystem::copy_file(testutil::SourcePath("sample/03-amazing-grace.mid"), song);
    }

    TStuffChild* Open() { return apptest::ShowAndOpenScore(Editor(), chooser, song); }

    std::string song;
};

TEST_F(EditModeEngine, ALyricTypedIntoTheFullScoreIsSavedAndShownWhenTheSongOpensAgain)
{
    TStuffChild* w = Open();
    ASSERT_NE(w, nullptr);
    // The bass staff (row 2) has no lyrics: its lyric line in measure 2.
    const QRect slot = w->SlotRect(kSlotLyric, 1, 1);
    ASSERT_FALSE(slot.isNull());
    const int darkBefore = DarkPixels(w->PageImage(), slot);

    Key(w->ScrollBox1, Qt::Key_Escape);
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
        Press(w, key);
    EXPECT_EQ(w->Cursor(), (EditCursor{kSlotLyric, 1, 1}));
    EXPECT_EQ(w->StatusBar1->currentMessage(),
              QStringLiteral("2段 2小節の歌詞,TAB文字(表示は'>')は音符間移動、\\nは改行"));
    Press(w, Qt::Key_Return);
    ASSERT_TRUE(w->Edit2->isVisible());
    Press(w, 0, QStringLiteral("ラ"));
    Press(w, Qt::Key_Tab);
    Press(w, 0, QStringLiteral("ラ"));
    Press(w, Qt::Key_Return);
    EXPECT_STREQ(w->Engine()->GetMidiText()->GetWords(2, 1), Utf8ToCp932("ラ\tラ").c_str());
    EXPECT_GT(DarkPixels(w->PageImage(), slot), darkBefore);

    // Closing the program asks once; "Yes" writes the settings text.
    const std::string textPath = Master()->textPath;
    boxes.answer(platform::MsgAnswer::Yes);
    editor->close();
    editor.reset(); // the program ends
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kAskSaveMaster + std::string("\n\n") + textPath);
    const std::string saved = testutil::ReadFile(textPath);
    EXPECT_NE(saved.find(Utf8ToCp932("2段目")), std::string::npos);
    EXPECT_NE(saved.find(Utf8ToCp932("2[ラ\tラ]")), std::string::npos);

    // Opened again: the lyric is in the model and on the page.
    TStuffChild* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->Engine()->GetMidiText()->GetWords(2, 1), Utf8ToCp932("ラ\tラ").c_str());
    EXPECT_GT(DarkPixels(again->PageImage(), again->SlotRect(kSlotLyric, 1, 1)), darkBefore);

    // The bass track's own window edits its row; laid out again when the
    // mode ends, it keeps what was typed.
    TStuffChild* bass = apptest::OpenTrackScore(*editor, 2);
    ASSERT_NE(bass, nullptr);
    Key(bass->ScrollBox1, Qt::Key_Escape);
    EXPECT_EQ(bass->Cursor(), (EditCursor{kSlotLyric, 1, 0}));
    Press(bass, Qt::Key_Return);
    Press(bass, 0, QStringLiteral("Oh"));
    Press(bass, Qt::Key_Return);
    Press(bass, Qt::Key_Escape);
    EXPECT_FALSE(bass->InEditState());
    EXPECT_STREQ(bass->Engine()->GetMidiText()->GetWords(2, 0), "Oh");
    EXPECT_GT(DarkPixels(bass->PageImage(), bass->SlotRect(kSlotLyric, 1, 0)), 0);
}

} // namespace
