// A stand-in for libtonepad.so with the same entry, for the tests of the
// binding. Mode 1 writes a small MIDI file whose title is the input file's
// name (so the test sees which file was converted, and that the path came
// through whole); an input whose name holds "broken" is "not loaded" and
// nothing is written, as a failing conversion may do.
#include "smfbuild.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {

struct FakeRequest {
    int32_t mode;
    const char* outputPath;
    const char* inputPath;
};

__attribute__((visibility("default"))) void _TonepadIf(FakeRequest* request)
{
    if (!request || request->mode != 1 || !request->inputPath || !request->outputPath)
        return;
    std::string in = request->inputPath;
    std::string name = in.substr(in.rfind('/') + 1);
    if (name.find("broken") != std::string::npos)
        return;
    std::FILE* check = std::fopen(in.c_str(), "rb");
    if (!check)
        return;
    std::fclose(check);
    smfbuild::Track conductor;
    conductor.text(0, name).tempoBpm(0, 90).meter(0, 6, 8).key(0, -2, true);
    smfbuild::Track notes;
    notes.note(0, 0, 67, 90, 240);
    smfbuild::Bytes smf = smfbuild::File(1, 48, {conductor, notes});
    std::FILE* f = std::fopen(request->outputPath, "wb");
    if (!f)
        return;
    std::fwrite(smf.data(), 1, smf.size(), f);
    std::fclose(f);
}

} // extern "C"
