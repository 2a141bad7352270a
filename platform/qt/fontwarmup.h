// The system's font configuration, loaded on a thread of its own while the
// program starts.
//
// The first text Qt measures loads fontconfig's configuration and font cache
// (parsing its XML files and mapping its caches: about a tenth of a short
// print's time). Nothing before that needs fonts, so the load can run beside
// the program's own start-up. It must be over before Qt's font code runs:
// Qt loading the configuration itself, or letting it go as QApplication
// ends, while the load still runs leaves fontconfig's half-made state
// behind (the leak checker of a sanitized build reports it, and the program
// then exits with a failure). Finish() waits for it: the program calls it
// once its main window is made, before the window is shown or any message
// is handled, and before any box it shows until then.
#pragma once

#include <mutex>
#include <thread>

namespace platform {

class FontConfigWarmUp {
public:
    FontConfigWarmUp();  // starts the load
    ~FontConfigWarmUp(); // waits for it, if Finish() did not
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits until the load is over; at once when it is. Any thread may call
    // it, any number of times.
    void Finish();

private:
    std::mutex finishing_;
    std::thread loader_;
};

} // namespace platform
