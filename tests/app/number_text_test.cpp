// Fixed-point text: every value must read exactly as printf writes it, above all where
// rounding from the value's binary expansion differs from rounding its decimal look.
#include "app/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printf_fixed(double v, int precision, int width) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%*.*f", width, precision, v);
    return buf;
}

std::string fixed(double v, int precision, int width) {
    std::string out = "<";  // appended, not assigned
    append_fixed(out, v, precision, width);
    return out.substr(1);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AppendFixed, ReadsAsPrintfWhereRoundingIsDelicate) {
    // clang-format off
    const double values[] = {
        0.0, -0.0, 0.04, -0.04, 0.05, 0.15, 0.25, 0.35, 0.45, 2.5, 3.5, -2.5, 0.125, 0.375,
        99.95, 99.949999999999989, 100.0, 12.345, 1e-300, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
        0.49999999999999994, 0.5, 1.5, 999999999999.5, 1e12, -1e12, 1e15, 1e300, DBL_MAX,
        kInf, -kInf, std::nan(""), 123456.789, 0.0005, 0.0015, 1.0005, 4503599627370495.5,
    };
    // clang-format on
    for (double v : values)
        for (int precision : {0, 1, 2, 3, 4, 7})
            for (int width : {0, 5, 12})
                EXPECT_EQ(fixed(v, precision, width), printf_fixed(v, precision, width))
                    << v << " %" << width << "." << precision << "f";
}

// Random bit patterns over the magnitudes the fast path takes, and values a hair either
// side of the halves that rounding at one and two decimals must tell apart.
TEST(AppendFixed, ReadsAsPrintfOverManyValues) {
    std::mt19937_64 rng(20261222);
    std::uniform_real_distribution<double> log_magnitude(-20, 12.2);
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 5; ++i) {
        double v = std::pow(10.0, log_magnitude(rng)) * (rng() & 1 ? -1 : 1);
        double tie = static_cast<double>(rng() % 200000) / 20 + 0.05;  // x.x5 as parsed
        for (double w : {v, tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9)}) {
            const int precision = static_cast<int>(rng() % 4);
            std::string want = printf_fixed(w, precision, 5);
            if (fixed(w, precision, 5) != want) {
                ++mismatches;
                ADD_FAILURE() << "%.17g at %5." << precision << "f: " << fixed(w, precision, 5)
                              << " for " << want;
            }
        }
    }
}

TEST(AppendFixed, AppendsToWhatIsThere) {
    std::string out = "all ";
    append_fixed(out, 41.25, 1);
    append_fixed(out, 7.0, 1, 6);
    EXPECT_EQ(out, "all 41.2   7.0");
}

TEST(AppendInteger, ReadsAsPrintf) {
    for (long long v : {0LL, 7LL, -7LL, 1234567890123LL, std::numeric_limits<long long>::min(),
                        std::numeric_limits<long long>::max()}) {
        std::string out;
        append_integer(out, v);
        EXPECT_EQ(out, std::to_string(v));
    }
}

}  // namespace
