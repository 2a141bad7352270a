// A long run of random keys into the track editor on a song loaded from a
// file: the editor never crashes (the tests run under the sanitizers), every
// value stays within its field, and the song still saves and loads back.
//
// The run is 20000 keys by default (a few seconds); TONEPAD_LONG_EDIT_KEYS
// sets another count (100000 for the full run), TONEPAD_LONG_EDIT_SEED
// another sequence of keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "editcheck.h"
#include "screenharness.h"
#include "trackbuild.h"
#include "tonepad/edit/editvalues.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/trackedit.h"
#include "tonepad/formats/dispatch.h"
#include "tonepad/formats/recordio.h"

using namespace tonepad;
using namespace tonepadtest;
using screen::KeyCode;

namespace {

// Types `count` random keys, then Escape until the editor is left. Shift is
// held now and then, so that the Shift labels come and go.
class RandomKeys : public screen::EventPump {
public:
    RandomKeys(screen::KeyInput& keys, uint32_t seed, int64_t count, std::function<void()> every1000)
        : keys_(keys), random_(seed), count_(count), every1000_(std::move(every1000))
    {
    }
    int64_t typed() const { return typed_; }
    bool done() const { return typed_ >= count_; }

    void ProcessPending() override
    {
        if (keys_.KeyCount() != 0)
            return;
        if (typed_ >= count_) {
            if (++escapes_ > 10000)
                throw std::runtime_error("the editor cannot be left with Escape");
            keys_.PutKey(screen::kKeyEscape);
            return;
        }
        if (++typed_ % 1000 == 0 && every1000_)
            every1000_();
        if (Chance(50)) {
            shift_ = !shift_;
            if (shift_)
                keys_.KeyDown(screen::kVkShift, screen::kModShift);
            else
                keys_.KeyUp(screen::kVkShift, 0);
        }
        keys_.PutKey(Next());
    }
    void WaitForEvents(int) override {}

private:
    bool Chance(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(random_) == 0; }
    template <size_t N>
    KeyCode Pick(const KeyCode (&keys)[N])
    {
        return keys[std::uniform_int_distribution<size_t>(0, N - 1)(random_)];
    }

    KeyCode Next()
    {
        using namespace screen;
        static constexpr KeyCode kMoves[] = {kKeyUp, kKeyDown, kKeyDown, kKeyLeft, kKeyRight, kKeyRight, ',', '.',
                                             kKeyEnter, kKeyEnter, kKeySpace, kKeyTab, kKeyPageUp, kKeyPageDown,
                                             kKeyShiftPageUp, kKeyShiftPageDown, kKeyUp + kKeyShift,
                                             kKeyDown + kKeyShift, kKeyLeft + kKeyShift, kKeyRight + kKeyShift,
                                             kKeyBackspace, kKeyInsert, kKeyDelete, kKeyEnd, kKeyHome,
                                             kKeyShiftHome};
        static constexpr KeyCode kTyped[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C',
                                             'D', 'E', 'F', 'G', 'a', 'b', 'c', 'd', 'e', 'f', 'g', '#', '+',
                                             '-', 'y', 'n', 0x82A0, 0x88A2};
        static constexpr KeyCode kCommands[] = {'H', 'I', 'K', 'Q', 'S', 'T', 'V', 'X', 'Z', 'R', 'Y', 'L', 'U',
                                                'N', 'O', 'W', 'J', 'M', 'P', 'h', 'k', 't', 'x', 'z', '*', '\\',
                                                '[', ']', '^', '>', '@', '|', ':', '=', '/', '?', ';', 2, 3, 11,
                                                14, 20, 25, '!', '"', '`', '~', '_', 0x130, 0x131,
                                                0x132, 0x136, 0x138, 0x231, 0x232, 0x230};
        const int kind = std::uniform_int_distribution<int>(0, 99)(random_);
        if (kind < 40)
            return Pick(kMoves);
        if (kind < 70)
            return Pick(kTyped);
        if (kind < 88)
            return Pick(kCommands);
        if (kind < 98) {
            const int f = std::uniform_int_distribution<int>(1, 10)(random_);
            return Chance(2) ? FunctionKey(f) : ShiftFunctionKey(f);
        }
        return kKeyEscape;
    }

    screen::KeyInput& keys_;
    std::mt19937 random_;
    int64_t count_;
    std::function<void()> every1000_;
    int64_t typed_ = 0;
    int escapes_ = 0;
    bool shift_ = false;
};

// A song of four tracks with notes, chords, controllers, bends, a program,
// a tempo, a comment, a key, repeats, same-measure references and a rhythm
// track.
void BuildSong(Model& m)
{
    m.ClearSong(4);
    std::string melody;
    for (int measure = 0; measure < 8; ++measure) {
        melody += "C:EB:0:7:100 W:EE:0:-200 N60:240:200:90 N64:240:220:80 N67:240:200 C:EC:0:5 N72:720:700:60 "
                  "C:EB:480:64:127 FD ";
        if (measure == 3)
            melody += "FC2 FC3 ";
        if (measure == 5)
            melody += "F9 N62:480:450 F8*3 FD F5-2 ";
    }
    Fill(m, m.TrackByIndex(0), Events(melody));
    std::string chords;
    for (int measure = 0; measure < 6; ++measure)
        chords += "N48:0:1900 N55:0:1900 N64:1920:1900 FD ";
    Fill(m, m.TrackByIndex(1), Events(chords));
    std::string drums;
    for (int i = 0; i < 16; ++i)
        drums += i % 4 == 0 ? "N36:0:10 N42:120:5 " : i % 4 == 2 ? "N38:0:12 N42:120:5 " : "N42:120:5 ";
    drums += "FD";
    TrackRecord* rhythm = Fill(m, m.TrackByIndex(2), Events(drums));
    rhythm->rhythmFlag = 0x80;
    TrackRecord* misc = Fill(m, m.TrackByIndex(3), Events("N60:480:450 FD N62:480:450 FD"));
    SeqEvent comment;
    comment.setKind(kKindComment);
    const std::string text = "memo " + J("あいう");
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    m.AttachBytes(comment, bytes);
    ASSERT_EQ(m.InsertEvents(misc, 0, 1), 0);
    *m.EventIfAny(misc, 0) = comment;
    const char* names[] = {"BD", "SD", "HH"};
    const int notes[] = {36, 38, 42};
    for (int i = 0; i < 3; ++i) {
        RhythmName& r = m.song.rhythmNames[i];
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, names[i], 2);
        r.note = static_cast<uint8_t>(notes[i]);
        r.gate = 10;
    }
    for (int t = 0; t < m.TrackCount(); ++t)
        m.RecalcTrack(m.TrackByIndex(t));
}

// Every value an edit writes within its field's range.
void ExpectValuesInRange(Model& m)
{
    for (int t = 0; t < m.TrackCount(); ++t) {
        TrackRecord* track = m.TrackByIndex(t);
        for (int32_t i = 0; i < track->eventCount; ++i) {
            const SeqEvent& e = *m.EventIfAny(track, i);
            const uint8_t k = e.kind();
            if (IsTimed(k)) {
                ASSERT_LE(e.step(), static_cast<uint32_t>(edit::kMaxStep)) << "track " << t + 1 << " event " << i;
            }
            if (IsNote(k)) {
                ASSERT_LE(e.gate(), edit::kMaxGate) << "track " << t + 1 << " event " << i;
                ASSERT_LE(e.velocity(), edit::kMaxMidiValue) << "track " << t + 1 << " event " << i;
            }
            if (k == kKindPitchBend) {
                ASSERT_GE(e.bend(), edit::kMinBend);
                ASSERT_LE(e.bend(), edit::kMaxBend);
            }
            if (k == kKindControl || k == kKindKeyAfterTouch) {
                ASSERT_LE(e.value2(), edit::kMaxMidiValue) << "track " << t + 1 << " event " << i;
            }
            if (k == kKindSameMeasure) {
                ASSERT_GE(e.refMeasure(), 1) << "track " << t + 1 << " event " << i;
            }
        }
    }
}

// Every event as its bytes in hexadecimal, attached bytes by content (an
// exclusive's message up to its end, a text up to its NUL) in place of the
// handle. What the recalculation derives from the walk (measure lengths,
// links, the key before a key change) is left out, and a parked reference
// shows as the measure ends the files hold it as.
std::string Events(const Model& m, const TrackRecord* t)
{
    std::string out;
    char hex[4];
    for (int32_t i = 0; i < t->eventCount; ++i) {
        SeqEvent e = *m.EventIfAny(t, i);
        if (const int ends = ParkedReferenceMeasureEnds(m, t, i)) {
            for (int k = 0; k < ends; ++k)
                out += std::string(out.empty() ? "" : " ") + "00FD";
            continue;
        }
        if (e.kind() == kKindMeasureEnd)
            e.setWide(0);
        if (e.kind() == kKindSameMeasure)
            e.setLink(0);
        if (e.kind() == kKindMusicKey)
            e.setU8(6, 0);
        std::vector<uint8_t> extra;
        if (HasAttachment(e.kind())) {
            extra = e.kind() == kKindTrackExclusive || e.kind() == kKindExclusiveCont ? AttachedExclusive(m, e)
                                                                                     : AttachedText(m, e);
            e.setHandle(0);
        }
        out += out.empty() ? "" : " ";
        if (e.kind() == kKindMeasureEnd) {
            out += "00FD";
            continue;
        }
        for (uint8_t b : e.b) {
            std::snprintf(hex, sizeof hex, "%02X", b);
            out += hex;
        }
        for (uint8_t b : extra) {
            std::snprintf(hex, sizeof hex, "%02X", b);
            out += hex;
        }
    }
    return out;
}

// Where two dumps first differ (a few events around it), or "".
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream x(a), y(b);
    std::vector<std::string> p, q;
    for (std::string w; x >> w;)
        p.push_back(w);
    for (std::string w; y >> w;)
        q.push_back(w);
    for (size_t i = 0; i < std::max(p.size(), q.size()); ++i) {
        if (i < p.size() && i < q.size() && p[i] == q[i])
            continue;
        std::string out = "event " + std::to_string(i) + ":";
        for (size_t k = i >= 3 ? i - 3 : 0; k < i + 3; ++k)
            out += " [" + (k < p.size() ? p[k] : "-") + " | " + (k < q.size() ? q[k] : "-") + "]";
        return out;
    }
    return "";
}

int64_t KeyCount()
{
    if (const char* v = std::getenv("TONEPAD_LONG_EDIT_KEYS"))
        return std::max<int64_t>(1, std::atoll(v));
    return 20000;
}

} // namespace

TEST(LongEdit, RandomKeysIntoTheTrackEditorLeaveASongThatSavesAndLoadsBack)
{
    EditorHarness h;
    // The song, saved and loaded as the editor would have it.
    BuildSong(h.model);
    const std::string loaded = h.dir.path() + "/song.rcp";
    h.model.song.workFileName = loaded;
    ASSERT_TRUE(SaveSongFile(h.model, kSaveSequencer, 0));
    h.model.ClearSong(0);
    h.model.song.workFileName = loaded;
    ASSERT_TRUE(LoadSongFile(h.model, 0));
    ASSERT_GE(h.model.TrackCount(), 4);
    ASSERT_EQ(h.model.TrackByIndex(2)->rhythmFlag & 0x80, 0x80);

    EditorScreens screens(h.editor);
    const int64_t count = KeyCount();
    const char* seed = std::getenv("TONEPAD_LONG_EDIT_SEED");
    RandomKeys keys(h.keys, seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 20240527u, count, [&] {
        // What the recording screen and the notices kept so far.
        h.surface.clear();
        h.host.notices.clear();
    });
    h.keys.SetPump(&keys);
    int entries = 0;
    while (!keys.done()) {
        ++entries;
        TrackEditLoop(screens, 1, 1);
    }
    EXPECT_EQ(keys.typed(), count);
    for (int t = 0; t < h.model.TrackCount(); ++t) {
        const std::string before = Events(h.model, h.model.TrackByIndex(t));
        h.model.RecalcTrack(h.model.TrackByIndex(t));
        EXPECT_EQ(FirstDifference(Events(h.model, h.model.TrackByIndex(t)), before), "")
            << "track " << t + 1 << " is as its recalculation leaves it";
    }
    ExpectValuesInRange(h.model);
    std::cout << "[          ] " << count << " keys, the editor was entered " << entries << " times; tracks hold";
    for (int t = 0; t < 4; ++t)
        std::cout << ' ' << h.model.TrackByIndex(t)->eventCount;
    std::cout << " events\n";

    // It saves, loads back, and saves the same again.
    const std::string saved = h.dir.path() + "/edited.g36";
    h.model.song.workFileName = saved;
    ASSERT_TRUE(SaveSongFile(h.model, kSaveSequencer, 0)) << (h.host.notices.empty() ? "" : h.host.notices.back());
    h.model.song.workFileName = h.dir.path() + "/edited.mid";
    ASSERT_TRUE(SaveSongFile(h.model, kSaveSmf1, 0)) << (h.host.notices.empty() ? "" : h.host.notices.back());
    const std::string first = testutil::ReadFile(saved);
    Model back;
    back.noticeSink = [](const std::string&) {};
    back.ClearSong(0);
    back.song.workFileName = saved;
    ASSERT_TRUE(LoadSongFile(back, 0));
    back.song.workFileName = h.dir.path() + "/again.g36";
    ASSERT_TRUE(SaveSongFile(back, kSaveSequencer, 0));
    EXPECT_EQ(testutil::ReadFile(back.song.workFileName), first);
    // The events read back are those edited (exclusives compare by their
    // message: the file pads the bytes after its end).
    for (int t = 0; t < h.model.TrackCount(); ++t)
        EXPECT_EQ(FirstDifference(Events(back, back.TrackByIndex(t)), Events(h.model, h.model.TrackByIndex(t))), "")
            << "track " << t + 1;
}
