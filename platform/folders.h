// Where things are: the program's own folder and the user's folders of the
// desktop (XDG). Paths are native bytes (UTF-8), without a trailing slash.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The folder of the running executable (/proc/self/exe).
std::string ProgramFolder();
// The full path of the running executable.
std::string ProgramPath();

// $HOME, else the password database's home folder.
std::string HomeFolder();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string ConfigHome();
// The user's music folder (XDG_MUSIC_DIR of user-dirs.dirs), when the
// desktop knows one.
std::optional<std::string> MusicFolder();

// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);
bool FileExists(const std::string& path);   // a regular file (or a link to one)

// What a path names, as far as a program that reads files cares: only a
// regular file is ever opened for reading. A FIFO, a device or a socket
// would block the reader or feed it endless bytes. Found without opening
// anything, so the question never blocks.
enum class PathKind { Missing, Regular, Folder, Fifo, Device, Socket, Other };
PathKind KindOfPath(const std::string& path);
// The kind in words for a message ("a folder", "a FIFO"); null for a
// regular file or nothing at all.
const char* PathKindName(PathKind kind);
// Why KindOfPath found nothing at `path`: the error of looking the path up
// (ENOENT or ENOTDIR: nothing there; ELOOP: a loop of symbolic links;
// EACCES: a folder on the way may not be searched), 0 when something is
// there now.
int PathLookupError(const std::string& path);
// Empty when `path` is a regular file; else why it is not read, in English
// for the tools' messages ("x: no such file", "x is a FIFO, not a regular
// file", "x: Too many levels of symbolic links").
std::string WhyNotRegularFile(const std::string& path);
bool FolderExists(const std::string& path);
// Whether both paths name one existing file (the same device and inode):
// through a symbolic link or a hard link too.
bool SameFile(const std::string& a, const std::string& b);
bool IsAbsolutePath(const std::string& path);
// Joins a folder and a name with one slash.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a path with its trailing slash ("/a/b/" of
// "/a/b/c.mid"), so that a name appended to it makes a path; "" for a bare
// name.
std::string FolderOf(const std::string& path);

} // namespace platform
