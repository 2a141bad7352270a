// svx-engrave, run as a program: a song with notes gives its pages, a file
// from which no note can be read gives none, and no file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "smfbuild.h"
#include "testutil.h"

using smfbuild::Bytes;

namespace {

// Runs svx-engrave with its settings folder in `dir`.
testutil::ProgramRun Engrave(const testutil::TempDir& dir, const std::string& arguments)
{
    return testutil::RunProgram("cd '" + dir.path() + "' && XDG_CONFIG_HOME='" + dir.path() + "' '" +
                                std::string(SVX_BINARY_DIR) + "/bin/svx-engrave' " + arguments);
}

std::vector<std::string> FilesIn(const testutil::TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SvxEngrave, AFileFromWhichNoNoteCanBeReadWritesNothingAndFails)
{
    smfbuild::Track notes;
    notes.note(0, 0, 60, 100, 480);
    smfbuild::Track quiet;
    quiet.tempo(0, 500000).name("quiet");
    const Bytes header{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0};
    Bytes noChunk = header;
    noChunk.insert(noChunk.end(), {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00});
    struct Case {
        const char* what;
        Bytes file;
        bool engraved;
    } cases[] = {
        {"a song with a note", smfbuild::File(1, 480, {notes}), true},
        {"a header, then bytes that are no chunk", noChunk, false},
        {"a header and no track", header, false},
        {"a track without notes", smfbuild::File(1, 480, {quiet}), false},
    };
    for (const Case& c : cases) {
        for (const bool pdf : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pdf ? ", PDF" : ", PNG"));
            testutil::TempDir dir;
            testutil::WriteFile(dir.file("song.mid"), std::string(c.file.begin(), c.file.end()));
            // A PDF already there stays as it was unless a new one is written.
            if (pdf)
                testutil::WriteFile(dir.file("out.pdf"), "older");
            const testutil::ProgramRun run = Engrave(dir, pdf ? "--pdf out.pdf song.mid" : "--png page song.mid");
            std::vector<std::string> written{"song.mid"};
            if (pdf)
                written.push_back("out.pdf");
            else if (c.engraved)
                written.push_back("page-p1.png");
            std::sort(written.begin(), written.end());
            if (c.engraved) {
                EXPECT_EQ(run.status, 0) << run.output;
                if (pdf) {
                    EXPECT_EQ(testutil::ReadFile(dir.file("out.pdf")).rfind("%PDF", 0), 0u);
                }
            } else {
                EXPECT_EQ(run.status, 1) << run.output;
                EXPECT_NE(run.output.find("song.mid: no note could be read; nothing was written"), std::string::npos)
                    << run.output;
                if (pdf) {
                    EXPECT_TRUE(testutil::ReadFile(dir.file("out.pdf")) == "older") << "the PDF there was replaced";
                }
            }
            EXPECT_EQ(FilesIn(dir), written) << "nothing else is left behind";
        }
    }
}
