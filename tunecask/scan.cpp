/*
 * Folder trees are walked for file names that match a wildcard mask; names that are not valid
 * UTF-8 are skipped, and each folder is entered once, by device and inode. Each folder is
 * reported, then its sorted matching files, then its sorted subfolders in turn. MusicIndexer turns
 * one file into a table row. RCP-family files are first converted to a MIDI file in a temporary
 * path, and the music details are then read. An existing row of the same folder and name is
 * updated; a file that cannot be read whole keeps that row's earlier details and gets only the
 * reason. RecordsNotFoundUnder checks stored rows against the disk, and UnreadFiles gathers read
 * failures into one message.
 */
#include "scan.h"

#include "smfinfo.h"

#include "platform/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tunecask {

const char* const kDefaultMasks[5] = {"*.mid", "*.rcp", "*.r36", "*.g18", "*.g36"};

namespace {

// Upper-cases a to z only, so mask matching ignores case for ASCII letters alone.
inline unsigned char fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Length of the UTF-8 sequence that starts with `c` (1 for a stray byte).
inline size_t sequenceLength(unsigned char c)
{
    // Bytes from 0xF8 up and continuation bytes 0x80 to 0xBF count as 1, so the callers treat them
    // as stray.
    if (c >= 0xF0 && c <= 0xF7)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

// Rejects stray or truncated sequences, overlong forms (C0, C1, 3-byte below 0x800, 4-byte below
// 0x10000), code points past 0x10FFFF and surrogates. Example: C3 A9 gives 0x03<<6 | 0x29 = 0xE9
// and is accepted; ED A0 80 gives 0xD800 and is rejected.
bool isUtf8Name(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = sequenceLength(c);
        if (n == 1 || c == 0xC0 || c == 0xC1 || i + n > s.size())
            return false;
        uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < n; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

using FolderId = std::pair<dev_t, ino_t>;

// folder must end in '/', since entry names are appended directly. stat follows links, so a link
// to a folder is walked, and the visited set stops a loop back to a folder already seen.
void walk(const std::string& folder, std::string_view mask, const FolderCallback& onFolder,
          const FileCallback& onFile, std::set<FolderId>& visited)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if (!visited.insert({st.st_dev, st.st_ino}).second)
        return; // reached again through a link
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (!isUtf8Name(name))
            continue;
        // The listing's own type saves a look-up for plain files and
        // folders; links and file systems that give no type are looked up.
        if (e->d_type == DT_DIR) {
            folders.emplace_back(name);
            continue;
        }
        if (e->d_type == DT_REG) {
            if (MaskMatches(mask, name))
                files.emplace_back(name);
            continue;
        }
        if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue; // FIFOs, sockets, devices
        // For a link, or a type the listing does not give, stat follows the path to decide between
        // folder and file.
        std::string path = folder + std::string(name);
        struct stat es;
        if (::stat(path.c_str(), &es) != 0) {
            // A link to nothing is not a file; a file whose details are
            // denied is still recorded (with empty values).
            if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR && MaskMatches(mask, name))
                files.emplace_back(name);
            continue;
        }
        if (S_ISDIR(es.st_mode))
            folders.emplace_back(name);
        else if (S_ISREG(es.st_mode) && MaskMatches(mask, name))
            files.emplace_back(name);
    }
    ::closedir(dir);
    // The names sort by raw bytes, so they come out in byte order, not in CompareText order.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());

    if (onFolder)
        onFolder(folder + std::string(mask));
    if (onFile)
        for (const std::string& f : files)
            onFile(folder + f);
    for (const std::string& sub : folders)
        walk(folder + sub + "/", mask, onFolder, onFile, visited);
}

} // namespace

// '*' matches any run and '?' one UTF-8 character; other characters match ignoring ASCII case, and
// "*.*" matches every name, dotless ones too. On a mismatch the last '*' takes one more character
// and matching restarts after it. Example: "*.mid" against "song.MID" moves the star over "song",
// then matches ".MID" and ends with both exhausted.
bool MaskMatches(std::string_view mask, std::string_view name)
{
    if (mask == "*.*")
        return true;
    size_t m = 0, n = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            ++m;
            // A truncated sequence can push n past the end of the name; the check after the loop
            // rejects that case.
            n += sequenceLength(static_cast<unsigned char>(name[n]));
        } else if (m < mask.size() &&
                   fold(static_cast<unsigned char>(mask[m])) == fold(static_cast<unsigned char>(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            // Let the last '*' take one more character.
            m = starMask + 1;
            starName += sequenceLength(static_cast<unsigned char>(name[starName]));
            n = starName;
        } else {
            return false;
        }
    }
    if (n > name.size())
        return false;
    // Trailing stars match the empty rest of the name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

namespace {

// A folder's path ending in one slash, as every path below it begins.
std::string WithSlash(const std::string& folder)
{
    // An empty folder becomes "/".
    return folder.empty() || folder.back() != '/' ? folder + '/' : folder;
}

} // namespace

// Each call starts with a fresh visited set, so separate scans do not affect each other.
void ScanFolderTree(const std::string& folder, std::string_view mask, const FolderCallback& onFolder,
                    const FileCallback& onFile)
{
    const std::string start = WithSlash(folder);
    std::set<FolderId> visited;
    walk(start, mask, onFolder, onFile, visited);
}

// Rows are tested in record-number order. A row counts only if its folder starts with the slashed
// folder, so "/a/b" does not take in "/a/bc/", and its name matches one of the masks. Each problem
// row is returned with its number and a reason; rows whose file is still a regular file are left
// out.
std::vector<std::pair<int, std::string>> RecordsNotFoundUnder(const MusicTable& table, const std::string& folder,
                                                              const std::vector<std::string>& masks)
{
    const std::string start = WithSlash(folder);
    std::vector<std::pair<int, std::string>> found;
    for (const MusicRecord* r : table.recordsByNumber()) {
        if (r->path.compare(0, start.size(), start) != 0)
            continue;
        bool masked = false;
        for (const std::string& mask : masks)
            masked = masked || MaskMatches(mask, r->filename);
        if (!masked)
            continue;
        struct stat st;
        const std::string path = r->fullPath();
        // stat follows links, so a link to a regular file still counts as present.
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                found.emplace_back(r->index, "no longer a file");
        } else if (errno == ENOENT || errno == ENOTDIR) {
            found.emplace_back(r->index, "no longer there (Refresh removes its row)");
        } else {
            found.emplace_back(r->index, std::string("cannot be reached: ") + std::strerror(errno));
        }
    }
    return found;
}

// Example: "/a/b.mid" gives "/a/" and "b.mid"; a path with no slash gives an empty folder and the
// whole path as the name.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

// Example: "song.mid" gives "MID", "a.mi" gives ".MI", and "ab" gives "AB". Only ASCII letters are
// upper-cased.
std::string ExtensionOf(const std::string& name)
{
    // Back three characters (not bytes), so that no character is cut.
    size_t start = name.size();
    for (int count = 0; count < 3 && start > 0; ++count) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80)
            --start;
    }
    std::string ext = name.substr(start);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    return ext;
}

MusicIndexer::MusicIndexer(MusicTable& table, std::string tempFile, Converter convert)
    : table_(table), tempFile_(std::move(tempFile)), convert_(std::move(convert))
{
}

// Expects the upper-case form ExtensionOf returns.
bool MusicIndexer::NeedsConversion(std::string_view ext)
{
    return ext == "RCP" || ext == "R36" || ext == "G36" || ext == "G18";
}

// Success is judged by whether the temporary path now holds a regular file (lstat, so a link does
// not count), not by the converter's reason. If a file was written and a reason was also given, it
// still counts as success with a partial-read reason.
bool MusicIndexer::convertToSmf(const std::string& path, std::string& reason)
{
    if (!convert_) {
        reason = "no converter for RCP-family files";
        return false;
    }
    // Whatever an earlier conversion left must not pass for this file's.
    if (::unlink(tempFile_.c_str()) != 0 && errno != ENOENT) {
        reason = "cannot replace " + tempFile_;
        return false;
    }
    reason.clear();
    convert_(path, tempFile_, reason);
    struct stat st;
    if (::lstat(tempFile_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Read up to where it is damaged: what the file was converted from
        // is not whole, and its row says so as a damaged MIDI file's does.
        if (!reason.empty())
            reason = "parts of it are left out (" + reason + ")";
        return true;
    }
    if (reason.empty())
        reason = "the conversion wrote nothing";
    return false;
}

int MusicIndexer::indexFile(const std::string& path, std::string* unreadReason, bool* keptEarlier)
{
    if (keptEarlier)
        *keptEarlier = false;
    std::string folder, name;
    SplitPath(path, folder, name);
    std::string ext = ExtensionOf(name);

    MusicInfo info;
    std::string reason;
    if (NeedsConversion(ext)) {
        if (convertToSmf(path, reason)) {
            // The temporary file is deleted after reading, so the next conversion starts without
            // one.
            info = ReadMusicInfoFile(tempFile_);
            ::unlink(tempFile_.c_str());
            // A reason from the conversion comes before damage found when reading the converted
            // file.
            if (reason.empty() && !info.damage.empty())
                reason = "the converted file: " + info.damage;
        }
    } else {
        info = ReadMusicInfoFile(path);
        reason = info.damage;
    }
    if (unreadReason)
        *unreadReason = reason;

    MusicRecord record;
    bool existing = false;
    if (const MusicRecord* found = table_.find(folder, name)) {
        // A file that cannot be read whole now tells nothing new about the
        // song: what an earlier scan read stays, and the row says why.
        if (!reason.empty()) {
            if (keptEarlier)
                *keptEarlier = true;
            MusicRecord judged = *found;
            judged.unread = reason;
            table_.update(judged);
            return judged.index;
        }
        // Starting from the stored row keeps its number and the user's comment; every scanned
        // field below is then overwritten.
        record = *found;
        existing = true;
    }
    record.path = folder;
    record.filename = name;
    record.ext = ext;
    record.title = platform::Cp932ToUtf8(info.title);
    record.numerator = info.numerator;
    record.denominator = info.denominator;
    record.tempo = info.tempo;
    record.key = info.key;
    // A full read leaves reason empty, which clears an earlier mark on the row.
    record.unread = reason;
    if (existing) {
        table_.update(record);
        return record.index;
    }
    return table_.append(std::move(record));
}

// A path already listed is ignored, so its first reason is kept; the check is a linear search.
void UnreadFiles::add(const std::string& path, const std::string& reason, bool keptEarlier)
{
    for (const auto& f : files_)
        if (f.path == path)
            return;
    files_.push_back({path, reason, keptEarlier});
}

// Empty when nothing failed. Only the first kListed files are listed and the rest are counted. The
// closing note is added when any listed or unlisted file kept its earlier details.
std::string UnreadFiles::summary() const
{
    if (files_.empty())
        return {};
    std::string text = std::to_string(files_.size()) + (files_.size() == 1 ? " file" : " files") +
        " could not be read:";
    bool kept = false;
    for (size_t i = 0; i < files_.size(); ++i) {
        kept = kept || files_[i].keptEarlier;
        if (i < kListed)
            text += "\n" + files_[i].path + ": " + files_[i].reason;
    }
    if (files_.size() > kListed)
        text += "\n... and " + std::to_string(files_.size() - kListed) + " more";
    if (kept)
        text += "\n\nFiles that were in the table before keep what was read of them then; their rows are marked.";
    return text;
}

} // namespace tunecask
