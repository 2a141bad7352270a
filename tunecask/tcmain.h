// TForm1, the database window: the music-file table in a grid, the folder
// scan, sorting, search, removal of entries whose files are gone, playing a
// file with the desktop's program for its type and opening it in scorvexw.
#pragma once

#include "musictable.h"
#include "scan.h"
#include "tonepadcall.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTreeView;

namespace tunecask {

// Starts what the window hands to the desktop; tests put a recorder here.
// Each says whether it started something, and why not (UTF-8).
class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens a file with the desktop's program for its type (the desktop
    // entry that the desktop's MIME settings name for the file's type).
    virtual bool openWithDesktop(const std::string& path, std::string* error);
    // Starts a program with an argument list (no shell in between).
    virtual bool startProgram(const std::string& program, const std::vector<std::string>& arguments,
                              std::string* error);
};

struct FormOptions {
    std::string settingsFolder; // holds tunecask.xml and tunecask.tmp; ends with '/'
    std::string programFolder;  // holds scorvexw
    Converter converter;        // RCP-family conversion; empty: none
    Launcher* launcher = nullptr; // null: the desktop's
    std::string startFolder;    // the folder chosen at start
};

// The grid's view of the table, in the table's current order.
class MusicTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { KeyColumn, RhythmColumn, TempoColumn, FilenameColumn, TitleColumn, CommentColumn, PathColumn,
                  ColumnCount };

    explicit MusicTableModel(MusicTable& table, QObject* parent = nullptr) : QAbstractTableModel(parent), table_(table) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }

    // A row whose file the last scan that came to it could not read whole
    // (MusicRecord::unread) is shown in red, with the reason in its tip.

private:
    MusicTable& table_;
};

// The "拍子" column: numerator/denominator ("0/0" before any time signature).
QString RhythmText(const MusicRecord& record);

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(FormOptions options, QWidget* parent = nullptr);
    ~TForm1() override;

    // Commands of the window.
    void SearchBtnClick();
    void SortTypeClick();
    void PlayBtnClick();
    void BitBtn1Click();
    void SVXBtnClick();
    void DBGrid1CellClick(const QModelIndex& index);
    void LocateBtnClick();

    // The scan's callbacks.
    void ShowSearchFolder(const std::string& text);
    void IndexMusicFile(const std::string& path);

    // Writes the table file; shows the reason when that fails.
    bool SaveTable();

    MusicTable& table() { return table_; }
    const std::string& tablePath() const { return tablePath_; }
    QString scanFolder() const { return scanFolder_; }
    void setScanFolder(const QString& folder);
    // The current record, or null.
    const MusicRecord* currentRecord() const;
    void setCurrentPosition(size_t position);

    QTableView* DBGrid1 = nullptr;
    QPlainTextEdit* FileRecMemo = nullptr;
    QPushButton* SearchBtn = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QTreeView* DirectoryListBox1 = nullptr;
    QButtonGroup* SortType = nullptr;
    QPushButton* PlayBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* SVXBtn = nullptr;
    QPushButton* LocateBtn = nullptr;
    QLineEdit* Edit1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void loadTable();
    void refreshGrid(int keepIndex);
    void setDriveRoot(const QString& root);

    FormOptions options_;
    std::unique_ptr<Launcher> ownLauncher_;
    Launcher* launcher_ = nullptr;
    MusicTable table_;
    std::string tablePath_;
    // False when the stored table could not be read nor moved aside: it is
    // then replaced only when the user agrees.
    bool mayReplaceStore_ = true;
    MusicTableModel* model_ = nullptr;
    QFileSystemModel* folders_ = nullptr;
    QString scanFolder_;
    QElapsedTimer statusClock_;
    // The files the scan running now could not read.
    UnreadFiles unread_;
};

} // namespace tunecask
