// The window that shows a text screen, as a screen program sees it, and what
// that window tells the program. The Qt window (qt/qtwindow.h) is one; tests
// put a recording host in its place.
#pragma once

#include <cstdint>
#include <string>

namespace tonepad::screen {

enum class FileDialogPurpose { kOpen, kSave };

class ScreenHost {
public:
    virtual ~ScreenHost() = default;
    // The one-shot start timer (1000 ms) and the 100 ms clock: enabled, each
    // calls its ScreenProgram handler on every period until disabled.
    virtual void EnableStartTimer(bool on) = 0;
    virtual void EnableClockTimer(bool on) = 0;
    // A notice (code page 932) in a box with an OK button; waits for it.
    virtual void Notice(const std::string& text) = 0;
    // The file dialog: title (code page 932), filter as descriptions and
    // patterns between vertical bars ("MID|*.mid|ALL|*.*"), and the file
    // name (a native path) in and out. 13 when confirmed, 27 when cancelled.
    // To open, the file must exist; to save, a new name is taken as well
    // (the program asks itself before it replaces a file).
    virtual int SelectFile(const std::string& title, const std::string& filter, std::string& name,
                           FileDialogPurpose purpose) = 0;
    // Closes the window (the program's OnClose runs) and ends its modal run.
    virtual void CloseWindow() = 0;
    // A number that stands for the window (handed to the player).
    virtual std::uintptr_t WindowHandle() const = 0;
};

// What the window calls on the program it shows.
class ScreenProgram {
public:
    virtual ~ScreenProgram() = default;
    virtual void OnStartTimer() = 0;
    virtual void OnClockTimer() = 0;
    // The user (or the desktop) asks to close the window: false refuses.
    virtual bool OnCloseRequest() = 0;
    // The window closes.
    virtual void OnClose() = 0;
};

} // namespace tonepad::screen
