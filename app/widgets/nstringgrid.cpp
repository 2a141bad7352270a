/*
 * Implements a grid of text cells on a table view. The model keeps one vector of strings per data
 * row plus the column titles, and the delegate paints each cell from the model's display and
 * colour roles. The view maps grid rows to model rows by subtracting the fixed row count, and the
 * title row is the horizontal header. The view keeps the last column stretched over the viewport
 * through ColWidthsChanged, which runs after viewport resizes and after any other column is
 * resized. Size setters act on cells_ even while a caller's model is shown, while reads and edits
 * go through whichever model is current.
 */
#include "app/widgets/nstringgrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ---------------------------------------------------------------------------
// The cells

NStringGridModel::NStringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int NStringGridModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int NStringGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant NStringGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns_)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    // Fixed columns carry a grey background, which the delegate uses as its fill.
    if (role == Qt::BackgroundRole && index.column() < fixedColumns_)
        return QColor(Qt::lightGray);
    return {};
}

bool NStringGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns_ ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // Only the changed cell is reported, in the role that was written.
    rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())] = value.toString();
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags NStringGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // A cell is editable only while editing is on and never in a fixed column; fixed columns also
    // lose selectability.
    if (editable_ && index.column() >= fixedColumns_)
        f |= Qt::ItemIsEditable;
    if (index.column() < fixedColumns_)
        f &= ~Qt::ItemIsSelectable;
    return f;
}

QVariant NStringGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_)
        return QAbstractTableModel::headerData(section, orientation, role);
    return titles_[static_cast<size_t>(section)];
}

bool NStringGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0 ||
        section >= columns_)
        return false;
    titles_[static_cast<size_t>(section)] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

bool NStringGridModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // A range past the end is refused whole: with 4 rows, row 2 with count 3 removes nothing.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
    endRemoveRows();
    return true;
}

void NStringGridModel::SetSize(int columns, int rows)
{
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    // A new column count resizes the titles and every row, so the whole model is reset, and the
    // row count is set inside the same reset.
    if (columns != columns_) {
        beginResetModel();
        columns_ = columns;
        titles_.resize(static_cast<size_t>(columns));
        for (auto& r : rows_)
            r.resize(static_cast<size_t>(columns));
        rows_.resize(static_cast<size_t>(rows), std::vector<QString>(static_cast<size_t>(columns)));
        endResetModel();
        return;
    }
    int old = rowCount();
    // When only the rows change, they are inserted or removed with the matching signals, so views
    // hear of just those rows.
    if (rows > old) {
        beginInsertRows({}, old, rows - 1);
        rows_.resize(static_cast<size_t>(rows), std::vector<QString>(static_cast<size_t>(columns)));
        endInsertRows();
    } else if (rows < old) {
        // Rows are removed from the end; for example, 6 rows cut to 4 removes rows 4 and 5.
        removeRows(rows, old - rows);
    }
}

void NStringGridModel::SetFixedColumns(int count)
{
    fixedColumns_ = std::max(count, 0);
    // Every cell is reported as changed so that views repaint the grey fill; with no cells,
    // nothing is sent.
    if (rowCount() > 0 && columns_ > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columns_ - 1));
}

void NStringGridModel::SetEditable(bool on)
{
    // No signal is sent: the view's edit triggers (NStringGrid::SetEditing) decide whether editing
    // can start.
    editable_ = on;
}

// ---------------------------------------------------------------------------
// Painting

void NStringGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QVariant background = index.data(Qt::BackgroundRole);
    QColor fill = background.isValid() ? background.value<QColor>() : option.palette.color(QPalette::Base);
    // A selected cell is filled with a light highlight instead of its own background.
    if (option.state & QStyle::State_Selected)
        fill = option.palette.color(QPalette::Highlight).lighter(170);
    painter->fillRect(option.rect, fill);
    QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.isValid() ? foreground.value<QColor>() : QColor(Qt::black));
    painter->setFont(option.font);
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
}

// ---------------------------------------------------------------------------
// The grid

NStringGrid::NStringGrid(QWidget* parent) : QTableView(parent), cells_(new NStringGridModel(this))
{
    setItemDelegate(new NStringGridDelegate(this));
    setModel(cells_);
    // With the default title row this gives five grid rows: the title and four data rows.
    cells_->SetSize(5, 4); // a string grid's default size, less its fixed column
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(4); // a column as narrow as its width says
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Only resizes of columns other than the last re-stretch the last one, so a resize of the last
    // column itself, from ColWidthsChanged or from the user, is left as it is.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (section != ColCount() - 1)
            ColWidthsChanged();
    });
    ApplyHeader();
}

void NStringGrid::SetModel(QAbstractItemModel* model)
{
    // The caller's model is neither owned nor parented here; null restores cells_.
    setModel(model ? model : cells_);
    ApplyHeader();
}

void NStringGrid::ApplyHeader()
{
    // The header is the title row, so it is hidden when there is no title row.
    horizontalHeader()->setVisible(fixedRows_ > 0);
}

int NStringGrid::RowCount() const
{
    // Counts the rows of the current model, a caller's model included, plus the title row.
    return model()->rowCount() + fixedRows_;
}

void NStringGrid::SetRowCount(int rows)
{
    // A request at or below the fixed rows gives no data rows, because SetSize clamps the negative
    // count to 0.
    cells_->SetSize(cells_->columnCount(), rows - fixedRows_);
}

int NStringGrid::ColCount() const
{
    return model()->columnCount();
}

void NStringGrid::SetColCount(int columns)
{
    cells_->SetSize(columns, cells_->rowCount());
}

void NStringGrid::SetFixedRows(int rows)
{
    // The grid's total row count is kept: with a title and 4 data rows, SetFixedRows(0) leaves 5
    // data rows, the new one empty at the end, while the titles stay in the model.
    int data = cells_->rowCount() + fixedRows_;
    fixedRows_ = std::clamp(rows, 0, 1);
    cells_->SetSize(cells_->columnCount(), data - fixedRows_);
    ApplyHeader();
}

void NStringGrid::SetFixedCols(int columns)
{
    fixedCols_ = std::max(columns, 0);
    cells_->SetFixedColumns(fixedCols_);
}

void NStringGrid::SetEditing(bool on)
{
    cells_->SetEditable(on);
    setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void NStringGrid::SetDefaultRowHeight(int pixels)
{
    verticalHeader()->setDefaultSectionSize(pixels);
}

QString NStringGrid::Cell(int col, int row) const
{
    if (row < fixedRows_)
        return model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    return model()->index(DataRow(row), col).data(Qt::DisplayRole).toString();
}

void NStringGrid::SetCell(int col, int row, const QString& text)
{
    if (row < fixedRows_)
        model()->setHeaderData(col, Qt::Horizontal, text, Qt::DisplayRole);
    else
        model()->setData(model()->index(DataRow(row), col), text, Qt::EditRole);
}

int NStringGrid::Row() const
{
    QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + fixedRows_ : -1;
}

void NStringGrid::SetRow(int row)
{
    // The current column is kept, or column 0 when there is none.
    setCurrentIndex(model()->index(DataRow(row), std::max(currentIndex().column(), 0)));
}

void NStringGrid::SelectRows(int top, int bottom)
{
    if (top > bottom)
        std::swap(top, bottom);
    QModelIndex from = model()->index(DataRow(top), 0);
    QModelIndex to = model()->index(DataRow(bottom), std::max(ColCount() - 1, 0));
    // Nothing happens when either end is the title row or lies past the last row.
    if (!from.isValid() || !to.isValid())
        return;
    // The current index is moved without touching the selection, and then ClearAndSelect replaces
    // the whole selection with the full-width rows.
    selectionModel()->setCurrentIndex(from, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect);
}

int NStringGrid::GetSelectTop() const
{
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty())
        return Row();
    // The selection may hold several ranges, so the smallest top among them is taken.
    int top = selection.first().top();
    for (const QItemSelectionRange& r : selection)
        top = std::min(top, r.top());
    return top + fixedRows_;
}

int NStringGrid::GetSelectBottom() const
{
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty())
        return Row();
    int bottom = selection.first().bottom();
    for (const QItemSelectionRange& r : selection)
        bottom = std::max(bottom, r.bottom());
    return bottom + fixedRows_;
}

void NStringGrid::DeleteLine(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    // Emptying instead of removing means the grid always keeps at least one data row.
    if (row < fixedRows_ || model()->rowCount() == 1) {
        for (int c = 0; c < ColCount(); ++c)
            SetCell(c, row, QString());
        return;
    }
    // The row is removed through the current model, which may be the caller's.
    model()->removeRows(DataRow(row), 1);
}

void NStringGrid::ColWidthsChanged()
{
    int last = ColCount() - 1;
    // stretching_ stops re-entry while the last column's width is being set.
    if (last < 0 || stretching_)
        return;
    int others = 0;
    for (int c = 0; c < last; ++c)
        others += columnWidth(c);
    // For example, a viewport of 400 pixels with other columns of 100 and 150 gives the last
    // column 150.
    int width = viewport()->width() - others;
    if (width <= 0)
        return;
    stretching_ = true;
    setColumnWidth(last, width);
    stretching_ = false;
}

bool NStringGrid::viewportEvent(QEvent* event)
{
    bool handled = QTableView::viewportEvent(event);
    // This runs after the base class has handled the resize, so the viewport width is already the
    // new one.
    if (event->type() == QEvent::Resize)
        ColWidthsChanged();
    return handled;
}

void NStringGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The press is accepted and not passed on, so a right click moves neither the current cell
        // nor the selection.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}
