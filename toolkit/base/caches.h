// Process-wide caches of fonts, colour pixels and text widths, so that redrawing a widget
// costs no server round trip for values it has asked for before.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace xf {

// --- The no-cache switch --------------------------------------------------------------
// -1 undecided, 0 caching on, 1 caching off (FERRULE_NO_CACHE exactly "1" or "on").
// Decided once, by the first caching call that needs it; the card cache ignores it.
int& no_cache();

// --- The caches -------------------------------------------------------------------------
using FontCache = std::map<std::pair<Display*, std::string>, XFontStruct*>;
using ColorKey = std::tuple<Display*, int, unsigned long>;  // display, screen, packed rgb
using ColorCache = std::map<ColorKey, unsigned long>;
using TextWidthCache = std::unordered_map<std::string, int>;

// Fonts that loaded; never removed, never freed (styles point into it).
FontCache& font_cache();
// Allocated pixels; never removed, never freed.
ColorCache& color_cache();
// Emptied whole when a miss finds more than kTextWidthCacheBound entries. Texts longer than
// kTextWidthCachedLength bytes are measured every time and not kept, so the cache holds
// at most the bound times that many bytes of keys, whatever texts it is asked for.
TextWidthCache& text_width_cache();
inline constexpr std::size_t kTextWidthCacheBound = 8192;
inline constexpr std::size_t kTextWidthCachedLength = 1024;

// The text-width key: the font id's decimal digits, a 0 byte, then the text. The 0 byte
// keeps font 23 with "1" apart from font 2 with "31".
std::string text_width_key(unsigned long font_id, const std::string& text);

// --- Cached operations -------------------------------------------------------------------
// Null for an empty name or a font that does not load (not cached, so a later call
// tries again).
XFontStruct* load_font_cached(Display* display, const std::string& name);
// The screen's black pixel when the colour cannot be allocated (not cached). On a TrueColor
// screen the pixel is worked out here (true_color_pixel) and the server is not asked.
unsigned long alloc_color_cached(Display* display, int screen, int r, int g, int b);
// The pixel XAllocColor gives a colour (16-bit channels) in the default colormap of a
// screen whose default visual is TrueColor, worked out from the visual as the server works
// it out: each channel cut to the visual's significant bits, then the nearest of the
// channel's levels, at its place; the planes no channel uses set. False on any other
// visual, where only the server knows.
bool true_color_pixel(Display* display, int screen, unsigned short red, unsigned short green,
                      unsigned short blue, unsigned long& pixel);
// Without a font every byte is 8 pixels wide. A text longer than kTextWidthCachedLength
// counts as a miss.
int text_width_cached(XFontStruct* font, const std::string& text);

// --- Counters (never reset; nothing in the program reads them) ---------------------------
std::uint32_t& font_cache_hits();
std::uint32_t& font_cache_misses();
std::uint32_t& text_cache_hits();
std::uint32_t& text_cache_misses();
std::uint32_t& color_cache_hits();
std::uint32_t& color_cache_misses();
std::uint32_t& cache_hits();  // the card cache
std::uint32_t& cache_misses();

}  // namespace xf
