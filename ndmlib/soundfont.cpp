/*
 * Picks the SoundFont path in order: an explicitly named file, which must exist; the standard file
 * in the folder; else the smallest matching .sf2 name found in the folder. An empty result always
 * comes with a message in `error`.
 */
#include "soundfont.h"

#include "platform/folders.h"

#include <algorithm>
#include <dirent.h>
#include <strings.h>
#include <vector>

namespace ndm {

std::string FindSoundFont(const char* named, const std::string& folder, std::string& error)
{
    // A named file that does not exist is an error at once; the folder is not searched then.
    if (named && *named) {
        if (platform::FileExists(named))
            return named;
        error = std::string("the SoundFont named by SVX_SOUNDFONT does not exist: ") + named;
        return {};
    }
    const std::string standard = platform::JoinPath(folder, kDefaultSoundFont);
    if (platform::FileExists(standard))
        return standard;

    std::vector<std::string> names;
    // A folder that cannot be opened leaves `names` empty, which ends in the error below.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".sf2") == 0 &&
                platform::FileExists(platform::JoinPath(folder, name)))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // The smallest name by byte order is taken, so the choice does not depend on readdir's order;
    // "B.sf2" comes before "a.sf2".
    if (!names.empty())
        return platform::JoinPath(folder, *std::min_element(names.begin(), names.end()));
    error = "no SoundFont found: set SVX_SOUNDFONT to a .sf2 file, or install one in " + folder +
            " (Debian: timgm6mb-soundfont)";
    return {};
}

} // namespace ndm
