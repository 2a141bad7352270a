/*
 * Loads the playback library on demand into one process-wide Binding, resolves its five entry
 * points, and forwards each call through those pointers. ndxInit loads the library when none is
 * loaded, resolves the entry points again and opens a player; when that player handle is 0, it
 * takes the reason from the library when the library gives one. ndxTerm releases the player,
 * clears every pointer and unloads the library, so the next ndxInit loads it afresh. The other
 * calls do nothing while their pointer is null.
 */
#include "ndx_if.h"

#include "ndmlib/ndmlib.h"
#include "platform/dynlib.h"
#include "platform/folders.h"

#include <memory>

namespace {

struct Binding {
    std::unique_ptr<platform::DynamicLibrary> module;
    NdxMidiInitFn init = nullptr;
    NdxMidiPlayFn play = nullptr;
    NdxMidiGetPosFn getPos = nullptr;
    NdxMidiTempoChangeFn tempoChange = nullptr;
    NdxMidiTermFn term = nullptr;
    std::string lastError;
};

Binding& State()
{
    // A function-local static: one Binding, built on the first call and shared by every function
    // below.
    static Binding b;
    return b;
}

// The callers test each pointer before use, so an entry point that resolves to null only turns its
// call into nothing.
void Resolve(Binding& b)
{
    b.init = reinterpret_cast<NdxMidiInitFn>(b.module->symbol("_NDXMidiInit"));
    b.play = reinterpret_cast<NdxMidiPlayFn>(b.module->symbol("_NDXMidiPlay"));
    b.getPos = reinterpret_cast<NdxMidiGetPosFn>(b.module->symbol("_NDXMidiGetPos"));
    b.tempoChange = reinterpret_cast<NdxMidiTempoChangeFn>(b.module->symbol("_NDXMidiTempoChange"));
    b.term = reinterpret_cast<NdxMidiTermFn>(b.module->symbol("_NDXMidiTerm"));
}

} // namespace

int32_t ndxInit(NdxWindow window, const std::string& path, const std::string& libraryFolder)
{
    Binding& b = State();
    // Cleared first, so ndxLastError speaks of this Init only.
    b.lastError.clear();
    if (!b.module) {
        const std::string folder = libraryFolder.empty() ? platform::ProgramFolder() : libraryFolder;
        std::string error;
        b.module = platform::DynamicLibrary::open(platform::JoinPath(folder, NDX_LIBRARY_FILE), &error);
        if (!b.module) {
            b.lastError = "the playback library cannot be loaded: " + error;
            return 0;
        }
    }
    // Resolved on every Init, also when the library stayed loaded since the last one.
    Resolve(b);
    if (!b.init) {
        b.lastError = "the playback library has no _NDXMidiInit";
        return 0;
    }
    const int32_t handle = b.init(window, path.c_str());
    if (handle == 0) {
        // Looked up only here and optional: without it, or when it gives null, lastError stays
        // empty.
        auto lastError = reinterpret_cast<NdxMidiLastErrorFn>(b.module->symbol("_NDXMidiLastError"));
        if (const char* text = lastError ? lastError() : nullptr)
            b.lastError = text;
    }
    return handle;
}

void ndxPlay(int32_t handle, int32_t startQuarter)
{
    Binding& b = State();
    if (b.play)
        b.play(handle, startQuarter);
}

int32_t ndxGetPos(int32_t handle, bool* isMidi)
{
    Binding& b = State();
    if (!b.getPos)
        return 0;
    // The caller's value goes in; it is written back only when isMidi is not null, e.g. the
    // library returns kind 1, so *isMidi becomes true.
    unsigned char kind = isMidi && *isMidi ? 1 : 0;
    const int32_t pos = b.getPos(handle, &kind);
    if (isMidi)
        *isMidi = kind != 0;
    return pos;
}

void ndxTempoChange(int32_t handle, float ratio)
{
    Binding& b = State();
    if (b.tempoChange)
        b.tempoChange(handle, ratio);
}

void ndxTerm(int32_t handle)
{
    Binding& b = State();
    if (b.term)
        b.term(handle);
    // The pointers are nulled before the module goes, so no later call reaches an unloaded
    // library; Term with handle 0 still unloads.
    if (b.module) {
        b.init = nullptr;
        b.play = nullptr;
        b.getPos = nullptr;
        b.tempoChange = nullptr;
        b.term = nullptr;
        b.module.reset();
    }
}

std::string ndxLastError()
{
    return State().lastError;
}
