// Reads an 8-bit RGB PNG back for the Windows tests, with zlib as the decoder: every chunk's
// CRC checked, the image data inflated and unfiltered. No libpng exists for the Windows build.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace wintest {

// Check error before using the pixels: a failed decode can leave width and height already set.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // packed rows, 3 bytes a pixel
    std::string error;               // why decoding failed; empty on success

    // Coordinates are not range-checked, so the caller keeps x below width and y below height. In
    // an image 960 wide, pixel (1, 1) starts at byte (960 + 1) * 3 = 2883.
    const unsigned char* at(int x, int y) const {
        return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    }
};

// Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a signed
// int. Bytes 0, 0, 3, 192 give 960.
inline std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Picks whichever neighbour lies closest to a + b - c, with ties going to a, then b. For 10, 20,
// 15 the estimate is 15, so c wins.
inline int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The value a filter type predicts from the left, upper and upper-left bytes; -1 for a type
// that does not exist.
inline int predict(int type, int a, int b, int c) {
    switch (type) {
        case 0:
            return 0;
        case 1:
            return a;
        case 2:
            return b;
        case 3:
            return (a + b) / 2;
        case 4:
            return paeth(a, b, c);
    }
    return -1;
}

// Undoes the per-row filters in place; false on an unknown filter type.
inline bool unfilter(const std::vector<unsigned char>& raw, RgbImage& im) {
    const std::size_t stride = std::size_t(im.width) * 3;
    im.rgb.assign(stride * std::size_t(im.height), 0);
    for (int y = 0; y < im.height; ++y) {
        // Each raw row is one byte longer than an output row, because its filter type comes first.
        const unsigned char* src = &raw[std::size_t(y) * (stride + 1)];
        unsigned char* row = &im.rgb[std::size_t(y) * stride];
        const unsigned char* up = y > 0 ? row - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours come from bytes already restored, so rows and bytes must be handled in
            // ascending order. Three bytes back is the same channel of the pixel to the left;
            // neighbours outside the image count as 0.
            int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = up && i >= 3 ? up[i - 3] : 0;
            int pred = predict(src[0], a, b, c);
            if (pred < 0) return false;
            // The cast keeps the sum modulo 256, as the filters require: 200 + 100 becomes 44.
            row[i] = static_cast<unsigned char>(src[1 + i] + pred);
        }
    }
    return true;
}

inline RgbImage read_png_rgb(const std::string& path) {
    RgbImage im;
    std::vector<unsigned char> file;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            file.insert(file.end(), buf, buf + n);
        std::fclose(f);
    }
    static const unsigned char kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    // A file that could not be opened leaves the buffer empty and is reported here too.
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
        im.error = "no PNG signature";
        return im;
    }
    std::vector<unsigned char> idat;
    bool ended = false;
    for (std::size_t p = 8; !ended;) {
        // Length, type and CRC take 12 bytes even in an empty chunk. Passing this test also keeps
        // the subtraction below from wrapping.
        if (p + 12 > file.size()) {
            im.error = "file ends inside a chunk";
            return im;
        }
        const std::uint32_t len = be32(&file[p]);
        if (len > file.size() - p - 12) {
            im.error = "chunk longer than the file";
            return im;
        }
        const unsigned char* type = &file[p + 4];
        const unsigned char* data = type + 4;
        // The CRC covers the type and the data but not the length field.
        if (crc32(crc32(0, nullptr, 0), type, len + 4) != be32(data + len)) {
            im.error = "bad CRC in chunk " + std::string(type, type + 4);
            return im;
        }
        const std::string name(type, type + 4);
        if (name == "IHDR") {
            im.width = int(be32(data));
            im.height = int(be32(data + 4));
            if (len != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) {
                im.error = "not 8-bit RGB without interlacing";
                return im;
            }
        } else if (name == "IDAT") {
            // The image data is one zlib stream that may be split over several chunks, so the
            // pieces are joined before inflating.
            idat.insert(idat.end(), data, data + len);
        } else if (name == "IEND") {
            ended = true;
        }
        p += 12 + len;
    }
    // The spare byte exposes a stream that is too long: 960x680 needs 2881 * 680 = 1959080 bytes,
    // and one more would fill the buffer and fail the size comparison.
    std::vector<unsigned char> raw((std::size_t(im.width) * 3 + 1) * std::size_t(im.height) + 1);
    uLongf got = uLongf(raw.size());
    if (uncompress(raw.data(), &got, idat.data(), uLong(idat.size())) != Z_OK ||
        got != raw.size() - 1) {
        im.error = "image data does not inflate to the image's size";
        return im;
    }
    if (!unfilter(raw, im)) im.error = "unknown filter type";
    return im;
}

}  // namespace wintest
