/*
 * Reads and edits INI-style profile files as a list of raw lines, so lines no call touches
 * (comments, blanks, spellings) are written back as they were read. Sections are found by scanning
 * header lines and keys by scanning from a header to the next one; names compare with ASCII case
 * folded while CP932 double-byte characters are compared byte for byte. load refuses anything but
 * a regular file and marks a file it cannot read so that save will not replace it, parse splits
 * text into lines, set and the remove calls edit lines_ and mark changed_, and save writes the
 * lines joined with CRLF through WriteFileAtomic. The Profile* functions build an IniFile from a
 * path for a single read or write.
 */
#include "profile.h"

#include "atomicfile.h"
#include "cp932.h"
#include "folders.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only spaces and tabs count as blank.
std::string_view trim(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The section name of a header line "[name]", or nothing when the line is
// not a header. A ']' that is the trail byte of a double-byte character
// does not end the name.
std::optional<std::string_view> headerName(std::string_view line)
{
    std::string_view t = trim(line);
    if (t.empty() || t[0] != '[')
        return std::nullopt;
    size_t i = 1;
    while (i < t.size()) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        // A lead byte carries its trail byte along, so a trail byte equal to ']' does not close
        // the name; a lead byte at the end of the line counts as a single byte.
        if (IsCp932Lead(c) && i + 1 < t.size()) {
            i += 2;
            continue;
        }
        if (c == ']')
            return trim(t.substr(1, i - 1));
        ++i;
    }
    // No closing bracket: the platform takes the rest of the line as the name.
    return trim(t.substr(1));
}

// Splits "key=value"; nothing when the line has no '='.
bool splitKey(std::string_view line, std::string_view& key, std::string_view& value)
{
    size_t eq = line.find('='); // '=' is never a trail byte
    if (eq == std::string_view::npos)
        return false;
    // The first '=' splits, so "a=b=c" has key "a" and value "b=c".
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return true;
}

std::string unquote(std::string_view v)
{
    // Only a matching pair of quotes is removed: "\"a b\"" gives a b, while "'x\"" is kept as it
    // is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isControl(char ch, bool tabAllowed)
{
    const auto c = static_cast<unsigned char>(ch);
    // Characters below 0x20 and DEL; a tab passes only when `tabAllowed` is set.
    return (c < 0x20 && !(tabAllowed && c == '\t')) || c == 0x7F;
}

bool hasControl(std::string_view s, bool tabAllowed)
{
    for (char c : s)
        if (isControl(c, tabAllowed))
            return true;
    return false;
}

// A name that reads back as itself from a new header line "[name]": no
// control character, no ']' of its own (a trail byte of a double-byte
// character is no bracket).
bool sectionNameWritable(std::string_view name)
{
    if (name.empty() || hasControl(name, false))
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The same double-byte walk as headerName, so both agree on where a ']' is.
        if (IsCp932Lead(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c == ']')
            return false;
    }
    return true;
}

// A name that reads back as itself from a new line "key=value": not empty,
// no control character, no '=', and not taken for a section's header.
bool keyNameWritable(std::string_view name)
{
    // A leading '[' would be read back as a section header.
    return !name.empty() && !hasControl(name, false) && name.find('=') == std::string_view::npos &&
           name.front() != '[';
}

} // namespace

bool ProfileValueWritable(std::string_view value)
{
    // Tabs are allowed in values; a CR or LF would break the line on the next parse.
    return !hasControl(value, true);
}

bool ProfileValueReadsBack(std::string_view value)
{
    if (!ProfileValueWritable(value))
        return false;
    // get trims blanks and strips a matching quote pair, so a value with either would not come
    // back as written: "'x'" reads back as x.
    const bool blankEnds = !value.empty() && (isBlank(value.front()) || isBlank(value.back()));
    const bool quotedPair = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                            value.back() == value.front();
    return !blankEnds && !quotedPair;
}

bool ProfileNameEquals(std::string_view a, std::string_view b)
{
    // Sizes are compared in bytes first; "Key" equals "KEY", while double-byte characters must
    // match exactly.
    if (a.size() != b.size())
        return false;
    size_t i = 0;
    while (i < a.size()) {
        unsigned char c = static_cast<unsigned char>(a[i]);
        if (IsCp932Lead(c) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            i += 2;
            continue;
        }
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
        ++i;
    }
    return true;
}

bool IniFile::load()
{
    // All state is reset first, so a failed load leaves an empty profile.
    lines_.clear();
    changed_ = false;
    error_.clear();
    unreadable_ = false;
    // Only a regular file is read: a FIFO would wait for a writer for ever.
    const PathKind kind = KindOfPath(path_);
    // A missing path goes on to the open, which fails and returns false with unreadable_ clear, so
    // a later save can still create the file.
    if (kind != PathKind::Regular && kind != PathKind::Missing) {
        unreadable_ = true;
        error_ = WhyNotRegularFile(path_);
        return false;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        // A file that exists but cannot be read must not be replaced by
        // what little this object would write.
        if (::access(path_.c_str(), F_OK) == 0) {
            unreadable_ = true;
            error_ = "cannot read " + path_ + ": " + std::strerror(errno);
        }
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    parse(ss.str());
    // parse marks the text changed; it matches the file now.
    changed_ = false;
    return true;
}

void IniFile::parse(std::string_view text)
{
    lines_.clear();
    size_t pos = 0;
    // Splits on LF and drops one CR before it; "a\r\nb\n" gives "a" and "b", with no empty last
    // line, and empty text gives no lines.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines_.push_back(Line{std::string(line)});
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    // Text parsed outside load differs from the file, so it counts as a change.
    changed_ = true;
}

std::string IniFile::text() const
{
    std::string out;
    for (const Line& l : lines_) {
        out += l.raw;
        // Every line ends in CRLF, so a file read with bare LF endings is written back with CRLF.
        out += "\r\n";
    }
    return out;
}

bool IniFile::save()
{
    error_.clear();
    if (path_.empty()) {
        error_ = "no file name";
        return false;
    }
    // Writing would replace a file whose content never got read.
    if (unreadable_) {
        error_ = "cannot read " + path_ + ", so it is not replaced";
        return false;
    }
    if (!WriteFileAtomic(path_, text(), &error_))
        return false;
    changed_ = false;
    return true;
}

long IniFile::findSection(std::string_view section) const
{
    // The first matching header wins; a later section with the same name is never found.
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = headerName(lines_[i].raw);
        if (name && ProfileNameEquals(*name, trim(section)))
            return static_cast<long>(i);
    }
    return -1;
}

size_t IniFile::sectionEnd(size_t h) const
{
    size_t i = h + 1;
    // A section runs up to the next header line or the end of the file.
    while (i < lines_.size() && !headerName(lines_[i].raw))
        ++i;
    return i;
}

long IniFile::findKey(size_t header, std::string_view key) const
{
    size_t end = sectionEnd(header);
    std::string_view want = trim(key);
    // Only the first matching key in the section is found.
    for (size_t i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (splitKey(lines_[i].raw, k, v) && ProfileNameEquals(k, want))
            return static_cast<long>(i);
    }
    return -1;
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const
{
    long h = findSection(section);
    if (h < 0)
        return std::nullopt;
    long k = findKey(static_cast<size_t>(h), key);
    if (k < 0)
        return std::nullopt;
    std::string_view kk, v;
    splitKey(lines_[static_cast<size_t>(k)].raw, kk, v);
    return unquote(v);
}

std::string IniFile::getString(std::string_view section, std::string_view key, std::string_view def) const
{
    auto v = get(section, key);
    return v ? *v : std::string(def);
}

// Reads an optional sign, then digits up to the first non-digit: "12abc" gives 12, and "abc" gives
// 0, not `def`.
int IniFile::getInt(std::string_view section, std::string_view key, int def) const
{
    auto v = get(section, key);
    if (!v)
        return def;
    std::string_view s = *v;
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    long long n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        n = n * 10 + (s[i] - '0');
        // Capping at INT_MAX + 1 lets "-2147483648" come out whole; a longer negative number gives
        // INT_MIN, and a positive one is held to INT_MAX below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
        ++i;
    }
    if (neg)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<int>(n);
}

bool IniFile::hasSection(std::string_view section) const
{
    return findSection(section) >= 0;
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    // Every header in file order, duplicates included.
    for (const Line& l : lines_)
        if (auto name = headerName(l.raw))
            out.emplace_back(*name);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    long h = findSection(section);
    if (h < 0)
        return out;
    size_t end = sectionEnd(static_cast<size_t>(h));
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i) {
        std::string_view k, v;
        if (splitKey(lines_[i].raw, k, v))
            out.emplace_back(k);
    }
    return out;
}

bool IniFile::set(std::string_view section, std::string_view key, std::string_view value)
{
    if (!ProfileValueWritable(value))
        return false;
    std::string_view sec = trim(section);
    std::string_view k = trim(key);
    long h = findSection(sec);
    if (h < 0) {
        // A missing section is appended to the end of the file along with its key; the name checks
        // apply only to lines newly written.
        if (!sectionNameWritable(sec) || !keyNameWritable(k))
            return false;
        std::string header(1, '[');
        header.append(sec).push_back(']');
        lines_.push_back(Line{std::move(header)});
        lines_.push_back(Line{std::string(k) + "=" + std::string(value)});
        changed_ = true;
        return true;
    }
    long at = findKey(static_cast<size_t>(h), k);
    if (at >= 0) {
        // Keep the key's own spelling; only the value changes.
        std::string_view oldKey, oldValue;
        splitKey(lines_[static_cast<size_t>(at)].raw, oldKey, oldValue);
        // Written as key=value with no blanks and the value raw, so ProfileValueReadsBack tells
        // whether get returns it unchanged.
        std::string line = std::string(oldKey) + "=" + std::string(value);
        // Writing the same text again leaves changed_ as it was.
        if (line != lines_[static_cast<size_t>(at)].raw) {
            lines_[static_cast<size_t>(at)].raw = std::move(line);
            changed_ = true;
        }
        return true;
    }
    if (!keyNameWritable(k))
        return false;
    // A new key goes behind the last non-blank line of its section.
    size_t end = sectionEnd(static_cast<size_t>(h));
    size_t insert = end;
    // Blank lines at the end of the section are stepped over, so the new key goes before them and
    // the gap before the next header remains.
    while (insert > static_cast<size_t>(h) + 1 && trim(lines_[insert - 1].raw).empty())
        --insert;
    lines_.insert(lines_.begin() + static_cast<long>(insert), Line{std::string(k) + "=" + std::string(value)});
    changed_ = true;
    return true;
}

bool IniFile::setInt(std::string_view section, std::string_view key, int value)
{
    return set(section, key, std::to_string(value));
}

void IniFile::removeKey(std::string_view section, std::string_view key)
{
    long h = findSection(section);
    if (h < 0)
        return;
    long at = findKey(static_cast<size_t>(h), key);
    if (at < 0)
        return;
    // Only the first matching key line is removed.
    lines_.erase(lines_.begin() + at);
    changed_ = true;
}

void IniFile::removeSection(std::string_view section)
{
    long h = findSection(section);
    if (h < 0)
        return;
    size_t end = sectionEnd(static_cast<size_t>(h));
    // Erases the header and every line up to the next header, comments included.
    lines_.erase(lines_.begin() + h, lines_.begin() + static_cast<long>(end));
    changed_ = true;
}

std::string ProfileGetString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view def)
{
    IniFile ini(path);
    return ini.getString(section, key, def);
}

int ProfileGetInt(const std::string& path, std::string_view section, std::string_view key, int def)
{
    IniFile ini(path);
    return ini.getInt(section, key, def);
}

bool ProfileWriteString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value)
{
    IniFile ini(path);
    // A refused value or name skips the save and returns false.
    return ini.set(section, key, value) && ini.saveIfChanged();
}

} // namespace platform
