// The main command screen and the sub command windows, run through the
// editor's start timer with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "screenharness.h"
#include "songbytes.h"
#include "trackbuild.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/mainscreen.h"
#include "tonepad/editor/subcommand.h"

using namespace tonepad;
using tonepadtest::EditorHarness;
using tonepadtest::J;

namespace {

// Declared after h so that screens is built from the harness's editor once that editor exists; the
// tests read screens.main.field to see which field has the cursor.
struct MainFixture {
    EditorHarness h;
    EditorScreens screens{h.editor};

    // Runs the main screen until the script's Shift+F10 and Y leave it.
    void Run(const std::string& script)
    {
        h.pump.Type(script);
        // Always appended after the script, so every session ends at the quit prompt; if a sub
        // window is still open, these keys go to it instead and the Remaining check fails.
        h.pump.Type("{S-F10}y");
        // Runs the whole scripted session inside this one call: the typed keys, and any checks
        // queued with Then, are consumed in their queued order before it returns.
        h.editor.OnStartTimer();
        // Every typed key must be used up and the host closed exactly once, so a script that
        // stalls or quits early fails here rather than passing quietly.
        EXPECT_EQ(h.pump.Remaining(), 0u);
        EXPECT_EQ(h.host.closes, 1);
    }
    std::string Text(int c, int r, int n) const { return h.Text(c, r, n); }
};

// Reads a fixed-size char field up to its first NUL, or all n bytes when the field is full and has
// no terminator, so padded and full fields both compare as plain strings.
std::string Field(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }

// What a song holds, one line per item, for comparing songs.
std::string SongDump(const Model& m)
{
    // Builds a text form of everything a save and a load must keep, so two songs can be compared
    // with a single string equality and a mismatch prints readably.
    std::ostringstream out;
    const SongData& s = m.song;
    out << "title " << Field(s.title, 64) << "\n";
    for (const auto& line : s.memo)
        out << "memo " << Field(line, 30) << "\n";
    out << "tempo " << s.songTempo << " base " << s.timeBase << " bias " << s.playBias << "\n";
    for (const KeyChange& k : s.keys)
        out << "key " << k.sharps << " " << k.minor << " " << k.time << "\n";
    for (const MetreChange& mc : s.metres)
        out << "metre " << mc.numerator << "/" << mc.denominator << " " << mc.time << "\n";
    for (int i = 0; i < m.TrackCount(); ++i) {
        // TrackByIndex is called on a non-const Model, so the const reference has to be cast away
        // for this read.
        const TrackRecord* t = const_cast<Model&>(m).TrackByIndex(i);
        out << "track " << i << " port " << t->port << " ch " << t->channel << " mute " << t->mute << " rhythm "
            << int(t->rhythmFlag) << " st " << t->stepShift << " k " << t->keyShift << " memo "
            << Field(t->memo, 36) << "\n";
        // Only counted events are walked, through EventIfAny; kind and velocity are widened to int
        // so that they print as numbers and not as characters.
        for (int32_t e = 0; e < t->eventCount; ++e) {
            const SeqEvent& ev = *m.EventIfAny(t, e);
            out << " " << int(ev.kind()) << ":" << ev.step() << ":" << ev.gate() << ":" << int(ev.velocity());
        }
        out << "\n";
    }
    return out.str();
}

} // namespace

TEST(MainScreen, OpensWithTheSongsSettingsAndMemo)
{
    MainFixture f;
    f.h.pump.Then([&] {
        EXPECT_EQ(f.Text(0, 0, 7), " TR. 1 ");
        EXPECT_EQ(f.Text(7, 0, 7), " TITLE ");
        EXPECT_EQ(f.Text(0, 1, 19), "    MAIN COMMAND   ");
        // The FREE and USED counts are checked only as the screen shows them for an empty song.
        EXPECT_EQ(f.Text(53, 1, 27), " FREE  58500  USED      0  ");
        EXPECT_EQ(f.Text(0, 4, 14), "TEMPO    : 120");
        EXPECT_EQ(f.Text(0, 6, 14), "KEY  : C MAJOR");
        EXPECT_EQ(f.Text(0, 7, 14), "BEAT    :  4/4");
        EXPECT_EQ(f.Text(16, 4, 15), "MIDI THRU:  OFF");
        // REC INPUT shows dashes because no port of a fresh song has its input flag set; the
        // record test below sets one and sees a port letter instead.
        EXPECT_EQ(f.Text(16, 6, 15), "REC INPUT:  ---") << "no port listens";
        EXPECT_EQ(f.Text(16, 7, 15), "TIME BASE:  480");
        EXPECT_EQ(f.Text(0, 10, 5), " MEMO");
        EXPECT_EQ(f.Text(1, 29, 8), " RECORD ");
        EXPECT_FALSE(f.h.surface.CallsStartingWith("copy 0,66 384x414 -> 256,49").empty()) << "the staff view";
        EXPECT_FALSE(f.h.surface.CallsStartingWith("glyph 1 152,").empty()) << "the banner";
    });
    // The checks queued with Then run before the quit keys that Run appends, so they see the
    // screen as it first opens.
    f.Run("");
}

TEST(MainScreen, FieldsEditedByKeysAreStoredInTheSong)
{
    MainFixture f;
    // Title (double-byte), tempo, key (Insert: the minor key of the same
    // signature), beat (four entries on: 12/8), time base (480 -> 960).
    f.Run("{Right}曲のタイトル{Enter}{Down}{Down}150{Down}{Down}{Ins}{Down}{PgUp}{PgUp}{PgUp}{PgUp}{Enter}"
          "{Right}{PgUp}{Enter}{Esc}");
    const SongData& s = f.h.model.song;
    // The six double-byte characters take 12 of the 64 bytes, and the rest of the field is padded
    // with spaces, not NULs.
    EXPECT_EQ(Field(s.title, 64), J("曲のタイトル") + std::string(64 - 12, ' '));
    EXPECT_EQ(s.songTempo, 150);
    EXPECT_EQ(s.currentTempo, 150) << "the time base change sets the current tempo back to the song's";
    // Insert turned C major into the minor key of the same signature: sharps stays 0 and only the
    // minor flag changes, which the screen shows as A minor.
    EXPECT_EQ(s.keys.front().sharps, 0);
    EXPECT_EQ(s.keys.front().minor, 1);
    EXPECT_EQ(s.metres.front().numerator, 12);
    EXPECT_EQ(s.metres.front().denominator, 8);
    // Right and then PgUp on the time base field moved it from 480 to 960.
    EXPECT_EQ(s.timeBase, 960);
    EXPECT_EQ(f.Text(14, 0, 12), J("曲のタイトル"));
    EXPECT_EQ(f.Text(11, 4, 3), "150");
    EXPECT_EQ(f.Text(7, 6, 7), "A minor");
    EXPECT_EQ(f.Text(10, 7, 4), "12/8");
    EXPECT_EQ(f.Text(28, 7, 3), "960");
}

// 40 double-byte characters are 80 bytes, more than the 64-byte title; 20 are 40 bytes, more than
// the 30-byte memo line. Both fields must stop at the last whole character and never keep half of
// one.
TEST(MainScreen, TextFieldsHoldWholeCharactersWithinTheirBytes)
{
    MainFixture f;
    std::string title, memo;
    for (int i = 0; i < 40; ++i)
        title += "あ";
    for (int i = 0; i < 20; ++i)
        memo += "い";
    // Six Downs from the title field reach the first memo line.
    f.Run("{Right}" + title + "{Enter}{Down}{Down}{Down}{Down}{Down}{Down}" + memo + "{Enter}{Esc}");
    const SongData& s = f.h.model.song;
    std::string full;
    for (int i = 0; i < 32; ++i)
        full += J("あ");
    // 32 characters fill the 64 bytes exactly, and byte 64 still holds a terminator, so the title
    // array has one byte beyond the field.
    EXPECT_EQ(std::string(s.title, 64), full);
    EXPECT_EQ(s.title[64], 0);
    std::string line;
    for (int i = 0; i < 15; ++i)
        line += J("い");
    // 15 characters fill the 30 bytes of the memo line, and byte 30 is again the terminator.
    EXPECT_EQ(std::string(s.memo[0], 30), line);
    EXPECT_EQ(s.memo[0][30], 0);
}

TEST(MainScreen, TheKeyFieldMovesBetweenKeys)
{
    // Each case gives a starting key (sharps, minor), the key pressed on the key field, the label
    // the screen must show, and the key that must be stored afterwards.
    struct Case {
        int sharps, minor;
        const char* keys;
        const char* label;
        int wantSharps, wantMinor;
    } cases[] = {
        {1, 0, "{Ins}", "E minor", 1, 1},    {1, 0, "{Del}", "F MAJOR", -1, 0},
        {1, 0, "{PgUp}", "AbMAJOR", -4, 0},  {5, 0, "{PgUp}", "Abminor", -7, 1},
        {-3, 1, "{PgDn}", "B minor", 2, 1}, {0, 0, "{Del}", "C MAJOR", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        MainFixture f;
        // The key fields are int16_t and uint16_t, so the case values are cast to those types
        // before they are stored.
        f.h.model.song.keys.front().sharps = static_cast<int16_t>(c.sharps);
        f.h.model.song.keys.front().minor = static_cast<uint16_t>(c.minor);
        // Three Downs from the track field put the cursor on the key field before the case's key
        // is pressed.
        f.h.pump.Type(std::string("{Down}{Down}{Down}") + c.keys);
        // The check captures c by reference; this is sound because it runs inside the Run call of
        // the same loop iteration.
        f.h.pump.Then([&] { EXPECT_EQ(f.Text(7, 6, 7), c.label); });
        f.Run("{Esc}");
        EXPECT_EQ(f.h.model.song.keys.front().sharps, c.wantSharps);
        EXPECT_EQ(f.h.model.song.keys.front().minor, c.wantMinor);
    }
}

TEST(MainScreen, EscapeGoesBackToTheTrackAndOnlyCommandKeysRunCommands)
{
    MainFixture f;
    f.h.pump.Type("{Down}{Down}");
    // Two Downs from the track field land on field 3, not field 2.
    f.h.pump.Then([&] { EXPECT_EQ(f.screens.main.field, 3); });
    f.h.pump.Type("{Esc}");
    f.h.pump.Then([&] { EXPECT_EQ(f.screens.main.field, 0); });
    // "s" and "t" run nothing; "S" asks for the file to save, "T" shows
    // the track setting.
    f.Run("stST");
    // Only the upper-case S opened a file dialog; lower-case s and t ran nothing, and T drew a
    // screen rather than asking for a file.
    ASSERT_EQ(f.h.host.dialogs.size(), 1u);
    EXPECT_EQ(f.h.host.dialogs[0].rfind("SAVE(SONG) | RCP|*.rcp", 0), 0u);
    int trackSettings = 0;
    // Each draw of the TRACK SETTING title at 0,48 is counted, so a window that was drawn twice,
    // or drawn by the lower-case t, would fail the count of one.
    for (const std::string& c : f.h.surface.CallsStartingWith("text 0,48 "))
        trackSettings += c.find("\" TRACK SETTING \"") != std::string::npos;
    EXPECT_EQ(trackSettings, 1);
}

TEST(MainScreen, ATypedTrackNumberFollowedByACommandIsDropped)
{
    MainFixture f;
    // Typing 5 and then the E command opens the track editor on the current track, track 0, and
    // the typed number is thrown away.
    f.h.pump.Type("5E");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.Text(0, 3, 14), " TRACK EDITOR ");
        EXPECT_EQ(f.h.model.currentTrack, 0);
    });
    f.h.pump.Type("{Esc}");
    // A typed number confirmed with Enter is kept; the MEAS/STEP prompt
    // then opens the track editor on that track.
    f.h.pump.Type("5{Enter}{Enter}{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.Text(0, 0, 7), " TR. 5 ");
        EXPECT_EQ(f.Text(0, 3, 32), "MEAS STEP:NOTE K#   ST   GT VEL ");
    });
    f.Run("{Esc}{Esc}");
    // The kept track number 5 is stored zero-based, as index 4.
    EXPECT_EQ(f.h.model.currentTrack, 4);
}

TEST(MainScreen, RecordNeedsAPortAndLeavesEveryTrackPlayingOrMuted)
{
    MainFixture f;
    // Track 0 starts muted with mute 2, so a record that did nothing leaves 2 in place.
    f.h.model.TrackByIndex(0)->mute = 2;
    f.h.model.TrackByIndex(0)->savedMute = 2;
    f.h.model.TrackByIndex(1)->savedMute = 1;
    // Without any port whose input flag is set, R has no input to record from and changes nothing.
    f.Run("R");
    EXPECT_EQ(f.h.model.TrackByIndex(0)->mute, 2) << "no port: nothing happens";

    MainFixture g;
    // With port 1 marked as an input and chosen as the record input, the REC INPUT field shows B.
    g.h.model.song.ports[1].inputFlag = 1;
    g.h.model.settings.recInput = 1;
    g.h.model.TrackByIndex(0)->savedMute = 2;
    g.h.model.TrackByIndex(1)->savedMute = 1;
    g.h.pump.Then([&] { EXPECT_EQ(g.Text(28, 6, 3), " B "); });
    g.Run("R");
    // After recording, each track's mute comes from savedMute: a saved 2 ends as 0, playing, and a
    // saved 1 ends as 1, muted. No value other than 0 or 1 is left behind.
    EXPECT_EQ(g.h.model.TrackByIndex(0)->mute, 0);
    EXPECT_EQ(g.h.model.TrackByIndex(1)->mute, 1);
    int records = 0;
    // The RECORD title at 0,16 must be drawn once, which shows that the record screen did open
    // this time.
    for (const std::string& c : g.h.surface.CallsStartingWith("text 0,16 "))
        records += c.find("\"       RECORD      \"") != std::string::npos;
    EXPECT_EQ(records, 1);
}

TEST(SubCommand, SongClearAsksFirst)
{
    MainFixture f;
    StoreTextField(f.h.model.song.title, 64, "Keep me");
    // The event string gives two events, a note and an FD record, so eventCount is 2 until the
    // clear.
    tonepadtest::Fill(f.h.model, f.h.model.TrackByIndex(0), tonepadtest::Events("N60:480:400 FD"));
    // Space opens the sub commands and F9 asks for a song clear; n declines, so the title and the
    // events must still be there.
    f.h.pump.Type("{Space}{F9}n");
    f.h.pump.Then([&] {
        EXPECT_EQ(Field(f.h.model.song.title, 7), "Keep me");
        EXPECT_EQ(f.h.model.TrackByIndex(0)->eventCount, 2);
    });
    f.h.pump.Type("{Space}{F9}");
    f.h.pump.Then([&] { EXPECT_EQ(f.Text(28, 13, 24), "###### SONG CLEAR ######"); });
    // The y answers the SONG CLEAR question; the clear then blanks the title and rebuilds the song
    // with 36 empty tracks.
    f.Run("y");
    EXPECT_EQ(Field(f.h.model.song.title, 64), std::string(64, ' '));
    EXPECT_EQ(f.h.model.TrackCount(), 36);
    EXPECT_EQ(f.h.model.TrackByIndex(0)->eventCount, 0);
}

TEST(SubCommand, MidiBusCoversTheChannelsOfAModeFourGroup)
{
    MainFixture f;
    // The bus block has one byte per channel; a cleared song has 0x40 in each one, as the model
    // test for song clear also shows.
    uint8_t* bus = f.h.model.song.busBlock;
    f.h.pump.Type("{Space}{F1}{Down}{Down}4{Right}4{Enter}");
    f.h.pump.Then([&] {
        // A head byte of 0x64 matches the 0x60 | count form used below: it claims 4 channels,
        // itself and the three after it, which are marked 0xC0 as covered. The byte at index 6 is
        // left alone.
        EXPECT_EQ(bus[2], 0x64);
        for (int ch = 3; ch <= 5; ++ch)
            EXPECT_EQ(bus[ch], 0xC0) << ch;
        EXPECT_EQ(bus[6], 0x40);
    });
    f.h.pump.Type("{Space}{F1}{Down}{Down}");
    f.h.pump.Then([&] {
        // In the reopened window, a covered channel shows blanks where its values would be, and
        // its head shows the mode and count.
        EXPECT_EQ(f.Text(34 + 6, 6 + 5, 4), "    ") << "channel 4 is covered";
        EXPECT_EQ(f.Text(34 + 6, 6 + 4, 4), "4  4");
    });
    // Setting the head's value to 1 drops the group: the head byte becomes 0x00 and the channels
    // it covered go back to 0x40.
    f.Run("1{Enter}");
    EXPECT_EQ(bus[2], 0x00);
    for (int ch = 3; ch <= 5; ++ch)
        EXPECT_EQ(bus[ch], 0x40) << ch;

    // A count never covers past the sixteenth channel.
    uint8_t table[16];
    std::memset(table, 0x40, sizeof table);
    // Index 9 claims 16 channels. Only indices 10 to 15 remain in the table, so the covering must
    // stop at the end of the table and not write past it.
    table[9] = 0x60 | 16;
    NormaliseBus(table);
    for (int ch = 10; ch < 16; ++ch)
        EXPECT_EQ(table[ch], 0xC0);
    // Index 14 is given a head of its own, but the next normalise still treats it as covered by
    // the group at index 9.
    table[14] = 0x20 | 5;
    NormaliseBus(table);
    EXPECT_EQ(table[14], 0xC0) << "still covered by channel 10";
}

TEST(SubCommand, ControlFileNamesKeepTheFirstWordAndPlayFilterToggles)
{
    MainFixture f;
    // Text typed after a space is dropped from the first control file name, so only ab is stored;
    // the full-width letters are stored as their double-byte form.
    f.h.pump.Type("{Space}{F2}ab cd{Down}ＸＹ{Enter}");
    // In the play filter window, PgUp toggles the entry under the cursor and then moves the cursor
    // down. Down, PgUp toggles entry 1 and leaves the cursor on 2; Down, PgUp then toggles entry
    // 3.
    f.h.pump.Type("{Space}{F6}{Down}{PgUp}{Down}{PgUp}{Enter}");
    f.Run("");
    EXPECT_EQ(Field(f.h.model.song.controlFileNames[0], 16), "ab");
    EXPECT_EQ(Field(f.h.model.song.controlFileNames[1], 16), J("ＸＹ"));
    const int32_t* filter = f.h.model.settings.playFilter;
    EXPECT_EQ(filter[0], 0);
    EXPECT_EQ(filter[1], 1);
    EXPECT_EQ(filter[2], 0) << "a toggle's change moves down";
    EXPECT_EQ(filter[3], 1);
}

TEST(MainScreen, LoadAnRcpFileSaveItAsG36AndLoadItBack)
{
    MainFixture f;
    tonepadtest::RcpSong song;
    song.title = "Round trip";
    song.memo = {"memo one", "memo two"};
    song.timeBase = 48;
    song.tempo = 132;
    song.numerator = 3;
    // Key 0x11 must come out as E minor, as the KEY line checked after the load shows.
    song.key = 0x11; // E minor: one sharp, minor
    for (int i = 0; i < 36; ++i) {
        tonepadtest::RcpTrack t;
        // Tracks 0 to 31 take port and channel values 0 to 31; the last four take 0xFF.
        t.portChannel = static_cast<uint8_t>(i < 32 ? i : 0xFF);
        t.memo = "Track " + std::to_string(i + 1);
        // Only the first three tracks hold records: six each, two of them 0xFD, and the last note
        // differs per track.
        if (i < 3)
            t.records = {{60, 24, 20, 100}, {64, 24, 20, 90}, {67, 48, 40, 80}, {0xFD, 0, 0, 0},
                         {static_cast<uint8_t>(62 + i), 96, 90, 70}, {0xFD, 0, 0, 0}};
        song.tracks.push_back(t);
    }
    const std::string rcp = f.h.dir.file("song.rcp");
    const std::string g36 = f.h.dir.file("copy.g36");
    const tonepadtest::Bytes bytes = tonepadtest::RcpFile(song);
    testutil::WriteFile(rcp, std::string(bytes.begin(), bytes.end()));
    // The file answers are used in order: the RCP file for the first LOAD, the G36 file for SAVE,
    // and the same G36 file for the second LOAD.
    f.h.host.fileAnswers = {rcp, g36, g36};
    std::string loaded;
    f.h.pump.Type("L");
    f.h.pump.Then([&] {
        // The song is captured right after the RCP load, so the final comparison shows that a G36
        // save and load keeps everything the RCP load produced.
        loaded = SongDump(f.h.model);
        EXPECT_EQ(Field(f.h.model.song.title, 10), "Round trip");
        // Each record becomes one event, so track 1 holds 6 events.
        EXPECT_EQ(f.h.model.TrackByIndex(1)->eventCount, 6);
        EXPECT_EQ(f.Text(14, 0, 10), "Round trip");
        EXPECT_EQ(f.Text(0, 6, 14), "KEY  : E minor");
    });
    f.h.pump.Type("S");
    f.h.pump.Then([&] { EXPECT_TRUE(std::filesystem::exists(g36)); });
    f.h.pump.Type("L");
    f.Run("");
    EXPECT_TRUE(f.h.host.notices.empty()) << f.h.host.notices.front();
    EXPECT_EQ(SongDump(f.h.model), loaded);
    // Three dialogs were shown: load, save and load; the second one is checked to be the song
    // save.
    ASSERT_EQ(f.h.host.dialogs.size(), 3u);
    EXPECT_EQ(f.h.host.dialogs[1].rfind("SAVE(SONG) | ", 0), 0u);
}

TEST(MainScreen, SaveTakesANewFileNameAndLoadReadsItBack)
{
    MainFixture f;
    StoreTextField(f.h.model.song.title, 64, "New work");
    tonepadtest::Fill(f.h.model, f.h.model.TrackByIndex(2), tonepadtest::Events("N60:480:400 N64:480:400 FD"));
    // RecalcTrack brings the song's totals up to date with the filled track before the song is
    // captured.
    f.h.model.RecalcTrack(f.h.model.TrackByIndex(2));
    // A track whose channel is off keeps no port in the file.
    for (int t = 0; t < f.h.model.TrackCount(); ++t)
        if (f.h.model.TrackByIndex(t)->channel == 255)
            f.h.model.TrackByIndex(t)->port = 0;
    const std::string written = SongDump(f.h.model);
    // A name typed without an extension gets the one the save gives it.
    const std::string name = f.h.dir.file("newsong");
    const std::string file = name + ".G36";
    // The answers are the bare name for the first SAVE, the name with its extension for LOAD, and
    // the bare name again for the second SAVE.
    f.h.host.fileAnswers = {name, file, name};
    f.h.pump.Type("S");
    f.h.pump.Then([&] {
        EXPECT_TRUE(std::filesystem::exists(file));
        // The save wrote to the name with .G36 added, and no file with the bare name exists.
        EXPECT_FALSE(std::filesystem::exists(name));
        EXPECT_EQ(f.h.model.song.workFileName, file);
        f.h.model.ClearSong(36); // what LOAD reads must come from the file
    });
    f.h.pump.Type("L");
    f.h.pump.Then([&] { EXPECT_EQ(SongDump(f.h.model), written); });
    // The same name again: the file exists now, and the question is about it.
    std::string bytes;
    f.h.pump.Then([&] {
        // The file's bytes are taken before the second SAVE, so the check at the end can show that
        // answering n left the file unchanged.
        bytes = testutil::ReadFile(file);
        StoreTextField(f.h.model.song.title, 64, "Changed");
    });
    f.h.pump.Type("S");
    // The bare name again resolves to the existing .G36 file, so SAVE asks before it replaces that
    // file.
    f.h.pump.Then([&] { EXPECT_EQ(f.Text(0, 2, 18), "Are you sure(Y/N)?"); });
    f.h.pump.Type("n");
    f.Run("");
    EXPECT_TRUE(f.h.host.notices.empty()) << f.h.host.notices.front();
    EXPECT_TRUE(testutil::ReadFile(file) == bytes) << "a file is replaced only when the user agrees";
    // saveDialogs records for each file dialog whether it was a save dialog: save, load, save.
    EXPECT_EQ(f.h.host.saveDialogs, (std::vector<bool>{true, false, true})) << "SAVE asks with a save dialog";
}

TEST(MainScreen, AFailedLoadTakesItsProgressOffTheStatusRow)
{
    tonepadtest::RcpSong song;
    for (int i = 0; i < 5; ++i) {
        tonepadtest::RcpTrack t;
        // Each of the five tracks holds only two 0xFD records, the smallest track that still has
        // contents.
        t.records = {{0xFD, 0, 0, 0}, {0xFD, 0, 0, 0}};
        song.tracks.push_back(t);
    }
    tonepadtest::Bytes bytes = tonepadtest::RcpFile(song);
    // Track 5, the last, claims more bytes than the file has: the file was
    // cut, and as no note of it can be read it is refused after its
    // progress showed.
    size_t at = kRcpHeaderSize;
    for (int t = 0; t < 4; ++t)
        at += bytes[at] | bytes[at + 1] << 8;
    // A length of 0xFFFF claims more bytes than are left in the file.
    bytes[at] = bytes[at + 1] = 0xFF;
    MainFixture f;
    const std::string broken = f.h.dir.file("broken.rcp");
    testutil::WriteFile(broken, std::string(bytes.begin(), bytes.end()));
    f.h.host.fileAnswers = {broken};
    std::vector<std::string> statusRow;
    // The status row is captured at the moment each notice is shown, which is when any track count
    // of the failed load would still be on screen.
    f.h.host.onNotice = [&](const std::string&) { statusRow.push_back(f.Text(0, 2, 40)); };
    f.Run("L");
    ASSERT_FALSE(f.h.host.notices.empty());
    // The failed load ends with a notice that starts with Not Loaded.
    EXPECT_EQ(f.h.host.notices.back().rfind("Not Loaded ", 0), 0u);
    for (const std::string& row : statusRow)
        EXPECT_EQ(row, std::string(40, ' ')) << "no track count of a load that failed stays up";
}

TEST(MainScreen, ALoadThatFailsKeepsTheSongTheUserHad)
{
    MainFixture f;
    StoreTextField(f.h.model.song.title, 64, "Mine");
    tonepadtest::Fill(f.h.model, f.h.model.TrackByIndex(2), tonepadtest::Events("N60:480:400 N62:480:400 FD"));
    f.h.model.RecalcTrack(f.h.model.TrackByIndex(2));
    f.h.model.song.workFileName = f.h.dir.file("mine.g36");
    const std::string before = SongDump(f.h.model);
    const std::string junk = f.h.dir.file("junk.rcp");
    testutil::WriteFile(junk, std::string("not a song at all"));
    // The answers are a file that does not exist, a file of plain text, and the same text file
    // again for the append.
    f.h.host.fileAnswers = {f.h.dir.file("missing.rcp"), junk, junk};
    f.Run("L{F6}A");
    // Each failure says why: no file, or what the reader found wrong.
    ASSERT_EQ(f.h.host.notices.size(), 5u);
    EXPECT_EQ(f.h.host.notices[0].rfind("Not found ", 0), 0u);
    EXPECT_EQ(f.h.host.notices[1].rfind("Not Supported Format", 0), 0u);
    EXPECT_EQ(f.h.host.notices[2].rfind("Not Loaded ", 0), 0u);
    EXPECT_EQ(f.h.host.dialogs[2].rfind("APPEND | ", 0), 0u);
    // None of the failures changed the song: the title, the events and the rest of the dump stay
    // as they were.
    EXPECT_EQ(SongDump(f.h.model), before);
    EXPECT_EQ(f.h.model.song.workFileName, f.h.dir.file("mine.g36")) << "a later save goes to the song's own file";
}
