// The page 歌詞の一括編集 of the settings dialog: one grid of every staff
// row's markers, chord names and lyrics per measure, each cell drawn in
// the score font of its kind and stored as it is typed; and the chord-name
// patterns of the settings file (upper and lower lists).
#pragma once

#include "app/dialogs/edittext/edittext.h"

#include <string>
#include <vector>

class NStringGrid;
class QTableWidget;

namespace edittext {

// A cell text as the grid shows it (CP932 in, UTF-8 out): tabs as ">".
QString CellText(const std::string& cp932);
// A typed cell text as it is stored: ">" back to a tab, cut to what a text
// of the cell's kind (as PlaceOfCell gives it) holds.
std::string StoredCellText(const QString& shown, int kind = 2);
// Where grid cell (row, column) of the data area stores: kind 0 marker,
// 1 chord name, 2 lyric; the staff row from 1; the measure from 0.
struct CellPlace {
    int kind;
    int row;
    int measure;
};
CellPlace PlaceOfCell(int gridRow, int gridColumn);
// The non-empty patterns of a column, top to bottom: emptied cells close
// up and the rest are numbered anew.
std::vector<std::string> PatternsOf(const std::vector<QString>& cells);

} // namespace edittext

class TWordsPage : public EditPage {
    Q_OBJECT
public:
    explicit TWordsPage(EditSession& session, QWidget* parent = nullptr);
    void ShowPage() override;
    bool StorePage() override;

    // Stores a cell's text at once (StringGrid1SetEditText); an empty text
    // removes the entry. False (with a message) for a character code page
    // 932 lacks.
    bool StringGrid1SetEditText(int row, int column, const QString& text);
    // Down on the last row of ChordGrid adds a row.
    void ChordGridKeyDown(int key);

    QTableWidget* StringGrid1 = nullptr;
    NStringGrid* ChordGrid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::vector<QString> Column(int column) const;

    std::vector<std::string> shownUpper_;
    std::vector<std::string> shownLower_;
};
