// The folder scan: walking a folder tree for the files of a mask, and
// recording each file's title, time signature, tempo and key in the table.
#pragma once

#include "musictable.h"
#include "tonepadcall.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tunecask {

// The default file masks, one per line of the window's list.
extern const char* const kDefaultMasks[5];

// True when a file name matches a mask ('*' and '?' wildcards, letters
// without regard to case; "*.*" matches every name).
bool MaskMatches(std::string_view mask, std::string_view name);

using FolderCallback = std::function<void(const std::string& folderAndMask)>;
using FileCallback = std::function<void(const std::string& path)>;

// Walks `folder` and the folders below it. In each folder the folder
// callback receives folder + mask first, then every file of the folder
// whose name matches the mask goes to the file callback as folder + name;
// then its subfolders are walked, by name. Hidden files and folders are
// included. A folder that cannot be listed is skipped. Links to folders
// are followed, but no folder is walked twice, so a link loop ends. Names
// that are not UTF-8 are passed over (the table cannot keep them), as are
// files that are not regular files (FIFOs, devices).
void ScanFolderTree(const std::string& folder, std::string_view mask, const FolderCallback& onFolder,
                    const FileCallback& onFile);

// Records files in a table.
class MusicIndexer {
public:
    // `tempFile` is where conversions are written; `convert` may be empty
    // (no conversion possible).
    MusicIndexer(MusicTable& table, std::string tempFile, Converter convert);

    // Reads one file and adds or updates its record (found by folder and
    // name). The comment of an existing record is kept. A file that cannot
    // be read whole (not opened, not converted, cut short or damaged) leaves
    // the values of a record already there as they were, and `keptEarlier`
    // (when given) says so: what an earlier scan read stays. A new file that
    // cannot be read whole still gets a record, with what was found before
    // the fault. The record's `unread` takes the verdict: why the file was
    // not read whole (UTF-8), or empty for a file that was; `unreadReason`
    // (when given) receives the same. Returns the record's number.
    int indexFile(const std::string& path, std::string* unreadReason = nullptr, bool* keptEarlier = nullptr);

    // The file name for a path: RCP-family files (by their extension, in
    // any letter case) are converted first.
    static bool NeedsConversion(std::string_view ext);

private:
    // Converts `path` into the temporary file. True only when the library
    // wrote the file during this call: a file left from an earlier
    // conversion is removed first and never read. Else `reason` says why;
    // after a file was written, it says what the conversion left out of
    // `path` (empty when nothing).
    bool convertToSmf(const std::string& path, std::string& reason);

    MusicTable& table_;
    std::string tempFile_;
    Converter convert_;
};

// What a scan could not read: each file once, with its reason, and the
// one text that lists them at the end of the scan.
class UnreadFiles {
public:
    // Most files the text names one by one.
    static constexpr size_t kListed = 20;

    // A file found twice (under two masks) is listed once. `keptEarlier`:
    // the file's row keeps what an earlier scan read.
    void add(const std::string& path, const std::string& reason, bool keptEarlier = false);
    bool empty() const { return files_.empty(); }
    size_t size() const { return files_.size(); }
    void clear() { files_.clear(); }
    // "N file(s) could not be read:" and a line "path: reason" for each
    // (the first kListed of them, then how many more), and a word on the
    // rows that kept what was read before, when any did; empty when none.
    std::string summary() const;

private:
    struct Unread {
        std::string path;
        std::string reason;
        bool keptEarlier;
    };
    std::vector<Unread> files_;
};

// The records a scan of `folder` with `masks` would have read but whose
// file is no longer there to read (deleted, or out of reach), each with its
// record number and why (UTF-8). `folder` as the scan is given it.
std::vector<std::pair<int, std::string>> RecordsNotFoundUnder(const MusicTable& table, const std::string& folder,
                                                              const std::vector<std::string>& masks);

// Splits a path into its folder (with the trailing '/') and name.
void SplitPath(const std::string& path, std::string& folder, std::string& name);
// The last three characters of a name, letters upper-cased.
std::string ExtensionOf(const std::string& name);

} // namespace tunecask
