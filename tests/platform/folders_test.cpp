/*
 * Tests of the folder and path helpers and of DynamicLibrary. They find the running executable and
 * its folder, derive the config home and the music folder from HOME, XDG_CONFIG_HOME and
 * user-dirs.dirs, and classify a path with a reason why it is not a regular file to read. A
 * library can be opened only by an absolute path, and its symbols can be looked up.
 */
#include "platform/dynlib.h"
#include "platform/folders.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

TEST(Folders, ProgramFolderHoldsTheRunningExecutable)
{
    const std::string exe = platform::ProgramPath();
    EXPECT_TRUE(platform::FileExists(exe));
    // Joining the program folder with the executable's last path component rebuilds the full
    // program path.
    EXPECT_EQ(platform::JoinPath(platform::ProgramFolder(), exe.substr(exe.rfind('/') + 1)), exe);
}

TEST(Folders, MusicFolderFromUserDirs)
{
    testutil::TempDir dir;
    testutil::ScopedEnv home("HOME", dir.path());
    // With XDG_CONFIG_HOME unset, the config home falls back to HOME/.config.
    testutil::ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(platform::ConfigHome(), dir.path() + "/.config");
    EXPECT_FALSE(platform::MusicFolder()); // no user-dirs.dirs

    ASSERT_TRUE(platform::MakeFolders(dir.path() + "/.config"));
    testutil::WriteFile(dir.path() + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(platform::MusicFolder().value_or(""), dir.path() + "/Music");
    testutil::WriteFile(dir.path() + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/\"\n");
    // $HOME/ expands to the home folder itself, which counts as no music folder.
    EXPECT_FALSE(platform::MusicFolder()); // the home folder itself means none

    ::setenv("XDG_CONFIG_HOME", "relative/path", 1); // ignored: not absolute
    EXPECT_EQ(platform::ConfigHome(), dir.path() + "/.config");
}

TEST(Folders, OnlyARegularFileIsOneToRead)
{
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("song.mid"), "MThd");
    std::filesystem::create_directory(dir.file("folder"));
    testutil::Fifo fifo(dir.file("fifo.mid"));
    ASSERT_TRUE(fifo.made());
    // A link to itself cannot be resolved: it is classed as Missing, and its reason is the ELOOP
    // error text.
    std::filesystem::create_symlink(dir.file("loop.mid"), dir.file("loop.mid"));
    struct Case {
        std::string path;
        platform::PathKind kind;
        std::string why; // empty: a file to read
    } cases[] = {
        {dir.file("song.mid"), platform::PathKind::Regular, ""},
        {dir.file("missing.mid"), platform::PathKind::Missing, dir.file("missing.mid") + ": no such file"},
        {dir.file("folder"), platform::PathKind::Folder, dir.file("folder") + " is a folder, not a regular file"},
        {fifo.path(), platform::PathKind::Fifo, fifo.path() + " is a FIFO, not a regular file"},
        {"/dev/null", platform::PathKind::Device, "/dev/null is a device, not a regular file"},
        {dir.file("loop.mid"), platform::PathKind::Missing,
         dir.file("loop.mid") + ": " + std::strerror(ELOOP)}, // "Too many levels of symbolic links"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::KindOfPath(c.path), c.kind) << c.path;
        EXPECT_EQ(platform::WhyNotRegularFile(c.path), c.why);
    }
    // Opening a FIFO for reading can block until a writer comes, so classifying the path must not
    // open it.
    EXPECT_FALSE(fifo.opened()) << "asking opened nothing";
}

TEST(DynamicLibrary, LoadsOnlyByAbsolutePath)
{
    std::string error;
    // A bare name is refused before any search, with an error that mentions "absolute".
    EXPECT_EQ(platform::DynamicLibrary::open("libm.so.6", &error), nullptr);
    EXPECT_NE(error.find("absolute"), std::string::npos);
    EXPECT_EQ(platform::DynamicLibrary::open("/nonexistent/libx.so", &error), nullptr);
    EXPECT_FALSE(error.empty());

    auto lib = platform::DynamicLibrary::open("/lib/x86_64-linux-gnu/libm.so.6", &error);
    ASSERT_NE(lib, nullptr) << error;
    using Fn = double (*)(double);
    // symbol returns an untyped address, which has to be cast to the function's real type before
    // it is called.
    auto fn = reinterpret_cast<Fn>(lib->symbol("sqrt"));
    ASSERT_NE(fn, nullptr);
    EXPECT_DOUBLE_EQ(fn(16.0), 4.0);
    EXPECT_EQ(lib->symbol("no_such_symbol_here"), nullptr);
}
