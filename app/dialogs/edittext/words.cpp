/*
 * Fills a grid of markers, chord names and lyrics from the song's row list and writes each typed
 * cell straight back to the song, and edits the two chord-name pattern lists kept in the engine's
 * settings store. Grid row 3·(r−1)+kind holds staff row r's cells of that kind, and each column is
 * one measure; PlaceOfCell undoes that mapping for the delegate's edits. ShowPage must run before
 * StorePage: it records the shown patterns, and StorePage writes the settings only when the
 * normalised columns differ from them.
 */
#include "app/dialogs/edittext/words.h"

#include "app/dialogs/edittext/fields.h"
#include "app/widgets/cp932limit.h"
#include "app/widgets/nstringgrid.h"
#include "app/widgets/qtext.h"
#include "engine/draw/logfont.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "engine/svx.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace edittext {

namespace {
// Score fonts of the three kinds of cells: markers, chord names, lyrics.
constexpr std::array<int, 3> kCellFonts = {13, 3, 4};
// What a cell's text holds: a marker more than the others (a song's memo).
size_t CellBytes(int kind)
{
    // Kind 0 (markers) has a larger byte room than chord names and lyrics; the cut in
    // StoredCellText and the editor's limit both use this value.
    return kind == 0 ? kMarkerTextRoom : kRowTextRoom;
}
} // namespace

QString CellText(const std::string& cp932)
{
    QString s = FromCp932(cp932);
    // Stored tabs cannot be typed in a line edit, so they show as ">" (for example "a\tb" shows as
    // "a>b"); StoredCellText reverses this.
    s.replace(QLatin1Char('\t'), QLatin1Char('>'));
    return s;
}

std::string StoredCellText(const QString& shown, int kind)
{
    QString s = shown;
    // Every ">" the user types becomes a tab, including ones that were never tabs.
    s.replace(QLatin1Char('>'), QLatin1Char('\t'));
    // The UTF-8 text is converted to CP932 before the cut, so the limit counts CP932 bytes rather
    // than characters.
    return platform::Cp932Cut(platform::Utf8ToCp932(s.toStdString()), CellBytes(kind));
}

CellPlace PlaceOfCell(int gridRow, int gridColumn)
{
    // Three grid rows per staff row. For example, grid row 7, column 4 gives kind 7%3 = 1 (chord
    // name), staff row 7/3+1 = 3, measure 4.
    return CellPlace{gridRow % 3, gridRow / 3 + 1, gridColumn};
}

std::vector<std::string> PatternsOf(const std::vector<QString>& cells)
{
    std::vector<std::string> out;
    for (const QString& c : cells)
        if (!c.trimmed().isEmpty())
            out.push_back(platform::Utf8ToCp932(c.toStdString()));
    return out;
}

} // namespace edittext

using namespace edittext;

namespace {

// Draws and edits a cell in the score font of its kind; an edit is stored
// on every change.
class WordsDelegate : public QStyledItemDelegate {
public:
    WordsDelegate(TWordsPage* page, QObject* parent) : QStyledItemDelegate(parent), page_(page) {}
    std::array<QFont, 3> fonts;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* edit = new QLineEdit(parent);
        // Row % 3 is the cell's kind, so the editor uses the same font the cell is drawn in.
        edit->setFont(fonts[static_cast<size_t>(index.row() % 3)]);
        auto* field = new Cp932Field(edit, CellBytes(PlaceOfCell(index.row(), index.column()).kind));
        const int row = index.row();
        const int column = index.column();
        TWordsPage* page = page_;
        // Row and column are captured by value, so each keystroke stores into the cell the editor
        // was opened on.
        QObject::connect(field, &Cp932Field::edited, edit,
                         [page, edit, row, column] { page->StringGrid1SetEditText(row, column, edit->text()); });
        return edit;
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* edit = static_cast<QLineEdit*>(editor);
        // Only the model text is updated here; the song already received the text through the
        // edited signal.
        model->setData(index, edit->text(), Qt::EditRole);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = fonts[static_cast<size_t>(index.row() % 3)];
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }

private:
    TWordsPage* page_;
};

} // namespace

TWordsPage::TWordsPage(EditSession& session, QWidget* parent) : EditPage(session, parent)
{
    setObjectName(QStringLiteral("TabSheet4"));
    auto* column = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // The grid owns the delegate, and ShowPage fetches it back with a static_cast to set its
    // fonts.
    StringGrid1->setItemDelegate(new WordsDelegate(this, StringGrid1));
    StringGrid1->horizontalHeader()->setDefaultSectionSize(110);
    // Any trigger opens an editor, so typing on a selected cell starts editing it at once.
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    column->addWidget(StringGrid1, 3);

    auto* patterns = new QLabel(QStringLiteral("コードネームの上付き文字と下付き文字にするパターン（?は任意の１文字）"), this);
    column->addWidget(patterns);
    ChordGrid = new NStringGrid(this);
    ChordGrid->setObjectName(QStringLiteral("ChordGrid"));
    ChordGrid->SetColCount(2);
    ChordGrid->SetFixedRows(1);
    ChordGrid->SetCell(0, 0, QStringLiteral("上付き文字"));
    ChordGrid->SetCell(1, 0, QStringLiteral("下付き文字"));
    ChordGrid->SetEditing(true);
    ChordGrid->SetColWidth(0, 200);
    // Key presses on the chord grid reach eventFilter, which lets Down grow the grid.
    ChordGrid->installEventFilter(this);
    column->addWidget(ChordGrid, 2);
}

void TWordsPage::ShowPage()
{
    NMidiText* m = session_.model();
    SVX_ENGN* e = session_.engine;
    auto* delegate = static_cast<WordsDelegate*>(StringGrid1->itemDelegate());
    int height = 20;
    for (size_t k = 0; k < kCellFonts.size(); ++k) {
        const NLogFont* f = e ? e->fonts[kCellFonts[k]] : nullptr;
        // Without an engine or a font, the page's own font is used. Row height is the tallest font
        // plus 6, and never less than 20.
        delegate->fonts[k] = f ? ScreenFont(*f, session_.desktopDpi) : font();
        height = std::max(height, QFontMetrics(delegate->fonts[k]).height() + 6);
    }
    StringGrid1->verticalHeader()->setDefaultSectionSize(height);

    // Before any layout the song's measures and rows are not known: the
    // grid stays empty.
    const int measures = m ? MeasureCount(session_) : 0;
    const int rows = m ? StaffRowCount(session_) : 0;
    StringGrid1->clear();
    StringGrid1->setColumnCount(measures);
    // With no measures the grid also has no rows, even if staff rows are known.
    StringGrid1->setRowCount(measures > 0 ? 3 * rows : 0);
    QStringList titles;
    for (int r = 1; r <= rows; ++r)
        titles << QStringLiteral("マーカー(%1)").arg(r) << QStringLiteral("コード(%1)").arg(r)
               << QStringLiteral("歌詞(%1)").arg(r);
    StringGrid1->setVerticalHeaderLabels(titles);
    // The entries, walked once (a grid of every cell would ask for each).
    int r = 0;
    // List entry r is staff row r; entry 0 and entries past the last staff row are skipped.
    for (const TextRow* row = m ? m->pTTD : nullptr; row; row = row->next, ++r) {
        if (r < 1 || r > rows)
            continue;
        const TextNode* lists[3] = {row->markers, row->chords, row->lyrics};
        for (int kind = 0; kind < 3; ++kind)
            for (const TextNode* t = lists[kind]; t; t = t->next)
                if (t->measure >= 0 && t->measure < measures && t->text[0])
                    StringGrid1->setItem(3 * (r - 1) + kind, t->measure,
                                         new QTableWidgetItem(CellText(std::string(t->text, strnlen(t->text, sizeof t->text)))));
    }

    // The chord patterns as the engine's settings file holds them.
    shownUpper_.clear();
    shownLower_.clear();
    if (e) {
        SettingsStore& store = e->Settings();
        // Negative counts are treated as 0, and each list reads at most 1000 entries.
        const int upper = std::max(0, GetIniInt(store, INI_UPPER_CHORD_COUNT));
        const int lower = std::max(0, GetIniInt(store, INI_LOWER_CHORD_COUNT));
        for (int n = 0; n < upper && n < 1000; ++n)
            shownUpper_.push_back(GetIniIndexedString(store, INI_UPPER_CHORD, n));
        for (int n = 0; n < lower && n < 1000; ++n)
            shownLower_.push_back(GetIniIndexedString(store, INI_LOWER_CHORD, n));
    }
    const int lines = static_cast<int>(std::max(shownUpper_.size(), shownLower_.size()));
    // Shrinking to the fixed row first clears the old data rows. The grid then keeps at least one
    // data row, empty when both lists are empty.
    ChordGrid->SetRowCount(1); // empties the data rows
    ChordGrid->SetRowCount(std::max(2, lines + 1));
    for (int n = 0; n < lines; ++n) {
        ChordGrid->SetCell(0, n + 1, n < static_cast<int>(shownUpper_.size()) ? FromCp932(shownUpper_[n]) : QString());
        ChordGrid->SetCell(1, n + 1, n < static_cast<int>(shownLower_.size()) ? FromCp932(shownLower_[n]) : QString());
    }
    // What the page showed, as the commit compares it.
    shownUpper_ = PatternsOf(Column(0));
    shownLower_ = PatternsOf(Column(1));
}

bool TWordsPage::StringGrid1SetEditText(int row, int column, const QString& text)
{
    NMidiText* m = session_.model();
    // Edits outside the current grid, or made when there is no model, are refused without a
    // message.
    if (!m || row < 0 || column < 0 || row >= StringGrid1->rowCount() || column >= StringGrid1->columnCount())
        return false;
    const QString lacking = FirstCharWithoutCp932(text);
    if (!lacking.isEmpty()) {
        EditMessage(NoCp932Message(lacking));
        return false;
    }
    const CellPlace p = PlaceOfCell(row, column);
    const std::string stored = StoredCellText(text, p.kind);
    const char* now = p.kind == 0 ? m->GetMarker(p.row, p.measure)
                      : p.kind == 1 ? m->GetChordName(p.row, p.measure)
                                    : m->GetWords(p.row, p.measure);
    // An unchanged text neither calls a setter nor marks the session changed. A missing entry
    // (null) always goes through the setter, even with an empty text.
    if (now && stored == now)
        return true;
    if (p.kind == 0)
        m->SetMarker(p.row, p.measure, stored.c_str());
    else if (p.kind == 1)
        m->SetChordName(p.row, p.measure, stored.c_str());
    else
        m->SetWords(p.row, p.measure, stored.c_str());
    session_.Changed();
    return true;
}

std::vector<QString> TWordsPage::Column(int column) const
{
    std::vector<QString> cells;
    // Row 0 is the fixed header, so data starts at row 1.
    for (int r = 1; r < ChordGrid->RowCount(); ++r)
        cells.push_back(ChordGrid->Cell(column, r));
    return cells;
}

bool TWordsPage::StorePage()
{
    SVX_ENGN* e = session_.engine;
    const std::vector<QString> upper = Column(0);
    const std::vector<QString> lower = Column(1);
    // Every cell of both columns is checked before anything is written, so a bad character leaves
    // the settings untouched.
    for (const std::vector<QString>* cells : {&upper, &lower})
        for (const QString& c : *cells) {
            const QString lacking = FirstCharWithoutCp932(c);
            if (!lacking.isEmpty()) {
                EditMessage(NoCp932Message(lacking));
                return false;
            }
        }
    const std::vector<std::string> up = PatternsOf(upper);
    const std::vector<std::string> down = PatternsOf(lower);
    // Without an engine the page still reports success, and nothing is written.
    if (!e || (up == shownUpper_ && down == shownLower_))
        return true;
    {
        SettingsStore& store = e->Settings();
        // The batch object is destroyed at the end of this block, before the engine rereads the
        // chord text.
        IniBatch batch(store);
        for (size_t n = 0; n < up.size(); ++n)
            PutIniIndexedString(store, INI_UPPER_CHORD, static_cast<int>(n), up[n]);
        // Each count is written after its entries.
        PutIniInt(store, INI_UPPER_CHORD_COUNT, static_cast<int>(up.size()));
        for (size_t n = 0; n < down.size(); ++n)
            PutIniIndexedString(store, INI_LOWER_CHORD, static_cast<int>(n), down[n]);
        PutIniInt(store, INI_LOWER_CHORD_COUNT, static_cast<int>(down.size()));
    }
    ReadChordTextFromIni(e);
    shownUpper_ = up;
    shownLower_ = down;
    // The song's layout is flagged because the chord patterns have changed.
    session_.layoutChanged = true;
    return true;
}

void TWordsPage::ChordGridKeyDown(int key)
{
    if (key == Qt::Key_Down && ChordGrid->Row() == ChordGrid->RowCount() - 1)
        ChordGrid->SetRowCount(ChordGrid->RowCount() + 1);
}

bool TWordsPage::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ChordGrid && e->type() == QEvent::KeyPress)
        ChordGridKeyDown(static_cast<QKeyEvent*>(e)->key());
    // The key is never consumed, so the grid still moves its cursor, including onto a row just
    // added.
    return EditPage::eventFilter(watched, e);
}
