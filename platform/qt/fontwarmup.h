// The system's font configuration, loaded on a thread of its own while the
// program starts.
//
// The first text Qt measures loads fontconfig's configuration and font cache
// (parsing its XML files and mapping its caches: about a tenth of a short
// print's time). Nothing before that needs fonts, so the load can run beside
// the program's own start-up; when Qt comes to it, it finds it done. Should
// Qt come first, fontconfig settles the race itself and one of the two loads
// is dropped.
#pragma once

#include <thread>

namespace platform {

class FontConfigWarmUp {
public:
    FontConfigWarmUp();  // starts the load
    ~FontConfigWarmUp(); // waits for it
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

private:
    std::thread loader_;
};

} // namespace platform
