// The music-file table: orders, lookup, locate, removal of missing files,
// and its XML data-packet file.
#include "musictable.h"
#include "tablexml.h"

#include "platform/cp932.h"
#include "platform/folders.h"
#include "testutil.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace tunecask;
using testutil::TempDir;

namespace {

// Sets only the five text fields a test names. Every other field, including the record number,
// keeps the value a fresh MusicRecord has, and title and comment are empty unless given.
MusicRecord Rec(const std::string& path, const std::string& filename, const std::string& ext,
                const std::string& title = {}, const std::string& comment = {})
{
    MusicRecord r;
    r.path = path;
    r.filename = filename;
    r.ext = ext;
    r.title = title;
    r.comment = comment;
    return r;
}

// Reads positions 0 to size()-1, so the list follows the table's current order, not record
// numbers. Joining folder and name lets a whole order be checked in one comparison.
std::vector<std::string> Names(const MusicTable& t)
{
    std::vector<std::string> v;
    for (size_t i = 0; i < t.size(); ++i)
        v.push_back(t.at(i).path + t.at(i).filename);
    return v;
}

// The trailing numbers are the record numbers append hands out, 1 to 5 in append order. Both
// folders hold a song.RCP and an alpha.mid, and Zed.mid starts with a capital, so each order has
// ties and case to decide.
MusicTable Sample()
{
    MusicTable t;
    t.append(Rec("/m/b/", "song.RCP", "RCP"));   // 1
    t.append(Rec("/m/a/", "Zed.mid", "MID"));    // 2
    t.append(Rec("/m/b/", "alpha.mid", "MID"));  // 3
    t.append(Rec("/m/a/", "song.RCP", "RCP"));   // 4
    t.append(Rec("/m/a/", "alpha.mid", "MID"));  // 5
    return t;
}

} // namespace

TEST(MusicTable, OrdersByTheFourIndexes)
{
    MusicTable t = Sample();
    // Before any setOrder the rows stay in append order, that is, by record number.
    EXPECT_EQ(Names(t), (std::vector<std::string>{"/m/b/song.RCP", "/m/a/Zed.mid", "/m/b/alpha.mid",
                                                  "/m/a/song.RCP", "/m/a/alpha.mid"}));
    // Within MID and /m/a/, alpha.mid comes before Zed.mid, so names are compared without case. In
    // plain byte order 'Z' (90) would sort before 'a' (97).
    t.setOrder(TableOrder::ExtUp); // ext, then folder, then name
    EXPECT_EQ(Names(t), (std::vector<std::string>{"/m/a/alpha.mid", "/m/a/Zed.mid", "/m/b/alpha.mid",
                                                  "/m/a/song.RCP", "/m/b/song.RCP"}));
    // Folder first, then name without case: in /m/a/ the names go alpha, song, Zed.
    t.setOrder(TableOrder::PathUp);
    EXPECT_EQ(Names(t), (std::vector<std::string>{"/m/a/alpha.mid", "/m/a/song.RCP", "/m/a/Zed.mid",
                                                  "/m/b/alpha.mid", "/m/b/song.RCP"}));
    // The two alpha.mid rows tie on name and fall back to record number. /m/b/alpha.mid is 3 and
    // /m/a/alpha.mid is 5, so /m/b/ comes first even though its folder sorts later.
    t.setOrder(TableOrder::FilenameUp); // name, then record number
    EXPECT_EQ(Names(t), (std::vector<std::string>{"/m/b/alpha.mid", "/m/a/alpha.mid", "/m/b/song.RCP",
                                                  "/m/a/song.RCP", "/m/a/Zed.mid"}));
    // Only the name is reversed. The song.RCP tie still goes 1 (/m/b/) before 4 (/m/a/).
    t.setOrder(TableOrder::FilenameDown); // name descending, record number ascending
    EXPECT_EQ(Names(t), (std::vector<std::string>{"/m/a/Zed.mid", "/m/b/song.RCP", "/m/a/song.RCP",
                                                  "/m/b/alpha.mid", "/m/a/alpha.mid"}));
    // Removing and updating keep the order.
    t.remove(4);
    // find returns a pointer into the table, so the record is copied before it is changed. update
    // then matches the copy to its row by record number.
    MusicRecord z = *t.find("/m/a/", "Zed.mid");
    z.filename = "aaa.mid";
    // After record 4 is removed and Zed.mid becomes aaa.mid, the FilenameDown order is rebuilt.
    // aaa.mid now sorts last, which shows update re-sorts rather than editing the row in place.
    ASSERT_TRUE(t.update(z));
    EXPECT_EQ(Names(t), (std::vector<std::string>{"/m/b/song.RCP", "/m/b/alpha.mid", "/m/a/alpha.mid",
                                                  "/m/a/aaa.mid"}));
    // Lookup by name follows the update, so the old name no longer resolves.
    EXPECT_EQ(t.find("/m/a/", "Zed.mid"), nullptr);
    // The rename kept record number 2.
    EXPECT_EQ(t.find("/m/a/", "aaa.mid")->index, 2);
}

TEST(MusicTable, FindsFilesExactlyAndNeverReusesRecordNumbers)
{
    MusicTable t = Sample();
    // find takes folder and name separately and needs both to match byte for byte.
    EXPECT_EQ(t.find("/m/a/", "alpha.mid")->index, 5);
    // Names differing in case are different files here.
    EXPECT_EQ(t.find("/m/a/", "ALPHA.MID"), nullptr);
    // The folder is compared with case as well.
    EXPECT_EQ(t.find("/m/A/", "alpha.mid"), nullptr);
    ASSERT_TRUE(t.remove(5));
    // A second remove of the same number finds nothing and returns false.
    EXPECT_FALSE(t.remove(5));
    EXPECT_EQ(t.find("/m/a/", "alpha.mid"), nullptr);
    // After record 5 is removed the next append gets 6, not 5. Numbers keep counting from the
    // highest ever given.
    EXPECT_EQ(t.append(Rec("/m/c/", "new.mid", "MID")), 6);
    // Restoring keeps stored numbers and renumbers missing or taken ones.
    EXPECT_EQ(t.restore([] { MusicRecord r = Rec("/x/", "a", "A"); r.index = 40; return r; }()), 40);
    // 40 is already taken, so this record gets the next free number, 41.
    EXPECT_EQ(t.restore([] { MusicRecord r = Rec("/x/", "b", "B"); r.index = 40; return r; }()), 41);
    // Rec leaves the number at its default, which restore treats as missing and numbers after 41.
    EXPECT_EQ(t.restore(Rec("/x/", "c", "C")), 42);
    // nextIndex stays one past the highest number handed out: 42 + 1.
    EXPECT_EQ(t.nextIndex(), 43);
}

TEST(MusicTable, LocateSearchesOnwardWrapsAndComesBackToTheStart)
{
    MusicTable t;
    t.append(Rec("/m/", "one.mid", "MID", "Etude"));
    t.append(Rec("/m/", "two.mid", "MID", "Piano Sonata"));
    t.append(Rec("/m/", "three.mid", "MID", "Waltz", "played at the PIANO recital"));
    t.append(Rec("/m/ピアノ/", "four.mid", "MID", "ソナタ"));
    t.append(Rec("/m/", "five.mid", "MID", "Nocturne"));

    // Positions 0 to 4 follow append order. The search skips the start (0) and matches "Piano
    // Sonata" at 1 without regard to case.
    EXPECT_EQ(LocateNext(t, 0, QStringLiteral("PIANO")), 1u);
    EXPECT_EQ(LocateNext(t, 1, QStringLiteral("piano")), 2u) << "the comment is searched";
    // From 2, positions 3 and 4 hold no "piano" in Latin letters. The search wraps to 0, which
    // fails, and then 1, which matches.
    EXPECT_EQ(LocateNext(t, 2, QStringLiteral("Piano")), 1u) << "wraps from the last record to the first";
    EXPECT_EQ(LocateNext(t, 4, QStringLiteral("one.MID")), 0u) << "file names are searched";
    EXPECT_EQ(LocateNext(t, 0, QString::fromUtf8("ピアノ")), 3u) << "folders are searched";
    // When nothing matches, the start position comes back rather than an empty result.
    EXPECT_EQ(LocateNext(t, 2, QStringLiteral("Rondo")), 2u) << "nothing found: the start stays";
    // Position 1 holds the only "Sonata" in Latin letters. Starting there, the search goes all the
    // way round and returns 1, the same answer as finding nothing.
    EXPECT_EQ(LocateNext(t, 1, QStringLiteral("Sonata")), 1u) << "the start itself is never a match";
    // Only an empty table gives no position at all.
    EXPECT_EQ(LocateNext(MusicTable{}, 0, QStringLiteral("x")), std::nullopt);
}

TEST(MusicTable, RemovesRecordsOfMissingFilesAndListsThem)
{
    TempDir dir;
    // The trailing slash matches how records hold their folder, so path + filename is the full
    // name.
    std::string p = dir.path() + "/";
    for (const char* n : {"a.mid", "b.mid", "c.mid", "d.mid"})
        testutil::WriteFile(p + n, "x");
    ::mkdir((p + "folder.mid").c_str(), 0777);
    MusicTable t;
    for (const char* n : {"a.mid", "b.mid", "c.mid", "d.mid", "folder.mid"})
        t.append(Rec(p, n, "MID"));
    std::remove((p + "b.mid").c_str());
    std::remove((p + "d.mid").c_str());

    // Returns the full name of each record it dropped, in table order.
    std::vector<std::string> gone = RemoveMissingFiles(t);
    // folder.mid is listed with the deleted files: being present is not enough, it must be a
    // regular file.
    EXPECT_EQ(gone, (std::vector<std::string>{p + "b.mid", p + "d.mid", p + "folder.mid"}));
    EXPECT_EQ(Names(t), (std::vector<std::string>{p + "a.mid", p + "c.mid"}));
    // The message is "Delete", a blank line, then each name ending in a newline.
    EXPECT_EQ(DeleteMessage({p + "b.mid", p + "d.mid"}), "Delete\n\n" + p + "b.mid\n" + p + "d.mid\n");
    // A second pass finds nothing more to drop and returns an empty list.
    EXPECT_TRUE(RemoveMissingFiles(t).empty());
}

TEST(TableXml, WritesTheDataPacketForm)
{
    MusicTable t;
    // The name and title hold &, quotes and < and the comment holds a newline, all of which must
    // be escaped inside an XML attribute.
    MusicRecord r = Rec("/songs/", "a&b.mid", "MID", "Title \"quoted\" <x>", "note\nline");
    r.key = "F#";
    r.numerator = 6;
    r.denominator = 8;
    r.tempo = 132;
    t.append(r);
    t.append(Rec("/songs/", "b.mid", "MID"));
    // Record 2 is gone before writing, so only two rows are expected, while the counter below
    // still reads 4.
    t.remove(2); // only current data is stored
    MusicRecord damaged = Rec("/songs/", "cut.mid", "MID", "Cut");
    damaged.unread = "This MIDI file is damaged: track 0 runs past the end of the file";
    t.append(damaged);

    QByteArray xml = TableToXml(t);
    QXmlStreamReader rd(xml);
    // Gathers every element except FIELD, ROW and PARAMS, which gives the packet's skeleton from
    // the root down.
    std::vector<std::string> path; // element names from the root
    std::vector<std::string> fields;
    std::vector<QXmlStreamAttributes> rows;
    QString autoinc;
    while (!rd.atEnd()) {
        rd.readNext();
        if (rd.isStartElement()) {
            std::string name = rd.name().toString().toStdString();
            if (name == "FIELD")
                fields.push_back(rd.attributes().value("attrname").toString().toStdString() + ":" +
                                 rd.attributes().value("fieldtype").toString().toStdString() + ":" +
                                 rd.attributes().value("WIDTH").toString().toStdString());
            else if (name == "ROW")
                rows.push_back(rd.attributes());
            else if (name == "PARAMS")
                autoinc = rd.attributes().value("AUTOINCVALUE").toString();
            else
                path.push_back(name);
        }
    }
    // The reader reports an error for XML that is not well formed, so the escaping above is
    // checked here first.
    ASSERT_FALSE(rd.hasError()) << rd.errorString().toStdString();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << xml.left(80).data();
    EXPECT_EQ(path, (std::vector<std::string>{"DATAPACKET", "METADATA", "FIELDS", "ROWDATA"}));
    // Each field is written as name:type:width. Integer fields carry no WIDTH, so their third part
    // is empty.
    EXPECT_EQ(fields, (std::vector<std::string>{"index:i4:", "filename:string:255", "path:string:255",
                                                "ext:string:3", "title:string:255", "key:string:4",
                                                "rhythm_numerator:i2:", "rhythm_denominator:i2:", "tempo:i2:",
                                                "comment:string:255", "unread:string:255"}));
    // Records 1 to 3 were handed out, so the next number is 4 even though only 1 and 3 are
    // written.
    EXPECT_EQ(autoinc, "4");
    ASSERT_EQ(rows.size(), 2u);
    // The verdict of the last scan stands with a row that has one; a row
    // of a file read whole has the attributes it had before there was one.
    EXPECT_FALSE(rows[0].hasAttribute("unread"));
    // Eleven fields minus unread: a row read whole leaves that attribute out.
    EXPECT_EQ(rows[0].size(), 10);
    EXPECT_EQ(rows[1].value("unread"), QStringLiteral("This MIDI file is damaged: track 0 runs past the end of the file"));
    EXPECT_EQ(rows[0].value("index"), QStringLiteral("1"));
    EXPECT_EQ(rows[0].value("filename"), QStringLiteral("a&b.mid"));
    // The reader has undone the escaping, so the stored text equals what was set.
    EXPECT_EQ(rows[0].value("title"), QStringLiteral("Title \"quoted\" <x>"));
    EXPECT_EQ(rows[0].value("comment"), QStringLiteral("note\nline"));
    EXPECT_EQ(rows[0].value("key"), QStringLiteral("F#"));
    EXPECT_EQ(rows[0].value("rhythm_numerator"), QStringLiteral("6"));
    EXPECT_EQ(rows[0].value("rhythm_denominator"), QStringLiteral("8"));
    EXPECT_EQ(rows[0].value("tempo"), QStringLiteral("132"));
}

TEST(TableXml, SavesAtomicallyAndReloadsEveryField)
{
    TempDir dir;
    std::string file = dir.file("tunecask.xml");
    MusicTable t;
    // Non-ASCII folder, name and title, and a comment with & and <b>, must survive the round trip
    // unchanged.
    MusicRecord a = Rec(dir.path() + "/曲/", "ピアノ.mid", "MID", "ピアノ・ソナタ 第8番", "好きな曲 & <b>");
    a.key = "Cm";
    a.numerator = 3;
    a.denominator = 4;
    a.tempo = 72;
    t.append(a);
    // A control character typed into a comment cannot break the file.
    MusicRecord longName = Rec("/x/", std::string(300, 'n') + ".mid", "MID", "", std::string("bell\x07") + "end");
    longName.unread = "cannot be opened: Permission denied";
    t.append(longName);
    t.append(Rec("/y/", "gone.mid", "MID"));
    t.remove(3);

    std::string error;
    ASSERT_TRUE(SaveTableFile(file, t, &error)) << error;
    MusicTable back;
    ASSERT_EQ(LoadTableFile(file, back, &error), LoadResult::Loaded) << error;
    ASSERT_EQ(back.size(), 2u);
    // Record 1 compares equal field by field after a save and load.
    EXPECT_EQ(*back.byIndex(1), *t.byIndex(1));
    EXPECT_EQ(back.byIndex(2)->filename, std::string(300, 'n') + ".mid") << "names are kept whole";
    // The bell comes back as U+FFFD, whose UTF-8 form is EF BF BD, and the text around it is kept.
    EXPECT_EQ(back.byIndex(2)->comment, "bell\xEF\xBF\xBD" "end");
    EXPECT_EQ(back.byIndex(2)->unread, "cannot be opened: Permission denied");
    // The saved counter was 4, since record 3 was handed out before its removal, and loading
    // restores it.
    EXPECT_EQ(back.append(Rec("/z/", "new.mid", "MID")), 4) << "a deleted record's number is not given again";

}

// A save that fails says why and leaves the old file as it was, with no
// temporary file beside it: a folder that may not be written (whoever runs
// the tests), a disk that fills up during the write, and a file standing
// where the folder must be.
TEST(TableXml, AFailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const std::string file = dir.file("tunecask.xml");
    MusicTable old;
    old.append(Rec("/a/", "old.mid", "MID", "Old"));
    std::string error;
    ASSERT_TRUE(SaveTableFile(file, old, &error)) << error;
    const std::string before = testutil::ReadFile(file);
    // Two hundred extra rows with 100-character titles make the new file far larger than the old
    // one. The size limit below depends on that.
    MusicTable bigger = old;
    for (int i = 0; i < 200; ++i)
        bigger.append(Rec("/b/", "song" + std::to_string(i) + ".mid", "MID", std::string(100, 't')));
    // After each failed save this must be 1, the old table file alone, with no temporary file left
    // behind.
    auto entries = [&] {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
            ++n;
        return n;
    };

    // Read and enter only. The rights drop below also refuses a runner who could otherwise write
    // anyway.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    {
        testutil::WithoutFileRights rights;
        ASSERT_TRUE(rights.active()) << "the rights to write any folder could not be dropped";
        error.clear();
        EXPECT_FALSE(SaveTableFile(file, bigger, &error));
        // The reason names the folder that could not be written.
        EXPECT_NE(error.find(dir.path()), std::string::npos) << error;
    }
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(testutil::ReadFile(file), before);
    EXPECT_EQ(entries(), 1u);

    // The limit sits 64 bytes above the old file, so the larger write runs out of room. The lambda
    // is true only if the save failed and gave a reason, which the test expects back as status 0.
    const int status = testutil::WithFileSizeLimit(static_cast<rlim_t>(before.size() + 64), [&] {
        std::string why;
        return !SaveTableFile(file, bigger, &why) && !why.empty();
    });
    EXPECT_EQ(status, 0) << "the save on a full disk did not report its failure";
    EXPECT_EQ(testutil::ReadFile(file), before);
    EXPECT_EQ(entries(), 1u);

    // A regular file standing where the save needs a folder.
    testutil::WriteFile(dir.file("settings"), "a file, not a folder");
    error.clear();
    EXPECT_FALSE(SaveTableFile(dir.file("settings/tunecask.xml"), bigger, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testutil::ReadFile(dir.file("settings")), "a file, not a folder");
}

TEST(TableXml, ReadsMissingBrokenAndOlderFiles)
{
    TempDir dir;
    // The table holds a record beforehand, so each load is seen to empty it.
    MusicTable t;
    t.append(Rec("/a/", "left.mid", "MID"));
    std::string error;
    EXPECT_EQ(LoadTableFile(dir.file("none.xml"), t, &error), LoadResult::Missing);
    EXPECT_TRUE(t.empty());

    // What is no regular file is not opened: a FIFO would wait for a
    // writer for ever, a folder holds no table.
    std::filesystem::create_directory(dir.file("folder.xml"));
    testutil::Fifo fifo(dir.file("fifo.xml"));
    ASSERT_TRUE(fifo.made());
    for (const std::string& path : {dir.file("fifo.xml"), dir.file("folder.xml")}) {
        // The record is added again on each pass so that emptying is checked for both the FIFO and
        // the folder.
        t.append(Rec("/a/", "left.mid", "MID"));
        error.clear();
        EXPECT_EQ(LoadTableFile(path, t, &error), LoadResult::NotAFile) << path;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_TRUE(t.empty());
    }
    // Opening the FIFO for reading would block with no writer, so it must never have been opened.
    EXPECT_FALSE(fifo.opened());

    struct Case {
        const char* name;
        std::string text;
    } broken[] = {
        {"cut", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA></METADATA><ROWDATA><ROW index=\"1\""},
        {"other", "<?xml version=\"1.0\"?><html><body/></html>"},
        {"empty", ""},
        {"no rows", "<DATAPACKET Version=\"2.0\"><METADATA/></DATAPACKET>"},
    };
    // A cut-off packet, another root element, an empty file and a packet with no ROWDATA all give
    // Failed with a reason, and the table ends empty.
    for (const Case& c : broken) {
        testutil::WriteFile(dir.file("t.xml"), c.text);
        error.clear();
        EXPECT_EQ(LoadTableFile(dir.file("t.xml"), t, &error), LoadResult::Failed) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(t.empty()) << c.name;
    }

    // A packet in the older form: CP932 text (whatever the declaration
    // says), fields in another order, attributes left out for empty fields,
    // and numbers out of their range.
    std::string old = "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                      "<FIELD attrname=\"index\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
                      "</FIELDS><PARAMS AUTOINCVALUE=\"20\" LCID=\"1041\"/></METADATA><ROWDATA>"
                      "<ROW index=\"7\" path=\"/old/\" filename=\"x.mid\" title=\"" +
                      platform::Utf8ToCp932("練習曲") +
                      "\" tempo=\"99999\" rhythm_numerator=\"abc\"/>"
                      "<ROW filename=\"y.mid\" path=\"/old/\"/></ROWDATA></DATAPACKET>";
    testutil::WriteFile(dir.file("old.xml"), old);
    ASSERT_EQ(LoadTableFile(dir.file("old.xml"), t, &error), LoadResult::Loaded) << error;
    ASSERT_EQ(t.size(), 2u);
    const MusicRecord* x = t.byIndex(7);
    ASSERT_NE(x, nullptr);
    // The title bytes are read as CP932 even though the declaration says Shift_JIS.
    EXPECT_EQ(x->title, "練習曲");
    // 99999 is out of range for an i2 field and is clamped to 32767, the largest 16-bit signed
    // value.
    EXPECT_EQ(x->tempo, 32767);
    // Text that is no number reads as 0.
    EXPECT_EQ(x->numerator, 0);
    EXPECT_EQ(x->comment, "");
    EXPECT_EQ(x->unread, "") << "a row of the older form was read whole";
    // A row without a number gets one past the highest seen so far, 7, rather than the PARAMS
    // value.
    EXPECT_EQ(t.find("/old/", "y.mid")->index, 8);
    // The counter comes from AUTOINCVALUE, 20, which is above 9, the number after the loaded rows.
    EXPECT_EQ(t.nextIndex(), 20);
}

TEST(TableXml, BrokenFilesAreSetAsideNotOverwritten)
{
    TempDir dir;
    std::string file = dir.file("tunecask.xml");
    testutil::WriteFile(file, "<DATAPACKET><ROWDATA><ROW");
    // Returns the new name, or an empty string if the file could not be moved.
    std::string kept = SetAsideBrokenFile(file);
    ASSERT_FALSE(kept.empty());
    // The broken file is moved, not copied, so the name is free for a new table.
    EXPECT_FALSE(platform::FileExists(file));
    EXPECT_EQ(testutil::ReadFile(kept), "<DATAPACKET><ROWDATA><ROW");
    // dir.path().size() + 10 covers the folder plus "/tunecask.", so the kept file stays in the
    // same folder under the same stem.
    EXPECT_EQ(kept.substr(0, dir.path().size() + 10), dir.path() + "/tunecask.");
    EXPECT_EQ(kept.substr(kept.size() - 4), ".xml");
    // A second broken file in the same second gets a name of its own.
    testutil::WriteFile(file, "second");
    std::string kept2 = SetAsideBrokenFile(file);
    ASSERT_FALSE(kept2.empty());
    EXPECT_NE(kept2, kept);
    // The second move leaves the first kept file untouched.
    EXPECT_EQ(testutil::ReadFile(kept), "<DATAPACKET><ROWDATA><ROW");
    EXPECT_EQ(testutil::ReadFile(kept2), "second");
}
