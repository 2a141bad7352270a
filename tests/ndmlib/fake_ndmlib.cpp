// A stand-in playback library for the binding's tests: it writes every load,
// call and unload to the file named by NDX_FAKE_LOG. Built once with all five
// entry points and once without _NDXMidiTempoChange.
#include <cstdint>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Log(const char* format, ...)
{
    const char* path = std::getenv("NDX_FAKE_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        va_list args;
        va_start(args, format);
        std::vfprintf(f, format, args);
        va_end(args);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

struct LoadMark {
    LoadMark() { Log("load"); }
    ~LoadMark() { Log("unload"); }
} gMark;

} // namespace

FAKE_EXPORT int32_t _NDXMidiInit(uintptr_t window, const char* path)
{
    Log("init %lu %s", static_cast<unsigned long>(window), path);
    return 7;
}

FAKE_EXPORT int32_t _NDXMidiPlay(int32_t handle, int32_t quarter)
{
    Log("play %d %d", handle, quarter);
    return 1;
}

FAKE_EXPORT int32_t _NDXMidiGetPos(int32_t handle, unsigned char* kind)
{
    Log("getpos %d", handle);
    *kind = 1;
    return 42;
}

#ifndef FAKE_NO_TEMPO
FAKE_EXPORT int32_t _NDXMidiTempoChange(int32_t handle, float ratio)
{
    Log("tempo %d %.2f", handle, static_cast<double>(ratio));
    return 1;
}
#endif

FAKE_EXPORT int32_t _NDXMidiTerm(int32_t handle)
{
    Log("term %d", handle);
    return 1;
}
