// Reads PNG files back through libpng, the reference decoder, for tests of our encoder.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <string>
#include <vector>

#include "toolkit/base/srgb.h"

namespace testsupport {

// The image as packed 8-bit RGB, with its size; empty (and a test failure) when libpng
// refuses the file.
inline std::vector<unsigned char> decode_png(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        out.clear();
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return out;
}

// A decoded image, for checks of its pixels.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Srgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Pixels of exactly `c` in a rectangle.
    int count(Srgb c, int x, int y, int w, int h) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += at(i, j) == c;
        return n;
    }
};

inline RgbImage read_png(const std::string& path) {
    RgbImage im;
    im.rgb = decode_png(path, im.width, im.height);
    return im;
}

}  // namespace testsupport
