// The rows of a track event grid: one per event of the track that the
// grid's filter lets through, in list order, each showing the event's time
// and its four column texts in the event's colour. Texts are made when a row
// is drawn, so a track of any length is listed by one walk over its events.
//
// With no event shown the grid keeps one empty row.
#pragma once

#include "app/model/eventfilter.h"
#include "app/model/events.h"

#include <QAbstractTableModel>

#include <vector>

class TSONG;

class EventGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kTime, kChannel, kKind, kValues, kComment, kColumns };

    explicit EventGridModel(QObject* parent = nullptr);

    // Lists the events of track `track` of `song` that `filter` shows.
    // Without a song, or for a track the song does not have, nothing is
    // listed (the events listed before may have gone with their track) and
    // false is returned. When the rows would list the same events as now,
    // they stay and only their texts are read again (a view keeps its
    // selection).
    bool Refresh(const TSONG* song, int track, const EventFilter& filter);
    // The program-wide time format the time column follows (eventrows.h).
    void SetTimeFormat(int format);
    int TimeFormat() const { return timeFormat_; }

    // The event of data row `row` (from 0), or null (the empty row).
    TEVENT* EventAt(int row) const;
    int EventRows() const { return static_cast<int>(rows_.size()); }
    // The text of a cell as it is drawn.
    QString CellText(int row, int column) const;
    // Rows whose events changed: they are drawn again.
    void RowsChanged(int first, int last);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TEVENT*> rows_;
    int32_t division_ = 0;
    int timeFormat_ = 1;
};
