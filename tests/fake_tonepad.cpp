// A stand-in for libtonepad.so with the same entry, built in two forms.
//
// As it stands, for the song file commands: in mode 1 its "RCP" files are
// the text "FAKERCP\n" followed by a Standard MIDI File; a MIDI input becomes
// such a file, such a file becomes its MIDI file again, and any other input
// writes nothing.
//
// With FAKE_TONEPAD_TITLES, for the catalogue's binding: mode 1 writes a
// small MIDI file whose title is the input file's name, whatever the input
// holds (so the test sees which file was converted, and that the path came
// through whole).
//
// In both, a missing input, an input whose name holds "broken", or
// FAKE_TONEPAD_FAIL in the environment writes nothing, as a failing
// conversion may. FAKE_TONEPAD_REASON in the environment refuses the
// conversion the way the library does, with that text as its reason
// (_TonepadLastError); without it the reason is empty. FAKE_TONEPAD_LEFT_OUT
// converts as usual but tells, as the library does for a file read in
// part, that its text was left out (_TonepadLastOutcome gives 2, and the
// text is the last error).
#ifdef FAKE_TONEPAD_TITLES
#include "smfbuild.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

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

#ifdef FAKE_TONEPAD_TITLES

std::optional<std::string> Convert(const std::string& name, const std::string&)
{
    smfbuild::Track conductor;
    conductor.text(0, name).tempoBpm(0, 90).meter(0, 6, 8).key(0, -2, true);
    smfbuild::Track notes;
    notes.note(0, 0, 67, 90, 240);
    smfbuild::Bytes smf = smfbuild::File(1, 48, {conductor, notes});
    return std::string(smf.begin(), smf.end());
}

#else

const char kTag[] = "FAKERCP\n";

std::optional<std::string> Convert(const std::string&, const std::string& in)
{
    if (in.compare(0, std::strlen(kTag), kTag) == 0)
        return in.substr(std::strlen(kTag));
    if (in.compare(0, 4, "MThd") == 0)
        return kTag + in;
    return std::nullopt;
}

#endif

} // namespace

extern "C" {

struct FakeRequest {
    int32_t mode;
    const char* outputPath;
    const char* inputPath;
};

static std::string lastError;
static int32_t lastOutcome = 0;

__attribute__((visibility("default"))) const char* _TonepadLastError(void)
{
    return lastError.c_str();
}

__attribute__((visibility("default"))) void _TonepadIf(FakeRequest* request)
{
    lastError.clear();
    lastOutcome = 0;
    if (const char* reason = std::getenv("FAKE_TONEPAD_REASON")) {
        lastError = reason;
        return;
    }
    if (!request || request->mode != 1 || !request->inputPath || !request->outputPath)
        return;
    const std::string path = request->inputPath;
    const std::string name = path.substr(path.rfind('/') + 1);
    if (std::getenv("FAKE_TONEPAD_FAIL") || name.find("broken") != std::string::npos)
        return;
    std::string in;
    if (!ReadAll(request->inputPath, in))
        return;
    const std::optional<std::string> out = Convert(name, in);
    if (!out)
        return;
    std::FILE* f = std::fopen(request->outputPath, "wb");
    if (!f)
        return;
    std::fwrite(out->data(), 1, out->size(), f);
    std::fclose(f);
    lastOutcome = 1;
    if (const char* leftOut = std::getenv("FAKE_TONEPAD_LEFT_OUT")) {
        lastError = leftOut;
        lastOutcome = 2;
    }
}

__attribute__((visibility("default"))) int32_t _TonepadLastOutcome(void)
{
    return lastOutcome;
}

} // extern "C"
