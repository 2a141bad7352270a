/*
 * Records live in a vector of rows, with two hash maps from record number and from the
 * folder-and-name key to a row, plus a view of row numbers sorted in the chosen order and rebuilt
 * only when read. Every change marks the view dirty, and at and positionOf call ensureOrdered
 * before reading it. Deleting moves the last row into the freed place, so a row's place in the
 * vector is not stable and both maps are patched each time. The free functions walk the table in
 * view order to drop missing files, list them, and search with wrap-around.
 */
#include "musictable.h"

#include "platform/folders.h"

#include <algorithm>
#include <stdexcept>

namespace tunecask {

namespace {

// Only A to Z are lowered; bytes from 0x80 up pass unchanged, so UTF-8 sequences are never
// altered.
inline unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

} // namespace

// Example: "abc" against "ABD" folds to 'c' against 'd' and gives -1. "ab" against "abc" gives -1
// by length. "Abc" against "abc" folds equal with equal length, and the exact bytes 0x41 against
// 0x61 give -1.
int CompareText(const std::string& a, const std::string& b)
{
    // UTF-8 bytes compare in code-point order, so folding ASCII letters
    // gives an order without regard to case for the names people use; the
    // exact bytes then decide between names that differ only in case.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = foldAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = foldAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Reached only when the folded bytes and the lengths agree; the result of compare is reduced
    // to -1, 0 or 1.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The position counts in the sorted view, not in the row vector; a position at or past size()
// throws std::out_of_range.
const MusicRecord& MusicTable::at(size_t position) const
{
    ensureOrdered();
    if (position >= view_.size())
        throw std::out_of_range("record position out of range");
    return rows_[view_[position]];
}

// Choosing the order already in use keeps the view as it is.
void MusicTable::setOrder(TableOrder order)
{
    if (order != order_) {
        order_ = order;
        viewDirty_ = true;
    }
}

// The unknown-number case is checked before any sort. The position is then found by a linear
// search of the view.
std::optional<size_t> MusicTable::positionOf(int index) const
{
    auto it = byIndex_.find(index);
    if (it == byIndex_.end())
        return std::nullopt;
    ensureOrdered();
    auto pos = std::find(view_.begin(), view_.end(), static_cast<uint32_t>(it->second));
    if (pos == view_.end())
        return std::nullopt;
    return static_cast<size_t>(pos - view_.begin());
}

const MusicRecord* MusicTable::byIndex(int index) const
{
    auto it = byIndex_.find(index);
    return it == byIndex_.end() ? nullptr : &rows_[it->second];
}

// The sort by record number ignores the current order. The pointers point into rows_, so any later
// append, restore or remove can leave them dangling.
std::vector<const MusicRecord*> MusicTable::recordsByNumber() const
{
    std::vector<const MusicRecord*> out;
    out.reserve(rows_.size());
    for (const MusicRecord& r : rows_)
        out.push_back(&r);
    std::sort(out.begin(), out.end(), [](const MusicRecord* a, const MusicRecord* b) { return a->index < b->index; });
    return out;
}

const MusicRecord* MusicTable::find(const std::string& path, const std::string& filename) const
{
    auto it = byFile_.find(fileKey(path, filename));
    return it == byFile_.end() ? nullptr : &rows_[it->second];
}

// Any number the record carries is overwritten. Example: with nextIndex_ 5 the record gets 5 and
// nextIndex_ becomes 6; restore then keeps it, since every number in use is below nextIndex_.
int MusicTable::append(MusicRecord record)
{
    record.index = nextIndex_++;
    return restore(std::move(record));
}

// Example: numbers 1 and 2 are in use and nextIndex_ is 3. Restoring 10 keeps 10 and makes
// nextIndex_ 11; restoring 2 or 0 afterwards gives 11 and makes it 12.
int MusicTable::restore(MusicRecord record)
{
    if (record.index <= 0 || byIndex_.count(record.index))
        record.index = nextIndex_;
    if (record.index >= nextIndex_)
        nextIndex_ = record.index + 1;
    size_t row = rows_.size();
    byIndex_[record.index] = row;
    // Two stored records of the same file: the later one is found.
    byFile_[fileKey(record.path, record.filename)] = row;
    rows_.push_back(std::move(record));
    viewDirty_ = true;
    return rows_.back().index;
}

// When the folder or name changes, the old key is dropped only if it still points at this row,
// since a later row of the same file may own it. The new key takes over from any other row.
bool MusicTable::update(const MusicRecord& record)
{
    auto it = byIndex_.find(record.index);
    if (it == byIndex_.end())
        return false;
    MusicRecord& row = rows_[it->second];
    if (row.path != record.path || row.filename != record.filename) {
        auto f = byFile_.find(fileKey(row.path, row.filename));
        if (f != byFile_.end() && f->second == it->second)
            byFile_.erase(f);
        byFile_[fileKey(record.path, record.filename)] = it->second;
    }
    row = record;
    viewDirty_ = true;
    return true;
}

bool MusicTable::remove(int index)
{
    auto it = byIndex_.find(index);
    if (it == byIndex_.end())
        return false;
    size_t row = it->second;
    byIndex_.erase(it);
    auto f = byFile_.find(fileKey(rows_[row].path, rows_[row].filename));
    if (f != byFile_.end() && f->second == row)
        byFile_.erase(f);
    // rows_ is not empty here, because the number was found in byIndex_.
    size_t last = rows_.size() - 1;
    if (row != last) {
        // The last row takes the freed place.
        rows_[row] = std::move(rows_[last]);
        byIndex_[rows_[row].index] = row;
        auto lf = byFile_.find(fileKey(rows_[row].path, rows_[row].filename));
        // The moved row's key is moved only if it pointed at the old last place; otherwise another
        // row owns that file.
        if (lf != byFile_.end() && lf->second == last)
            lf->second = row;
    }
    rows_.pop_back();
    viewDirty_ = true;
    return true;
}

// Unlike raiseNextIndex, clearing starts numbering again at 1.
void MusicTable::clear()
{
    rows_.clear();
    byIndex_.clear();
    byFile_.clear();
    nextIndex_ = 1;
    viewDirty_ = true;
}

void MusicTable::raiseNextIndex(int next)
{
    if (next > nextIndex_)
        nextIndex_ = next;
}

// The view is rebuilt when it is marked dirty or its size no longer matches the rows. std::sort is
// not stable, so every order ends on the record number to keep equal names in a fixed order.
void MusicTable::ensureOrdered() const
{
    if (!viewDirty_ && view_.size() == rows_.size())
        return;
    view_.resize(rows_.size());
    for (size_t i = 0; i < view_.size(); ++i)
        view_[i] = static_cast<uint32_t>(i);
    const std::vector<MusicRecord>& r = rows_;
    auto byNumber = [&](uint32_t a, uint32_t b) { return r[a].index < r[b].index; };
    // Returns the first comparison that is not zero, or 0 when all are equal.
    auto chain = [](std::initializer_list<int> results) {
        for (int c : results)
            if (c != 0)
                return c;
        return 0;
    };
    switch (order_) {
    case TableOrder::Primary:
        std::sort(view_.begin(), view_.end(), byNumber);
        break;
    case TableOrder::FilenameUp:
        std::sort(view_.begin(), view_.end(), [&](uint32_t a, uint32_t b) {
            int c = CompareText(r[a].filename, r[b].filename);
            return c != 0 ? c < 0 : byNumber(a, b);
        });
        break;
    // Names descend, but records with the same name still follow ascending record numbers.
    case TableOrder::FilenameDown:
        std::sort(view_.begin(), view_.end(), [&](uint32_t a, uint32_t b) {
            int c = CompareText(r[a].filename, r[b].filename);
            return c != 0 ? c > 0 : byNumber(a, b);
        });
        break;
    case TableOrder::PathUp:
        std::sort(view_.begin(), view_.end(), [&](uint32_t a, uint32_t b) {
            int c = chain({CompareText(r[a].path, r[b].path), CompareText(r[a].filename, r[b].filename),
                           CompareText(r[a].ext, r[b].ext)});
            return c != 0 ? c < 0 : byNumber(a, b);
        });
        break;
    case TableOrder::ExtUp:
        std::sort(view_.begin(), view_.end(), [&](uint32_t a, uint32_t b) {
            int c = chain({CompareText(r[a].ext, r[b].ext), CompareText(r[a].path, r[b].path),
                           CompareText(r[a].filename, r[b].filename)});
            return c != 0 ? c < 0 : byNumber(a, b);
        });
        break;
    }
    viewDirty_ = false;
}

// The missing records are collected first and removed afterwards. Each remove moves rows and
// dirties the view, which would shift the positions the loop walks.
std::vector<std::string> RemoveMissingFiles(MusicTable& table)
{
    std::vector<int> gone;
    std::vector<std::string> paths;
    for (size_t i = 0; i < table.size(); ++i) {
        const MusicRecord& r = table.at(i);
        std::string full = r.fullPath();
        if (!platform::FileExists(full)) {
            gone.push_back(r.index);
            paths.push_back(std::move(full));
        }
    }
    // Removal goes by record number, because positions change after every remove.
    for (int index : gone)
        table.remove(index);
    return paths;
}

// Example: {"/a/x.mid"} gives "Delete\n\n/a/x.mid\n"; an empty list gives "Delete\n\n".
std::string DeleteMessage(const std::vector<std::string>& paths)
{
    std::string text = "Delete\n\n";
    for (const std::string& p : paths) {
        text += p;
        text += '\n';
    }
    return text;
}

// Example: with 3 records and start 1, positions 2 and then 0 are tested, and 1 is returned
// untested. With one record the loop returns start at once.
std::optional<size_t> LocateNext(const MusicTable& table, size_t start, const QString& text)
{
    size_t n = table.size();
    if (n == 0)
        return std::nullopt;
    if (start >= n)
        start = n - 1;
    // The needle is lowered once; each field is converted from UTF-8 and lowered every time it is
    // tested.
    const QString needle = text.toLower();
    size_t pos = start;
    for (;;) {
        pos = (pos + 1) % n;
        if (pos == start)
            return start;
        const MusicRecord& r = table.at(pos);
        for (const std::string* field : {&r.path, &r.filename, &r.title, &r.comment}) {
            if (QString::fromUtf8(*field).toLower().contains(needle))
                return pos;
        }
    }
}

} // namespace tunecask
