// svx-engrave run as a program: margins that would make the layout shrink a
// long song onto one page too small to read.
#include "platform/cp932.h"
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

// Quarter notes over `measures` bars of 4/4.
std::string LongSong(int measures)
{
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    smfbuild::Track melody;
    melody.name("Melody");
    for (int m = 0; m < measures * 4; ++m)
        melody.note(static_cast<uint32_t>(m) * 480, 0, 60 + m % 12, 90, 480);
    const smfbuild::Bytes b = smfbuild::File(1, 480, {conductor, melody});
    return std::string(b.begin(), b.end());
}

int PagesOf(const std::string& output)
{
    std::smatch m;
    return std::regex_search(output, m, std::regex("pages: (-?[0-9]+)")) ? std::stoi(m[1]) : -1;
}

} // namespace

TEST(EngraveTool, MarginsOfTheSettingsFileAreHeldAndASettingsTextsAreRefusedByName)
{
    testutil::TempDir dir;
    const std::string song = dir.file("song.mid");
    testutil::WriteFile(song, LongSong(200));
    std::filesystem::create_directories(dir.file("config/SVX"));
    const std::string engrave = "XDG_CONFIG_HOME='" + dir.file("config") + "' '" + SVX_BINARY_DIR + "/bin/svx-engrave' ";
    auto run = [&](const std::string& args) { return testutil::RunProgram(engrave + args + " '" + song + "'"); };

    const testutil::ProgramRun plain = run("--dpi 20 --png '" + dir.file("plain") + "'");
    ASSERT_EQ(plain.status, 0) << plain.output;
    const int pages = PagesOf(plain.output);
    ASSERT_GE(pages, 3) << plain.output;

    // 1500 layout units are 106 mm at 360 dpi: both take 212 mm of 210.
    testutil::WriteFile(dir.file("config/SVX/scorvexw.ini"),
                        platform::Utf8ToCp932("[出力情報]\r\n左余白=1500\r\n右余白=1500\r\n"));
    const testutil::ProgramRun held = run("--dpi 20 --png '" + dir.file("held") + "'");
    EXPECT_EQ(held.status, 0) << held.output;
    EXPECT_GE(PagesOf(held.output), pages) << held.output;
    EXPECT_NE(testutil::ReadFile(dir.file("config/SVX/scorvexw.ini")).find("1500"), std::string::npos)
        << "the settings file is not written";
    std::filesystem::remove(dir.file("config/SVX/scorvexw.ini"));

    testutil::WriteFile(dir.file("margins.txt"), platform::Utf8ToCp932("上余白 2100\r\n下余白 1500\r\n"));
    for (const std::string& output : {"--png '" + dir.file("text") + "'", "--pdf '" + dir.file("text.pdf") + "'"}) {
        SCOPED_TRACE(output);
        const testutil::ProgramRun refused = run("--dpi 20 --text '" + dir.file("margins.txt") + "' " + output);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.output.find("the margins (left 7 mm, right 7 mm, top 148 mm, bottom 106 mm)"),
                  std::string::npos)
            << refused.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("text-p1.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("text.pdf")));
}
