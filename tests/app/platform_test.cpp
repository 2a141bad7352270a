// What the program stands on beside Qt: JPEG pictures through libjpeg and
// the desktop entry of the file association.
#include "platform/desktopentry.h"
#include "platform/jpeg.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

using testutil::TempDir;

namespace {

// A JPEG of w x h pixels: red on the left half, blue on the right.
std::string EncodeJpeg(int w, int h, bool gray = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * (gray ? 1 : 3));
    for (int x = 0; x < w; ++x) {
        if (gray) {
            row[x] = x < w / 2 ? 40 : 220;
        } else {
            bool left = x < w / 2;
            row[3 * x] = left ? 230 : 10;
            row[3 * x + 1] = 10;
            row[3 * x + 2] = left ? 10 : 230;
        }
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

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
