// The settings a program works with, as one object it owns: where the
// settings folder, the sample folder and the files in the settings folder
// are, and the session open on scorvexw.ini. The program makes one and hands
// it to every engine it makes (SvxModelState::settingsStore) and to the
// windows and dialogs that read or write settings; a test makes its own over
// a folder of its own. Nothing here is shared beyond the object.
//
// One thread at a time uses a store: engines that share one open and close
// their settings one after the other (engine/svx.h).
//
// Paths are native bytes (UTF-8); section names, keys and values are CP932
// bytes, as the file holds them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class IniFile;
} // namespace platform

class SettingsStore {
public:
    // The folders of the user running the program. `programFolder` stands in
    // for the program's own folder (empty: the real one), which supplies the
    // first-run scorvexw.ini and, without a music folder, the sample folder.
    // Nothing is looked up or created before it is first asked for.
    explicit SettingsStore(std::string programFolder = {});
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The settings folder, with a trailing slash: always "SVX/" in the user's
    // configuration folder ($XDG_CONFIG_HOME, else ~/.config), created when
    // missing; a scorvexw.ini in the program's folder is copied there when
    // the folder has none (the program's folder is never written). Worked
    // out at the first call (with the environment of that moment), then kept.
    const std::string& GetSettingsFolder();
    // Where the open dialog starts: the music folder's "SvxSample/", else the
    // program folder's "sample/". Worked out once.
    const std::string& GetSampleFolder();
    const std::string& GetIniFileName();  // settings folder + "scorvexw.ini"
    const std::string& GetFontFileName(); // settings folder + "svx_font.dat"
    const std::string& GetLogFileName();  // settings folder + "scorvexw.log"

    // The value of a key in scorvexw.ini: from the session's copy while an
    // IniBatch is open, else read from the file now. Nothing when the
    // section or the key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key);
    // Sets a value: in the session's copy while an IniBatch is open (written
    // when the outermost one ends), else in the file at once. A value the
    // file cannot hold (a line break) and a failed write are told through
    // the engine's message box and change nothing.
    void Write(std::string_view section, std::string_view key, std::string_view value);

private:
    friend class IniBatch;
    friend class IniReadOnly;

    std::string programFolder();
    void reportWriteFailure(const std::string& path, const std::string& error);

    std::string programFolder_;
    std::optional<std::string> settingsFolder_;
    std::optional<std::string> sampleFolder_;
    std::optional<std::string> iniFile_;
    std::optional<std::string> fontFile_;
    std::optional<std::string> logFile_;

    // The open session: how many IniBatch objects live, how many of them
    // are IniReadOnly, and the copy of the file they share.
    int depth_ = 0;
    int readOnly_ = 0;
    std::unique_ptr<platform::IniFile> session_;
};

// While an IniBatch lives, the store's reads and writes work on one copy of
// the settings file that is read once and written once (when anything
// changed) at the end of the outermost batch of that store. The result is
// the same as writing each value at once; it only saves reading and writing
// the file again and again. Inside a batch, write the settings file only
// through the store.
class IniBatch {
public:
    explicit IniBatch(SettingsStore& store);
    ~IniBatch();
    IniBatch(const IniBatch&) = delete;
    IniBatch& operator=(const IniBatch&) = delete;

private:
    SettingsStore& store_;
};

// While an IniReadOnly lives, the store reads the settings file as always,
// and what is written is kept in memory only: nothing reaches the file, so a
// run that must leave the settings alone (the command line's print) cannot
// change them. Hold it outside every IniBatch of the store.
class IniReadOnly {
public:
    explicit IniReadOnly(SettingsStore& store);
    ~IniReadOnly();
    IniReadOnly(const IniReadOnly&) = delete;
    IniReadOnly& operator=(const IniReadOnly&) = delete;

private:
    SettingsStore& store_;
    std::unique_ptr<IniBatch> batch_;
};
