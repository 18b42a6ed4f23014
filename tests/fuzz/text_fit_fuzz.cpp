// Fitting and placing text in fonts of any glyph widths (negative ones too) and texts of
// any length: fit_text, the list view's cut, and the entry's caret places and click
// boundaries, each against a reference that sums XTextWidth's width of every byte and, for
// short texts, against one that measures every candidate string whole with XTextWidth.
//
// Input: a selector byte (0: fit_text, 1: the list view's cut, 2: the entry), the maximum
// width (or, for the entry, the click's x) as 4 bytes (little-endian), a byte choosing the
// font (even: no font; odd: a font), 16 glyph widths (signed bytes: glyph c is as wide as
// width c % 16), the font's smallest and largest width (2 signed bytes: equal ones make
// XTextWidth take every glyph as that wide), a repeat count byte, then the text, repeated
// that many times plus one (as far as 256 kB).
#include <X11/Xlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/styles.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/primitives.h"
#include "toolkit/t_list_view.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text, long long got, long long want) {
    std::fprintf(stderr, "text fit fuzz: %s for %zu bytes '%.40s': got %lld, want %lld\n", what,
                 text.size(), text.c_str(), got, want);
    std::abort();
}

// Texts up to this long are also checked against measuring every candidate whole, which
// costs the square of the length.
constexpr std::size_t kWholeCheck = 256;

struct MadeFont {
    std::vector<XCharStruct> glyphs = std::vector<XCharStruct>(256);
    XFontStruct font{};
};

// Every input gets a font id of its own: the toolkit keeps what it learnt of a font by its
// id, and the metrics behind an id must not change.
void make_font(MadeFont& f, const std::uint8_t* widths, short narrowest, short widest) {
    static Font last_id = 0;
    f.font = XFontStruct{};
    f.font.fid = ++last_id;
    f.font.min_char_or_byte2 = 0;
    f.font.max_char_or_byte2 = 255;
    f.font.per_char = f.glyphs.data();
    f.font.min_bounds.width = narrowest;
    f.font.max_bounds.width = widest;
    f.font.ascent = f.font.max_bounds.ascent = 10;
    f.font.descent = f.font.max_bounds.descent = 3;
    for (int c = 0; c < 256; ++c) {
        XCharStruct& g = f.glyphs[static_cast<std::size_t>(c)];
        g = XCharStruct{};
        g.width = static_cast<signed char>(widths[c % 16]);
        g.rbearing = g.width;
        g.ascent = 10;
    }
}

int measure(XFontStruct* font, const std::string& s) {
    if (!font) return 8 * static_cast<int>(s.size());
    return XTextWidth(font, s.data(), static_cast<int>(s.size()));
}

// The widths of every prefix, summed from each byte's own width.
std::vector<long long> prefix_sums(XFontStruct* font, const std::string& s) {
    int width_of[256];
    for (int c = 0; c < 256; ++c) width_of[c] = measure(font, std::string(1, static_cast<char>(c)));
    std::vector<long long> sums(1, 0);
    for (char c : s) sums.push_back(sums.back() + width_of[static_cast<unsigned char>(c)]);
    return sums;
}

// The longest prefix of at most `longest` bytes that fits max_width with the suffix after
// it, as removing bytes from the end one at a time finds it; 0 when none of a byte does.
std::size_t cut_by_sums(XFontStruct* font, const std::string& text, std::size_t longest,
                        const std::string& suffix, int max_width) {
    std::vector<long long> sums = prefix_sums(font, text);
    long long tail = prefix_sums(font, suffix).back();
    for (std::size_t n = longest; n > 0; --n)
        if (sums[n] + tail <= max_width) return n;
    return 0;
}

std::size_t cut_whole(XFontStruct* font, const std::string& text, std::size_t longest,
                      const std::string& suffix, int max_width) {
    for (std::size_t n = longest; n > 0; --n)
        if (measure(font, text.substr(0, n) + suffix) <= max_width) return n;
    return 0;
}

// The rule's cut, with either way of measuring: suffix "" for the longest prefix that
// fits alone.
std::string reference_cut(XFontStruct* font, const std::string& text, std::size_t longest,
                          const std::string& suffix, int max_width) {
    std::size_t n = cut_by_sums(font, text, longest, suffix, max_width);
    if (text.size() <= kWholeCheck && cut_whole(font, text, longest, suffix, max_width) != n)
        fail("cut differs from the whole-string measure", text,
             static_cast<long long>(cut_whole(font, text, longest, suffix, max_width)),
             static_cast<long long>(n));
    return text.substr(0, n) + suffix;
}

void check_fit_text(XFontStruct* font, const std::string& text, int max_width) {
    SStyle s;
    s.font = font;
    std::string want;
    if (max_width <= 0)
        want = "";
    else if (measure(font, text) <= max_width)
        want = text;
    else if (measure(font, "...") > max_width)
        want = reference_cut(font, text, text.size(), "", max_width);
    else
        want = reference_cut(font, text, text.size(), "...", max_width);
    std::string got = xf::fit_text(s, text, max_width);
    if (got != want)
        fail("fit_text length", text, static_cast<long long>(got.size()),
             static_cast<long long>(want.size()));
}

void check_cut(XFontStruct* font, const std::string& text, int max_width) {
    SStyle s;
    s.font = font;
    std::string want;
    if (measure(font, text) <= max_width)
        want = text;
    else if (text.empty())
        want = "..";
    else
        want = reference_cut(font, text, text.size() - 1, "..", max_width);
    std::string got = TListView::cut_text(s, text, max_width);
    if (got != want)
        fail("cut_text length", text, static_cast<long long>(got.size()),
             static_cast<long long>(want.size()));
}

int saturated(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// A 200 x 30 entry at (10, 20), flat: text pixel 0 at x 18, 184 usable pixels.
void check_entry(XFontStruct* font, const std::string& text, int click_x) {
    SStyle s;
    s.font = font;
    SStyle_Manager styles;
    styles.styles.push_back(s);
    GtkEntry e(nullptr, 0, 0, nullptr, &styles, 10, 20, 200, 30);
    e.set_text(text);
    std::vector<long long> sums = prefix_sums(font, text);
    std::vector<int> x(sums.size());
    std::transform(sums.begin(), sums.end(), x.begin(), saturated);
    for (std::size_t n : {std::size_t{0}, text.size() / 2, text.size()})
        if (e.char_x(static_cast<int>(n)) != x[n])
            fail("char_x", text, e.char_x(static_cast<int>(n)), x[n]);

    const int scroll = e.scroll,
              x_click = 10 + static_cast<int>(static_cast<unsigned>(click_x) % 201);
    if (!e.on_button_press(x_click, 30, 1)) fail("press on the entry refused", text, x_click, 0);
    const long long r = static_cast<long long>(x_click) - 18 + scroll;
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::llabs(x[i] - r) < std::llabs(x[best] - r)) best = i;
    if (e.anchor != static_cast<int>(best))
        fail("click boundary", text, e.anchor, static_cast<long long>(best));
}

std::uint32_t word(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 1 + 4 + 1 + 16 + 2 + 1;
    if (size < kHead) return 0;
    const int selector = data[0] % 3;
    const int number = static_cast<int>(word(data + 1));
    const bool with_font = data[5] & 1;
    const std::uint8_t* widths = data + 6;
    const short narrowest = static_cast<signed char>(data[22]);
    const short widest = static_cast<signed char>(data[23]);
    const int repeats = data[24];
    const std::string piece(reinterpret_cast<const char*>(data) + kHead, size - kHead);
    // Up to 256 kB: long enough for a cut in a pass over the text and a cut in one
    // measurement per prefix to take times apart by thousands.
    std::string text;
    for (int i = 0; i <= repeats && text.size() + piece.size() <= (1u << 18); ++i) text += piece;

    static MadeFont f;
    make_font(f, widths, narrowest, widest);
    XFontStruct* font = with_font ? &f.font : nullptr;
    switch (selector) {
        case 0:
            check_fit_text(font, text, number);
            break;
        case 1:
            check_cut(font, text, number);
            break;
        case 2:
            check_entry(font, text, number);
            break;
    }
    return 0;
}
