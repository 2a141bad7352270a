// What the program stands on beside Qt: JPEG pictures through libjpeg and
// the desktop entry of the file association.
#include "jpegfixture.h"
#include "platform/desktopentry.h"
#include "platform/desktopopen.h"
#include "platform/jpeg.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using testutil::TempDir;

namespace {

using apptest::EncodeJpeg;

// The fixture's picture is sampled on row 24 at columns 8 and 56; the bounds (above 180, below 60)
// leave room for JPEG's lossy changes while still telling the red left side from the blue right
// side.
TEST(Jpeg, DecodesColourAndGreyPictures)
{
    TempDir dir;
    std::string path = dir.file("svx_back.jpg");
    testutil::WriteFile(path, EncodeJpeg(64, 48));
    platform::RgbImage image;
    std::string error;
    ASSERT_TRUE(platform::LoadJpeg(path, image, &error)) << error;
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    ASSERT_EQ(image.pixels.size(), 64u * 48u * 3u);
    // Pixels are packed three bytes each, row after row, as the size 64 × 48 × 3 shows: pixel (8,
    // 24) starts at (24 × 64 + 8) × 3 = 4632, red first and blue third.
    const uint8_t* left = &image.pixels[(24 * 64 + 8) * 3];
    const uint8_t* right = &image.pixels[(24 * 64 + 56) * 3];
    EXPECT_GT(left[0], 180);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 180);
    EXPECT_LT(right[0], 60);

    // The fixture's third argument gives a grey picture. Decoding into the same image replaces the
    // 64×48 result, and grey still comes out as three equal channels.
    std::string grey = EncodeJpeg(16, 16, true);
    ASSERT_TRUE(platform::DecodeJpeg(reinterpret_cast<const uint8_t*>(grey.data()), grey.size(), image, &error));
    const uint8_t* g = &image.pixels[(8 * 16 + 2) * 3];
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[1], g[2]);
}

// Every refused input must leave a reason and no pixels, and the file loader must report an
// unreadable path the same way.
TEST(Jpeg, BrokenFilesAreRefusedWithAReason)
{
    std::string good = EncodeJpeg(32, 32);
    const std::string cases[] = {
        "",
        "not a picture at all",
        good.substr(0, 20),                         // cut inside the header
        std::string(good).replace(2, 4, "\xFF\xD9\x00\x00", 4), // an end marker where a segment starts
    };
    for (const std::string& bytes : cases) {
        // These are fresh for each case, so the checks judge this call alone.
        platform::RgbImage image;
        std::string error;
        bool ok = platform::DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, &error);
        EXPECT_FALSE(ok) << bytes.size();
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.pixels.empty());
    }
    platform::RgbImage image;
    std::string error;
    EXPECT_FALSE(platform::LoadJpeg("/nonexistent/svx_back.jpg", image, &error));
    EXPECT_FALSE(error.empty());
}

TEST(DesktopEntry, ExecArgumentsAreQuotedAsDesktopEntriesWant)
{
    EXPECT_EQ(platform::DesktopExecArgument("/opt/svx/scorvexw"), "\"/opt/svx/scorvexw\"");
    EXPECT_EQ(platform::DesktopExecArgument("/a b/$x`\"\\%"), "\"/a b/\\$x\\`\\\"\\\\%%\"");
    // The program goes bare when nothing in its path needs quoting (openers
    // that split the line at blanks find it then); else quoted, and the
    // file's own escaping doubles the backslashes once more.
    EXPECT_EQ(platform::AssociationOpenCommand("/a\\b/scorvexw"), "\"/a\\\\\\\\b/scorvexw\" %f");
    EXPECT_EQ(platform::AssociationOpenCommand("/my programs/scorvexw"), "\"/my programs/scorvexw\" %f");
    // The print command puts /P before the file code.
    EXPECT_EQ(platform::AssociationPrintCommand("/opt/scorvexw"), "/opt/scorvexw /P %f");
}

// An entry counts as present only when its Exec names the very program path asked about, quoted or
// not.
TEST(DesktopEntry, WrittenEntryIsPresentForItsProgramOnly)
{
    TempDir dir;
    std::string entry = dir.path() + "/applications/scorvexw.desktop";
    EXPECT_FALSE(platform::AssociationPresent(entry, "/opt/svx/scorvexw"));
    std::string error;
    ASSERT_TRUE(platform::WriteAssociation(entry, "/opt/svx/scorvexw", &error)) << error;
    EXPECT_TRUE(platform::AssociationPresent(entry, "/opt/svx/scorvexw"));
    EXPECT_FALSE(platform::AssociationPresent(entry, "/moved/scorvexw"));
    std::string text = testutil::ReadFile(entry);
    EXPECT_NE(text.find("MimeType=audio/midi;"), std::string::npos);
    EXPECT_NE(text.find("[Desktop Action print]\nName=印刷\nExec=/opt/svx/scorvexw /P %f\n"), std::string::npos);
    // An entry written with the path quoted is the program's too.
    testutil::WriteFile(dir.path() + "/old.desktop", "[Desktop Entry]\nExec=\"/opt/svx/scorvexw\" %f\n");
    EXPECT_TRUE(platform::AssociationPresent(dir.path() + "/old.desktop", "/opt/svx/scorvexw"));
    ASSERT_TRUE(platform::RemoveAssociation(entry, &error));
    EXPECT_FALSE(platform::AssociationPresent(entry, "/opt/svx/scorvexw"));
    EXPECT_TRUE(platform::RemoveAssociation(entry, &error)); // already gone
}

// A desktop of the test's own: data, configuration and system folders in a
// temporary folder, put back afterwards.
class Desktop {
public:
    // The constructor records each variable of kVars before overwriting it, keeping unset apart
    // from empty. It then points the data, configuration and system lookups into the temporary
    // folder. Test, first in XDG_CURRENT_DESKTOP, is why test-mimeapps.list is read below.
    Desktop()
    {
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", (dir.path() + "/data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir.path() + "/system").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir.path() + "/etc").c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "Test:Other", 1);
    }
    // saved_ matches kVars by index: a saved value is set back, and a variable that was unset is
    // removed again. This runs before dir is destroyed.
    ~Desktop()
    {
        for (size_t i = 0; i < std::size(kVars); ++i)
            saved_[i] ? (void)::setenv(kVars[i], saved_[i]->c_str(), 1) : (void)::unsetenv(kVars[i]);
    }
    // An application entry in the user's (or the system's) applications.
    std::string app(const std::string& id, const std::string& mimeTypes, bool system = false,
                    const std::string& extra = {}, const std::string& type = "Application")
    {
        // An id may hold a subfolder, as kde/viewer.desktop does, so its folders are created
        // first.
        std::string path = dir.path() + (system ? "/system" : "/data") + "/applications/" + id;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Extra lines such as Hidden=true follow MimeType, and type lets a test write an entry
        // that is no application.
        testutil::WriteFile(path, "[Desktop Entry]\nType=" + type + "\nName=" + id + "\nExec=" + id +
                                      " %f\nMimeType=" + mimeTypes + "\n" + extra);
        return path;
    }
    void list(const std::string& where, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(dir.path() + "/" + where).parent_path());
        testutil::WriteFile(dir.path() + "/" + where, text);
    }
    TempDir dir;

private:
    static constexpr const char* kVars[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                            "XDG_CURRENT_DESKTOP"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(DesktopOpen, TheHandlerOfATypeFollowsTheDesktopsPrecedence)
{
    Desktop d;
    const std::string player = d.app("player.desktop", "audio/midi;"), editor = d.app("editor.desktop", "audio/x-midi;");
    const std::string nested = d.app("kde/viewer.desktop", "text/plain;");
    const std::string system = d.app("sys.desktop", "audio/midi;image/png;", true);
    d.app("hidden.desktop", "image/png;", false, "Hidden=true\n");
    d.app("link.desktop", "image/png;", false, "", "Link"); // no application
    // Nothing set: an installed entry that lists the type.
    EXPECT_EQ(platform::DefaultHandlerEntry({"text/plain"}), nested) << "found by its id kde-viewer.desktop";
    EXPECT_EQ(platform::DefaultHandlerEntry({"image/png"}), system) << "not the hidden one";
    // The types are tried in order, so the second type's handler is returned.
    EXPECT_EQ(platform::DefaultHandlerEntry({"application/x-none", "audio/x-midi"}), editor) << "the next type";
    EXPECT_EQ(platform::DefaultHandlerEntry({"application/x-none"}), "");
    // A default of the system's list, then the user's, then the desktop's own.
    d.list("etc/mimeapps.list", "[Default Applications]\naudio/midi=missing.desktop;sys.desktop;\n");
    EXPECT_EQ(platform::DefaultHandlerEntry({"audio/midi"}), system) << "the first that exists";
    // The user's list overrides the system's default. Its Removed Associations leave image/png
    // without a handler, since the other two entries are hidden or no application.
    d.list("config/mimeapps.list", "[Default Applications]\naudio/midi=editor.desktop\n"
                                   "[Removed Associations]\nimage/png=sys.desktop;\n");
    EXPECT_EQ(platform::DefaultHandlerEntry({"audio/midi"}), editor);
    EXPECT_EQ(platform::DefaultHandlerEntry({"image/png"}), "") << "removed";
    d.list("config/test-mimeapps.list", "[Default Applications]\naudio/midi=kde-viewer.desktop\n");
    EXPECT_EQ(platform::DefaultHandlerEntry({"audio/midi"}), nested);
    // An added association before the entries that list the type.
    d.list("data/applications/mimeapps.list", "[Added Associations]\ntext/plain=player.desktop;\n");
    EXPECT_EQ(platform::DefaultHandlerEntry({"text/plain"}), player);
}

TEST(DesktopOpen, TheCommandOfAnEntryFollowsTheQuotingRules)
{
    TempDir dir;
    const std::string entry = dir.file("app.desktop");
    struct Case {
        const char* exec;
        std::vector<std::string> argv; // "FILE", "URL", "ENTRY" stand for those
    } cases[] = {
        {"player %f", {"player", "FILE"}},
        {"player %U --flag", {"player", "URL", "--flag"}},
        {"\"/my programs/player\" --open=%f", {"/my programs/player", "--open=FILE"}},
        {"\"/a\\\\\"b\\\\$c\" %F", {"/a\"b$c", "FILE"}},          // escaped once for the file, once quoted
        {"player %i %c %k %d %% \"50%%\" \"\"", {"player", "--icon", "note", "App", "ENTRY", "%", "50%", "", "FILE"}},
        {"player", {"player", "FILE"}},                             // no file code: the file at the end
        {"player\\s--x %f", {"player", "--x", "FILE"}},             // \s is a blank
    };
    // The file's apostrophe, quotes and blanks test escaping. Traced through the cases: %i gives
    // --icon and the Icon value, %c the untranslated Name, %k the entry's path, %d is dropped, %%
    // is one percent, "" is an empty argument, and a line with no file code gets the file
    // appended.
    const std::string file = "/music/It's \"a\" song.mid";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        testutil::WriteFile(entry, std::string("[Desktop Entry]\nType=Application\nName=App\nName[ja]=Japanese\n"
                                               "Icon=note\nExec=") + c.exec + "\n");
        std::vector<std::string> expected;
        // a is a copy, and each marker is replaced at its first occurrence only.
        for (std::string a : c.argv) {
            for (auto [marker, value] : {std::pair<std::string, std::string>{"FILE", file},
                                         {"URL", "file:///music/It%27s%20%22a%22%20song.mid"}, {"ENTRY", entry}})
                if (size_t at = a.find(marker); at != std::string::npos)
                    a.replace(at, marker.size(), value);
            expected.push_back(a);
        }
        std::string error;
        EXPECT_EQ(platform::DesktopEntryCommand(entry, file, &error), expected) << error;
    }
    // An unclosed quote, an empty Exec and one of only %d, which leaves no program, must each give
    // an empty vector and a reason.
    for (const char* bad : {"\"unclosed %f", "", "%d"}) {
        SCOPED_TRACE(bad);
        testutil::WriteFile(entry, std::string("[Desktop Entry]\nType=Application\nExec=") + bad + "\n");
        std::string error;
        EXPECT_TRUE(platform::DesktopEntryCommand(entry, file, &error).empty());
        EXPECT_FALSE(error.empty());
    }
    // scorvexw's own entry, whatever its folder is called.
    const std::string program = dir.file("my $programs/score\\vex");
    ASSERT_TRUE(platform::WriteAssociation(entry, program));
    EXPECT_EQ(platform::DesktopEntryCommand(entry, file), (std::vector<std::string>{program, file}));
}

} // namespace
