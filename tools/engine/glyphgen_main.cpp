// svx-glyphgen: builds the music font's point tables from their source.
//
//   svx-glyphgen SOURCE TABLE          writes TABLE (engine/draw/glyphtable.cpp)
//   svx-glyphgen --check SOURCE TABLE  exit status 0 when TABLE is what SOURCE gives
//   svx-glyphgen --report SOURCE       prints each glyph's fit against its shapes
//
// Typical use from the repository root:
//   build/test/bin/svx-glyphgen engine/draw/musicfont.txt engine/draw/glyphtable.cpp
#include "glyphgen.h"

#include "platform/atomicfile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads the whole file in binary mode, so line endings reach the generator and the check
// unchanged; false only when the file cannot be opened.
bool readFile(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: svx-glyphgen SOURCE TABLE\n"
                         "       svx-glyphgen --check SOURCE TABLE\n"
                         "       svx-glyphgen --report SOURCE\n");
    // Status 2 marks a wrong command line, apart from 1 for a file or source that fails.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool check = false, report = false;
    // `a` is the index of the first path: 1 without a mode flag, 2 after --check or --report.
    int a = 1;
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
        check = true;
        ++a;
    } else if (argc > 1 && std::strcmp(argv[1], "--report") == 0) {
        report = true;
        ++a;
    }
    // --report takes only SOURCE and the other modes take SOURCE and TABLE; for example `--check s
    // t` gives argc 4 and a 2, and 4 - 2 = 2 paths.
    if (argc - a != (report ? 1 : 2))
        return usage();
    std::string source;
    if (!readFile(argv[a], source)) {
        std::fprintf(stderr, "svx-glyphgen: cannot read %s\n", argv[a]);
        return 1;
    }
    std::vector<glyphgen::Glyph> glyphs;
    std::string error;
    // wholeFont is left at true, so a source that leaves out any glyph id fails here.
    if (!glyphgen::Generate(source, glyphs, error)) {
        std::fprintf(stderr, "svx-glyphgen: %s: %s\n", argv[a], error.c_str());
        return 1;
    }
    if (report) {
        for (const auto& g : glyphs)
            std::printf("%2d %-28s count %3d contours %zu off %.1f%%\n", g.id, g.name.c_str(), g.count,
                        g.contours.size(), g.mismatchPercent);
        return 0;
    }
    // The table is built before the mode is chosen, so --check compares exactly the text a write
    // would produce.
    const std::string table = glyphgen::WriteTable(glyphs);
    if (check) {
        std::string existing;
        if (!readFile(argv[a + 1], existing)) {
            std::fprintf(stderr, "svx-glyphgen: cannot read %s\n", argv[a + 1]);
            return 1;
        }
        // A byte-for-byte comparison: any difference, even in whitespace or line endings, fails
        // the check.
        if (existing != table) {
            std::fprintf(stderr, "svx-glyphgen: %s is not what %s gives; run svx-glyphgen %s %s\n", argv[a + 1],
                         argv[a], argv[a], argv[a + 1]);
            return 1;
        }
        return 0;
    }
    std::string why;
    // On failure WriteFileAtomic's reason lands in `why` and is printed with the path.
    if (!platform::WriteFileAtomic(argv[a + 1], table, &why)) {
        std::fprintf(stderr, "svx-glyphgen: cannot write %s: %s\n", argv[a + 1], why.c_str());
        return 1;
    }
    return 0;
}
