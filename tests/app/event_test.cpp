// The MIDI event classes: what each kind shows and writes, labels, copies.
#include "apptest.h"
#include "common/smfmeta.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <typeinfo>

using namespace apptest;

namespace {

// One row per message kind: the messages to read, the class the reader should build for the last
// one, and everything that event should show and write. Every row's hex text gives the status with
// channel nibble 0, while the channel column carries the channel.
struct EventCase {
    const char* what;
    std::vector<Bytes> before; // messages read first (registers)
    Bytes read;                // the message as the file holds it
    // Compared against the mangled type name, so it must be the exact class name with no
    // namespace.
    const char* cls;
    std::string hex;
    // Texts of columns 11, 21, 31 and 41; the channel is two characters, right-aligned (" 3",
    // "15"), and "--" for meta and exclusive events.
    std::string channel, name, value, comment;
    // Expected from FileBytes with true; for exclusive rows this keeps the length byte after the
    // status.
    Bytes fileBytes;
    // Expected from FileBytes with false: empty for every meta row, and without the length byte
    // for exclusive rows.
    Bytes messageBytes;
    uint32_t colour;
};

} // namespace

TEST(EventClasses, TextsAndBytesOfEveryKind)
{
    using namespace eventcolour;
    // Worked values: pitch bend bytes 00 40 make 14-bit 8192, shown as 8192 - 8192 = 0, and 7F 7F
    // make 16383 - 8192 = 8191. Tempo 07 A1 20 is 500000 microseconds per quarter, so 60000000 /
    // 500000 = 120.000. Key FD 01 is three flats, minor, giving Ebm. The tempo rows of 0 and with
    // data cut short also expect 120.000. A note-on shows note, velocity and length; it has no
    // partner here, so the length is 0.
    const EventCase cases[] = {
        {"pitch bend centre", {}, {0xE3, 0x00, 0x40}, "TPITCH", "E0 00 40", " 3", "", "0", "", {0xE3, 0x00, 0x40},
         {0xE3, 0x00, 0x40}, kFuchsia},
        {"pitch bend top", {}, {0xE0, 0x7F, 0x7F}, "TPITCH", "E0 7F 7F", " 0", "", "8191", "", {0xE0, 0x7F, 0x7F},
         {0xE0, 0x7F, 0x7F}, kFuchsia},
        {"pitch bend bottom", {}, {0xEF, 0x00, 0x00}, "TPITCH", "E0 00 00", "15", "", "-8192", "",
         {0xEF, 0x00, 0x00}, {0xEF, 0x00, 0x00}, kFuchsia},
        {"note-on velocity 0", {}, {0x93, 0x3C, 0x00}, "TNOTEON", "90 3C 00", " 3", "NoteOff", "C5", "",
         {0x93, 0x3C, 0x00}, {0x93, 0x3C, 0x00}, kBlack},
        {"note-on", {}, {0x90, 0x3D, 0x40}, "TNOTEON", "90 3D 40", " 0", "", "C#5 64 0", "", {0x90, 0x3D, 0x40},
         {0x90, 0x3D, 0x40}, kBlack},
        {"note-off", {}, {0x85, 0x3E, 0x20}, "TNOTEOFF", "80 3E 20", " 5", "", "62 32", "", {0x85, 0x3E, 0x20},
         {0x85, 0x3E, 0x20}, kBlack},
        {"key pressure", {}, {0xA1, 0x3C, 0x50}, "TKEYPRESS", "A0 3C 50", " 1", "", "60 80", "",
         {0xA1, 0x3C, 0x50}, {0xA1, 0x3C, 0x50}, kMaroon},
        {"control", {}, {0xB2, 0x07, 0x64}, "TCONTROL", "B0 07 64", " 2", "", "7 100", "", {0xB2, 0x07, 0x64},
         {0xB2, 0x07, 0x64}, kGreen},
        {"data entry after RPN 0/0",
         {{0xB0, 0x65, 0x00}, {0xB0, 0x64, 0x00}},
         {0xB0, 0x06, 0x02},
         "TRPN",
         "B0 06 00 00",
         " 0",
         "",
         "6 2 [0,0]",
         "",
         {0xB0, 0x06, 0x02},
         {0xB0, 0x06, 0x02},
         kGreen},
        {"data entry after NRPN 1/8",
         {{0xB4, 0x63, 0x01}, {0xB4, 0x62, 0x08}},
         {0xB4, 0x26, 0x05},
         "TRPN",
         "B0 26 01 08",
         " 4",
         "",
         "38 5 [1,8]",
         "",
         {0xB4, 0x26, 0x05},
         {0xB4, 0x26, 0x05},
         kGreen},
        {"data entry without a parameter", {}, {0xB0, 0x06, 0x40}, "TRPN", "B0 06 FF FF", " 0", "", "6 64 [ff,ff]",
         "", {0xB0, 0x06, 0x40}, {0xB0, 0x06, 0x40}, kGreen},
        {"program with banks",
         {{0xB1, 0x00, 0x01}, {0xB1, 0x20, 0x02}},
         {0xC1, 0x05},
         "TPROGRAM",
         "C0 05 01 02",
         " 1",
         "Program",
         "(1/2/5)",
         "",
         {0xC1, 0x05},
         {0xC1, 0x05},
         kBlue},
        {"program, bank LSB not set", {{0xB1, 0x00, 0x01}}, {0xC1, 0x05}, "TPROGRAM", "C0 05 01 00", " 1", "Program",
         "(1/0/5)", "", {0xC1, 0x05}, {0xC1, 0x05}, kBlue},
        {"channel pressure", {}, {0xD9, 0x30}, "TCHPRESS", "D0 30", " 9", "", "48", "", {0xD9, 0x30}, {0xD9, 0x30},
         kNavy},
        {"tempo",
         {},
         {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
         "TMETA51",
         "FF 51 03 07 A1 20",
         "--",
         "Tempo",
         "120.000",
         "",
         {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
         {},
         kPurple},
        {"tempo of 0", {}, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, "TMETA51", "FF 51 03 00 00 00", "--", "Tempo",
         "120.000", "", {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, {}, kPurple},
        {"tempo cut short", {}, {0xFF, 0x51, 0x01, 0x07}, "TMETA51", "FF 51 01 07", "--", "Tempo", "120.000", "",
         {0xFF, 0x51, 0x01, 0x07}, {}, kPurple},
        {"key E flat minor", {}, {0xFF, 0x59, 0x02, 0xFD, 0x01}, "TMETA59", "FF 59 02 FD 01", "--", "Key", "Ebm", "",
         {0xFF, 0x59, 0x02, 0xFD, 0x01}, {}, kPurple},
        {"key C sharp major", {}, {0xFF, 0x59, 0x02, 0x07, 0x00}, "TMETA59", "FF 59 02 07 00", "--", "Key", "C#", "",
         {0xFF, 0x59, 0x02, 0x07, 0x00}, {}, kPurple},
        {"key out of range", {}, {0xFF, 0x59, 0x02, 0x09, 0x00}, "TMETA59", "FF 59 02 09 00", "--", "Key", "?", "",
         {0xFF, 0x59, 0x02, 0x09, 0x00}, {}, kPurple},
        {"key without data", {}, {0xFF, 0x59, 0x00}, "TMETA59", "FF 59 00", "--", "Key", "C", "", {0xFF, 0x59, 0x00},
         {}, kPurple},
        {"time 6/8",
         {},
         {0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08},
         "TMETA58",
         "FF 58 04 06 03 18 08",
         "--",
         "Rhythm",
         testutil::J("6/8拍子"),
         "",
         {0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08},
         {},
         kPurple},
        {"text", {}, {0xFF, 0x01, 0x03, 'a', 'b', 'c'}, "TMETATEXT", "FF 01 03 61 62 63", "--", "", "abc", "",
         {0xFF, 0x01, 0x03, 'a', 'b', 'c'}, {}, kPurple},
        {"text with a NUL", {}, {0xFF, 0x01, 0x03, 'a', 0x00, 'b'}, "TMETATEXT", "FF 01 03 61 00 62", "--", "", "a",
         "", {0xFF, 0x01, 0x03, 'a', 0x00, 'b'}, {}, kPurple},
        {"empty lyric", {}, {0xFF, 0x05, 0x00}, "TMETATEXT", "FF 05 00", "--", "", "", "", {0xFF, 0x05, 0x00}, {},
         kPurple},
        {"sequencer meta", {}, {0xFF, 0x7F, 0x03, 0x43, 0x7B, 0x00}, "TMETA", "FF 7F 03 43 7B 00", "--", "",
         "7F 43 7B", "", {0xFF, 0x7F, 0x03, 0x43, 0x7B, 0x00}, {}, kPurple},
        {"port meta", {}, {0xFF, 0x21, 0x01, 0x02}, "TMETA", "FF 21 01 02", "--", "", "21 2", "",
         {0xFF, 0x21, 0x01, 0x02}, {}, kPurple},
        {"empty meta", {}, {0xFF, 0x60, 0x00}, "TMETA", "FF 60 00", "--", "", "60", "", {0xFF, 0x60, 0x00}, {},
         kPurple},
        {"exclusive", {}, {0xF0, 0x05, 0x41, 0x10, 0x42, 0x12, 0xF7}, "TEXCLUSIVE", "F0  41 10 42 12 F7", "--", "",
         "F0  41 10 42 12 F7", "", {0xF0, 0x05, 0x41, 0x10, 0x42, 0x12, 0xF7}, {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7},
         kRed},
        {"F7 packet keeps its status", {}, {0xF7, 0x03, 0x01, 0x02, 0xF7}, "TEXCLUSIVE", "F0  01 02 F7", "--", "",
         "F0  01 02 F7", "", {0xF7, 0x03, 0x01, 0x02, 0xF7}, {0xF7, 0x01, 0x02, 0xF7}, kRed},
    };

    // Each row gets its own song, so controller registers such as RPN and bank set by one row's
    // earlier messages cannot reach the next row.
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSONG song;
        song.division = 480;
        // The earlier messages are read first, so register-dependent events like data entry and
        // program change pick up the parameter and bank they set.
        std::vector<Bytes> messages = c.before;
        messages.push_back(c.read);
        TTRACK* t = ReadMessages(song, messages);
        // The row's own message is the last event before the end-of-track event that ReadMessages
        // adds.
        TEVENT* e = LastBeforeEnd(t);
        // A meta event of a length or value that the file reader leaves out
        // still comes from a pattern of bytes (the event grid's insert).
        std::unique_ptr<TEVENT> made;
        // Meta data that fails SmfMetaUsable is dropped by the reader, so such a row is built from
        // its bytes instead. The unique_ptr owns it, because it is in no track.
        if (c.read[0] == 0xFF && !common::SmfMetaUsable(c.read[1], c.read.data() + 3,
                                                        static_cast<uint32_t>(c.read.size() - 3))) {
            EXPECT_EQ(e, nullptr) << "the reader leaves it out";
            made.reset(eventFromBytes(c.read.data(), c.read.size()));
            e = made.get();
        }
        ASSERT_NE(e, nullptr);
        // The mangled name of a class in the global namespace: length, name.
        EXPECT_EQ(std::string(typeid(*e).name()), std::to_string(std::strlen(c.cls)) + c.cls);
        EXPECT_EQ(Hex(*e), c.hex);
        EXPECT_EQ(Column(*e, 11), c.channel);
        EXPECT_EQ(Column(*e, 21), c.name);
        EXPECT_EQ(Column(*e, 31), c.value);
        EXPECT_EQ(Column(*e, 41), c.comment);
        EXPECT_EQ(FileBytes(*e, true), c.fileBytes);
        EXPECT_EQ(FileBytes(*e, false), c.messageBytes);
        EXPECT_EQ(e->colour, c.colour);

        // Column 12 is not one of the event's columns, so ColumnText must leave the string as it
        // was rather than clearing it.
        std::string keep = "unchanged";
        e->ColumnText(keep, 12);
        EXPECT_EQ(keep, "unchanged");
    }
}

// Hex text is cut short for long data, but the bytes written to the file must still hold every
// data byte.
TEST(EventClasses, LongDataIsShortenedInTheHexTextOnly)
{
    TSONG song;
    song.division = 480;
    // An exclusive message with length byte 30 and data bytes 0 to 29.
    Bytes sysex = {0xF0, 30};
    for (int i = 0; i < 30; ++i)
        sysex.push_back(static_cast<uint8_t>(i));
    Bytes meta = {0xFF, 0x7F, 25};
    for (int i = 0; i < 25; ++i)
        meta.push_back(static_cast<uint8_t>(0xA0 + i));
    // Both messages go into one track, so the exclusive event comes first and the meta event next.
    TTRACK* t = ReadMessages(song, {sysex, meta});
    TEVENT* x = t->events;
    TEVENT* m = x->next;

    std::string hex = Hex(*x);
    // "F0", then a blank where the length byte would be, then the first data byte 00.
    EXPECT_EQ(hex.substr(0, 6), "F0  00");
    // Three characters for "F0 ", then 20 data bytes of three characters each; the last one shown
    // is 0x13, so bytes 20 to 29 are left out.
    EXPECT_EQ(hex.size(), 3 + 20 * 3u);
    EXPECT_EQ(hex.substr(hex.size() - 3), " 13");
    EXPECT_EQ(FileBytes(*x, true), sysex);

    std::string mhex = Hex(*m);
    // Status, type and length 0x19 = 25 are shown in full.
    EXPECT_EQ(mhex.substr(0, 8), "FF 7F 19");
    // Only 19 of the 25 data bytes follow the eight-character header.
    EXPECT_EQ(mhex.size(), 8 + 19 * 3u);
    EXPECT_EQ(FileBytes(*m, true), meta);
}

TEST(EventClasses, NoteLengthAndNameFromPartner)
{
    TSONG song;
    song.division = 480;
    // Delta 0 note-on, channel 1, key 0x48, velocity 0x50; delta 83 60 = 3*128 + 96 = 480, then
    // the same key with velocity 0, which ends the note; then end of track at delta 0.
    Bytes data = {0x00, 0x91, 0x48, 0x50, 0x83, 0x60, 0x91, 0x48, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    TTRACK* t = song.AddTrack("t");
    ASSERT_EQ(readSMFTrack(nullptr, song, data.data(), data.size(), *t), 1);
    // Rebuild pairs the note's start with its end, which is what gives the start a partner and a
    // length.
    song.Rebuild();
    auto* on = dynamic_cast<TNOTEON*>(t->events);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->Length(), 480u);
    // Key 0x48 = 72 is named C6 (60 is C5), velocity 0x50 = 80, length 480 ticks.
    EXPECT_EQ(Column(*on, 31), "C6 80 480");

    // Deleting the end unhooks it from the start.
    t->DeleteEvent(on->next);
    EXPECT_EQ(on->partner, nullptr);
    EXPECT_EQ(on->Length(), 0u);
}

// Each event gets the first template in the chain whose format matches its hex text, and the
// template's name and comment fill columns 21 and 41.
TEST(EventClasses, LabelsComeFromTheFirstMatchingTemplate)
{
    TTONEGENERATOR tempo, volume, notes, seq, any;
    tempo.format = "FF 51";
    tempo.name = "Tempo template";
    volume.format = "B0 07";
    volume.name = "Volume";
    volume.comment = "vol";
    notes.format = "9x";
    notes.name = "Note";
    notes.comment = "on";
    seq.format = "ff7f";  // lower case never meets the upper-case text
    // An empty format matches any event, so this last template catches everything the others miss.
    any.format = "";
    any.name = "Other";
    tempo.next = &volume;
    volume.next = &notes;
    notes.next = &seq;
    seq.next = &any;

    TSONG song;
    song.division = 480;
    TTRACK* t = ReadMessages(song, {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                                    {0xB3, 0x07, 0x64},
                                    {0x95, 0x3C, 0x40},
                                    {0xFF, 0x7F, 0x02, 0x43, 0x7B},
                                    {0xB0, 0x0A, 0x40}});
    // Rebuild is given the head of the chain and labels every event from it.
    song.Rebuild(&tempo);
    TEVENT* e = t->events;
    // The tempo template does match, even though its name is not what the name column shows.
    EXPECT_EQ(e->label, &tempo);
    EXPECT_EQ(Column(*e, 21), "Tempo"); // the tempo class shows its own name
    e = e->next;
    EXPECT_EQ(e->label, &volume);
    EXPECT_EQ(Column(*e, 21), "Volume");
    EXPECT_EQ(Column(*e, 31), "100"); // a long pattern shows the value only
    EXPECT_EQ(Column(*e, 41), "vol");
    e = e->next;
    // "9x" matches channel 5 because x stands for any digit.
    EXPECT_EQ(e->label, &notes);
    EXPECT_EQ(Column(*e, 21), "Note");
    EXPECT_EQ(Column(*e, 41), "on");
    e = e->next;
    // The sequencer meta misses "ff7f" and falls through to the catch-all template.
    EXPECT_EQ(e->label, &any);
    EXPECT_EQ(Column(*e, 31), "7F 43 7B");
    e = e->next;
    EXPECT_EQ(e->label, &any);
    // B0 0A 40 is shown in decimal as controller 10, value 64.
    EXPECT_EQ(Column(*e, 31), "10 64");
    EXPECT_TRUE(e->next->IsEndOfTrack());
    // The end-of-track event is labelled too, by the catch-all template.
    EXPECT_EQ(e->next->label, &any);
}

TEST(EventClasses, PatternMatching)
{
    // Each pattern is matched against the hex text of the single event read from its message.
    struct Case {
        const char* pattern;
        Bytes message;
        bool match;
    } cases[] = {
        {"9x", {0x90, 0x3C, 0x40}, true},
        {"9X 3C", {0x91, 0x3C, 0x40}, true},
        {"  9 0 3C", {0x90, 0x3C, 0x40}, true},         // blanks in the pattern are skipped
        {"903C40", {0x90, 0x3C, 0x40}, true},           // and in the text
        {"90 3C 40 00", {0x90, 0x3C, 0x40}, false},     // text shorter than the pattern
        {"8x", {0x90, 0x3C, 0x00}, false},              // a velocity-0 note-on is still 9x
        {"B0 07", {0xB0, 0x0B, 0x40}, false},
        {"F0 41", {0xF0, 0x02, 0x41, 0xF7}, true},      // two blanks after F0
        {"FF 03", {0xFF, 0x03, 0x01, 'a'}, true},
        {"C0 05 01", {0xC0, 0x05}, false},              // bank MSB 0, not 1
        {"C0 05 00 00", {0xC0, 0x05}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        TTONEGENERATOR t;
        t.format = c.pattern;
        TSONG song;
        song.division = 480;
        TEVENT* e = ReadMessages(song, {c.message})->events;
        // The event starts without a label, so a label afterwards can only come from this match.
        e->MatchTemplate(&t);
        EXPECT_EQ(e->label == &t, c.match);
    }

    // No template list, or none that matches: no label.
    TSONG song;
    song.division = 480;
    TEVENT* e = ReadMessages(song, {{0x90, 0x3C, 0x40}})->events;
    TTONEGENERATOR other;
    other.format = "80";
    // A label is set beforehand to show that MatchTemplate clears it, not just leaves it.
    e->label = &other;
    e->MatchTemplate(nullptr);
    EXPECT_EQ(e->label, nullptr);
    // The only template is "80", which does not fit a 90 note-on, so the label stays cleared.
    e->MatchTemplate(&other);
    EXPECT_EQ(e->label, nullptr);
}

TEST(EventClasses, CloneKeepsClassMessagePositionLabelAndColour)
{
    TTONEGENERATOR label;
    label.format = "";
    label.name = "any";
    TSONG song;
    song.division = 480;
    // One message of every kind, including RPN data entry after 65/64 and a program change after a
    // bank MSB, so each event class is cloned.
    std::vector<Bytes> messages = {
        {0x90, 0x3C, 0x40}, {0x81, 0x3C, 0x10}, {0xA2, 0x3C, 0x20}, {0xB3, 0x07, 0x64},
        {0xB3, 0x65, 0x00}, {0xB3, 0x64, 0x02}, {0xB3, 0x06, 0x0C}, {0xB4, 0x00, 0x01},
        {0xC4, 0x10},       {0xD5, 0x22},       {0xE6, 0x12, 0x34}, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
        {0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}, {0xFF, 0x59, 0x02, 0x02, 0x00},
        {0xFF, 0x05, 0x02, 'l', 'a'}, {0xFF, 0x7F, 0x01, 0x00}, {0xF7, 0x02, 0x7E, 0xF7}};
    Bytes data;
    for (const Bytes& m : messages) {
        data.push_back(0x83); // delta 400
        data.push_back(0x10);
        data.insert(data.end(), m.begin(), m.end());
    }
    // End of track at delta 0, so it shares the last message's tick.
    data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
    TTRACK* t = song.AddTrack("t");
    ASSERT_EQ(readSMFTrack(nullptr, song, data.data(), data.size(), *t), 1);
    song.Rebuild(&label);
    int n = 0;
    // The loop also visits the end-of-track event, which is why the count is one more than the
    // messages.
    for (TEVENT* e = t->events; e; e = e->next, ++n) {
        std::unique_ptr<TEVENT> c(e->Clone());
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(Hex(*e));
        EXPECT_EQ(typeid(*c), typeid(*e));
        EXPECT_EQ(Hex(*c), Hex(*e));
        EXPECT_EQ(FileBytes(*c, true), FileBytes(*e, true));
        EXPECT_EQ(c->tick, e->tick);
        EXPECT_EQ(c->measure, e->measure);
        EXPECT_EQ(c->beat, e->beat);
        EXPECT_EQ(c->beatTick, e->beatTick);
        EXPECT_EQ(c->label, &label);
        EXPECT_EQ(c->colour, e->colour);
        // A clone is not linked into any list.
        EXPECT_EQ(c->next, nullptr);
        if (auto* on = dynamic_cast<TNOTEON*>(c.get())) {
            // A cloned note-on is not paired with any note end, even if the original was.
            EXPECT_EQ(on->partner, nullptr);
        }
    }
    EXPECT_EQ(n, static_cast<int>(messages.size()) + 1);
    // Positions were taken: the 3/4 metre at tick 5200 starts measure 3
    // (two full bars of 4/4 before it), so tick 6000 is 3:1:320.
    TEVENT* lyric = t->EventAt(14);
    EXPECT_EQ(lyric->tick, 6000u);
    EXPECT_EQ(lyric->measure, 3);
    EXPECT_EQ(lyric->beat, 1);
    EXPECT_EQ(lyric->beatTick, 320);
}

TEST(EventClasses, NoteStartEndAndEndOfTrack)
{
    TSONG song;
    song.division = 480;
    // A note-on, a velocity-0 note-on and a note-off of the same key, then a controller.
    TTRACK* t = ReadMessages(song, {{0x90, 0x3C, 0x40}, {0x90, 0x3C, 0x00}, {0x80, 0x3C, 0x40}, {0xB0, 0x07, 0x00}});
    TEVENT* e = t->events;
    EXPECT_TRUE(e->IsNoteStart());
    EXPECT_FALSE(e->IsNoteEnd());
    e = e->next;
    EXPECT_FALSE(e->IsNoteStart());
    // A note-on with velocity 0 counts as a note end, not a start.
    EXPECT_TRUE(e->IsNoteEnd());
    e = e->next;
    EXPECT_TRUE(e->IsNoteEnd());
    e = e->next;
    EXPECT_FALSE(e->IsNoteStart() || e->IsNoteEnd() || e->IsEndOfTrack());
    e->SetPartner(t->events); // ignored by a controller
    // The controller's next event is still the end of track, so SetPartner left the list alone.
    EXPECT_TRUE(e->next->IsEndOfTrack());
}

TEST(EventClasses, ConstructorsStoreNotSetAsTheyShould)
{
    // Bank arguments of 255 and 200 are both stored as 0, and the channel is the low nibble of
    // status 0xC2.
    TPROGRAM p(0, 255, 200, 5, 0xC2);
    EXPECT_EQ(p.bankMsb, 0);
    EXPECT_EQ(p.bankLsb, 0);
    EXPECT_EQ(p.channel, 2);
    // With these arguments, both parameter numbers are expected to read 255.
    TRPN r(0, 3, 255, 9, 6, 0xB1);
    EXPECT_EQ(r.paramMsb, 255);
    EXPECT_EQ(r.paramLsb, 255);
    // These two data bytes are expected to give the centre value 0.
    TPITCH b(0, 0x40, 0x00, 0xE0);
    EXPECT_EQ(b.value, 0);
    // Three text bytes go in, and the stored data gains a trailing NUL, so the length is 4 while
    // Text still returns just "abc".
    TMETATEXT text(0, 3, reinterpret_cast<const uint8_t*>("abc"), 1);
    EXPECT_EQ(text.length, 4);
    EXPECT_EQ(text.data.back(), 0);
    EXPECT_EQ(text.Text(), "abc");
}
