// JPEG pictures decoded with libjpeg (the background picture of the main
// window). A broken file is refused with a reason; it never ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Pixels as 8-bit R, G, B triples, rows top to bottom, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Largest picture taken (width x height); a bigger one is refused before
// memory is taken for it.
constexpr long long kMaxJpegPixels = 64LL * 1024 * 1024;

bool DecodeJpeg(const uint8_t* data, size_t size, RgbImage& out, std::string* error = nullptr);
bool LoadJpeg(const std::string& path, RgbImage& out, std::string* error = nullptr);

} // namespace platform
