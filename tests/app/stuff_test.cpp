// The score window offscreen, with a layout of the test's own (three staff
// rows, four measures a page, one page per row shown), so that pages, rows
// and parts are known exactly: the full score and a track's row, page
// turning, printing to PDF (page ranges, the page shown, part scores, the
// command line), the bitmap export, the master settings text and its save
// question, a song that cannot be laid out, and the karaoke view.
#include "appfixture.h"

#include "app/children/score/stuff.h"
#include "app/children/score/svxmaster.h"
#include "engine/draw/logfont.h"
#include "engine/model/miditext.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtprinter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QTimer>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

using testutil::ReadFile;
using testutil::WriteFile;

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcups.so\n";
}

namespace {

constexpr int kRows = 3;

// Pages drawn by the fake layout, in order.
std::vector<int> g_drawn;
// When set, the fake layout refuses the song as the engine's steps do.
bool g_refuse = false;

int RowsShown(SVX_ENGN* e)
{
    if (e->rowMask.empty())
        return kRows;
    int n = 0;
    for (int r = 0; r < kRows; ++r)
        n += e->rowMask.test(r) ? 1 : 0;
    return n;
}

// One page per row shown, four measures a page; two parts (rows 0 and
// 1, then row 2 alone). The page draws a black band for every row shown,
// as wide as 400 units times the page number.
std::unique_ptr<NScorvexFilenames> FakeEngine()
{
    auto e = std::make_unique<NScorvexFilenames>();
    e->stages.nmain = [](SVX_ENGN* en) {
        if (g_refuse) {
            nError(en, "This song cannot be laid out.", kCaptionAbort);
            return -1;
        }
        RowMask a{};
        a.set(0);
        a.set(1);
        RowMask b{};
        b.set(2);
        SetSongPart(en, -1, &a);
        SetSongPart(en, -1, &b);
        return 0;
    };
    e->stages.MIDI_step4 = [](SVX_ENGN* en, int, int) {
        if (g_refuse)
            return kLayoutAbandoned;
        const int pages = RowsShown(en);
        for (int p = 1; p <= pages; ++p) {
            PageState v{};
            v.page = p;
            v.firstMeasure = (p - 1) * 4;
            v.measures = 4;
            SavePageState(en, en->pageStates, v);
        }
        return pages;
    };
    e->stages.DrawPage = [](SVX_ENGN* en, int page) {
        g_drawn.push_back(page);
        platform::DeviceContext* dc = en->display.canvas;
        for (int r = 0; r < kRows; ++r)
            if (en->rowMask.empty() || en->rowMask.test(r))
                dc->FillRect({0, 200 + r * 1000, 400 * page, 600 + r * 1000}, platform::kBlack);
    };
    return e;
}

int PdfPages(const std::string& path)
{
    const std::string pdf = ReadFile(path);
    static const std::regex page("/Type\\s*/Page(?!s)");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

bool Dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// The widest black run of the band of row r (image coordinates from the
// fake layout's units).
int BandWidth(const TStuffChild& w, int row)
{
    const QImage& image = w.PageImage();
    const int height = w.Engine()->GetPageHeight();
    const int y = (400 + row * 1000) * image.height() / height;
    int x = 0;
    while (x < image.width() && Dark(image, x, y))
        ++x;
    return x;
}

using apptest::ScriptedDialogs;

class Score : public apptest::ScoreWindowTest {
protected:
    void SetUp() override
    {
        ScoreWindowTest::SetUp();
        g_drawn.clear();
        g_refuse = false;
        TStuffChild::SetEngineFactory(FakeEngine);
        TStuffChild::SetDialogs(&dialogs);
        song = songs + "song.mid";
        apptest::WriteBytes(song, apptest::SongBytes(4, 16 * 1920));
    }
    void TearDown() override
    {
        ScoreWindowTest::TearDown();
        TStuffChild::SetEngineFactory({});
        TStuffChild::SetDialogs(nullptr);
    }

    // Opens the song in a shown main window; returns its full-score window.
    TStuffChild* OpenSong()
    {
        TSmfEditor& e = Editor();
        e.show();
        apptest::OpenThroughMenu(e, chooser, song);
        return apptest::ScoreWindow(e, 0);
    }

    TStuffChild* OpenTrack(int index) { return apptest::OpenTrackScore(*editor, index); }

    std::string Shown(size_t i) const { return platform::Cp932ToUtf8(boxes.shown().at(i).text); }

    ScriptedDialogs dialogs;
    std::string song;
};

TEST_F(Score, FullScoreShowsPageOneAndTurnsPages)
{
    TStuffChild* w = OpenSong();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsScoreView());
    EXPECT_EQ(w->windowTitle(), editor->ListBox1->item(0)->text().section(QLatin1Char(' '), 1));
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(w->PageCount(), 3);
    EXPECT_EQ(w->pageCombo->itemText(0), QStringLiteral("p.1 第 1 ～ 4 小節"));
    EXPECT_EQ(w->pageCombo->itemText(2), QStringLiteral("p.3 第 9 ～ 12 小節"));
    EXPECT_EQ(w->CurrentPage(), 1);
    EXPECT_EQ(g_drawn.back(), 1);
    // The page at the screen resolution: A4 less the PDF printer's margins.
    const int r = w->ScreenResolution();
    EXPECT_EQ(w->PageImage().width(), w->Engine()->GetPageWidth() * r / w->Engine()->GetDpiX());
    for (int row = 0; row < kRows; ++row)
        EXPECT_GT(BandWidth(*w, row), 0) << row;
    const int pageOneBand = BandWidth(*w, 0);

    // The next page, by the button and by the key; never beyond the last.
    w->PageUp->click();
    EXPECT_EQ(w->CurrentPage(), 2);
    EXPECT_GT(BandWidth(*w, 0), pageOneBand);
    int32_t start = 0, end = 0;
    editor->GetSelection(&start, &end);
    EXPECT_EQ(start, 4 * 1920); // measure 5 of 4/4 at division 480
    EXPECT_EQ(end, 8 * 1920);
    QKeyEvent down(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    EXPECT_EQ(w->CurrentPage(), 3);
    w->PageUp->click();
    EXPECT_EQ(w->CurrentPage(), 3);
    w->PageDown->click();
    EXPECT_EQ(w->CurrentPage(), 2);
    EXPECT_EQ(g_drawn.back(), 2);
    // Turning pages draws; it does not lay the song out again.
    EXPECT_EQ(w->PageOfMeasure(10), 3);

    // The resolution is a zoom: the edit state, then the redraw button.
    const int before = w->PageImage().width();
    w->Edit1->setValue(r * 2 > 360 ? r / 2 : r * 2);
    EXPECT_TRUE(w->InEditState());
    EXPECT_FALSE(w->RedrawBtn->isHidden());
    EXPECT_TRUE(w->PrintButton->isHidden());
    EXPECT_FALSE(w->Engine()->GetMidiText()->IsModified()); // no text was changed
    w->RedrawBtn->click();
    EXPECT_FALSE(w->InEditState());
    EXPECT_NE(w->PageImage().width(), before);
    EXPECT_EQ(GetIniInt(home.settings(), INI_SCREEN_DPI), w->Edit1->value());
}

TEST_F(Score, ATracksWindowShowsOnlyItsRow)
{
    ASSERT_NE(OpenSong(), nullptr);
    TStuffChild* track = OpenTrack(2);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(editor->Children().size(), 2u);
    RowMask only{};
    only.set(1);
    EXPECT_EQ(std::memcmp(&track->Engine()->rowMask, &only, sizeof only), 0);
    EXPECT_EQ(track->PageCount(), 1);
    EXPECT_EQ(BandWidth(*track, 0), 0);
    EXPECT_GT(BandWidth(*track, 1), 0);
    EXPECT_EQ(BandWidth(*track, 2), 0);
    EXPECT_TRUE(track->EditBtn->isHidden());
    EXPECT_TRUE(track->PartBtn->isHidden());
    // The same entry again brings the window up instead of a new one.
    editor->StuffViewClick();
    EXPECT_EQ(editor->Children().size(), 2u);
}

TEST_F(Score, PrintsPageRangesThePageShownAndWithoutADialog)
{
    TStuffChild* w = OpenSong();
    ASSERT_NE(w, nullptr);
    const std::string pdf = songs + "song.pdf";

    // Cancelled: nothing is written.
    EXPECT_FALSE(w->PrintButtonClick(0));
    EXPECT_EQ(dialogs.printCounts, std::vector<int>{3});
    EXPECT_EQ(dialogs.printedTo, pdf);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    // Each extent goes to a PDF of its own: none replaces another.
    struct Case {
        PrintChoice choice;
        std::vector<int> pages;
        const char* pdf;
    } cases[] = {
        {{1, 3, false}, {1, 2, 3}, "song.pdf"},
        {{2, 3, false}, {2, 3}, "song-p2-3.pdf"},
        {{1, 3, true}, {2}, "song-p2.pdf"}, // the page shown
        {{3, 9, false}, {3}, "song-p3.pdf"},
    };
    w->PageUp->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf);
        dialogs.print = c.choice;
        g_drawn.clear();
        boxes.clear();
        w->StatusBar1->clearMessage();
        ASSERT_TRUE(w->PrintButtonClick(0));
        EXPECT_EQ(g_drawn, c.pages);
        EXPECT_EQ(PdfPages(songs + c.pdf), static_cast<int>(c.pages.size()));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(Shown(0).find(songs + c.pdf), std::string::npos) << Shown(0); // says where
        // The bar ends with what happened, not with the last page's progress.
        EXPECT_EQ(w->StatusBar1->currentMessage(), QStringLiteral("印刷：完了"));
    }
    EXPECT_EQ(PdfPages(pdf), 3) << "the whole score's PDF was not replaced";
    // The bar says it before the box that tells where the pages went.
    QString barWhenTold;
    const platform::MessageHandler scripted =
        platform::SetMessageHandler([&](const platform::MessageRequest& r) {
            barWhenTold = w->StatusBar1->currentMessage();
            return r.defaultAnswer;
        });
    dialogs.print = PrintChoice{1, 3, false};
    EXPECT_TRUE(w->PrintButtonClick(0));
    platform::SetMessageHandler(scripted);
    EXPECT_EQ(barWhenTold, QStringLiteral("印刷：完了"));

    // Without the dialog: every page.
    const size_t asked = dialogs.printCounts.size();
    g_drawn.clear();
    ASSERT_TRUE(w->printWithoutDialog());
    EXPECT_EQ(dialogs.printCounts.size(), asked);
    EXPECT_EQ(g_drawn, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(PdfPages(pdf), 3);
    // No temporary file is left beside them.
    std::set<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(songs))
        if (f.path().extension() == ".pdf")
            files.insert(f.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"song.pdf", "song-p2-3.pdf", "song-p2.pdf", "song-p3.pdf"}));
}

TEST_F(Score, PrintsThePartScoresAndReturnsToTheFullScore)
{
    TStuffChild* w = OpenSong();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->PartBtn->isHidden());
    const int modified = w->Engine()->GetMidiText()->IsModified();
    dialogs.print = PrintChoice{1, 3, false};
    g_drawn.clear();
    ASSERT_TRUE(w->PrintButtonClick(0));
    EXPECT_EQ(PdfPages(songs + "song.pdf"), 3);
    g_drawn.clear();
    ASSERT_TRUE(w->PrintButtonClick(1));
    // Part 1 shows two rows (two pages), part 2 one row (one page); then the
    // screen's full score is drawn again. The parts go to a PDF of their
    // own: the full score printed before stays.
    EXPECT_EQ(g_drawn, (std::vector<int>{1, 2, 1, 1}));
    EXPECT_EQ(PdfPages(songs + "song-parts.pdf"), 3);
    EXPECT_EQ(PdfPages(songs + "song.pdf"), 3);
    EXPECT_EQ(w->StatusBar1->currentMessage(), QStringLiteral("パート譜印刷：完了"));
    EXPECT_TRUE(w->Engine()->rowMask.empty());
    EXPECT_EQ(w->PageCount(), 3);
    EXPECT_FALSE(w->InEditState());
    EXPECT_EQ(w->Engine()->GetMidiText()->IsModified(), modified);
}

// A print that fails leaves the bar saying so, not the progress that led
// there nor a word of success.
TEST_F(Score, APrintThatFailsIsNotShownAsDone)
{
    TStuffChild* w = OpenSong();
    ASSERT_NE(w, nullptr);
    dialogs.print = PrintChoice{1, 3, false};
    struct Case {
        int tag; // 0 the whole score, 1 the parts
        const char* pdf;
        const char* expected;
    } cases[] = {
        {0, "song.pdf", "印刷できませんでした"},
        {1, "song-parts.pdf", "パート譜印刷：できませんでした"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf);
        // A folder where the PDF would go: the pages are drawn, the file
        // cannot be made.
        std::filesystem::create_directory(songs + c.pdf);
        boxes.clear();
        EXPECT_FALSE(w->PrintButtonClick(c.tag));
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_NE(Shown(0).find("印刷できませんでした"), std::string::npos) << Shown(0);
        EXPECT_EQ(w->StatusBar1->currentMessage().toStdString(), c.expected);
    }
}

TEST_F(Score, CommandLinePrintWritesThePdfAndCloses)
{
    TSmfEditor& e = Editor({"/P", song});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(e.ExitCode(), 0);
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(PdfPages(songs + "song.pdf"), 3);
    EXPECT_TRUE(dialogs.printCounts.empty());

    // A song that cannot be laid out prints nothing and fails.
    std::filesystem::remove(songs + "song.pdf");
    g_refuse = true;
    TSmfEditor& f = Editor({"/P", song});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_NE(f.ExitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(songs + "song.pdf"));
    // The print asked the application to end; with no loop running that
    // request would end every dialog of the later tests at once. A loop
    // that runs and ends clears it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST_F(Score, ASongThatCannotBeLaidOutShowsTheMessageAndTheWindowStaysUsable)
{
    g_refuse = true;
    TStuffChild* w = OpenSong();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(Shown(0), "This song cannot be laid out.");
    EXPECT_EQ(w->PageCount(), 0);
    EXPECT_EQ(w->CurrentPage(), 0);
    EXPECT_EQ(w->StatusBar1->currentMessage(), QStringLiteral("この曲はレイアウトできませんでした。"));
    dialogs.print = PrintChoice{1, 1, false};
    dialogs.bitmap = songs + "page.png";
    dialogs.width = QStringLiteral("100");
    // Neither the print nor the export has a page: each says so, and why.
    boxes.clear();
    EXPECT_FALSE(w->PrintButtonClick(0));
    EXPECT_FALSE(w->bmpBtnClick());
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(Shown(0), "印刷するページがありません。この曲はレイアウトできませんでした。");
    EXPECT_EQ(Shown(1), "保存するページがありません。この曲はレイアウトできませんでした。");
    EXPECT_TRUE(dialogs.printCounts.empty());
    EXPECT_TRUE(dialogs.proposedBitmap.empty()); // no dialog was shown for nothing
    EXPECT_FALSE(std::filesystem::exists(songs + "song.pdf"));
    EXPECT_FALSE(std::filesystem::exists(songs + "page.png"));
    w->PageUp->click();
    // Once the song can be laid out, refreshing shows it.
    g_refuse = false;
    editor->RefreshChildren();
    EXPECT_EQ(w->PageCount(), 3);
    EXPECT_EQ(w->CurrentPage(), 1);
}

TEST_F(Score, BitmapExportAtTheChosenWidth)
{
    TStuffChild* w = OpenSong();
    ASSERT_NE(w, nullptr);
    w->PageUp->click();
    const QImage& page = w->PageImage();

    dialogs.bitmap = songs + "page.png";
    dialogs.width = QStringLiteral(" 300 ");
    ASSERT_TRUE(w->bmpBtnClick());
    EXPECT_EQ(dialogs.proposedBitmap, songs + "song.bmp");
    EXPECT_EQ(dialogs.offeredWidth, page.width());
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(songs + "page.png"), "PNG"));
    EXPECT_EQ(png.width(), 300);
    EXPECT_EQ(png.height(), page.height() * 300 / page.width());
    EXPECT_TRUE(Dark(png, 2, (400 * png.height()) / w->Engine()->GetPageHeight())); // page 2 is drawn

    dialogs.bitmap = songs + "page.bmp";
    dialogs.width = QStringLiteral("120");
    ASSERT_TRUE(w->bmpBtnClick());
    QImage bmp;
    ASSERT_TRUE(bmp.load(QString::fromStdString(songs + "page.bmp"), "BMP"));
    EXPECT_EQ(bmp.width(), 120);

    // A width that is no number or out of range saves nothing.
    for (const char* bad : {"abc", "0", "-5", "16385", "12.5", ""}) {
        boxes.clear();
        dialogs.bitmap = songs + "bad.png";
        dialogs.width = QString::fromLatin1(bad);
        EXPECT_FALSE(w->bmpBtnClick()) << bad;
        EXPECT_FALSE(std::filesystem::exists(songs + "bad.png")) << bad;
        ASSERT_EQ(boxes.shown().size(), 1u) << bad;
        EXPECT_NE(Shown(0).find("16384"), std::string::npos);
    }
    // Cancelled dialogs save nothing either.
    dialogs.width.reset();
    EXPECT_FALSE(w->bmpBtnClick());
    dialogs.bitmap.reset();
    EXPECT_FALSE(w->bmpBtnClick());
}

TEST(ExportSizeTable, Cases)
{
    struct Case {
        const char* typed;
        int w, h;
        std::optional<QSize> size;
    } cases[] = {
        {"400", 800, 1131, QSize(400, 565)},
        {"1", 800, 1131, QSize(1, 1)},
        {"16384", 800, 1131, QSize(16384, 23162)},
        {"16384", 800, 1700, std::nullopt}, // the height would pass 32768
        {"16384", 1131, 800, QSize(16384, 11589)},
        {"1", 1131, 800, std::nullopt},     // a height of 0
        {"0", 800, 1131, std::nullopt},
        {"x1", 800, 1131, std::nullopt},
        {"400", 0, 1131, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportSize(QString::fromLatin1(c.typed), c.w, c.h), c.size) << c.typed << " " << c.w;
}

TEST(PdfPathTable, Cases)
{
    EXPECT_EQ(platform::PdfPathFor("/m/song.mid"), "/m/song.pdf");
    EXPECT_EQ(platform::PdfPathFor("/m/song.midi"), "/m/song.pdf");
    EXPECT_EQ(platform::PdfPathFor("/m/song"), "/m/song.pdf");
    EXPECT_EQ(platform::PdfPathFor("/m.d/song"), "/m.d/song.pdf");
    EXPECT_EQ(platform::PdfPathFor("/m/.hidden"), "/m/.hidden.pdf");
    EXPECT_EQ(platform::PdfPathFor("/m/song.pdf"), "/m/song.pdf.pdf");
}

TEST(PrintPdfName, EachExtentHasANameOfItsOwn)
{
    struct Case {
        PrintExtent extent;
        const char* pdf;
    } cases[] = {
        {{0, false, 1, 5, 5}, "/m/song.pdf"},
        {{0, false, 2, 4, 5}, "/m/song-p2-4.pdf"},
        {{0, false, 5, 5, 5}, "/m/song-p5.pdf"},
        {{0, true, 1, 5, 5}, "/m/song-parts.pdf"},
        {{3, false, 1, 2, 2}, "/m/song-track3.pdf"},
        {{3, false, 2, 2, 2}, "/m/song-track3-p2.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintPdfName("/m/song.mid", c.extent), c.pdf);
    EXPECT_EQ(PrintPdfName("/m.d/song", {0, true, 1, 1, 1}), "/m.d/song-parts.pdf");
}

TEST_F(Score, AScoreOfOneTrackPrintsBesideTheFullScore)
{
    TStuffChild* full = OpenSong();
    ASSERT_NE(full, nullptr);
    ASSERT_TRUE(full->printWithoutDialog());
    TStuffChild* track = OpenTrack(2);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(track->printWithoutDialog());
    EXPECT_EQ(PdfPages(songs + "song-track2.pdf"), track->PageCount());
    EXPECT_EQ(PdfPages(songs + "song.pdf"), full->PageCount()) << "the full score's PDF stays";
}

// ---------------------------------------------------------------------------
// The master settings text

TEST_F(Score, AChangedFullScoreTextReachesTheOtherWindowsAndIsSavedOnAnswer)
{
    TStuffChild* full = OpenSong();
    ASSERT_NE(full, nullptr);
    TStuffChild* track = OpenTrack(2);
    ASSERT_NE(track, nullptr);
    SVXMASTER* m = Master();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->textPath, songs + "song.TXT"); // no text file yet
    EXPECT_EQ(m->GetText(), nullptr);

    // A lyric typed in the full score: the edit state with commit.
    editor->BaseImage->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(full->parentWidget()));
    full->Engine()->GetMidiText()->SetWords(1, 0, "la");
    full->SetEditState(true, true);
    ASSERT_NE(m->GetText(), nullptr);
    EXPECT_TRUE(m->modified);
    EXPECT_FALSE(full->Engine()->GetMidiText()->IsModified());
    EXPECT_NE(std::string(m->GetText()).find("la"), std::string::npos);
    EXPECT_TRUE(track->ReloadPending());
    EXPECT_FALSE(full->ReloadPending());
    // Activated, the track's window takes the master text and lays itself out.
    g_drawn.clear();
    editor->BaseImage->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(track->parentWidget()));
    EXPECT_FALSE(track->ReloadPending());
    EXPECT_FALSE(g_drawn.empty());
    ASSERT_NE(track->Engine()->GetMidiText()->GetText(), nullptr);
    EXPECT_STREQ(track->Engine()->GetMidiText()->GetText(), m->GetText());

    // A change not yet handed over reaches the master when the full score
    // loses the focus.
    editor->BaseImage->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(full->parentWidget()));
    full->Engine()->GetMidiText()->SetWords(2, 1, "lu");
    full->Engine()->GetMidiText()->SetModified(1);
    editor->BaseImage->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(track->parentWidget()));
    EXPECT_NE(std::string(m->GetText()).find("lu"), std::string::npos);

    // Closing the program asks once, naming the file, while the program
    // can still stay open; No leaves no file.
    const std::string text = m->GetText();
    boxes.answer(platform::MsgAnswer::No);
    editor->close();
    editor.reset();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kAskSaveMaster + std::string("\n\n") + songs + "song.TXT");
    EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown()[0].caption), songs + "song.TXT");
    EXPECT_EQ(boxes.shown()[0].buttons, platform::MsgButtons::YesNoCancel);
    EXPECT_FALSE(std::filesystem::exists(songs + "song.TXT"));
    EXPECT_EQ(Master(), nullptr);

    // Yes writes the text's bytes, nothing more.
    boxes.clear();
    full = OpenSong();
    ASSERT_NE(full, nullptr);
    full->Engine()->GetMidiText()->SetWords(1, 0, "la");
    full->SetEditState(true, true);
    const std::string saved = Master()->GetText();
    boxes.answer(platform::MsgAnswer::Yes);
    editor->close();
    editor.reset();
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(ReadFile(songs + "song.TXT"), saved);
}

TEST_F(Score, CancelAtTheSettingsTextQuestionKeepsEverythingOpen)
{
    TStuffChild* full = OpenSong();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(OpenTrack(2), nullptr);
    // A lyric typed and not yet handed over: the question still comes.
    full->Engine()->GetMidiText()->SetWords(1, 0, "la");
    full->Engine()->GetMidiText()->SetModified(1);

    // Closing the program: Cancel keeps the program, its windows and the
    // changed text.
    boxes.answer(platform::MsgAnswer::Cancel);
    EXPECT_FALSE(editor->close());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].buttons, platform::MsgButtons::YesNoCancel);
    EXPECT_NE(Shown(0).find(songs + "song.TXT"), std::string::npos) << Shown(0);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Children().size(), 2u);
    ASSERT_NE(Master(), nullptr);
    EXPECT_TRUE(Master()->modified);
    EXPECT_NE(std::string(Master()->GetText()).find("la"), std::string::npos);

    // Opening another song: Cancel keeps this one.
    const std::string other = songs + "other.mid";
    apptest::WriteBytes(other, apptest::SongBytes(2));
    boxes.answer(platform::MsgAnswer::Cancel);
    apptest::OpenThroughMenu(*editor, chooser, other);
    EXPECT_EQ(editor->CurrentFileName(), song);
    EXPECT_EQ(editor->Children().size(), 2u);
    EXPECT_TRUE(Master()->modified);

    // Yes saves it, and the program ends without asking again.
    boxes.clear();
    boxes.answer(platform::MsgAnswer::Yes);
    EXPECT_TRUE(editor->close());
    editor.reset();
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(ReadFile(songs + "song.TXT").find("la"), std::string::npos);
}

TEST_F(Score, ATracksChangedTextAsksWhenItsWindowCloses)
{
    ASSERT_NE(OpenSong(), nullptr);
    TStuffChild* track = OpenTrack(1);
    ASSERT_NE(track, nullptr);
    track->Engine()->GetMidiText()->SetChordName(1, 2, "Am7");
    track->SetEditState(true, true);
    EXPECT_FALSE(Master()->modified); // only the full score hands its text over
    boxes.answer(platform::MsgAnswer::Yes);
    track->parentWidget()->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kAskSaveText + std::string("\n\n") + songs + "song.TXT");
    EXPECT_NE(ReadFile(songs + "song.TXT").find("Am7"), std::string::npos);
    EXPECT_EQ(editor->Children().size(), 1u);
}

TEST_F(Score, AFailedMasterWriteIsReportedAndLeavesTheFile)
{
    TStuffChild* full = OpenSong();
    ASSERT_NE(full, nullptr);
    // The text path is a folder: it cannot be replaced.
    std::filesystem::create_directory(songs + "song.TXT");
    full->Engine()->GetMidiText()->SetWords(1, 0, "la");
    full->SetEditState(true, true);
    boxes.answer(platform::MsgAnswer::Yes);
    EXPECT_FALSE(editor->close()) << "a text that could not be saved keeps the program open";
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(Shown(1).find("保存できませんでした"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(songs + "song.TXT"));
    ASSERT_NE(Master(), nullptr);
    EXPECT_TRUE(Master()->modified);
    // Asked again, No lets it go.
    boxes.answer(platform::MsgAnswer::No);
    EXPECT_TRUE(editor->close());
    editor.reset();
    EXPECT_EQ(boxes.shown().size(), 3u);
    EXPECT_TRUE(std::filesystem::is_directory(songs + "song.TXT"));
    EXPECT_EQ(Master(), nullptr);
}

TEST(MasterSettings, TextShownWindowAndKeptSettings)
{
    std::vector<int> invalidated;
    SVXMASTER m("/m/song.mid", [] { return std::vector<uint8_t>{'M', 'T'}; },
                [&](int tag) { invalidated.push_back(tag); });
    EXPECT_EQ(m.ImageSize(), 2);
    m.SetText(0, nullptr);
    EXPECT_EQ(m.GetText(), nullptr);
    EXPECT_FALSE(m.modified);
    EXPECT_TRUE(invalidated.empty());
    m.SetText(0, "TITLE x");
    EXPECT_STREQ(m.GetText(), "TITLE x");
    EXPECT_TRUE(m.modified);
    EXPECT_EQ(invalidated, std::vector<int>{0});

    EXPECT_TRUE(m.IsShown(0) && m.IsShown(3));
    m.settings.reduction = 80;
    m.SaveSettings(3);
    EXPECT_FALSE(m.IsShown(0));
    EXPECT_TRUE(m.IsShown(3));
    m.settings.reduction = 40;
    m.RestoreSettings();
    EXPECT_EQ(m.settings.reduction, 80);
    EXPECT_TRUE(m.IsShown(0));
}

TEST_F(Score, KaraokeViewGivesBackFontsReductionAndSwitch)
{
    TStuffChild* full = OpenSong();
    ASSERT_NE(full, nullptr);
    TStuffChild* track = OpenTrack(1);
    ASSERT_NE(track, nullptr);
    SVX_ENGN* e = full->Engine();
    NMidiText* model = e->GetMidiText();
    Master()->settings.reduction = 90;
    full->RefreshSong();
    ASSERT_EQ(e->reduction, 90);
    const int dpi360 = e->Get360dpi();
    int points[kScoreFonts + 1] = {};
    for (int k = 1; k <= kScoreFonts; ++k)
        points[k] = e->fonts[k]->GetPoint();

    QImage screen(640, 480, QImage::Format_RGB32);
    auto dc = platform::QtDeviceContext::ForImage(screen);
    g_drawn.clear();
    full->beginKaraokeView(dc.get());
    EXPECT_FALSE(g_drawn.empty()); // shown once at the karaoke size
    EXPECT_FALSE(Master()->IsShown(1));
    EXPECT_EQ(e->keptReduction, 90);
    EXPECT_EQ(e->Get360dpi(), 0);
    EXPECT_EQ(e->GetDeviceWidth(), 640);
    for (int k = 1; k <= kScoreFonts; ++k)
        EXPECT_EQ(e->fonts[k]->GetPoint(), points[k] * 2) << k;
    // The other windows stand still meanwhile.
    g_drawn.clear();
    track->RefreshSong();
    EXPECT_TRUE(g_drawn.empty());

    full->endKaraokeView();
    EXPECT_TRUE(Master()->IsShown(1));
    EXPECT_EQ(Master()->settings.reduction, 90);
    EXPECT_EQ(e->reduction, 90);
    EXPECT_EQ(model, e->GetMidiText());
    EXPECT_EQ(e->Get360dpi(), dpi360);
    EXPECT_NE(e->GetDeviceWidth(), 640);
    for (int k = 1; k <= kScoreFonts; ++k)
        EXPECT_EQ(e->fonts[k]->GetPoint(), points[k]) << k;
}

} // namespace

namespace {

// Accepts (or rejects) the next modal dialog once it is up.
void AnswerNextDialog(bool accept, QString typed = {})
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, accept, typed] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        if (auto* input = qobject_cast<QInputDialog*>(d); input && !typed.isNull())
            input->setTextValue(typed);
        accept ? d->accept() : d->reject();
    });
    timer->start();
}

TEST(StandardDialogs, PrintDialogOffersEveryPageAndTheWidthBoxTheImageWidth)
{
    testutil::EnsureQtApplication();
    platform::SetPrinterInstalledForTest(false);
    StuffDialogs dialogs;
    QPrinter printer(QPrinter::HighResolution);
    platform::SetupPrinter(printer, "/tmp/none.pdf");
    PrintChoice choice{7, 7, true};
    AnswerNextDialog(true);
    ASSERT_TRUE(dialogs.Print(nullptr, printer, 5, choice));
    EXPECT_EQ(choice.from, 1);
    EXPECT_EQ(choice.to, 5);
    EXPECT_FALSE(choice.selection);
    AnswerNextDialog(false);
    EXPECT_FALSE(dialogs.Print(nullptr, printer, 5, choice));

    AnswerNextDialog(true);
    EXPECT_EQ(dialogs.AskWidth(nullptr, 793), QStringLiteral("793"));
    AnswerNextDialog(true, QStringLiteral("1200"));
    EXPECT_EQ(dialogs.AskWidth(nullptr, 793), QStringLiteral("1200"));
    AnswerNextDialog(false);
    EXPECT_EQ(dialogs.AskWidth(nullptr, 793), std::nullopt);
    platform::SetPrinterInstalledForTest(std::nullopt);
}

} // namespace
