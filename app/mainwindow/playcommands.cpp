// The main window's play menu: play in the background from the selection,
// play with the score, karaoke with one track silenced, play the song's wave
// file, link a wave file to the song, and stop.
//
// The player always plays a file: the song's own, a copy of it made here
// (a sequence file converted, or the file read again without its GS Reset
// messages or without a silenced track), or the song's wave file. Changes
// not yet saved are therefore not heard, and neither the song in memory nor
// its file on disk is ever touched: a copy goes to a fresh temporary file of
// its own, which is deleted when playing stops.
#include "app/mainwindow/smfmain.h"

#include "app/children/playback/shuffle.h"
#include "app/children/score/stuff.h"
#include "app/dialogs/wavelink.h"
#include "app/mainwindow/texts.h"
#include "app/model/smfio.h"
#include "app/model/songfile.h"
#include "app/model/syncmeta.h"
#include "app/widgets/qtext.h"
#include "common/filehelp.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/qt/qtdc.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <unistd.h>

using namespace smfmain;

namespace {

// The screen as a device the karaoke view lays the page out for: its size
// in pixels at its resolution.
class ScreenCanvas {
public:
    explicit ScreenCanvas(QWidget* near)
    {
        QScreen* screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->size() : QSize(1024, 768);
        const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
        image_ = QImage(size.isEmpty() ? QSize(1024, 768) : size, QImage::Format_RGB32);
        image_.fill(Qt::white);
        const int dpm = static_cast<int>((dpi > 0 ? dpi : 96.0) / 0.0254 + 0.5);
        image_.setDotsPerMeterX(dpm);
        image_.setDotsPerMeterY(dpm);
        dc_ = platform::QtDeviceContext::ForImage(image_);
    }
    platform::DeviceContext* get() const { return dc_.get(); }

private:
    QImage image_;
    std::unique_ptr<platform::QtDeviceContext> dc_;
};

// A score window in its karaoke view for as long as this lives: the view
// is left by the window that entered it, however the command ends.
class KaraokeView {
public:
    KaraokeView(TMyForm* window, QWidget* near) : window_(qobject_cast<TStuffChild*>(window))
    {
        if (!window_)
            return;
        screen_ = std::make_unique<ScreenCanvas>(near);
        window_->beginKaraokeView(screen_->get());
    }
    ~KaraokeView()
    {
        if (window_)
            window_->endKaraokeView();
    }
    KaraokeView(const KaraokeView&) = delete;
    KaraokeView& operator=(const KaraokeView&) = delete;

private:
    QPointer<TStuffChild> window_;
    std::unique_ptr<ScreenCanvas> screen_;
};

} // namespace

NdxPlayer& TSmfEditor::Player()
{
    if (options_.player)
        return *options_.player;
    if (!libraryPlayer_)
        libraryPlayer_ = std::make_unique<NdxLibraryPlayer>(platform::FolderOf(ExeName()));
    return *libraryPlayer_;
}

void TSmfEditor::ConnectPlayCommands()
{
    connect(Item(QStringLiteral("KP1")), &QAction::triggered, this, [this] { KP1Click(); });
    connect(Item(QStringLiteral("Karaoke")), &QAction::triggered, this, &TSmfEditor::KaraokeClick);
    connect(Item(QStringLiteral("WavePlay")), &QAction::triggered, this, &TSmfEditor::WavePlayClick);
    connect(Item(QStringLiteral("WaveConfig")), &QAction::triggered, this, &TSmfEditor::WaveConfigClick);
    connect(Item(QStringLiteral("cur")), &QAction::triggered, this, [this] { curClick(); });
    connect(Item(QStringLiteral("stop")), &QAction::triggered, this, &TSmfEditor::stopClick);
    connect(Item(QStringLiteral("K2")), &QAction::triggered, this, &TSmfEditor::K2Click);
    SetPlayingMenus(false);
}

void TSmfEditor::SetPlayingMenus(bool playing)
{
    Item(QStringLiteral("stop"))->setEnabled(playing);
    Item(QStringLiteral("cur"))->setEnabled(!playing);
}

void TSmfEditor::DeletePlayCopy()
{
    if (!playCopy_.empty())
        ::unlink(playCopy_.c_str());
    playCopy_.clear();
}

std::string TSmfEditor::WaveFileFor(const std::string& songPath) const
{
    if (!waveFlag_ || !song_)
        return {};
    return syncmeta::WaveFileFor(*song_, songPath.empty() ? songFile_ : songPath);
}

std::string TSmfEditor::CleanedCopy(const std::string& path, int silencedTrack)
{
    // The file as it is on disk, read into a song of its own: the song being
    // edited and the track list stay as they are.
    songfile::Context ctx;
    ctx.tempFolder = Settings().GetSettingsFolder();
    std::unique_ptr<TSONG> copy = songfile::ReadSongFile(ctx, path);
    if (!copy)
        return {};
    if (silencedTrack > 0)
        copy->DeleteTrack(silencedTrack);
    for (TTRACK* t = copy->tracks; t; t = t->next)
        for (TEVENT* e = t->events; e;) {
            TEVENT* next = e->next;
            if (songfile::IsGsReset(*e))
                t->DeleteEvent(e);
            e = next;
        }
    const std::string out = songfile::MakeTempFile(Settings().GetSettingsFolder(), "svx_play", ".mid");
    if (out.empty())
        return {};
    std::string error;
    if (!WriteSmfFile(nullptr, *copy, out, &error)) {
        ::unlink(out.c_str());
        ShowStatus(QStringLiteral("演奏用のコピーを書けませんでした: ") + QString::fromStdString(error));
        return {};
    }
    return out;
}

void TSmfEditor::curClick(int silencedTrack)
{
    int32_t start = 0;
    GetSelection(&start, nullptr);
    start = std::max(0, start);
    // Whatever played before ends here, its copy with it.
    stopClick();

    std::string path = songFile_;
    std::string why; // when there is nothing to play
    const std::string wave = WaveFileFor(path);
    if (!wave.empty()) {
        path = wave;
    } else {
        if (songfile::IsSequenceFile(path)) {
            // A sequence file plays as the Standard MIDI File it converts to.
            const std::string converted = songfile::MakeTempFile(Settings().GetSettingsFolder(), "svx_play", ".mid");
            LibraryConversion conversion;
            const bool called = !converted.empty() && ConverterFor(conversion)(converted, path);
            if (called && common::FileSize(converted.c_str()) > 0) {
                playCopy_ = converted;
                path = converted;
            } else {
                if (!converted.empty())
                    ::unlink(converted.c_str());
                path.clear();
                // The library is there and refused the file: its reason, not
                // that it is missing.
                if (called)
                    why = "RCP 系のファイルを変換できませんでした。\n" + platform::Cp932ToUtf8(conversion.reason);
                else
                    why = "RCP 系のファイルを演奏するには libtonepad.so がプログラムのフォルダーに必要です。";
            }
        }
        if (!path.empty() && (gsReset_ || silencedTrack > 0)) {
            const std::string cleaned = CleanedCopy(path, silencedTrack);
            if (!cleaned.empty()) {
                DeletePlayCopy();
                playCopy_ = cleaned;
                path = cleaned;
            }
        }
    }

    const int32_t handle = path.empty() ? 0 : Player().Init(static_cast<NdxWindow>(winId()), path);
    if (handle == 0) {
        DeletePlayCopy();
        std::string text = kNdxCannotPlayText;
        if (!path.empty())
            why = Player().LastError();
        if (!why.empty())
            text += "\n" + why;
        platform::ShowInfo(platform::Utf8ToCp932(text), kMessageCaption, platform::MsgIcon::Warning);
        return;
    }
    player_ = handle;
    SetPlayingMenus(true);
    const int32_t division = song_ && song_->division > 0 ? song_->division : 480;
    Player().Play(player_, start / division);
}

int TSmfEditor::RunShuffle(int32_t handle, TMyForm* window, int mode, std::function<void(int)> onSyncPoint)
{
    if (options_.shuffleDialog)
        return options_.shuffleDialog(handle, window, mode, std::move(onSyncPoint));
    ShuffleOptions o;
    o.clock = options_.tapClock;
    o.onSyncPoint = std::move(onSyncPoint);
    return RunShuffleDialog(Player(), handle, qobject_cast<TStuffChild*>(window), mode, std::move(o), this);
}

void TSmfEditor::KP1Click(int silencedTrack)
{
    TMyForm* window = ActiveChild();
    if (!window || !window->IsScoreView())
        return;
    if (song_)
        GetSelection(&song_->sampleFrom, &song_->sampleTo);
    curClick(silencedTrack);
    // Without a player there is nothing to follow.
    if (player_ != 0)
        RunShuffle(player_, window, kShuffleFollow, {});
    stopClick();
    RefreshChildren();
}

void TSmfEditor::KaraokeClick()
{
    TMyForm* window = ActiveChild();
    if (!window)
        return;
    if (!window->IsScoreView()) {
        StuffViewClick();
        window = ActiveChild();
        if (!window || !window->IsScoreView())
            return;
    }
    const int tag = window->Tag;
    KaraokeView view(window, this);
    KP1Click(tag);
}

void TSmfEditor::K2Click()
{
    StuffViewClick();
    KaraokeClick();
}

void TSmfEditor::WavePlayClick()
{
    struct Flag {
        bool& flag;
        explicit Flag(bool& f) : flag(f) { flag = true; }
        ~Flag() { flag = false; }
    } wave(waveFlag_);
    KaraokeClick();
}

void TSmfEditor::WaveConfigClick()
{
    if (!song_)
        return;
    // The wave-link window plays with a player of its own: one at a time.
    stopClick();
    int result = 0;
    if (options_.waveLinkDialog) {
        result = options_.waveLinkDialog(*song_, songFile_);
    } else {
        WaveLinkOptions o;
        o.player = &Player();
        o.templates = Templates();
        o.syncPoints = [this](int32_t handle, std::function<void(int)> onMeasure) {
            return SetSyncPoints(handle, std::move(onMeasure));
        };
        o.chooseWave = [this](const std::string& current) {
            FileChooser::Request r;
            r.title = QStringLiteral("Waveファイルの選択");
            r.filter = QStringLiteral("Wave|*.wav|すべてのﾌｧｲﾙ (*.*)|*.*");
            r.defaultSuffix = QStringLiteral("wav");
            r.folder = platform::FolderOf(current.empty() ? songFile_ : current);
            r.fileName = current;
            return Choose(r);
        };
        result = RunWaveLink(*song_, songFile_, std::move(o), this);
    }
    if (result == 1) {
        RefreshChildren();
        FileSaveItemClick();
    }
}

void TSmfEditor::stopClick()
{
    Player().Term(player_);
    player_ = 0;
    DeletePlayCopy();
    SetPlayingMenus(false);
}

bool TSmfEditor::SetSyncPoints(int32_t handle, std::function<void(int measure)> onSyncPoint)
{
    TMyForm* window = ActiveChild();
    if (!window || !window->IsScoreView())
        return false;
    KaraokeView view(window, this);
    RunShuffle(handle, window, kShuffleSyncPoints, std::move(onSyncPoint));
    return true;
}
