// The main window's track list and its display menu.
#include "app/mainwindow/smfmain.h"

#include "app/mainwindow/texts.h"
#include "app/widgets/qtext.h"
#include "app/model/config.h"
#include "app/children/tempo/tempowin.h"

#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>

using namespace smfmain;

// ---------------------------------------------------------------------------
// Track list and display menu

void TSmfEditor::ListBox1Click()
{
    // With no row selected the index is -1, so only a window whose Tag is -1 can match.
    int index = ListBox1->currentRow();
    QList<QMdiSubWindow*> subs = BaseImage->subWindowList(QMdiArea::CreationOrder);
    // The search runs newest first, so the most recently created window for the track is the one
    // that comes forward.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        auto* f = qobject_cast<TMyForm*>((*it)->widget());
        if (f && f->Tag == index) {
            BringToFront(*it);
            break;
        }
    }
    // The caption is updated even when no window matched.
    UpdateStuffViewCaption();
}

void TSmfEditor::UpdateStuffViewCaption()
{
    const int index = ListBox1->currentRow();
    if (index == 0) {
        StuffView->setText(QStringLiteral("全体の楽譜表示(&S)"));
    } else {
        // With no row selected, the caption names track 0.
        TTRACK* t = song_ ? song_->TrackAt(index < 0 ? 0 : index) : nullptr;
        StuffView->setText(EscapeAmpersands(t ? FromCp932(t->name) : QString()) + QStringLiteral("の楽譜表示(&S)"));
    }
}

void TSmfEditor::StuffViewClick()
{
    // The loop runs at most twice: with no row selected it selects row 0 and searches again.
    for (;;) {
        int index = ListBox1->currentRow();
        QList<QMdiSubWindow*> subs = BaseImage->subWindowList(QMdiArea::CreationOrder);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            auto* f = qobject_cast<TMyForm*>((*it)->widget());
            if (f && f->Tag == index && f->IsScoreView()) {
                BringToFront(*it);
                return;
            }
        }
        // A score window that has been created but not yet shown also counts, so no second one is
        // opened.
        for (const std::unique_ptr<TMyForm>& f : unseenChildren_)
            if (f->Tag == index && f->IsScoreView())
                return;
        // For example, with no row selected and three entries in the list, row 0 is selected and
        // the search repeats with index 0.
        if (index < 0) {
            if (ListBox1->count() == 0)
                return;
            ListBox1->setCurrentRow(0);
            continue;
        }
        // The seam where the score window opens: the full score for entry 0.
        if (TMyForm* w = CreateStuffChild(index)) {
            w->Tag = index;
            TTRACK* t = song_ ? song_->TrackAt(index) : nullptr;
            w->setWindowTitle(t ? FromCp932(t->name) : QString());
            AddChild(w);
        }
        return;
    }
}

void TSmfEditor::FilterItemClick(EventFilter::Kind kind)
{
    // A checked item stores 0 for its kind and an unchecked one stores 1.
    filter_.Set(kind, filterActions_[kind]->isChecked() ? 0 : 1);
}

void TSmfEditor::fControllsClick()
{
    // Only the unchecked items are triggered, so all seven controller kinds end up checked and
    // none is ever unchecked.
    for (EventFilter::Kind k : {EventFilter::OtherControl, EventFilter::Volume, EventFilter::Panpot,
                                EventFilter::Expression, EventFilter::Rpn, EventFilter::Nrpn, EventFilter::DataEntry})
        if (!filterActions_[k]->isChecked())
            filterActions_[k]->trigger();
}


void TSmfEditor::ShowTempoClick()
{
    // Without a song, the open command runs first; if there is still no song, nothing happens.
    if (!song_)
        FileOpenItemClick();
    if (!song_)
        return;
    // Only one tempo graph is kept: an open one is brought to the front.
    for (QMdiSubWindow* s : BaseImage->subWindowList())
        if (auto* f = qobject_cast<TMyForm*>(s->widget()); f && f->Tag == kTempoGraphTag) {
            BringToFront(s);
            return;
        }
    auto* graph = new TTempoChild(song_.get());
    graph->Tag = kTempoGraphTag;
    AddChild(graph);
}
