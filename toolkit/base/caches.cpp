// Font, colour and text-width caches and their counters.
#include "toolkit/base/caches.h"

#include <cstdlib>
#include <cstring>

namespace xf {

int& no_cache() {
    static int state = -1;
    return state;
}

FontCache& font_cache() {
    static FontCache cache;
    return cache;
}

ColorCache& color_cache() {
    static ColorCache cache;
    return cache;
}

TextWidthCache& text_width_cache() {
    static TextWidthCache cache;
    return cache;
}

std::uint32_t& font_cache_hits() {
    static std::uint32_t n = 0;
    return n;
}
std::uint32_t& font_cache_misses() {
    static std::uint32_t n = 0;
    return n;
}
std::uint32_t& text_cache_hits() {
    static std::uint32_t n = 0;
    return n;
}
std::uint32_t& text_cache_misses() {
    static std::uint32_t n = 0;
    return n;
}
std::uint32_t& color_cache_hits() {
    static std::uint32_t n = 0;
    return n;
}
std::uint32_t& color_cache_misses() {
    static std::uint32_t n = 0;
    return n;
}
std::uint32_t& cache_hits() {
    static std::uint32_t n = 0;
    return n;
}
std::uint32_t& cache_misses() {
    static std::uint32_t n = 0;
    return n;
}

namespace {

// Decides the switch on first need and answers whether caching is on.
bool caching_on() {
    int& state = no_cache();
    if (state < 0) {
        const char* v = std::getenv("FERRULE_NO_CACHE");
        state = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "on") == 0) ? 1 : 0;
    }
    return state == 0;
}

}  // namespace

namespace {

// Consecutive measurements are mostly in one font, so its digits are kept.
void build_text_width_key(std::string& key, unsigned long font_id, const std::string& text) {
    static unsigned long last_id = 0;
    static std::string last_digits = "0";
    if (font_id != last_id) {
        last_id = font_id;
        last_digits = std::to_string(font_id);
    }
    key.assign(last_digits);
    key.push_back('\0');
    key += text;
}

}  // namespace

std::string text_width_key(unsigned long font_id, const std::string& text) {
    std::string key;
    build_text_width_key(key, font_id, text);
    return key;
}

XFontStruct* load_font_cached(Display* display, const std::string& name) {
    if (name.empty()) return nullptr;
    bool cache = caching_on();
    FontCache& fonts = font_cache();
    auto key = std::make_pair(display, name);
    if (cache) {
        auto it = fonts.find(key);
        if (it != fonts.end()) {
            ++font_cache_hits();
            return it->second;
        }
    }
    ++font_cache_misses();
    XFontStruct* font = XLoadQueryFont(display, name.c_str());
    if (font && cache) fonts[key] = font;
    return font;
}

namespace {

// One channel's part of a TrueColor pixel, as the X server's AllocColor makes it. The
// server first keeps the visual's significant bits of the value (bits_per_rgb) and widens
// them back to 16 bits; then it takes the channel's level whose colormap entry lies nearest
// (the first of two as near), each entry being its level's share of 65535 treated the same
// way; the level goes to the channel's place.
unsigned long channel_part(unsigned short value, unsigned long mask, int bits_per_rgb) {
    if (!mask) return 0;
    const int shift = 16 - bits_per_rgb;
    const long lim = (1L << bits_per_rgb) - 1;
    auto resolved = [&](long v) { return ((v >> shift) * 65535) / lim; };
    const int offset = __builtin_ctzl(mask);
    const long top = static_cast<long>(mask >> offset);  // levels - 1
    const long want = resolved(value);
    long best = 0, best_distance = -1;
    for (long level = 0; level <= top; ++level) {
        const long d = std::labs(resolved(level * 65535 / top) - want);
        if (best_distance < 0 || d < best_distance) best = level, best_distance = d;
    }
    return static_cast<unsigned long>(best) << offset;
}

}  // namespace

bool true_color_pixel(Display* display, int screen, unsigned short red, unsigned short green,
                      unsigned short blue, unsigned long& pixel) {
    const Visual* v = DefaultVisual(display, screen);
    if (!v || v->c_class != TrueColor) return false;
    const int depth = DefaultDepth(display, screen);
    const unsigned long planes = depth >= 32 ? 0xfffffffful : (1ul << depth) - 1;
    const unsigned long rgb = v->red_mask | v->green_mask | v->blue_mask;
    const int bits = v->bits_per_rgb > 0 && v->bits_per_rgb <= 16 ? v->bits_per_rgb : 8;
    pixel = channel_part(red, v->red_mask, bits) | channel_part(green, v->green_mask, bits) |
            channel_part(blue, v->blue_mask, bits) | (planes & ~rgb);
    return true;
}

unsigned long alloc_color_cached(Display* display, int screen, int r, int g, int b) {
    bool cache = caching_on();
    unsigned long packed = static_cast<unsigned long>((r & 255) << 16 | (g & 255) << 8 | (b & 255));
    ColorKey key{display, screen, packed};
    ColorCache& colors = color_cache();
    if (cache) {
        auto it = colors.find(key);
        if (it != colors.end()) {
            ++color_cache_hits();
            return it->second;
        }
    }
    ++color_cache_misses();
    // The low byte stays 0: the 8-bit value is widened by a shift, not by c * 257.
    XColor c{};
    c.red = static_cast<unsigned short>((r & 255) << 8);
    c.green = static_cast<unsigned short>((g & 255) << 8);
    c.blue = static_cast<unsigned short>((b & 255) << 8);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!true_color_pixel(display, screen, c.red, c.green, c.blue, c.pixel) &&
        !XAllocColor(display, DefaultColormap(display, screen), &c))
        return BlackPixel(display, screen);
    if (cache) colors[key] = c.pixel;
    return c.pixel;
}

int text_width_cached(XFontStruct* font, const std::string& text) {
    if (!font) return 8 * static_cast<int>(text.size());
    int length = static_cast<int>(text.size());
    if (!caching_on()) return XTextWidth(font, text.data(), length);
    if (text.size() > kTextWidthCachedLength) {
        ++text_cache_misses();
        return XTextWidth(font, text.data(), length);
    }
    TextWidthCache& widths = text_width_cache();
    // Built in place so that a hit allocates nothing once the buffer has grown.
    static std::string key;
    build_text_width_key(key, font->fid, text);
    auto it = widths.find(key);
    if (it != widths.end()) {
        ++text_cache_hits();
        return it->second;
    }
    ++text_cache_misses();
    int width = XTextWidth(font, text.data(), length);
    if (widths.size() > kTextWidthCacheBound) widths.clear();
    widths.emplace(key, width);
    return width;
}

}  // namespace xf
