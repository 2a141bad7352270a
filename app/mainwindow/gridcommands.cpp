// The main window's commands that open the track event grids and the event
// template window, and the program-wide time format of the grids.
#include "app/mainwindow/smfmain.h"

#include "app/children/eventlist/trackwin.h"
#include "app/dialogs/eventlistwindow.h"
#include "app/mainwindow/texts.h"
#include "app/model/templates.h"
#include "app/widgets/qtext.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QListWidget>
#include <QMdiSubWindow>
#include <QRadioButton>

using namespace smfmain;

// Makes the event template window on first use, as a child of the main window, and returns that
// same window afterwards; its hooks relabel the song's events from the current templates and
// refresh the child windows.
TEventListWindow* TSmfEditor::EventListWindow()
{
    if (!eventListWindow_) {
        EventListHooks hooks;
        hooks.relabel = [this] {
            // With no song open, a relabel does nothing.
            if (!song_)
                return;
            Relabel(*song_, Templates());
            EventsChangedInGrids(); // a label is the kind text of its events
        };
        hooks.refreshChildren = [this] { RefreshChildren(); };
        eventListWindow_ = new TEventListWindow(std::move(hooks), this);
    }
    return eventListWindow_;
}

void TSmfEditor::CreateTemplates()
{
    // The command line's print needs the list for the reader's labels, not
    // the window that edits it: that window is made only when shown.
    if (printing_ && !eventListWindow_) {
        // Until a window exists, the list is kept in unseenTemplates_; later calls keep the list
        // already made.
        if (!unseenTemplates_)
            unseenTemplates_ = std::make_unique<TTGDATA>(Settings().GetSettingsFolder());
        return;
    }
    TEventListWindow* w = EventListWindow();
    // A window that already has templates keeps them; otherwise it takes over the list made while
    // printing, if there is one, or a new list read from the settings folder.
    if (!w->Templates())
        w->SetTemplates(unseenTemplates_ ? std::move(unseenTemplates_)
                                         : std::make_unique<TTGDATA>(Settings().GetSettingsFolder()));
}

const TTONEGENERATOR* TSmfEditor::Templates() const
{
    // Once the window exists, its templates are used; before that, the unseen list is used; with
    // neither, the result is null.
    TTGDATA* data = eventListWindow_ ? eventListWindow_->Templates() : unseenTemplates_.get();
    return data ? data->first : nullptr;
}

void TSmfEditor::eventlistClick()
{
    CreateTemplates();
    TEventListWindow* w = EventListWindow();
    if (w->isVisible())
        return;
    // On the first show of an empty list, the format radio button is checked and its click handler
    // runs, as a real click would.
    if (w->ListBox1->count() == 0) {
        w->rbFormat->setChecked(true);
        w->rbFormatClick();
    }
    w->show();
}

void TSmfEditor::EventList1Click()
{
    int index = ListBox1->currentRow();
    QList<QMdiSubWindow*> subs = BaseImage->subWindowList(QMdiArea::CreationOrder);
    // Walks from the newest grid back: when a track has several grids open, the most recently
    // created one whose Tag equals the selected row is brought forward.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        auto* grid = qobject_cast<TSmfChild*>((*it)->widget());
        if (grid && grid->Tag == index) {
            BringToFront(*it);
            return;
        }
    }
    // With no selection (-1), track 0 gives the caption, but OpenTrackGrid reads the row again and
    // refuses.
    TTRACK* t = song_ ? song_->TrackAt(index < 0 ? 0 : index) : nullptr;
    OpenTrackGrid(t ? FromCp932(t->name) : QString());
}

void TSmfEditor::OpenTrackGrid(const QString& caption)
{
    int index = ListBox1->currentRow();
    // With no row selected, both the status bar and a message box ask for a track, and nothing
    // opens.
    if (index < 0) {
        ShowStatus(QString::fromUtf8(kSelectTrack));
        platform::ShowInfo(platform::Utf8ToCp932(kSelectTrack), kMessageCaption);
        return;
    }
    if (!song_)
        return;
    auto* grid = new TSmfChild(this, filter_, index, song_.get());
    grid->setWindowTitle(caption);
    AddChild(grid);
}

void TSmfEditor::EventsChangedInGrids()
{
    for (TMyForm* c : Children())
        if (auto* grid = qobject_cast<TSmfChild*>(c))
            grid->EventsChanged();
}

void TSmfEditor::SetTimeFormat(int format)
{
    // Any nonzero format counts as on; the menu's check mark and every open track grid follow it.
    timeFormat_ = format != 0;
    if (QAction* item = Item(QStringLiteral("timeformat")))
        item->setChecked(timeFormat_);
    for (TMyForm* c : Children())
        if (auto* grid = qobject_cast<TSmfChild*>(c))
            grid->TimeFormatChanged();
}
