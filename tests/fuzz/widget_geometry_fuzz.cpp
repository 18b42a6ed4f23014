// Widget geometry with hostile numbers, where a redraw in place asks what a text change
// touches: a list view with columns of any int width, and a label with any alignment
// (NaN and infinities too), each against a reference worked out in 64 bits.
//
// Input: a selector byte (0: list view, 1: label), then
//  - list view: a column count byte (1 to 8 columns), 4 bytes (little-endian) of width for
//    each column, the byte choosing the changed column, then its new text;
//  - label: 8 bytes of alignment (the bits of a double), 2 bytes of height (0 to 65535),
//    then its new text.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/styles.h"
#include "toolkit/cards.h"
#include "toolkit/gtk_label.h"
#include "toolkit/t_list_view.h"
#include "toolkit/widget.h"

namespace {

[[noreturn]] void fail(const char* what, long long got, long long want) {
    std::fprintf(stderr, "widget geometry fuzz: %s: got %lld, want %lld\n", what, got, want);
    std::abort();
}

// Every glyph 6 wide; ink 10 above and 3 below the baseline.
XFontStruct& font() {
    static XFontStruct f = [] {
        XFontStruct s{};
        s.fid = 1;
        s.max_char_or_byte2 = 255;
        s.min_bounds.width = s.max_bounds.width = s.max_bounds.rbearing = 6;
        s.ascent = s.max_bounds.ascent = 10;
        s.descent = s.max_bounds.descent = 3;
        return s;
    }();
    return f;
}

SStyle style() {
    SStyle s;
    s.font = &font();
    return s;
}

std::uint32_t word(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

bool same(const std::vector<xf::Box>& a, const std::vector<xf::Box>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const xf::Box& x, const xf::Box& y) {
                          return x.x1 == y.x1 && x.y1 == y.y1 && x.x2 == y.x2 && x.y2 == y.y2;
                      });
}

// A 400 x 200 report at (10, 20) with one row; its cell in column `changed` changes.
void check_list_view(const std::vector<int>& widths, std::size_t changed, const std::string& text) {
    SStyle_Manager styles;
    TListView was(nullptr, 0, 0, nullptr, &styles, 10, 20, 400, 200);
    was.columns.clear();
    was.rows = {std::vector<std::string>(widths.size(), "old")};
    for (int w : widths) was.add_column("", w);
    TListView now = was;
    now.rows[0][changed] = text;

    std::vector<xf::Box> got;
    if (!now.changed_areas(was, style(), got)) fail("a cell's change not reported", 0, 1);
    long long x = 10 + 2;
    for (std::size_t c = 0; c < changed; ++c) x += widths[c];
    const long long room = static_cast<long long>(widths[changed]) - 8;
    std::vector<xf::Box> want;
    const int baseline = 20 + 20 + 2 + (18 + 10 - 3) / 2;
    if (room > 7 && x + 5 >= -xf::kCoordinateLimit && x + 5 <= xf::kCoordinateLimit) {
        const int avail = static_cast<int>(room);
        xf::changed_text_boxes(&font(), TListView::cut_text(style(), "old", avail),
                               TListView::cut_text(style(), text, avail), static_cast<int>(x + 5),
                               baseline, want);
    }
    if (!same(got, want)) fail("list view boxes", static_cast<long long>(got.size()), x + 5);
}

// A label at (10, 100), 200 wide, with a line 15 high.
void check_label(double valign, int height, const std::string& text) {
    SStyle_Manager styles;
    GtkLabel was(nullptr, 0, 0, nullptr, &styles, 10, 100, 200, height);
    was.text = "old";
    was.mnemonic = false;
    was.valign = valign;
    GtkLabel now = was;
    now.text = text;

    std::vector<xf::Box> got;
    const bool reported = now.changed_areas(was, style(), got);
    if (std::isnan(valign)) {
        if (reported) fail("an alignment unequal to itself reported", 1, 0);
        return;
    }
    if (!reported) fail("a text change not reported", 0, 1);
    const double share = valign >= 0 ? std::min(valign, 1.0) : 0.0;
    const long long top = 100 + static_cast<long long>((height - 15) * share);
    std::vector<xf::Box> want;
    if (top + 15 <= 100 + height)
        xf::changed_text_boxes(&font(), "old", text, 10 + 2, static_cast<int>(top + 10), want);
    if (!same(got, want)) fail("label boxes", got.empty() ? 0 : got[0].y1, top);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    if (data[0] % 2 == 0) {
        const std::size_t n = 1 + data[1] % 8;
        if (size < 2 + 4 * n + 1) return 0;
        std::vector<int> widths;
        for (std::size_t i = 0; i < n; ++i)
            widths.push_back(static_cast<int>(word(data + 2 + 4 * i)));
        const std::size_t changed = data[2 + 4 * n] % n;
        const std::size_t head = 2 + 4 * n + 1;
        check_list_view(widths, changed,
                        std::string(reinterpret_cast<const char*>(data) + head, size - head));
        return 0;
    }
    if (size < 1 + 8 + 2) return 0;
    double valign;
    std::memcpy(&valign, data + 1, sizeof valign);
    const int height = data[9] | data[10] << 8;
    check_label(valign, height, std::string(reinterpret_cast<const char*>(data) + 11, size - 11));
    return 0;
}
