/*
 * Builds and runs the database window: a folder panel on the left chooses where to scan, and a
 * grid on the right shows the music-file table through MusicTableModel, which reads the window's
 * table_ by reference and lets only the comment column be edited. The constructor builds the
 * window first and then loads the stored table. Each command that changes table_ then calls
 * refreshGrid, which resets the model and reselects a record by its index. Scans run on the UI
 * thread through ShowSearchFolder and IndexMusicFile, and collect unreadable files in unread_ for
 * one warning at the end. Closing the window writes the table back, asking first when the stored
 * file could not be read.
 */
#include "tcmain.h"

#include "quietboxes.h"
#include "scan.h"
#include "tablexml.h"

#include "platform/cp932.h"
#include "platform/desktopopen.h"
#include "platform/folders.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStorageInfo>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tunecask {

namespace {

// Caption of the window's information and question boxes.
const char* const kCaption = "TUNECASK";

// The platform box is given CP932 text, so the UTF-8 message is converted first.
void message(const std::string& utf8Text)
{
    platform::ShowInfo(platform::Utf8ToCp932(utf8Text), kCaption, platform::MsgIcon::Information);
}

// Every std::string in this window holds UTF-8, which fromStdString reads as UTF-8.
QString qs(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The picture of the button that opens a file in scorvexw: a note on a staff.
QIcon scoreIcon()
{
    // Drawn at 22x22 to match SVXBtn's icon size: five staff lines at y = 5, 8, 11, 14 and 17,
    // then a filled note head tilted by 20 degrees, and a stem rising from its right side up to y
    // = 2.
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    for (int y = 5; y <= 17; y += 3)
        p.drawLine(1, y, 21, y);
    p.setPen(QPen(Qt::black, 1.6));
    p.setBrush(Qt::black);
    p.save();
    p.translate(9, 15.5);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 3.4, 2.4);
    p.restore();
    p.drawLine(QPointF(12.2, 14.5), QPointF(12.2, 2));
    return QIcon(pm);
}

} // namespace

bool Launcher::openWithDesktop(const std::string& path, std::string* error)
{
    // The file's type, then its aliases and the types it derives from.
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(qs(path));
    // The exact type comes first, then its aliases and ancestors, so DefaultHandlerEntry is
    // offered the broader types too, most specific first.
    std::vector<std::string> types{type.name().toStdString()};
    for (const QString& t : type.aliases() + type.allAncestors())
        types.push_back(t.toStdString());
    const std::string entry = platform::DefaultHandlerEntry(types);
    if (entry.empty()) {
        if (error)
            *error = "no program is set to open files of type " + types.front();
        return false;
    }
    // The expanded command holds the program first and its arguments after it; an empty result
    // ends here, with error as DesktopEntryCommand left it.
    std::vector<std::string> command = platform::DesktopEntryCommand(entry, path, error);
    if (command.empty())
        return false;
    const std::string program = command.front();
    command.erase(command.begin());
    return startProgram(program, command, error);
}

bool Launcher::startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            std::string* error)
{
    QStringList args;
    for (const std::string& a : arguments)
        args << qs(a);
    QProcess process;
    process.setProgram(qs(program));
    process.setArguments(args);
    // startDetached lets the program keep running after this local QProcess is destroyed on
    // return; the arguments go as a list, so spaces in a path need no quoting.
    if (process.startDetached())
        return true;
    if (error)
        *error = program + " could not be started: " + process.errorString().toStdString();
    return false;
}

QString RhythmText(const MusicRecord& r)
{
    // Example: numerator 6 and denominator 8 give "6/8".
    return QString::number(r.numerator) + QLatin1Char('/') + QString::number(r.denominator);
}

int MusicTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows, one for each record in the table's
    // current order.
    return parent.isValid() ? 0 : static_cast<int>(table_.size());
}

int MusicTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MusicTableModel::data(const QModelIndex& index, int role) const
{
    // A row past the table's end gives an empty value instead of reaching at().
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= table_.size())
        return {};
    const MusicRecord& r = table_.at(static_cast<size_t>(index.row()));
    if (role == Qt::TextAlignmentRole && index.column() == RhythmColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role == Qt::TextAlignmentRole && index.column() == TempoColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // A record with a non-empty unread reason is drawn dark red, and its tooltip carries that
    // reason.
    const bool marked = !r.unread.empty();
    if (role == Qt::ForegroundRole)
        return marked ? QVariant(QColor(176, 0, 0)) : QVariant();
    if (role == Qt::ToolTipRole && marked) {
        // The nested call asks for DisplayRole, so it cannot recurse again. Example: filename
        // "a.mid" with the reason "bad header" gives "a.mid", a line break, then "Not read in the
        // last scan: bad header". An empty cell keeps only the second line.
        QString shown = data(index, Qt::DisplayRole).toString();
        return (shown.isEmpty() ? QString() : shown + QLatin1Char('\n')) +
               QStringLiteral("Not read in the last scan: ") + qs(r.unread);
    }
    // Display, edit and the tooltip of an unmarked row all give the cell's own value.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case KeyColumn:
        return qs(r.key);
    case RhythmColumn:
        return RhythmText(r);
    case TempoColumn:
        // The tempo is returned as stored and formatted by the view; it is right-aligned above.
        return r.tempo;
    case FilenameColumn:
        return qs(r.filename);
    case TitleColumn:
        return qs(r.title);
    case CommentColumn:
        return qs(r.comment);
    case PathColumn:
        return qs(r.path);
    }
    return {};
}

QVariant MusicTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles keep the base class's answers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The labels follow the Column enum order; the source text is UTF-8, hence fromUtf8.
    static const char* const names[ColumnCount] = {"key", "拍子", "tempo", "filename", "title", "comment", "path"};
    return (section >= 0 && section < ColumnCount) ? QString::fromUtf8(names[section]) : QVariant();
}

Qt::ItemFlags MusicTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The comment is the user's own text; everything else comes from the scan.
    if (index.isValid() && index.column() == CommentColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool MusicTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only edits of the comment column are accepted; every other column is read-only (see flags).
    if (role != Qt::EditRole || !index.isValid() || index.column() != CommentColumn ||
        static_cast<size_t>(index.row()) >= table_.size())
        return false;
    // The row's record is copied, its comment is replaced, and the copy is handed back through
    // update; dataChanged then repaints just this cell.
    MusicRecord r = table_.at(static_cast<size_t>(index.row()));
    // One line of at most 255 characters, as the field holds.
    QString text = value.toString();
    // Each line-break character becomes one space, so "a\r\nb" becomes "a  b".
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // left(255) counts UTF-16 units, so a character outside the Basic Multilingual Plane uses two
    // of the 255.
    r.comment = text.left(255).toStdString();
    table_.update(r);
    emit dataChanged(index, index);
    return true;
}

TForm1::TForm1(FormOptions options, QWidget* parent) : QMainWindow(parent), options_(std::move(options))
{
    // An injected launcher is used as given and is not owned; otherwise the window owns a default
    // Launcher for as long as it lives.
    if (options_.launcher) {
        launcher_ = options_.launcher;
    } else {
        ownLauncher_ = std::make_unique<Launcher>();
        launcher_ = ownLauncher_.get();
    }
    // The trailing slash lets file names be appended directly: "/home/u/.tc" becomes
    // "/home/u/.tc/tunecask.xml".
    if (!options_.settingsFolder.empty() && options_.settingsFolder.back() != '/')
        options_.settingsFolder += '/';
    tablePath_ = options_.settingsFolder + "tunecask.xml";
    // This clock limits status-bar repaints during scans (see ShowSearchFolder).
    statusClock_.start();
    // The window must exist before the table loads, because loadTable refreshes the grid through
    // model_.
    buildWindow();
    loadTable();
}

TForm1::~TForm1() = default;

void TForm1::buildWindow()
{
    setWindowTitle(QStringLiteral("MidiFile DB"));
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);

    // Left panel: masks, the scan button and the folder to scan.
    auto* left = new QVBoxLayout;
    FileRecMemo = new QPlainTextEdit(central);
    FileRecMemo->setObjectName(QStringLiteral("FileRecMemo"));
    QStringList masks;
    // One mask per line; SearchBtnClick scans once for each non-empty line.
    for (const char* m : kDefaultMasks)
        masks << QString::fromLatin1(m);
    FileRecMemo->setPlainText(masks.join(QLatin1Char('\n')));
    FileRecMemo->setFixedHeight(92);
    FileRecMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    left->addWidget(FileRecMemo);
    SearchBtn = new QPushButton(QString::fromUtf8("探す(&S)"), central);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    left->addWidget(SearchBtn);
    DriveComboBox1 = new QComboBox(central);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    left->addWidget(DriveComboBox1);
    DirectoryListBox1 = new QTreeView(central);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    folders_ = new QFileSystemModel(this);
    // Folders only, hidden ones included, without the "." and ".." entries.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    DirectoryListBox1->setModel(folders_);
    // Only the name column (column 0) stays visible.
    for (int c = 1; c < folders_->columnCount(); ++c)
        DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->setHeaderHidden(true);
    left->addWidget(DirectoryListBox1, 1);
    auto* leftPanel = new QWidget(central);
    leftPanel->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftPanel->setFixedWidth(150);
    outer->addWidget(leftPanel);

    // Right: the top panel over the grid.
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* sortBox = new QGroupBox(QStringLiteral("&Sort"), central);
    auto* sortLayout = new QHBoxLayout(sortBox);
    sortLayout->setContentsMargins(6, 2, 6, 2);
    SortType = new QButtonGroup(this);
    const char* const items[] = {"filename", "path", "ext"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(items[i]), sortBox);
        // The button ids 0 to 2 are the indexes SortTypeClick uses into its orders table.
        SortType->addButton(b, i);
        sortLayout->addWidget(b);
    }
    // Button 0 matches the FilenameUp order that loadTable sets.
    SortType->button(0)->setChecked(true);
    top->addWidget(sortBox);
    auto* buttons = new QVBoxLayout;
    auto* row1 = new QHBoxLayout;
    PlayBtn = new QPushButton(QStringLiteral("&Play"), central);
    PlayBtn->setToolTip(QString::fromUtf8("拡張子の関連付けに従って起動"));
    BitBtn1 = new QPushButton(QStringLiteral("&Refresh"), central);
    BitBtn1->setToolTip(QString::fromUtf8("無いものは消す"));
    SVXBtn = new QPushButton(central);
    SVXBtn->setIcon(scoreIcon());
    SVXBtn->setIconSize(QSize(22, 22));
    SVXBtn->setToolTip(QStringLiteral("scorvexw"));
    row1->addWidget(PlayBtn);
    row1->addWidget(BitBtn1);
    row1->addWidget(SVXBtn);
    auto* row2 = new QHBoxLayout;
    LocateBtn = new QPushButton(QStringLiteral("&Locate"), central);
    Edit1 = new QLineEdit(central);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    row2->addWidget(LocateBtn);
    row2->addWidget(Edit1, 1);
    buttons->addLayout(row1);
    buttons->addLayout(row2);
    top->addLayout(buttons, 1);
    right->addLayout(top);

    DBGrid1 = new QTableView(central);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    model_ = new MusicTableModel(table_, this);
    DBGrid1->setModel(model_);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing or double-clicking starts an edit, but flags allows one only in the comment column.
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setWordWrap(false);
    // The widths of the columns, widened where this font's texts need more.
    const QFontMetrics fm = DBGrid1->fontMetrics();
    // Each of the first three widths is the larger of a minimum and the sample text's width plus
    // padding. If "C#m" measures 30 pixels, the key column gets 42; if it measures 20, the column
    // stays at 40.
    const int widths[MusicTableModel::ColumnCount] = {
        std::max(40, fm.horizontalAdvance(QStringLiteral("C#m")) + 12),
        std::max(32, fm.horizontalAdvance(QStringLiteral("12/16")) + 8),
        std::max(40, fm.horizontalAdvance(QStringLiteral("tempo")) + 12),
        100, 100, 100, 100};
    for (int c = 0; c < MusicTableModel::ColumnCount; ++c)
        DBGrid1->setColumnWidth(c, widths[c]);
    right->addWidget(DBGrid1, 1);
    outer->addLayout(right, 1);
    setCentralWidget(central);
    statusBar()->setSizeGripEnabled(true);
    // Adding the status bar's height keeps the area above it at 548x513.
    resize(548, 513 + statusBar()->sizeHint().height());

    // Volumes for the drive list; the folder tree shows the chosen one.
    QStringList roots;
    // Only valid, ready volumes are listed. "/" is added when it is missing, so the combo always
    // offers it.
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            roots << v.rootPath();
    if (!roots.contains(QStringLiteral("/")))
        roots << QStringLiteral("/");
    roots.removeDuplicates();
    roots.sort();
    DriveComboBox1->addItems(roots);

    QString start = qs(options_.startFolder);
    // A start folder that is unset or missing falls back to the working directory.
    if (start.isEmpty() || !platform::FolderExists(options_.startFolder))
        start = QDir::currentPath();
    QString startRoot = QStorageInfo(start).rootPath();
    // A volume that is not in the list falls back to "/".
    if (startRoot.isEmpty() || !roots.contains(startRoot))
        startRoot = QStringLiteral("/");
    DriveComboBox1->setCurrentText(startRoot);
    setDriveRoot(startRoot);
    setScanFolder(start);

    connect(SearchBtn, &QPushButton::clicked, this, [this] { SearchBtnClick(); });
    connect(SortType, &QButtonGroup::idClicked, this, [this](int) { SortTypeClick(); });
    connect(PlayBtn, &QPushButton::clicked, this, [this] { PlayBtnClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(SVXBtn, &QPushButton::clicked, this, [this] { SVXBtnClick(); });
    connect(LocateBtn, &QPushButton::clicked, this, [this] { LocateBtnClick(); });
    // Pressing Enter in Edit1 does the same as the Locate button.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { LocateBtnClick(); });
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& i) { DBGrid1CellClick(i); });
    // Choosing a volume shows its tree and makes its root the scan folder.
    connect(DriveComboBox1, &QComboBox::textActivated, this, [this](const QString& root) {
        setDriveRoot(root);
        setScanFolder(root);
    });
    // The scan folder follows the tree's current item, so a folder the user picks there is what
    // the next scan walks.
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    scanFolder_ = folders_->filePath(current);
            });
}

void TForm1::setDriveRoot(const QString& root)
{
    // setRootPath makes the model load and watch that volume; the index it returns becomes the
    // tree's visible root.
    DirectoryListBox1->setRootIndex(folders_->setRootPath(root));
}

void TForm1::setScanFolder(const QString& folder)
{
    // The path is stored even when the model has no index for it, so a scan can still start there;
    // the tree moves only when an index exists.
    scanFolder_ = folder;
    QModelIndex i = folders_->index(folder);
    if (i.isValid()) {
        // Setting the current index fires currentChanged, whose handler overwrites scanFolder_
        // with the model's path; that is why the folder is assigned again below.
        DirectoryListBox1->setCurrentIndex(i);
        DirectoryListBox1->scrollTo(i);
        scanFolder_ = folder; // as given, whole (not resolved through links)
    }
}

void TForm1::loadTable()
{
    std::string error;
    LoadResult r = LoadTableFile(tablePath_, table_, &error);
    // A Missing or Loaded result needs no message. Only NotAFile and Failed, when the file cannot
    // be moved aside, clear mayReplaceStore_, so that closeEvent asks before writing.
    if (r == LoadResult::NotAFile) {
        // Not ours to move aside or to replace: it stays, and the table is
        // written over it only when the user agrees at the end.
        mayReplaceStore_ = false;
        message(error + ".\nThe table starts empty; " + tablePath_ +
                " is not replaced unless you agree when the window closes.");
    } else if (r == LoadResult::Failed) {
        // A stored file that cannot be parsed is moved aside, so the next save cannot overwrite
        // it.
        std::string kept = SetAsideBrokenFile(tablePath_);
        if (kept.empty()) {
            mayReplaceStore_ = false;
            message(tablePath_ + " cannot be read (" + error + ").\nThe table starts empty; the file is not replaced "
                                 "unless you agree when the window closes.");
        } else {
            message(tablePath_ + " cannot be read (" + error + ").\nIt has been kept as " + kept +
                    "; the table starts empty.");
        }
    }
    table_.setOrder(TableOrder::FilenameUp); // the sort item selected at start
    // This selects the row of record index 0 when there is one, else the first row.
    refreshGrid(0);
}

void TForm1::refreshGrid(int keepIndex)
{
    // An empty reset makes the view drop its rows and read table_ afresh after any change to it.
    model_->beginChange();
    model_->endChange();
    if (table_.empty())
        return;
    size_t pos = 0;
    // keepIndex is a record index, not a row. positionOf finds where that record sits in the
    // current order; a record that is gone falls back to row 0.
    if (auto p = table_.positionOf(keepIndex))
        pos = *p;
    setCurrentPosition(pos);
}

const MusicRecord* TForm1::currentRecord() const
{
    // The pointer refers to a row inside table_ and is valid only until the table changes; callers
    // take the record's index before a scan or a re-sort.
    QModelIndex i = DBGrid1->currentIndex();
    if (!i.isValid() || static_cast<size_t>(i.row()) >= table_.size())
        return nullptr;
    return &table_.at(static_cast<size_t>(i.row()));
}

void TForm1::setCurrentPosition(size_t position)
{
    if (position >= table_.size())
        return;
    // The current column is kept, so moving to another row does not jump back to the key column.
    int column = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : MusicTableModel::KeyColumn;
    QModelIndex i = model_->index(static_cast<int>(position), column);
    DBGrid1->setCurrentIndex(i);
    DBGrid1->scrollTo(i);
}

void TForm1::ShowSearchFolder(const std::string& text)
{
    // The text is set on every call, but the bar is painted at once at most every 100 ms. Two
    // calls 30 ms after a repaint change the text without painting it.
    statusBar()->showMessage(QStringLiteral("search : ") + qs(text));
    // The scan keeps the event loop waiting; show the folder now and then.
    if (statusClock_.elapsed() >= 100) {
        statusBar()->repaint();
        statusClock_.restart();
    }
}

void TForm1::IndexMusicFile(const std::string& path)
{
    // A fresh MusicIndexer for each file writes into table_, with tunecask.tmp in the settings
    // folder and the configured converter.
    MusicIndexer indexer(table_, options_.settingsFolder + "tunecask.tmp", options_.converter);
    std::string why;
    bool kept = false;
    indexer.indexFile(path, &why, &kept);
    // A non-empty reason means the file was not read whole; it goes to unread_ with the indexer's
    // kept flag, for the summary after the scan.
    if (!why.empty())
        unread_.add(path, why, kept);
}

void TForm1::SearchBtnClick()
{
    const MusicRecord* cur = currentRecord();
    // The record's index, not its row, is remembered, so the same record is selected again after
    // the scan adds rows or reorders them.
    int keep = cur ? cur->index : 0;
    std::string folder = scanFolder_.toStdString();
    // This returns before the wait cursor and the model reset, so nothing needs undoing.
    if (folder.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The reset brackets every change the scan and the marking below make to table_.
    model_->beginChange();
    unread_.clear();
    {
        // The scan goes on past a file it cannot read; they are all told
        // at its end.
        const QuietMessageBoxes quiet;
        std::vector<std::string> masks;
        const QStringList lines = FileRecMemo->toPlainText().split(QLatin1Char('\n'));
        // Each trimmed, non-empty line walks the folder tree once, so three masks mean three
        // walks. masks collects them for the check for files that are gone.
        for (const QString& line : lines) {
            QString mask = line.trimmed();
            if (mask.isEmpty())
                continue;
            masks.push_back(mask.toStdString());
            ScanFolderTree(
                folder, masks.back(), [this](const std::string& t) { ShowSearchFolder(t); },
                [this](const std::string& path) { IndexMusicFile(path); });
        }
        // Rows of the folder whose files the walk no longer found keep
        // what was read of them, and are marked and told too.
        for (const auto& [index, why] : RecordsNotFoundUnder(table_, folder, masks)) {
            MusicRecord gone = *table_.byIndex(index);
            // The stored reason turns the row red; it is listed with kept = true because the row
            // stays.
            gone.unread = why;
            table_.update(gone);
            unread_.add(gone.fullPath(), why, true);
        }
    }
    model_->endChange();
    QApplication::restoreOverrideCursor();
    // The grid is refreshed only after the reset ends and the cursor is restored.
    refreshGrid(keep);
    statusBar()->showMessage(QStringLiteral("search result : ") + QString::number(table_.size()) +
                             QStringLiteral(" files"));
    // A single warning lists everything this scan could not read.
    if (!unread_.empty())
        platform::ShowInfo(platform::Utf8ToCp932(unread_.summary()), "TUNECASK", platform::MsgIcon::Warning);
}

void TForm1::SortTypeClick()
{
    static const TableOrder orders[] = {TableOrder::FilenameUp, TableOrder::PathUp, TableOrder::ExtUp,
                                        TableOrder::FilenameDown};
    // The checked button's id picks the order; -1 (no button checked) or any other id outside 0..3
    // does nothing.
    int item = SortType->checkedId();
    if (item < 0 || item > 3)
        return;
    const MusicRecord* cur = currentRecord();
    // The record's index is kept, so the same record stays selected after the rows are reordered.
    int keep = cur ? cur->index : 0;
    table_.setOrder(orders[item]);
    refreshGrid(keep);
}

void TForm1::PlayBtnClick()
{
    const MusicRecord* r = currentRecord();
    if (!r)
        return;
    // Only an existing regular file is handed to the desktop.
    std::string path = r->fullPath();
    // When the file check fails, openWithDesktop is not called and this preset reason is shown.
    std::string error = "the file is not there";
    if (!platform::FileExists(path) || !launcher_->openWithDesktop(path, &error))
        message(path + " cannot be played: " + error + ".");
}

void TForm1::BitBtn1Click()
{
    // The selection goes back to record index 0's row or the first row, and the removed names are
    // reported only when there are any.
    std::vector<std::string> removed = RemoveMissingFiles(table_);
    refreshGrid(0);
    if (!removed.empty())
        message(DeleteMessage(removed));
}

void TForm1::SVXBtnClick()
{
    const MusicRecord* r = currentRecord();
    if (!r)
        return;
    // The program beside this one, with the file as its only argument.
    std::string error;
    // The full path is passed as the single argument; a failure is reported with the launcher's
    // reason.
    if (!launcher_->startProgram(platform::JoinPath(options_.programFolder, "scorvexw"), {r->fullPath()}, &error))
        message(r->fullPath() + " cannot be opened in scorvexw: " + error + ".");
}

void TForm1::DBGrid1CellClick(const QModelIndex& index)
{
    if (!index.isValid() || static_cast<size_t>(index.row()) >= table_.size())
        return;
    const MusicRecord& r = table_.at(static_cast<size_t>(index.row()));
    // A click points the tree and the scan folder at the record's folder, but only while that
    // folder exists.
    if (platform::FolderExists(r.path))
        setScanFolder(qs(r.path.size() > 1 && r.path.back() == '/' ? r.path.substr(0, r.path.size() - 1) : r.path));
}

void TForm1::LocateBtnClick()
{
    if (table_.empty())
        return;
    QModelIndex cur = DBGrid1->currentIndex();
    // The search starts at the current row, or at row 0, and moves the selection only when
    // LocateNext finds a position.
    size_t start = cur.isValid() ? static_cast<size_t>(cur.row()) : 0;
    if (auto found = LocateNext(table_, start, Edit1->text()))
        setCurrentPosition(*found);
}

bool TForm1::SaveTable()
{
    std::string error;
    if (SaveTableFile(tablePath_, table_, &error))
        return true;
    // The caller decides what happens next; closeEvent then asks whether to close without saving.
    message("The table cannot be saved: " + error);
    return false;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // When the stored file could not be read at start, the user is asked first; answering no
    // closes the window without writing, and that file stays as it was.
    if (!mayReplaceStore_) {
        std::string q = tablePath_ + " could not be read when the window opened. Replace it with the table shown?";
        if (!platform::AskYesNo(platform::Utf8ToCp932(q), kCaption)) {
            event->accept();
            return;
        }
    }
    if (SaveTable()) {
        // After a successful save, the stored file is the table just written.
        mayReplaceStore_ = true;
        event->accept();
        return;
    }
    // Nothing is lost unless the user says so.
    if (platform::AskYesNo("Close without saving the table?", kCaption))
        event->accept();
    else
        event->ignore();
}

} // namespace tunecask
