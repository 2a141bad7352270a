// The main window's own texts.
#pragma once

namespace smfmain {

// The window caption text; it keeps the trailing space that is part of the literal.
inline constexpr char kCaption[] = "SCORVEX for Windows ";
inline constexpr char kVersion[] = "8.0C ";
inline constexpr char kSection[] = "Scorvex";
inline constexpr char kMessageCaption[] = "SCORVEX";

// File dialog filters, written as description and pattern pairs with '|' between every part; a
// pattern may list several globs separated by ';'.
inline constexpr char kOpenFilter[] = "SMF|*.mid|すべてのﾌｧｲﾙ (*.*)|*.*";
inline constexpr char kSaveFilter[] = "SMF|*.mid";
inline constexpr char kTonepadOpenFilter[] =
    "Standard Midi File|*.mid|RCP,R36,G36,G18|*.rcp;*.r36;*.g36;*.g18|すべてのﾌｧｲﾙ (*.*)|*.*";
inline constexpr char kTonepadSaveFilter[] = "Standard Midi File|*.mid|RCP,R36|*.rcp;*.r36|G36,G18|*.g36;*.g18";
inline constexpr char kSelectTrack[] = "トラック(Listbox)を選択（クリック）してください。";

} // namespace smfmain
