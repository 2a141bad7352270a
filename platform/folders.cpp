/*
 * Finds the program's and the user's folders from /proc, the environment and the password
 * database, and tells what a path names through stat alone. ProgramFolder builds on ProgramPath,
 * while ConfigHome and MusicFolder build on HomeFolder. WhyNotRegularFile combines KindOfPath,
 * PathLookupError and PathKindName into one message. The path helpers treat '/' as the only
 * separator and do no normalising.
 */
#include "folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string ProgramPath()
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink writes no terminating NUL and truncates silently, so the buffer keeps one byte
    // spare and n gives the path's length. A failure gives an empty path, which ProgramFolder
    // turns into ".".
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ProgramFolder()
{
    std::string p = ProgramPath();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A program directly in the root, such as /prog, gives slash 0 and so "/" rather than an empty
    // folder.
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string HomeFolder()
{
    const char* h = std::getenv("HOME");
    // An unset or empty HOME falls back to the password entry of the real user id, and to "/" when
    // that fails too.
    if (h && *h)
        return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string ConfigHome()
{
    const char* x = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is ignored, and ~/.config is used instead.
    if (x && x[0] == '/')
        return x;
    return JoinPath(HomeFolder(), ".config");
}

std::optional<std::string> MusicFolder()
{
    // user-dirs.dirs holds lines such as XDG_MUSIC_DIR="$HOME/Music".
    std::ifstream in(JoinPath(ConfigHome(), "user-dirs.dirs"));
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_MUSIC_DIR=";
        // Only a line that starts exactly with the key counts, and the first such line decides. A
        // missing file ends the loop at once with no folder.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is expanded: "$HOME/Music" with home /home/u becomes /home/u/Music.
        // Any other form stays relative and is refused just below.
        if (v.compare(0, 5, "$HOME") == 0)
            v = HomeFolder() + v.substr(5);
        if (v.empty() || v[0] != '/')
            return std::nullopt;
        // A music folder equal to the home folder means "not set".
        if (v == HomeFolder() || v == HomeFolder() + "/")
            return std::nullopt;
        // Trailing slashes are dropped, but a lone "/" stays as it is.
        while (v.size() > 1 && v.back() == '/')
            v.pop_back();
        return v;
    }
    return std::nullopt;
}

bool MakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    if (FolderExists(path))
        return true;
    size_t slash = path.rfind('/');
    // Parents are made first, recursively, and their result is not checked, because the mkdir
    // below fails anyway when a parent is still missing. The recursion stops at the root (slash 0)
    // and at the first part of a relative path.
    if (slash != std::string::npos && slash > 0)
        MakeFolders(path.substr(0, slash));
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // EEXIST with a folder now there means it was made in between and counts as success; EEXIST
    // with a file there is a failure.
    return errno == EEXIST && FolderExists(path);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

PathKind KindOfPath(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::Regular;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    if (S_ISFIFO(st.st_mode))
        return PathKind::Fifo;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return PathKind::Device;
    if (S_ISSOCK(st.st_mode))
        return PathKind::Socket;
    return PathKind::Other;
}

const char* PathKindName(PathKind kind)
{
    // Missing and Regular give null, so a caller must rule them out before building a message from
    // the result, as WhyNotRegularFile does.
    switch (kind) {
    case PathKind::Missing:
    case PathKind::Regular:
        return nullptr;
    case PathKind::Folder:
        return "a folder";
    case PathKind::Fifo:
        return "a FIFO";
    case PathKind::Device:
        return "a device";
    case PathKind::Socket:
        return "a socket";
    case PathKind::Other:
        break;
    }
    return "something else";
}

int PathLookupError(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

std::string WhyNotRegularFile(const std::string& path)
{
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::Regular)
        return {};
    if (kind == PathKind::Missing) {
        // Something there that cannot be reached (a loop of links, a folder
        // that may not be searched) is no missing file.
        const int error = PathLookupError(path);
        // A result of 0 means the path appeared between the two stat calls; it is still reported
        // as missing, like ENOENT and ENOTDIR.
        if (error == 0 || error == ENOENT || error == ENOTDIR)
            return path + ": no such file";
        return path + ": " + std::strerror(error);
    }
    if (kind == PathKind::Other)
        return path + " is not a regular file";
    // PathKindName is never null here, because Missing, Regular and Other have all returned above.
    return path + " is " + PathKindName(kind) + ", not a regular file";
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    // Both paths must exist, so a missing path gives false even when the two strings are equal.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool FolderExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder gives the name alone: ("", "x") is "x", not "/x".
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // The slash is kept, so "/c" gives "/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace platform
