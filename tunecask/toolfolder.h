// The database tool's settings folder: "SVX" under the user's
// application-data folder, always (the main program may fall back to its
// own folder; this tool does not). The first run copies the program
// folder's scorvexw.ini there.
#pragma once

#include <string>

namespace tunecask {

// The folder for a given application-data folder and program folder, with
// a trailing '/'. Creates it when missing and copies programFolder's
// scorvexw.ini into it when it holds none (an existing file is never
// replaced). Failures are not reported: later reads give defaults and the
// table's save reports its own failure.
std::string MakeToolSettingsFolder(const std::string& appDataFolder, const std::string& programFolder);

// The settings folder of this run (computed once): MakeToolSettingsFolder of
// the XDG configuration folder and the program folder.
const std::string& GetToolSettingsFolder();

// Copies `from` to `to` unless `to` exists; the copy appears whole or not
// at all. True when `to` was written.
bool CopyFileNoReplace(const std::string& from, const std::string& to);

} // namespace tunecask
