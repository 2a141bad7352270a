// The tone browser on a PROGRAM event: its pages, keys and auditions, the
// bank select it writes in front of the event, and the names of a
// sound-module list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screenharness.h"
#include "trackbuild.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/tonebrowser.h"
#include "tonepad/editor/trackedit.h"
#include "tonepad/model/playwalk.h"

using namespace tonepad;
using tonepadtest::EditorHarness;

namespace {

// Each test builds its own fixture; the harness is declared first because the screens and the walk
// are built on its editor and model, which members construct in declaration order.
struct BrowserFixture {
    EditorHarness h;
    EditorScreens screens{h.editor};
    SequencerWalk walk{h.model};
    // Every event the walk sends to a device, as kind:value1:value2, in sending order.
    std::vector<std::string> auditions;

    explicit BrowserFixture(const std::string& events)
    {
        // Starts from a cleared song, then fills track 0 from the event text and recalculates it
        // before any browsing.
        h.model.ClearSong(2);
        tonepadtest::Fill(h.model, Track(), tonepadtest::Events(events));
        h.model.RecalcTrack(Track());
        // Points the browser at a sound-module list under a folder the test never creates, so
        // these tests run without tone names.
        screens.tone.moduleFile = h.dir.path() + "/none/ZK48DEF.INI";
        walk.deviceTap = [this](const DeviceEvent& e) {
            auditions.push_back(std::to_string(e.event.kind()) + ":" + std::to_string(e.event.value1()) + ":" +
                                std::to_string(e.event.value2()));
        };
    }
    TrackRecord* Track() { return h.model.TrackByIndex(0); }
    // The track as kind:value1:value2 of each event.
    std::string Dump()
    {
        std::string out;
        // Goes by the track's event count and reads each event through EventIfAny.
        for (int32_t i = 0; i < Track()->eventCount; ++i) {
            const SeqEvent& e = *h.model.EventIfAny(Track(), i);
            if (i)
                out += ' ';
            out += std::to_string(e.kind());
            if (e.kind() != kKindMeasureEnd) // its values are the measure's length
                out += ':' + std::to_string(e.value1()) + ':' + std::to_string(e.value2());
        }
        return out;
    }
    // Puts the edit cursor on the event being browsed, queues the keys and runs the browser; every
    // queued key must be used up, and the key that ended the browser is returned (13 for Enter, 27
    // for Escape in these tests).
    tonepad::screen::KeyCode Browse(int32_t index, const std::string& keys)
    {
        Track()->editCursor = index;
        h.pump.Type(keys);
        const auto key = ToneBrowser(screens, Track(), index, &walk);
        EXPECT_EQ(h.pump.Remaining(), 0u);
        return key;
    }
    std::string Text(int c, int r, int n) const { return h.Text(c, r, n); }
};

// Makes the file's folders first; binary mode keeps the CRLF line ends of the INI text as written.
void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(ToneBrowser, ConfirmingWithoutBankSelectInsertsItAndKeepsTheCursorOnTheProgram)
{
    BrowserFixture f("N60:480:400 C:EC:0:5 FD");
    // Two Downs take program 5 to 7; with no bank select ahead of it, MSB and LSB events of 0 go
    // in front, and the program moves from index 1 to 3, where the cursor follows it.
    EXPECT_EQ(f.Browse(1, "{Down}{Down}{Enter}"), 13);
    EXPECT_EQ(f.Dump(), "60:400:100 235:0:0 235:32:0 236:7:0 253");
    EXPECT_EQ(f.Track()->editCursor, 3);
    // The inserted MSB gets step 0, so the program keeps its own position in time.
    EXPECT_EQ(f.h.model.EventIfAny(f.Track(), 1)->step(), 0u);
}

TEST(ToneBrowser, TheBankSelectInForceStaysUnlessABankIsChosen)
{
    struct Case {
        const char* what;
        const char* events;
        int32_t index;
        const char* keys;
        int result;
        const char* after;
    };
    // Right moves the program by 16 (5 to 21), and 120 + 16 is held at 127, where a further Down
    // leaves it. Escape returns 27 and leaves the bank events untouched even after PgDn.
    const Case cases[] = {
        {"no bank chosen", "C:EB:0:0:8 C:EB:0:32:2 C:EC:0:5 FD", 2, "{Up}{Enter}", 13,
         "235:0:8 235:32:2 236:4:0 253"},
        {"Page Down: bank 127", "C:EB:0:0:8 C:EB:0:32:2 C:EC:0:5 FD", 2, "{PgDn}{Enter}", 13,
         "235:0:127 235:32:127 236:5:0 253"},
        {"Page Up: bank 0", "C:EB:0:0:8 C:EB:0:32:2 C:EC:0:5 FD", 2, "{PgUp}{Enter}", 13,
         "235:0:0 235:32:0 236:5:0 253"},
        {"Escape", "C:EB:0:0:8 C:EB:0:32:2 C:EC:0:5 FD", 2, "{PgDn}{Down}{Esc}", 27,
         "235:0:8 235:32:2 236:5:0 253"},
        {"a program between: inserted with the values in force", "C:EB:0:0:8 C:EB:0:32:2 C:EC:0:1 C:EC:0:5 FD", 3,
         "{Enter}", 13, "235:0:8 235:32:2 236:1:0 235:0:8 235:32:2 236:5:0 253"},
        {"only an MSB before it", "C:EB:0:0:8 C:EC:0:5 FD", 1, "{Right}{Enter}", 13,
         "235:0:8 235:0:8 235:32:0 236:21:0 253"},
        {"the program stays within 0-127", "C:EB:0:0:8 C:EB:0:32:2 C:EC:0:120 FD", 2, "{Right}{Down}{Enter}", 13,
         "235:0:8 235:32:2 236:127:0 253"},
    };
    // A new fixture per case, so no case sees another's track or browser state.
    for (const Case& c : cases) {
        BrowserFixture f(c.events);
        EXPECT_EQ(f.Browse(c.index, c.keys), c.result) << c.what;
        EXPECT_EQ(f.Dump(), c.after) << c.what;
    }
}

TEST(ToneBrowser, APageShowsTheHalfOfTheProgramNumbers)
{
    // Program 70 opens the second page, 64 to 127, shown in four columns of 16 rows: 64 on row 5
    // and 127 at column 61, row 20, so 70 lands on row 11.
    BrowserFixture f("C:EC:0:70 FD");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.Text(1, 4, 9), "No.: TONE");
        EXPECT_EQ(f.Text(1, 5, 18), " 64:              ");
        EXPECT_EQ(f.Text(61, 20, 4), "127:");
        EXPECT_EQ(f.h.editor.screen().cells().Attr(1, 11), 192) << "70 chosen";
        EXPECT_EQ(f.Text(36, 3, 44), "    MIDI CH.:A 1 KEY SHIFT:  0 VELOCITY: 64 ");
        EXPECT_EQ(f.Text(0, 27, 33), "[PAGE UP]/[PAGE DOWN]:BANK CHANGE");
    });
    // Each Left moves by 16, so four take 70 to 6, which lands on the same row of the first page.
    f.h.pump.Type("{Left}{Left}{Left}{Left}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.Text(1, 5, 4), "  0:") << "6 is on the first page";
        EXPECT_EQ(f.h.editor.screen().cells().Attr(1, 11), 192);
    });
    f.h.pump.Type("{Esc}");
    EXPECT_EQ(ToneBrowser(f.screens, f.Track(), 0, &f.walk), 27);
}

TEST(ToneBrowser, KeyShiftAndVelocityKeepToTheirStepsAndStayForTheNextCall)
{
    BrowserFixture f("C:EC:0:0 FD");
    // One ">" is 12 semitones and the shift stops at 24, so three give 24; the comma takes
    // velocity from 64 to 54.
    f.Browse(0, ">>>,{Esc}");
    EXPECT_EQ(f.screens.tone.keyShift, 24);
    EXPECT_EQ(f.screens.tone.velocity, 54);
    EXPECT_EQ(f.Text(53, 3, 27), "KEY SHIFT: 24 VELOCITY: 54 ");
    // The values kept from the first call: six "<" from 24 stop at -24, and ten "." from 54 in
    // steps of 10 stop at 124.
    f.Browse(0, "<<<<<<..........{Esc}");
    EXPECT_EQ(f.screens.tone.keyShift, -24);
    EXPECT_EQ(f.screens.tone.velocity, 124);
}

TEST(ToneBrowser, AuditionsGoToThePortInUseAndEndBeforeTheNextKey)
{
    BrowserFixture f("C:EC:0:5 FD");
    // With no port flagged for input, the audition key sends nothing.
    f.Browse(0, "q{Esc}");
    EXPECT_TRUE(f.auditions.empty()) << "no port in use: nothing is sent";

    f.h.model.song.ports[0].inputFlag = 1;
    // Each note key sends the bank select and program first, then a note-on with velocity 127 and
    // a note-off, before the next key; ">" puts Q's note 12 higher.
    f.Browse(0, ">Q];{Esc}");
    EXPECT_EQ(f.auditions, (std::vector<std::string>{
                               "235:0:0", "235:32:0", "236:5:0", "68:127:64", "68:0:0", // Q, 12 up
                               "235:0:0", "235:32:0", "236:5:0", "88:127:64", "88:0:0", // ]
                               "235:0:0", "235:32:0", "236:5:0", "84:127:64", "84:0:0", // ;
                           }));
}

TEST(ToneBrowser, TheAtSignPlaysItsNoteFromWhateverKeyTheLayoutPutsItOn)
{
    // A Japanese keyboard has "@" on a key of its own, a US one on Shift+2,
    // where the track editor takes the key for a track.
    BrowserFixture f("C:EC:0:5 FD");
    f.h.model.song.ports[0].inputFlag = 1;
    // "@" arrives first as a plain character, then as the Shift+2 key with "@", then as Shift+2
    // with no character, which must play nothing.
    f.h.pump.Type("@");
    f.h.pump.Then([&] { f.h.keys.PutKey(screen::ShiftDigitKey(2), '@'); });
    f.h.pump.Then([&] { f.h.keys.PutKey(screen::ShiftDigitKey(2)); }); // no character there: no note
    f.Browse(0, "{Esc}");
    EXPECT_EQ(f.auditions, (std::vector<std::string>{
                               "235:0:0", "235:32:0", "236:5:0", "73:127:64", "73:0:0", // "@"
                               "235:0:0", "235:32:0", "236:5:0", "73:127:64", "73:0:0", // Shift+2 typing "@"
                           }));
}

TEST(ToneBrowser, NamesComeFromTheSoundModuleListAndItsBankFile)
{
    BrowserFixture f("C:EC:0:1 FD");
    const std::string folder = f.h.dir.path() + "/setup";
    f.screens.tone.moduleFile = folder + "/ZK48DEF.INI";
    // The list names ../sub/banks.ini for module 0, but the bank file is written in the list's own
    // folder; module 1 points above that folder.
    WriteText(folder + "/ZK48DEF.INI", "[SoundModule Section]\r\nModule0=GM\r\nModuleFile0=../sub/banks.ini\r\n"
                                       "ModuleLSB0=1\r\nModule1=Far\r\nModuleFile1=../outside.ini\r\n");
    WriteText(folder + "/banks.ini", "[GM]\r\nBank0=Capital\r\nBank2=Variation\r\n"
                                     "[Capital]\r\nName0=Piano 1\r\nName1=Piano 2 with a long name\r\n"
                                     "[Variation]\r\nName1=Piano 2w\r\n");
    WriteText(f.h.dir.path() + "/outside.ini", "[Far]\r\nBank0=Outside\r\n[Outside]\r\nName1=Not this\r\n");

    f.h.pump.Then([&] {
        // Bank 0 takes the name Capital from the module's section, padded to 36 columns.
        EXPECT_EQ(f.Text(0, 3, 36), "Capital" + std::string(29, ' '));
        EXPECT_EQ(f.Text(1, 5, 18), "  0:Piano 1       ");
        // Tone names are cut to 14 characters after the four-character number.
        EXPECT_EQ(f.Text(1, 6, 18), "  1:Piano 2 with a") << "cut to 14";
    });
    f.h.pump.Type("{PgUp}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.Text(0, 3, 9), "Variation");
        EXPECT_EQ(f.Text(1, 6, 18), "  1:Piano 2w      ");
    });
    // Module 1's bank file lies outside the list's folder: not read.
    f.h.pump.Type("{S-PgUp}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.model.setup.toneBrowser, 0);
        EXPECT_EQ(f.Text(0, 3, 7), "Capital");
    });
    f.h.pump.Type("{PgUp}{Enter}");
    EXPECT_EQ(ToneBrowser(f.screens, f.Track(), 0, &f.walk), 13);
    // PgUp moved to bank 2, written as the MSB, while the LSB comes from ModuleLSB0 rather than
    // from the bank.
    EXPECT_EQ(f.Dump(), "235:0:2 235:32:1 236:1:0 253") << "bank 2; the module's own LSB";
}

TEST(ToneBrowser, TheTrackEditorOpensItOnAProgramEvent)
{
    BrowserFixture f("N60:480:400 C:EC:0:5 N62:480:400 FD");
    // In the track editor, Down puts the cursor on the program and "?" opens the browser on it.
    f.h.pump.Type("{Down}?");
    f.h.pump.Then([&] { EXPECT_EQ(f.Text(1, 4, 9), "No.: TONE"); });
    f.h.pump.Type("{Down}{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.Track()->editCursor, 3) << "still on the PROGRAM event";
        EXPECT_EQ(f.Text(10, 4 + 3, 7), "PROGRAM");
    });
    // End on any other event is the help.
    f.h.pump.Type("{Down}{End}");
    f.h.pump.Then([&] { EXPECT_EQ(f.Text(34, 3, 16), " TRACK EDIT HELP"); });
    f.h.pump.Type("{Esc}{Esc}{Esc}");
    // Three Escapes leave the help, the browser state and the editor; the program went from 5 to 6
    // with bank events inserted ahead of it.
    TrackEditLoop(f.screens, 1, 1);
    EXPECT_EQ(f.h.pump.Remaining(), 0u);
    EXPECT_EQ(f.Dump(), "60:400:100 235:0:0 235:32:0 236:6:0 62:400:100 253");
}

TEST(ToneBrowser, ATrackOnChannelTenTakesTheRhythmModules)
{
    BrowserFixture f("C:EC:0:1 FD");
    const std::string folder = f.h.dir.path() + "/setup";
    f.screens.tone.moduleFile = folder + "/ZK48DEF.INI";
    WriteText(folder + "/ZK48DEF.INI", "[SoundModule Section]\r\nModule0=GM\r\nModuleFile0=banks.ini\r\n"
                                       "[RhythmModule Section]\r\nModule0=Drums\r\nModuleFile0=banks.ini\r\n");
    WriteText(folder + "/banks.ini", "[GM]\r\nBank0=Capital\r\n[Drums]\r\nBank0=Kits\r\n[Kits]\r\nName1=Room\r\n");
    // Channel 9 counted from zero is shown as A10 and takes the rhythm module section instead of
    // the sound module one.
    f.Track()->channel = 9;
    f.h.pump.Then([&] {
        EXPECT_EQ(f.Text(0, 3, 4), "Kits");
        EXPECT_EQ(f.Text(1, 6, 8), "  1:Room");
        EXPECT_EQ(f.Text(36, 3, 17), "    MIDI CH.:A10 ");
    });
    f.h.pump.Type("{Esc}");
    EXPECT_EQ(ToneBrowser(f.screens, f.Track(), 0, &f.walk), 27);
}

TEST(ToneBrowser, AFullTrackKeepsItsEventsAndSaysOffLimit)
{
    BrowserFixture f("C:EC:0:5");
    std::string rest;
    // A program plus kMaxTrackEvents - 1 notes fills the track to its limit, as the assert below
    // checks.
    for (int i = 1; i < kMaxTrackEvents; ++i)
        rest += "N60:0:0 ";
    tonepadtest::Fill(f.h.model, f.Track(), tonepadtest::Events(rest));
    std::vector<std::string> notices;
    f.h.model.noticeSink = [&](const std::string& t) { notices.push_back(t); };
    ASSERT_EQ(f.Track()->eventCount, kMaxTrackEvents);
    EXPECT_EQ(f.Browse(0, "{Down}{Enter}"), 13);
    // With no room for the two bank events, nothing is inserted, the program keeps 5 and a single
    // "Off Limit" notice goes out.
    EXPECT_EQ(f.Track()->eventCount, kMaxTrackEvents);
    EXPECT_EQ(f.h.model.EventIfAny(f.Track(), 0)->value1(), 5) << "the program stays as it was";
    EXPECT_EQ(notices, (std::vector<std::string>{"Off Limit"}));
}
