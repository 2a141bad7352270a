// JPEG pictures written by the tests.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace apptest {

// A JPEG of w x h pixels: red on the left half, blue on the right (or dark
// and light grey).
inline std::string EncodeJpeg(int w, int h, bool gray = false)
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
        bool left = x < w / 2;
        if (gray) {
            row[x] = left ? 40 : 220;
        } else {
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

} // namespace apptest
