// PNG writer: checksums against zlib, chunk framing, the exact bytes of a tiny image, the
// stored-block layout read back by zlib and libpng, and what failed writes leave behind.
#include "runtime/png_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/scratch_files.h"

namespace {

using testsupport::decode_png;
using testsupport::FileSizeLimit;
using testsupport::read_file;
using testsupport::ScratchDir;
using testsupport::write_file;

using Bytes = std::vector<unsigned char>;

// Views the bytes as unsigned, as zlib and be32 need them; plain char may be signed. The pointer
// is valid only while the string lives and is not changed.
const unsigned char* u8(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Pixels that differ from their neighbours, so a shifted or dropped byte shows.
Bytes pattern(int width, int height, uint32_t seed = 1) {
    // The cast makes the whole product size_t, so it cannot overflow int.
    Bytes out(size_t(width) * height * 3);
    // A linear congruential generator on wrapping 32-bit arithmetic. The top byte is taken because
    // the low bits of such a generator repeat after a few steps. The same seed gives the same
    // pixels, so a test can call pattern again for the expected image.
    for (unsigned char& b : out) b = (seed = seed * 1664525u + 1013904223u) >> 24;
    return out;
}

// The byte stream a PNG compresses: each row preceded by its filter type, here 0 for none. An
// image of 3 x 2 gives 2 * (1 + 9) = 20 bytes.
Bytes filtered(const Bytes& rgb, int width, int height) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        out.push_back(0);
        out.insert(out.end(), rgb.begin() + size_t(y) * width * 3,
                   rgb.begin() + size_t(y + 1) * width * 3);
    }
    return out;
}

// Each byte is widened before its shift; as an int, a first byte of 0x80 or more would be shifted
// into the sign bit.
uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Length and CRC are not kept, as chunks_of has already checked them against the file.
struct Chunk {
    std::string type;
    std::string data;
};

// The chunks of a PNG file; fails the test on a bad signature, a CRC that zlib does not
// agree with, or bytes after IEND.
std::vector<Chunk> chunks_of(const std::string& file) {
    std::vector<Chunk> out;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    EXPECT_EQ(file.substr(0, 8), signature);
    size_t at = 8;
    // 12 bytes is the smallest chunk: length, type and CRC of 4 bytes each, with no data.
    while (at + 12 <= file.size()) {
        const size_t length = be32(u8(file) + at);
        // A length that runs past the end stops the walk before anything is read there. The offset
        // then falls short of the file size, and the check after the loop reports it.
        if (at + 12 + length > file.size()) break;
        Chunk c{file.substr(at + 4, 4), file.substr(at + 8, length)};
        // The CRC covers the type and the data but not the length field, hence the start at offset
        // 4 and the 4 extra bytes.
        EXPECT_EQ(be32(u8(file) + at + 8 + length), crc32(0, u8(file) + at + 4, uInt(length + 4)))
            << c.type;
        out.push_back(c);
        at += 12 + length;
        if (c.type == "IEND") break;
    }
    EXPECT_EQ(at, file.size()) << "the file does not end with IEND";
    return out;
}

class PngWriter : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.path.empty()); }
    bool write(const std::string& path, int width, int height, const Bytes& rgb) {
        // Cleared first, so that a message from an earlier write cannot satisfy a later check.
        error.clear();
        return fr_write_png_rgb(path, width, height, rgb, error);
    }
    ScratchDir dir;
    std::string error;
};

// CRC-32 starts from 0 and Adler-32 from 1. With no data the start value comes back unchanged, and
// the null pointer must not be read.
TEST(Checksums, GoldenVectors) {
    EXPECT_EQ(fr_crc32(0, u8("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(fr_adler32(1, u8("Wikipedia"), 9), 0x11E60398u);
    EXPECT_EQ(fr_crc32(0, nullptr, 0), 0u);
    EXPECT_EQ(fr_adler32(1, nullptr, 0), 1u);
}

// Lengths around the step sizes, the interleaving threshold and the Adler-32 block, on
// random bytes and on 0xff bytes (the largest sums), whole and continued in two calls.
TEST(Checksums, AgreeWithZlib) {
    // 5552 is the most bytes the 32-bit Adler-32 sums can take before they must be reduced modulo
    // 65521; the list has that length, its neighbours and its double.
    const size_t lengths[] = {1,    7,    8,    9,     31,    255,   256,    257,    1000,
                              5551, 5552, 5553, 11104, 65535, 65536, 100003, 1 << 20};
    const Bytes random = pattern(1 << 20, 1, 7);
    const Bytes ones(1 << 20, 0xff);
    for (const Bytes* data : {&random, &ones})
        for (size_t n : lengths) {
            const unsigned char* p = data->data();
            // For a length of 1 the first part is empty; for 257 it is 85 bytes, so the second
            // call begins at an odd offset.
            const size_t cut = n / 3;
            const uint32_t crc = crc32(0, p, uInt(n));
            EXPECT_EQ(fr_crc32(0, p, n), crc) << n;
            EXPECT_EQ(fr_crc32(fr_crc32(0, p, cut), p + cut, n - cut), crc) << n;
            // Both halves of the second start value are 65520, the largest remainder modulo 65521,
            // so the sums begin as close to overflow as they can.
            for (uint32_t start : {1u, 0xfff0fff0u}) {
                const uint32_t adler = adler32(start, p, uInt(n));
                EXPECT_EQ(fr_adler32(start, p, n), adler) << n;
                EXPECT_EQ(fr_adler32(fr_adler32(start, p, cut), p + cut, n - cut), adler) << n;
            }
        }
}

// The caller has already placed the data at offset 8. write_chunk fills in the length and type
// before it and the CRC behind it, and returns the position for the next chunk.
TEST(WriteChunk, FramesDataAlreadyInPlace) {
    struct Case {
        const char* type;
        std::string data;
        std::string crc;  // known from any PNG file
    } cases[] = {
        {"IEND", "", "\xae\x42\x60\x82"},
        {"IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13), "\x90\x77\x53\xde"},
    };
    for (const Case& c : cases) {
        // The filler makes a byte that was never written show up in the comparison.
        std::string buf(12 + c.data.size(), '?');
        buf.replace(8, c.data.size(), c.data);
        unsigned char* p = reinterpret_cast<unsigned char*>(&buf[0]);
        EXPECT_EQ(write_chunk(p, c.type, c.data.size()), p + buf.size());
        // Both data sizes fit in one byte, so the upper three bytes of the big-endian length are
        // zero. The explicit count is needed because the literal consists of NULs.
        const std::string length("\0\0\0", 3);
        EXPECT_EQ(buf, length + char(c.data.size()) + c.type + c.data + c.crc) << c.type;
    }
}

TEST_F(PngWriter, OneRedPixelIsTheMinimalFile) {
    const std::string path = dir / "red.png";
    ASSERT_TRUE(write(path, 1, 1, {0xff, 0, 0})) << error;
    // Zlib header 78 01, final-block flag 01, length 04 00 and its complement fb ff, then filter
    // byte 00 and the pixel ff 00 00. The Adler-32 sums end at 1 + 255 = 256 and 1 + 256 + 256 +
    // 256 = 769, stored as 03 01 01 00.
    const std::string idat("\x78\x01\x01\x04\x00\xfb\xff\x00\xff\x00\x00\x03\x01\x01\x00", 15);
    const std::string idat_crc = [&] {
        uint32_t c = crc32(crc32(0, u8("IDAT"), 4), u8(idat), 15);
        return std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
    }();
    const std::string expected = std::string("\x89PNG\r\n\x1a\n", 8) +
                                 std::string("\0\0\0\x0dIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 21) +
                                 "\x90\x77\x53\xde" + std::string("\0\0\0\x0fIDAT", 8) + idat +
                                 idat_crc + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // Signature 8, IHDR 25, IDAT 12 + 15 and IEND 12 bytes make 72.
    EXPECT_EQ(expected.size(), 72u);
    EXPECT_EQ(read_file(path), expected);
}

// The IDAT stream block by block, then the same file through zlib and libpng.
TEST_F(PngWriter, StoredBlocksHoldTheFilteredRows) {
    // A row takes 1 + 3 * width bytes. 200 x 150 gives 601 * 150 = 90150, split into 65535 and
    // 24615. 1456 x 15 gives 4369 * 15 = 65535, which must not be followed by an empty block.
    struct Case {
        int width, height;
        std::vector<size_t> blocks;
    } cases[] = {
        {200, 150, {65535, 24615}},
        {1456, 15, {65535}},  // exactly one full block
        {1456, 30, {65535, 65535}},
        {3, 2, {20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = dir / "image.png";
        const Bytes rgb = pattern(c.width, c.height);
        ASSERT_TRUE(write(path, c.width, c.height, rgb)) << error;
        std::vector<Chunk> chunks = chunks_of(read_file(path));
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(be32(u8(chunks[0].data)), uint32_t(c.width));
        EXPECT_EQ(be32(u8(chunks[0].data) + 4), uint32_t(c.height));
        // Bit depth 8, colour type 2 for RGB, and zero for compression, filter method and
        // interlacing.
        EXPECT_EQ(chunks[0].data.substr(8), std::string("\x08\x02\0\0\0", 5));
        ASSERT_EQ(chunks[1].type, "IDAT");
        EXPECT_EQ(chunks[2].type, "IEND");

        const std::string& z = chunks[1].data;
        ASSERT_EQ(z.substr(0, 2), "\x78\x01");
        Bytes data;
        size_t at = 2;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            ASSERT_LE(at + 5, z.size());
            const unsigned char* h = u8(z) + at;
            // Only the last block carries the final flag; a decoder would stop at an earlier one.
            EXPECT_EQ(h[0], i + 1 == c.blocks.size() ? 1 : 0) << "block " << i;
            // Block lengths are little-endian, unlike the chunk fields and the Adler-32 value,
            // which be32 reads.
            const size_t len = h[1] | h[2] << 8, nlen = h[3] | h[4] << 8;
            EXPECT_EQ(len, c.blocks[i]) << "block " << i;
            EXPECT_EQ(len ^ nlen, 0xffffu) << "block " << i;
            data.insert(data.end(), h + 5, h + 5 + len);
            at += 5 + len;
        }
        // Exactly the 4 checksum bytes may remain after the last block.
        ASSERT_EQ(at + 4, z.size());
        EXPECT_EQ(data, filtered(rgb, c.width, c.height));
        EXPECT_EQ(be32(u8(z) + at), adler32(1, data.data(), uInt(data.size())));

        // One byte of room beyond the expected size, so a stream that inflates to too much gives a
        // wrong size or an error instead of just fitting.
        Bytes inflated(data.size() + 1);
        uLongf size = inflated.size();
        EXPECT_EQ(uncompress(inflated.data(), &size, u8(z), uLong(z.size())), Z_OK);
        EXPECT_EQ(size, data.size());
        int w = 0, h = 0;
        EXPECT_EQ(decode_png(path, w, h), rgb);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST_F(PngWriter, CreatesParentDirectories) {
    ASSERT_TRUE(write(dir / "shots/run1/win.png", 2, 2, pattern(2, 2))) << error;
    int w = 0, h = 0;
    EXPECT_EQ(decode_png(dir / "shots/run1/win.png", w, h), pattern(2, 2));
}

// Nothing is created for an image PNG cannot hold or pixels that run short.
TEST_F(PngWriter, RefusesImpossibleImages) {
    // Covers zero and negative sides and a buffer one byte short of 4 * 5 * 3 = 60. In the last
    // case the pixel count is 2^32, which would wrap to 0 in 32 bits and make 3 bytes look
    // sufficient.
    struct Case {
        int width, height;
        size_t bytes;
    } cases[] = {{0, 1, 0}, {1, 0, 3}, {-4, 5, 60}, {4, -5, 60}, {4, 5, 59}, {65536, 65536, 3}};
    const std::string path = dir / "sub/x.png";
    for (const Case& c : cases) {
        EXPECT_FALSE(write(path, c.width, c.height, Bytes(c.bytes)));
        EXPECT_EQ(error, "cannot write screenshot " + path + ": no image of " +
                             std::to_string(c.width) + " x " + std::to_string(c.height) +
                             " pixels");
    }
    // Not even the parent directory may exist, so the image has to be checked before directories
    // are made.
    EXPECT_TRUE(dir.entries().empty());
}

// A file used as a directory, a directory as the target, and an empty path. The message ends with
// the path here and gives no system reason, unlike the one for a full disk.
TEST_F(PngWriter, ReportsAPathThatCannotBeOpened) {
    ASSERT_TRUE(write_file(dir / "plain", "x"));
    for (const std::string& path : {dir / "plain/x.png", dir.path, std::string()}) {
        EXPECT_FALSE(write(path, 1, 1, {1, 2, 3}));
        EXPECT_EQ(error, "cannot write screenshot " + path);
    }
    EXPECT_EQ(read_file(dir / "plain"), "x");
}

// A disk that fills up during the write: a failure, never a truncated file in place of
// the old one, and nothing left over beside it.
TEST_F(PngWriter, FullDiskKeepsWhatWasThere) {
    const std::string path = dir / "win.png";
    // The new-file round has to come first, because the other one leaves win.png in the shared
    // directory.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing file" : "new file");
        const Bytes old_rgb = pattern(3, 3, 5);
        if (existing) {
            ASSERT_TRUE(write(path, 3, 3, old_rgb));
        }
        const std::string before = read_file(path);
        {
            // The image needs more than 90150 bytes, so the write runs into the limit partway and
            // not at the opening of the file.
            FileSizeLimit full(4096);
            EXPECT_FALSE(write(path, 200, 150, pattern(200, 150)));
        }
        EXPECT_EQ(error, "cannot write screenshot " + path + ": File too large");
        EXPECT_EQ(std::filesystem::exists(path), existing);
        EXPECT_EQ(read_file(path), before);
        // Comparing the whole listing also catches a temporary file under any other name.
        EXPECT_EQ(dir.entries(),
                  existing ? std::vector<std::string>{"win.png"} : std::vector<std::string>{});
    }
}

// A regular file is replaced and keeps its permissions; a symlink stays a link and its
// target receives the image.
TEST_F(PngWriter, ReplacesExistingFiles) {
    const std::string file = dir / "old.png", target = dir / "target.png", link = dir / "link.png";
    ASSERT_TRUE(write_file(file, std::string(100000, 'o')));
    // Neither the usual 0644 of a new file nor the 0600 of a mkstemp file, so permissions that
    // were not carried over would show.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(write_file(target, "t"));
    // The link text is relative and resolves against the link's own directory, whatever the
    // working directory is.
    std::filesystem::create_symlink("target.png", link);
    const Bytes rgb = pattern(7, 5);
    for (const std::string& path : {file, link}) ASSERT_TRUE(write(path, 7, 5, rgb)) << error;

    int w = 0, h = 0;
    EXPECT_EQ(decode_png(file, w, h), rgb);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Replacing the path by a plain rename would turn the link into a regular file and leave the
    // target with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(decode_png(target, w, h), rgb);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.png", "old.png", "target.png"}));
}

}  // namespace
