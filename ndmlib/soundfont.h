// Which SoundFont the synthesizer loads.
#pragma once

#include <string>

namespace ndm {

constexpr const char* kSoundFontFolder = "/usr/share/sounds/sf2";
constexpr const char* kDefaultSoundFont = "default-GM.sf2";

// The file named by `named` (the value of SVX_SOUNDFONT) when that is set
// and not empty; else default-GM.sf2 in `folder`; else the first file of
// that folder, by name, whose name ends in ".sf2" (any case). An empty
// result comes with the reason in `error`.
std::string FindSoundFont(const char* named, const std::string& folder, std::string& error);

} // namespace ndm
