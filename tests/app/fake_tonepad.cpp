// A stand-in for libtonepad.so with the same entry, for the tests of the
// song file commands. In mode 1 its "RCP" files are the text "FAKERCP\n"
// followed by a Standard MIDI File: a MIDI input becomes such a file, such
// a file becomes its MIDI file again. With FAKE_TONEPAD_FAIL set, or an input
// whose name holds "broken", it writes nothing, as a failing conversion may.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kTag[] = "FAKERCP\n";

bool ReadAll(const char* path, std::string& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    std::fclose(f);
    return true;
}

} // namespace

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
    if (std::getenv("FAKE_TONEPAD_FAIL") || std::strstr(request->inputPath, "broken"))
        return;
    std::string in;
    if (!ReadAll(request->inputPath, in))
        return;
    std::string out;
    if (in.compare(0, std::strlen(kTag), kTag) == 0)
        out = in.substr(std::strlen(kTag));
    else if (in.compare(0, 4, "MThd") == 0)
        out = kTag + in;
    else
        return;
    std::FILE* f = std::fopen(request->outputPath, "wb");
    if (!f)
        return;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

} // extern "C"
