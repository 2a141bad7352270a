#include "platform/atomicfile.h"
#include "platform/profile.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `fn` in a child process whose files may not grow past `limit` bytes
// (a write past it fails as on a full disk, even for root). Returns the
// child's exit status.
template <typename Fn>
int withFileSizeLimit(rlim_t limit, Fn fn)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

    int status = withFileSizeLimit(64, [&] {
        return platform::ProfileWriteString(path, "Scorvex", "dir", std::string(500, 'x'));
    });
    EXPECT_EQ(status, 1); // the write reported failure
    EXPECT_EQ(testutil::ReadFile(path), original);
    EXPECT_EQ(filesIn(dir.path()), 1u); // no temporary file left behind

    std::string error;
    EXPECT_FALSE(platform::WriteFileAtomic(dir.file("missing/x"), "data", &error));
    EXPECT_FALSE(error.empty());
}
