// The event template list and its file scorvexw.evt, and the event filter's
// decision which events a track event grid shows.
#include "apptest.h"

#include "app/model/eventfilter.h"
#include "app/model/templates.h"
#include "platform/cp932.h"
#include "testutil.h"

#include <gtest/gtest.h>


namespace {

using apptest::Bytes;

std::vector<std::string> Formats(const TTGDATA& d)
{
    std::vector<std::string> out;
    for (const TTONEGENERATOR* t = d.first; t; t = t->next)
        out.push_back(t->format);
    return out;
}

// A file as another program (or a hand) may have left it: a count of 3,
// format keys up to 5, another section and a comment line.
const char kFile[] =
    "; templates\r\n"
    "[Other]\r\n"
    "x=1\r\n"
    "[EVENTS]\r\n"
    "MSGS=3\r\n"
    "FMT1=9x\r\n"
    "NAME1=NoteOn\r\n"
    "CMNT1=note\r\n"
    "FMT2=Bx 07\r\n"
    "NAME2=Volume\r\n"
    "FMT3=FF 51\r\n"
    "NAME3=Tempo\r\n"
    "CMNT3=tempo\r\n"
    "FMT4=Cx\r\n"
    "FMT5=Dx\r\n";

TEST(EventTemplates, ReadDeleteAndSaveKeepTheKeysAboveTheCount)
{
    testutil::TempDir dir;
    testutil::WriteFile(dir.file(kTemplateFileName), kFile);
    TTGDATA data(dir.path() + "/");
    EXPECT_EQ(data.path, dir.file(kTemplateFileName));
    ASSERT_EQ(Formats(data), (std::vector<std::string>{"9x", "Bx 07", "FF 51"}));
    EXPECT_EQ(data.At(1)->name, "Volume");
    EXPECT_EQ(data.At(1)->comment, ""); // a missing key reads as empty

    data.Delete(1);
    ASSERT_TRUE(data.Save());
    EXPECT_EQ(testutil::ReadFile(data.path),
              "; templates\r\n"
              "[Other]\r\n"
              "x=1\r\n"
              "[EVENTS]\r\n"
              "MSGS=2\r\n"
              "FMT1=9x\r\n"
              "NAME1=NoteOn\r\n"
              "CMNT1=note\r\n"
              "FMT2=FF 51\r\n"
              "NAME2=Tempo\r\n"
              "FMT3=FF 51\r\n"
              "NAME3=Tempo\r\n"
              "CMNT3=tempo\r\n"
              "FMT4=Cx\r\n"
              "FMT5=Dx\r\n"
              "CMNT2=tempo\r\n"); // a key the file lacked goes to the section's end

    TTGDATA again(dir.path() + "/");
    EXPECT_EQ(Formats(again), (std::vector<std::string>{"9x", "FF 51"}));
}

TEST(EventTemplates, AMissingOrBrokenFileGivesWhatItCan)
{
    testutil::TempDir dir;
    TTGDATA missing(dir.path() + "/");
    EXPECT_EQ(missing.first, nullptr);

    // A count far beyond the keys present makes no more templates than the
    // section has keys.
    testutil::WriteFile(dir.file(kTemplateFileName), "[EVENTS]\r\nMSGS=2000000000\r\nFMT1=9x\r\n");
    TTGDATA huge(dir.path() + "/");
    EXPECT_EQ(huge.Count(), 2);
    EXPECT_EQ(huge.first->format, "9x");

    testutil::WriteFile(dir.file(kTemplateFileName), "[EVENTS]\r\nMSGS=-4\r\nFMT1=9x\r\n");
    EXPECT_EQ(TTGDATA(dir.path() + "/").Count(), 0);
}

TEST(EventTemplates, LongTextsAreCutAtACharacterBoundary)
{
    testutil::TempDir dir;
    const std::string a = platform::Utf8ToCp932("あ"); // two bytes
    std::string name = std::string(30, 'n') + a;       // 32 bytes: the last character does not fit
    std::string format = std::string(46, 'F') + a;     // 48 bytes
    std::string comment = std::string(47, 'c') + "d";
    testutil::WriteFile(dir.file(kTemplateFileName),
                        "[EVENTS]\r\nMSGS=1\r\nFMT1=" + format + "\r\nNAME1=" + name + "\r\nCMNT1=" + comment + "\r\n");
    TTGDATA data(dir.path() + "/");
    ASSERT_EQ(data.Count(), 1);
    EXPECT_EQ(data.first->name, std::string(30, 'n'));
    EXPECT_EQ(data.first->format, std::string(46, 'F'));
    EXPECT_EQ(data.first->comment, std::string(47, 'c'));

    // The setters cut the same way and keep line breaks out of the file.
    TTONEGENERATOR t;
    SetTemplateName(t, std::string(29, 'n') + a + "z");
    EXPECT_EQ(t.name, std::string(29, 'n') + a);
    SetTemplateComment(t, "two\r\nlines");
    EXPECT_EQ(t.comment, "two  lines");
}

TEST(EventTemplates, InsertAndDeleteByPosition)
{
    testutil::TempDir dir;
    TTGDATA data(dir.path() + "/");
    auto mark = [](TTONEGENERATOR* t, const char* f) { t->format = f; };
    mark(data.Insert(0), "B");     // into the empty list
    mark(data.Insert(0), "A");     // at the head
    mark(data.Insert(9), "D");     // beyond the end: appended
    mark(data.Insert(2), "C");     // in the middle
    mark(data.Insert(-1), "head"); // no position: the head
    EXPECT_EQ(Formats(data), (std::vector<std::string>{"head", "A", "B", "C", "D"}));

    data.Delete(-1);
    data.Delete(5);
    EXPECT_EQ(data.Count(), 5); // no template there: nothing goes
    data.Delete(0);
    data.Delete(3);
    data.Delete(1);
    EXPECT_EQ(Formats(data), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(data.At(2), nullptr);
}

TEST(EventTemplates, StatusKindsFindTheirFirstTemplate)
{
    testutil::TempDir dir;
    TTGDATA data(dir.path() + "/");
    for (const char* f : {"80", "9x", "93 3C", "B0 07", "F0 41", "FF 51", "FF 58"})
        data.Insert(data.Count())->format = f;
    struct Case {
        const char* kind;
        int expected;
    } cases[] = {
        {"8x", 0}, {"9x", 1}, {"Bx", 3}, {"F0", 4}, {"FF", 5}, {"Ax", -1}, {"Cx", -1},
        {"bx", -1}, // characters compare exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTemplateByStatus(data.first, c.kind[0], c.kind[1]), c.expected) << c.kind;
    EXPECT_EQ(FindTemplateByStatus(nullptr, '9', 'x'), -1);
}

TEST(EventFilterDecision, EachEventFallsUnderOneFlag)
{
    TSONG song;
    song.division = 480;
    struct Case {
        Bytes message;
        EventFilter::Kind kind;
    } cases[] = {
        {{0x80, 60, 0}, EventFilter::NoteOff},
        {{0x91, 60, 0}, EventFilter::NoteOff}, // velocity 0 ends a note
        {{0x91, 60, 1}, EventFilter::NoteOn},
        {{0xA0, 60, 9}, EventFilter::KeyPress},
        {{0xB0, 0, 1}, EventFilter::OtherControl}, // bank select
        {{0xB0, 32, 1}, EventFilter::OtherControl},
        {{0xB0, 5, 1}, EventFilter::OtherControl},
        {{0xB0, 6, 1}, EventFilter::DataEntry},
        {{0xB0, 38, 1}, EventFilter::DataEntry},
        {{0xB0, 7, 100}, EventFilter::Volume},
        {{0xB0, 10, 64}, EventFilter::Panpot},
        {{0xB0, 11, 64}, EventFilter::Expression},
        {{0xB0, 12, 64}, EventFilter::OtherControl},
        {{0xB0, 98, 1}, EventFilter::Nrpn},
        {{0xB0, 99, 1}, EventFilter::Nrpn},
        {{0xB0, 100, 1}, EventFilter::Rpn},
        {{0xB0, 101, 1}, EventFilter::Rpn},
        {{0xB0, 102, 1}, EventFilter::OtherControl},
        {{0xB0, 127, 1}, EventFilter::OtherControl},
        {{0xC0, 5}, EventFilter::Program},
        {{0xD0, 5}, EventFilter::ChPress},
        {{0xE0, 0, 64}, EventFilter::Pitch},
        {{0xF0, 0x02, 0x41, 0xF7}, EventFilter::Exclusive},
        {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, EventFilter::Meta},
        {{0xFF, 0x01, 0x01, 'a'}, EventFilter::Meta},
    };
    for (const Case& c : cases) {
        TTRACK* t = apptest::ReadMessages(song, {c.message});
        ASSERT_NE(t->events, nullptr);
        const TEVENT& e = *t->events;
        EXPECT_EQ(EventFilter::KindOf(e), c.kind) << "status " << int(c.message[0]) << " data " << int(c.message[1]);
        EventFilter f;
        EXPECT_TRUE(f.Shows(e));
        f.Set(c.kind, 1);
        EXPECT_FALSE(f.Shows(e));
        // Hiding any other kind leaves it shown.
        f.Clear();
        f.Set(c.kind == EventFilter::Meta ? EventFilter::NoteOn : EventFilter::Meta, 1);
        EXPECT_TRUE(f.Shows(e));
    }
    // The end of track is a meta event like any other.
    EXPECT_EQ(EventFilter::KindOf(*apptest::LastBeforeEnd(song.TrackAt(0))->next), EventFilter::Meta);
}

} // namespace
