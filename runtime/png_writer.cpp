// The PNG encoder: checksums, chunk framing, stored deflate blocks and the file write.
#include "runtime/png_writer.h"

#include <unistd.h>

// On x86-64 the checksums use carry-less multiplication and SSSE3 where the processor
// has them, chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#define LOADLANE_X86_64 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "runtime/csv_logger.h"

namespace {

// [CRC-32] The reflected polynomial of PNG and zlib. Where the processor multiplies
// without carries (PCLMULQDQ, x86-64) long inputs are folded 64 bytes at a time; the rest
// goes through tables eight bytes per step (slicing-by-8).

constexpr uint32_t kCrcPoly = 0xEDB88320u;

struct CrcTables {
    uint32_t t[8][256];  // t[k][b]: byte b followed by k zero bytes
};

constexpr CrcTables make_crc_tables() {
    CrcTables c{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t r = b;
        for (int bit = 0; bit < 8; ++bit) r = r & 1 ? kCrcPoly ^ (r >> 1) : r >> 1;
        c.t[0][b] = r;
    }
    for (int k = 1; k < 8; ++k)
        for (int b = 0; b < 256; ++b)
            c.t[k][b] = (c.t[k - 1][b] >> 8) ^ c.t[0][c.t[k - 1][b] & 0xff];
    return c;
}

constexpr CrcTables kCrc = make_crc_tables();

inline uint32_t load_le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// r is the raw register (not inverted).
inline uint32_t crc_step8(uint32_t r, const unsigned char* p) {
    const uint32_t lo = r ^ load_le32(p), hi = load_le32(p + 4);
    return kCrc.t[7][lo & 0xff] ^ kCrc.t[6][(lo >> 8) & 0xff] ^ kCrc.t[5][(lo >> 16) & 0xff] ^
           kCrc.t[4][lo >> 24] ^ kCrc.t[3][hi & 0xff] ^ kCrc.t[2][(hi >> 8) & 0xff] ^
           kCrc.t[1][(hi >> 16) & 0xff] ^ kCrc.t[0][hi >> 24];
}

#ifdef LOADLANE_X86_64

// x^n modulo the polynomial, bit-reflected like the register (x^0 in bit 31) and shifted
// into the 33-bit form that carry-less products of reflected values need.
constexpr uint64_t fold_constant(int n) {
    uint32_t r = 1u << 31;
    for (; n; --n) r = r & 1 ? (r >> 1) ^ kCrcPoly : r >> 1;
    return uint64_t(r) << 1;
}

constexpr uint64_t kFold512Lo = fold_constant(512 + 32), kFold512Hi = fold_constant(512 - 32);
constexpr uint64_t kFold128Lo = fold_constant(128 + 32), kFold128Hi = fold_constant(128 - 32);
constexpr size_t kClmulMin = 64;

inline __m128i load128(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves the 128 bits x past the distance k stands for and adds them to next: the product
// is congruent to x followed by that many zero bits, so the remainder does not change.
__attribute__((target("pclmul"))) inline __m128i clmul_fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00), hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Folds four lanes of 16 bytes over 64-byte steps, then into one lane, then over the
// remaining 16-byte steps; that lane, run through the table from a zero register, gives
// the register of everything folded. Sets done to the bytes consumed (n rounded down to
// 16). Needs n >= kClmulMin.
__attribute__((target("pclmul"))) uint32_t crc_clmul(uint32_t r, const unsigned char* p, size_t n,
                                                     size_t& done) {
    const __m128i fold512 = _mm_set_epi64x(kFold512Hi, kFold512Lo);
    const __m128i fold128 = _mm_set_epi64x(kFold128Hi, kFold128Lo);
    __m128i x0 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(int(r)));
    __m128i x1 = load128(p + 16), x2 = load128(p + 32), x3 = load128(p + 48);
    size_t at = 64;
    for (; n - at >= 64; at += 64) {
        x0 = clmul_fold(x0, fold512, load128(p + at));
        x1 = clmul_fold(x1, fold512, load128(p + at + 16));
        x2 = clmul_fold(x2, fold512, load128(p + at + 32));
        x3 = clmul_fold(x3, fold512, load128(p + at + 48));
    }
    x0 = clmul_fold(clmul_fold(clmul_fold(x0, fold128, x1), fold128, x2), fold128, x3);
    for (; n - at >= 16; at += 16) x0 = clmul_fold(x0, fold128, load128(p + at));
    alignas(16) unsigned char lane[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), x0);
    done = at;
    return crc_step8(crc_step8(0, lane), lane + 8);
}

bool cpu_has_clmul() {
    static const bool has = __builtin_cpu_supports("pclmul");
    return has;
}
#endif

uint32_t crc_raw(uint32_t r, const unsigned char* p, size_t n) {
#ifdef LOADLANE_X86_64
    if (n >= kClmulMin && cpu_has_clmul()) {
        size_t done = 0;
        r = crc_clmul(r, p, n, done);
        p += done;
        n -= done;
    }
#endif
    for (; n >= 8; n -= 8, p += 8) r = crc_step8(r, p);
    for (; n; --n) r = kCrc.t[0][(r ^ *p++) & 0xff] ^ (r >> 8);
    return r;
}

// [Adler-32]

constexpr uint32_t kAdlerMod = 65521;
// zlib's NMAX: byte by byte, sums started below kAdlerMod stay within 32 bits for this
// many bytes; the lane sums below have room to spare.
constexpr size_t kAdlerBlock = 5552;
constexpr int kAdlerLanes = 16;

// Adds whole 16-byte groups to the sums a and b. Each lane k runs its own pair of sums over the
// bytes k, k + 16, ... (independent, so the compiler runs the lanes side by side); the lanes'
// second sums weigh a byte by the groups that follow it, which makes
// sum over i of (n - i) * byte[i] = 16 * sum of lane b - sum of k * lane a.
void adler_lanes(uint32_t& a, uint32_t& b, const unsigned char* p, size_t groups) {
    uint32_t la[kAdlerLanes] = {}, lb[kAdlerLanes] = {};
    for (size_t g = 0; g < groups; ++g, p += kAdlerLanes)
        for (int k = 0; k < kAdlerLanes; ++k) {
            la[k] += p[k];
            lb[k] += la[k];
        }
    uint64_t sum = 0, weighted = 0;
    for (int k = 0; k < kAdlerLanes; ++k) {
        sum += la[k];
        weighted += uint64_t(kAdlerLanes) * lb[k] - uint64_t(k) * la[k];
    }
    const uint64_t n = groups * kAdlerLanes;
    b = uint32_t((b + n * a + weighted) % kAdlerMod);
    a = uint32_t((a + sum) % kAdlerMod);
}

#ifdef LOADLANE_X86_64
constexpr int kAdlerGroup = 32;

inline uint64_t sum_u32x4(__m128i v) {
    alignas(16) uint32_t l[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
    return uint64_t(l[0]) + l[1] + l[2] + l[3];
}

// Adds whole 32-byte groups, the same arithmetic as adler_lanes: a group adds its byte
// sum to a (PSADBW), its bytes weighed 32 down to 1 to b (PMADDUBSW), and 32 times a as it
// stood before the group, here collected once per group in before and multiplied at the
// end. No lane can overflow within kAdlerBlock bytes.
__attribute__((target("ssse3"))) void adler_ssse3(uint32_t& a, uint32_t& b, const unsigned char* p,
                                                  size_t groups) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    const __m128i w0 =
        _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i w1 = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sum = zero, weighted = zero, before = zero;
    for (size_t g = 0; g < groups; ++g, p += kAdlerGroup) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        before = _mm_add_epi32(before, sum);
        sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(x0, zero), _mm_sad_epu8(x1, zero)));
        const __m128i m0 = _mm_madd_epi16(_mm_maddubs_epi16(x0, w0), ones);
        const __m128i m1 = _mm_madd_epi16(_mm_maddubs_epi16(x1, w1), ones);
        weighted = _mm_add_epi32(weighted, _mm_add_epi32(m0, m1));
    }
    const uint64_t n = groups * kAdlerGroup;
    b = uint32_t((b + n * a + sum_u32x4(weighted) + kAdlerGroup * sum_u32x4(before)) % kAdlerMod);
    a = uint32_t((a + sum_u32x4(sum)) % kAdlerMod);
}

bool cpu_has_ssse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// [Stored deflate blocks]

constexpr size_t kStoredMax = 65535;  // LEN is 16 bits
constexpr size_t kPngChunkMax = 0x7fffffff;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

inline void put_be32(unsigned char* p, uint32_t v) {
    p[0] = v >> 24;
    p[1] = v >> 16;
    p[2] = v >> 8;
    p[3] = v;
}

struct PngLayout {
    size_t row_bytes;  // 3 * width
    size_t filtered;   // a filter byte and row_bytes per row
    size_t zlib;       // IDAT data: header, blocks of 5 + LEN bytes, Adler-32
    size_t file;
};

// False for an image PNG cannot hold: an empty one, or one whose IDAT would pass the
// 31-bit chunk length.
bool png_layout(int width, int height, PngLayout& l) {
    if (width <= 0 || height <= 0) return false;
    const uint64_t row_bytes = 3 * uint64_t(width);
    const uint64_t filtered = (row_bytes + 1) * uint64_t(height);
    const uint64_t blocks = (filtered + kStoredMax - 1) / kStoredMax;
    const uint64_t zlib = 2 + filtered + 5 * blocks + 4;
    if (zlib > kPngChunkMax) return false;
    l.row_bytes = row_bytes;
    l.filtered = filtered;
    l.zlib = zlib;
    l.file = sizeof kSignature + (12 + 13) + (12 + zlib) + 12;
    return true;
}

// The filtered image: each row behind filter type 0 (None), read from any position.
struct FilteredRows {
    const unsigned char* rgb;
    size_t row_bytes;
    size_t pos = 0;
};

void copy_filtered(FilteredRows& s, unsigned char* out, size_t n) {
    const size_t stride = s.row_bytes + 1;
    while (n) {
        const size_t y = s.pos / stride, col = s.pos % stride;
        if (col == 0) {
            *out++ = 0;
            ++s.pos;
            --n;
            continue;
        }
        const size_t take = std::min(n, stride - col);
        std::memcpy(out, s.rgb + y * s.row_bytes + (col - 1), take);
        out += take;
        s.pos += take;
        n -= take;
    }
}

// The zlib stream: header 78 01 (deflate, 32 KiB window, no dictionary, check bits), the
// filtered data in stored blocks, the Adler-32 of the filtered data.
unsigned char* put_zlib_stored(unsigned char* out, const PngLayout& l, const unsigned char* rgb) {
    *out++ = 0x78;
    *out++ = 0x01;
    FilteredRows rows{rgb, l.row_bytes};
    uint32_t adler = 1;
    for (size_t left = l.filtered; left;) {
        const size_t len = std::min(left, kStoredMax);
        left -= len;
        out[0] = left == 0;  // BFINAL; BTYPE 00 (stored)
        out[1] = len & 0xff;
        out[2] = len >> 8;
        out[3] = ~len & 0xff;
        out[4] = (~len >> 8) & 0xff;
        copy_filtered(rows, out + 5, len);
        adler = fr_adler32(adler, out + 5, len);  // while the block is still in cache
        out += 5 + len;
    }
    put_be32(out, adler);
    return out + 4;
}

void encode_png(unsigned char* out, const PngLayout& l, int width, int height,
                const unsigned char* rgb) {
    std::memcpy(out, kSignature, sizeof kSignature);
    out += sizeof kSignature;
    unsigned char* ihdr = out + 8;
    put_be32(ihdr, width);
    put_be32(ihdr + 4, height);
    // depth 8, truecolour, deflate, the standard filter set, no interlace
    const unsigned char rest[5] = {8, 2, 0, 0, 0};
    std::memcpy(ihdr + 8, rest, sizeof rest);
    out = write_chunk(out, "IHDR", 13);
    put_zlib_stored(out + 8, l, rgb);
    out = write_chunk(out, "IDAT", l.zlib);
    write_chunk(out, "IEND", 0);
}

// [The file]

std::string cannot_write(const std::string& path, int err) {
    return "cannot write screenshot " + path + ": " + std::strerror(err);
}

// fclose flushes, so a full disk may show only there.
bool write_and_close(FILE* f, const unsigned char* data, size_t size) {
    bool ok = std::fwrite(data, 1, size, f) == size;
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok;
}

enum Replace { kReplaced, kReplaceFailed, kNotReplaceable };

// An existing regular file is replaced only by a complete new one: the data goes into a
// file beside it, renamed over it at the end. kNotReplaceable when that cannot be done
// here, and the caller writes in place instead.
Replace replace_whole(const std::string& path, const unsigned char* data, size_t size,
                      std::string& error) {
    namespace fs = std::filesystem;
    if (path.empty()) return kNotReplaceable;
    std::error_code ec;
    const fs::file_status old = fs::symlink_status(path, ec);
    const bool exists = old.type() == fs::file_type::regular;
    // A symlink, device or FIFO is written through, as before.
    if (!exists && old.type() != fs::file_type::not_found) return kNotReplaceable;
    // A file we may not write to must stay refused, even where its directory would let us
    // rename over it.
    if (exists) {
        FILE* probe = std::fopen(path.c_str(), "ab");
        if (!probe) return kNotReplaceable;
        std::fclose(probe);
    }
    const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wbx");
    if (!f) return kNotReplaceable;
    if (exists) fs::permissions(temp, old.permissions(), ec);
    if (!write_and_close(f, data, size)) {
        error = cannot_write(path, errno);
        std::remove(temp.c_str());
        return kReplaceFailed;
    }
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot write screenshot " + path + ": " + ec.message();
        std::remove(temp.c_str());
        return kReplaceFailed;
    }
    return kReplaced;
}

bool write_in_place(const std::string& path, const unsigned char* data, size_t size,
                    std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write screenshot " + path;
        return false;
    }
    if (!write_and_close(f, data, size)) {
        error = cannot_write(path, errno);
        return false;
    }
    return true;
}

}  // namespace

uint32_t fr_crc32(uint32_t crc, const unsigned char* data, size_t size) {
    return ~crc_raw(~crc, data, size);
}

uint32_t fr_adler32(uint32_t adler, const unsigned char* data, size_t size) {
    uint32_t a = adler & 0xffff, b = adler >> 16;
    while (size) {
        size_t block = std::min(size, kAdlerBlock);
        size -= block;
#ifdef LOADLANE_X86_64
        if (cpu_has_ssse3()) {
            const size_t groups = block / kAdlerGroup;
            adler_ssse3(a, b, data, groups);
            data += groups * kAdlerGroup;
            block -= groups * kAdlerGroup;
        }
#endif
        const size_t groups = block / kAdlerLanes;
        adler_lanes(a, b, data, groups);
        data += groups * kAdlerLanes;
        for (block -= groups * kAdlerLanes; block; --block) {
            a += *data++;
            b += a;
        }
        a %= kAdlerMod;
        b %= kAdlerMod;
    }
    return b << 16 | a;
}

unsigned char* write_chunk(unsigned char* out, const char* type, size_t length) {
    put_be32(out, uint32_t(length));
    std::memcpy(out + 4, type, 4);
    put_be32(out + 8 + length, fr_crc32(0, out + 4, length + 4));
    return out + 12 + length;
}

bool fr_write_png_rgb(const std::string& path, int width, int height,
                      const std::vector<unsigned char>& rgb, std::string& error) {
    PngLayout l;
    if (!png_layout(width, height, l) || rgb.size() / 3 / size_t(width) < size_t(height)) {
        error = "cannot write screenshot " + path + ": no image of " + std::to_string(width) +
                " x " + std::to_string(height) + " pixels";
        return false;
    }
    // Encoding first means a failed allocation leaves any existing file alone.
    std::unique_ptr<unsigned char[]> png(new unsigned char[l.file]);
    encode_png(png.get(), l, width, height, rgb.data());
    make_parent_dirs(path);
    switch (replace_whole(path, png.get(), l.file, error)) {
        case kReplaced:
            return true;
        case kReplaceFailed:
            return false;
        case kNotReplaceable:
            break;
    }
    return write_in_place(path, png.get(), l.file, error);
}
