// NStringGrid, the program's grid of text cells, and the cell store it
// keeps unless a model of the caller's takes its place.
//
// Rows and columns count from 0 as in a string grid: the first FixedRows
// rows (0 or 1) are the title row, shown as the column header; the first
// FixedCols columns are fixed (grey, not editable). Cell(col, row) with a
// row below FixedRows reads the title. The grid paints each cell's text 2
// pixels right of its left edge at its top, in the cell's foreground colour
// (Qt::ForegroundRole, black by default), over the cell filled in the
// background colour; selected cells get the highlight.
//
// A caller with many rows (the track event grid) gives the grid its own
// QAbstractItemModel (SetModel): nothing is stored per cell and only the
// rows on screen are ever asked for. Row heights are uniform.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

// The cells of a grid: a table of texts (the data rows) and the titles of
// its columns.
class NStringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit NStringGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    void SetSize(int columns, int rows);
    // Columns before `count` are fixed: grey and not editable.
    void SetFixedColumns(int count);
    void SetEditable(bool on);

private:
    int columns_ = 0;
    int fixedColumns_ = 0;
    bool editable_ = false;
    std::vector<std::vector<QString>> rows_;
    std::vector<QString> titles_;
};

// Paints a cell as the grid does: fill, then the text 2 pixels in at the top.
class NStringGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class NStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit NStringGrid(QWidget* parent = nullptr);

    // Shows `model` (not owned) in place of the grid's own cells; the
    // header shows its column titles. Null goes back to the own cells.
    void SetModel(QAbstractItemModel* model);
    QAbstractItemModel* Model() const { return model(); }
    // The grid's own cells (also while another model is shown).
    NStringGridModel* Cells() const { return cells_; }

    // Sizes count the fixed rows and columns. Changing them applies to the
    // grid's own cells only; another model decides its own size.
    int RowCount() const;
    void SetRowCount(int rows);
    int ColCount() const;
    void SetColCount(int columns);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int rows); // 0 or 1
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int columns);
    void SetEditing(bool on);
    void SetDefaultRowHeight(int pixels);
    int ColWidth(int col) const { return columnWidth(col); }
    void SetColWidth(int col, int pixels) { setColumnWidth(col, pixels); }

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    // The current row (-1 when there is none) and making a row current.
    int Row() const;
    void SetRow(int row);
    // Selects rows top to bottom (grid rows, as the other operations).
    void SelectRows(int top, int bottom);

    // The top and the bottom row of the selection; the current row when
    // nothing is selected; -1 when there is no current cell.
    int GetSelectTop() const;
    int GetSelectBottom() const;
    // Empties every cell of `row` when it is a fixed row or the only row
    // below the fixed rows; otherwise deletes it. Nothing for a row the
    // grid does not have.
    void DeleteLine(int row);
    // Gives the last column the client width minus the other columns'
    // widths, when that is positive; run whenever the grid's size or a
    // column's width changes.
    void ColWidthsChanged();

protected:
    bool viewportEvent(QEvent* event) override;
    // The right button opens the pop-up menu over the selection as it is.
    void mousePressEvent(QMouseEvent* event) override;

private:
    int DataRow(int row) const { return row - fixedRows_; }
    void ApplyHeader();

    NStringGridModel* cells_;
    int fixedRows_ = 1;
    int fixedCols_ = 0;
    bool stretching_ = false;
};
