/*
 * Prepares the per-user settings folder for scorvexw: an "SVX" folder under the given data folder,
 * seeded with the scorvexw.ini from the program folder when no copy exists yet. The copy never
 * replaces an existing file. GetToolSettingsFolder computes the folder on first use and returns
 * the same string afterwards.
 */
#include "toolfolder.h"

#include "platform/folders.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace tunecask {

bool CopyFileNoReplace(const std::string& from, const std::string& to)
{
    struct stat st;
    // A taken name, even a dangling link (lstat does not follow it), makes the copy fail without
    // touching anything.
    if (::lstat(to.c_str(), &st) == 0)
        return false;
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    // Written whole to a temporary file beside the target, then linked to
    // the target's name: link() fails when the name is taken, so a file
    // that appeared meanwhile stays as it is.
    std::string temp = to + ".tmpXXXXXX";
    // mkstemp fills in the XXXXXX and creates the file with mode 0600.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // An interrupted write is retried; a write of zero bytes stops the loop.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == data.size() && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        // The umask can only be read by setting it, so it is restored at once. The copy then gets
        // the usual creation mode: 0644 under umask 022.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp.c_str(), 0666 & ~mask);
        ok = ::link(temp.c_str(), to.c_str()) == 0;
        if (!ok && errno != EEXIST && ::lstat(to.c_str(), &st) != 0)
            ok = ::rename(temp.c_str(), to.c_str()) == 0; // a file system without hard links
    }
    ::unlink(temp.c_str());
    return ok;
}

std::string MakeToolSettingsFolder(const std::string& appDataFolder, const std::string& programFolder)
{
    std::string folder = platform::JoinPath(appDataFolder, "SVX");
    platform::MakeFolders(folder);
    std::string source = platform::JoinPath(programFolder, "scorvexw.ini");
    std::string target = platform::JoinPath(folder, "scorvexw.ini");
    // A failed copy is ignored; the folder is still returned, with a trailing slash.
    if (platform::FileExists(source) && !platform::FileExists(target))
        CopyFileNoReplace(source, target);
    return folder + "/";
}

const std::string& GetToolSettingsFolder()
{
    // The function-local static is built once, on the first call.
    static const std::string folder = MakeToolSettingsFolder(platform::ConfigHome(), platform::ProgramFolder());
    return folder;
}

} // namespace tunecask
