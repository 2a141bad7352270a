/*
 * Exercises the file helpers against real files in a scratch folder from testutil::TempDir:
 * whole-file reads, reads and writes at byte offsets, handle-based opens, seeks and closes,
 * extension replacement and zeroed allocation. Each failure is checked as its own value (nullptr
 * or -1), so callers can tell it from success. Buffers from ReadWholeFile and AllocZeroed are
 * released with FreeBlock. A FIFO, a folder and /dev/zero must be refused before any read starts.
 */
#include "common/filehelp.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace common;

TEST(FileHelpers, ReadWholeFile)
{
    testutil::TempDir dir;
    // Seeded with 99 so the check below proves that a failed read writes 0 into size rather than
    // leaving it alone.
    size_t size = 99;
    EXPECT_EQ(ReadWholeFile(dir.file("missing").c_str(), &size), nullptr);
    EXPECT_EQ(size, 0u);

    testutil::WriteFile(dir.file("empty"), "");
    EXPECT_EQ(ReadWholeFile(dir.file("empty").c_str()), nullptr);

    EXPECT_EQ(ReadWholeFile(dir.path().c_str()), nullptr); // a folder is no file

    // Eight bytes with embedded NULs, so the size out-parameter, not strlen, gives the length; the
    // buffer holds one byte more for the terminator.
    const std::string data("MThd\0\0\0\x06", 8);
    testutil::WriteFile(dir.file("song.mid"), data);
    char* buf = ReadWholeFile(dir.file("song.mid").c_str(), &size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::string(buf, size), data);
    EXPECT_EQ(buf[8], 0); // the terminating NUL
    FreeBlock(buf);
}

TEST(FileHelpers, ShortReadsAreFailuresAndLeaveNoStaleBytes)
{
    testutil::TempDir dir;
    const std::string path = dir.file("f");
    testutil::WriteFile(path, "0123456789");

    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(ReadFileAt(path.c_str(), 6, buf, 8), -1); // only 4 bytes there
    // The buffer was filled with 'x' first: the 4 bytes present at offset 6 are copied and the
    // other 4 zeroed, yet the call still reports -1.
    EXPECT_EQ(std::string(buf, 8), std::string("6789\0\0\0\0", 8));
    EXPECT_EQ(ReadFileAt(path.c_str(), 2, buf, 8), 0);
    EXPECT_EQ(std::string(buf, 8), "23456789");
    EXPECT_EQ(ReadFileAt(path.c_str(), 50, buf, 1), -1); // past the end
    EXPECT_EQ(ReadFileAt(dir.file("missing").c_str(), 0, buf, 1), -1);

    int h = OpenFileRead(path.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(ReadAtUpTo(h, 6, buf, 8), 4); // windowed readers see the count
    // Offset 10 is exactly the end of the 10-byte file, so nothing is read and 0 is returned, not
    // -1.
    EXPECT_EQ(ReadAtUpTo(h, 10, buf, 8), 0);
    EXPECT_EQ(SeekFile(h, -1), -1);
    EXPECT_EQ(CloseFile(h), 0);
    EXPECT_EQ(CloseFile(-1), -1);
}

TEST(FileHelpers, OnlyRegularFilesAreOpenedForReading)
{
    testutil::TempDir dir;
    testutil::Fifo fifo(dir.file("fifo"));
    ASSERT_TRUE(fifo.made());
    // Each answers at once; a FIFO no one writes to would otherwise hold
    // the reader for ever.
    for (const std::string& path : {fifo.path(), dir.path(), std::string("/dev/zero")}) {
        // All three calls must refuse: a -1 handle, a nullptr buffer with size reset from 7 to 0,
        // and a -1 size.
        EXPECT_EQ(OpenFileRead(path.c_str()), -1) << path;
        size_t size = 7;
        EXPECT_EQ(ReadWholeFile(path.c_str(), &size), nullptr) << path;
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(FileSize(path.c_str()), -1) << path;
    }
}

TEST(FileHelpers, WritingAtOffsetsAppendsAndNeverTruncates)
{
    testutil::TempDir dir;
    const std::string path = dir.file("f");
    EXPECT_EQ(WriteFileAt(path.c_str(), -1, "abc", 3), 0); // a missing file is created
    EXPECT_EQ(WriteFileAt(path.c_str(), -1, "def", 3), 0); // -1 appends
    EXPECT_EQ(testutil::ReadFile(path), "abcdef");
    EXPECT_EQ(WriteFileAt(path.c_str(), 0, "XY", 2), 0); // overwrites the start, keeps the tail
    EXPECT_EQ(testutil::ReadFile(path), "XYcdef");
    EXPECT_EQ(FileSize(path.c_str()), 6);

    int h = OpenOrCreateFile(path.c_str()); // an existing file keeps its length
    ASSERT_GE(h, 0);
    EXPECT_EQ(CloseFile(h), 0);
    EXPECT_EQ(FileSize(path.c_str()), 6);
    EXPECT_EQ(FileSize(dir.file("missing").c_str()), -1);

    EXPECT_EQ(WriteFileAt(dir.file("no/such/folder").c_str(), 0, "a", 1), -1);
    EXPECT_EQ(WriteAt(-1, 0, "a", 1), -1);
}

TEST(FileHelpers, ReplaceExtension)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* out;
        int result;
    } cases[] = {
        {"/music/song.mid", "txt", "/music/song.txt", 15},
        {"/music/song.midi", "txt", "/music/song.mtxt", 16},
        {"a.MID", "TXT", "a.TXT", 5},
        {"abc", "txt", "txt", 3},
        {"ab", "txt", "ab", -1},   // too short: refused, unchanged
        {"song.mid", "tx", "song.mid", -1},
    };
    // The last three characters are replaced whatever they are, so "/music/song.midi" becomes
    // "/music/song.mtxt"; the result is the new length (15 for "/music/song.mid"). A path shorter
    // than 3 or an extension not of 3 is refused with -1 and the text untouched, and the
    // std::string form returns the same text.
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.path);
        EXPECT_EQ(ReplaceExtension(buf, c.ext), c.result) << c.path;
        EXPECT_STREQ(buf, c.out) << c.path;
        EXPECT_EQ(ReplaceExtension(std::string(c.path), c.ext), c.out) << c.path;
    }
}

TEST(FileHelpers, AllocZeroed)
{
    // Even a request for 0 bytes yields a block whose first byte can be read and is 0.
    auto* p = static_cast<unsigned char*>(AllocZeroed(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    FreeBlock(p);
    auto* q = static_cast<unsigned char*>(AllocZeroed(4096));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(q[i], 0);
    FreeBlock(q);
    FreeBlock(nullptr);
}
