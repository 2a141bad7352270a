// The main window's own texts and the helpers its command files share.
#pragma once

#include <string>

namespace smfmain {

inline constexpr char kCaption[] = "SCORVEX for Windows ";
inline constexpr char kVersion[] = "8.0C ";
inline constexpr char kSection[] = "Scorvex";
inline constexpr char kMessageCaption[] = "SCORVEX";

inline constexpr char kOpenFilter[] = "SMF|*.mid|すべてのﾌｧｲﾙ (*.*)|*.*";
inline constexpr char kSaveFilter[] = "SMF|*.mid";
inline constexpr char kTonepadOpenFilter[] =
    "Standard Midi File|*.mid|RCP,R36,G36,G18|*.rcp;*.r36;*.g36;*.g18|すべてのﾌｧｲﾙ (*.*)|*.*";
inline constexpr char kTonepadSaveFilter[] = "Standard Midi File|*.mid|RCP,R36|*.rcp;*.r36|G36,G18|*.g36;*.g18";
inline constexpr char kSelectTrack[] = "トラック(Listbox)を選択（クリック）してください。";

// The folder part of a path, with its trailing separator.
inline std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace smfmain
