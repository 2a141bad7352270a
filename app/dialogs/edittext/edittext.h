// TEditWindow "テキストファイル編集": the modal score-settings dialog of the
// full-score window. Eight pages edit the song's settings-text model
// (NMidiText), its PrintSettings, the score fonts, the drum map, the chord
// patterns and a few settings of scorvexw.ini:
//
//   共通, トラック, テキストファイル, 歌詞の一括編集, プリンタ, 反復記号, パート譜, Drums
//
// A page is filled from the model when it is shown and committed when the
// user leaves it or closes the dialog. A commit stores only what the user
// changed on the page: opening the dialog and going through its pages
// changes nothing. When the lists were changed, the settings text is
// regenerated in memory (WriteMidiText(0)); the raw text page lays the song
// out again from its own text instead. A page whose input cannot be stored
// (a text with characters code page 932 lacks) says so and stays in front.
//
// The dialog never writes the settings text file: the score window hands
// the changed text on (SVXMASTER) and lays the song out again.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>

class QTabWidget;
class NMidiText;
class SVX_ENGN;
class TStuffChild;
struct PrintSettings;
namespace platform {
class DeviceContext;
}

// What the pages ask the user. The standard answers come from Qt's dialogs
// and the program's own; tests put scripted answers in their place.
class EditTextDialogs {
public:
    virtual ~EditTextDialogs() = default;
    // The font dialog for score font `font` (1..21); when the user
    // confirms, the font is changed and written to the settings file, and
    // the answer is true.
    virtual bool ChooseFont(QWidget* parent, SVX_ENGN* engine, int font);
    // The colour dialog starting from `initial` (0x00BBGGRR); the colour
    // chosen, or nothing when cancelled.
    virtual std::optional<uint32_t> ChooseColor(QWidget* parent, uint32_t initial);
    // The printer setup: true when the user confirmed a printer (it is the
    // printer the pages are laid out for from then on).
    virtual bool SetupPrinter(QWidget* parent);
    // The transposing-instrument chooser: its code, or kNoInstrument.
    virtual int ChooseInstrument(QWidget* parent);
};

// What the pages share while the dialog is open.
struct EditSession {
    SVX_ENGN* engine = nullptr;
    platform::DeviceContext* canvas = nullptr; // the score window's page canvas
    EditTextDialogs* dialogs = nullptr;
    QWidget* window = nullptr;                 // the dialog: parent of the questions
    int desktopDpi = 96;                       // LOGPIXELSX of the desktop
    // The model's lists were edited since its text was last regenerated.
    bool listsChanged = false;
    // Something the settings text does not show changed what the pages
    // look like (fonts, drum map, chord patterns, the printer): the score
    // must be laid out again.
    bool layoutChanged = false;

    NMidiText* model() const;
    void Changed() { listsChanged = true; }
};

// The song's measures: the layout's count, else the model's measure
// records (0 when neither is known).
int MeasureCount(const EditSession& session);
// The staff rows of the settings text: the highest row a track record is
// printed on, at least the layout's rows less those it added itself.
int StaffRowCount(const EditSession& session);

// One page of the dialog.
class EditPage : public QWidget {
    Q_OBJECT
public:
    explicit EditPage(EditSession& session, QWidget* parent = nullptr);
    // Fills the page from the model (the page's TabSheetNShow).
    virtual void ShowPage() = 0;
    // Stores what the user changed. False, after telling the user, when
    // something cannot be stored: the page then stays in front.
    virtual bool StorePage() { return true; }

protected:
    EditSession& session_;
};

class TCommonPage;
class TTrackPage;
class TRawTextPage;
class TWordsPage;
class TPrinterPage;
class TRepeatPage;
class TPartPage;
class TDrumsPage;

// The pages in tab order.
enum EditPageIndex : int {
    kPageCommon = 0,
    kPageTrack,
    kPageText,
    kPageWords,
    kPagePrinter,
    kPageRepeat,
    kPagePart,
    kPageDrums,
    kPageCount
};

class TEditWindow : public QDialog {
    Q_OBJECT
public:
    // `dialogs` may be null: the standard questions. The dialog opens on
    // the track page (shown when the dialog is).
    TEditWindow(SVX_ENGN* engine, platform::DeviceContext* canvas, EditTextDialogs* dialogs, int desktopDpi,
                QWidget* parent = nullptr);
    ~TEditWindow() override;

    // Commits the page in front. False when it refused (the user was told).
    bool CommitPage();
    // Shows page `index` after committing the one in front (as a click on
    // its tab does). False when the page in front refused to go.
    bool SelectPage(int index);
    int CurrentPage() const { return current_; }
    const EditSession& Session() const { return session_; }

    QTabWidget* PageControl1 = nullptr;
    TCommonPage* TabSheet1 = nullptr;
    TTrackPage* TabSheet2 = nullptr;
    TRawTextPage* TabSheet3 = nullptr;
    TWordsPage* TabSheet4 = nullptr;
    TPrinterPage* TabSheet5 = nullptr;
    TRepeatPage* TabSheet6 = nullptr;
    TPartPage* TabSheet7 = nullptr;
    TDrumsPage* TabSheet8 = nullptr;

    // Closing commits the page in front; a page that refuses keeps the
    // dialog open.
    void reject() override;

private:
    void PageControl1Changing(int now);
    EditPage* Page(int index) const;

    EditSession session_;
    std::array<EditPage*, kPageCount> pages_{};
    int current_ = -1;
};

// Runs the dialog modally on the engine of the full-score window. True
// when anything that the settings text and PrintSettings do not show was
// changed (fonts, drum map, chord patterns, printer), so the score must be
// laid out again. `dialogs` may be null.
bool EditSettingsModal(SVX_ENGN* engine, platform::DeviceContext* canvas, QWidget* parent,
                       EditTextDialogs* dialogs = nullptr);

// The score window's settings dialog (TStuffChild::SettingsDialog).
bool StandardSettingsDialog(TStuffChild& window, SVX_ENGN* engine, platform::DeviceContext* canvas,
                            PrintSettings* settings);
