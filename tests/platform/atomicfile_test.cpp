/*
 * Tests of the atomic file writer: a target is replaced only when commit succeeds, while an
 * abandoned or failed write keeps the old contents and leaves no temporary file beside it. The
 * replaced file's permission bits are kept, and a folder, FIFO or link to a folder at the target's
 * name is refused with a reason that names it. Each test works in its own TempDir, and filesIn
 * counts the folder's entries to show that nothing extra stayed behind.
 */
#include "platform/atomicfile.h"
#include "platform/profile.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts every entry directly in dir, whatever its type, without descending; the tests compare
// this with what they created themselves.
size_t filesIn(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

} // namespace

TEST(AtomicFile, ReplacesTheTargetOnlyOnCommit)
{
    testutil::TempDir dir;
    const std::string path = dir.file("song.mid");
    testutil::WriteFile(path, "old");
    {
        platform::AtomicFile f;
        ASSERT_TRUE(f.open(path));
        ASSERT_TRUE(f.write("new contents"));
        // Overwrites the first byte of what was already written, so the pending contents become
        // "New contents", which shows a positioned write lands in the same pending file.
        ASSERT_TRUE(f.writeAt(0, "N", 1));
        EXPECT_EQ(testutil::ReadFile(path), "old"); // not yet
        ASSERT_TRUE(f.commit()) << f.error();
    }
    EXPECT_EQ(testutil::ReadFile(path), "New contents");
    // One entry means only the target is left, with no pending file beside it.
    EXPECT_EQ(filesIn(dir.path()), 1u);

    {
        platform::AtomicFile f;
        ASSERT_TRUE(f.open(path));
        ASSERT_TRUE(f.write("abandoned"));
    } // destroyed without commit
    // Destruction without commit keeps the committed contents from the block above.
    EXPECT_EQ(testutil::ReadFile(path), "New contents");
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile)
{
    testutil::TempDir dir;
    const std::string path = dir.file("scorvexw.ini");
    const std::string original = "[Scorvex]\r\nNoteOn=1\r\n";
    testutil::WriteFile(path, original);

    // The 500-byte value cannot fit under a 64-byte file size limit, so the profile write must
    // fail partway.
    int status = testutil::WithFileSizeLimit(64, [&] {
        return platform::ProfileWriteString(path, "Scorvex", "dir", std::string(500, 'x'));
    });
    EXPECT_EQ(status, 1); // the write reported failure
    EXPECT_EQ(testutil::ReadFile(path), original);
    EXPECT_EQ(filesIn(dir.path()), 1u); // no temporary file left behind

    std::string error;
    // The folder "missing" does not exist, so the write fails and fills the error text.
    EXPECT_FALSE(platform::WriteFileAtomic(dir.file("missing/x"), "data", &error));
    EXPECT_FALSE(error.empty());
}

// The new file takes the permission bits of the one it replaces (a file kept
// private stays private, one shared stays shared); a new file gets those the
// process's mask allows.
TEST(AtomicFile, TheReplacedFilesPermissionBitsAreKept)
{
    testutil::TempDir dir;
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    // Includes 0444: even a read-only target is replaced, and it stays read-only.
    for (int bits : {0600, 0640, 0604, 0755, 0444, 0660}) {
        SCOPED_TRACE(bits);
        const std::string path = dir.file("kept" + std::to_string(bits));
        testutil::WriteFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(bits)), 0);
        std::string error;
        ASSERT_TRUE(platform::WriteFileAtomic(path, "new", &error)) << error;
        EXPECT_EQ(testutil::ReadFile(path), "new");
        EXPECT_EQ(mode(path), bits);
    }
    // A mask of 027 clears group write and all bits for others; a fresh file coming out as 0640
    // follows from 0666 under that mask. The old mask is put back straight after.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(platform::WriteFileAtomic(dir.file("fresh"), "new"));
    ::umask(mask);
    EXPECT_EQ(mode(dir.file("fresh")), 0640);
}

// Only a free name or a regular file is replaced: a folder, a FIFO or a link
// to a folder at the target's name stays as it is, and the reason names it.
TEST(AtomicFile, WhatIsNotARegularFileIsNeverReplaced)
{
    testutil::TempDir dir;
    const std::string folder = dir.file("folder.mid");
    std::filesystem::create_directory(folder);
    testutil::WriteFile(folder + "/inside", "kept");
    const std::string fifo = dir.file("pipe.mid");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.file("link.mid");
    // The link points at the folder; symlink_status below checks the link itself, while its reason
    // names what it leads to, a folder.
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    const struct {
        std::string path;
        const char* named;
        std::filesystem::file_type stays;
    } cases[] = {
        {folder, "a folder", std::filesystem::file_type::directory},
        {fifo, "a FIFO", std::filesystem::file_type::fifo},
        {link, "a folder", std::filesystem::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_NE(platform::WhyNotReplaceable(c.path).find(c.named), std::string::npos);
        std::string error;
        EXPECT_FALSE(platform::WriteFileAtomic(c.path, "new contents", &error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(std::filesystem::symlink_status(c.path).type(), c.stays);
    }
    EXPECT_EQ(testutil::ReadFile(folder + "/inside"), "kept");
    // The folder, the FIFO and the link.
    EXPECT_EQ(filesIn(dir.path()), 3u) << "no temporary file left behind";
    EXPECT_EQ(platform::WhyNotReplaceable(dir.file("free.mid")), "");
    testutil::WriteFile(dir.file("plain.mid"), "old");
    EXPECT_EQ(platform::WhyNotReplaceable(dir.file("plain.mid")), "");
}
