/*
 * Table model over the events of one track. Refresh walks the track's linked list once and keeps
 * pointers to the events the filter shows. data then builds each cell's text only when it is asked
 * for, through CellText. The row pointers, the song's division and the time format are the state
 * CellText reads. rows_ holds raw event pointers, so Refresh has to run again whenever the track's
 * list changes. With no events, rowCount still reports one row, and its cells come out empty
 * because EventAt returns null for it.
 */
#include "app/children/eventlist/eventgridmodel.h"

#include "app/children/eventlist/eventrows.h"
#include "app/model/song.h"
#include "app/widgets/qtext.h"

#include <QColor>

#include <algorithm>

namespace {

const char* const kTitles[EventGridModel::kColumns] = {"time", "ch", "kind", "values", "comment"};
// The code each column passes to ColumnText. The time column's 0 is never passed, because CellText
// sends that column through TimeText.
const int kColumnCodes[EventGridModel::kColumns] = {0, 11, 21, 31, 41};

// Most cell texts are plain ASCII; those skip the code page conversion.
QString FromCellBytes(const std::string& s)
{
    // A single byte at 0x80 or above sends the whole string through FromCp932. Otherwise Latin-1
    // maps each byte to the same code point.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return FromCp932(s);
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

EventGridModel::EventGridModel(QObject* parent) : QAbstractTableModel(parent) {}

bool EventGridModel::Refresh(const TSONG* song, int track, const EventFilter& filter)
{
    const TTRACK* t = song ? song->TrackAt(track) : nullptr;
    if (!t) {
        // The events listed may be gone with their track: none is kept.
        if (!rows_.empty()) {
            beginResetModel();
            rows_.clear();
            endResetModel();
        }
        return false;
    }
    std::vector<TEVENT*> rows;
    rows.reserve(static_cast<size_t>(t->eventCount > 0 ? t->eventCount : 0));
    for (TEVENT* e = t->events; e; e = e->next)
        if (filter.Shows(*e))
            rows.push_back(e);
    // Vector equality compares the pointers one by one, so it holds only for the same events in
    // the same order.
    if (rows == rows_ && !rows_.empty()) {
        // The same events in the same rows (an edit elsewhere, or of their
        // values): only the texts are read again, so the view keeps its
        // selection and its scrolled place.
        division_ = song->division;
        // rows_ is not empty here, so rowCount equals EventRows and the range covers every listed
        // event.
        RowsChanged(0, rowCount() - 1);
        return true;
    }
    beginResetModel();
    rows_ = std::move(rows);
    division_ = song->division;
    endResetModel();
    return true;
}

void EventGridModel::SetTimeFormat(int format)
{
    if (format == timeFormat_)
        return;
    timeFormat_ = format;
    // With no events rowCount is 1, so the range is the single empty row and is still a valid
    // index.
    Q_EMIT dataChanged(index(0, kTime), index(rowCount() - 1, kTime), {Qt::DisplayRole});
}

TEVENT* EventGridModel::EventAt(int row) const
{
    return row >= 0 && row < EventRows() ? rows_[static_cast<size_t>(row)] : nullptr;
}

QString EventGridModel::CellText(int row, int column) const
{
    const TEVENT* e = EventAt(row);
    if (!e || column < 0 || column >= kColumns)
        return {};
    std::string text;
    if (column == kTime)
        text = TimeText(*e, division_, timeFormat_);
    else
        e->ColumnText(text, kColumnCodes[column]);
    return FromCellBytes(text);
}

void EventGridModel::RowsChanged(int first, int last)
{
    // The clamping keeps the range inside the rows. On 10 rows, RowsChanged(-5, 99) emits rows 0
    // to 9.
    if (first > last || rowCount() == 0)
        return;
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    Q_EMIT dataChanged(index(first, 0), index(last, kColumns - 1), {Qt::DisplayRole});
}

int EventGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The placeholder row keeps the view showing one blank line instead of none.
    return rows_.empty() ? 1 : EventRows();
}

int EventGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant EventGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return CellText(index.row(), index.column());
    if (role == Qt::ForegroundRole) {
        const TEVENT* e = EventAt(index.row());
        // The empty row and any out-of-range row are drawn black.
        return e ? ToColor(e->colour) : QColor(Qt::black);
    }
    return {};
}

QVariant EventGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
        return QString::fromLatin1(kTitles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
