// Shared widget helpers that need no X server: where a changed one-line text can change
// pixels, worked out against every glyph that moved or changed, in a font whose glyphs
// differ in width and reach past their advance on both sides; and how much measuring the
// fitting of long texts costs.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/widget.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/styles.h"
#include "support/env.h"
#include "support/fake_font.h"
#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/primitives.h"
#include "toolkit/t_list_view.h"

// Every XTextWidth call of the toolkit in this program comes here first, which counts the
// bytes it is asked to measure, and is answered by Xlib's.
std::uint64_t g_measured_bytes = 0;
extern "C" int XTextWidth(XFontStruct* font, const char* text, int count) {
    using Fn = int (*)(XFontStruct*, const char*, int);
    static const Fn xlib = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "XTextWidth"));
    if (count > 0) g_measured_bytes += static_cast<std::uint64_t>(count);
    return xlib(font, text, count);
}

// Every text the toolkit sends in this program comes here instead of to a server.
struct SentText {
    int x, y;
    std::size_t bytes;
};
std::vector<SentText> g_sent;
extern "C" int XDrawString(Display*, Drawable, GC, int x, int y, const char*, int length) {
    g_sent.push_back(SentText{x, y, static_cast<std::size_t>(length)});
    return 0;
}

namespace {

// A client-side font: XTextWidth reads only the metrics. Glyph c advances 4 + c % 5
// pixels; 'f' reaches 3 past its advance, 'j' 2 before its origin.
struct FakeFont {
    std::vector<XCharStruct> glyphs = std::vector<XCharStruct>(256);
    XFontStruct font{};
    explicit FakeFont(Font id = 0) {
        font.fid = id;
        for (int c = 0; c < 256; ++c) {
            XCharStruct& g = glyphs[static_cast<std::size_t>(c)];
            g.width = static_cast<short>(4 + c % 5);
            g.lbearing = static_cast<short>(c == 'j' ? -2 : 0);
            g.rbearing = static_cast<short>(g.width + (c == 'f' ? 3 : 0));
            g.ascent = 10;
            g.descent = 3;
        }
        font.min_char_or_byte2 = 0;
        font.max_char_or_byte2 = 255;
        font.per_char = glyphs.data();
        font.min_bounds.lbearing = -2;
        font.max_bounds.rbearing = 11;
        font.max_bounds.width = 8;
        font.max_bounds.ascent = 10;
        font.max_bounds.descent = 3;
        font.ascent = 10;
        font.descent = 3;
    }
};

// The x ranges of the ink of every glyph (byte and place) that is in one text and not
// the other: where pixels can differ.
std::vector<std::pair<int, int>> changed_inks(const FakeFont& f, const std::string& a,
                                              const std::string& b, int x) {
    auto placed = [&](const std::string& s) {
        std::vector<std::pair<unsigned char, int>> out;
        int at = x;
        for (char c : s) {
            out.emplace_back(static_cast<unsigned char>(c), at);
            at += f.glyphs[static_cast<unsigned char>(c)].width;
        }
        return out;
    };
    auto pa = placed(a), pb = placed(b);
    std::vector<std::pair<int, int>> inks;
    auto add_missing = [&](const auto& from, const auto& in) {
        for (const auto& g : from) {
            if (std::find(in.begin(), in.end(), g) != in.end()) continue;
            const XCharStruct& m = f.glyphs[g.first];
            inks.emplace_back(g.second + m.lbearing, g.second + m.rbearing);
        }
    };
    add_missing(pa, pb);
    add_missing(pb, pa);
    return inks;
}

// Their overall range; empty (lo > hi) when no glyph changed.
std::pair<int, int> moved_ink(const FakeFont& f, const std::string& a, const std::string& b,
                              int x) {
    int lo = 1 << 20, hi = -(1 << 20);
    for (auto [l, h] : changed_inks(f, a, b, x)) {
        lo = std::min(lo, l);
        hi = std::max(hi, h);
    }
    return {lo, hi};
}

TEST(ChangedTextBound, HoldsEveryGlyphThatChangedOrMovedAndLittleElse) {
    struct Case {
        const char* was;
        const char* now;
    };
    const Case cases[] = {
        {"samples 142", "samples 143"},                // the end
        {"all 3.5% | cores 4", "all 3.0% | cores 4"},  // the middle, same widths: the rest stays
        {"all 3.5% | cores 4", "all 3.6% | cores 4"},  // the middle, wider: the rest moves
        {"all 9.5% | cores 4", "all 10.5% | cores 4"}, // one byte more
        {"peak 12.5%", "peak 2.5%"},                   // one byte fewer
        {"jjjx", "jjjy"},                              // a change beside a glyph reaching left
        {"fx", "fy"},                                  // ...and one reaching right
        {"aj", "ak"},                                  // a changed glyph reaching left
        {"af", "ag"},                                  // ...and right
        {"abc", "xbc"},                                // the first byte
        {"", "new"},
        {"old", ""},
        {"same", "same"},
    };
    FakeFont f;
    const int x = 40, baseline = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.was) + " -> " + c.now);
        xf::Box b = xf::changed_text_bound(&f.font, c.was, c.now, x, baseline);
        auto [lo, hi] = moved_ink(f, c.was, c.now, x);
        if (lo > hi) {  // nothing changed
            EXPECT_TRUE(b.x2 <= b.x1 || b.y2 <= b.y1);
            continue;
        }
        EXPECT_LE(b.x1, lo);
        EXPECT_GE(b.x2, hi);
        EXPECT_EQ(b.y1, baseline - 10);
        EXPECT_EQ(b.y2, baseline + 3);
        // No more than the fonts' reach either side of the glyphs that changed.
        EXPECT_GE(b.x1, lo - 2);
        EXPECT_LE(b.x2, hi + 11);
    }
}

// Glyph widths in the fake font repeat every five bytes: '1' and '6', '2' and '7', 'f'
// and 'k', 'j' and 'o' are as wide as each other.
TEST(ChangedTextBoxes, CoverEveryGlyphThatChangedOrMovedWithinTheSingleBound) {
    struct Case {
        const char* was;
        const char* now;
        const char* kept;  // a run of glyphs between the changes that no box may reach
        std::size_t most;  // boxes at most
    };
    // clang-format off
    const Case cases[] = {
        {"1.2% | cores 15 | samples 161", "6.2% | cores 15 | samples 166", "| cores 15 | samples", 2},
        {"1.2%", "6.7%", nullptr, 1},                              // two runs a glyph apart
        {"1.5", "6.6", nullptr, 1},                                // a run, then the rest moves
        {"samples 142", "samples 147", "samples", 1},              // the end, same width
        {"all 3.5% | cores 4", "all 3.6% | cores 4", nullptr, 1},  // wider: the rest moves
        {"x 1 y 2 z 3", "x 6 y 3 z 8", nullptr, 2},                // ...far after a run
        {"all 9.5% | cores 4", "all 10.5% | cores 4", nullptr, 1}, // one byte more
        {"peak 12.5%", "peak 2.5%", nullptr, 1},                   // one byte fewer
        {"fa", "ka", nullptr, 1},                                  // a changed glyph reaching right
        {"aj", "ao", nullptr, 1},                                  // ...and left
        {"xj", "sj", nullptr, 1},                                  // a kept glyph reaching into a changed one
        {"abc", "abcd", "abc", 1},                                 // bytes added at the end
        {"", "new", nullptr, 1},
        {"old", "", nullptr, 1},
        {"same", "same", nullptr, 0},
    };
    // clang-format on
    FakeFont f;
    const int x = 40, baseline = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.was) + " -> " + c.now);
        std::vector<xf::Box> boxes;
        xf::changed_text_boxes(&f.font, c.was, c.now, x, baseline, boxes);
        const xf::Box single = xf::changed_text_bound(&f.font, c.was, c.now, x, baseline);
        auto covered = [&](int column) {
            return std::any_of(boxes.begin(), boxes.end(), [column](const xf::Box& b) {
                return b.x1 <= column && column < b.x2;
            });
        };
        for (auto [lo, hi] : changed_inks(f, c.was, c.now, x))
            for (int column = lo; column < hi; ++column) EXPECT_TRUE(covered(column)) << column;
        for (const xf::Box& b : boxes) {
            EXPECT_LT(b.x1, b.x2);
            EXPECT_EQ(b.y1, baseline - 10);
            EXPECT_EQ(b.y2, baseline + 3);
            EXPECT_GE(b.x1, single.x1);
            EXPECT_LE(b.x2, single.x2);
        }
        EXPECT_LE(boxes.size(), c.most);
        if (!c.kept) continue;
        // The kept glyphs' own columns, less what a changed neighbour's ink can reach.
        const std::string was = c.was;
        auto place = [&](std::size_t end) {
            int at = x;
            for (std::size_t i = 0; i < end; ++i)
                at += f.glyphs[static_cast<unsigned char>(was[i])].width;
            return at;
        };
        const std::size_t at = was.find(c.kept);
        ASSERT_NE(at, std::string::npos);
        const int from = place(at), to = place(at + std::string(c.kept).size());
        for (int column = from + 11; column < to - 2; ++column)
            EXPECT_FALSE(covered(column)) << column;
    }
}

// --- Long texts ------------------------------------------------------------------------
// The widths of every prefix of the text in the fake font, summed here glyph by glyph.
std::vector<long long> glyph_sums(const FakeFont& f, const std::string& text) {
    std::vector<long long> sums(1, 0);
    for (char c : text) sums.push_back(sums.back() + f.glyphs[static_cast<unsigned char>(c)].width);
    return sums;
}

// The longest prefix of at most `longest` bytes that fits max_width with `suffix` after it.
std::size_t longest_fit(const FakeFont& f, const std::string& text, std::size_t longest,
                        const std::string& suffix, int max_width) {
    std::vector<long long> sums = glyph_sums(f, text);
    long long tail = glyph_sums(f, suffix).back();
    for (std::size_t n = longest; n > 0; --n)
        if (sums[n] + tail <= max_width) return n;
    return 0;
}

// A text whose glyphs vary in width, `length` bytes long.
std::string varied(std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += static_cast<char>('a' + (i * 7) % 26);
    return s;
}

// Fitting a 100 kB table cell or button text and finding the caret's place in a
// 40,000-byte entry: a pass or two over the text, not one measurement per prefix (which
// costs the square of the length), and no width-cache entry per prefix either.
TEST(LongTexts, AreMeasuredInAFewPassesNotOncePerPrefix) {
    const std::string cell = varied(100000), entry_text = varied(40000);
    struct Case {
        const char* what;
        const std::string& text;
        std::function<std::string(const SStyle&, SStyle_Manager&)> run;
        std::function<std::string(const FakeFont&)> want;
    };
    const Case cases[] = {
        {"fit_text with an ellipsis", cell,
         [&](const SStyle& s, SStyle_Manager&) { return xf::fit_text(s, cell, 200); },
         [&](const FakeFont& f) {
             return cell.substr(0, longest_fit(f, cell, cell.size(), "...", 200)) + "...";
         }},
        {"fit_text too narrow for one", cell,
         [&](const SStyle& s, SStyle_Manager&) { return xf::fit_text(s, cell, 11); },
         [&](const FakeFont& f) {
             return cell.substr(0, longest_fit(f, cell, cell.size(), "", 11));
         }},
        {"the list view's cut", cell,
         [&](const SStyle& s, SStyle_Manager&) { return TListView::cut_text(s, cell, 300); },
         [&](const FakeFont& f) {
             return cell.substr(0, longest_fit(f, cell, cell.size() - 1, "..", 300)) + "..";
         }},
        {"a click in the entry", entry_text,
         [&](const SStyle&, SStyle_Manager& styles) {
             // 200 wide at x 10, flat: text pixel 0 at x 18, 184 usable pixels.
             GtkEntry e(nullptr, 0, 0, nullptr, &styles, 10, 20, 200, 30);
             e.set_text(entry_text);  // scrolled to show the end
             e.on_button_press(100, 30, 1);
             return std::to_string(e.cursor) + " scroll " + std::to_string(e.scroll);
         },
         [&](const FakeFont& f) {
             std::vector<long long> x = glyph_sums(f, entry_text);
             const long long scroll = x.back() - 184, r = 100 - 18 + scroll;
             std::size_t best = 0;
             for (std::size_t i = 1; i < x.size(); ++i)
                 if (std::llabs(x[i] - r) < std::llabs(x[best] - r)) best = i;
             return std::to_string(best) + " scroll " + std::to_string(scroll);
         }},
    };
    Font id = 9000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFont f(++id);  // a font not met before: its glyphs are asked for afresh
        SStyle s;
        s.font = &f.font;
        SStyle_Manager styles;
        styles.styles.push_back(s);
        const std::uint64_t bytes0 = g_measured_bytes;
        const std::uint32_t misses0 = xf::text_cache_misses();
        EXPECT_EQ(c.run(s, styles), c.want(f));
        // The text once or twice, and each of the 256 glyphs once.
        EXPECT_LE(g_measured_bytes - bytes0, 2 * c.text.size() + 256);
        EXPECT_LE(xf::text_cache_misses() - misses0, 2u);
    }
}

// Of a text of any length only the glyphs whose ink can meet a drawable's columns (0 to
// 32766) and the columns asked for are sent, each where it stands in the whole text, in
// requests that the least server takes: 4096 four-byte units, of which PolyText spends 16
// bytes on its header and 2 on each item of up to 254 bytes.
TEST(SendText, OnlyGlyphsThatCanShowGoOutInRequestsEveryServerTakes) {
    struct Case {
        const char* what;
        short advance;
        long long x, baseline;
        std::size_t length;
        xf::Columns shown;
        std::size_t sent;  // glyphs
        int first_x;       // where the first goes
    };
    const Case cases[] = {
        {"glyphs without width, all in one place", 0, 5, 20, 300000, xf::kEveryColumn, 300000, 5},
        {"one-pixel glyphs from far left", 1, -50000, 20, 100000, xf::kEveryColumn, 32767, 0},
        {"wide glyphs up to the coordinate space's end", 8, 100, 20, 300000, xf::kEveryColumn, 4084,
         100},
        {"from past the coordinate space", 8, 32767, 20, 300000, xf::kEveryColumn, 0, 0},
        {"from far beyond an int", 8, -1000000000000LL, 20, 300000, xf::kEveryColumn, 0, 0},
        {"a baseline past the wire's 16 bits", 8, 0, 40000, 100, xf::kEveryColumn, 0, 0},
        {"wholly above every drawable", 8, 0, -3, 100, xf::kEveryColumn, 0, 0},
        {"its last row on the drawable", 8, 0, -2, 100, xf::kEveryColumn, 100, 0},
        {"within the columns asked for", 8, 96, 20, 100, xf::Columns{100, 200}, 13, 96},
    };
    Font id = 9500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XFontStruct font = testsupport::fake_font(++id, c.advance, 10, 3);
        font.max_bounds.ascent = 10;
        font.max_bounds.descent = 3;
        g_sent.clear();
        xf::send_text(nullptr, 1, nullptr, &font, c.x, c.baseline, std::string(c.length, 'a'),
                      c.shown);
        std::size_t sent = 0;
        long long x = c.first_x;
        for (const SentText& r : g_sent) {
            EXPECT_EQ(r.x, x) << "request " << &r - g_sent.data();
            EXPECT_EQ(r.y, c.baseline);
            const std::size_t request = 16 + r.bytes + 2 * ((r.bytes + 253) / 254);
            EXPECT_LE((request + 3) / 4, 4096u) << r.bytes << " bytes in one request";
            sent += r.bytes;
            x += static_cast<long long>(r.bytes) * c.advance;
        }
        EXPECT_EQ(sent, c.sent);
    }
}

// The hit test of boxes reaching to either end of the int range, rounded: the corner's cut
// is the radius of a box that wide (18), the sides' differences taken in 64 bits.
TEST(WidgetContains, BoxesOfAnyIntsHaveTheirCornersCut) {
    testsupport::ScopedEnv rounded("FERRULE_ROUNDED", nullptr);
    xf::design_ref().active = true;
    struct Case {
        const char* what;
        int x, y, x1, y1, x2, y2;
        bool on;
    };
    const Case cases[] = {
        {"inside a box as wide as an int", 200, 47, 100, 30, INT_MAX, 64, true},
        {"its cut corner", 100, 30, 100, 30, INT_MAX, 64, false},
        {"18 in from that corner", 118, 30, 100, 30, INT_MAX, 64, true},
        {"its right edge", INT_MAX, 47, 100, 30, INT_MAX, 64, true},
        {"left of it", 99, 47, 100, 30, INT_MAX, 64, false},
        {"the middle of every int", 0, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX, true},
        {"the corner of every int", INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
        {"the far corner of every int", INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MAX,
         false},
        {"the left edge of every int", INT_MIN, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xf::widget_contains(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.on) << c.what;
    xf::design_ref() = xf::DesignTokens{};
}

}  // namespace
