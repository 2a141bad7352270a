// Exclusive expansion, placeholders and checksums.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tonepad/model/exclusive.h"
#include "tonepad/model/model.h"

using namespace tonepad;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds an event of the given kind at step 48 with its two values, so each test can tell whether
// expansion moved the step to zero or left the event as it was.
SeqEvent Command(uint8_t kind, uint16_t v1, uint8_t v2)
{
    SeqEvent e;
    e.setKind(kind);
    e.setStep(48);
    e.setValue1(v1);
    e.setValue2(v2);
    return e;
}

} // namespace

TEST(TonepadExclusive, DeviceCommandsExpandWithTheChannel)
{
    struct Case {
        uint8_t kind;
        uint16_t v1;
        Bytes attached; // on channel 3, second value 9
    };
    // Each row starts with the two values, v1 and the second value 9. For 0xC1 the v1 is split
    // over two bytes: 200 gives 0x01 then 0x48 (1 × 128 + 72), and 100 gives 0x00 then 0x64. For
    // 0xC5 the value 0x75 appears as 0x05 then 0x07, where 30 keeps the 0x80 placeholder.
    const Case cases[] = {
        {0xC0, 5, {5, 9, 0x43, 0x13, 0x08, 0x80, 0x81, 0xF7}},
        {0xC1, 200, {200, 9, 0x43, 0x13, 0x01, 0x48, 0x81, 0xF7}},
        {0xC1, 100, {100, 9, 0x43, 0x13, 0x00, 0x64, 0x81, 0xF7}},
        {0xC3, 1, {1, 9, 0x43, 0x13, 0x11, 0x80, 0x81, 0xF7}},
        {0xC5, 30, {30, 9, 0x43, 0x13, 0x15, 0x80, 0x81, 0xF7}},
        {0xC5, 0x75, {0x75, 9, 0x43, 0x13, 0x15, 0x05, 0x07, 0x81, 0xF7}},
        {0xCA, 2, {2, 9, 0x43, 0x13, 0x10, 0x7B, 0x80, 0x81, 0xF7}},
        {0xCB, 2, {2, 9, 0x43, 0x13, 0x10, 0x7C, 0x80, 0x81, 0xF7}},
        {0xCF, 2, {2, 9, 0x43, 0x13, 0x1A, 0x80, 0x81, 0xF7}},
        {0xDC, 7, {7, 9, 0x41, 0x32, 0x13, 0x80, 0x81, 0xF7}},
    };
    Model m;
    m.ClearSong(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Expansion turns the command into a track exclusive at step zero whose bytes live in the
        // model's attachment, read back through AttachedBytes.
        SeqEvent out = m.ExpandExclusive(3, m.TrackByIndex(0), Command(c.kind, c.v1, 9));
        EXPECT_EQ(out.kind(), kKindTrackExclusive);
        EXPECT_EQ(out.step(), 0u);
        ASSERT_NE(m.AttachedBytes(out), nullptr);
        EXPECT_EQ(*m.AttachedBytes(out), c.attached);
    }
    // Kinds without a template and every other event come back unchanged.
    for (uint8_t kind : {0xC4, 0xC6, 0xD0, 0xDB, 0xEB, 0x98, 0x40}) {
        // These kinds have no template, so the whole event, step 48 included, must compare equal
        // to what went in.
        SeqEvent e = Command(kind, 1, 2);
        EXPECT_EQ(m.ExpandExclusive(3, m.TrackByIndex(0), e), e) << static_cast<int>(kind);
    }
}

TEST(TonepadExclusive, UserExclusiveFillsItsPlaceholders)
{
    Model m;
    m.ClearSong(1);
    // The message holds the placeholders 0x83 (checksum start), 0x80 and 0x81 (first and second
    // value) and 0x84 (checksum), as BodiesAndChecksums shows them replaced.
    const uint8_t data[] = {0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x80, 0x81, 0x84, 0xF7};
    UserExclusive& u = m.song.userExclusives[2];
    // Filling the slot with 0xF7 first makes every byte past the copied message an end byte, which
    // the check on index 29 relies on.
    std::memset(u.data, 0xF7, sizeof u.data);
    std::memcpy(u.data, data, sizeof data);

    // Kind 0x92 takes its bytes from slot 2 of song.userExclusives, filled above. The attached
    // copy keeps the placeholders as they are, and only ExclusiveBody fills them in.
    SeqEvent out = m.ExpandExclusive(3, m.TrackByIndex(0), Command(0x92, 0x11, 0x22));
    ASSERT_EQ(out.kind(), kKindTrackExclusive);
    const Bytes* attached = m.AttachedBytes(out);
    ASSERT_NE(attached, nullptr);
    ASSERT_EQ(attached->size(), 30u);
    EXPECT_EQ((*attached)[0], 0x11);
    EXPECT_EQ((*attached)[1], 0x22);
    EXPECT_EQ(Bytes(attached->begin() + 2, attached->begin() + 12), Bytes(data, data + sizeof data));
    EXPECT_EQ((*attached)[29], 0xF7);
    // After 0x83 the sum is 0x40 + 0x11 + 0x22 = 115: checksum 13.
    EXPECT_EQ(ExclusiveBody(*attached, 3), (Bytes{0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x22, 0x0D, 0xF7}));

    // The next expansion overwrites the one buffer; a song clear does not
    // break it.
    m.ExpandExclusive(0, m.TrackByIndex(0), Command(0xC0, 1, 1));
    // out still names the one shared buffer, so after the 0xC0 expansion its index 2 reads the
    // 0x43 of that template instead of the user message.
    EXPECT_EQ((*m.AttachedBytes(out))[2], 0x43);
    m.ClearSong(1);
    // After ClearSong the buffer must still be usable, so a new expansion attaches bytes again.
    SeqEvent again = m.ExpandExclusive(0, m.TrackByIndex(0), Command(0xC2, 1, 1));
    ASSERT_NE(m.AttachedBytes(again), nullptr);
    EXPECT_EQ((*m.AttachedBytes(again))[4], 0x04);
}

TEST(TonepadExclusive, BodiesAndChecksums)
{
    struct Case {
        const char* name;
        Bytes attached;
        Bytes body; // on channel 5
    };
    const Case cases[] = {
        {"checksum after its start", {1, 2, 0x83, 0x41, 0x10, 0x84, 0xF7}, {0x41, 0x10, 0x2F, 0xF7}},
        {"a sum of a multiple of 128", {1, 2, 0x83, 0x40, 0x40, 0x84, 0xF7}, {0x40, 0x40, 0x00, 0xF7}},
        {"checksum of everything written", {0, 0, 0x10, 0x20, 0x84, 0xF7}, {0x10, 0x20, 0x50, 0xF7}},
        {"values and channel", {0x11, 0x22, 0x80, 0x81, 0x82, 0xF7}, {0x11, 0x22, 0x05, 0xF7}},
        {"F8 ends without an F7", {0, 0, 0x41, 0xF8, 0x99}, {0x41}},
        {"bytes after the F7 are not written", {0, 0, 0x41, 0xF7, 0x42}, {0x41, 0xF7}},
        {"an unclosed body gets its F7", {0, 0, 0x41, 0x42}, {0x41, 0x42, 0xF7}},
        {"nothing attached", {}, {0xF7}},
    };
    // Bodies skip the two values at the front and end at the first 0xF7 or 0xF8, and 0x82 writes
    // the channel. A checksum is 128 minus the sum mod 128: 0x41 + 0x10 = 81 gives 47 = 0x2F, and
    // 128 gives 0. Without 0x83 the sum runs from the body's start, so 0x10 + 0x20 = 48 gives 80 =
    // 0x50.
    for (const Case& c : cases)
        EXPECT_EQ(ExclusiveBody(c.attached, 5), c.body) << c.name;
}

TEST(TonepadExclusive, TrackTemplateAndItsChecksum)
{
    Model m;
    m.ClearSong(1);
    TrackRecord* t = m.TrackByIndex(0);
    // Device and address commands only change the track's stored template and return nothing to
    // send.
    EXPECT_TRUE(TemplateExclusiveCommand(*t, Command(kKindTemplateDevice, 0x10, 0x42)).empty());
    EXPECT_TRUE(TemplateExclusiveCommand(*t, Command(kKindTemplateAddress, 0x40, 0x00)).empty());
    // 0x40 + 0x00 + 0x7F + 0x00 = 191; 191 mod 128 = 63; 128 - 63 = 0x41.
    EXPECT_EQ(TemplateExclusiveCommand(*t, Command(kKindTemplateSend, 0x7F, 0x00)),
              (Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));
    // The template keeps the address: the next parameter reuses it.
    TemplateExclusiveCommand(*t, Command(kKindTemplateAddress, 0x40, 0x01));
    // 0x40 + 0x01 + 0x3F + 0x00 = 128, a multiple of 128, so the checksum byte is 0x00.
    EXPECT_EQ(TemplateExclusiveCommand(*t, Command(kKindTemplateSend, 0x3F, 0x00)),
              (Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x3F, 0x00, 0x00, 0xF7}));
    // A kind outside the template commands returns an empty message.
    EXPECT_TRUE(TemplateExclusiveCommand(*t, Command(0xEB, 1, 1)).empty());
    // A cleared track starts from the default template.
    m.ClearTrack(*t);
    EXPECT_EQ(Bytes(t->exclusiveTemplate, t->exclusiveTemplate + 11),
              (Bytes{0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x00, 0x00, 0x00, 0xF7}));
}
