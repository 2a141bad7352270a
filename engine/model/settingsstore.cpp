/*
 * Implements the SettingsStore. It works out the settings folder once, creating it and copying a
 * first-run scorvexw.ini from the program folder when it has none, and keeps each file path it
 * derives from that folder. Read and Write go to the shared session copy while one is open, and
 * otherwise load the file for that one call. IniBatch and IniReadOnly count their nesting in
 * depth_ and readOnly_: the first batch opens the copy, and the last one to end saves it when it
 * changed, unless a read-only guard is counting.
 */
#include "model/settingsstore.h"

#include "model/support.h"
#include "platform/atomicfile.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/profile.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string withSlash(std::string path)
{
    // An empty path becomes "/", so appending a file name always yields a path.
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// Copies `from` to `to` unless `to` exists; nothing is reported.
void copyIfMissing(const std::string& from, const std::string& to)
{
    if (!platform::FileExists(from) || access(to.c_str(), F_OK) == 0)
        return;
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return;
    std::ostringstream ss;
    ss << in.rdbuf();
    // Checked again after reading, so a file that appeared meanwhile is left as it is.
    if (access(to.c_str(), F_OK) == 0)
        return;
    platform::WriteFileAtomic(to, ss.str());
}

} // namespace

SettingsStore::SettingsStore(std::string programFolder) : programFolder_(std::move(programFolder)) {}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::programFolder()
{
    // An empty programFolder_ means the real folder, looked up again on every call.
    return programFolder_.empty() ? platform::ProgramFolder() : programFolder_;
}

// ---------------------------------------------------------------------------
// Folders and files

const std::string& SettingsStore::GetSettingsFolder()
{
    // Kept after the first call, so the first-run copy is tried only once per store.
    if (settingsFolder_)
        return *settingsFolder_;
    // Always the user's own folder: settings beside the program would be
    // shared by every user and written into the program's folder, which
    // only supplies the first-run copy.
    std::string programIni = platform::JoinPath(programFolder(), "scorvexw.ini");
    std::string dir = platform::JoinPath(platform::ConfigHome(), "SVX");
    platform::MakeFolders(dir);
    settingsFolder_ = withSlash(dir);
    copyIfMissing(programIni, *settingsFolder_ + "scorvexw.ini");
    return *settingsFolder_;
}

const std::string& SettingsStore::GetSampleFolder()
{
    if (sampleFolder_)
        return *sampleFolder_;
    if (auto music = platform::MusicFolder())
        sampleFolder_ = withSlash(*music) + "SvxSample/";
    else
        sampleFolder_ = withSlash(programFolder()) + "sample/";
    return *sampleFolder_;
}

const std::string& SettingsStore::GetIniFileName()
{
    if (!iniFile_)
        iniFile_ = GetSettingsFolder() + "scorvexw.ini";
    return *iniFile_;
}

const std::string& SettingsStore::GetFontFileName()
{
    if (!fontFile_)
        fontFile_ = GetSettingsFolder() + "svx_font.dat";
    return *fontFile_;
}

const std::string& SettingsStore::GetLogFileName()
{
    if (!logFile_)
        logFile_ = GetSettingsFolder() + "scorvexw.log";
    return *logFile_;
}

// ---------------------------------------------------------------------------
// Reading and writing

void SettingsStore::reportWriteFailure(const std::string& path, const std::string& error)
{
    nError(nullptr, platform::Utf8ToCp932("The settings could not be saved to " + path + ": " + error),
           "scorvexw.ini");
}

std::optional<std::string> SettingsStore::Read(std::string_view section, std::string_view key)
{
    // Inside a session, a read sees values written earlier in it that are not yet on disk.
    if (session_)
        return session_->get(section, key);
    platform::IniFile ini(GetIniFileName());
    return ini.get(section, key);
}

void SettingsStore::Write(std::string_view section, std::string_view key, std::string_view value)
{
    platform::IniFile single;
    platform::IniFile* ini = session_.get();
    if (!ini) {
        single.setPath(GetIniFileName());
        single.load();
        ini = &single;
    }
    // A refused value stops here, so nothing is saved and the file keeps its old value.
    if (!ini->set(section, key, value)) {
        reportWriteFailure(ini->path(), "the value of " + std::string(key) +
                                            " holds a line break or another control character");
        return;
    }
    // Only the one-call copy is saved here; a session copy is saved by the outermost IniBatch.
    if (ini == &single && !single.saveIfChanged())
        reportWriteFailure(single.path(), single.lastError());
}

// ---------------------------------------------------------------------------
// Sessions

IniBatch::IniBatch(SettingsStore& store) : store_(store)
{
    // Only the outermost batch opens the copy; nested ones share it.
    if (store_.depth_++ == 0)
        store_.session_ = std::make_unique<platform::IniFile>(store_.GetIniFileName());
}

IniBatch::~IniBatch()
{
    if (--store_.depth_ > 0)
        return;
    // Taken out of the store first, so the store has no session whatever the save does.
    std::unique_ptr<platform::IniFile> ini = std::move(store_.session_);
    if (ini && store_.readOnly_ == 0 && !ini->saveIfChanged())
        store_.reportWriteFailure(ini->path(), ini->lastError());
}

IniReadOnly::IniReadOnly(SettingsStore& store) : store_(store), batch_(std::make_unique<IniBatch>(store))
{
    ++store_.readOnly_;
}

IniReadOnly::~IniReadOnly()
{
    --store_.readOnly_;
    // A depth of 1 means this guard's own batch is outermost: the copy is dropped here, so the
    // batch destructor finds no session and saves nothing, even though readOnly_ is already back
    // down.
    if (store_.depth_ == 1)
        store_.session_.reset(); // what was written goes unsaved
    batch_.reset();
}
