// The order in which the player hands a song's messages to the synthesizer
// when many fall on one tick, across several tracks: note-offs of notes
// begun earlier before the notes struck there, controllers and programs
// before the notes, a note of no length ended after it began, and
// otherwise the order of the tracks and of each track's events.
#include "ndmlib/sequencer.h"
#include "ndmlib/smfsong.h"

#include "smfbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using smfbuild::Bytes;
using smfbuild::Track;

constexpr int kDivision = 480;
constexpr uint32_t kHalf = 2 * kDivision;

// Every call the synthesizer gets, as text: "90 3C 64" for a channel
// message, "F0 <length>" for an exclusive.
class CallRecorder : public ndm::MidiSink {
public:
    void channelMessage(uint8_t status, uint8_t d1, uint8_t d2) override
    {
        calls.push_back(Message(status, d1, d2));
    }
    void sysex(const uint8_t*, size_t length) override { calls.push_back("F0 " + std::to_string(length)); }
    void reset() override { calls.clear(); }
    void render(float* stereo, int frames) override { std::fill(stereo, stereo + 2 * frames, 0.0f); }

    static std::string Message(int status, int d1, int d2)
    {
        char s[16];
        std::snprintf(s, sizeof s, "%02X %02X %02X", status, d1, d2);
        return s;
    }

    std::vector<std::string> calls;
};

// Plays the whole song from the start; every call the synthesizer got.
std::vector<std::string> Played(const Bytes& file)
{
    ndm::Song song;
    std::string error;
    EXPECT_TRUE(ndm::ReadSmf(file.data(), file.size(), song, error)) << error;
    CallRecorder synth;
    ndm::Sequencer seq(song, synth, 1000);
    seq.start(0);
    std::vector<float> buffer(2 * 64);
    // 120 beats per minute at 1000 frames a second: a quarter is 500
    // frames, and every song here ends within 4 quarters.
    for (int i = 0; i < 64; ++i)
        seq.render(buffer.data(), 64);
    EXPECT_EQ(seq.tick(), song.endTick) << "the song plays to its end";
    return synth.calls;
}

std::string On(int channel, int key, int velocity = 100)
{
    return CallRecorder::Message(0x90 | channel, key, velocity);
}
std::string Off(int channel, int key)
{
    return CallRecorder::Message(0x90 | channel, key, 0);
}
std::string Control(int channel, int controller, int value)
{
    return CallRecorder::Message(0xB0 | channel, controller, value);
}
std::string Program(int channel, int program)
{
    return CallRecorder::Message(0xC0 | channel, program, 0);
}

void Add(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Where two call lists first differ, with the calls there, for a message;
// empty when they are the same.
std::string FirstDifference(const std::vector<std::string>& played, const std::vector<std::string>& expected)
{
    size_t i = 0;
    while (i < played.size() && i < expected.size() && played[i] == expected[i])
        ++i;
    if (i == played.size() && i == expected.size())
        return "";
    auto at = [i](const std::vector<std::string>& v) { return i < v.size() ? v[i] : std::string("(no call)"); };
    return "call " + std::to_string(i) + " of " + std::to_string(played.size()) + ": played " + at(played) +
           ", expected " + at(expected);
}

// Two halves of dozens of notes each, the second half struck in one track
// on the keys whose first half another track ends there, and the other
// way round; a track of controllers and programs after the note tracks.
TEST(PlayOrder, AtOneTickNoteOffsAndControllersComeBeforeTheNotesStruckThere)
{
    // The keys in a mixed order, so that the order of a track shows.
    std::vector<int> keys;
    for (int k = 0; k < 24; ++k)
        keys.push_back(48 + (k * 7) % 24);

    Track conductor;
    conductor.tempoBpm(0, 120).sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
    // Channel 1: track 1 strikes the second half, track 2 plays the first.
    // Channel 2: the other way round.
    Track first, second;
    for (int key : keys) {
        first.note(kHalf, 0, key, 100, kHalf);
        second.note(0, 0, key, 90, kHalf);
    }
    for (int key : keys) {
        first.note(0, 1, key, 80, kHalf);
        second.note(kHalf, 1, key, 70, kHalf);
    }
    Track controls;
    for (int ch : {0, 1}) {
        controls.program(0, ch, 10 + ch).control(0, ch, 7, 100);
        controls.program(kHalf, ch, 40 + ch).control(kHalf, ch, 7, 60).control(kHalf, ch, 10, 20 + ch);
    }

    std::vector<std::string> expected{"F0 4"}; // without F0 and the closing F7
    // Tick 0: the controls first, then the notes, track by track.
    for (int ch : {0, 1})
        Add(expected, {Program(ch, 10 + ch), Control(ch, 7, 100)});
    for (int key : keys)
        expected.push_back(On(1, key, 80));
    for (int key : keys)
        expected.push_back(On(0, key, 90));
    // The second half: what ends (track 1's channel 2, then track 2's
    // channel 1), the controls, then what is struck, track by track.
    for (int key : keys)
        expected.push_back(Off(1, key));
    for (int key : keys)
        expected.push_back(Off(0, key));
    for (int ch : {0, 1})
        Add(expected, {Program(ch, 40 + ch), Control(ch, 7, 60), Control(ch, 10, 20 + ch)});
    for (int key : keys)
        expected.push_back(On(0, key, 100));
    for (int key : keys)
        expected.push_back(On(1, key, 70));
    // The end: track 1's notes, then track 2's.
    for (int key : keys)
        expected.push_back(Off(0, key));
    for (int key : keys)
        expected.push_back(Off(1, key));

    ASSERT_EQ(expected.size(), 1u + (4 + 48) + (48 + 6 + 48) + 48) << "dozens of messages at each tick";
    EXPECT_EQ(FirstDifference(Played(smfbuild::File(1, kDivision, {conductor, first, second, controls})), expected),
              "");
}

// One track as a writer may put it: at each tick the note-ons before the
// note-offs, and notes of no length (on, then off at the same tick).
TEST(PlayOrder, ANoteStruckAgainSoundsAndANoteOfNoLengthEndsAfterItBegins)
{
    Track t;
    auto raw = [&t](uint32_t tick, int status, int key, int velocity) {
        t.raw(tick, {static_cast<uint8_t>(status), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    };
    // Three keys struck at 0, struck again at 480 (their new note-ons
    // written before the old note-offs), ended at 960 with a note-off of
    // kind 0x80; at 480 a note of no length on a fourth key and, on the
    // first key, the other channel's notes of no length.
    for (int key : {64, 60, 67})
        raw(0, 0x90, key, 100);
    for (int key : {64, 60, 67})
        raw(kDivision, 0x90, key, 90);
    raw(kDivision, 0x90, 72, 50);
    for (int key : {64, 60, 67})
        raw(kDivision, 0x90, key, 0);
    raw(kDivision, 0x91, 64, 40);
    raw(kDivision, 0x81, 64, 0);
    raw(kDivision, 0x80, 72, 0);
    raw(kDivision, 0xB0, 64, 127);
    for (int key : {64, 60, 67})
        raw(kHalf, 0x80, key, 0);

    const std::vector<std::string> expected{
        On(0, 64), On(0, 60), On(0, 67),
        // 480: the old notes end and the pedal goes down, then the notes struck there.
        Off(0, 64), Off(0, 60), Off(0, 67), Control(0, 64, 127),
        On(0, 64, 90), On(0, 60, 90), On(0, 67, 90), On(0, 72, 50),
        On(1, 64, 40), CallRecorder::Message(0x81, 64, 0), CallRecorder::Message(0x80, 72, 0),
        // 960.
        CallRecorder::Message(0x80, 64, 0), CallRecorder::Message(0x80, 60, 0), CallRecorder::Message(0x80, 67, 0)};
    EXPECT_EQ(Played(smfbuild::File(0, kDivision, {t})), expected);
}

} // namespace
