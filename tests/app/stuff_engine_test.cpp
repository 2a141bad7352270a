// The score window with the real engine: a sample song's full score shows
// page 1, a longer song turns its pages, a track's window lays out its own
// row, the command line's print writes as many PDF pages as the layout has,
// and part scores print. With SVX_SCREENSHOT set to a file name, the first
// test also saves a picture of the main window with the full score.
#include "appfixture.h"

#include "app/children/score/stuff.h"
#include "app/children/score/svxmaster.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtprinter.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

namespace {

int PdfPageCount(const std::string& path)
{
    const std::string pdf = testutil::ReadFile(path);
    static const std::regex page("/Type\\s*/Page(?!s)");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

// Dark pixels of the page image.
int DarkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

// A melody and a bass line in eighths and quarters over `measures` bars of
// 4/4 at division 480.
smfbuild::Bytes LongSong(int measures)
{
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4).key(0, 0, false);
    smfbuild::Track melody;
    melody.name("Melody");
    smfbuild::Track bass;
    bass.name("Bass");
    for (int m = 0; m < measures; ++m) {
        for (int k = 0; k < 8; ++k)
            melody.note(m * 1920 + k * 240, 0, 67 + (m + k) % 7, 90, 240);
        for (int k = 0; k < 4; ++k)
            bass.note(m * 1920 + k * 480, 1, 43 + (m + k) % 5, 80, 480);
    }
    return smfbuild::File(1, 480, {conductor, melody, bass});
}

class ScoreEngine : public apptest::ScoreWindowTest {
protected:
    TStuffChild* Open(const std::string& path) { return apptest::ShowAndOpenScore(Editor(), chooser, path); }

    // Prints `song` as the command line does; the exit code.
    int PrintFromCommandLine(const std::string& song)
    {
        editor.reset();
        FreeMaster();
        TSmfEditor& p = Editor({"/P", song});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const int code = p.ExitCode();
        editor.reset();
        // The print asked the application to end: a loop that runs and
        // ends takes that request away.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        return code;
    }

    // Prints `song` from the command line with `text` as its settings text,
    // which no layout can use: the print fails and writes no PDF; what the
    // message boxes told, a line each.
    std::string RefusedPrintTells(const std::string& song, const std::string& text)
    {
        testutil::WriteFile(songs + "song.txt", platform::Utf8ToCp932(text));
        boxes.clear();
        std::filesystem::remove(songs + "song.pdf");
        EXPECT_NE(PrintFromCommandLine(song), 0);
        EXPECT_FALSE(std::filesystem::exists(songs + "song.pdf"));
        std::string told;
        for (const auto& b : boxes.shown())
            told += platform::Cp932ToUtf8(b.text) + "\n";
        return told;
    }
};

TEST_F(ScoreEngine, ASampleSongShowsPageOne)
{
    const std::string song = songs + "amazing-grace.mid";
    std::filesystem::copy_file(testutil::SourcePath("sample/03-amazing-grace.mid"), song);
    TStuffChild* w = Open(song);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_GE(w->PageCount(), 1);
    EXPECT_EQ(w->CurrentPage(), 1);
    EXPECT_TRUE(w->pageCombo->itemText(0).startsWith(QStringLiteral("p.1 第 1 ～ ")));
    EXPECT_GT(DarkPixels(w->PageImage()), 500);
    if (const char* shot = std::getenv("SVX_SCREENSHOT")) {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        editor->grab().save(QString::fromLocal8Bit(shot), "PNG");
    }
}

TEST_F(ScoreEngine, EachScoreWindowsEngineHasTheProgramsSettingsAndMusicFont)
{
    const std::string song = songs + "song.mid";
    apptest::WriteBytes(song, LongSong(8));
    SvxFontManager programFont;
    TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
    o.musicFont = &programFont;
    editor = std::make_unique<TSmfEditor>(o);
    TStuffChild* full = apptest::ShowAndOpenScore(*editor, chooser, song);
    ASSERT_NE(full, nullptr);
    TStuffChild* bass = apptest::OpenTrackScore(*editor, 2);
    ASSERT_NE(bass, nullptr);
    for (TStuffChild* w : {full, bass}) {
        EXPECT_EQ(w->Engine()->musicFont, &programFont) << w->Tag;
        EXPECT_EQ(&w->Engine()->Settings(), &home.settings()) << w->Tag;
    }
    editor.reset(); // before the font it was handed
}

TEST_F(ScoreEngine, ALongSongTurnsItsPagesAndPrintsEveryOne)
{
    const std::string song = songs + "long.mid";
    apptest::WriteBytes(song, LongSong(96));
    TStuffChild* w = Open(song);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(boxes.shown().empty());
    const int pages = w->PageCount();
    ASSERT_GE(pages, 2);
    EXPECT_EQ(pages, w->Engine()->GetPageCount());
    const QImage first = w->PageImage();
    w->PageUp->click();
    EXPECT_EQ(w->CurrentPage(), 2);
    EXPECT_NE(w->PageImage(), first);
    EXPECT_GT(DarkPixels(w->PageImage()), 500);
    // The page's measures are the selection; a tick on the last page finds it.
    int32_t start = -1, end = -1;
    editor->GetSelection(&start, &end);
    const int firstMeasure = w->pageCombo->itemText(1).section(QLatin1Char(' '), 2, 2).toInt();
    EXPECT_EQ(start, (firstMeasure - 1) * 1920);
    EXPECT_GT(end, start);
    EXPECT_EQ(w->PageOfTick(95 * 1920), pages);
    EXPECT_EQ(w->PageOfTick(0), 1);

    // A track's window lays out its own row: fewer pages than the full score.
    TStuffChild* bass = apptest::OpenTrackScore(*editor, 2);
    ASSERT_NE(bass, nullptr);
    EXPECT_GE(bass->PageCount(), 1);
    EXPECT_LT(bass->PageCount(), pages);

    // The command line's print: as many PDF pages as the layout has.
    editor.reset();
    FreeMaster();
    TSmfEditor& p = Editor({"/P", song});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_EQ(PdfPageCount(songs + "long.pdf"), pages);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST_F(ScoreEngine, TheCommandLinePrintOfADamagedFilePrintsWhatCanBeReadOrFails)
{
    const smfbuild::Bytes whole = LongSong(4);
    smfbuild::Bytes foreign = whole;
    foreign.insert(foreign.begin() + 14, {'J', 'U', 'N', 'K', 0, 0, 0, 2, 7, 7});
    smfbuild::Bytes random(whole.begin(), whole.begin() + 14);
    uint32_t x = 99;
    for (int i = 0; i < 2 << 20; ++i) {
        x = x * 1103515245 + 12345;
        random.push_back(static_cast<uint8_t>(x >> 24));
    }
    random[14] = 0x9C;
    struct Case {
        const char* name;
        smfbuild::Bytes bytes;
        int exitCode; // 3: printed, without parts of the file (said)
        const char* told; // part of the message (UTF-8); null: none
    } cases[] = {
        {"whole", whole, 0, nullptr},
        {"cut", smfbuild::Bytes(whole.begin(), whole.end() - 1), 3, "ファイルの終わりで切れています"},
        {"foreign", foreign, 0, nullptr},
        {"random", random, 1, "MIDI のデータではありません"},
        {"header", smfbuild::Bytes(whole.begin(), whole.begin() + 14), 1, "読めたのは 0 トラックです"},
    };
    int pages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = songs + c.name + ".mid";
        apptest::WriteBytes(song, c.bytes);
        editor.reset();
        FreeMaster();
        boxes.clear();
        TSmfEditor& p = Editor({"/P", song});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(p.ExitCode(), c.exitCode);
        int notes = 0;
        for (const TTRACK* t = p.Song() ? p.Song()->tracks : nullptr; t; t = t->next)
            for (const TEVENT* e = t->events; e; e = e->next)
                notes += e->IsNoteStart() ? 1 : 0;
        const bool printed = c.exitCode != 1;
        EXPECT_EQ(notes, printed ? 4 * 12 : 0);
        std::string texts; // besides the one that says where the PDF went
        for (const auto& b : boxes.shown())
            if (platform::Cp932ToUtf8(b.text).find("PDF") == std::string::npos)
                texts += platform::Cp932ToUtf8(b.text) + "\n";
        if (c.told)
            EXPECT_NE(texts.find(c.told), std::string::npos) << texts;
        else
            EXPECT_TRUE(texts.empty()) << texts;
        const std::string pdf = songs + c.name + ".pdf";
        if (!printed) {
            EXPECT_FALSE(std::filesystem::exists(pdf)) << "nothing printed";
        } else if (pages == 0) {
            pages = PdfPageCount(pdf);
            EXPECT_GE(pages, 1);
        } else {
            EXPECT_EQ(PdfPageCount(pdf), pages) << "every note read";
        }
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
}

// The score lays out at most 64 tracks: a song of more, read whole by the
// program, is printed without the rest, said, and the print exits 3.
TEST_F(ScoreEngine, TheCommandLinePrintOfASongOfMoreTracksThanAScoreHoldsSaysSo)
{
    std::vector<smfbuild::Track> tracks(70);
    for (smfbuild::Track& t : tracks)
        t.note(0, 0, 60, 100, 480);
    const std::string song = songs + "many.mid";
    apptest::WriteBytes(song, smfbuild::File(1, 480, tracks));
    TSmfEditor& p = Editor({"/P", song});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(p.ExitCode(), 3);
    // Said once, in the program's words.
    int said = 0;
    for (const auto& b : boxes.shown())
        said += platform::Cp932ToUtf8(b.text) ==
                "この MIDI ファイルには 70 トラックあります。読むのは最初の 64 トラックだけです。";
    EXPECT_EQ(said, 1);
    EXPECT_GE(PdfPageCount(songs + "many.pdf"), 1);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST_F(ScoreEngine, PartScoresPrintEachPartAndTheScreenShowsTheFullScoreAgain)
{
    const std::string song = songs + "long.mid";
    apptest::WriteBytes(song, LongSong(24));
    TStuffChild* w = Open(song);
    ASSERT_NE(w, nullptr);
    const int pages = w->PageCount();
    NMidiText* model = w->Engine()->GetMidiText();
    ASSERT_NE(model, nullptr);
    for (int row : {0, 1}) {
        RowMask mask{};
        mask.set(row);
        model->SetPart(-1, &mask);
    }
    w->Engine()->stages.WriteMidiText(model, 0); // the parts go into the text
    w->SetEditState(true, false);
    w->EndEdit();
    EXPECT_FALSE(w->PartBtn->isHidden());
    class Accept : public StuffDialogs {
    public:
        bool Print(QWidget*, QPrinter&, int, PrintChoice&) override { return true; }
    } accept;
    TStuffChild::SetDialogs(&accept);
    const bool printed = w->PrintButtonClick(1);
    TStuffChild::SetDialogs(nullptr);
    ASSERT_TRUE(printed);
    EXPECT_GE(PdfPageCount(songs + "long-parts.pdf"), 2);
    EXPECT_EQ(w->StatusBar1->currentMessage(), QStringLiteral("パート譜印刷：完了"));
    EXPECT_TRUE(w->Engine()->rowMask.empty());
    EXPECT_EQ(w->PageCount(), pages);
}

TEST_F(ScoreEngine, ATracksWindowShowsItsOwnRowAfterTracksOfAnotherFileWereAdded)
{
    // The song the tracks are added from: a conductor without notes, a
    // voice and a bass.
    smfbuild::Track conductor, voice, bass;
    conductor.name("Other").tempoBpm(0, 100).meter(0, 3, 4);
    voice.name("Voice");
    bass.name("Bass");
    for (int k = 0; k < 6; ++k) {
        voice.note(k * 480, 0, 67 + k % 3, 90, 480);
        bass.note(k * 480, 1, 43 + k % 2, 80, 480);
    }
    const std::string added = songs + "added.mid";
    apptest::WriteBytes(added, smfbuild::File(1, 480, {conductor, voice, bass}));
    smfbuild::Track melody, head;
    melody.name("Melody").meter(0, 4, 4);
    head.name("Head").meter(0, 4, 4);
    for (int k = 0; k < 8; ++k)
        melody.note(k * 480, 0, 60 + k, 100, 480);
    struct Case {
        const char* name;
        smfbuild::Bytes song;
        bool masterText; // the full score handed its text over before the add
        int firstAdded;  // the track-list entry of "Other"
        bool otherHasRow;
    } cases[] = {
        // The first track holds the notes: the text model's records are one
        // ahead of the track list; "Other" has no notes and so no row.
        {"format 0, no text", smfbuild::File(0, 480, {melody}), false, 1, false},
        // The text knows two tracks: the added ones are on the rows the
        // layout gives tracks without a line ("Other" too: an empty staff).
        {"format 1, a text from before", smfbuild::File(1, 480, {head, melody}), true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.reset();
        FreeMaster();
        const std::string song = songs + "base.mid";
        apptest::WriteBytes(song, c.song);
        TStuffChild* full = Open(song);
        ASSERT_NE(full, nullptr);
        if (c.masterText) {
            full->SetEditState(true, true);
            full->EndEdit();
            ASSERT_NE(Master()->GetText(), nullptr);
        }
        chooser.answers.push_back(added);
        editor->Item("FileAddItem")->trigger();
        ASSERT_EQ(editor->ListBox1->count(), c.firstAdded + 3);
        // Each window lays out its own track alone ("Other", "Voice", "Bass").
        for (int tag = c.firstAdded; tag < c.firstAdded + 3; ++tag) {
            TStuffChild* w = apptest::OpenTrackScore(*editor, tag);
            ASSERT_NE(w, nullptr);
            const bool ownRow = tag != c.firstAdded || c.otherHasRow;
            EXPECT_EQ(apptest::TracksOnStaves(w->Engine()), ownRow ? std::vector<int>{tag} : std::vector<int>{})
                << "track " << tag;
            EXPECT_EQ(w->ShowsNoStaff(), !ownRow) << "track " << tag;
            EXPECT_GE(w->PageCount(), 1);
        }
    }
    EXPECT_TRUE(boxes.shown().empty());
}

// A window whose page shows no staff (a track without notes, a song whose
// every track was deleted) has nothing to print or export: each says why,
// asks nothing and writes no file. The bar says it too.
TEST_F(ScoreEngine, APrintOrExportOfAWindowWithoutStavesSaysWhyAndWritesNothing)
{
    apptest::ScriptedDialogs dialogs;
    dialogs.print = PrintChoice{1, 1, false};
    dialogs.bitmap = songs + "page.png";
    dialogs.width = QStringLiteral("300");
    TStuffChild::SetDialogs(&dialogs);
    struct Unset {
        ~Unset() { TStuffChild::SetDialogs(nullptr); }
    } unset;
    smfbuild::Track conductor, melody, empty;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    melody.name("Melody").note(0, 0, 67, 90, 960);
    empty.name("Empty").program(0, 1, 40);
    const std::string song = songs + "song.mid";
    apptest::WriteBytes(song, smfbuild::File(1, 480, {conductor, melody, empty}));
    struct Case {
        const char* what;
        std::function<TStuffChild*()> window;
        QString why;
    } cases[] = {
        {"a track without notes", [&] { return apptest::OpenTrackScore(*editor, 2); }, TStuffChild::NoStaffText()},
        {"every track deleted",
         [&] {
             while (editor->ListBox1->count() > 0) {
                 editor->ListBox1->setCurrentRow(0);
                 editor->Delete1Click();
             }
             return apptest::ScoreWindow(*editor, 0);
         },
         TStuffChild::SongWithoutTracksText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.reset();
        FreeMaster();
        ASSERT_NE(Open(song), nullptr);
        TStuffChild* w = c.window();
        ASSERT_NE(w, nullptr);
        boxes.clear();
        dialogs.printCounts.clear();
        dialogs.proposedBitmap.clear();
        EXPECT_FALSE(w->PrintButtonClick(0));
        EXPECT_EQ(w->StatusBar1->currentMessage(), c.why);
        EXPECT_FALSE(w->bmpBtnClick());
        EXPECT_EQ(w->StatusBar1->currentMessage(), c.why);
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown()[0].text), "印刷するページがありません。" + c.why.toStdString());
        EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown()[1].text), "保存するページがありません。" + c.why.toStdString());
        EXPECT_TRUE(dialogs.printCounts.empty());
        EXPECT_TRUE(dialogs.proposedBitmap.empty());
        EXPECT_FALSE(std::filesystem::exists(songs + "song.pdf"));
        EXPECT_FALSE(std::filesystem::exists(songs + "song-track2.pdf"));
        EXPECT_FALSE(std::filesystem::exists(songs + "page.png"));
    }
}

} // namespace

TEST_F(ScoreEngine, ASongThatOnlyFitsSmallerChangesNoLaterPrint)
{
    const std::string plain = songs + "plain.mid";
    const std::string wide = songs + "wide.mid";
    apptest::WriteBytes(plain, LongSong(24));
    // Forty staves of eight bars: taller than a page at the reduction set,
    // the song fits only smaller.
    apptest::WriteBytes(wide, apptest::SongBytes(41, 8 * 1920));
    const int reduction = GetIniInt(home.settings(), INI_REDUCTION);

    // The wide song is laid out smaller than the reduction set; the record
    // every later layout starts from keeps the reduction set.
    TStuffChild* w = Open(wide);
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->PageCount(), 1);
    EXPECT_LT(w->Engine()->GetReduction(), reduction) << "the wide song fits only smaller";
    EXPECT_EQ(Master()->settings.reduction, reduction);
    ASSERT_TRUE(w->printWithoutDialog());
    EXPECT_EQ(Master()->settings.reduction, reduction);
    // Closed as the user closes the program: the settings keep the reduction.
    boxes.answer(platform::MsgAnswer::No);
    editor->close();
    editor.reset();
    FreeMaster();
    EXPECT_EQ(GetIniInt(home.settings(), INI_REDUCTION), reduction);

    // Printed from the command line before and after the wide song, the
    // plain song has the same pages.
    ASSERT_EQ(PrintFromCommandLine(plain), 0);
    const int pages = PdfPageCount(songs + "plain.pdf");
    ASSERT_GE(pages, 2);
    ASSERT_EQ(PrintFromCommandLine(wide), 0);
    ASSERT_EQ(PrintFromCommandLine(plain), 0);
    EXPECT_EQ(PdfPageCount(songs + "plain.pdf"), pages);
    EXPECT_EQ(GetIniInt(home.settings(), INI_REDUCTION), reduction);
}

TEST_F(ScoreEngine, SettingsOutOfRangeAreHeldToWhatTheDialogOffersOrNamed)
{
    const std::string song = songs + "song.mid";
    apptest::WriteBytes(song, LongSong(8));
    // Values no dialog would store: the song still prints.
    const struct {
        const char* what;
        int row;
        int value;
    } read[] = {
        {"a reduction of 0", INI_REDUCTION, 0},
        {"a reduction below 0", INI_REDUCTION, -40},
        {"a negative margin", INI_LEFT_MARGIN, -5000},
        {"a margin wider than the page", INI_RIGHT_MARGIN, 2000000000},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.what);
        PutIniInt(home.settings(), c.row, c.value);
        boxes.clear();
        std::filesystem::remove(songs + "song.pdf");
        EXPECT_EQ(PrintFromCommandLine(song), 0);
        EXPECT_GE(PdfPageCount(songs + "song.pdf"), 1);
        EXPECT_EQ(GetIniInt(home.settings(), c.row), c.value) << "a print from the command line writes no setting";
        PutIniInt(home.settings(), c.row, c.row == INI_REDUCTION ? 100 : 0);
    }

    // A settings text of the song's own that no layout can use: nothing is
    // printed, and the message names the value.
    const struct {
        const char* line;
        const char* named;
    } texts[] = {
        {"縮小倍率 0", "縮小倍率が 0%"},
        {"上余白 2000000000", "上下の余白"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.line);
        const std::string told = RefusedPrintTells(song, std::string(t.line) + "\r\n");
        EXPECT_NE(told.find(t.named), std::string::npos) << told;
    }
}

// Margins that take nearly the whole page made the layout shrink a long
// song onto one page too small to read. Read from the settings file they are
// held to half the page (the file keeps them: a print writes no setting);
// a settings text's are refused, in the window and in print, naming them.
TEST_F(ScoreEngine, MarginsThatWouldShrinkALongSongOntoOnePageAreHeldOrNamed)
{
    const std::string song = songs + "song.mid";
    apptest::WriteBytes(song, LongSong(80));
    ASSERT_EQ(PrintFromCommandLine(song), 0);
    const int pages = PdfPageCount(songs + "song.pdf");
    ASSERT_GE(pages, 3);

    // 1500 layout units are 106 mm at 360 dpi: with both, 212 mm of an A4
    // page's 210.
    for (const auto& [first, second] : {std::pair{INI_LEFT_MARGIN, INI_RIGHT_MARGIN},
                                        std::pair{INI_TOP_MARGIN, INI_BOTTOM_MARGIN}}) {
        SCOPED_TRACE(first);
        PutIniInt(home.settings(), first, 1500);
        PutIniInt(home.settings(), second, 1500);
        std::filesystem::remove(songs + "song.pdf");
        boxes.clear();
        EXPECT_EQ(PrintFromCommandLine(song), 0);
        EXPECT_GE(PdfPageCount(songs + "song.pdf"), pages) << "as many pages or more, never a smear";
        EXPECT_EQ(GetIniInt(home.settings(), first), 1500);
        PutIniInt(home.settings(), first, 100);
        PutIniInt(home.settings(), second, 100);
    }

    const struct {
        const char* lines;
        const char* named;
    } texts[] = {
        {"左余白 1500\r\n右余白 1500\r\n", "左右の余白（左 106 mm・右 106 mm）"},
        {"上余白 2100\r\n下余白 1500\r\n", "上下の余白（上 148 mm・下 106 mm）"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.lines);
        const std::string told = RefusedPrintTells(song, t.lines);
        EXPECT_NE(told.find(t.named), std::string::npos) << told;

        // The window shows no page, and says why.
        FreeMaster();
        TStuffChild* w = Open(song);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->PageCount(), 0);
        EXPECT_NE(w->StatusBar1->currentMessage().toStdString().find(t.named), std::string::npos)
            << w->StatusBar1->currentMessage().toStdString();
        editor.reset();
    }
}

TEST_F(ScoreEngine, ASongNamedInCodePage932PrintsBesideItselfUnderItsOwnName)
{
    const std::string name = "\x83\x65\x83\x58\x83\x67"; // テスト in code page 932
    const std::string song = songs + name + ".mid";
    apptest::WriteBytes(song, LongSong(4));
    ASSERT_EQ(PrintFromCommandLine(song), 0);
    EXPECT_GE(PdfPageCount(songs + name + ".pdf"), 1);
    // Said readably.
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_NE(platform::Cp932ToUtf8(boxes.shown().back().text).find(songs + "テスト.pdf"), std::string::npos)
        << platform::Cp932ToUtf8(boxes.shown().back().text);
}

TEST_F(ScoreEngine, ACommandLinePrintRefusesAFifoAtOnce)
{
    testutil::Fifo fifo(songs + "pipe.mid");
    ASSERT_TRUE(fifo.made());
    EXPECT_NE(PrintFromCommandLine(fifo.path()), 0);
    EXPECT_FALSE(fifo.opened());
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_NE(platform::Cp932ToUtf8(boxes.shown()[0].text).find("FIFO"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(songs + "pipe.pdf"));
}
