#include "platform/cp932.h"
#include "platform/profile.h"

#include "testutil.h"

#include <gtest/gtest.h>

using platform::IniFile;
using platform::Utf8ToCp932;

namespace {

// A settings file as the program keeps it: CP932, CR LF, Japanese names,
// a comment, blank lines between sections.
std::string sampleIni()
{
    return Utf8ToCp932("; settings\r\n"
                       "[Scorvex]\r\n"
                       "NoteOn=1\r\n"
                       "dir = /home/user/music  \r\n"
                       "empty=\r\n"
                       "quoted=\"  spaced  \"\r\n"
                       "half=\"open\r\n"
                       "\r\n"
                       "[初期値]\r\n"
                       "小節番号=5\r\n"
                       "ゾーン=ゼ\r\n"
                       "\r\n"
                       "[ゾーン]\r\n"
                       "ア=1\r\n");
}

} // namespace

TEST(Profile, ReadsValuesAsThePlatformDoes)
{
    IniFile ini;
    ini.parse(sampleIni());
    EXPECT_EQ(ini.getString("Scorvex", "NoteOn", "x"), "1");
    EXPECT_EQ(ini.getString("scorvex", "DIR", "x"), "/home/user/music"); // names ignore case; values are trimmed
    EXPECT_EQ(ini.getString("Scorvex", "empty", "default"), "");        // empty is not missing
    EXPECT_EQ(ini.getString("Scorvex", "missing", "default"), "default");
    EXPECT_EQ(ini.getString("Nowhere", "NoteOn", "default"), "default");
    EXPECT_EQ(ini.getString("Scorvex", "quoted", ""), "  spaced  ");    // one pair of quotes goes
    EXPECT_EQ(ini.getString("Scorvex", "half", ""), "\"open");          // unpaired quotes stay
    EXPECT_EQ(ini.getString(Utf8ToCp932("初期値"), Utf8ToCp932("小節番号"), ""), "5");
    EXPECT_EQ(ini.getInt(Utf8ToCp932("初期値"), Utf8ToCp932("小節番号"), 0), 5);
    EXPECT_EQ(ini.getInt("Scorvex", "missing", 42), 42);
    EXPECT_EQ(ini.getInt("Scorvex", "empty", 42), 0);
}

TEST(Profile, DoubleByteNamesAreNotCaseFolded)
{
    IniFile ini;
    ini.parse(sampleIni());
    // ゾ is 83 5D: its trail byte is ']' and must not end the section name.
    EXPECT_EQ(ini.sections().back(), Utf8ToCp932("ゾーン"));
    const std::string a = Utf8ToCp932("ア"); // 83 41
    const std::string di = Utf8ToCp932("ヂ"); // 83 61: differs from ア only in the ASCII case bit
    ASSERT_EQ(a[1] | 0x20, di[1]);
    EXPECT_EQ(ini.getString(Utf8ToCp932("ゾーン"), a, "none"), "1");
    EXPECT_EQ(ini.getString(Utf8ToCp932("ゾーン"), di, "none"), "none");
    EXPECT_TRUE(platform::ProfileNameEquals("NoteOn", "NOTEON"));
}

TEST(Profile, WriteKeepsEveryOtherLineByteForByte)
{
    testutil::TempDir dir;
    const std::string path = dir.file("scorvexw.ini");
    const std::string original = sampleIni();
    testutil::WriteFile(path, original);

    IniFile ini(path);
    ini.set("SCORVEX", "noteon", "0");                          // existing key, other case
    ini.set(Utf8ToCp932("初期値"), Utf8ToCp932("新しい"), "7"); // new key in an existing section
    ini.set("Brand new", "k", "v");                               // new section
    ASSERT_TRUE(ini.save()) << ini.lastError();

    const std::string expected = Utf8ToCp932("; settings\r\n"
                                             "[Scorvex]\r\n"
                                             "NoteOn=0\r\n"
                                             "dir = /home/user/music  \r\n"
                                             "empty=\r\n"
                                             "quoted=\"  spaced  \"\r\n"
                                             "half=\"open\r\n"
                                             "\r\n"
                                             "[初期値]\r\n"
                                             "小節番号=5\r\n"
                                             "ゾーン=ゼ\r\n"
                                             "新しい=7\r\n"
                                             "\r\n"
                                             "[ゾーン]\r\n"
                                             "ア=1\r\n"
                                             "[Brand new]\r\n"
                                             "k=v\r\n");
    EXPECT_EQ(testutil::ReadFile(path), expected);

    IniFile again(path);
    EXPECT_EQ(again.getString("Brand New", "K", ""), "v");
    EXPECT_EQ(again.getInt("Scorvex", "NoteOn", 9), 0);
}

TEST(Profile, RemovingKeysAndSections)
{
    IniFile ini;
    ini.parse(sampleIni());
    ini.removeKey("Scorvex", "dir");
    ini.removeSection(Utf8ToCp932("初期値"));
    EXPECT_FALSE(ini.get("Scorvex", "dir"));
    EXPECT_FALSE(ini.hasSection(Utf8ToCp932("初期値")));
    EXPECT_TRUE(ini.hasSection(Utf8ToCp932("ゾーン")));
    EXPECT_EQ(ini.keys("Scorvex"), (std::vector<std::string>{"NoteOn", "empty", "quoted", "half"}));
}

TEST(Profile, MissingFileIsCreatedByAWrite)
{
    testutil::TempDir dir;
    const std::string path = dir.file("new.ini");
    EXPECT_EQ(platform::ProfileGetString(path, "EVENTS", "MSGS", "none"), "none");
    ASSERT_TRUE(platform::ProfileWriteString(path, "EVENTS", "MSGS", "3"));
    EXPECT_EQ(testutil::ReadFile(path), "[EVENTS]\r\nMSGS=3\r\n");
    EXPECT_EQ(platform::ProfileGetInt(path, "events", "msgs", 0), 3);
}

TEST(Profile, LoneLineFeedsAreReadAndWrittenAsCrLf)
{
    IniFile ini;
    ini.parse("[a]\nx=1\n");
    ini.set("a", "y", "2");
    EXPECT_EQ(ini.text(), "[a]\r\nx=1\r\ny=2\r\n");
}

TEST(Profile, FailedSaveLeavesTheOldFileAndSaysWhy)
{
    testutil::TempDir dir;
    IniFile ini;
    ini.setPath(dir.file("no-such-folder/scorvexw.ini"));
    ini.set("a", "b", "c");
    EXPECT_FALSE(ini.save());
    EXPECT_NE(ini.lastError().find("no-such-folder"), std::string::npos);
    EXPECT_TRUE(ini.changed());
}
