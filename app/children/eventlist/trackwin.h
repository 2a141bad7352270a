// TSmfChild, the track event grid: an MDI child listing the events of one
// track of the song, one row per event its own filter lets through, with
// the time, channel, kind, values and comment in the event's colour. Its
// pop-up menu transposes the selected notes and chooses the kinds of events
// shown.
//
// The window's Tag is its track number. It copies the main window's event
// filter when it opens and keeps its own from then on; the time format is
// the program-wide one of the main window.
#pragma once

#include "app/children/childwindow.h"
#include "app/model/eventfilter.h"

#include <array>
#include <cstdint>
#include <vector>

class EventGridModel;
class NStringGrid;
class QAction;
class QMenu;
class QStatusBar;
class TEVENT;
class TSmfEditor;
class TSONG;

class TSmfChild : public TMyForm {
    Q_OBJECT
public:
    // `editor` (may be null) is the main window: it gives the time format,
    // the event templates and refreshes the other windows after the hidden
    // edit commands. `song` is not owned.
    TSmfChild(TSmfEditor* editor, const EventFilter& filter, int track, TSONG* song, QWidget* parent = nullptr);

    // --- TMyForm
    // Lists the track's events again (none without a song or for a track
    // number the song does not have).
    void RefreshSong() override;
    // The ticks of the events in the top and the bottom row of the
    // selection, the earlier first; a row without an event gives nothing.
    void SelectedTicks(int32_t* start, int32_t* end) const override;

    // The filter items (fNoteOnClick ... fOthersClick): the item's check
    // mark turns over, its flag becomes the negation, the grid refreshes.
    void FilterItemClick(EventFilter::Kind kind);
    // "全部(&A)": clicks each controller item that is not checked.
    void fControllsClick();
    // Transpose&Up / Transpose&Down (tu1 ... tu12, td1 ... td12): the notes
    // starting in the selected rows move by `semitones`, each with its end.
    void tu1Click(int semitones);
    // The line under the grid: the text of the current cell as it reads now
    // (empty without one). A click, a move of the current cell and every
    // change of the rows show it again.
    void StringGrid1Click();
    // The main window's time format changed.
    void TimeFormatChanged();
    // The listed events changed in place (keys, labels): their rows and the
    // line under the grid are drawn again, the rows stay as they are.
    void EventsChanged();

    // Commands of the pop-up menu that are never shown. Insert: the event
    // of the template selected in the event template window, at the tick
    // of the top selected row. Delete: the selected events, after a
    // question (the end of track stays).
    void insertClick();
    void delClick();

    // The window opens with a client of 330 x 239.
    QSize sizeHint() const override { return {330, 239}; }

    const EventFilter& Filter() const { return filter_; }
    int Track() const { return Tag; }
    EventGridModel* Rows() const { return rows_; }
    // The events of the selected rows, top to bottom.
    std::vector<TEVENT*> SelectedEvents() const;
    // Menu items by name ("tu3", "fNoteOff", "fControlls", ...).
    QAction* Item(const QString& name) const;

    NStringGrid* StringGrid1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // On the first show: every column as wide as its widest text (never
    // narrower than designed, never wider than kMaxFittedColumn), the
    // window widened within the main window's area so that all show. Later
    // refreshes keep the widths the user set.
    void FitColumns();
    void BuildMenu();
    void AfterEdit();
    int TimeFormatOfEditor() const;

    TSmfEditor* editor_;
    TSONG* song_;
    EventFilter filter_;
    EventGridModel* rows_ = nullptr;
    std::array<QAction*, EventFilter::Count> filterActions_{};
    bool fitted_ = false;
};
