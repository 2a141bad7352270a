/*
 * Tests for the settings layer. They cover the table of INI rows and their CP932 defaults, print
 * settings read and written through a settings store, the per-user settings folder seeded from the
 * program folder, batched and read-only sessions, chord pattern lists and chord-name splitting,
 * drum-map rows, color mode, the text path beside a MIDI file, date texts, and the reporting of
 * failed writes. Most tests build a TestHome, point an engine's settingsStore at its store, then
 * check values through the store's own getters and through direct platform::Profile reads of the
 * file. The direct reads show what actually reached the disk.
 */
#include "enginefixture.h"

#include "engine/model/settings.h"
#include "engine/draw/printsettings.h"
#include "engine/svx.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <ctime>

using enginetest::J;
using enginetest::TestHome;
using platform::Utf8ToCp932;

namespace {

// The file as lines of UTF-8, without the CR LF.
std::vector<std::string> IniLines(const std::string& path)
{
    // The file is stored in CP932, so it is converted first; that lets the expected lines be
    // written as UTF-8 literals. Only CR LF splits lines, so a bare LF stays inside a line. For
    // "a\r\nb\r\n" the loop pushes "a" and then "b", and stops when pos reaches the size, so no
    // empty last line appears.
    std::string text = platform::Cp932ToUtf8(testutil::ReadFile(path));
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

} // namespace

TEST(SettingsKeys, TableRowsHoldTheirSectionsKeysAndDefaultsInCp932)
{
    // The trailing space is part of the default, and it is written out as "Version=8.0C " in the
    // fresh-install file.
    EXPECT_EQ(GetIniRow(INI_VERSION).key, "Version");
    EXPECT_EQ(GetIniRow(INI_VERSION).textDefault, "8.0C ");
    EXPECT_EQ(GetIniRow(INI_VERSION).section, J("ユーザ登録情報"));
    // Byte lengths of two keys whose CP932 form other files compare with.
    EXPECT_EQ(GetIniRow(INI_TRACK_NAME_POS).key.size(), 18u);
    EXPECT_EQ(GetIniRow(INI_LAST_ROW_RATIO).key.size(), 12u);
    EXPECT_EQ(GetIniRow(INI_PRINT_MODE).key, J("テンポ"));
    EXPECT_EQ(GetIniRow(INI_PRINT_MODE).intDefault, 66);
    EXPECT_EQ(GetIniRow(INI_WHEEL_RANGE).section, J("初期値情報"));
    EXPECT_EQ(GetIniRow(INI_LINE_WIDTH).section, J("出力情報"));
    EXPECT_EQ(GetIniRow(INI_PAGE_TEXT + 2).textDefault, "DATE:%year/%month/%day %time");
    EXPECT_EQ(GetIniRow(INI_DRUM_ROW).section, J("標準ドラムス"));
    // Drum-row keys are built from an octave index, so -1 gives the lowest row "C-1". Upper chord
    // keys are the prefix CUD plus the index.
    EXPECT_EQ(IniIndexedKey(INI_DRUM_ROW, -1), "C-1");
    EXPECT_EQ(IniIndexedKey(INI_UPPER_CHORD, 3), "CUD3");

    // Score font k: face row 60 + 2(k-1), parameters in the row after it.
    EXPECT_EQ(GetIniRow(60).section, J("タイトルに使うフォント情報"));
    EXPECT_EQ(GetIniRow(60).key, "FaceName");
    EXPECT_EQ(GetIniRow(60).textDefault, J("ＭＳ 明朝"));
    EXPECT_EQ(GetIniRow(61).key, J("パラメタ"));
    EXPECT_EQ(GetIniRow(61).textDefault, "0,9,0,0,700,0,1,0,128,3,2,1,17,0,0,0,");
    EXPECT_EQ(GetIniRow(63).textDefault, ",,,,,,,,,,,,,,,,");
    EXPECT_EQ(GetIniRow(100).section, J("ページ右の文字に使うフォント情報"));
    // Following the rule above, font 21 has its face at row 60 + 2 * 20 = 100 and its parameters
    // at row 101, so its section name must match row 101's section.
    EXPECT_EQ(FontSectionName(21), GetIniRow(101).section);

    // Rows nobody uses are empty, and so is anything out of range.
    for (int row : {1, 43, 46, 50, 52, -1, 103})
        EXPECT_FALSE(GetIniRow(row).used) << row;
}

TEST(SettingsFile, AFreshInstallationReadsEveryDefaultAndWritesTheKeysInTheirOrder)
{
    TestHome home;
    platform::ScriptedMessages boxes;
    PrintSettings ps;
    // The fill pattern makes every byte start wrong. memcmp also compares padding, so OpenSettings
    // must leave the whole struct byte-equal to the defaults.
    std::memset(&ps, 0x55, sizeof ps);
    {
        // The engine lives in its own block, and the file is only read after that block ends.
        NScorvexFilenames engine;
        engine.settingsStore = &home.settings();
        engine.OpenSettings(&ps);
        PrintSettings want = DefaultPrintSettings();
        EXPECT_EQ(std::memcmp(&ps, &want, sizeof ps), 0);
        EXPECT_EQ(ps.reduction, 100);
        EXPECT_EQ(ps.printMode, PrintModeTempoItalian | PrintModeChord);
        EXPECT_EQ(ps.minQuarterSpacing, 96);
        EXPECT_EQ(ps.drumChannel, 10);
        EXPECT_STREQ(ps.pageText[5], "P.%page/%max");
        EXPECT_EQ(ps.errorCheck, 0);
        EXPECT_EQ(engine.Get360dpi(), 1);
        EXPECT_EQ(engine.GetColorMode(), 1);
        EXPECT_EQ(engine.upperChords.size(), 12u);
        EXPECT_EQ(engine.lowerChords.size(), 11u);
        engine.CloseSettings(&ps);
    }
    // A fresh install must show no message box at all.
    EXPECT_TRUE(boxes.shown().empty());

    // This is the whole expected file in write order. Sections follow the row order rather than
    // being sorted, and no drum-row section is written here.
    std::vector<std::string> want = {"[ユーザ登録情報]"};
    const char* upper[] = {"(on ?)", "(on ?\?)", "b5", "#5", "b9", "#9", "-10", "+10", "b", "#", "ｂ", "＃"};
    for (int i = 0; i < 12; ++i)
        want.push_back("CUD" + std::to_string(i) + "=" + upper[i]);
    want.push_back("CUL=12");
    const char* lower[] = {"add", "maj", "6", "7", "9", "11", "13", "aug", "sus4", "+", "dim"};
    for (int i = 0; i < 11; ++i)
        want.push_back("CLD" + std::to_string(i) + "=" + lower[i]);
    for (const char* line :
         {"CLL=11", "カラー=1", "Version=8.0C ", "オプションをＴＸＴに保存=1", "フォント設定をＴＸＴに保存=1", "360dpi=1",
          "[出力情報]", "小節番号=1", "段と段の間隔=100", "トラック名表示位置=1", "最終行の比率=100", "長さ補正=1",
          "タイ分割=0", "縮小倍率=100", "線間隔比=100", "テンポ=66", "連符=5", "クレッシェンド=128", "アクセント=128",
          "弱起=0", "スタッカート位置=0", "半音進行=1", "上余白=100", "下余白=100", "左余白=100", "右余白=100",
          "最大角度=20", "半音=0", "線幅=1", "PageText=0", "左上=%fullname", "中央上=%filename",
          "右上=DATE:%year/%month/%day %time", "左下=%title", "中央下=- %page -", "右下=P.%page/%max",
          "[初期値情報]", "ホイールレンジ=12", "カウント用の小節数=0", "印刷開始小節番号=0", "印刷終了小節番号=0",
          "ドラムスのMIDIチャンネル=10", "最小音符=48", "４分音符の最小間隔=96", "エラーチェック=0"})
        want.push_back(line);
    // Whole-vector equality, so any extra, missing or reordered key fails the test.
    EXPECT_EQ(IniLines(home.ini()), want);
    // Lines end in CR LF.
    std::string raw = testutil::ReadFile(home.ini());
    // Asserting first keeps substr from being called with size() - 2 on a shorter file, where it
    // would throw.
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
}

TEST(SettingsFile, WrittenValuesReadBackAndTheErrorCheckFieldIsNeverRead)
{
    TestHome home;
    NScorvexFilenames engine;
    engine.settingsStore = &home.settings();
    PrintSettings ps = DefaultPrintSettings();
    ps.reduction = 73;
    ps.leftMargin = -5;
    ps.errorCheck = 1;
    std::strcpy(ps.pageText[3], J("題名 %title").c_str());
    engine.Set360dpi(0);
    WritePrintSettings(&engine, &ps);

    // back is left uninitialised, so every field checked below must have come from the read.
    PrintSettings back;
    ReadPrintSettings(&engine, &back);
    EXPECT_EQ(back.reduction, 73);
    EXPECT_EQ(back.leftMargin, -5);
    // The file holds 1 (checked below), yet reading gives 0: this field is written but never read.
    EXPECT_EQ(back.errorCheck, 0);
    EXPECT_STREQ(back.pageText[3], J("題名 %title").c_str());
    EXPECT_EQ(engine.Get360dpi(), 0);
    // A -1 default tells a missing key apart from a stored 1.
    EXPECT_EQ(platform::ProfileGetInt(home.ini(), J("初期値情報"), J("エラーチェック"), -1), 1);
}

TEST(SettingsFile, MinimumNoteAndQuarterSpacingAreCorrectedOnReading)
{
    TestHome home;
    NScorvexFilenames engine;
    engine.settingsStore = &home.settings();
    struct Case {
        int stored;
        int minNote;
    } cases[] = {{4, 4}, {8, 8}, {12, 12}, {16, 16}, {24, 24}, {32, 32}, {48, 48}, {96, 96},
                 {20, 48}, {0, 48}, {-4, 48}, {64, 48}};
    for (const Case& c : cases) {
        // The same store is reused. Each put overwrites the row before the next read, so cases do
        // not leak into each other.
        PutIniInt(engine.Settings(), INI_MIN_NOTE, c.stored);
        PrintSettings ps;
        ReadPrintSettings(&engine, &ps);
        // Only 4, 8, 12, 16, 24, 32, 48 and 96 are kept. For example, a stored 20 is not in that
        // set, so 48 is read.
        EXPECT_EQ(ps.minNote, c.minNote) << c.stored;
    }
    struct Spacing {
        int stored;
        int read;
    } spacings[] = {{10, 48}, {47, 48}, {48, 48}, {200, 200}, {-1, 48}};
    for (const Spacing& s : spacings) {
        PutIniInt(engine.Settings(), INI_MIN_QUARTER_SPACING, s.stored);
        PrintSettings ps;
        ReadPrintSettings(&engine, &ps);
        // Values below 48 are raised to 48, so 10, 47 and -1 all read as 48, while 200 is kept.
        EXPECT_EQ(ps.minQuarterSpacing, s.read) << s.stored;
    }
}

TEST(SettingsFolder, TheProgramFoldersSettingsFileIsCopiedOnTheFirstRunOnly)
{
    TestHome home;
    const std::string programIni = home.program() + "/scorvexw.ini";
    testutil::WriteFile(programIni, "[" + J("出力情報") + "]\r\n" + J("縮小倍率") + "=80\r\n");

    SettingsStore& store = home.settings();
    EXPECT_EQ(store.GetSettingsFolder(), home.settingsFolder());
    EXPECT_EQ(store.GetIniFileName(), home.ini());
    EXPECT_EQ(store.GetFontFileName(), home.settingsFolder() + "svx_font.dat");
    EXPECT_EQ(store.GetLogFileName(), home.settingsFolder() + "scorvexw.log");
    // 80 comes from the program folder's file, copied into the user's settings folder when the
    // store first needed it.
    EXPECT_EQ(GetIniInt(store, INI_REDUCTION), 80);

    // A later run: the program folder's copy changed, the user's stays.
    testutil::WriteFile(programIni, "[" + J("出力情報") + "]\r\n" + J("縮小倍率") + "=60\r\n");
    // A second store over the same program folder finds the user's file already present, so it
    // does not copy again and still reads 80, not 60.
    SettingsStore later(home.program());
    EXPECT_EQ(later.GetSettingsFolder(), home.settingsFolder());
    EXPECT_EQ(GetIniInt(later, INI_REDUCTION), 80);
}

TEST(SettingsFolder, WithoutAMusicFolderTheSettingsStillLiveWithTheUser)
{
    // Two users of one program folder, neither with a music folder: each
    // starts from the program's copy, and what one writes the other never
    // sees; the program's folder is never written.
    TestHome home(false);
    const std::string programIni = home.program() + "/scorvexw.ini";
    const std::string firstRun = "[" + J("出力情報") + "]\r\n" + J("縮小倍率") + "=80\r\n";
    testutil::WriteFile(programIni, firstRun);

    SettingsStore& store = home.settings();
    EXPECT_EQ(store.GetSettingsFolder(), home.settingsFolder());
    EXPECT_EQ(store.GetIniFileName(), home.ini());
    // With no music folder, samples are looked for beside the program instead.
    EXPECT_EQ(store.GetSampleFolder(), home.program() + "/sample/");
    EXPECT_EQ(GetIniInt(store, INI_REDUCTION), 80);
    PutIniInt(store, INI_REDUCTION, 55);
    EXPECT_EQ(GetIniInt(store, INI_REDUCTION), 55);

    const std::string other = home.file("other/.config");
    platform::MakeFolders(other);
    // The other user's configuration folder is named through the environment, and the store below
    // places its settings under it in "SVX".
    testutil::ScopedEnv otherUser("XDG_CONFIG_HOME", other);
    SettingsStore theirs(home.program());
    EXPECT_EQ(theirs.GetSettingsFolder(), other + "/SVX/");
    EXPECT_EQ(GetIniInt(theirs, INI_REDUCTION), 80) << "the other user's own copy";
    // The program's file keeps its original bytes, and the listing below shows nothing else was
    // created beside it.
    EXPECT_EQ(testutil::ReadFile(programIni), firstRun);
    std::vector<std::string> programFiles;
    for (const auto& e : std::filesystem::directory_iterator(home.program()))
        programFiles.push_back(e.path().filename().string());
    EXPECT_EQ(programFiles, std::vector<std::string>{"scorvexw.ini"});
    // A store keeps the folders it worked out first.
    EXPECT_EQ(store.GetSettingsFolder(), home.settingsFolder());
    EXPECT_EQ(GetIniInt(store, INI_REDUCTION), 55);
}

TEST(SettingsFolder, TheSampleFolderLiesInTheMusicFolder)
{
    TestHome home;
    // With a music folder present, samples sit in a fixed subfolder of it.
    EXPECT_EQ(home.settings().GetSampleFolder(), home.home() + "/Music/SvxSample/");
}

TEST(SettingsSession, ABatchReadsTheFileOnceAndWritesItOnceAtTheEndOfTheOutermost)
{
    TestHome home;
    SettingsStore& store = home.settings();
    const std::string section = GetIniRow(INI_REDUCTION).section;
    const std::string key = GetIniRow(INI_REDUCTION).key;
    // This is written before any session, so the file holds 70 when the outer batch opens.
    PutIniInt(store, INI_REDUCTION, 70);
    {
        IniBatch outer(store);
        // Changed on disk behind the open session: the session's copy, read
        // when it opened, is what it answers.
        platform::ProfileWriteString(home.ini(), section, key, "40");
        // The session answers from the copy it read when it opened, not from the disk.
        EXPECT_EQ(GetIniInt(store, INI_REDUCTION), 70);
        {
            // Ending a nested batch writes nothing; only the outermost one flushes.
            IniBatch inner(store);
            PutIniInt(store, INI_REDUCTION, 90);
            PutIniInt(store, INI_TOP_MARGIN, 7);
        }
        // The file still shows the 40 written behind the session, because nothing was flushed yet.
        EXPECT_EQ(platform::ProfileGetInt(home.ini(), section, key, -1), 40) << "nothing written before the outermost ends";
        EXPECT_EQ(GetIniInt(store, INI_REDUCTION), 90);
    }
    // The outer batch's flush replaces the 40 written behind it with the session's 90.
    EXPECT_EQ(platform::ProfileGetInt(home.ini(), section, key, -1), 90);
    EXPECT_EQ(GetIniInt(store, INI_TOP_MARGIN), 7);

    // Read-only: read as always, written to memory only, the file untouched.
    const std::string before = testutil::ReadFile(home.ini());
    {
        // Puts inside this session change memory only. A batch nested in it does not write on its
        // end either.
        IniReadOnly readOnly(store);
        PutIniInt(store, INI_REDUCTION, 20);
        {
            IniBatch batch(store);
            PutIniInt(store, INI_LEFT_MARGIN, 3);
        }
        EXPECT_EQ(GetIniInt(store, INI_REDUCTION), 20);
    }
    EXPECT_EQ(testutil::ReadFile(home.ini()), before);
    // Once the read-only session ends, its in-memory 20 is gone and the value on disk, 90, answers
    // again.
    EXPECT_EQ(GetIniInt(store, INI_REDUCTION), 90);
}

TEST(SettingsSession, EachStoreHasASessionOfItsOwn)
{
    // Two stores over two settings folders: a session open on one neither
    // holds back nor takes in what is written through the other.
    TestHome home;
    SettingsStore& mine = home.settings();
    ASSERT_EQ(mine.GetSettingsFolder(), home.settingsFolder());
    const std::string other = home.file("other/.config");
    platform::MakeFolders(other);
    testutil::ScopedEnv otherUser("XDG_CONFIG_HOME", other);
    // This store is constructed while the environment names the other folder, so its file is a
    // different one; the ASSERT below checks that.
    SettingsStore theirs(home.program());
    const std::string theirIni = theirs.GetIniFileName();
    ASSERT_NE(theirIni, mine.GetIniFileName());

    const std::string section = GetIniRow(INI_REDUCTION).section;
    const std::string key = GetIniRow(INI_REDUCTION).key;
    {
        IniBatch batch(mine);
        IniReadOnly readOnly(theirs);
        PutIniInt(mine, INI_REDUCTION, 61);
        PutIniInt(theirs, INI_REDUCTION, 62);
        EXPECT_EQ(GetIniInt(mine, INI_REDUCTION), 61);
        EXPECT_EQ(GetIniInt(theirs, INI_REDUCTION), 62);
    }
    // Ending the batch on mine writes mine's file; ending the read-only session on theirs writes
    // nothing.
    EXPECT_EQ(platform::ProfileGetInt(home.ini(), section, key, -1), 61) << "the batch of one store is not read-only";
    // -1 is the fallback, so the key never reached the other store's file.
    EXPECT_EQ(platform::ProfileGetInt(theirIni, section, key, -1), -1) << "the other store's session was read-only";
    {
        IniBatch batch(mine);
        PutIniInt(theirs, INI_REDUCTION, 63);
        // A batch on one store does not defer a put made through a different store.
        EXPECT_EQ(platform::ProfileGetInt(theirIni, section, key, -1), 63) << "no session open on that store: at once";
    }
}

TEST(SettingsSession, AnEngineReadsAndWritesTheStoreItIsGiven)
{
    TestHome home;
    platform::ScriptedMessages boxes;
    // A store whose folders were worked out while the environment named
    // another configuration folder than the home's, as the engine now sees.
    testutil::TempDir elsewhere;
    // The store is built before the variable is set, yet the ASSERT below finds its folder under
    // elsewhere. Its folders are settled on its first use, the puts inside the scope, and they
    // stay after the variable is restored.
    SettingsStore given(home.program());
    {
        testutil::ScopedEnv otherUser("XDG_CONFIG_HOME", elsewhere.path());
        PutIniInt(given, INI_REDUCTION, 64);
        PutIniInt(given, INI_COLOR, 2);
    }
    ASSERT_EQ(given.GetSettingsFolder(), elsewhere.path() + "/SVX/");

    NScorvexFilenames engine;
    engine.settingsStore = &given;
    // Zeroed, so the values checked after OpenSettings come from the given store.
    PrintSettings ps{};
    engine.OpenSettings(&ps);
    EXPECT_EQ(ps.reduction, 64);
    EXPECT_EQ(engine.GetColorMode(), 2);
    ps.reduction = 65;
    engine.CloseSettings(&ps);
    // CloseSettings writes back to the same given store.
    EXPECT_EQ(GetIniInt(given, INI_REDUCTION), 65);
    EXPECT_FALSE(platform::FileExists(home.ini())) << "the user's own settings file was never written";
    EXPECT_TRUE(boxes.shown().empty());
}

TEST(ChordPatterns, AnEmptyListIsReplacedByTheBuiltInOneAndWrittenBack)
{
    TestHome home;
    NScorvexFilenames engine;
    engine.settingsStore = &home.settings();
    // A count of 0 for the upper list triggers the built-in replacement. The lower list has a
    // count of 2 and its own entries, so it is kept.
    PutIniInt(engine.Settings(), INI_UPPER_CHORD_COUNT, 0);
    PutIniInt(engine.Settings(), INI_LOWER_CHORD_COUNT, 2);
    PutIniIndexedString(engine.Settings(), INI_LOWER_CHORD, 0, "m");
    PutIniIndexedString(engine.Settings(), INI_LOWER_CHORD, 1, "dim7");

    ReadChordTextFromIni(&engine);
    EXPECT_EQ(engine.upperChords.size(), 12u);
    EXPECT_EQ(engine.lowerChords, (std::vector<std::string>{"m", "dim7"}));
    // The built-in upper list is written back, count and entries both.
    EXPECT_EQ(GetIniInt(engine.Settings(), INI_UPPER_CHORD_COUNT), 12);
    EXPECT_EQ(GetIniIndexedString(engine.Settings(), INI_UPPER_CHORD, 0), "(on ?)");
    EXPECT_EQ(GetIniIndexedString(engine.Settings(), INI_UPPER_CHORD, 11), "\x81\x94"); // ＃
    EXPECT_EQ(GetIniInt(engine.Settings(), INI_LOWER_CHORD_COUNT), 2);

    // The stored lists are what the next read gives.
    NScorvexFilenames other;
    other.settingsStore = &home.settings();
    ReadChordTextFromIni(&other);
    EXPECT_EQ(other.upperChords, engine.upperChords);
    EXPECT_EQ(other.lowerChords, engine.lowerChords);
}

TEST(ChordPatterns, SplitChordNameCutsTheLeadingPart)
{
    // No store is attached; the splits below use the engine's built-in chord lists.
    NScorvexFilenames engine;
    struct Case {
        const char* text;
        const char* part;
        int font;
    } cases[] = {
        {"m7b5", "m", 3},         // nothing matches at m
        {"7b5", "7", 15},         // the lower list
        {"b5", "b5", 14},         // "b5" comes before "b"
        {"b", "b", 14},
        {"(on C)", "(on C)", 14}, // ? takes any character
        {"(on Bb)", "(on Bb)", 14},
        {"(on", "(", 3},          // shorter than every pattern that could match
        {"sus4", "sus4", 15},
        {"#9", "#9", 14},
        {"\x82\x82", "\x82\x82", 14},     // ｂ
        {"\x82\xA0x", "\x82\xA0", 3},     // あ: a double-byte first character
        {"\x82", "\x82", 3},              // a lead byte cut short
        {"", "", 3},
    };
    for (const Case& c : cases) {
        std::string part;
        // The return value is 14 for a part matched from the upper list and 15 for one from the
        // lower list. It is 3 when nothing matches, and then the part is the first character, a
        // double-byte character being taken whole. For example, "m7b5" starts with no pattern, so
        // it gives "m" and 3.
        EXPECT_EQ(SplitChordName(&engine, c.text, part), c.font) << c.text;
        EXPECT_EQ(part, c.part) << c.text;
    }
}

TEST(DrumRows, ARowChangesOnlyTheFieldsItHolds)
{
    NScorvexFilenames engine;
    // Row C2 holds notes 36 to 47.
    ParseDrumRow(&engine, 2, "Kick,9-,14,1,Rim");
    const DrumEntry* kick = GetDrumEntry(&engine, 36);
    EXPECT_STREQ(kick->name, "Kick");
    EXPECT_EQ(kick->step, -9); // a minus anywhere before the end of the number
    EXPECT_EQ(kick->kind, 14);
    EXPECT_EQ(kick->upper, 1);
    const DrumEntry* rim = GetDrumEntry(&engine, 37);
    EXPECT_STREQ(rim->name, "Rim");
    EXPECT_EQ(rim->step, -5); // the built-in values stay
    EXPECT_EQ(rim->kind, 4);
    EXPECT_STREQ(GetDrumEntry(&engine, 38)->name, "Snare Drum 1");

    // Flags: "1" sets, "0" clears, anything else leaves; long names are cut
    // at a character boundary; values are held to their fields.
    ParseDrumRow(&engine, 2,
                 ",1-2,999,x,"
                 "ABCDEFGHIJKLMN\x82\xA0,0,0,0,");
    EXPECT_STREQ(GetDrumEntry(&engine, 36)->name, "");
    EXPECT_EQ(GetDrumEntry(&engine, 36)->step, -12);
    EXPECT_EQ(GetDrumEntry(&engine, 36)->kind, 255);
    EXPECT_EQ(GetDrumEntry(&engine, 36)->upper, 1);
    // The name is cut before the two-byte character rather than keeping half of it.
    EXPECT_STREQ(GetDrumEntry(&engine, 37)->name, "ABCDEFGHIJKLMN");
    EXPECT_EQ(GetDrumEntry(&engine, 37)->upper, 0);
}

TEST(DrumRows, WrittenRowsReadBackAndMissingRowsKeepTheMap)
{
    TestHome home;
    NScorvexFilenames engine;
    engine.settingsStore = &home.settings();
    const std::string row3 = "High Tom 2,-3,4,0,Crash Cymbal 1,1,14,1,";
    // Row 3's text is built from the built-in entries; only its start is compared.
    EXPECT_EQ(DrumRowText(&engine, 3).substr(0, row3.size()), row3);
    // Note 42 lies in row C2, so this change shows up in the written C2 row.
    GetDrumEntry(&engine, 42)->step = 3;
    std::strcpy(GetDrumEntry(&engine, 42)->name, "HH");
    WriteDrumTable(&engine);
    // Row C2 is written starting with note 36's built-in name.
    EXPECT_EQ(platform::ProfileGetString(home.ini(), J("標準ドラムス"), "C2", "").substr(0, 9), "Kick Drum");

    NScorvexFilenames other;
    other.settingsStore = &home.settings();
    ReadDrumTable(&other);
    // A second engine reading the written table must match every entry field by field.
    for (int n = 0; n < kDrumEntries; ++n) {
        const DrumEntry* a = GetDrumEntry(&engine, n);
        const DrumEntry* b = GetDrumEntry(&other, n);
        ASSERT_STREQ(a->name, b->name) << n;
        ASSERT_EQ(a->step, b->step) << n;
        ASSERT_EQ(a->kind, b->kind) << n;
        ASSERT_EQ(a->upper, b->upper) << n;
    }
}

TEST(ColorMode, IsStoredOnlyWhenItChanges)
{
    TestHome home;
    NScorvexFilenames engine;
    engine.settingsStore = &home.settings();
    SVX_SetColorMode(&engine, 2);
    EXPECT_EQ(engine.GetColorMode(), 2);
    EXPECT_EQ(GetIniInt(engine.Settings(), INI_COLOR), 2);
    // The file is deleted, so any later write would create it again.
    std::remove(home.ini().c_str());
    SVX_SetColorMode(&engine, 2);
    // Setting the same mode again writes nothing, so the file stays absent.
    EXPECT_FALSE(platform::FileExists(home.ini()));
}

TEST(SettingsText, ThePathReplacesTheExtensionAndPrefersAnExistingLowerCaseFile)
{
    testutil::TempDir dir;
    auto path = [&](const std::string& name) { return dir.file(name); };
    testutil::WriteFile(path("a.txt"), "x");
    // An empty lower-case file does not count as existing, so "b" falls back to the upper-case
    // one.
    testutil::WriteFile(path("b.txt"), ""); // empty: not taken
    testutil::WriteFile(path("b.TXT"), "x");
    ASSERT_TRUE(platform::MakeFolders(path("folder.v2")));
    struct Case {
        std::string midi;
        std::string text;
    } cases[] = {
        {path("a.mid"), path("a.txt")},
        {path("b.mid"), path("b.TXT")},
        {path("c.mid"), path("c.TXT")},           // neither exists: "TXT"
        {path("a.midi"), path("a.txt")},
        {path("a"), path("a.txt")},               // no extension: appended
        {path("folder.v2/song"), path("folder.v2/song.TXT")},
        {path("a.txt"), path("a.TXT")},           // never the MIDI file itself
        {path("x.TXT"), path("x.txt")},
    };
    // Only the last extension is replaced, and a dot in a folder name does not count. When the
    // replaced name would be the MIDI path itself, the other case is used instead: for example
    // "a.txt" gives "a.TXT" and "x.TXT" gives "x.txt".
    for (const Case& c : cases)
        EXPECT_EQ(SettingsTextPath(c.midi), c.text) << c.midi;

    // Both the folder and the last extension are dropped, so "my.song.mid" keeps "my.song".
    EXPECT_EQ(FileNamePart("/music/my.song.mid"), "my.song");
    EXPECT_EQ(FileNamePart("song"), "song");
    EXPECT_EQ(FileNamePart("/a.b/song"), "song");
}

TEST(SettingsDates, TheDateTextsFollowTheClock)
{
    {
        // TZ is pinned to UTC and tzset is called, so the local-time split of the fixed time is
        // the same on every machine.
        testutil::ScopedEnv tz("TZ", "UTC");
        ::tzset();
        const std::time_t when = 1714566896; // 2024-05-01 12:34:56 UTC
        SvxDate d = GetToday(when);
        EXPECT_EQ(d.year, 2024);
        EXPECT_EQ(d.month, 5);
        EXPECT_EQ(d.day, 1);
        EXPECT_EQ(GetDateTimeText(when), "2024/05/01 12:34:56");
    }
    ::tzset(); // the zone put back
}

TEST(SettingsFile, ASettingsFileThatCannotBeWrittenIsReportedOncePerWrite)
{
    TestHome home;
    // A folder at the file's path makes every write of the settings file fail.
    ASSERT_TRUE(platform::MakeFolders(home.ini())); // a folder where the file should be
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    engine.settingsStore = &home.settings();
    {
        IniBatch batch(engine.Settings());
        PutIniInt(engine.Settings(), INI_REDUCTION, 50);
        PutIniInt(engine.Settings(), INI_TOP_MARGIN, 5);
        // While the batch is open, the value lives in the session's copy, so it reads back even
        // though no write has happened.
        EXPECT_EQ(GetIniInt(engine.Settings(), INI_REDUCTION), 50); // the batch holds it
    }
    // Two puts in one batch fail only at the batch's single flush, so only one box appears.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("could not be saved"), std::string::npos);
    PutIniInt(engine.Settings(), INI_REDUCTION, 60);
    // Outside a batch each put writes at once, so each failed write adds its own box.
    EXPECT_EQ(boxes.shown().size(), 2u);
    // Nothing ever reached the disk, so the read falls back to the row's default of 100.
    EXPECT_EQ(GetIniInt(engine.Settings(), INI_REDUCTION), 100); // nothing was written: the default
}
