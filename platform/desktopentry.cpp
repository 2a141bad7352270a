/*
 * Builds, checks, writes and removes a desktop entry that associates the program with MIDI files.
 * The Exec values pass through two escapings in order. First comes the Exec quoting of
 * DesktopExecArgument, applied only when execProgram finds a reserved character. Then valueEscape
 * applies the string-value syntax of the file. AssociationPresent compares against the same
 * composed strings, so what is written and what is checked stay consistent.
 */
#include "desktopentry.h"

#include "atomicfile.h"
#include "folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace platform {

namespace {

// The escaping of a string value in a desktop entry.
std::string valueEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        // Example: the backslash that Exec quoting adds before a dollar sign, as in \$, is doubled
        // here and stored as \\$.
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    // A path whose only slash is the leading one, such as "/x.desktop", gets "/" rather than an
    // empty folder.
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string ApplicationsFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, and the home fallback is used instead.
    if (data && data[0] == '/')
        return JoinPath(data, "applications");
    return JoinPath(HomeFolder(), ".local/share/applications");
}

std::string DesktopExecArgument(const std::string& arg)
{
    std::string out = "\"";
    for (char c : arg) {
        // Example: a"b%c becomes "a\"b%%c", including the surrounding quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// The program of an Exec line: bare when it holds nothing the quoting rules
// reserve (openers that split the line at blanks then find it), else quoted.
std::string execProgram(const std::string& path)
{
    // The set covers blanks, quotes, shell metacharacters, '%' and '='. A path of only letters and
    // slashes stays bare.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`%=";
    return path.find_first_of(reserved) == std::string::npos ? path : DesktopExecArgument(path);
}

} // namespace

std::string AssociationOpenCommand(const std::string& programPath)
{
    // The composed command is escaped as a whole, so any backslashes added by quoting are doubled
    // too.
    return valueEscape(execProgram(programPath) + " %f");
}

std::string AssociationPrintCommand(const std::string& programPath)
{
    return valueEscape(execProgram(programPath) + " /P %f");
}

std::string AssociationEntryText(const std::string& programPath)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=SCORVEX\n"
           "Comment=MIDI ファイルを楽譜にする\n"
           "Exec=" + AssociationOpenCommand(programPath) + "\n"
           "MimeType=audio/midi;audio/x-midi;\n"
           "Terminal=false\n"
           "NoDisplay=false\n"
           "Actions=print;\n"
           "\n"
           "[Desktop Action print]\n"
           "Name=印刷\n"
           "Exec=" + AssociationPrintCommand(programPath) + "\n";
}

bool AssociationPresent(const std::string& entryPath, const std::string& programPath)
{
    std::ifstream in(entryPath, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    bool inMain = false;
    while (std::getline(in, line)) {
        // Stripping the CR lets files with CRLF line endings compare equal.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Only keys under [Desktop Entry] count. Lines before any header, or in action groups,
            // are skipped.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        // The program quoted whatever it holds is how earlier entries
        // were written.
        if (inMain && line.compare(0, 5, "Exec=") == 0)
            return line.substr(5) == AssociationOpenCommand(programPath) ||
                   line.substr(5) == valueEscape(DesktopExecArgument(programPath) + " %f");
    }
    return false;
}

bool WriteAssociation(const std::string& entryPath, const std::string& programPath, std::string* error)
{
    std::string folder = folderOf(entryPath);
    if (!MakeFolders(folder)) {
        if (error)
            *error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    return WriteFileAtomic(entryPath, AssociationEntryText(programPath), error);
}

bool RemoveAssociation(const std::string& entryPath, std::string* error)
{
    // An entry that is already missing counts as removed.
    if (::unlink(entryPath.c_str()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = "cannot remove " + entryPath + ": " + std::strerror(errno);
    return false;
}

} // namespace platform
