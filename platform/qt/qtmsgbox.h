// The GUI's half of the message-box service: modal boxes through Qt.
#pragma once

namespace platform {

// Installs the Qt handler of the message-box service. Boxes are shown modally
// while a QApplication runs on a platform that can show windows; otherwise
// (no application, or the offscreen and minimal platforms) they fall back to
// standard error with the box's default answer.
void InstallQtMessageBoxes();

// True when a window can be shown now.
bool CanShowWindows();

// True when the program shows a window of its own now (a visible top-level
// widget of a running QApplication): a user is there to see a box, so what
// a library has to say is left to the program that shows the window.
bool AWindowShows();

} // namespace platform
