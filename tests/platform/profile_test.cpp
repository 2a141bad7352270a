/*
 * Tests for the CP932 settings-file reader and writer, run on sample text from sampleIni. IniFile
 * can parse text in memory or load a path given to its constructor. Its lookups match ASCII
 * letters without regard to case but compare double-byte characters exactly. The tests check that
 * a change rewrites only the affected line and that the output always uses CR LF line ends. They
 * also check that set refuses any value or name that would add lines, keys or sections when the
 * file is read again, and that save fails without touching a FIFO or a missing folder. The
 * Profile* free functions open the file by path for each call, and a missing file reads as
 * defaults.
 */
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
    // Converted again on each call, so every test parses its own copy. The odd lines are
    // deliberate: spaces around "dir", an empty value, a paired and an unpaired quote, and section
    // names whose CP932 bytes hold ']'.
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
    // Section and key names must be passed as CP932 bytes, the same encoding the file holds; UTF-8
    // names would not match.
    EXPECT_EQ(ini.getString(Utf8ToCp932("初期値"), Utf8ToCp932("小節番号"), ""), "5");
    EXPECT_EQ(ini.getInt(Utf8ToCp932("初期値"), Utf8ToCp932("小節番号"), 0), 5);
    EXPECT_EQ(ini.getInt("Scorvex", "missing", 42), 42);
    // An empty value is present, so the default 42 is not used and getInt gives 0.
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
    // This guards the premise of the next check: if the two trail bytes did not differ only in the
    // case bit, the "none" result on the ヂ lookup would prove nothing about folding.
    ASSERT_EQ(a[1] | 0x20, di[1]);
    EXPECT_EQ(ini.getString(Utf8ToCp932("ゾーン"), a, "none"), "1");
    EXPECT_EQ(ini.getString(Utf8ToCp932("ゾーン"), di, "none"), "none");
    // ASCII names are still matched without regard to case.
    EXPECT_TRUE(platform::ProfileNameEquals("NoteOn", "NOTEON"));
}

TEST(Profile, WriteKeepsEveryOtherLineByteForByte)
{
    testutil::TempDir dir;
    const std::string path = dir.file("scorvexw.ini");
    const std::string original = sampleIni();
    testutil::WriteFile(path, original);

    IniFile ini(path);
    // The value changes but the key keeps its spelling from the file, "NoteOn", as the expected
    // text shows.
    ini.set("SCORVEX", "noteon", "0");                          // existing key, other case
    // The new key goes after the section's last key, before the blank line that separates it from
    // the next section.
    ini.set(Utf8ToCp932("初期値"), Utf8ToCp932("新しい"), "7"); // new key in an existing section
    // A new section is appended at the end of the file with no blank line before it.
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
    // The comparison covers every byte, so the comment, the padded "dir" line and both quoted
    // lines must come back unchanged.
    EXPECT_EQ(testutil::ReadFile(path), expected);

    // Loading from disk again, with names in yet another case, shows that the saved file parses as
    // expected.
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
    // keys() keeps the order from the file and the original spelling of each name.
    EXPECT_EQ(ini.keys("Scorvex"), (std::vector<std::string>{"NoteOn", "empty", "quoted", "half"}));
}

TEST(Profile, MissingFileIsCreatedByAWrite)
{
    testutil::TempDir dir;
    const std::string path = dir.file("new.ini");
    // A file that does not exist reads as the default.
    EXPECT_EQ(platform::ProfileGetString(path, "EVENTS", "MSGS", "none"), "none");
    // The write creates the file with one section and one key, ending in CR LF.
    ASSERT_TRUE(platform::ProfileWriteString(path, "EVENTS", "MSGS", "3"));
    EXPECT_EQ(testutil::ReadFile(path), "[EVENTS]\r\nMSGS=3\r\n");
    EXPECT_EQ(platform::ProfileGetInt(path, "events", "msgs", 0), 3);
}

TEST(Profile, LoneLineFeedsAreReadAndWrittenAsCrLf)
{
    IniFile ini;
    ini.parse("[a]\nx=1\n");
    ini.set("a", "y", "2");
    // The lines that had lone LFs are also written back with CR LF, not only the added key.
    EXPECT_EQ(ini.text(), "[a]\r\nx=1\r\ny=2\r\n");
}

TEST(Profile, NoWriteAddsALineAKeyOrASection)
{
    // What a name from outside (a file name, a typed text) may hold.
    struct Case {
        const char* what;
        std::string section, key, value;
    } cases[] = {
        {"a value with lines of its own", "Scorvex", "file1", "/m/a\n[Section]\nKey=1\nb.mid"},
        {"a value with a carriage return", "Scorvex", "file1", "/m/a\r[Section]"},
        {"a value with another control character", "Scorvex", "dir", std::string("/m/\x01\0x", 6)},
        {"a new section with a line break", "New\n[Other]", "k", "1"},
        {"a new section with a bracket", "New]x=1", "k", "1"},
        {"a new key with an equals sign", "Scorvex", "k=v", "1"},
        {"a new key read as a header", "Scorvex", "[Other]", "1"},
        {"a new key with a line break", "Scorvex", "k\nx", "1"},
    };
    // Each case parses afresh, so a change made by one case cannot hide a failure in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini;
        ini.parse(sampleIni());
        const std::string before = ini.text();
        // set must refuse the whole write, and the text must stay byte for byte the same.
        EXPECT_FALSE(ini.set(c.section, c.key, c.value));
        EXPECT_EQ(ini.text(), before) << "nothing changed";
        // Parsing the output again shows that no "Section" or "Other" header has been smuggled in.
        IniFile back;
        back.parse(ini.text());
        EXPECT_EQ(back.sections(), ini.sections());
        EXPECT_FALSE(back.hasSection("Section"));
        EXPECT_FALSE(back.hasSection("Other"));
    }
    // What may be written is, and reads back.
    IniFile ini;
    ini.parse(sampleIni());
    // Tabs, double-byte text and '=' are allowed in a value; "a=b" reads back, so a line is split
    // at its first '='.
    for (const std::string& value :
         std::vector<std::string>{"/m/a b.mid", "/m/a\tb.mid", Utf8ToCp932("/m/ソナタ.mid"), "a=b"}) {
        EXPECT_TRUE(ini.set("Scorvex", "file1", value));
        IniFile back;
        back.parse(ini.text());
        EXPECT_EQ(back.getString("Scorvex", "file1", ""), value);
    }
    // A double-byte section name whose trail byte is ']' is a name, not an end.
    EXPECT_TRUE(ini.set(Utf8ToCp932("ソ"), "k", "1")); // ソ is 83 5D
    IniFile back;
    back.parse(ini.text());
    EXPECT_EQ(back.getString(Utf8ToCp932("ソ"), "k", ""), "1");
}

TEST(Profile, ValuesThatReadBackAsThemselves)
{
    // Each value is paired with whether reading it back gives the same string; trimming and quote
    // removal explain most of the false cases.
    const std::pair<std::string, bool> cases[] = {
        {"/m/song.mid", true}, {"a\tb", true}, {"", true},
        {" lead", false}, {"trail ", false}, {"\"quoted\"", false}, {"'single'", false}, {"\"half", true},
        {"a\nb", false}, {"a\rb", false},
    };
    for (const auto& [value, readsBack] : cases) {
        EXPECT_EQ(platform::ProfileValueReadsBack(value), readsBack) << testing::PrintToString(value);
        IniFile ini;
        // set may refuse a value, for example one with a line break, so the read-back check runs
        // only when set accepted it. ProfileValueReadsBack is checked for every case.
        if (ini.set("s", "k", value)) {
            EXPECT_EQ(ini.getString("s", "k", "(none)") == value, readsBack) << testing::PrintToString(value);
        }
    }
}

TEST(Profile, ASettingsFileThatIsAFifoIsNeitherReadNorReplaced)
{
    testutil::TempDir dir;
    testutil::Fifo fifo(dir.file("scorvexw.ini"));
    ASSERT_TRUE(fifo.made());
    IniFile ini(fifo.path());
    EXPECT_EQ(ini.lastError(), fifo.path() + " is a FIFO, not a regular file");
    // A failed load still allows changes in memory; only save refuses.
    EXPECT_TRUE(ini.set("Scorvex", "NoteOn", "1"));
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(platform::ProfileWriteString(fifo.path(), "Scorvex", "NoteOn", "0"));
    EXPECT_EQ(platform::ProfileGetString(fifo.path(), "Scorvex", "NoteOn", "none"), "none");
    // The FIFO must never have been opened by the load, the save, the path-based write or the
    // path-based read.
    EXPECT_FALSE(fifo.opened());
    // The path is still a FIFO, so save did not replace it with a regular file.
    struct stat st {};
    ASSERT_EQ(::stat(fifo.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Profile, FailedSaveLeavesTheOldFileAndSaysWhy)
{
    testutil::TempDir dir;
    IniFile ini;
    // The folder does not exist, so the file cannot be created there.
    ini.setPath(dir.file("no-such-folder/scorvexw.ini"));
    ini.set("a", "b", "c");
    EXPECT_FALSE(ini.save());
    EXPECT_NE(ini.lastError().find("no-such-folder"), std::string::npos);
    // The failed save leaves the changes marked as unsaved, so a later save can try again.
    EXPECT_TRUE(ini.changed());
}
