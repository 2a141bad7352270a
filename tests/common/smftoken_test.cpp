// The Standard MIDI File tokenizer: chunks held to the data, numbers of at
// most four bytes, running status by the reader's rule, bodies within the
// track, and never a byte read past the end.
#include "common/smftoken.h"
#include "smfdamage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace common;
using Bytes = std::vector<uint8_t>;

namespace {

// The tokens of a track body as text: "d<delta> <status hex>[ data][ type:len]"
// per event, then what ended the reading.
std::string Tokens(const Bytes& body, SmfRunning rule = SmfRunning::KeptOverMetaAndSysex)
{
    // An exact copy, so that the sanitizer sees any read past the end.
    std::vector<uint8_t> exact(body);
    // The tokenizer reads between a begin and end pointer into the copy. The rule decides whether
    // a meta or sysex event ends running status.
    SmfTrackTokens tokens(exact.data(), exact.data() + exact.size(), rule);
    std::string out;
    SmfEvent e;
    for (;;) {
        const SmfNext r = tokens.next(e);
        // The result is cast to an index into names, so names must follow SmfNext's order. The
        // first entry is never used because an Event result loops on.
        if (r != SmfNext::Event) {
            static const char* const names[] = {"event",        "end",       "delta cut", "delta too long",
                                                "end after delta", "no status", "undefined", "event cut",
                                                "length too long"};
            return out + names[static_cast<int>(r)];
        }
        char text[64];
        // A trailing "r" marks an event whose status came from running status, as in "d16 90r 62
        // 90".
        std::snprintf(text, sizeof text, "d%u %02X%s", e.delta, e.status, e.running ? "r" : "");
        out += text;
        // Meta and exclusive events carry a body type and length instead of data bytes. The cases
        // show a sysex body printing type 00.
        if (e.status >= 0xF0) {
            std::snprintf(text, sizeof text, " %02X:%u", e.body.type, e.body.length);
        } else {
            // Channel messages take one or two data bytes; a program change such as C1 prints only
            // one, as in "d0 C1 5".
            const int n = SmfChannelDataBytes(e.status);
            std::snprintf(text, sizeof text, n == 2 ? " %d %d" : " %d", e.data[0], e.data[1]);
        }
        out += text;
        out += ", ";
    }
}

} // namespace

TEST(SmfTokens, ChunkLengthsAreHeldToTheDataPresent)
{
    // The header is 8 bytes of id and length plus 6 of body, 14 in all. The track chunk then
    // declares 9 body bytes where only 4 follow.
    const Bytes image = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96,   // header, 14 bytes
                         'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0xFF, 0x2F, 0, // claims 9, holds 4
                         };
    SmfChunk c;
    ASSERT_TRUE(SmfChunkAt(image.data(), image.size(), 0, c));
    EXPECT_TRUE(c.is("MThd"));
    EXPECT_EQ(c.declared, 6u);
    EXPECT_FALSE(c.cut());
    // next() is the offset plus 8 plus the length: 0 + 8 + 6 = 14.
    EXPECT_EQ(c.next(), 14u);

    ASSERT_TRUE(SmfChunkAt(image.data(), image.size(), c.next(), c));
    EXPECT_TRUE(c.is("MTrk"));
    EXPECT_TRUE(c.hasTextId());
    EXPECT_EQ(c.declared, 9u);
    // The length is clipped to the data present: the 26-byte image minus the chunk at 14 and its
    // 8-byte header leaves 4. So next() is 14 + 8 + 4 = 26, the end of the image.
    EXPECT_EQ(c.length, 4u);
    EXPECT_TRUE(c.cut());
    EXPECT_EQ(c.next(), image.size());

    // No room for a header: no chunk; a length of 0xFFFFFFFF ends with the data.
    EXPECT_FALSE(SmfChunkAt(image.data(), image.size(), image.size() - 7, c));
    EXPECT_FALSE(SmfChunkAt(image.data(), image.size(), image.size() + 1, c));
    // An id holding a zero byte is not text. The declared 0xFFFFFFFF is clipped to the one byte
    // present, so next() stops at 9.
    const Bytes huge = {0x00, 'J', 'K', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1};
    ASSERT_TRUE(SmfChunkAt(huge.data(), huge.size(), 0, c));
    EXPECT_FALSE(c.hasTextId());
    EXPECT_EQ(c.length, 1u);
    EXPECT_EQ(c.next(), huge.size());
}

TEST(SmfTokens, VariableLengthNumbersTakeAtMostFourBytes)
{
    struct Case {
        Bytes bytes;
        VarLenRead result;
        uint32_t value;
        size_t taken;
    } cases[] = {
        {{0x00}, VarLenRead::Ok, 0, 1},
        {{0x81, 0x00, 0x55}, VarLenRead::Ok, 0x80, 2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, VarLenRead::Ok, 0x0FFFFFFF, 4},
        {{0x80, 0x80, 0x80, 0x80, 0x00}, VarLenRead::TooLong, 0, 4},
        {Bytes(64, 0xFF), VarLenRead::TooLong, 0x0FFFFFFF, 4},
        {{0x81, 0x80}, VarLenRead::Cut, 0x80, 2},
        {{}, VarLenRead::Cut, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> exact(c.bytes);
        const uint8_t* p = exact.data();
        // v starts as 0xDEAD, so each case shows the reader writes the value it gathered even on
        // failure: 0x81 0x80 cut gives 0x80, and 64 bytes of 0xFF give 0x0FFFFFFF after four.
        uint32_t v = 0xDEAD;
        EXPECT_EQ(readVarLen(p, exact.data() + exact.size(), v), c.result) << c.bytes.size();
        EXPECT_EQ(v, c.value);
        // taken shows the cursor stops where reading ended: after two bytes when the data is cut,
        // after four when the number is too long, and before the 0x55 that follows a complete
        // number.
        EXPECT_EQ(static_cast<size_t>(p - exact.data()), c.taken);
    }
}

TEST(SmfTokens, EventsOfATrack)
{
    struct Case {
        const char* what;
        Bytes body;
        SmfRunning rule;
        // In "every kind", 0x10 62 90 has no status byte, so it runs on 90 with delta 16. The
        // delta bytes 0x81 0x00 make 128 before the F7 escape of length 0. Under
        // EndedByMetaAndSysex, the same data byte after a meta or sysex gives "no status" instead.
        std::string tokens;
    } cases[] = {
        {"every kind",
         {0x00, 0x90, 60, 100, 0x10, 62, 90, 0x00, 0xC1, 5, 0x00, 0xFF, 0x03, 0x02, 'a', 'b', 0x00, 0xF0, 0x02, 0x7E,
          0xF7, 0x81, 0x00, 0xF7, 0x00, 0x00, 0xFF, 0x2F, 0x00},
         SmfRunning::KeptOverMetaAndSysex,
         "d0 90 60 100, d16 90r 62 90, d0 C1 5, d0 FF 03:2, d0 F0 00:2, d128 F7 00:0, d0 FF 2F:0, end"},
        {"running status kept over a meta",
         {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x10, 60, 0}, SmfRunning::KeptOverMetaAndSysex,
         "d0 90 60 100, d0 FF 01:0, d16 90r 60 0, end"},
        {"running status ended by a meta",
         {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x10, 60, 0}, SmfRunning::EndedByMetaAndSysex,
         "d0 90 60 100, d0 FF 01:0, no status"},
        {"running status ended by a sysex",
         {0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x10, 60, 0}, SmfRunning::EndedByMetaAndSysex,
         "d0 90 60 100, d0 F0 00:1, no status"},
        {"a data byte before any status", {0x00, 0x3C, 0x40}, SmfRunning::KeptOverMetaAndSysex, "no status"},
        {"a delta time of five bytes", {0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100},
         SmfRunning::KeptOverMetaAndSysex, "delta too long"},
        {"a delta time cut", {0x00, 0xC0, 1, 0x81}, SmfRunning::KeptOverMetaAndSysex, "d0 C0 1, delta cut"},
        {"a delta time and no event", {0x00, 0xC0, 1, 0x10}, SmfRunning::KeptOverMetaAndSysex,
         "d0 C0 1, end after delta"},
        {"a message cut", {0x00, 0x90, 60}, SmfRunning::KeptOverMetaAndSysex, "event cut"},
        {"FF at the end", {0x00, 0xFF}, SmfRunning::KeptOverMetaAndSysex, "event cut"},
        {"a meta length cut", {0x00, 0xFF, 0x01, 0x81}, SmfRunning::KeptOverMetaAndSysex, "event cut"},
        {"a meta body past the end", {0x00, 0xFF, 0x01, 0x05, 'a'}, SmfRunning::KeptOverMetaAndSysex, "event cut"},
        {"a meta length of five bytes", {0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00},
         SmfRunning::KeptOverMetaAndSysex, "length too long"},
        {"a sysex of 2^28 bytes", {0x00, 0xF0, 0x81, 0x80, 0x80, 0x80, 0x00, 0xF7},
         SmfRunning::KeptOverMetaAndSysex, "length too long"},
        {"a sysex body past the end", {0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1, 2}, SmfRunning::KeptOverMetaAndSysex,
         "event cut"},
        {"a system common status", {0x00, 0xF2, 0x01, 0x02}, SmfRunning::KeptOverMetaAndSysex, "undefined"},
    };
    // Each case runs through Tokens on an exact copy, so a read past the body's end shows up under
    // the sanitizer.
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.body, c.rule), c.tokens) << c.what;
}

TEST(SmfTokens, StepsLeaveTheCursorWhereTheyFailed)
{
    const Bytes body = {0x00, 0x90, 60};
    SmfTrackTokens t(body.data(), body.data() + body.size(), SmfRunning::KeptOverMetaAndSysex);
    uint32_t delta = 1;
    // The one-byte delta leaves two bytes; status() then takes the 0x90, leaving one.
    ASSERT_EQ(t.delta(delta), VarLenRead::Ok);
    EXPECT_EQ(t.status(), 0x90);
    uint8_t data[2] = {};
    // A note-on needs two data bytes and only one is left, so the call fails without moving the
    // cursor.
    EXPECT_FALSE(t.channelData(0x90, data));
    EXPECT_EQ(t.left(), 1u) << "a message cut short takes nothing";
    // The byte left is a data byte (60), so status() answers with the running 0x90 without taking
    // it, and left() stays at 1.
    EXPECT_EQ(t.status(), 0x90) << "a data byte runs on the status";
    EXPECT_EQ(t.left(), 1u);
}

// What each exclusive event of a track is to the messages a synthesizer
// gets: a message in packets runs from an F0 event without its F7 to the F7
// event that ends in one; an F7 event outside a message is an escape.
TEST(SmfTokens, ExclusivePacketsRunFromAnOpenF0ToTheF7ThatEndsThem)
{
    struct Packet {
        uint8_t status;
        Bytes bytes;
        SmfPacket role;
        // role is what the tracker must call this event; open is whether a message stays
        // unfinished after it.
        bool open; // a message is open after it
    };
    const struct {
        const char* what;
        std::vector<Packet> track;
    } cases[] = {
        {"a whole message", {{0xF0, {0x41, 0xF7}, SmfPacket::Whole, false}}},
        {"packets",
         {{0xF0, {0x43, 0x10}, SmfPacket::First, true},
          {0xF7, {0x4C}, SmfPacket::Continued, true},
          {0xF7, {0x00, 0xF7}, SmfPacket::Last, false},
          {0xF7, {0xF8}, SmfPacket::Escape, false}}},
        {"escapes, one of a whole message",
         {{0xF7, {0xF0, 0x41, 0xF7}, SmfPacket::Escape, false}, {0xF7, {}, SmfPacket::Escape, false}}},
        {"an F0 of no byte opens a message",
         {{0xF0, {}, SmfPacket::First, true}, {0xF7, {}, SmfPacket::Continued, true},
          {0xF7, {0xF7}, SmfPacket::Last, false}}},
        {"an F0 while a message is open starts another",
         {{0xF0, {0x43}, SmfPacket::First, true}, {0xF0, {0x41, 0xF7}, SmfPacket::Whole, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tracker per case, since whether a message is open carries over from one event to
        // the next.
        SmfExclusivePackets packets;
        for (size_t i = 0; i < c.track.size(); ++i) {
            const Packet& p = c.track[i];
            // take gets the event's status and its body bytes and returns the event's role. An F7
            // is Continued or Last only while an F0 left a message open, and Last only when its
            // body ends in F7.
            EXPECT_EQ(packets.take(p.status, p.bytes.data(), static_cast<uint32_t>(p.bytes.size())), p.role)
                << "event " << i;
            EXPECT_EQ(packets.open(), p.open) << "event " << i;
        }
    }
}
