// Running the editor from the library entry: the editor's window on Qt,
// shown modally until the user leaves it.
#pragma once

#include <string>

namespace tonepad {

// The folder of libtonepad.so itself (where the playback library lies).
std::string LibraryFolder();

// Creates the editor's window, shows it modally and frees everything when it
// closes. A host without a Qt application gets one for the call. False, with
// nothing shown, when no window can be made (no display, or a host whose Qt
// application has no widgets).
bool RunEditorModal();

} // namespace tonepad
