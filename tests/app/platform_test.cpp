// What the program stands on beside Qt: JPEG pictures through libjpeg and
// the desktop entry of the file association.
#include "jpegfixture.h"
#include "platform/desktopentry.h"
#include "platform/jpeg.h"
#include "testutil.h"

#include <gtest/gtest.h>

using testutil::TempDir;

namespace {

using apptest::EncodeJpeg;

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
    const uint8_t* left = &image.pixels[(24 * 64 + 8) * 3];
    const uint8_t* right = &image.pixels[(24 * 64 + 56) * 3];
    EXPECT_GT(left[0], 180);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 180);
    EXPECT_LT(right[0], 60);

    std::string grey = EncodeJpeg(16, 16, true);
    ASSERT_TRUE(platform::DecodeJpeg(reinterpret_cast<const uint8_t*>(grey.data()), grey.size(), image, &error));
    const uint8_t* g = &image.pixels[(8 * 16 + 2) * 3];
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[1], g[2]);
}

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
    // The file's own escaping doubles the backslashes once more.
    EXPECT_EQ(platform::AssociationOpenCommand("/a\\b/scorvexw"), "\"/a\\\\\\\\b/scorvexw\" %f");
    EXPECT_EQ(platform::AssociationPrintCommand("/opt/scorvexw"), "\"/opt/scorvexw\" /P %f");
}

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
    EXPECT_NE(text.find("[Desktop Action print]\nName=印刷\nExec=\"/opt/svx/scorvexw\" /P %f\n"), std::string::npos);
    ASSERT_TRUE(platform::RemoveAssociation(entry, &error));
    EXPECT_FALSE(platform::AssociationPresent(entry, "/opt/svx/scorvexw"));
    EXPECT_TRUE(platform::RemoveAssociation(entry, &error)); // already gone
}

} // namespace
