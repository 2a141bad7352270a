// The event template window: choosing by status kind, adding, deleting and
// editing templates, writing scorvexw.evt, and the labels the song's events
// take from the templates.
#include "appfixture.h"

#include "app/children/eventlist/eventgridmodel.h"
#include "app/children/eventlist/trackwin.h"
#include "app/dialogs/eventlistwindow.h"
#include "app/widgets/cp932limit.h"
#include "app/widgets/nstringgrid.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStatusBar>

#include <gtest/gtest.h>


namespace {

// Drives the event template window, and then the whole editor, by calling their click and change
// handlers directly, as the widgets' signals would. It checks the template list, the edit boxes,
// the written file and the labels that an open song's events take. TemplateWindow writes the five
// templates below into a temporary folder and loads them into a window built with counting hooks.
// TemplatesInTheProgram opens a two-track song in a full editor, with the same templates in its
// settings folder, so that deletions reach the event grid. Row 1's exact "90 3C" comes before the
// wildcard "9x", and row 3 has an empty comment; several tests depend on both.
const char kTemplates[] =
    "[EVENTS]\r\n"
    "MSGS=5\r\n"
    "FMT1=80\r\nNAME1=Off\r\nCMNT1=note off\r\n"
    "FMT2=90 3C\r\nNAME2=C4\r\nCMNT2=middle c\r\n"
    "FMT3=9x\r\nNAME3=NoteOn\r\nCMNT3=any note\r\n"
    "FMT4=B0 07\r\nNAME4=Volume\r\nCMNT4=\r\n"
    "FMT5=FF 51\r\nNAME5=Tempo\r\nCMNT5=tempo\r\n";

// The list box's lines as plain strings; which template field they hold depends on the radio
// button last clicked.
std::vector<std::string> Entries(const TEventListWindow& w)
{
    return apptest::Lines(*w.ListBox1);
}

class TemplateWindow : public testing::Test {
protected:
    // The hooks only count their calls, so a test can tell whether a deletion relabelled the song
    // and whether "Select and Quit" refreshed the child windows.
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        // With the trailing slash, folder + kTemplateFileName is the template file's path, and the
        // same prefix is handed to TTGDATA.
        folder = dir.path() + "/";
        testutil::WriteFile(folder + kTemplateFileName, kTemplates);
        EventListHooks hooks;
        hooks.relabel = [this] { ++relabels; };
        hooks.refreshChildren = [this] { ++refreshes; };
        window = std::make_unique<TEventListWindow>(hooks);
        window->SetTemplates(std::make_unique<TTGDATA>(folder));
        // The handler is called by hand after checking the button, so the list holds formats
        // before any test begins.
        window->rbFormat->setChecked(true);
        window->rbFormatClick();
    }
    // Picks a status kind by its exact combo text and runs the change handler. A failed ASSERT
    // here ends only this helper, not the calling test.
    void Choose(const char* kind)
    {
        int i = window->ComboBox1->findText(QString::fromLatin1(kind));
        ASSERT_GE(i, 0) << kind;
        window->ComboBox1->setCurrentIndex(i);
        window->ComboBox1Change();
    }
    // The window's own templates, so a check sees each edit as soon as the handler has made it.
    TTGDATA& data() { return *window->Templates(); }

    testutil::TempDir dir;
    std::string folder;
    std::unique_ptr<TEventListWindow> window;
    int relabels = 0;
    int refreshes = 0;
};

TEST_F(TemplateWindow, ShowsTheFieldTheRadioButtonsChoose)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Event List"));
    EXPECT_EQ(window->ComboBox1->count(), 9);
    EXPECT_EQ(window->ComboBox1->itemText(3), QStringLiteral("Bx:Control Chnage"));
    EXPECT_EQ(Entries(*window), (std::vector<std::string>{"80", "90 3C", "9x", "B0 07", "FF 51"}));
    window->rbName->setChecked(true);
    window->rbNameClick();
    EXPECT_EQ(Entries(*window), (std::vector<std::string>{"Off", "C4", "NoteOn", "Volume", "Tempo"}));
    window->rbComment->setChecked(true);
    window->rbCommentClick();
    // Row 3 shows an empty line because CMNT4 is empty in the file.
    EXPECT_EQ(Entries(*window)[3], "");
    // Switching the shown field marks no change.
    EXPECT_FALSE(window->Modified());
}

// Each case first selects row 2, so a kind with no template ("Cx", "F0") must clear the selection
// rather than keep row 2. "9x" lands on row 1 ("90 3C"), the first template in list order that
// starts with 9, ahead of the wildcard "9x" in row 2.
TEST_F(TemplateWindow, AStatusKindSelectsTheFirstTemplateOfThatKind)
{
    struct Case {
        const char* kind;
        int selected;
    } cases[] = {
        {"9x:Note On", 1}, {"8x:Note Off", 0}, {"Bx:Control Chnage", 3}, {"FF:Meta Event", 4},
        {"Cx:Program Change", -1}, {"F0:Exclusive", -1},
    };
    for (const Case& c : cases) {
        window->ListBox1->setCurrentRow(2);
        Choose(c.kind);
        EXPECT_EQ(window->SelectedIndex(), c.selected) << c.kind;
        if (c.selected >= 0) {
            EXPECT_EQ(*window->SelectedFormat(), data().At(c.selected)->format);
            EXPECT_EQ(window->format->text().toStdString(), data().At(c.selected)->format);
            EXPECT_EQ(window->name->text().toStdString(), data().At(c.selected)->name);
        } else {
            EXPECT_EQ(window->SelectedFormat(), nullptr);
        }
    }
    EXPECT_FALSE(window->Modified());
}

TEST_F(TemplateWindow, AddPutsACopyOfTheSelectedTemplateInFrontOfIt)
{
    // The pointer is kept to show that the old object shifts to index 3 while a new copy takes
    // index 2.
    TTONEGENERATOR* third = data().At(2);
    window->ListBox1->setCurrentRow(2);
    window->addClick();
    ASSERT_EQ(data().Count(), 6);
    EXPECT_EQ(data().At(3), third);
    EXPECT_NE(data().At(2), third);
    EXPECT_EQ(data().At(2)->format, "9x");
    EXPECT_EQ(data().At(2)->comment, "any note");
    EXPECT_EQ(window->SelectedIndex(), 2);
    EXPECT_EQ(window->name->text(), QStringLiteral("NoteOn"));
    EXPECT_EQ(Entries(*window)[2], "9x");
    EXPECT_TRUE(window->Modified());
}

TEST_F(TemplateWindow, AddToAnEmptyListMakesAnEmptyTemplate)
{
    testutil::TempDir empty;
    // The empty folder holds no template file, so the window starts with no templates; the boxes
    // are cleared so that the added template has empty fields.
    window->SetTemplates(std::make_unique<TTGDATA>(empty.path() + "/"));
    window->ListBox1->clear();
    for (QLineEdit* e : {window->format, window->name, window->comment})
        e->clear();
    window->addClick();
    ASSERT_EQ(data().Count(), 1);
    EXPECT_EQ(data().first->format, "");
    EXPECT_EQ(window->ListBox1->count(), 1);
    EXPECT_EQ(window->SelectedIndex(), 0);
}

TEST_F(TemplateWindow, AddWithoutASelectionMakesTheTypedTemplateAndSelectsIt)
{
    // A first start: no file, no template, nothing selected; the user types
    // the three fields and presses "&Add".
    testutil::TempDir empty;
    window->SetTemplates(std::make_unique<TTGDATA>(empty.path() + "/"));
    window->ListBox1->clear();
    window->format->setText(QStringLiteral("C0"));
    window->name->setText(QStringLiteral("Program"));
    window->comment->setText(QStringLiteral("any program"));
    EXPECT_FALSE(window->Modified()); // typing alone changes no template
    window->addClick();
    ASSERT_EQ(data().Count(), 1);
    EXPECT_EQ(data().first->format, "C0");
    EXPECT_EQ(data().first->name, "Program");
    EXPECT_EQ(data().first->comment, "any program");
    EXPECT_EQ(Entries(*window), (std::vector<std::string>{"C0"}));
    EXPECT_EQ(window->SelectedIndex(), 0);
    ASSERT_NE(window->SelectedFormat(), nullptr);
    EXPECT_EQ(*window->SelectedFormat(), "C0");
    EXPECT_TRUE(window->Modified());
    // Typing now edits the new template.
    window->comment->setText(QStringLiteral("a program change"));
    EXPECT_EQ(data().first->comment, "a program change");

    // In a list with nothing selected, the typed template goes to the head.
    window->ListBox1->setCurrentRow(-1);
    window->ListBox1->clearSelection();
    window->format->setText(QStringLiteral("B0 07"));
    window->name->setText(QStringLiteral("Volume"));
    window->comment->clear();
    window->addClick();
    ASSERT_EQ(data().Count(), 2);
    // The new template goes to index 0 and pushes "C0" to index 1.
    EXPECT_EQ(Entries(*window), (std::vector<std::string>{"B0 07", "C0"}));
    EXPECT_EQ(window->SelectedIndex(), 0);
    EXPECT_EQ(data().At(1)->name, "Program");
}

TEST_F(TemplateWindow, DeleteTakesOnlyTheSelectedTemplate)
{
    window->ListBox1->setCurrentRow(-1);
    window->ListBox1->clearSelection();
    window->delClick();
    EXPECT_EQ(data().Count(), 5); // nothing selected: nothing deleted
    EXPECT_FALSE(window->Modified());
    EXPECT_EQ(relabels, 0);

    // Deleting row 1 ("90 3C") relabels the song once and marks the change.
    window->ListBox1->setCurrentRow(1);
    window->delClick();
    EXPECT_EQ(Entries(*window), (std::vector<std::string>{"80", "9x", "B0 07", "FF 51"}));
    EXPECT_EQ(window->SelectedIndex(), 1); // now the following template
    EXPECT_EQ(window->format->text(), QStringLiteral("9x"));
    EXPECT_EQ(relabels, 1);
    EXPECT_TRUE(window->Modified());

    // Four templates are left; row 3 is the last, so nothing can be selected after it and the
    // count drops from 5 to 3.
    window->ListBox1->setCurrentRow(3);
    window->delClick(); // the last: nothing follows it
    EXPECT_EQ(window->SelectedIndex(), -1);
    EXPECT_EQ(data().Count(), 3);
}

TEST_F(TemplateWindow, EditsChangeTheTemplateAndTheEntryOnlyWhenShown)
{
    window->ListBox1->setCurrentRow(3);
    // An edit writes straight into the selected template, but the list line changes only when the
    // edited field is the one shown.
    window->name->setText(QStringLiteral("Vol"));
    EXPECT_EQ(data().At(3)->name, "Vol");
    EXPECT_EQ(Entries(*window)[3], "B0 07"); // the list shows formats
    EXPECT_TRUE(window->Modified());
    window->format->setText(QStringLiteral("B0 0B"));
    EXPECT_EQ(Entries(*window)[3], "B0 0B");
    EXPECT_EQ(window->SelectedIndex(), 3);

    // Texts are cut to their fields in code page 932 bytes.
    window->comment->setText(QString(40, QLatin1Char('c')) + QStringLiteral("日本語です"));
    EXPECT_EQ(data().At(3)->comment, std::string(40, 'c') + platform::Utf8ToCp932("日本語"));

    // Without a selection an edit changes nothing.
    window->ListBox1->setCurrentRow(-1);
    window->ListBox1->clearSelection();
    window->name->setText(QStringLiteral("nobody"));
    for (const TTONEGENERATOR* t = data().first; t; t = t->next)
        EXPECT_NE(t->name, "nobody");
}

TEST_F(TemplateWindow, SelectAndQuitWritesOnlyAfterEdits)
{
    std::string path = folder + kTemplateFileName;
    // The appended "; mine" line shows whether the file was rewritten: only an unchanged file
    // still has it.
    testutil::WriteFile(path, std::string(kTemplates) + "; mine\r\n");
    window->show();
    window->selectClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(testutil::ReadFile(path), std::string(kTemplates) + "; mine\r\n"); // untouched
    EXPECT_EQ(refreshes, 0);

    window->ListBox1->setCurrentRow(0);
    window->name->setText(QStringLiteral("NoteOff"));
    window->selectClick();
    EXPECT_FALSE(window->Modified());
    // After an edit the file is rewritten, the change mark is cleared, the refresh hook runs once,
    // and a fresh read of the folder sees the new name.
    EXPECT_NE(testutil::ReadFile(path).find("NAME1=NoteOff\r\n"), std::string::npos);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(TTGDATA(folder).At(0)->name, "NoteOff");
}

TEST_F(TemplateWindow, AFailedWriteIsToldAndTheChangesStayMarked)
{
    std::string path = folder + kTemplateFileName;
    window->ListBox1->setCurrentRow(0);
    window->name->setText(QStringLiteral("NoteOff"));
    platform::ScriptedMessages boxes;
    {
        // While the limit is in force, the rewrite of a file longer than 64 bytes fails. Leaving
        // the scope lifts the limit before the retry below.
        apptest::FileSizeLimit limit(64); // the file is longer: its new text cannot be written
        window->selectClick();
    }
    // ScriptedMessages records the one box instead of showing it. The file stays as written and
    // the change mark stays, so a later select can try again.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(platform::Cp932ToUtf8(boxes.shown()[0].text).find("保存できませんでした"), std::string::npos);
    EXPECT_TRUE(window->Modified());
    EXPECT_EQ(testutil::ReadFile(path), kTemplates);
    // The next "&Select and Quit" writes them.
    window->selectClick();
    EXPECT_FALSE(window->Modified());
    EXPECT_NE(testutil::ReadFile(path).find("NAME1=NoteOff\r\n"), std::string::npos);
}

TEST(Cp932Limit, EditBoxesCountBytesAndCutAtCharacters)
{
    struct Case {
        QString text;
        size_t bytes;
        QString expected;
    } cases[] = {
        {QStringLiteral("abc"), 2, QStringLiteral("ab")},
        {QStringLiteral("aあ"), 2, QStringLiteral("a")}, // half a character never stays
        {QStringLiteral("aあ"), 3, QStringLiteral("aあ")},
        {QStringLiteral("ｱｲｳ"), 2, QStringLiteral("ｱｲ")}, // half-width katakana: one byte each
        {QString::fromUtf8("\xF0\x9F\x98\x80x"), 1, QString::fromUtf8("\xF0\x9F\x98\x80")}, // no code: '?'
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutToCp932Bytes(c.text, c.bytes), c.expected) << c.text.toStdString();

    // "ab日本" is 2+2+2 = 6 bytes against a limit of 4. The validator cuts it to "ab日", pulls the
    // cursor back from 4 to 3 characters, and still answers Acceptable.
    Cp932LengthValidator v(4);
    QString typed = QStringLiteral("ab日本");
    int pos = static_cast<int>(typed.size());
    EXPECT_EQ(v.validate(typed, pos), QValidator::Acceptable);
    EXPECT_EQ(typed, QStringLiteral("ab日"));
    EXPECT_EQ(pos, 3);
}

// ---------------------------------------------------------------------------
// The window in the program

class TemplatesInTheProgram : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        // The templates go into the settings folder, where the editor looks for them, before the
        // editor is built.
        platform::MakeFolders(home.settingsFolder());
        testutil::WriteFile(home.settingsFolder() + kTemplateFileName, kTemplates);
        std::string path = home.file("song.mid");
        apptest::WriteBytes(path, apptest::SongBytes(2));
        // The scripted chooser answers the open dialog that OpenThroughMenu raises, so the song is
        // read as the File menu reads it.
        editor = std::make_unique<TSmfEditor>(apptest::EditorOptions(home, &chooser));
        apptest::OpenThroughMenu(*editor, chooser, path);
        ASSERT_NE(editor->Song(), nullptr);
    }
    // The kind column of the first note start. "(none)" means there is no note at all, unlike the
    // empty text a note gets when no template matches it.
    std::string KindOfFirstNote(const TSmfChild& g)
    {
        for (int r = 0; r < g.Rows()->EventRows(); ++r)
            if (g.Rows()->EventAt(r)->IsNoteStart())
                return g.Rows()->CellText(r, EventGridModel::kKind).toStdString();
        return "(none)";
    }

    enginetest::TestHome home;
    apptest::ScriptedChooser chooser;
    std::unique_ptr<TSmfEditor> editor;
};

TEST_F(TemplatesInTheProgram, EventsAreLabelledAndDeletedTemplatesLeaveNoLabelBehind)
{
    editor->ListBox1->setCurrentRow(1);
    // Opens an event grid for the listed track as the active child, labelled from the templates
    // just loaded.
    editor->EventList1Click();
    auto* grid = qobject_cast<TSmfChild*>(editor->ActiveChild());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(KindOfFirstNote(*grid), "C4"); // key 60 matches "90 3C" before "9x"

    editor->Item(QStringLiteral("eventlist"))->trigger();
    TEventListWindow* w = editor->EventListWindow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->rbFormat->isChecked());
    ASSERT_EQ(w->ListBox1->count(), 5);

    // The template that labels the note goes: the note takes the next one
    // that matches at once (its old label is gone), and so does the line
    // under the grid that shows its kind.
    for (int r = 0; r < grid->Rows()->EventRows(); ++r)
        if (grid->Rows()->EventAt(r)->IsNoteStart()) {
            // Selecting the note's kind cell puts its label in the grid's status bar, so the
            // relabelling below must refresh that line too.
            grid->StringGrid1->setCurrentIndex(grid->Rows()->index(r, EventGridModel::kKind));
            break;
        }
    ASSERT_EQ(grid->StatusBar1->currentMessage(), QStringLiteral("C4"));
    // Row 1 is "90 3C"; once it is deleted, the note falls to "9x" (NoteOn). The next deletion of
    // row 1 removes "9x", and no template is left that matches the note, so its label becomes
    // empty.
    w->ListBox1->setCurrentRow(1);
    w->delClick();
    EXPECT_EQ(KindOfFirstNote(*grid), "NoteOn");
    EXPECT_EQ(grid->StatusBar1->currentMessage(), QStringLiteral("NoteOn"));
    w->ListBox1->setCurrentRow(1);
    w->delClick();
    EXPECT_EQ(KindOfFirstNote(*grid), "");

    // A second command while the window is up changes nothing.
    editor->eventlistClick();
    EXPECT_EQ(w->ListBox1->count(), 3);
    w->selectClick();
    EXPECT_FALSE(w->isVisible());
    // Selecting writes the edited list, and a fresh read of the settings folder finds three
    // templates.
    EXPECT_EQ(TTGDATA(home.settingsFolder()).Count(), 3);

    // The insert command of the grid takes the selected template.
    platform::ScriptedMessages boxes;
    // Three templates remain: "80", "B0 07", "FF 51".
    w->ListBox1->setCurrentRow(1); // "B0 07"
    grid->StringGrid1->SelectRows(1, 1);
    int before = editor->Song()->TrackAt(1)->eventCount;
    // Insert uses the window's selected template: it shows one box naming it and adds one event to
    // the track.
    grid->insertClick();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "dst=B0 07");
    EXPECT_EQ(editor->Song()->TrackAt(1)->eventCount, before + 1);
    EXPECT_TRUE(editor->Song()->IsChanged());
}

} // namespace
