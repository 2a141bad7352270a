// The configuration helpers: which store a call goes to, the section and
// path rewriting, and values that do not read as numbers.
#include "app/model/config.h"

#include "platform/cp932.h"
#include "platform/profile.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>

using namespace config;
using testutil::TempDir;

namespace {

// An in-memory registry keyed by the triple (key, section, name). A missing triple reads as
// nullopt. Writes always succeed, and a second write of the same triple overwrites the first.
class MapRegistry : public Registry {
public:
    std::optional<std::string> Read(const std::string& key, const std::string& section, const std::string& name) override
    {
        auto it = values.find({key, section, name});
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    bool Write(const std::string& key, const std::string& section, const std::string& name,
               const std::string& value) override
    {
        values[{key, section, name}] = value;
        return true;
    }
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
};

class Config : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new, empty registry, installed before any ConfigSetSource call.
        registry = std::make_shared<MapRegistry>();
        SetRegistry(registry);
    }
    void TearDown() override
    {
        // Both the registry and the source are reset, so the next test starts with neither.
        SetRegistry(nullptr);
        ResetSource();
    }
    TempDir dir;
    std::shared_ptr<MapRegistry> registry;
};

TEST_F(Config, AbsolutePathIsTheIniFileAndKeepsTheOtherSections)
{
    std::string ini = dir.file("scorvexw.ini");
    // The section and key are converted to CP932, which is how the INI file stores them. The test
    // later checks that this section survives the writes.
    std::string engineSection = platform::Utf8ToCp932("出力情報");
    std::string engineKey = platform::Utf8ToCp932("小節番号");
    testutil::WriteFile(ini, "[" + engineSection + "]\r\n" + engineKey + "=3\r\n");
    ConfigSetSource(ini);
    // An absolute path is taken as the INI file itself, with no work folder.
    EXPECT_EQ(CurrentSource().iniPath, ini);
    EXPECT_TRUE(CurrentSource().workDir.empty());

    EXPECT_TRUE(ConfigWriteInteger("Scorvex", "NoteOn", 0));
    // The section is written with its brackets; the check further down shows they are dropped.
    EXPECT_TRUE(ConfigWriteString("[Scorvex]", "dir", "/music/"));
    EXPECT_EQ(ConfigReadInteger("Scorvex", "NoteOn", 1), 0);
    EXPECT_EQ(ConfigReadString("Scorvex", "dir", ""), "/music/");
    EXPECT_EQ(ConfigReadInteger("Scorvex", "Missing", 7), 7);

    platform::IniFile file(ini);
    EXPECT_EQ(file.getString("Scorvex", "dir", "?"), "/music/"); // brackets dropped
    EXPECT_FALSE(file.hasSection("[Scorvex]"));
    EXPECT_EQ(file.getString(engineSection, engineKey, "?"), "3");
    // Other sections are not the INI file's.
    EXPECT_TRUE(ConfigWriteString("Other", "x", "1"));
    platform::IniFile again(ini);
    EXPECT_FALSE(again.hasSection("Other"));
    EXPECT_EQ((registry->values[{"", "Other", "x"}]), "1");
}

TEST_F(Config, IntegersThatAreNoWholeNumberGiveTheDefault)
{
    std::string ini = dir.file("scorvexw.ini");
    // B has spaces around it and still reads as -3. C has trailing letters, D is empty, E is
    // beyond a 32-bit int and F is not a number; all four give the default.
    testutil::WriteFile(ini, "[Scorvex]\r\nA=12\r\nB= -3 \r\nC=1x\r\nD=\r\nE=99999999999\r\nF=abc\r\n");
    ConfigSetSource(ini);
    EXPECT_EQ(ConfigReadInteger("Scorvex", "A", 5), 12);
    EXPECT_EQ(ConfigReadInteger("Scorvex", "B", 5), -3);
    for (const char* key : {"C", "D", "E", "F"})
        EXPECT_EQ(ConfigReadInteger("Scorvex", key, 5), 5) << key;
}

TEST_F(Config, OtherPathsNameTheRegistryKeyThatNamesTheFolders)
{
    struct Case {
        std::string workDir, iniDir;
        std::string expectedIni; // relative to the temp folder; "" = none
    };
    // Without IniDir the INI file sits in WorkDir. Trailing slashes change nothing. With neither
    // folder there is no INI file.
    const Case cases[] = {
        {"work", "", "work/k7k.ini"},
        {"work", "ini", "ini/k7k.ini"},
        {"work/", "ini/", "ini/k7k.ini"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        registry->values.clear();
        // An empty folder stays empty, so that its registry value is empty rather than the temp
        // folder.
        auto folder = [&](const std::string& s) { return s.empty() ? s : dir.path() + "/" + s; };
        registry->values[{"Software\\K7K", "common", "WorkDir"}] = folder(c.workDir);
        registry->values[{"Software\\K7K", "common", "IniDir"}] = folder(c.iniDir);
        ConfigSetSource("Software\\K7K");
        const Source& s = CurrentSource();
        EXPECT_EQ(s.registryKey, "Software\\K7K");
        EXPECT_EQ(s.iniPath, c.expectedIni.empty() ? "" : dir.path() + "/" + c.expectedIni) << c.workDir << c.iniDir;
        if (!c.workDir.empty()) {
            // WorkDir is kept ending in '/' even when the registry value has no slash.
            EXPECT_EQ(s.workDir.back(), '/');
        }
    }
    // Without an INI file, "Scorvex" lives in the registry stand-in.
    EXPECT_FALSE(ConfigInIni("Scorvex"));
    EXPECT_TRUE(ConfigWriteInteger("Scorvex", "NoteOn", 0));
    EXPECT_EQ(ConfigReadInteger("Scorvex", "NoteOn", 1), 0);
}

TEST_F(Config, PathValuesAreKeptRelativeToTheirFolders)
{
    std::string work = dir.path() + "/work/";
    std::string src = dir.path() + "/src/";
    std::filesystem::create_directories(work);
    registry->values[{"K", "common", "WorkDir"}] = work;
    registry->values[{"K", "common", "SrcDir"}] = src;
    ConfigSetSource("K");
    std::string ini = work + "k7k.ini";
    ASSERT_EQ(CurrentSource().iniPath, ini);

    // Item3 lies below WorkDir and is stored relative. The value under "Items" is stored whole.
    // Item4 starts with the text "work" but is not inside that folder, so it stays absolute. The
    // SpecialList value is stored relative to SrcDir.
    EXPECT_TRUE(ConfigWriteString("Special", "Item3", work + "song.mid"));
    EXPECT_TRUE(ConfigWriteString("Special", "Items", work + "kept.mid"));
    EXPECT_TRUE(ConfigWriteString("Special", "Item4", dir.path() + "/workshop/a.mid")); // not below WorkDir
    EXPECT_TRUE(ConfigWriteString("SpecialList", "Item1", src + "x.mid"));
    // A section prefixed with the work folder and bracketed is stored as plain "Songs", with its
    // path value relative to SrcDir.
    EXPECT_TRUE(ConfigWriteString(work + "[Songs]", "LeftFile", src + "left.mid"));

    platform::IniFile file(ini);
    EXPECT_EQ(file.getString("Special", "Item3", "?"), "song.mid");
    EXPECT_EQ(file.getString("Special", "Items", "?"), work + "kept.mid");
    EXPECT_EQ(file.getString("Special", "Item4", "?"), dir.path() + "/workshop/a.mid");
    EXPECT_EQ(file.getString("SpecialList", "Item1", "?"), "x.mid");
    EXPECT_EQ(file.getString("Songs", "LeftFile", "?"), "left.mid"); // folder prefix and brackets gone

    // Reading adds the folder back, so a relative value reads as the full path it was written as.
    EXPECT_EQ(ConfigReadString("Special", "Item3", ""), work + "song.mid");
    EXPECT_EQ(ConfigReadString("Special", "Items", ""), work + "kept.mid");
    EXPECT_EQ(ConfigReadString("Special", "Item9", work + "default.mid"), work + "default.mid");
    EXPECT_EQ(ConfigReadString(work + "Songs", "LeftFile", ""), src + "left.mid");
}

TEST_F(Config, AFailedWriteIsReported)
{
    std::string blocker = dir.file("blocker");
    testutil::WriteFile(blocker, "x");
    // The INI file's parent is a regular file, so the write must fail without touching that file.
    ConfigSetSource(blocker + "/scorvexw.ini"); // a folder that is a file
    EXPECT_FALSE(ConfigWriteInteger("Scorvex", "NoteOn", 0));
    EXPECT_FALSE(LastWriteError().empty());
    EXPECT_EQ(testutil::ReadFile(blocker), "x");
}

} // namespace
