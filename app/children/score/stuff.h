// The score window TStuffChild: with Tag 0 the full score, with Tag n the
// staff row of track n alone. Each window owns one engine object and shows
// one page of its layout at a time in a scrollable image; it prints the whole
// score or (full score) the part scores, exports the shown page as a bitmap
// and keeps the shared master settings (SVXMASTER) up to date. Its edit mode
// (editmode.h) edits the lyrics, chord names and markers on the page.
//
// The engine is driven in this order: OpenSettings, SetCanvas, SetDevice
// (the printer the pages are printed on), LoadFile, then CalcPage whenever
// the layout must be made again and PrintPage for the page shown, printed or
// exported; CloseSettings when the window closes.
#pragma once

#include "app/children/medley/markerform.h"
#include "app/children/score/editmode.h"
#include "app/children/score/svxmaster.h"
#include "engine/draw/logfont.h"
#include "engine/svx.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QPainter;
class QMdiSubWindow;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStatusBar;
class QToolButton;
class TSmfEditor;
class TSONG;
struct TrackRecordEdit;
class SpellingDialog;
class TUserAssignForm;
namespace platform {
class DeviceContext;
class QtDeviceContext;
}

// The pages a print dialog chose.
struct PrintChoice {
    int from = 1;
    int to = 1;
    bool selection = false; // only the page shown
};

// What one print holds: the full score (track 0) or one track's score, the
// part scores, and which of the page count's pages.
struct PrintExtent {
    int track = 0;
    bool parts = false;
    int from = 1;
    int to = 1;
    int pageCount = 1;
};

// The PDF that stands in for the printer: the song's path with ".pdf" for
// the whole full score; any other extent adds what it holds to the name
// ("-track3", "-parts", "-p2-4", "-p5"), so that one print never replaces
// another that holds something else.
std::string PrintPdfName(const std::string& songPath, const PrintExtent& extent);

// The dialogs of a score window. The standard one shows Qt's dialogs; tests
// put scripted answers in its place (TStuffChild::SetDialogs).
class StuffDialogs {
public:
    virtual ~StuffDialogs() = default;
    // The print dialog for pages 1 to `pageCount` (page numbers chosen at
    // first, a selection offered). False when the user cancels.
    virtual bool Print(QWidget* parent, QPrinter& printer, int pageCount, PrintChoice& choice);
    // The save dialog of the bitmap export; the chosen path, or nothing.
    virtual std::optional<std::string> SaveBitmap(QWidget* parent, const std::string& proposed);
    // The input box for the width of the exported image (the text typed),
    // or nothing when the user cancels.
    virtual std::optional<QString> AskWidth(QWidget* parent, int currentWidth);
};

// The size of an exported image: `width` typed by the user, the height in
// proportion to the page image (imageHeight * width / imageWidth). Nothing
// when the width is not a whole number from 1 to kMaxExportWidth or the
// height would not be from 1 to kMaxExportHeight.
constexpr int kMaxExportWidth = 16384;
constexpr int kMaxExportHeight = 32768;
std::optional<QSize> ExportSize(const QString& typedWidth, int imageWidth, int imageHeight);

// The page-list entry: "p." + page + " 第 " + first + " ～ " + last + " 小節" (UTF-8).
QString PageEntryText(int page, int firstMeasure, int lastMeasure);

class TStuffChild : public TMyForm {
    Q_OBJECT
public:
    // `editor` (may be null) is the main window whose song this is; `path`
    // the song's file, `tag` the track-list entry (0 = full score).
    TStuffChild(TSmfEditor* editor, const std::string& path, int tag, TSONG* song, QWidget* parent = nullptr);
    ~TStuffChild() override;

    // --- TMyForm
    void RefreshSong() override;
    bool IsScoreView() const override { return true; }
    // Start: the song tick of the first measure of the page shown; end: the
    // tick of the measure after its last.
    void SelectedTicks(int32_t* start, int32_t* end) const override;
    void MasterTextChanged() override { reload_ = true; }
    // The window's own settings-text edits, not yet handed to the master,
    // follow an edit of the song's tracks (engine/read/textfollow.h): they
    // are read with the song when the window takes it again.
    void FollowTrackEdit(const TrackRecordEdit& edit);

    // Lays the score out again when needed and draws the selected page.
    void Refresh();
    // Draws a page into an image (filled white first).
    void drawPageImage(QImage& image, int page);
    // The page that shows a measure (from 1), page 1 when none does.
    int PageOfMeasure(int measure) const;
    // The page that shows a song tick (for the play-with-score dialog).
    int PageOfTick(uint32_t tick) const;
    // The layout's measure (from 0) of a song tick; -1 without a layout.
    int MeasureOfTick(uint32_t tick) const;

    // Print: the whole score (sender Tag 0) or the part scores (1). True
    // when pages were printed.
    bool PrintButtonClick(int senderTag);
    // The whole score without the print dialog (the "/P" command line).
    bool printWithoutDialog();
    // The bitmap export of the page shown. True when a file was written.
    bool bmpBtnClick();

    // The karaoke view: this window alone, at double font size and half the
    // reduction, on the given device; endKaraokeView gives everything back.
    void beginKaraokeView(platform::DeviceContext* dc);
    void endKaraokeView();

    // Binds the engine to the printer the pages are printed on.
    void BindEngineDevice();
    // Hands a changed text to the master and closes the engine now (the
    // main window does this before it frees the master).
    void CloseEngineNow() { CloseEngine(); }
    void SetEditState(bool on, bool commit, bool markChanged = true);
    void EndEdit();
    // The handlers of the page controls.
    void pageComboChange();
    void PageUpClick(int step);
    void Edit1Change();
    void RedrawBtnClick();
    void EditBtnClick();

    // --- The edit mode (editmode.cpp): a cursor over the text slots of the
    // page shown, the in-place memo Edit2 and the popup's items.

    // Off: no cursor. On: the focus goes to the page, every slot of the
    // page is outlined and the cursor goes back where it stood (the first
    // lyric slot of the page when it stood elsewhere).
    void StartCursorMode(bool on);
    // Arguments below 0 keep the current value; starts the cursor mode when
    // it is off; shows the cursor text in the status bar.
    void MoveCursor(int kind, int row, int measure);
    QString CursorText();
    // The status text for the pointer at (x, y) in image pixels; a slot
    // under it becomes the cursor position (moving the cursor when the mode
    // is on, only remembered for a click when it is off).
    QString HoverText(int x, int y);
    // Shows the memo over the cursor slot with the slot's text.
    void OpenEditor();
    // One key (kEditKey*, or a TAB typed in the memo); true when the edit
    // mode took it.
    bool EditKey(bool fromMemo, int key);
    // The popup's items: the memo for a slot kind (3 marker, 2 chord name,
    // 1 lyric), a key or a metre by Tag at the cursor measure, the
    // spelling dialog for the cursor measure.
    void MarkerClick(int tag);
    void KeyCClick(int tag);
    void R1_2Click(int tag);
    void SignClick();
    bool CursorActive() const { return cursorActive_; }
    const EditCursor& Cursor() const { return cursor_; }
    const CursorBounds& Bounds() const { return bounds_; }
    // The cursor slot in image pixels (empty when the cursor has none).
    QRect CursorRect() const { return cursorRect_; }
    // The slot in image pixels (empty when the page has none).
    QRect SlotRect(int kind, int row, int measure) const;
    PageScale Scale() const;
    // The spelling dialog of SignClick (null: the window's own).
    void SetSpellingDialog(SpellingDialog* dialog) { spelling_ = dialog; }

    // --- The window's state (for its companions and tests)
    SVX_ENGN* Engine() const { return engine_.get(); }
    int PageCount() const;
    // Why the last layout gave no page, when a setting is the cause (UTF-8,
    // naming the setting and its value); empty otherwise.
    std::string WhyNoPages();
    int CurrentPage() const; // from 1; 0 when none
    bool InEditState() const { return editState_; }
    // A track's window whose track the layout put on no staff row (no
    // notes, or "0段目"): its page shows no staves and says why.
    bool ShowsNoStaff() const { return noStaff_; }
    static QString NoStaffText();
    // Every track of the song was deleted: no page is shown, and the bar
    // says this text.
    static QString SongWithoutTracksText();
    // Why the window shows no page with staves, which print and export
    // then say (no track, no page laid out and why, no staff); empty when
    // it shows one.
    QString WhyNothingShown();
    bool ReloadPending() const { return reload_; }
    const QImage& PageImage() const { return image_; }
    int ScreenResolution() const;
    const std::string& MidiPath() const { return path_; }
    TSONG* Song() const { return song_; }

    // The score-settings dialog (EditBtn): TEditWindow unless another is
    // installed (an empty one disables the button). It gets the engine, the
    // image's device context and the shared settings, and returns after the
    // user closed it: true when something the settings text does not show
    // changed (fonts, drum map, chord patterns, printer), so the score is
    // laid out again whatever the text says.
    using SettingsDialog = std::function<bool(TStuffChild&, SVX_ENGN*, platform::DeviceContext*, PrintSettings*)>;
    static void SetSettingsDialog(SettingsDialog dialog);
    // The dialogs the windows use (null: Qt's).
    static void SetDialogs(StuffDialogs* dialogs);
    // Makes the engine objects (null: a plain NScorvexFilenames). Tests use
    // it to put stages of their own into the engine before the song loads.
    using EngineFactory = std::function<std::unique_ptr<NScorvexFilenames>()>;
    static void SetEngineFactory(EngineFactory factory);

    // --- Controls
    QWidget* ToolPanel = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* Edit1 = nullptr;       // with its up-down: dpiScrn
    QPushButton* EditBtn = nullptr;
    QToolButton* RedrawBtn = nullptr;
    QToolButton* PageDown = nullptr;
    QComboBox* pageCombo = nullptr;
    QToolButton* PageUp = nullptr;
    QToolButton* PrintButton = nullptr;
    QPushButton* bmpBtn = nullptr;
    QPushButton* PartBtn = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Image1 = nullptr;
    QPlainTextEdit* Edit2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void FormCreate();
    void FormActivate();
    void FormDeactivate();
    // CommitToMaster, CloseSettings and the engine is gone (FormCloseQuery).
    void CloseEngine();
    void Layout();
    // Reads the song again when the master's image of it is not the one the
    // engine laid out (the song was edited); true when it did.
    bool TakeSongAsItIsNow();
    RowMask GuessTrackRow() const;
    int NoTrackRow() const;
    void RebuildPageList(int pages);
    void SizeImage();
    void ShowPage();
    void RestoreFormCanvas();
    void ShowStatus(const QString& text);
    void Report(const std::string& utf8Text, bool error);
    void UpdateButtons();
    int EngineTick(uint32_t tick) const;
    static StuffDialogs& Dialogs();
    // The edit mode's half of the window.
    void BuildPopupMenu();
    void StoreEditor();
    void HideEditor();
    void PaintSlotText(const std::string& text);
    void PaintEditOverlay(QPainter& p);
    bool EditModeEvent(QObject* watched, QEvent* e);
    // The page shown drawn again when the engine last drew another one.
    void EnsureSlots();
    PrintSettings* settings();

    TSmfEditor* editor_;
    TSONG* song_;
    std::string path_;
    // The main window's settings, kept while the engine that reads and
    // writes them lives (null without a main window: the engine's own).
    std::shared_ptr<SettingsStore> settingsStore_;
    std::unique_ptr<NScorvexFilenames> engine_;
    // What the engine's canvas is when nothing is drawn: a small bitmap of
    // the window's own.
    QImage formImage_;
    std::unique_ptr<platform::QtDeviceContext> formCanvas_;
    QImage image_;                // the page image
    bool editState_ = false;
    bool redrawMark_ = false;
    bool reload_ = false;
    bool layoutDirty_ = true;
    bool laidOut_ = false;
    bool printWithoutDialog_ = false;
    // A track's window: the row mask its last layout found for track Tag
    // (trackMaskTag_ -1: none yet), and whether that track has no row.
    static constexpr int kNoTrackRow = 63;
    RowMask trackMask_{};
    int trackMaskTag_ = -1;
    bool noStaff_ = false;
    // The window's own edits as they follow the track edits made since the
    // engine read the song (FollowTrackEdit); taken with the song.
    std::optional<std::string> followedText_;
    // The song has no track left: nothing is read or laid out (the engine
    // keeps, unseen, the song it read last).
    bool songWithoutTracks_ = false;
    // What the last layout put in the status bar (empty: all was well).
    QString layoutStatus_;
    bool shownOnce_ = false;
    bool active_ = false;
    bool pageStale_ = false;      // the page image waits for the window to be shown
    bool slotsStale_ = false;     // the engine's hit rectangles are a printed page's
    int colorMode_ = 0;
    PrintSettings fallback_{};    // the settings when the master is gone
    int karaokePoints_[kScoreFonts + 1] = {}; // the font sizes before the karaoke view
    QMdiSubWindow* sub_ = nullptr;
    // The edit mode.
    bool cursorActive_ = false;
    EditCursor cursor_;
    CursorBounds bounds_;
    QRect cursorRect_;
    std::vector<QRect> slotRects_;
    SpellingDialog* spelling_ = nullptr;
    TUserAssignForm* ownSpelling_ = nullptr; // a child of the window
};
