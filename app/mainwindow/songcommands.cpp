// The main window's commands that edit the song's tracks from the track
// list's popup menu (copy, copy a third up or down, split by channel,
// delete) and the mouse samples taken over the window's own surface.
//
// Windows find their track by their Tag (the track number), so a command
// that removes a track also closes the windows of that track and gives the
// windows of the tracks behind it their new numbers. Every command ends with
// RefreshChildren: the track list and every window show the song as it is.
// The settings text, which pairs its per-track settings with tracks by
// number, follows every command that adds, removes or moves tracks
// (SettingsTextFollows), so that no track takes another's settings.
#include "app/mainwindow/smfmain.h"

#include "app/children/score/stuff.h"
#include "app/children/score/trackrecords.h"
#include "app/model/trackedit.h"

#include <QAction>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStatusBar>

namespace {

// Passes the pointer's moves over the window's own surfaces (the parts of
// them no control covers) to the window, in the window's coordinates.
class SurfaceMouse : public QObject {
public:
    explicit SurfaceMouse(TSmfEditor* editor) : QObject(editor), editor_(editor) {}

    void Watch(QWidget* surface)
    {
        surface->setMouseTracking(true);
        surface->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove) {
            auto* surface = static_cast<QWidget*>(watched);
            QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
            if (!surface->childAt(at)) {
                QPoint p = surface == editor_ ? at : surface->mapTo(editor_, at);
                editor_->FormMouseMove(p.x(), p.y());
            }
        }
        return false;
    }

private:
    TSmfEditor* editor_;
};

} // namespace

void TSmfEditor::ConnectSongCommands()
{
    for (const char* name : {"KS1", "KU1", "KD1"}) {
        QAction* item = Item(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, item] { cloneClick(item->data().toInt()); });
    }
    connect(Item(QStringLiteral("KV1")), &QAction::triggered, this, &TSmfEditor::DevideChannelClick);
    connect(Item(QStringLiteral("Delete1")), &QAction::triggered, this, &TSmfEditor::Delete1Click);

    auto* mouse = new SurfaceMouse(this);
    for (QWidget* surface : {static_cast<QWidget*>(this), centralWidget(), SpeedPanel, BaseImage->viewport()})
        if (surface)
            mouse->Watch(surface);
}

void TSmfEditor::cloneClick(int third)
{
    int index = ListBox1->currentRow();
    if (index < 0 || !song_)
        return;
    const TrackRecordLayout before = RecordLayoutOf(*song_);
    const int count = song_->trackCount;
    if (!CloneTrack(*song_, index, third))
        return;
    song_->Rebuild(Templates());
    song_->MarkChanged();
    SettingsTextFollows(before, OriginsAfterCopy(count, index));
    RefreshChildren();
}

void TSmfEditor::DevideChannelClick()
{
    // The window the user worked in last, also while the track list has
    // the focus for its popup menu.
    QMdiSubWindow* sub = BaseImage->currentSubWindow();
    auto* active = sub ? qobject_cast<TMyForm*>(sub->widget()) : nullptr;
    if (!active || active->Tag < 0 || !song_)
        return;
    // The window may stand for a track that is gone.
    int source = active->Tag;
    if (!song_->TrackAt(source))
        return;
    const TrackRecordLayout before = RecordLayoutOf(*song_);
    const int count = song_->trackCount;
    LongPause refused{-1};
    std::vector<std::string> names = SplitTrackByChannel(*song_, source, &refused);
    if (refused.track >= 0)
        Report("トラックを分けませんでした。分けると、" + LongPauseText(refused) + "。", false);
    if (names.empty())
        return;
    song_->Rebuild(Templates());
    song_->MarkChanged();
    SettingsTextFollows(before, OriginsAfterSplit(*song_, count, source));
    RefreshChildren();
}

bool TSmfEditor::CloseTrackWindows(int track)
{
    // The track's event grid and its score window; with the first track
    // gone, the score window of the second would take the full score's
    // Tag, so it goes as well.
    auto showsTrack = [track](const TMyForm* w) {
        if (!w->IsScoreView())
            return w->Tag == track;
        return track > 0 ? w->Tag == track : w->Tag == 1;
    };
    std::vector<QMdiSubWindow*> closing;
    for (QMdiSubWindow* s : BaseImage->subWindowList(QMdiArea::CreationOrder))
        if (auto* w = qobject_cast<TMyForm*>(s->widget()); w && showsTrack(w))
            closing.push_back(s);
    for (QMdiSubWindow* s : closing)
        if (!s->close())
            return false;
    return true;
}

void TSmfEditor::Delete1Click()
{
    int index = ListBox1->currentRow();
    if (index < 0 || !song_ || !song_->TrackAt(index))
        return;
    if (!CloseTrackWindows(index))
        return;
    const TrackRecordLayout before = RecordLayoutOf(*song_);
    const int count = song_->trackCount;
    song_->DeleteTrack(index);
    delete ListBox1->takeItem(index);
    ListBox1->setCurrentRow(-1);
    // The tracks behind the deleted one moved up by one: so do their
    // windows, which then show the song without it (the track gone may
    // have held the metre: every measure is counted anew).
    for (TMyForm* w : Children())
        if (w->Tag > index)
            --w->Tag;
    song_->Rebuild(Templates());
    song_->MarkChanged();
    SettingsTextFollows(before, OriginsAfterDelete(count, index));
    RefreshChildren();
}

void TSmfEditor::SettingsTextFollows(const TrackRecordLayout& before, const std::vector<TrackOrigin>& origins)
{
    if (!song_)
        return;
    const TrackRecordEdit edit = RecordEditOf(before, RecordLayoutOf(*song_), origins);
    if (edit.Unchanged())
        return;
    // Without a master no score window was opened on the song: none has a
    // text to follow.
    if (SVXMASTER* master = Master())
        master->FollowTrackEdit(edit);
    for (TMyForm* c : Children())
        if (auto* score = qobject_cast<TStuffChild*>(c))
            score->FollowTrackEdit(edit);
}

void TSmfEditor::FormMouseMove(int x, int y)
{
    if (song_)
        song_->RecordTap(x, y);
}
