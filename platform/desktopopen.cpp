/*
 * Finds which installed desktop entry opens a file of given MIME types, and turns its Exec line
 * into an argument vector. DefaultHandlerEntry collects installed entries by id from the
 * applications folders and reads the mimeapps.list files in precedence order. For each type it
 * tries the listed defaults and added associations first, then scans installed entries that
 * declare the type, skipping removed associations. Both steps parse files with readGroups and
 * accept an entry only when usable approves it. DesktopEntryCommand resolves the value escapes,
 * tokenizes Exec, expands field codes, and appends the file when no code names it.
 */
#include "desktopopen.h"

#include "folders.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace platform {

namespace {

// A desktop entry or mimeapps.list file: group -> key -> value (localized
// keys, "Name[ja]", are kept under their whole names and not used).
using Groups = std::map<std::string, std::map<std::string, std::string>>;

std::string trimmed(const std::string& s)
{
    // Only blanks, tabs and CR are trimmed, and a line made only of these becomes empty.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool readGroups(const std::string& path, Groups& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line, group;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A header without ']' sets an empty group, so the keys under it are skipped until the
            // next valid header.
            group = close == std::string::npos ? std::string() : line.substr(1, close - 1);
            continue;
        }
        size_t eq = line.find('=');
        // Key lines before any header, and lines without '=', are ignored.
        if (eq == std::string::npos || group.empty())
            continue;
        // Keys and values are trimmed on both sides, so "Exec = x" gives the key Exec and the
        // value x.
        std::string key = trimmed(line.substr(0, eq));
        if (!out[group].count(key)) // the first of a repeated key counts
            out[group][key] = trimmed(line.substr(eq + 1));
    }
    return true;
}

// A list value "a;b;c;" (backslash escapes a semicolon).
std::vector<std::string> listOf(const std::string& value)
{
    std::vector<std::string> out;
    std::string item;
    for (size_t i = 0; i < value.size(); ++i) {
        // Example: "a;b\;c;;" gives "a" and "b;c"; empty items between separators are dropped.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (value[i] == ';') {
            if (!item.empty())
                out.push_back(item);
            item.clear();
        } else {
            item += value[i];
        }
    }
    // The last item needs no trailing semicolon.
    if (!item.empty())
        out.push_back(item);
    return out;
}

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A path list variable ("a:b"), absolute entries only; `fallback` when it
// gives none.
std::vector<std::string> pathList(const char* name, const std::string& fallback)
{
    std::vector<std::string> out;
    std::string value = env(name);
    // The second pass runs only when the variable yields no absolute entry. Unset, empty, or
    // "rel:dir" all fall back, for example to /usr/local/share and /usr/share for XDG_DATA_DIRS.
    for (int pass = 0; pass < 2 && out.empty(); ++pass) {
        std::stringstream ss(pass == 0 ? value : fallback);
        std::string item;
        while (std::getline(ss, item, ':'))
            if (IsAbsolutePath(item))
                out.push_back(item);
    }
    return out;
}

std::string dataHome()
{
    std::string v = env("XDG_DATA_HOME");
    return IsAbsolutePath(v) ? v : JoinPath(HomeFolder(), ".local/share");
}

std::vector<std::string> applicationFolders()
{
    // The user's data folder comes first, so its entries take precedence in installedEntries.
    std::vector<std::string> out{JoinPath(dataHome(), "applications")};
    for (const std::string& d : pathList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        out.push_back(JoinPath(d, "applications"));
    return out;
}

// The mimeapps.list files in the order of precedence.
std::vector<std::string> mimeAppsLists()
{
    std::vector<std::string> desktops;
    std::stringstream ss(env("XDG_CURRENT_DESKTOP"));
    std::string d;
    while (std::getline(ss, d, ':'))
        if (!d.empty()) {
            for (char& c : d)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            desktops.push_back(d);
        }
    // The folder order is config home, then config dirs, then the applications folders; this sets
    // the order in which DefaultHandlerEntry consults the lists.
    std::vector<std::string> folders{ConfigHome()};
    for (const std::string& c : pathList("XDG_CONFIG_DIRS", "/etc/xdg"))
        folders.push_back(c);
    for (const std::string& a : applicationFolders())
        folders.push_back(a);
    std::vector<std::string> out;
    for (const std::string& f : folders) {
        for (const std::string& desktop : desktops)
            out.push_back(JoinPath(f, desktop + "-mimeapps.list"));
        out.push_back(JoinPath(f, "mimeapps.list"));
    }
    return out;
}

// The installed desktop entries by their ids ("kde-foo.desktop" for
// kde/foo.desktop), the first folder winning.
std::map<std::string, std::string> installedEntries()
{
    std::map<std::string, std::string> out;
    for (const std::string& folder : applicationFolders()) {
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(folder, ec), end;
        // An error while opening or advancing the iterator ends the walk of that folder, and the
        // next folder is tried.
        for (; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path& p = it->path();
            if (p.extension() != ".desktop" || !it->is_regular_file(ec))
                continue;
            // The id is the path relative to the folder it was found in, not to the filesystem
            // root.
            std::string id = std::filesystem::relative(p, folder, ec).generic_string();
            for (char& c : id)
                if (c == '/')
                    c = '-';
            // emplace keeps an id that is already present, so a later folder cannot replace an
            // earlier folder's entry.
            out.emplace(id, p.string());
        }
    }
    return out;
}

// Whether an entry can open files: an application, not hidden, with a
// command.
bool usable(const Groups& g)
{
    auto it = g.find("Desktop Entry");
    if (it == g.end())
        return false;
    const auto& e = it->second;
    auto get = [&](const char* key) {
        auto k = e.find(key);
        return k == e.end() ? std::string() : k->second;
    };
    // Hidden counts only when it is exactly "true", and a missing Type or Exec makes the entry
    // unusable.
    return get("Type") == "Application" && get("Hidden") != "true" && !get("Exec").empty();
}

// The value of a string key with its escapes (\s \n \t \r \\) resolved;
// other backslashes stay for the command line's own quoting.
std::string unescapedValue(const std::string& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash that ends the value is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char c = v[++i];
        switch (c) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // Other escapes, such as \" or \$, keep their backslash for the Exec quoting that
        // DesktopEntryCommand applies next.
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

} // namespace

std::string FileUrl(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DefaultHandlerEntry(const std::vector<std::string>& mimeTypes)
{
    // Installed entries are gathered once and shared by both the listed lookup and the fallback
    // scan.
    const std::map<std::string, std::string> installed = installedEntries();
    std::vector<Groups> lists;
    for (const std::string& path : mimeAppsLists()) {
        Groups g;
        // Lists that are missing or unreadable are skipped.
        if (readGroups(path, g))
            lists.push_back(std::move(g));
    }
    auto entryFor = [&](const std::string& id) -> std::string {
        auto it = installed.find(id);
        if (it == installed.end())
            return {};
        Groups g;
        // A listed id counts only if it is installed and usable; otherwise the search continues
        // with the next id.
        return readGroups(it->second, g) && usable(g) ? it->second : std::string();
    };
    auto listed = [](const Groups& g, const char* group, const std::string& type) {
        auto it = g.find(group);
        if (it == g.end())
            return std::vector<std::string>();
        auto v = it->second.find(type);
        return v == it->second.end() ? std::vector<std::string>() : listOf(v->second);
    };
    for (const std::string& type : mimeTypes) {
        // The group loop sits outside the list loop, so a Default Applications entry in any list
        // beats an Added Associations entry in a list of higher precedence.
        for (const char* group : {"Default Applications", "Added Associations"})
            for (const Groups& g : lists)
                for (const std::string& id : listed(g, group, type))
                    if (std::string path = entryFor(id); !path.empty())
                        return path;
        // Removed associations are consulted only for this fallback scan, not for the listed ids
        // above.
        std::set<std::string> removed;
        for (const Groups& g : lists)
            for (const std::string& id : listed(g, "Removed Associations", type))
                removed.insert(id);
        // The map iterates ids in sorted order, so among several entries that declare the type,
        // the alphabetically first usable id wins.
        for (const auto& [id, path] : installed) {
            if (removed.count(id))
                continue;
            Groups g;
            if (!readGroups(path, g) || !usable(g))
                continue;
            // A missing MimeType key yields an empty list and so no match.
            for (const std::string& t : listOf(g["Desktop Entry"]["MimeType"]))
                if (t == type)
                    return path;
        }
    }
    // Types are tried in the caller's order, and the first type with any handler decides; the
    // result is empty when no type has one.
    return {};
}

std::vector<std::string> DesktopEntryCommand(const std::string& entryPath, const std::string& file,
                                             std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = entryPath + ": " + why;
        return std::vector<std::string>();
    };
    Groups g;
    if (!readGroups(entryPath, g))
        return fail("cannot be read");
    if (!usable(g))
        return fail("is no application entry with a command");
    auto& entry = g["Desktop Entry"];
    const std::string exec = unescapedValue(entry["Exec"]);
    const std::string icon = entry["Icon"];
    const std::string name = entry["Name"];

    std::vector<std::string> argv;
    std::string token;
    bool quotedToken = false; // a token with quotes is kept even when empty
    bool inQuotes = false;
    bool fileCode = false;
    // An empty token is pushed only when it held quotes, so "" becomes an empty argument while
    // repeated blanks make none.
    auto endToken = [&]() {
        if (!token.empty() || quotedToken)
            argv.push_back(token);
        token.clear();
        quotedToken = false;
    };
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '"') {
                // Closing the quote does not end the token, so a"b c"d becomes the single argument
                // ab cd.
                inQuotes = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' || exec[i + 1] == '\\')) {
                token += exec[++i];
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                token += '%';
                ++i;
            } else {
                token += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            endToken();
        } else if (c == '"') {
            inQuotes = true;
            quotedToken = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            switch (code) {
            case '%': token += '%'; break;
            case 'f':
            // %F and %U insert the single file just as %f and %u do.
            case 'F': token += file; fileCode = true; break;
            case 'u':
            case 'U': token += FileUrl(file); fileCode = true; break;
            case 'c': token += name; break;
            case 'k': token += entryPath; break;
            case 'i':
                if (!icon.empty()) {
                    // --icon and the icon become two separate arguments, and any token under way
                    // is ended first.
                    endToken();
                    argv.push_back("--icon");
                    argv.push_back(icon);
                }
                break;
            default: break; // deprecated or unknown codes expand to nothing
            }
        } else {
            token += c;
        }
    }
    if (inQuotes)
        return fail("its Exec line has an unclosed quote");
    endToken();
    // This happens, for example, for an Exec of only blanks, or of only %i when there is no icon.
    if (argv.empty())
        return fail("its Exec line names no program");
    // When no file or URL code appeared, the file is appended as the last argument.
    if (!fileCode)
        argv.push_back(file);
    return argv;
}

} // namespace platform
