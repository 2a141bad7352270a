// tpconv: converts a song file through libtonepad.so, as the programs do.
//
//   tpconv [--library /abs/path/libtonepad.so] INPUT OUTPUT
//
// INPUT is an RCP, R36, G36, G18 or Standard MIDI File; the last four
// characters of OUTPUT pick what is written (".rcp"/".r36": RCP,
// ".g36"/".g18": G36, anything else: a Standard MIDI File of format 1). The
// library is loaded by absolute path (by default the one beside this
// program) and called once in mode 1. INPUT must be a regular file: a FIFO,
// a device or a folder is refused before anything is read. OUTPUT must be a
// place a file can be put (not a folder, a FIFO or a device, in a folder
// that exists and may be written in) and not INPUT itself, under any name
// (a symbolic or hard link to it is INPUT too): either is refused, named,
// before anything is read. A damaged MIDI file is judged by the rule all
// the programs of the suite read by, so that they give the same verdict on
// it: refused (1), or converted with what was left out said (3). The exit
// status tells the kind of result (see kHelp).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/atomicfile.h"
#include "platform/cp932.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "tonepad/tonepad_if.h"

namespace {

platform::DynamicLibrary* gKeptLibrary = nullptr;

const char kUsage[] = "usage: tpconv [--library /absolute/path/libtonepad.so] INPUT OUTPUT\n";

const char kHelp[] =
    "Converts a song file: INPUT is an RCP, R36, G36, G18 or Standard MIDI File;\n"
    "the end of OUTPUT picks what is written (.rcp/.r36: RCP, .g36/.g18: G36,\n"
    "anything else: a Standard MIDI File of format 1).\n"
    "\n"
    "Exit status:\n"
    "  0  written, with every note and event of INPUT. What OUTPUT holds only\n"
    "     approximately (a tempo a little off, a lyric kept as a marker, notes\n"
    "     moved to the steps of the format) is said on standard error, one line\n"
    "     for each kind with its count (\"Kept approximately : ...\").\n"
    "  1  nothing written: INPUT is missing, no regular file, cannot be read or\n"
    "     is so damaged that no note of it can be read; OUTPUT is INPUT (also\n"
    "     through a link) or cannot be written (standard error says why).\n"
    "  2  a usage error, or the library cannot be loaded.\n"
    "  3  written, but notes or events of INPUT are left out or merged, or a\n"
    "     damaged part of INPUT could not be read (standard error says what and\n"
    "     how many).\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(kHelp, stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string library = platform::JoinPath(platform::ProgramFolder(), "libtonepad.so");
    std::string input, output;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            library = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return Help();
        } else if (positional == 0) {
            input = argv[i];
            ++positional;
        } else if (positional == 1) {
            output = argv[i];
            ++positional;
        } else {
            return Usage();
        }
    }
    if (positional != 2)
        return Usage();
    // Reading a FIFO or a device would wait for a writer, or never end.
    if (const std::string why = platform::WhyNotRegularFile(input); !why.empty()) {
        std::fprintf(stderr, "tpconv: %s; nothing written to %s\n", why.c_str(), output.c_str());
        return 1;
    }
    // Converting a file into itself would replace the song with what was
    // read of it: nothing to gain, and a damaged song's rest would be lost.
    if (platform::SameFile(input, output)) {
        std::fprintf(stderr, "tpconv: %s is the input %s; nothing written\n", output.c_str(), input.c_str());
        return 1;
    }
    // The library would only say that it cannot open the output.
    if (const std::string why = platform::WhyNotWritable(output); !why.empty()) {
        std::fprintf(stderr, "tpconv: cannot write %s; nothing written\n", why.c_str());
        return 1;
    }

    std::string error;
    auto lib = platform::DynamicLibrary::open(library, &error);
    if (!lib) {
        std::fprintf(stderr, "tpconv: %s\n", error.c_str());
        return 2;
    }
    auto entry = reinterpret_cast<TonepadIfFunction>(lib->symbol("_TonepadIf"));
    auto lastOutcome = reinterpret_cast<TonepadLastOutcomeFunction>(lib->symbol("_TonepadLastOutcome"));
    if (!entry || !lastOutcome) {
        std::fprintf(stderr, "tpconv: %s lacks _TonepadIf or _TonepadLastOutcome\n", library.c_str());
        return 2;
    }
    EditorRequest request{TONEPAD_MODE_CONVERT, output.c_str(), input.c_str()};
    entry(&request);
    // The library stays loaded until the program ends: unloading it and the
    // libraries it brings along would gain nothing here.
    gKeptLibrary = lib.release();
    // The library has shown its notices on standard error already.
    switch (lastOutcome()) {
    case TONEPAD_CONVERTED:
        return 0;
    case TONEPAD_CONVERTED_INCOMPLETE:
        std::fprintf(stderr, "tpconv: %s written without what was left out or merged\n", output.c_str());
        return 3;
    default:
        // What stands at the output now, when the library could not open it.
        if (const std::string why = platform::WhyNotWritable(output); !why.empty())
            std::fprintf(stderr, "tpconv: cannot write %s\n", why.c_str());
        std::fprintf(stderr, "tpconv: nothing written to %s\n", output.c_str());
        return 1;
    }
}
