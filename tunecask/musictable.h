// The music-file table: one record per file, kept in memory and stored as
// tunecask.xml. It offers what the database window needs of a dataset: a
// record number given on append, the four orders of the window, a lookup by
// folder and name, append, edit and delete.
//
// Strings are UTF-8: paths as the file system gives them, titles converted
// from the files' CP932 text when they are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

namespace tunecask {

struct MusicRecord {
    int index = 0;        // record number, given by the table
    std::string filename; // file name without folder
    std::string path;     // folder, ending with '/'
    std::string ext;      // last three characters of the name, upper-cased
    std::string title;
    std::string key;
    int numerator = 0;    // rhythm_numerator
    int denominator = 0;  // rhythm_denominator
    int tempo = 0;
    std::string comment;  // the user's; the program never writes it
    // Why the last scan that came to the file could not read it whole (its
    // row is shown in red with this reason); empty when it read the file.
    // Stored with the row, so that a damaged file still looks damaged when
    // the table is opened again.
    std::string unread;

    std::string fullPath() const { return path + filename; }
    bool operator==(const MusicRecord&) const = default;
};

// The orders of the table: the primary index (record number), and the
// window's four indexes.
enum class TableOrder {
    Primary,      // index
    FilenameUp,   // filename_up: filename;index
    PathUp,       // path_up: path;filename;ext
    ExtUp,        // ext_up: ext;path;filename
    FilenameDown, // filename_down: filename descending;index
};

class MusicTable {
public:
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // The record at a position of the current order.
    const MusicRecord& at(size_t position) const;

    TableOrder order() const { return order_; }
    void setOrder(TableOrder order);

    // Position of the record with this record number in the current order.
    std::optional<size_t> positionOf(int index) const;
    const MusicRecord* byIndex(int index) const;
    // Every record in record-number order (the order the table is stored in).
    std::vector<const MusicRecord*> recordsByNumber() const;
    // The record of a file: folder and name compared exactly.
    const MusicRecord* find(const std::string& path, const std::string& filename) const;

    // Appends a record; its record number is the next one. Returns it.
    int append(MusicRecord record);
    // Adds a record read from the stored table, keeping its record number
    // unless that number is missing (0 or less) or taken. Returns the number.
    int restore(MusicRecord record);
    // Replaces the record with the same record number. False when none has it.
    bool update(const MusicRecord& record);
    // Deletes the record with this number. False when none has it.
    bool remove(int index);
    void clear();

    // The number the next appended record receives.
    int nextIndex() const { return nextIndex_; }
    // Raises the next record number (never lowers it: numbers are not reused).
    void raiseNextIndex(int next);

private:
    static std::string fileKey(const std::string& path, const std::string& filename)
    {
        return path + '\0' + filename;
    }
    void ensureOrdered() const;
    void rebuildIndexMaps();

    std::vector<MusicRecord> rows_; // in record-number order of insertion
    std::unordered_map<int, size_t> byIndex_;
    std::unordered_map<std::string, size_t> byFile_;
    TableOrder order_ = TableOrder::Primary;
    int nextIndex_ = 1;
    mutable std::vector<uint32_t> view_; // row numbers in the current order
    mutable bool viewDirty_ = true;
};

// Compares two texts as the table's indexes do: letters without regard to
// case first, then byte by byte. Negative, zero or positive.
int CompareText(const std::string& a, const std::string& b);

// Removes every record whose file no longer exists (a regular file, or a
// link to one), walking the current order. Returns the full paths of the
// removed records in that order.
std::vector<std::string> RemoveMissingFiles(MusicTable& table);

// The message that lists removed files: "Delete", an empty line, then each
// path and a line break.
std::string DeleteMessage(const std::vector<std::string>& paths);

// Searches forward from the record after `start` (wrapping from the last to
// the first) for a record whose path, file name, title or comment contains
// `text` without regard to case. Returns its position, or `start` when the
// search comes back to it; nullopt for an empty table.
std::optional<size_t> LocateNext(const MusicTable& table, size_t start, const QString& text);

} // namespace tunecask
