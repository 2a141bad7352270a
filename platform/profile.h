// Private-profile INI files (scorvexw.ini, scorvexw.evt, k7k.ini), read and
// written on raw bytes: section and key names match case-insensitively
// (ASCII letters only, double-byte characters compare exactly), values are
// trimmed and lose one pair of surrounding quotes, a write keeps every other
// line byte for byte and in its order, lines end in CR LF, and a missing file
// or section is created. Saving replaces the file atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string path) : path_(std::move(path)) { load(); }

    // (Re)reads the file. A missing file reads as empty and returns false.
    bool load();
    // Parses `text` in place of a file's contents.
    void parse(std::string_view text);
    // Writes the file through a temporary file and a rename. False on failure
    // (see lastError()); the file on disk then stays as it was.
    bool save();
    // save() when anything changed since the last load or save.
    bool saveIfChanged() { return !changed_ || save(); }

    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    bool changed() const { return changed_; }
    const std::string& lastError() const { return error_; }

    // The value of a key, or nothing when the section or the key is missing.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::string getString(std::string_view section, std::string_view key, std::string_view def) const;
    // The leading decimal number of the value (with an optional sign), as
    // the platform's profile call reads it; `def` when the key is missing.
    int getInt(std::string_view section, std::string_view key, int def) const;

    bool hasSection(std::string_view section) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Sets a value; a missing section or key is added. No value adds a line,
    // a key or a section: a value with a line break or another control
    // character (a tab aside) is refused, as are a new key or section whose
    // name would not read back as itself. False when refused; nothing is
    // changed then. (A value is read back trimmed and without one pair of
    // surrounding quotes: see ProfileValueReadsBack.)
    bool set(std::string_view section, std::string_view key, std::string_view value);
    bool setInt(std::string_view section, std::string_view key, int value);
    void removeKey(std::string_view section, std::string_view key);
    void removeSection(std::string_view section);

    // The whole text as it would be written.
    std::string text() const;

private:
    struct Line {
        std::string raw;
    };
    // Index of the section's header line, or -1.
    long findSection(std::string_view section) const;
    // End (exclusive) of the section that starts at header `h`.
    size_t sectionEnd(size_t h) const;
    long findKey(size_t header, std::string_view key) const;

    std::string path_;
    std::vector<Line> lines_;
    bool changed_ = false;
    bool unreadable_ = false;
    std::string error_;
};

// Whether `value` can be written as a value (see IniFile::set): no control
// character but the tab.
bool ProfileValueWritable(std::string_view value);
// Whether `value`, written, reads back as itself: writable, without blanks
// at its ends and not inside a pair of quotes.
bool ProfileValueReadsBack(std::string_view value);

// Case-insensitive comparison of names in CP932: ASCII letters fold, the
// bytes of a double-byte character compare exactly.
bool ProfileNameEquals(std::string_view a, std::string_view b);

// One-shot calls in the manner of the platform's private-profile functions:
// each reads the file; each write also writes it back.
std::string ProfileGetString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view def);
int ProfileGetInt(const std::string& path, std::string_view section, std::string_view key, int def);
bool ProfileWriteString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

} // namespace platform
