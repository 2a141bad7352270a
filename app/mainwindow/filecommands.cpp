// The main window's file commands: open, add, append as a medley, save,
// save as, close and exit, the sequence-file conversion, the recent files
// and the file association.
#include "app/mainwindow/smfmain.h"

#include "app/children/score/stuff.h"
#include "app/children/score/trackrecords.h"
#include "app/mainwindow/texts.h"
#include "app/widgets/qtext.h"
#include "app/model/config.h"
#include "app/model/smfio.h"
#include "app/model/songfile.h"
#include "common/filehelp.h"
#include "common/tonepadcall.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/desktopentry.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/qt/qtmsgbox.h"

#include <QFileDialog>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>

#include <filesystem>

using namespace smfmain;

// ---------------------------------------------------------------------------
// File commands

std::optional<std::string> TSmfEditor::Choose(const FileChooser::Request& request)
{
    return chooser_->Choose(this, request);
}

void TSmfEditor::FileOpenItemClick()
{
    openFolder_ = config::ConfigReadString(kSection, "dir", Settings().GetSampleFolder());
    FileChooser::Request r;
    r.title = QStringLiteral("MIDIファイルの選択");
    r.filter = openFilter_;
    r.defaultSuffix = QStringLiteral("mid");
    r.folder = openFolder_;
    r.fileName = pendingFile_;
    std::optional<std::string> chosen = Choose(r);
    if (!chosen)
        return;
    openFolder_ = platform::FolderOf(*chosen);
    pendingFile_ = *chosen;
    OpenFile();
}

bool TSmfEditor::OpenFile()
{
    if (!AskToSaveChangedSong())
        return false;
    UpdateRecentFiles(pendingFile_);
    CreateTemplates();
    // The new song is read before anything of the open one is closed: a
    // file that cannot be read leaves the song, its track list and its
    // windows as they were.
    SmfHostLog report;
    bool gs = false;
    std::unique_ptr<TSONG> song = ReadNewSong(pendingFile_, report, &gs);
    if (!song)
        return false;
    if (!AskToSaveSettingsText() || !CloseAllChildren())
        return false;
    FreeMaster();
    AdoptSong(std::move(song), report, gs, pendingFile_);
    openedWithoutParts_ = report.leftOut;
    for (const char* name : {"FileAddItem", "FileMedleyItem", "Edit1", "play"})
        Item(QString::fromLatin1(name))->setEnabled(true);
    opened_ = true;
    UpdateMenuItems();
    ShowStatus(QString::fromUtf8(kSelectTrack));
    StuffViewClick();
    return true;
}

bool TSmfEditor::ReadSongFile(const std::string& path)
{
    SmfHostLog report;
    bool gs = false;
    std::unique_ptr<TSONG> song = ReadNewSong(path, report, &gs);
    if (!song)
        return false;
    AdoptSong(std::move(song), report, gs, path);
    return true;
}

songfile::Converter TSmfEditor::ConverterFor(LibraryConversion& into)
{
    return [this, &into](const std::string& out, const std::string& in) {
        // While a window of ours shows, the library says the notices of a
        // conversion in no box of its own (it would stand over ours) and
        // leaves them to us; with none showing, it has said them on
        // standard error.
        into.librarySaid = !platform::AWindowShows();
        return common::CallTonepad(tonepadLibrary_, 1, out, in, &into.reason, &into.outcome);
    };
}

songfile::Context TSmfEditor::ReadingContext(SmfHost* host, LibraryConversion& conversion)
{
    songfile::Context ctx;
    ctx.host = host;
    ctx.tempFolder = Settings().GetSettingsFolder();
    // A refused conversion is told with the library's own reason, and one
    // that left parts of the file out with what it left out.
    ctx.converter = ConverterFor(conversion);
    ctx.conversionReason = [&conversion] { return platform::Cp932ToUtf8(conversion.reason); };
    ctx.conversionLeftOut = [&conversion](bool* said) {
        if (conversion.outcome != TONEPAD_CONVERTED_INCOMPLETE)
            return std::string();
        *said = conversion.librarySaid;
        return conversion.reason.empty() ? std::string("変換で取り込めなかったところがあります。")
                                         : platform::Cp932ToUtf8(conversion.reason);
    };
    ctx.clock = options_.clock;
    return ctx;
}

std::unique_ptr<TSONG> TSmfEditor::ReadNewSong(const std::string& path, SmfHostLog& report, bool* gsReset)
{
    report.templates = Templates();
    LibraryConversion conversion;
    songfile::Context ctx = ReadingContext(&report, conversion);
    ctx.status = [this](const std::string& s) { ShowStatus(ShownPath(s)); };
    std::string why;
    std::unique_ptr<TSONG> song = songfile::ReadSongFile(ctx, path, gsReset, &why);
    if (!song && !why.empty())
        Report(why + "\n" + platform::PathForDisplay(path), false);
    return song;
}

void TSmfEditor::AdoptSong(std::unique_ptr<TSONG> song, const SmfHostLog& report, bool gsReset,
                           const std::string& path)
{
    // What the reader reported on the new song goes to the window now.
    SetHeaderLabel(report.header, report.headerColour);
    ClearTrackList();
    for (const std::string& entry : report.trackList)
        AddTrackListEntry(entry);
    song_ = std::move(song);
    gsReset_ = gsReset;
    songFile_ = path;
    // Save As proposes the new song's own name, never one saved before.
    saveFile_ = path;
    saveFolder_ = platform::FolderOf(path);
}

bool TSmfEditor::AskToSaveChangedSong()
{
    if (!song_ || !song_->IsChanged())
        return true;
    platform::MessageRequest r;
    r.text = platform::Utf8ToCp932("曲の変更内容を保存しますか？\n\n" + platform::PathForDisplay(songFile_));
    r.caption = kMessageCaption;
    r.buttons = platform::MsgButtons::YesNoCancel;
    r.icon = platform::MsgIcon::Warning;
    r.defaultAnswer = platform::MsgAnswer::No;
    switch (platform::ShowMessage(r)) {
    case platform::MsgAnswer::Yes:
        // Saved as the save command saves; a save that was cancelled or
        // failed keeps the song open.
        saveFile_ = songFile_;
        saveFolder_ = openFolder_;
        return SaveThroughDialog();
    case platform::MsgAnswer::No:
        return true;
    default:
        return false;
    }
}

bool TSmfEditor::AskToSaveSettingsText()
{
    SVXMASTER* master = Master();
    if (!master)
        return true;
    for (TMyForm* c : Children())
        if (auto* score = qobject_cast<TStuffChild*>(c))
            CommitToMaster(master, score->Engine(), score->Tag);
    return AskToSaveMasterText(master);
}

void TSmfEditor::ReadOtherFile(int mode)
{
    if (!song_)
        return;
    FileChooser::Request r;
    r.title = QStringLiteral("MIDIファイルの選択");
    r.filter = openFilter_;
    r.defaultSuffix = QStringLiteral("mid");
    r.folder = openFolder_;
    std::optional<std::string> chosen = Choose(r);
    if (!chosen)
        return;
    openFolder_ = platform::FolderOf(*chosen);
    // The chosen file is read into the song as opening reads a file (a
    // sequence file converted through the library); the song's own file
    // stays the one a save writes. A file that gives nothing leaves the
    // song as it was.
    ShowStatus(ShownPath(*chosen));
    const TrackRecordLayout before = RecordLayoutOf(*song_);
    const int count = song_->trackCount;
    LibraryConversion conversion;
    std::string why;
    if (!songfile::ReadSongFileInto(ReadingContext(this, conversion), *song_, *chosen, mode, &why)) {
        if (!why.empty())
            Report(why + "\n" + platform::PathForDisplay(*chosen), false);
        return;
    }
    song_->MarkChanged();
    // The song's own tracks stay where they were (a medley appends to them
    // in place); the file's new tracks come behind them.
    SettingsTextFollows(before, OriginsAfterAppend(count, song_->trackCount));
    // New tracks, and a medley's names and ends: the list and the windows
    // show the song as it is now.
    RefreshChildren();
}

void TSmfEditor::FileAddItemClick()
{
    ReadOtherFile(kSmfAddTracks);
}

void TSmfEditor::FileMedleyItemClick()
{
    ReadOtherFile(kSmfMedley);
}

void TSmfEditor::FileSaveItemClick()
{
    saveFile_ = songFile_;
    saveFolder_ = openFolder_;
    FileSaveAsItemClick();
}

void TSmfEditor::FileSaveAsItemClick()
{
    SaveThroughDialog();
}

bool TSmfEditor::SaveThroughDialog()
{
    if (!song_)
        return false;
    FileChooser::Request r;
    r.save = true;
    r.title = QStringLiteral("MIDIファイルの保存");
    r.filter = saveFilter_;
    r.defaultSuffix = QStringLiteral("mid");
    r.folder = saveFolder_;
    r.fileName = saveFile_;
    std::optional<std::string> chosen = Choose(r);
    if (!chosen)
        return false;
    saveFile_ = *chosen;
    saveFolder_ = platform::FolderOf(*chosen);
    return WriteSongFile(*chosen);
}

bool TSmfEditor::WriteSongFile(const std::string& path)
{
    if (!song_)
        return false;
    songfile::Context ctx;
    ctx.host = this;
    ctx.status = [this](const std::string& s) { ShowStatus(ShownPath(s)); };
    ctx.tempFolder = Settings().GetSettingsFolder();
    // The library leaves its notices to us while our window shows: what it
    // refused, or left out of the file it wrote, is said here.
    LibraryConversion conversion;
    ctx.converter = ConverterFor(conversion);
    ctx.clock = options_.clock;
    std::string error;
    if (!songfile::WriteSongFile(ctx, *song_, path, &error)) {
        if (!conversion.librarySaid && !conversion.reason.empty())
            error += "\n" + platform::Cp932ToUtf8(conversion.reason);
        Report("保存できませんでした。元のファイルはそのままです。\n" + platform::PathForDisplay(path) + "\n" + error, true);
        ShowStatus(QStringLiteral("保存できませんでした: ") + ShownPath(path));
        return false;
    }
    song_->ClearChanged();
    if (conversion.outcome == TONEPAD_CONVERTED_INCOMPLETE && !conversion.librarySaid)
        Report("保存しました。ただし、保存先の形式に入らないところがありました。\n" + platform::PathForDisplay(path) + "\n" +
                   platform::Cp932ToUtf8(conversion.reason),
               false);
    // The writer's progress ("writeSMF track3") is over: the bar says what
    // is true now.
    ShowStatus(QStringLiteral("保存しました: ") + FromNative(path));
    return true;
}

bool TSmfEditor::CallTonepad(int32_t mode, const std::string& output, const std::string& input)
{
    return common::CallTonepad(tonepadLibrary_, mode, output, input);
}

void TSmfEditor::DetectTonepad()
{
    tempFile_ = songfile::TemporaryFileName(Settings().GetSettingsFolder());
    std::string programFolder = platform::FolderOf(ExeName());
    tonepadLibrary_ = options_.tonepadLibrary.empty() ? programFolder + common::kTonepadLibrary : options_.tonepadLibrary;
    openFilter_ = QString::fromUtf8(kOpenFilter);
    saveFilter_ = QString::fromUtf8(kSaveFilter);
    QAction* rcp = Item(QStringLiteral("RCPEDITOR"));
    if (!platform::FileExists(tonepadLibrary_)) {
        rcp->setVisible(false);
        return;
    }
    openFilter_ = QString::fromUtf8(kTonepadOpenFilter);
    saveFilter_ = QString::fromUtf8(kTonepadSaveFilter);
    // Shown (and never enabled) when the sequence editor's launcher is there too.
    rcp->setVisible(platform::FileExists(programFolder + "rcpeditor"));
}

char* TSmfEditor::SongToMemory(size_t* size)
{
    if (!song_)
        return nullptr;
    return songfile::SongToMemory(this, *song_, size);
}

void TSmfEditor::FileCloseItemClick()
{
    if (QMdiSubWindow* s = BaseImage->activeSubWindow())
        s->close();
}

void TSmfEditor::FileExitItemClick()
{
    close();
}

// ---------------------------------------------------------------------------
// Recent files and the file association

void TSmfEditor::UpdateRecentFiles(const std::string& path)
{
    std::array<std::string, 5> list;
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = config::ConfigReadString(kSection, "file" + std::to_string(i + 1), "");
    // A print from the command line leaves the list alone; a name the
    // settings file cannot hold as it stands (a line break or another
    // control character in it, blanks at its ends) stays out of the list.
    if (!path.empty() && !printing_ && platform::ProfileValueReadsBack(path)) {
        bool written = config::ConfigWriteString(kSection, "dir", platform::FolderOf(path));
        size_t n = list.size() - 1;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == path) {
                n = i;
                break;
            }
        for (size_t k = n; k > 0; --k)
            list[k] = list[k - 1];
        list[0] = path;
        for (size_t i = 0; i < list.size(); ++i)
            written = config::ConfigWriteString(kSection, "file" + std::to_string(i + 1), list[i]) && written;
        if (!written)
            Report("最近使ったファイルの一覧を保存できませんでした。\n" + config::LastWriteError(), true);
    }
    QMenu* file = Menu(QStringLiteral("File1"));
    for (QAction* a : recentActions_) {
        file->removeAction(a);
        a->setObjectName(QString()); // the item may be the one running now
        a->deleteLater();
    }
    recentActions_.clear();
    QAction* exit = Item(QStringLiteral("FileExitItem"));
    for (size_t i = 0; i < list.size(); ++i) {
        auto* a = new QAction(QStringLiteral("&%1 ").arg(i + 1) + EscapeAmpersands(ShownPath(list[i])), file);
        a->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        a->setData(QByteArray::fromStdString(list[i]));
        // An empty entry would open nothing after closing every window.
        a->setEnabled(!list[i].empty());
        std::string entry = list[i];
        connect(a, &QAction::triggered, this, [this, entry] { OpenRecentFile(entry); });
        file->insertAction(exit, a);
        recentActions_.push_back(a);
    }
    QAction* separator = new QAction(file);
    separator->setSeparator(true);
    file->insertAction(exit, separator);
    recentActions_.push_back(separator);
}

void TSmfEditor::OpenRecentFile(const std::string& path)
{
    pendingFile_ = path;
    OpenFile();
}

std::string TSmfEditor::AssociationEntryPath() const
{
    std::string folder = options_.applicationsFolder.empty() ? platform::ApplicationsFolder() : options_.applicationsFolder;
    return platform::JoinPath(folder, "scorvexw.desktop");
}

void TSmfEditor::R1Click()
{
    QAction* r1 = Item(QStringLiteral("R1"));
    // The click has already turned the check mark over.
    bool wasChecked = !r1->isChecked();
    std::string error;
    bool ok = wasChecked ? platform::RemoveAssociation(AssociationEntryPath(), &error)
                         : platform::WriteAssociation(AssociationEntryPath(), ExeName(), &error);
    if (!ok)
        Report("拡張子の関連付けを変更できませんでした。\n" + error, true);
    CheckAssociation();
}

void TSmfEditor::CheckAssociation()
{
    Item(QStringLiteral("R1"))->setChecked(platform::AssociationPresent(AssociationEntryPath(), ExeName()));
}
