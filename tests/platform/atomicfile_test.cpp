#include "platform/atomicfile.h"
#include "platform/profile.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        ASSERT_TRUE(f.writeAt(0, "N", 1));
        EXPECT_EQ(testutil::ReadFile(path), "old"); // not yet
        ASSERT_TRUE(f.commit()) << f.error();
    }
    EXPECT_EQ(testutil::ReadFile(path), "New contents");
    EXPECT_EQ(filesIn(dir.path()), 1u);

    {
        platform::AtomicFile f;
        ASSERT_TRUE(f.open(path));
        ASSERT_TRUE(f.write("abandoned"));
    } // destroyed without commit
    EXPECT_EQ(testutil::ReadFile(path), "New contents");
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile)
{
    testutil::TempDir dir;
    const std::string path = dir.file("scorvexw.ini");
    const std::string original = "[Scorvex]\r\nNoteOn=1\r\n";
    testutil::WriteFile(path, original);

    int status = testutil::WithFileSizeLimit(64, [&] {
        return platform::ProfileWriteString(path, "Scorvex", "dir", std::string(500, 'x'));
    });
    EXPECT_EQ(status, 1); // the write reported failure
    EXPECT_EQ(testutil::ReadFile(path), original);
    EXPECT_EQ(filesIn(dir.path()), 1u); // no temporary file left behind

    std::string error;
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
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(platform::WriteFileAtomic(dir.file("fresh"), "new"));
    ::umask(mask);
    EXPECT_EQ(mode(dir.file("fresh")), 0640);
}
