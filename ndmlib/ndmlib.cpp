// The five entry points of the playback library, over a table of players.
// Handles are small positive integers, never addresses. Unloading the
// library (or leaving the process) ends every player still open.
#include "ndmlib.h"

#include "player.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#define NDX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex gLock;
std::map<int32_t, std::unique_ptr<ndm::Player>> gPlayers;
int32_t gNextHandle = 1;
// Holds the reason for the last failed Init. SetLastError's snprintf cuts longer text to 511 bytes
// plus the terminator.
char gLastError[512];

void SetLastError(const std::string& text)
{
    std::snprintf(gLastError, sizeof gLastError, "%s", text.c_str());
}

ndm::Player* Find(int32_t handle)
{
    auto it = gPlayers.find(handle);
    return it == gPlayers.end() ? nullptr : it->second.get();
}

} // namespace

NDX_EXPORT int32_t _NDXMidiInit(uintptr_t /*window*/, const char* path)
{
    std::string error;
    // The file is read and the device opened before gLock is taken, so a slow open does not stall
    // calls on other handles. A null path becomes empty, which OpenPlayer reports as no such file.
    std::unique_ptr<ndm::Player> player = ndm::OpenPlayer(path ? path : "", error);
    std::lock_guard<std::mutex> guard(gLock);
    if (!player) {
        SetLastError(error);
        std::fprintf(stderr, "ndmlib: %s\n", error.c_str());
        return 0;
    }
    // Skips values that are not positive and handles still in use, so a handle is never 0, the
    // failure value.
    while (gNextHandle <= 0 || gPlayers.count(gNextHandle))
        gNextHandle = gNextHandle <= 0 ? 1 : gNextHandle + 1;
    const int32_t handle = gNextHandle++;
    gPlayers.emplace(handle, std::move(player));
    // A successful Init clears the reason, so _NDXMidiLastError then gives an empty string.
    gLastError[0] = '\0';
    return handle;
}

NDX_EXPORT int32_t _NDXMidiPlay(int32_t handle, int32_t startQuarter)
{
    std::lock_guard<std::mutex> guard(gLock);
    ndm::Player* p = Find(handle);
    if (!p)
        return 0;
    // Every entry point holds gLock, so calls on all handles run one at a time.
    p->play(startQuarter);
    return 1;
}

NDX_EXPORT int32_t _NDXMidiGetPos(int32_t handle, unsigned char* kind)
{
    std::lock_guard<std::mutex> guard(gLock);
    ndm::Player* p = Find(handle);
    if (!p)
        return 0;
    if (kind)
        *kind = p->isMidi() ? 1 : 0;
    // An unknown handle also gives 0, the same as position 0.
    return p->position();
}

NDX_EXPORT int32_t _NDXMidiTempoChange(int32_t handle, float ratio)
{
    std::lock_guard<std::mutex> guard(gLock);
    ndm::Player* p = Find(handle);
    // 0 both for an unknown handle and for a ratio the player refuses.
    return p && p->changeTempo(ratio) ? 1 : 0;
}

NDX_EXPORT int32_t _NDXMidiTerm(int32_t handle)
{
    std::unique_ptr<ndm::Player> player;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gPlayers.find(handle);
        if (it == gPlayers.end())
            return 0;
        // Taken out of the table under the lock but destroyed after releasing it, so waiting for
        // the audio thread does not block other handles.
        player = std::move(it->second);
        gPlayers.erase(it);
    }
    player.reset(); // closes the device, waiting for its audio thread
    return 1;
}

NDX_EXPORT const char* _NDXMidiLastError(void)
{
    return gLastError;
}
