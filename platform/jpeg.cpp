/*
 * Decodes a JPEG held in memory, or read whole from a file, into 8-bit RGB rows with libjpeg.
 * Fatal libjpeg errors go through the error manager here, which records the message and longjmps
 * back into DecodeJpeg, so a broken file becomes a false return with its reason. Grayscale and
 * CMYK pictures are converted to RGB row by row as they are read.
 */
#include "jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

namespace platform {

namespace {

// base must stay the first member: libjpeg hands back a pointer to it, and onError casts that
// pointer to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's exit on a fatal error. The message is formatted into the buffer,
// and control jumps to DecodeJpeg's setjmp without returning into libjpeg.
void onError(j_common_ptr info)
{
    auto* e = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr) {} // warnings are not shown

} // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, RgbImage& out, std::string* error)
{
    out = RgbImage{};
    if (!data || size == 0) {
        if (error)
            *error = "empty file";
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.output_message = onMessage;
    // Objects with destructors are made before setjmp, so that the jump
    // back skips none of them.
    std::vector<uint8_t> row;
    // Nonzero only when onError jumps here; the decoder is destroyed and out is cleared, so no
    // half-decoded image remains.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        out = RgbImage{};
        if (error)
            *error = err.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // CMYK and YCCK pictures are asked for as CMYK and turned into RGB below; everything else is
    // asked for as RGB.
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Checked after the header but before any pixel memory is taken. The product is formed in long
    // long, so two large 32-bit dimensions cannot overflow it.
    if (static_cast<long long>(info.image_width) * info.image_height > kMaxJpegPixels) {
        jpeg_destroy_decompress(&info);
        if (error)
            *error = "picture too large";
        return false;
    }
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    const int components = info.output_components;
    // The output always has three bytes per pixel, while row holds output_components bytes per
    // pixel (4 for CMYK, 3 for RGB).
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
    row.resize(static_cast<size_t>(out.width) * components);
    while (info.output_scanline < info.output_height) {
        size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        uint8_t* dst = out.pixels.data() + y * out.width * 3;
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* s = row.data() + static_cast<size_t>(x) * components;
            if (cmyk) {
                // Adobe writes CMYK inverted: each channel already is 255 - ink.
                int k = s[3];
                // For example, c = m = y = 255 (no ink) with k = 128 gives 128 in each channel,
                // and k = 255 leaves the channels as they are.
                dst[3 * x] = static_cast<uint8_t>(s[0] * k / 255);
                dst[3 * x + 1] = static_cast<uint8_t>(s[1] * k / 255);
                dst[3 * x + 2] = static_cast<uint8_t>(s[2] * k / 255);
            } else if (components == 3) {
                dst[3 * x] = s[0];
                dst[3 * x + 1] = s[1];
                dst[3 * x + 2] = s[2];
            } else {
                // Any other count, such as grayscale's single component, copies that one value
                // into all three channels.
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = s[0];
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool LoadJpeg(const std::string& path, RgbImage& out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    // The whole file is read into memory; an empty file reaches DecodeJpeg with size 0 and is
    // refused there.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeJpeg(data.data(), data.size(), out, error);
}

} // namespace platform
