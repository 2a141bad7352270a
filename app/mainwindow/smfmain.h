// TSmfEditor, the MDI main window of scorvexw: the speed buttons, the track
// list, the MDI area over the background picture, the status bar with the
// hints, the whole main menu, the file commands (open, add tracks, append as
// a medley, save with a time-stamped backup, RCP-family files through
// libtonepad.so), dropped files, the command line and the two messages the
// window posts to itself (0x8000 open, 0x8001 open, print and close).
//
// The window owns the one open song, the player handle and the event filter.
#pragma once

#include "app/model/eventfilter.h"
#include "app/children/medley/markerform.h"
#include "app/model/smfhost.h"
#include "app/model/songfile.h"
#include "app/model/song.h"
#include "common/ndxplayer.h"
#include "tonepad/tonepad_if.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>

#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolButton;
class QUrl;
class TEventListWindow;
class TTGDATA;
struct TrackOrigin;
struct TrackRecordLayout;
class IniReadOnly;
class SettingsStore;
class SvxFontManager;

// The messages the window posts to itself.
constexpr QEvent::Type kMsgOpen = static_cast<QEvent::Type>(0x8000);
constexpr QEvent::Type kMsgOpenPrint = static_cast<QEvent::Type>(0x8001);

// Asks the user for a file. The standard one shows Qt's file dialogs; tests
// put a script in its place.
class FileChooser {
public:
    struct Request {
        bool save = false;
        QString title;
        QString filter;        // in the "text|patterns|text|patterns" form
        QString defaultSuffix; // without the dot
        std::string folder;    // where the dialog starts (native)
        std::string fileName;  // proposed file (native)
    };
    virtual ~FileChooser() = default;
    // The chosen path, or nothing when the user cancels.
    virtual std::optional<std::string> Choose(QWidget* parent, const Request& request);
};

// "SMF|*.mid|すべてのﾌｧｲﾙ (*.*)|*.*" as a Qt name filter list
// ("SMF (*.mid *.MID);;すべてのﾌｧｲﾙ (*.*) (*)"): each pattern is offered
// in both letter cases, "*.*" becomes "*".
QString QtFilterFromPairs(const QString& pairs);

// Splits a hint "short|long": the tool tip and the status-bar text. A hint
// without "|" is both.
std::pair<QString, QString> SplitHint(const QString& hint);

// The area that holds the child windows, painted over with the background
// picture, stretched to fill it.
class TBaseArea : public QMdiArea {
    Q_OBJECT
public:
    explicit TBaseArea(QWidget* parent = nullptr);
    void SetPicture(const QImage& image);
    // The picture shown: the one set, else the built-in one (painted when
    // first needed, so that a window nobody sees never paints it).
    const QImage& Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QImage picture_;
    bool pictureSet_ = false;
};

// The picture the area shows when the settings folder holds no svx_back.jpg.
QImage BuiltInBackground();

// Where the main window goes for a place and size read from the settings
// (any numbers: a rectangle of them could not even be formed):
// inside the available screen, no larger than it and not smaller than a
// usable window (kMinWindowWidth x kMinWindowHeight, or the screen). An
// invalid screen leaves the place as asked.
constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 240;
QRect PlacementOnScreen(QPoint at, QSize size, const QRect& available);

struct SmfEditorOptions {
    // The command line without the program's name (native bytes).
    std::vector<std::string> arguments;
    std::string programPath;      // ExeName; empty: the running program
    std::string tonepadLibrary;   // empty: libtonepad.so in the program's folder
    std::string applicationsFolder; // where the association's desktop entry goes; empty: the user's
    FileChooser* chooser = nullptr; // null: Qt's file dialogs
    std::function<std::time_t()> clock; // the backup stamp's clock; empty: the real one
    // Playback: the player (null: libndmlib.so from the program's folder),
    // the play-with-score dialog's clock for the Space-key taps (empty: the
    // system's) and the two modal playback dialogs (empty: the real ones;
    // tests script them). The play-with-score dialog gets the player handle,
    // the score window, the mode and, in sync-point mode, where the clicked
    // measures go; the wave-link dialog the song and its file.
    NdxPlayer* player = nullptr;
    std::function<int64_t()> tapClock;
    std::function<int(int32_t handle, TMyForm* window, int mode, std::function<void(int)> onSyncPoint)> shuffleDialog;
    std::function<int(TSONG& song, const std::string& songPath)> waveLinkDialog;
    // Opens a document or web address with the desktop's viewer (empty:
    // QDesktopServices); false when nothing could open it.
    std::function<bool(const QUrl&)> openUrl;
    // The program's settings, which the window, its dialogs and the engine
    // of every score window read and write (null: a store of the window's
    // own over the user's folders), and the program's music font, which
    // every engine draws from and the glyph editor edits (null: the engines
    // draw built-in glyphs, the glyph editor edits a font of its own). Both
    // outlive the window.
    SettingsStore* settings = nullptr;
    SvxFontManager* musicFont = nullptr;
};

class TSmfEditor : public QMainWindow, public SmfHost {
    Q_OBJECT
public:
    using Options = SmfEditorOptions;

    explicit TSmfEditor(Options options = {}, QWidget* parent = nullptr);
    ~TSmfEditor() override;

    // --- What other windows use
    std::string ExeName() const;
    // The file of the song open now (empty before the first open).
    std::string CurrentFileName() const { return songFile_; }
    // Makes `path` the file the next OpenFile opens.
    void SetCurrentFileName(const std::string& path) { pendingFile_ = path; }
    void GetSelection(int32_t* start, int32_t* end) const;
    // Every edit of the song ends here, wherever it was made (the menus, a
    // child window's commands, a dialog): the track list is made anew from
    // the song (numbers and names), the score windows' master takes the
    // song as it is now, and every child window shows it under its track's
    // name (a score window reads the song again when it changed).
    void RefreshChildren();
    // The events the grids list changed in place (labels, measures): their
    // rows are drawn again.
    void EventsChangedInGrids();
    void InvalidateScores(int tag);
    TSONG* Song() const { return song_.get(); }
    bool GsReset() const { return gsReset_; }
    const EventFilter& Filter() const { return filter_; }
    bool WaveFlag() const { return waveFlag_; }
    int32_t PlayerHandle() const { return player_; }
    // The exit status of a command-line print: 0 when it printed the whole
    // song, 3 when it printed a song read without parts of its file (each
    // said on standard error), 1 when nothing was printed. A damaged file
    // gets the verdict the other programs that read MIDI files give it.
    int ExitCode() const { return exitCode_; }
    // The settings (Options::settings). A score window keeps the pointer
    // for as long as its engine lives, which may be longer than this window.
    SettingsStore& Settings() const { return *settings_; }
    const std::shared_ptr<SettingsStore>& SharedSettings() const { return settings_; }
    // The program's music font; null when the window was made without one.
    SvxFontManager* MusicFont() const { return options_.musicFont; }

    // Children in creation order; the active one (null when none).
    std::vector<TMyForm*> Children() const;
    TMyForm* ActiveChild() const;
    // Shows `form` as a child window. During the command line's print
    // nothing is shown: the window is kept aside, unseen, and null is
    // returned (a sub-window would only measure widgets for nobody).
    QMdiSubWindow* AddChild(TMyForm* form);

    // --- File commands
    void FileOpenItemClick();
    void FileAddItemClick();
    void FileMedleyItemClick();
    void FileSaveItemClick();
    void FileSaveAsItemClick();
    void FileCloseItemClick();
    void FileExitItemClick();
    // Opens the current file name; true when a new song was read.
    bool OpenFile();
    bool ReadSongFile(const std::string& path);
    bool WriteSongFile(const std::string& path);
    // One call of the sequence editor library; false when it is not there.
    bool CallTonepad(int32_t mode, const std::string& output, const std::string& input);
    void DetectTonepad();
    const std::string& TemporaryFileName() const { return tempFile_; }
    // The song as an SMF image followed by a NUL byte (common::FreeBlock).
    char* SongToMemory(size_t* size);
    // Gives the event template window its list, read from scorvexw.evt,
    // when it has none yet.
    void CreateTemplates();
    // The event template window (made when first needed).
    TEventListWindow* EventListWindow();

    // --- Recent files and the file association
    void UpdateRecentFiles(const std::string& path);
    void OpenRecentFile(const std::string& path);
    std::string AssociationEntryPath() const;
    void R1Click();
    void CheckAssociation();

    // --- Track list and display menu
    void ListBox1Click();
    // The popup's score item names what it opens: the score of the track
    // selected now (a right-click selects without a click).
    void UpdateStuffViewCaption();
    void StuffViewClick();
    void FilterItemClick(EventFilter::Kind kind);
    void fControllsClick();
    // The event grid of the selected track: brought to the front when one
    // is open, else opened (OpenTrackGrid).
    void EventList1Click();
    // Opens an event grid for the selected track with `caption`; without a
    // selection asks for one.
    void OpenTrackGrid(const QString& caption);
    // Shows the event template window (not modally).
    void eventlistClick();
    // The program-wide time format of the event grids: 1 measure:beat:tick,
    // 0 ticks. Setting it redraws the open grids.
    int GetTimeFormat() const { return timeFormat_ ? 1 : 0; }
    void SetTimeFormat(int format);

    // --- Window menu
    // Brings a child window to the front and activates it; a minimised one
    // is restored first.
    void BringToFront(QMdiSubWindow* window);
    // Lays the windows over each other, each one title bar lower and to the
    // right of the one before, the active one on top; each keeps most of
    // the area (cascadedSize).
    void WindowCascadeItemClick();
    void WindowTileItemTClick(); // one above the other, each as wide as the area
    void WindowTileItemYClick(); // side by side, each as high as the area
    void WindowArrangeItemClick();
    void WindowMinimizeItemClick();

    void UpdateMenuItems();

    // --- Play menu (playcommands.cpp). What is played is always a file:
    // the song's, a cleaned copy of it, or its wave file.
    NdxPlayer& Player();
    // Plays from the quarter note where the active window's selection starts;
    // `silencedTrack` above 0 plays a copy without that track.
    void curClick(int silencedTrack = 0);
    void KP1Click(int silencedTrack = 0);
    void KaraokeClick();
    void K2Click();
    void WavePlayClick();
    void WaveConfigClick();
    void stopClick();
    // The sync-point page view over the active score window while `handle`
    // plays; false when there is no score window to show.
    bool SetSyncPoints(int32_t handle, std::function<void(int measure)> onSyncPoint);
    // The wave file to play for the song at `songPath` (empty: the current
    // file) while the wave flag is set; empty otherwise or when none exists.
    std::string WaveFileFor(const std::string& songPath) const;
    // The file the player plays when it is a copy of ours (deleted on stop).
    const std::string& PlayCopy() const { return playCopy_; }
    // The tempo graph (display menu).
    void ShowTempoClick();

    // --- Song edit commands of the track list's popup menu
    // (songcommands.cpp). Copy the selected track as the last one, its notes
    // moved by `third` (0, 3 or -3 semitones, see CloneTrack).
    void cloneClick(int third);
    // Splits the track of the active window by channel (nothing for the
    // tempo graph or the medley editor, or a track the song lacks).
    void DevideChannelClick();
    // Deletes the selected track. Its windows close first (nothing is
    // deleted when one does not agree); the windows of later tracks take
    // their track's new number, so that none shows a missing or wrong one.
    void Delete1Click();
    // The pointer over the window's own surface, offered to the song's
    // mouse-sample recorder.
    void FormMouseMove(int x, int y);

    // --- Help (helpcommands.cpp): the help document beside the program,
    // opened with the desktop's viewer, and the version box.
    std::string HelpFileName() const;
    void HelpClick();
    void HelpAboutItemClick();
    // Opens `url` through the options' opener or the desktop.
    bool OpenUrl(const QUrl& url);

    // --- SmfHost
    void SetHeaderLabel(const std::string& text, uint32_t colour) override;
    void ClearTrackList() override;
    void AddTrackListEntry(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    const TTONEGENERATOR* Templates() const override;
    void ShowStatus(const QString& text);

    // --- Controls and menu items
    QWidget* SpeedPanel = nullptr;
    QToolButton* OpenBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* ExitBtn = nullptr;
    QToolButton* CutBtn = nullptr;
    QToolButton* CopyBtn = nullptr;
    QToolButton* PasteBtn = nullptr;
    QLabel* header = nullptr;
    QListWidget* ListBox1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    TBaseArea* BaseImage = nullptr;
    QStatusBar* StatusBar = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* StuffView = nullptr; // the popup item whose caption follows the selection

    // Menu items by their names ("FileOpenItem", "fNoteOn", ...).
    QAction* Item(const QString& name) const;
    QMenu* Menu(const QString& name) const;

protected:
    // Where the score window of track-list entry `index` is made (0 = the
    // full score). Score windows come with their own unit; until then no
    // window is made and null is returned.
    virtual TMyForm* CreateStuffChild(int index);
    // Prints a score window without the print dialog (the "/P" command
    // line). False when nothing was printed.
    virtual bool PrintStuffChild(TMyForm* scoreWindow);

    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BuildControls();
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, const QString& hint = {});
    QMenu* AddMenu(QMenu* parent, const QString& name, const QString& caption, const QString& hint = {});
    void FormCreate();
    void FormClose();
    void AppMessage(QEvent::Type type);
    void OpenPrintAndClose();
    void RebuildWindowList();
    // The track list as the song is now: entry i is TrackListEntry(i, the
    // name of track i). Entries that read the same are left alone, so the
    // selection and the scrolled place stay.
    void ShowTrackList();
    bool CloseAllChildren();
    void FreeMaster();
    void LoadBackground();
    void loadWindowPlacement();
    void saveWindowPlacement();
    std::optional<std::string> Choose(const FileChooser::Request& request);
    void ReadOtherFile(int mode);
    // What the last call of the sequence editor library through
    // ConverterFor came to: its own reason (CP932) when it refused or left
    // parts out, its outcome, and whether it told the user itself (it does
    // only while no window of ours shows).
    struct LibraryConversion {
        std::string reason;
        int32_t outcome = TONEPAD_NOT_CONVERTED;
        bool librarySaid = false;
    };
    // The converter of a song file command, keeping its result in `into`.
    songfile::Converter ConverterFor(LibraryConversion& into);
    // How every command that reads a song file reads it: the reader reports
    // to `host`, a sequence file is converted through ConverterFor(`conversion`),
    // and what the library refused or left out is told in its own words.
    songfile::Context ReadingContext(SmfHost* host, LibraryConversion& conversion);
    // Reading a song file without touching the window (what the reader
    // reports goes to `report`); null, with the reason shown, on failure.
    std::unique_ptr<TSONG> ReadNewSong(const std::string& path, SmfHostLog& report, bool* gsReset);
    // Makes a song read by ReadNewSong the window's song, with its track list.
    void AdoptSong(std::unique_ptr<TSONG> song, const SmfHostLog& report, bool gsReset, const std::string& path);
    // Before a changed song is replaced or the program ends: asks whether to
    // save it. False when the user cancels, or said yes and the save was
    // cancelled or failed: the song then stays open.
    bool AskToSaveChangedSong();
    // Before the score windows close for good (another song, the end of the
    // program): hands the full score's edits to the master settings and
    // asks whether to save a changed settings text. False when the user
    // cancels or the save failed: nothing is closed then.
    bool AskToSaveSettingsText();
    // The save dialog and the write; true when the song was written.
    bool SaveThroughDialog();
    void Report(const std::string& utf8Text, bool error);
    void ConnectPlayCommands();
    void ConnectSongCommands();
    void ConnectHelpCommands();
    bool CloseTrackWindows(int track);
    // After an edit that added, removed or moved tracks: the settings texts
    // (the master's, or the file's, and each score window's own edits)
    // follow it, so that every track keeps its own settings. `before` is how
    // the text numbered the tracks before the edit, `origins` what each
    // track of the song is now.
    void SettingsTextFollows(const TrackRecordLayout& before, const std::vector<TrackOrigin>& origins);
    void SetPlayingMenus(bool playing);
    std::string CleanedCopy(const std::string& path, int silencedTrack);
    void DeletePlayCopy();
    int RunShuffle(int32_t handle, TMyForm* window, int mode, std::function<void(int)> onSyncPoint);

    Options options_;
    // Never null: options_.settings (not owned), else a store of this
    // window's own, shared with its score windows, which close after it.
    std::shared_ptr<SettingsStore> settings_;
    FileChooser defaultChooser_;
    FileChooser* chooser_ = nullptr;

    // Own members.
    int32_t player_ = 0;
    std::unique_ptr<TSONG> song_;
    bool gsReset_ = false;
    EventFilter filter_;
    bool waveFlag_ = false;
    std::string playCopy_; // a temporary file the player plays, deleted on stop
    std::unique_ptr<NdxLibraryPlayer> libraryPlayer_;

    std::string pendingFile_; // the file the next OpenFile opens
    std::string songFile_;    // the file the song was read from
    std::string openFolder_;  // where the open dialog starts
    std::string saveFile_;    // the save dialog's file name and folder
    std::string saveFolder_;
    std::string tempFile_;
    std::string tonepadLibrary_;
    QString openFilter_;
    QString saveFilter_;
    bool printing_ = false; // the command line's print: nothing is asked, no setting is written
    std::unique_ptr<IniReadOnly> settingsReadOnly_; // held while printing_
    int exitCode_ = 0;
    bool opened_ = false;
    bool openedWithoutParts_ = false; // the song's file was read with parts of it left out (and told)
    bool timeFormat_ = true;
    TEventListWindow* eventListWindow_ = nullptr; // a child of this window
    // The templates read while printing from the command line, when no
    // template window was made for them.
    std::unique_ptr<TTGDATA> unseenTemplates_;
    // Children of the command line's print: windows nobody sees, outside
    // the MDI area, closed with the others (CloseAllChildren).
    std::vector<std::unique_ptr<TMyForm>> unseenChildren_;

    bool shownNever_ = false; // the command line's print: this window is never shown
    QMenuBar* MainMenu1 = nullptr; // null when shownNever_
    QMenu* unseenMenus_ = nullptr; // the menus' root when shownNever_
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowListActions_;
    QList<QAction*> recentActions_;
    QAction* recentSeparator_ = nullptr;
    std::array<QAction*, EventFilter::Count> filterActions_{};
};
