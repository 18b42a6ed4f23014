// The number rules: the interval entry's text (the main loop's wait), and the --geometry
// and --interval values of the option parser, each against a plain reference reading.
//
// Input: a selector byte (0: interval entry, 1: --geometry, 2: --interval), then the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "app/main_window.h"
#include "runtime/options.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text, double got, double want) {
    std::fprintf(stderr, "values fuzz: %s for '%s': got %.17g, want %.17g\n", what, text.c_str(),
                 got, want);
    std::abort();
}

// The entry's number: optional white space and sign, digits with an optional fraction (or
// a fraction alone), an optional exponent; strtod converts what the pattern matched.
double reference_interval(const std::string& text) {
    static const std::regex number(
        R"(^[ \t\n\v\f\r]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    std::smatch m;
    double v = std::regex_search(text, m, number) ? std::strtod(m.str(0).c_str(), nullptr) : 0;
    if (std::isnan(v) || v <= 0) return 1.0;
    if (v < 0.1) return 0.1;
    if (v > 60) return 60.0;
    return v;
}

void check_interval_rule(const std::string& text) {
    // std::regex recurses per character; the entry holds a line of typing, not pages.
    if (text.size() > 256) return;
    double got = interval_from_text(text), want = reference_interval(text);
    if (got != want) fail("interval rule", text, got, want);
    if (!(got >= 0.1 && got <= 60)) fail("interval outside 0.1..60", text, got, 0.1);
    WaitTime w = split_interval(got);
    if (w.seconds < 0 || w.seconds > 60 || w.microseconds < 0 || w.microseconds > 999999)
        fail("wait split", text, double(w.seconds), double(w.microseconds));
}

// sscanf("%dx%d%c") with exactly two conversions; 64-bit conversions, which saturate where
// %d would wrap a huge width back into range.
void check_geometry(const std::string& text) {
    long long w = 0, h = 0;
    char extra = 0;
    bool want = std::sscanf(text.c_str(), "%lldx%lld%c", &w, &h, &extra) == 2 && w >= 200 &&
                w <= 7680 && h >= 150 && h <= 4320;
    int gw = -1, gh = -1;
    bool got = fr_parse_geometry(text.c_str(), gw, gh);
    if (got != want) fail("geometry accepted", text, got, want);
    if (got && (gw != w || gh != h)) fail("geometry value", text, gw * 1e5 + gh, w * 1e5 + h);
    if (!got && (gw != -1 || gh != -1)) fail("geometry written on refusal", text, gw, -1);
}

void check_interval_option(const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    bool want = *end == '\0' && v > 0;
    double got_v = -1;
    bool got = fr_parse_interval(text.c_str(), got_v);
    if (got != want) fail("interval accepted", text, got, want);
    if (got && got_v != v) fail("interval value", text, got_v, v);
    if (got && !(got_v > 0)) fail("interval not > 0", text, got_v, v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The option values are C strings; the entry's text may hold any byte.
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string c_text = text.substr(0, text.find('\0'));
    switch (data[0] % 3) {
        case 0:
            check_interval_rule(text);
            break;
        case 1:
            check_geometry(c_text);
            break;
        case 2:
            check_interval_option(c_text);
            break;
    }
    return 0;
}
