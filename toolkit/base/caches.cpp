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
    if (!XAllocColor(display, DefaultColormap(display, screen), &c))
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
