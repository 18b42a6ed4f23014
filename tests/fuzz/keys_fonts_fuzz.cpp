// The Win32 layer's window-free translations, compiled for the host: font names as
// XLoadQueryFont reads them, keysym names both ways, and the virtual-key table, each
// against a reference written from the tables of the interface with plain numbers.
//
// Input: a selector byte (0: font name, 1: keysym name, 2: keysym, 3: virtual key), then
// the name's bytes, or the number in the next bytes (little-endian).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Last: the layer's Xlib header defines macros such as None and Bool.
#include "keys_fonts.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& input, long long got, long long want) {
    std::fprintf(stderr, "keys/fonts fuzz: %s for '%s': got %lld, want %lld\n", what, input.c_str(),
                 got, want);
    std::abort();
}

// --- Font names

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void check_font(const std::string& name) {
    // A C string in a buffer of exactly its size, so a read past its NUL is caught.
    std::unique_ptr<char[]> exact(new char[name.size() + 1]);
    std::memcpy(exact.get(), name.c_str(), name.size() + 1);
    FrWin32FontRequest got = fr_win32_font_request(exact.get());

    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    // The eighth '-'-separated field, empty fields counted; its leading number is the size.
    std::size_t start = 0;
    int field = 0;
    for (std::size_t i = 0; i < name.size() && field < 7; ++i)
        if (name[i] == '-') ++field, start = i + 1;
    long long size = 0;
    if (field == 7) {
        std::string f = name.substr(start, name.find('-', start) - start);
        char* end = nullptr;
        long long v = std::strtoll(f.c_str(), &end, 10);
        size = v > INT_MAX ? INT_MAX : v;
    }
    int want_size = size > 0 ? int(size) : 13;
    if (got.pixel_size != want_size) fail("pixel size", name, got.pixel_size, want_size);
    bool mono = has(lower, "fixed") || has(lower, "courier") || has(lower, "mono");
    bool bold = has(lower, "bold");
    bool italic = has(lower, "-i-") || has(lower, "italic") || has(lower, "oblique");
    if (bool(got.monospace) != mono) fail("monospace", name, got.monospace, mono);
    if (bool(got.bold) != bold) fail("bold", name, got.bold, bold);
    if (bool(got.italic) != italic) fail("italic", name, got.italic, italic);
}

// --- Keysym names

struct Name {
    const char* name;
    unsigned long keysym;
};
constexpr Name kNames[] = {
    {"BackSpace", 0xFF08}, {"Tab", 0xFF09},    {"Return", 0xFF0D},  {"Escape", 0xFF1B},
    {"Delete", 0xFFFF},    {"Home", 0xFF50},   {"Left", 0xFF51},    {"Up", 0xFF52},
    {"Right", 0xFF53},     {"Down", 0xFF54},   {"Page_Up", 0xFF55}, {"Page_Down", 0xFF56},
    {"End", 0xFF57},       {"Insert", 0xFF63}, {"space", 0x20},
};

unsigned long want_keysym(const std::string& s) {
    if (s.empty()) return 0;
    if (s.size() == 1) return static_cast<unsigned char>(s[0]);
    for (const Name& n : kNames)
        if (s == n.name) return n.keysym;
    return 0;
}

// Null for none.
const char* want_name(unsigned long k, std::string& buf) {
    if (k >= 0x20 && k <= 0x7E) return (buf = std::string(1, char(k))).c_str();
    for (const Name& n : kNames)
        if (n.keysym == k && k != 0x20) return n.name;
    if (k >= 0xFFBE && k <= 0xFFE0) return (buf = "F" + std::to_string(k - 0xFFBD)).c_str();
    return nullptr;
}

void check_name(const std::string& s) {
    std::unique_ptr<char[]> exact(new char[s.size() + 1]);
    std::memcpy(exact.get(), s.c_str(), s.size() + 1);
    unsigned long got = XStringToKeysym(exact.get()), want = want_keysym(s);
    if (got != want) fail("XStringToKeysym", s, (long long)got, (long long)want);
}

void check_keysym(unsigned long k) {
    std::string buf;
    const char* want = want_name(k, buf);
    const char* got = XKeysymToString(k);
    std::string label = std::to_string(k);
    if (!want != !got) fail("XKeysymToString null", label, !got, !want);
    if (got && std::strcmp(got, want) != 0)
        fail(("XKeysymToString gave " + std::string(got)).c_str(), label, 0, 0);
}

// --- Virtual keys

struct Vk {
    unsigned vk;
    unsigned long plain, shifted;  // shifted 0: as plain
};
constexpr Vk kVks[] = {
    {0x08, 0xFF08, 0}, {0x09, 0xFF09, 0xFE20}, {0x10, 0xFFE1, 0}, {0x11, 0xFFE3, 0},
    {0x12, 0xFFE9, 0}, {0x14, 0xFFE5, 0},      {0x1B, 0xFF1B, 0}, {0x20, 0x20, 0},
    {0x21, 0xFF55, 0}, {0x22, 0xFF56, 0},      {0x23, 0xFF57, 0}, {0x24, 0xFF50, 0},
    {0x25, 0xFF51, 0}, {0x26, 0xFF52, 0},      {0x27, 0xFF53, 0}, {0x28, 0xFF54, 0},
    {0x2D, 0xFF63, 0}, {0x2E, 0xFFFF, 0},      {0x6A, 0xFFAA, 0}, {0x6B, 0xFFAB, 0},
    {0x6D, 0xFFAD, 0}, {0x6E, 0xFFAE, 0},      {0x6F, 0xFFAF, 0}, {0xBA, ';', ':'},
    {0xBB, '=', '+'},  {0xBC, ',', '<'},       {0xBD, '-', '_'},  {0xBE, '.', '>'},
    {0xBF, '/', '?'},  {0xC0, '`', '~'},       {0xDB, '[', '{'},  {0xDC, '\\', '|'},
    {0xDD, ']', '}'},  {0xDE, '\'', '"'},
};

unsigned long want_vk(unsigned vk, bool shift, bool caps, bool extended) {
    if (vk == 0x0D) return extended ? 0xFF8D : 0xFF0D;
    if (vk >= '0' && vk <= '9') return vk;
    if (vk >= 'A' && vk <= 'Z') return shift != caps ? vk : vk + 0x20;
    if (vk >= 0x60 && vk <= 0x69) return 0xFFB0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) return 0xFFBE + (vk - 0x70);
    for (const Vk& v : kVks)
        if (v.vk == vk) return shift && v.shifted ? v.shifted : v.plain;
    return 0;
}

void check_vk(std::uint32_t word) {
    unsigned vk = word >> 4;
    bool shift = word & 1, caps = word & 2, extended = word & 4;
    if (word & 8) vk &= 0xFF;  // most inputs land among the real codes
    unsigned long got = fr_win32_vk_keysym(vk, shift, caps, extended);
    unsigned long want = want_vk(vk, shift, caps, extended);
    if (got != want) fail("virtual key", std::to_string(word), (long long)got, (long long)want);
}

std::uint32_t number(const std::uint8_t* data, std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size && i < 4; ++i) v |= std::uint32_t(data[i]) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text = text.substr(0, text.find('\0'));
    switch (data[0] % 4) {
        case 0:
            check_font(text);
            break;
        case 1:
            check_name(text);
            break;
        case 2:
            check_keysym(number(data + 1, size - 1));
            break;
        case 3:
            check_vk(number(data + 1, size - 1));
            break;
    }
    return 0;
}
