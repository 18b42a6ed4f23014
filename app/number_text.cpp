// Fixed-point text from a double's bits, in integer arithmetic only.
#include "app/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint64_t kScales[] = {1, 10, 100, 1000};
constexpr int kFastPrecision = 3;
// Below this (2^40) a value's binary exponent is -13 or less, so its significand times
// 1000 (below 2^63) over a power of two holds the scaled value exactly.
constexpr double kFastLimit = 1e12;

// |value| * scale rounded to a whole number, halves to even, for |value| < kFastLimit.
// The value is m * 2^-k exactly: its 53-bit significand and a binary exponent that is
// negative below the limit.
std::uint64_t scaled_rounded(double value, std::uint64_t scale) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int k = 1075 - (biased == 0 ? 1 : biased);
    const std::uint64_t x = m * scale;  // below 2^63
    if (k >= 64) return 0;              // x / 2^k is below one half
    const std::uint64_t whole = x >> k;
    const std::uint64_t rest = x & ((std::uint64_t{1} << k) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 1);
    return whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
}

void append_printf_fixed(std::string& out, double value, int precision, int width) {
    int n = std::snprintf(nullptr, 0, "%*.*f", width, precision, value);
    if (n <= 0) return;
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<std::size_t>(n) + 1, "%*.*f", width, precision, value);
    out.resize(at + static_cast<std::size_t>(n));
}

}  // namespace

std::size_t put_fixed(char* to, double value, int precision, int width) {
    if (!(std::fabs(value) < kFastLimit) || precision < 0 || precision > kFastPrecision ||
        width > kFixedRoom - kFixedLongest)
        return 0;
    std::uint64_t n = scaled_rounded(value, kScales[precision]);
    char text[kFixedLongest];
    char* const end = text + sizeof text;
    char* p = end;
    for (int i = 0; i < precision; ++i, n /= 10) *--p = static_cast<char>('0' + n % 10);
    if (precision > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (std::signbit(value)) *--p = '-';
    const auto length = static_cast<int>(end - p);
    const int pad = width > length ? width - length : 0;
    std::memset(to, ' ', static_cast<std::size_t>(pad));
    std::memcpy(to + pad, p, static_cast<std::size_t>(length));
    return static_cast<std::size_t>(pad + length);
}

void append_fixed(std::string& out, double value, int precision, int width) {
    char text[kFixedRoom];
    if (std::size_t n = put_fixed(text, value, precision, width))
        out.append(text, n);
    else
        append_printf_fixed(out, value, precision, width);
}

void append_integer(std::string& out, long long value) {
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}
