// Adding the tracks of another file to the song and appending another file
// behind it (the File menu's add and medley commands) with files of the RCP
// family: read as opening reads them, converted through the library, with
// what the conversion refused or left out said and a refused file leaving
// the song as it was.
#include "appfixture.h"
#include "apptest.h"

#include "app/model/songfile.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "tests/tonepad/songbytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using testutil::ReadFile;
using testutil::WriteFile;

namespace {

const char* const kCommands[] = {"FileAddItem", "FileMedleyItem"};

// The keys of the notes the song strikes, from track `fromTrack` on and at
// or after `fromTick`, in track order.
std::vector<int> NoteKeys(const TSONG& song, int fromTrack = 0, uint32_t fromTick = 0)
{
    std::vector<int> keys;
    int index = 0;
    for (const TTRACK* t = song.tracks; t; t = t->next, ++index)
        for (const TEVENT* e = t->events; e; e = e->next)
            if (index >= fromTrack && e->tick >= fromTick && e->IsNoteStart())
                keys.push_back(static_cast<const TNOTEON*>(e)->key);
    return keys;
}

class OtherFile : public apptest::TwoSongsTest {
protected:
    // A shown main window (the library then leaves its notices to it) with
    // `library` as its sequence converter (empty: none), twinkle open.
    std::unique_ptr<TSmfEditor> Opened(const std::string& library)
    {
        TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
        o.tonepadLibrary = library;
        auto e = std::make_unique<TSmfEditor>(o);
        e->show();
        apptest::OpenThroughMenu(*e, chooser, twinkle);
        EXPECT_NE(e->Song(), nullptr);
        return e;
    }

    // Runs `command` on `path`; the texts of the boxes it showed (UTF-8).
    std::vector<std::string> Run(TSmfEditor& e, const char* command, const std::string& path)
    {
        const size_t before = boxes.shown().size();
        chooser.answers.push_back(path);
        e.Item(command)->trigger();
        std::vector<std::string> said;
        for (size_t i = before; i < boxes.shown().size(); ++i)
            said.push_back(platform::Cp932ToUtf8(boxes.shown()[i].text));
        return said;
    }

    static int Saying(const std::vector<std::string>& said, const std::string& text)
    {
        int n = 0;
        for (const std::string& s : said)
            n += s.find(text) != std::string::npos;
        return n;
    }

    // Nothing but the settings' own files stays in the settings folder: no
    // temporary file of a conversion is left behind.
    std::vector<std::string> TemporaryFilesLeft() const
    {
        std::vector<std::string> left;
        for (const auto& f : std::filesystem::directory_iterator(home.settings().GetSettingsFolder()))
            if (f.path().filename().string().rfind("svx_temp", 0) == 0)
                left.push_back(f.path().filename().string());
        return left;
    }
};

// Through the stand-in library a sequence file is the MIDI file it
// converts to: adding or appending it gives the song exactly what adding
// or appending that MIDI file gives, the windows follow, and nothing is
// said.
TEST_F(OtherFile, ASequenceFileAddedOrAppendedGivesTheSongWhatItsMidiFileGives)
{
    const std::string g36 = songs + "ode.g36";
    WriteFile(g36, "FAKERCP\n" + ReadFile(ode));
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        auto plain = Opened(FAKE_TONEPAD);
        ASSERT_TRUE(Run(*plain, command, ode).empty());
        auto e = Opened(FAKE_TONEPAD);
        const std::string before = apptest::Dump(*e->Song());
        EXPECT_TRUE(Run(*e, command, g36).empty());
        EXPECT_NE(apptest::Dump(*e->Song()), before);
        EXPECT_EQ(apptest::Dump(*e->Song()), apptest::Dump(*plain->Song()));
        EXPECT_EQ(apptest::Lines(*e->ListBox1), apptest::Lines(*plain->ListBox1));
        EXPECT_TRUE(e->Song()->IsChanged());
        // The song's own file stays the one a save writes.
        EXPECT_EQ(e->CurrentFileName(), twinkle);
        EXPECT_EQ(TemporaryFilesLeft(), std::vector<std::string>{});
    }
}

// A sequence file that cannot be converted is refused with the reason, and
// the song stays as it was: a library that is not there, one that refuses
// the file with its own reason, one that writes nothing. A conversion that
// left parts of the file out is read without them and said once.
TEST_F(OtherFile, ASequenceFileNotConvertedChangesNothingAndOneConvertedInPartIsSaidOnce)
{
    const std::string rcp = songs + "ode.rcp";
    const std::string broken = songs + "broken.rcp";
    WriteFile(rcp, "FAKERCP\n" + ReadFile(ode));
    WriteFile(broken, "FAKERCP\n" + ReadFile(ode));
    const std::string reason = "track 2: its repeats play out to more than 1,000,000 notes (at measure 4)";
    struct Case {
        const char* what;
        std::string library;
        std::string file;
        std::optional<std::string> refusal; // FAKE_TONEPAD_REASON
        std::string said;
    } cases[] = {
        {"no library", songs + "none/libtonepad.so", rcp, std::nullopt, "libtonepad.so"},
        {"a refusal with its reason", FAKE_TONEPAD, rcp, reason, reason},
        {"nothing written", FAKE_TONEPAD, broken, std::nullopt, "変換できませんでした"},
    };
    for (const Case& c : cases)
        for (const char* command : kCommands) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            auto e = Opened(c.library);
            const std::string before = apptest::Dump(*e->Song());
            const std::vector<std::string> list = apptest::Lines(*e->ListBox1);
            testutil::ScopedEnv refuse("FAKE_TONEPAD_REASON", c.refusal);
            const std::vector<std::string> said = Run(*e, command, c.file);
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
            EXPECT_EQ(Saying(said, "MThd"), 0) << "taken for a MIDI file: " << said[0];
            EXPECT_EQ(apptest::Dump(*e->Song()), before);
            EXPECT_EQ(apptest::Lines(*e->ListBox1), list);
            EXPECT_FALSE(e->Song()->IsChanged());
            EXPECT_EQ(TemporaryFilesLeft(), std::vector<std::string>{});
        }

    const std::string leftOut = "Track 3 cut short : 12 bytes left out.";
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        auto e = Opened(FAKE_TONEPAD);
        const bool add = std::string(command) == "FileAddItem";
        const int tracks = e->Song()->trackCount;
        const uint32_t end = e->Song()->EndBarline();
        testutil::ScopedEnv inPart("FAKE_TONEPAD_LEFT_OUT", leftOut);
        const std::vector<std::string> said = Run(*e, command, rcp);
        EXPECT_EQ(Saying(said, leftOut), 1) << said.size() << " messages";
        EXPECT_FALSE(NoteKeys(*e->Song(), add ? tracks : 0, add ? 0 : end).empty());
    }
}

// With the real library: the notes of an RCP and of a G36 file arrive in
// new tracks or behind the song; a file cut inside its events is read up to
// the cut and said once; one of which no note can be read changes nothing.
TEST_F(OtherFile, TheLibraryConvertsTheFilesAddedAndAppended)
{
    using namespace tonepadtest;
    const std::string library = std::string(SVX_BINARY_DIR) + "/bin/libtonepad.so";
    RcpSong rcpSong;
    RcpTrack rcpTrack;
    rcpTrack.records = {{60, 48, 40, 100}, {62, 48, 40, 90}, {0xFD, 0, 0, 0}};
    RcpTrack rcpHigher = rcpTrack;
    rcpHigher.records = {{72, 48, 40, 100}, {74, 48, 40, 90}, {0xFD, 0, 0, 0}};
    rcpSong.tracks = {rcpTrack, rcpHigher};
    const Bytes rcp = RcpFile(rcpSong);
    G36Song g36Song;
    G36Track g36Track;
    g36Track.records = {{65, 100, 96, 90}, {67, 100, 96, 90}, {0xFD, 0, 0, 0}};
    g36Song.playBias = 0; // played as written
    g36Song.tracks = {g36Track};
    const Bytes g36 = G36File(g36Song);
    const size_t rcpFirst = tonepad::kRcpHeaderSize + tonepad::kRcpTrackHeaderSize;
    auto write = [&](const std::string& name, const Bytes& b, size_t size) {
        WriteFile(songs + name, std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size)));
        return songs + name;
    };
    struct Case {
        const char* what;
        std::string file;
        std::vector<int> keys; // of the notes that arrive, in track order
        const char* said;      // null: nothing
    } cases[] = {
        {"an RCP file", write("two.rcp", rcp, rcp.size()), {60, 62, 72, 74}, nullptr},
        {"a G36 file", write("one.g36", g36, g36.size()), {65, 67}, nullptr},
        {"an RCP file cut inside its first track", write("cut.rcp", rcp, rcpFirst + 4 + 2), {60}, "cut short"},
        {"an RCP file cut before its first note", write("none.rcp", rcp, rcpFirst + 3), {},
         "No note of it can be read."},
    };
    for (const Case& c : cases)
        for (const char* command : kCommands) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            const bool add = std::string(command) == "FileAddItem";
            auto e = Opened(library);
            const std::string before = apptest::Dump(*e->Song());
            const int tracks = e->Song()->trackCount;
            const uint32_t end = e->Song()->EndBarline();
            const std::vector<std::string> said = Run(*e, command, c.file);
            if (c.said) {
                EXPECT_EQ(Saying(said, c.said), 1) << said.size() << " messages";
                EXPECT_EQ(said.size(), 1u);
            } else {
                EXPECT_TRUE(said.empty()) << said[0];
            }
            EXPECT_EQ(NoteKeys(*e->Song(), add ? tracks : 0, add ? 0 : end), c.keys);
            if (c.keys.empty()) {
                EXPECT_EQ(apptest::Dump(*e->Song()), before);
                EXPECT_FALSE(e->Song()->IsChanged());
            }
            EXPECT_EQ(TemporaryFilesLeft(), std::vector<std::string>{});
        }
}

} // namespace
