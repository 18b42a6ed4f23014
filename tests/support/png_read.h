// Reads PNG files back through libpng, the reference decoder, for tests of our encoder.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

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

}  // namespace testsupport
