// The graph drawn on a real X server: value labels, margin, line and bar series, item
// labels, legend and crosshair tooltip read back pixel by pixel, data that would make the
// scale or the label loops run away, and views and values that reach past its box, which
// no frame, whole or redrawn in place, draws beyond.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/themes.h"
#include "support/changed_pixels.h"
#include "support/text_ink.h"
#include "support/x_test_support.h"
#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/card_frame.h"
#include "toolkit/frame_compositor.h"
#include "toolkit/primitives.h"
#include "toolkit/x_graph.h"

namespace {

using testsupport::rgb_pixel;

constexpr Srgb kWindowBg{90, 90, 90};
constexpr Srgb kBg{255, 255, 255};  // the graph's bg_color without a theme
constexpr Srgb kGrid{225, 225, 225};
constexpr Srgb kAxis{150, 150, 150};
constexpr Srgb kFg{20, 20, 20};
constexpr Srgb kBorder{60, 60, 60};
constexpr Srgb kUp{0, 150, 0};
constexpr Srgb kDown{200, 30, 30};
constexpr Srgb kBlue{30, 120, 200};
constexpr Srgb kPink{200, 0, 200};
constexpr Srgb kGreen{0, 120, 0};

// The graph's window and the reference window beside it.
constexpr int kW = 960, kH = 300;

// The graph of the main window: at (20, 20), 920 x 190. With the left margin of 56 the
// plot is (76, 26) to (932, 184): 856 x 158.
constexpr int kX = 20, kY = 20;
constexpr int kPx = 76, kPy = 26, kPw = 856, kPh = 158;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

XGraph::Series line(const std::string& name, Srgb color, std::vector<double> values) {
    XGraph::Series s;
    s.name = name;
    s.color = color;
    s.values = std::move(values);
    return s;
}

XGraph::Series bars(const std::string& name, int kind, std::vector<XGraphBar> items) {
    XGraph::Series s;
    s.name = name;
    s.kind = kind;
    s.bars = std::move(items);
    return s;
}

class GraphDrawTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        unsetenv("FERRULE_ROUNDED");
        font = xf::load_font_cached(display, "fixed");
        ASSERT_NE(font, nullptr);
        registry.display = display;
        registry.screen = screen;
        registry.gc = gc;
        SStyle s;
        s.bg = rgb_pixel({225, 225, 225});
        s.border = rgb_pixel(kBorder);
        s.fg = rgb_pixel(kFg);
        s.bg_rgb = {225, 225, 225};
        s.border_rgb = kBorder;
        s.fg_rgb = kFg;
        s.has_rgb = true;
        s.font = font;
        s.name = "default";
        registry.styles.push_back(s);
        win = window(0, 0, kW, kH, kWindowBg);
        ref = window(0, 320, kW, kH, kWindowBg);
        registry.window = win;
        ref_gc = XCreateGC(display, ref, 0, nullptr);
        XSetFont(display, ref_gc, font->fid);
        XSetLineAttributes(display, ref_gc, 1, LineSolid, CapButt, JoinMiter);
    }
    void TearDown() override {
        if (ref_gc) XFreeGC(display, ref_gc);
        xf::design_ref() = xf::DesignTokens{};
        fr_theme_active_ref() = nullptr;
        xf::shell_rounded_flag() = false;
        xf::frame_shortcuts() = xf::FrameShortcuts{};
        XTest::TearDown();
    }

    // Set up as the main window does: no series, no item labels, fixed range 0..100.
    XGraph& graph(int width = 920, int height = 190) {
        g = std::make_unique<XGraph>(display, screen, win, gc, &registry, kX, kY, width, height);
        g->series.clear();
        g->x_labels.clear();
        g->auto_scale = false;
        g->y_min = 0;
        g->y_max = 100;
        return *g;
    }

    // The reference window is drawn by hand with plain Xlib, as the graph should look.
    void ref_fill(Srgb c, int x, int y, int w, int h) {
        XSetForeground(display, ref_gc, rgb_pixel(c));
        XFillRectangle(display, ref, ref_gc, x, y, static_cast<unsigned>(w),
                       static_cast<unsigned>(h));
    }
    void ref_line(Srgb c, int xa, int ya, int xb, int yb) {
        XSetForeground(display, ref_gc, rgb_pixel(c));
        XDrawLine(display, ref, ref_gc, xa, ya, xb, yb);
    }
    void ref_rect(Srgb c, int x, int y, int w, int h) {
        XSetForeground(display, ref_gc, rgb_pixel(c));
        XDrawRectangle(display, ref, ref_gc, x, y, static_cast<unsigned>(w),
                       static_cast<unsigned>(h));
    }
    void ref_text(int x, int y, const std::string& t) {
        XSetForeground(display, ref_gc, rgb_pixel(kFg));
        XDrawString(display, ref, ref_gc, x, y, t.data(), static_cast<int>(t.size()));
    }
    int width_of(const std::string& t) {
        return XTextWidth(font, t.data(), static_cast<int>(t.size()));
    }

    // The area of the graph's window equals the same area of the reference.
    void expect_same(int x, int y, int w, int h) {
        std::vector<unsigned long> got = testsupport::read_area(display, win, x, y, w, h);
        std::vector<unsigned long> want = testsupport::read_area(display, ref, x, y, w, h);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_FALSE(got.empty());
        int differing = 0, first = -1;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] == want[i]) continue;
            if (first < 0) first = static_cast<int>(i);
            ++differing;
        }
        EXPECT_EQ(differing, 0) << "first at " << x + first % w << "," << y + first / w << ": "
                                << testsupport::pixel_rgb(got[first]) << " instead of "
                                << testsupport::pixel_rgb(want[first]);
    }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }
    std::vector<unsigned long> window_pixels() {
        return testsupport::read_area(display, win, 0, 0, kW, kH);
    }

    // The graph alone on its window, composed into frames as the main window composes its
    // widgets: 20 pixels of the window's margin lie round it.
    void compose_alone(XGraph& gr) {
        xf::FrameSetup s;
        s.display = display;
        s.window = win;
        s.gc = gc;
        s.background = rgb_pixel(kWindowBg);
        s.widgets = {&gr};
        xf::set_frame_widgets(s);
        xf::frame_window_size(kW, kH);
    }

    struct Probe {
        int x, y;
        Srgb color;
    };
    void expect_pixels(const std::vector<Probe>& probes) {
        for (const Probe& p : probes)
            EXPECT_EQ(at(p.x, p.y), p.color) << "at " << p.x << "," << p.y;
    }

    XFontStruct* font = nullptr;
    SStyle_Manager registry;
    std::unique_ptr<XGraph> g;
    Window win = 0, ref = 0;
    GC ref_gc = nullptr;
};

// --- Value labels and margin ---------------------------------------------------------------

TEST_F(GraphDrawTest, ValueLabelsSitRightAlignedBesideTheirGridLines) {
    struct Case {
        const char* what;
        bool auto_scale;
        std::vector<double> values;       // of one line series
        double lo, hi;                    // the range the labels must be placed in
        std::vector<std::string> labels;  // from the bottom up, each naming its tick
    };
    // Auto scale pads the extent by 6% of it (and 1e-9) on each side.
    const Case cases[] = {
        {"fixed range 0..100", false, {}, 0, 100, {"0", "20", "40", "60", "80", "100"}},
        // A sixth of the range against the snap limits 3.5 and 7.5 (strictly below).
        {"fixed range 0..20",
         false,
         {},
         0,
         20,
         {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20"}},
        {"fixed range 0..21", false, {}, 0, 21, {"0", "5", "10", "15", "20"}},
        {"fixed range 0..45", false, {}, 0, 45, {"0", "10", "20", "30", "40"}},
        {"no series, auto scale", true, {}, 0, 1, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
        {"auto scale 0..10",
         true,
         {0, 10},
         -0.600000001,
         10.600000001,
         {"0", "2", "4", "6", "8", "10"}},
        {"auto scale -3..3",
         true,
         {3, -3},
         -3.360000001,
         3.360000001,
         {"-3", "-2", "-1", "0", "1", "2", "3"}},
        // Adding 0.2 five times to -1 ends 5.6e-17 below zero: still the tick "0".
        {"auto scale -1..0.2",
         true,
         {-1, 0.2},
         -1.072000001,
         0.272000001,
         {"-1", "-0.8", "-0.6", "-0.4", "-0.2", "0", "0.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XGraph& gr = graph();
        gr.auto_scale = c.auto_scale;
        if (!c.auto_scale) gr.y_min = c.lo, gr.y_max = c.hi;
        if (!c.values.empty()) gr.series = {line("", kBlue, c.values)};
        gr.draw();
        EXPECT_EQ(gr.left_margin, 56);

        ref_fill(kBg, kX, kY, 920, 190);
        for (const std::string& label : c.labels) {
            double tick = std::stod(label);
            int row = kPy + static_cast<int>(kPh * ((c.hi - tick) / (c.hi - c.lo)));
            ref_text(kPx - width_of(label) - 6, row + 4, label);
            // The plot frame is drawn over the grid lines at its edges.
            Srgb line = row == kPy || row == kPy + kPh ? kAxis : kGrid;
            EXPECT_EQ(at(kPx + 5, row), line) << "grid row " << row;
            EXPECT_EQ(at(kPx + 5, row + 2), kBg) << "below grid row " << row;
        }
        expect_same(kX + 1, kY + 1, kPx - kX - 1, 188);  // the margin holds only the labels
    }
}

TEST_F(GraphDrawTest, LeftMarginFitsTheWidestValueLabelUpToAThirdOfTheWidth) {
    struct Case {
        double y_max;
        int width, min_margin;
        int margin;
    };
    // Without a font every byte is 8 pixels: "100" needs 24 + 14, "10000000" 64 + 14.
    const Case cases[] = {
        {100, 920, 56, 56}, {100, 920, 30, 38}, {1e7, 920, 56, 78},
        {1e7, 200, 56, 66},  // a third of the width is less than the label needs
        {1e7, 150, 56, 56},  // but never less than the minimum
        {0, 920, 10, 14},    // no ticks: only the gap
    };
    registry.styles[0].font = nullptr;
    for (const Case& c : cases) {
        XGraph& gr = graph(c.width);
        gr.y_max = c.y_max;
        gr.min_left_margin = c.min_margin;
        gr.draw();
        EXPECT_EQ(gr.left_margin, c.margin)
            << "0.." << c.y_max << ", width " << c.width << ", minimum " << c.min_margin;
    }
}

// --- Series ----------------------------------------------------------------------------------

TEST_F(GraphDrawTest, LineSeriesIsATwoPixelPolylineThroughItsVisiblePoints) {
    XGraph& gr = graph();
    gr.series = {line("half", kBlue, {50, 50, 50, 50}), line("quarter", kPink, {75, 75, 75, 75})};
    gr.draw();
    // Items are 214 pixels wide: points at 107, 321, 535 and 749 into the plot; 50 maps
    // to 79 rows below the top of the plot, 75 to 39. A 2-pixel line covers its row and
    // the one above.
    expect_pixels({
        {kPx + 300, kPy + 79, kBlue},
        {kPx + 300, kPy + 78, kBlue},
        {kPx + 300, kPy + 80, kBg},
        {kPx + 300, kPy + 77, kBg},
        {kPx + 107, kPy + 79, kBlue},  // from the first point
        {kPx + 104, kPy + 79, kBg},
        {kPx + 748, kPy + 79, kBlue},  // to the last
        {kPx + 752, kPy + 79, kBg},
        {kPx + 600, kPy + 39, kPink},
        {kPx + 600, kPy + 38, kPink},
        {kPx + 600, kPy + 40, kBg},
    });
}

// A line that runs straight on through some of its points sets exactly the pixels of X's
// one polyline through all of them: flat runs, ramps of one slope each, a spike between.
TEST_F(GraphDrawTest, ALineThroughStraightRunsSetsThePixelsOfItsPolylineThroughEveryPoint) {
    const int w = 920, h = 190, n = 107;  // the items are 8 pixels wide
    auto row_of = [](int i) {             // rows into the plot
        if (i < 20 || i >= 90) return 150;
        if (i < 50) return 150 - 2 * (i - 20);
        if (i < 70) return i == 60 ? 40 : 90;
        return 90 + 3 * (i - 70);
    };
    std::vector<double> values;
    std::vector<XPoint> points;
    for (int i = 0; i < n; ++i) {
        // A value lies int(kPh * (100 - v) / 100) rows into the plot: this one mid-row.
        values.push_back(100 - (row_of(i) + 0.5) * 100.0 / kPh);
        points.push_back(
            XPoint{static_cast<short>(kPx + 4 + 8 * i), static_cast<short>(kPy + row_of(i))});
    }
    auto draw = [&](Srgb color) {
        XGraph& gr = graph(w, h);
        gr.series = {line("ramps", color, values)};
        gr.draw();
    };
    draw(kBlue);
    std::vector<unsigned long> drawn = testsupport::read_area(display, win, kX, kY, w, h);
    // The same graph with its line in the plot's background, and the polyline over it.
    draw(kBg);
    XSetForeground(display, ref_gc, rgb_pixel(kBlue));
    XSetLineAttributes(display, ref_gc, 2, LineSolid, CapButt, JoinMiter);
    XDrawLines(display, win, ref_gc, points.data(), n, CoordModeOrigin);
    std::vector<unsigned long> want = testsupport::read_area(display, win, kX, kY, w, h);
    // The legend's swatch takes the series' colour: from the plot's left plus 8 to plus
    // 26, 4 rows over the legend's baseline at the graph's top plus 22.
    const xf::Box swatch{kPx + 7, kY + 15, kPx + 28, kY + 21};
    int first = -1;
    EXPECT_EQ(testsupport::changed_outside(drawn, want, kX, kY, w, {swatch}, &first), 0)
        << "first at " << kX + first % w << "," << kY + first / w;
}

TEST_F(GraphDrawTest, ALineSeriesWithOneVisiblePointDrawsOnlyItsLegend) {
    XGraph& gr = graph();
    gr.series = {line("half", kBlue, {50, 50, 50, 50})};
    gr.view_count = 1;
    gr.draw();
    for (int x = kPx + 1; x < kPx + kPw; ++x)
        if (at(x, kPy + 79) != kBg) ADD_FAILURE() << "drawn at " << x;
    EXPECT_EQ(at(kPx + 16, kY + 18), kBlue);
}

TEST_F(GraphDrawTest, BarsAreWicksWithOpenCloseTicksOrCandleBodies) {
    // Two items of 428 pixels: bars at x 290 and 718. Rows: 75 -> 65, 70 -> 73,
    // 55 -> 97, 45 -> 112, 30 -> 136, 25 -> 144.
    const std::vector<XGraphBar> two = {{45, 75, 25, 55}, {55, 70, 30, 45}};
    struct Case {
        const char* what;
        int kind;
        std::vector<XGraphBar> items;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"candles",
         2,
         two,
         {
             {170, 104, kUp},  // body, 256 wide from 162, rows 97 to 111
             {162, 97, kUp},
             {417, 111, kUp},
             {161, 104, kBg},
             {418, 104, kBg},
             {170, 96, kBg},
             {170, 112, kBg},
             {290, 65, kUp},  // wick from the high to the low
             {290, 64, kBg},
             {290, 143, kUp},  // a 1-pixel line ends before its end point
             {290, 144, kBg},
             {291, 80, kBg},
             {600, 104, kDown},  // the falling bar
         }},
        {"OHLC bars",
         1,
         two,
         {
             {200, 112, kUp},  // open to the left, 149 long
             {141, 112, kUp},
             {140, 112, kBg},
             {380, 112, kBg},
             {380, 97, kUp},  // close to the right
             {438, 97, kUp},
             {439, 97, kBg},
             {200, 97, kBg},
             {170, 104, kBg},  // no body
             {290, 80, kUp},
             {650, 97, kDown},
             {800, 112, kDown},
         }},
        {"wick far below a fixed range",
         2,
         {{50, 60, -25000, 55}},  // one item: x 504, high at row 89, body rows 97 to 104
         {
             {504, 95, kUp},
             {504, kPy + kPh - 2, kUp},  // runs down to the bottom, not folded upward
             {504, 80, kBg},
             {504, kPy + 2, kBg},
         }},
        {"candle with open = close",
         2,
         {{50, 60, 40, 50}},
         {
             {300, 105, kUp},  // one row, in the rising colour
             {300, 104, kBg},
             {300, 106, kBg},
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XGraph& gr = graph();
        gr.series = {bars("", c.kind, c.items)};
        gr.draw();
        expect_pixels(c.probes);
    }
}

// --- Item labels, legend, tooltip -----------------------------------------------------------

TEST_F(GraphDrawTest, ItemLabelsAreCentredUnderEveryKthVisibleItem) {
    struct Case {
        const char* what;
        int width;
        double start, count;
        std::vector<int> labelled;
    };
    const Case cases[] = {
        // 856 / 90 = 9 labels fit; 20 items need every 3rd, from floor(4.5).
        {"wide plot", 920, 4.5, 20, {4, 7, 10, 13, 16, 19, 22}},
        // A plot of 176 pixels labels only the first visible item.
        {"narrow plot", 240, 10, 12, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XGraph& gr = graph(c.width);
        gr.x_labels = XGraph(display, screen, win, gc, &registry, 0, 0, 1, 1).x_labels;
        gr.series = {line("", kBg, std::vector<double>(48, 50.0))};
        gr.view_start = c.start;
        gr.view_count = c.count;
        gr.draw();

        int pw = c.width - 56 - 8;
        int base = kPy + kPh;
        ref_fill(kBg, kX, kY, c.width, 190);
        ref_text(kPx - width_of("0") - 6, base + 4, "0");
        ref_line(kAxis, kPx, base, kPx + pw, base);
        for (int i : c.labelled) {
            int x = kPx + static_cast<int>((i - c.start + 0.5) * (pw / c.count));
            const std::string& label = gr.x_labels[static_cast<std::size_t>(i)];
            ref_line(kAxis, x, base, x, base + 4);
            ref_text(x - width_of(label) / 2, base + 16, label);
        }
        expect_same(kX + 1, base + 1, c.width - 2, kY + 190 - base - 2);
    }
}

// In a font tall enough to reach up to the ticks, each label is drawn after its own tick
// and before the next one, which then lies over a label wide enough to reach it. Drawn
// again in that order over the graph, ticks and labels leave every pixel as it was.
TEST_F(GraphDrawTest, ItemLabelsInATallFontLieBetweenTheirOwnTickAndTheNext) {
    XFontStruct* tall = xf::load_font_cached(display, "10x20");
    ASSERT_NE(tall, nullptr);
    ASSERT_GE(tall->max_bounds.ascent, 12);  // past the ticks, 12 rows over the baseline
    registry.styles[0].font = tall;
    XGraph& gr = graph();
    gr.x_labels.assign(48, std::string(30, 'T'));  // 300 pixels: past the next tick
    gr.series = {line("", kBg, std::vector<double>(48, 50.0))};
    gr.view_start = 4.5;
    gr.view_count = 20;
    gr.draw();
    const int px = kX + gr.left_margin, pw = 920 - gr.left_margin - 8, base = kPy + kPh;
    const int h = 190 - (base - kY);
    XCopyArea(display, win, ref, ref_gc, kX, base, 920, static_cast<unsigned>(h), kX, base);
    XSetFont(display, ref_gc, tall->fid);
    const int width = XTextWidth(tall, gr.x_labels[0].data(), 30);
    for (int i : {4, 7, 10, 13, 16, 19, 22}) {  // every 3rd visible item, as above
        int x = px + static_cast<int>((i - 4.5 + 0.5) * (pw / 20.0));
        ref_line(kAxis, x, base, x, base + 4);
        ref_text(x - width / 2, base + 16, gr.x_labels[0]);
    }
    XSetFont(display, ref_gc, font->fid);
    expect_same(kX + 1, base, 918, h - 1);
}

TEST_F(GraphDrawTest, LegendShowsEachSeriesWithItsLatestValue) {
    XGraph& gr = graph();
    XGraph::Series candles = bars("DEMO", 2, {{5, 9, 4, 7.5}});
    candles.color = kGreen;
    gr.series = {line("overall %", kBlue, {10, 20, 30, 42}), candles, line("empty", kPink, {})};
    gr.draw();

    const Srgb colors[] = {kBlue, kGreen, kPink};
    const char* texts[] = {"overall % 42", "DEMO 7.5", "empty"};
    std::vector<testsupport::Placed> expected;
    for (int k = 0; k < 3; ++k) {
        int y = kY + 22 + 16 * k;
        expect_pixels({{kPx + 8, y - 4, colors[k]},
                       {kPx + 25, y - 4, colors[k]},
                       {kPx + 30, y - 4, kBg},
                       {kPx + 16, y - 2, kBg}});
        expected.push_back({texts[k], kPx + 32, y});
    }
    testsupport::draw_reference(display, ref, font, kFg, expected);
    const int x = kPx + 28, y = kY + 8, w = 120, h = 70;
    EXPECT_TRUE(testsupport::same_ink(testsupport::read_ink(display, win, kFg, x, y, w, h),
                                      testsupport::read_ink(display, ref, kFg, x, y, w, h)));
}

TEST_F(GraphDrawTest, CrosshairIsDashedAndItsTooltipListsTheItem) {
    struct Case {
        const char* what;
        int hover_x, hover_y;
        bool shown;
    };
    const Case cases[] = {
        {"over the plot", kPx + 100, kPy + 79, true},
        {"below the plot", kPx + 100, kPy + kPh + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XGraph& gr = graph();
        gr.series = {bars("DEMO", 2, {{1, 2, 0.5, 1.5}}), line("MA", kBlue, {3})};
        gr.x_labels = {"9:30"};
        ASSERT_TRUE(gr.on_motion(c.hover_x, c.hover_y));
        gr.draw();

        // Half-way down the 0..100 plot the value is 50; the bars show no series name.
        const std::string tip = "9:30  v=50  O 1 H 2 L 0.5 C 1.5  MA 3";
        int tw = width_of(tip);
        int bx = c.hover_x + 12;
        ref_fill(kBg, kX, kY, 920, 190);
        if (c.shown) {
            ref_rect(kAxis, bx, kY + 12, tw + 8, 16);
            ref_text(bx + 4, kY + 24, tip);
        }
        expect_same(bx, kY + 12, tw + 9, 17);

        int dashes = 0;
        for (int y = kPy + 30; y < kPy + 70; ++y) dashes += at(c.hover_x, y) == kAxis;
        if (c.shown) {
            EXPECT_GT(dashes, 10) << "a vertical line at the pointer";
            EXPECT_LT(dashes, 30) << "with gaps";
        } else {
            EXPECT_EQ(dashes, 0);
        }
    }
}

// --- Data that must not run away -------------------------------------------------------------

TEST_F(GraphDrawTest, DegenerateRangesAndValuesDrawAndReturn) {
    struct Case {
        const char* what;
        std::function<void(XGraph&)> setup;
        bool value_labels;  // false: the margin must stay empty
    };
    auto values = [](std::vector<double> v) {
        return [v](XGraph& g) {
            g.auto_scale = true;
            g.series = {line("v", {30, 120, 200}, v)};
        };
    };
    const Case cases[] = {
        {"fixed range of zero", [](XGraph& g) { g.y_min = g.y_max = 50; }, false},
        {"fixed range upside down",
         [](XGraph& g) {
             g.y_min = 100;
             g.y_max = 0;
             g.series = {line("v", {30, 120, 200}, {10, 90})};
         },
         false},
        {"fixed range of NaN", [](XGraph& g) { g.y_max = kNaN; }, false},
        {"NaN value", values({kNaN, 1, 2}), false},
        {"infinite value", values({1, kInf}), false},
        {"minus infinity", values({-kInf, 1}), false},
        {"NaN candle",
         [](XGraph& g) {
             g.auto_scale = true;
             g.series = {bars("b", 2, {{kNaN, kNaN, kNaN, kNaN}, {1, 2, 0, 1}})};
         },
         false},
        {"tiny range at a huge magnitude", values({1e10, 1e10}), true},
        // A step far below the spacing of doubles there: adding it leaves t where it is.
        {"fixed range one double wide",
         [](XGraph& g) {
             g.y_min = 1e10;
             g.y_max = std::nextafter(1e10, kInf);
         },
         true},
        {"largest doubles", values({1.7e308, -1.7e308}), false},
        {"no items, fractional start",
         [](XGraph& g) {
             g.x_labels = {"a", "b"};
             g.view_start = 0.5;
         },
         true},
        {"count tiny",
         [](XGraph& g) {
             g.series = {bars("b", 2, {{10, 90, 5, 80}}), bars("o", 1, {{80, 90, 5, 10}})};
             g.view_count = 1e-12;
         },
         true},
        {"start NaN",
         [](XGraph& g) {
             g.series = {line("v", {0, 0, 0}, {1, 2})}, g.view_start = kNaN;
         },
         true},
        {"count NaN",
         [](XGraph& g) {
             g.series = {line("v", {0, 0, 0}, {1, 2})}, g.view_count = kNaN;
         },
         true},
        {"start far before",
         [](XGraph& g) {
             g.series = {line("v", {0, 0, 0}, {1, 2})}, g.view_start = -1e300;
         },
         true},
        {"start far after",
         [](XGraph& g) {
             g.series = {line("v", {0, 0, 0}, {1, 2})}, g.view_start = 1e300;
         },
         true},
        {"crosshair over NaN values",
         [](XGraph& g) {
             g.auto_scale = true;
             g.series = {line("v", {0, 0, 0}, {kNaN, 1})};
             g.x_labels = {"a"};
             g.on_motion(kPx + 10, kPy + 10);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XGraph& gr = graph();
        c.setup(gr);
        ref_fill(kBg, kX, kY, 920, 190);
        xf::XErrorTrap trap(display);
        gr.draw();
        XSync(display, False);
        EXPECT_EQ(trap.error_code, 0);
        if (!c.value_labels) expect_same(kX + 1, kY + 1, kPx - kX - 1, 188);
    }
}

TEST_F(GraphDrawTest, NoItemsDrawNoItemLabels) {
    XGraph& gr = graph();
    gr.x_labels = {"a", "b"};
    gr.view_start = 0.5;
    gr.draw();
    ref_fill(kBg, kX, kY, 920, 190);
    ref_text(kPx - width_of("0") - 6, kPy + kPh + 4, "0");
    ref_line(kAxis, kPx, kPy + kPh, kPx + kPw, kPy + kPh);
    expect_same(kX + 1, kPy + kPh + 1, 918, kY + 190 - (kPy + kPh) - 2);
}

TEST_F(GraphDrawTest, TinyNegativeAndCardDrawnGraphsDrawAndReturn) {
    struct Case {
        const char* what;
        int width, height;
        bool cards;
    };
    const Case cases[] = {
        {"10 x 10", 10, 10, false},     {"1 x 1", 1, 1, false},   {"negative", -30, -5, false},
        {"10 x 10 card", 10, 10, true}, {"card", 920, 190, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cards) fr_apply_design(fr_theme_find("nord"));
        XGraph& gr = graph(c.width, c.height);
        gr.series = {line("v", {0, 0, 0}, {1, 2, 3}), bars("b", 1, {{1, 2, 0, 1}})};
        gr.on_motion(kX + 2, kY + 2);
        xf::XErrorTrap trap(display);
        gr.draw();
        XSync(display, False);
        EXPECT_EQ(trap.error_code, 0);
        EXPECT_FALSE(xf::shell_rounded_flag()) << "the next draw must not inherit the card";
        xf::design_ref() = xf::DesignTokens{};
    }
}

// --- What a new draw changes ---------------------------------------------------------------
// The main window's history: `n` values that wander between lo and hi, with a label on
// every tenth item, the whole history moved on by `shift` samples.
void fill_history(XGraph& g, int n, double lo, double hi, int shift) {
    std::vector<double> v;
    std::vector<std::string> labels(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        int s = i + shift;
        v.push_back(lo + (hi - lo) * ((s * 37) % 101) / 100.0);
        if (s % 10 == 9) labels[static_cast<std::size_t>(i)] = std::to_string(s + 1) + "s";
    }
    g.series = {line("overall %", kBlue, std::move(v))};
    g.x_labels = std::move(labels);
}

// Every pixel a second draw changes lies in an area the graph reported against the first;
// a change the areas cannot bound (view, scale, series, hover) reports none.
TEST_F(GraphDrawTest, ChangedAreasHoldEveryPixelANewDrawChanges) {
    struct Case {
        const char* what;
        void (*before)(XGraph&);
        void (*change)(XGraph&);
        bool reported;
        double most;  // of the plot's area the reported areas may cover (they may overlap)
    };
    auto full = [](XGraph& g) { fill_history(g, 120, 0, 100, 0); };
    auto low = [](XGraph& g) { fill_history(g, 120, 1, 6, 0); };
    // Moved on by one, the history has labels on two of the items that get one (28, 98).
    auto labelled = [](XGraph& g) { fill_history(g, 120, 1, 6, 1); };
    auto in_plot = [](XGraph& g) { fill_history(g, 120, 1, 6, 0), g.on_motion(300, 100); };
    auto with_bars = [](XGraph& g) {
        fill_history(g, 120, 1, 6, 0);
        g.series.push_back(bars("b", 2, {{10, 20, 5, 15}, {15, 25, 10, 12}}));
    };
    const Case cases[] = {
        {"nothing", full, [](XGraph&) {}, true, 0},
        {"the history moved on", full, [](XGraph& g) { fill_history(g, 120, 0, 100, 1); }, true, 2},
        {"a low history moved on", low, [](XGraph& g) { fill_history(g, 120, 1, 6, 1); }, true,
         0.3},
        {"one value, the newest", low, [](XGraph& g) { g.series[0].values.back() = 90; }, true,
         0.3},
        // The spike's mitred tip reaches 8 pixels above it, where the flat line draws nothing.
        {"a spike flattened",
         [](XGraph& g) { fill_history(g, 120, 1, 6, 0), g.series[0].values[60] = 40; },
         [](XGraph& g) { g.series[0].values[60] = g.series[0].values[59]; }, true, 0.3},
        {"a spike raised from a flat line", low, [](XGraph& g) { g.series[0].values[60] = 40; },
         true, 0.3},
        {"one label", low, [](XGraph& g) { g.x_labels[9] = "a longer label"; }, true, 0.05},
        // The old label's pixels lie beyond the new one's: its box must be redrawn too.
        {"a label shortened", labelled, [](XGraph& g) { g.x_labels[28] = "3"; }, true, 0},
        {"a label cleared", labelled, [](XGraph& g) { g.x_labels[98].clear(); }, true, 0},
        {"a label moved to the next labelled item", labelled,
         [](XGraph& g) { std::swap(g.x_labels[28], g.x_labels[42]); }, true, 0},
        {"the labelled history moved on", labelled,
         [](XGraph& g) { fill_history(g, 120, 1, 6, 2); }, true, 0.3},
        {"a value outside the range", low, [](XGraph& g) { g.series[0].values[50] = 1e9; }, true,
         2},
        {"a NaN value", low, [](XGraph& g) { g.series[0].values[50] = kNaN; }, true, 2},
        {"one more value", low, [](XGraph& g) { g.series[0].values.push_back(3); }, false, 0},
        {"the view", low, [](XGraph& g) { g.view_count = 60; }, false, 0},
        {"the range", low, [](XGraph& g) { g.y_max = 50; }, false, 0},
        {"automatic scale", low, [](XGraph& g) { g.auto_scale = true; }, false, 0},
        {"the series' name", low, [](XGraph& g) { g.series[0].name = "x"; }, false, 0},
        {"the series' colour", low, [](XGraph& g) { g.series[0].color = kPink; }, false, 0},
        {"a second series", low,
         [](XGraph& g) {
             g.series.push_back(line("b", kGreen, {1, 2}));
         },
         false, 0},
        {"the place", low, [](XGraph& g) { g.x1 += 1; }, false, 0},
        {"the background", low, [](XGraph& g) { g.bg_color = kPink; }, false, 0},
        {"the pointer in the plot", low, [](XGraph& g) { g.on_motion(300, 100); }, false, 0},
        {"values under a tooltip",
         [](XGraph& g) { fill_history(g, 120, 1, 6, 0), g.on_motion(300, 100); },
         [](XGraph& g) { g.series[0].values[20] = 50; }, false, 0},
        {"the pointer gone from the window", in_plot, [](XGraph& g) { g.hover = false; }, false, 0},
        {"the pointer gone left of the plot", in_plot, [](XGraph& g) { g.hover_x = kX + 2; }, false,
         0},
        {"the pointer gone below the plot", in_plot, [](XGraph& g) { g.hover_y = kY + 188; }, false,
         0},
        {"higher", low, [](XGraph& g) { g.y1 -= 1; }, false, 0},
        {"wider", low, [](XGraph& g) { g.x2 += 10; }, false, 0},
        {"taller", low, [](XGraph& g) { g.y2 += 10; }, false, 0},
        {"in another style", low, [](XGraph& g) { g.style_name = "other"; }, false, 0},
        {"hidden", low, [](XGraph& g) { g.visible = false; }, false, 0},
        {"the view's start", low, [](XGraph& g) { g.view_start = 0.5; }, false, 0},
        {"the range's foot", low, [](XGraph& g) { g.y_min = -10; }, false, 0},
        {"a wider least margin", low, [](XGraph& g) { g.min_left_margin = 80; }, false, 0},
        {"a taller item axis", low, [](XGraph& g) { g.bottom_margin = 30; }, false, 0},
        {"the grid's colour", low, [](XGraph& g) { g.grid_color = kPink; }, false, 0},
        {"the axis colour", low, [](XGraph& g) { g.axis_color = kPink; }, false, 0},
        {"one more item label", low, [](XGraph& g) { g.x_labels.push_back("x"); }, false, 0},
        {"the line drawn as bars", low, [](XGraph& g) { g.series[0].kind = 1; }, false, 0},
        {"the bars' rising colour", with_bars, [](XGraph& g) { g.series[1].up_color = kPink; },
         false, 0},
        {"the bars' falling colour", with_bars, [](XGraph& g) { g.series[1].down_color = kPink; },
         false, 0},
        {"a bar's close", with_bars, [](XGraph& g) { g.series[1].bars[1].close = 30; }, false, 0},
    };
    SStyle other = registry.styles[0];
    other.name = "other";
    other.fg = rgb_pixel(kPink);
    other.fg_rgb = kPink;
    registry.styles.push_back(other);
    const int w = 920, h = 190;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XGraph& gr = graph(w, h);
        c.before(gr);
        testsupport::ChangeSeen s = testsupport::see_change(
            gr, c.change, registry, [](XGraph& x) { x.draw(); },
            [&] { return testsupport::read_area(display, win, kX, kY, w, h); });
        EXPECT_EQ(s.reported, c.reported);
        if (!c.reported || !s.reported) continue;
        ASSERT_EQ(s.before.size(), s.after.size());
        int first = -1;
        EXPECT_EQ(testsupport::changed_outside(s.before, s.after, kX, kY, w, s.boxes, &first), 0)
            << "first at " << kX + first % w << "," << kY + first / w;
        const std::vector<xf::Box>& boxes = s.boxes;
        double covered = 0;
        for (const xf::Box& r : boxes)
            covered += std::max(0, std::min(r.x2, kPx + kPw) - std::max(r.x1, kPx)) *
                       std::max(0, std::min(r.y2, kPy + kPh) - std::max(r.y1, kPy));
        EXPECT_LE(covered / (kPw * kPh), c.most) << boxes.size() << " areas";
    }
}

// --- Drawing into a frame redrawn in place -------------------------------------------------
// A frame clipped to some areas lets the graph leave out what cannot show there, the line
// included, cut into the runs that can; inside the areas every pixel must be the one a
// whole draw gives, and the whole draw's line must be X's one polyline through every
// point. The line zigzags with joins just blunt enough to be mitred, whose tips reach
// about 9 pixels past their vertices.
TEST_F(GraphDrawTest, DrawnIntoAClippedFrameSetsTheWholeDrawsPixelsInsideTheClip) {
    using testsupport::clip_grid;
    // The peaks (value 92) lie 12 pixels into the plot, the valleys (8) 12 above its foot.
    const int peak_y = kPy + 12, valley_y = kPy + kPh - 12;
    auto zigzag = [](XGraph& g) {
        std::vector<double> v;
        for (int i = 0; i < 60; ++i) v.push_back(i % 2 ? 92 : 8);
        std::vector<std::string> labels(60);
        for (int i = 4; i < 60; i += 10)
            labels[static_cast<std::size_t>(i)] = std::to_string(i) + "s";
        g.series = {line("zigzag", kBlue, std::move(v))};
        g.x_labels = std::move(labels);
    };
    // Histories whose segments take every slope, flat runs and their ends included, seen
    // through single pixels every few rows and columns: each segment must be sent where
    // its own pixels or its joins' can show.
    auto wandering = [](XGraph& g) { fill_history(g, 120, 0, 100, 0); };
    auto low = [](XGraph& g) { fill_history(g, 120, 1, 6, 0); };
    auto candles = [](XGraph& g) {
        g.series = {bars("", 2, {{45, 75, 25, 55}, {55, 70, 30, 45}})};
        g.x_labels.assign(2, "");
    };
    const int foot = kPy + kPh;
    // Beside each of the zigzag's item positions that has a label, on the labels' rows:
    // `from` to `to` pixels right of the item (negative: left of it).
    auto beside_labels = [foot](int from, int to) {
        std::vector<XRectangle> r;
        for (int i = 4; i < 60; i += 10) {
            int x = kPx + static_cast<int>((i + 0.5) * (kPw / 60.0));
            r.push_back(XRectangle{static_cast<short>(x + from), static_cast<short>(foot + 4),
                                   static_cast<unsigned short>(to - from), 14});
        }
        return r;
    };
    struct Case {
        const char* what;
        std::vector<XRectangle> clip;
        bool inked = false;  // the whole draw sets line or text pixels in the clip
        void (*data)(XGraph&) = nullptr;  // the line's values; none: the zigzag
    };
    const Case cases[] = {
        {"pixels over a wandering history",
         clip_grid(1, 1, 3, 4, kPx - 3, kY, kPx + kPw + 3, foot + 3), true, wandering},
        {"pixels over a low history",
         clip_grid(1, 1, 2, 3, kPx - 3, foot - 20, kPx + kPw + 3, foot + 3), true, low},
        {"pixels over a low history, a row lower",
         clip_grid(1, 1, 2, 3, kPx - 3, foot - 19, kPx + kPw + 3, foot + 3), true, low},
        {"pixels over a low history, two rows lower",
         clip_grid(1, 1, 2, 3, kPx - 3, foot - 18, kPx + kPw + 3, foot + 3), true, low},
        {"dots over the whole graph", clip_grid(4, 4, 19, 13, kX, kY, kX + 920, kY + 190)},
        {"a strip over the peaks' tips",
         clip_grid(920, 2, 920, 2, kX, peak_y - 9, kX + 920, peak_y - 7), true},
        {"a strip under the valleys' tips",
         clip_grid(920, 2, 920, 2, kX, valley_y + 8, kX + 920, valley_y + 10), true},
        {"narrow columns", clip_grid(2, 190, 61, 190, kX + 3, kY, kX + 920, kY + 190)},
        // A label centred on its item lies on both sides of it.
        {"the item labels' left halves", beside_labels(-12, 0), true},
        {"the item labels' right halves", beside_labels(1, 13), true},
        {"one small square", {XRectangle{400, 60, 9, 9}}},
        // The frame round the plot covers the top grid line, which is not sent.
        {"the plot frame's top edge", {XRectangle{kPx + 100, kPy, 200, 1}}},
        // The legend's text starts at the plot's left plus 32, on the graph's top plus 22.
        {"the legend's first columns", {XRectangle{kPx + 32, kY + 10, 2, 14}}, true},
        // The first candle's body spans x 162 to 417 and rows 97 to 111.
        {"a candle body's first column", {XRectangle{162, 100, 1, 5}}, false, candles},
        {"a candle body's first row", {XRectangle{170, 97, 100, 1}}, false, candles},
    };
    const int w = 920, h = 190;
    {
        SCOPED_TRACE("the whole draw's line is one polyline through every point");
        XGraph& gr = graph(w, h);
        zigzag(gr);
        gr.draw();
        std::vector<unsigned long> drawn = testsupport::read_area(display, win, kX, kY, w, h);
        std::vector<XPoint> points;
        for (int i = 0; i < 60; ++i)
            points.push_back(
                XPoint{static_cast<short>(kPx + static_cast<int>((i + 0.5) * (kPw / 60.0))),
                       static_cast<short>(kPy + static_cast<int>(kPh * (i % 2 ? 0.08 : 0.92)))});
        XSetForeground(display, ref_gc, rgb_pixel(kBlue));
        XSetLineAttributes(display, ref_gc, 2, LineSolid, CapButt, JoinMiter);
        XCopyArea(display, win, ref, ref_gc, kX, kY, static_cast<unsigned>(w),
                  static_cast<unsigned>(h), kX, kY);
        XDrawLines(display, ref, ref_gc, points.data(), static_cast<int>(points.size()),
                   CoordModeOrigin);
        std::vector<unsigned long> want = testsupport::read_area(display, ref, kX, kY, w, h);
        // The legend, drawn after the line, covers part of a peak's tip.
        const xf::Box legend = xf::text_ink_bound(font, 9, kPx + 32, kY + 22);
        int first = -1;
        EXPECT_EQ(testsupport::changed_outside(drawn, want, kX, kY, w, {legend}, &first), 0)
            << "first at " << kX + first % w << "," << kY + first / w;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XGraph& gr = graph(w, h);
        if (c.data)
            c.data(gr);
        else
            zigzag(gr);
        testsupport::ClipSeen seen = testsupport::see_clipped(display, win, gc, 960, 300, kWindowBg,
                                                              kPink, c.clip, [&gr] { gr.draw(); });
        EXPECT_EQ(seen.wrong, 0) << "first at " << seen.first_x << "," << seen.first_y;
        if (c.inked) {
            EXPECT_GT(testsupport::pixels_in_clip(seen, 960, c.clip, {kBlue, kFg}), 0);
        }
    }
}

// --- Keeping to its box ------------------------------------------------------------------
// The box the graph may draw in: its rectangle with the outline's right and bottom edges.
const xf::Box kGraphBox{kX, kY, kX + 920 + 1, kY + 190 + 1};

// Pixels of two reads of the whole window that differ, outside `box` unless it is empty.
struct Differing {
    int count = 0;
    int x = -1, y = -1;  // the first
    Srgb was, now;
};
Differing differing(const std::vector<unsigned long>& was, const std::vector<unsigned long>& now,
                    int width, const xf::Box& box = xf::Box{0, 0, 0, 0}) {
    Differing d;
    int first = -1;
    d.count = testsupport::changed_outside(was, now, 0, 0, width, {box}, &first);
    if (first < 0) return d;
    d.x = first % width, d.y = first / width;
    d.was = testsupport::pixel_rgb(was[static_cast<std::size_t>(first)]);
    d.now = testsupport::pixel_rgb(now[static_cast<std::size_t>(first)]);
    return d;
}
std::ostream& operator<<(std::ostream& os, const Differing& d) {
    os << d.count << " pixels";
    if (d.count) os << ", first at " << d.x << "," << d.y << ": " << d.now << " for " << d.was;
    return os;
}

// A view with a fractional start puts the first visible item up to half an item left of
// the plot, and the last up to half an item right of it: with few items, past the box.
// Values outside the fixed range lie above or below the plot, far ones far beyond the box.
// Whatever the view and the values, no frame changes a pixel outside the box, and frames
// redrawn in place after each sample equal frames drawn whole. A sample moves the history
// on and, as the main window's refresh does, may put the view back to all items.
TEST_F(GraphDrawTest, FramesInPlaceAndWholeKeepToTheBoxAfterZoomsPansAndOutOfRangeValues) {
    struct View {
        const char* what;
        void (*apply)(XGraph&);
    };
    // 120 items; zooms show at least 5, 171 pixels each. zoom_at(f, a) from the full
    // view starts at a x 115 with 5 items.
    const View views[] = {
        {"all items", [](XGraph&) {}},
        // The scale takes in far values, whose labels are wider than the margin and the
        // legend's value wider than the box.
        {"automatic scale", [](XGraph& g) { g.auto_scale = true; }},
        {"five items from 0.9 into one", [](XGraph& g) { g.zoom_at(0.01, 40.9 / 115); }},
        {"five items ending 0.4 into one", [](XGraph& g) { g.zoom_at(0.01, 41.4 / 115); }},
        {"wheel zooms at the pointer",
         [](XGraph& g) {
             for (int i = 0; i < 14; ++i) g.on_button_press(300, 100, 4);
         }},
        {"five items panned by a drag",
         [](XGraph& g) {
             g.zoom_at(0.01, 0.5);
             g.on_button_press(500, 100, 1);
             g.on_motion(431, 100);
             g.on_button_release();
         }},
        {"five items panned with the keys",
         [](XGraph& g) {
             g.zoom_at(0.01, 40.9 / 115);
             g.focused = true;
             g.on_key(XK_Right);
             g.on_key(XK_Right);
         }},
    };
    struct Sample {
        const char* what;
        double newest;
        bool view_reset;
    };
    const Sample samples[] = {
        {"an ordinary value", 42, false},
        {"the view put back", 42, true},
        {"NaN", kNaN, false},
        {"-1e300", -1e300, false},
        {"1e300", 1e300, false},
        {"-5", -5, false},
        {"150", 150, false},
    };
    // The window at rest, then after the view changed, after the sample and after an
    // ordinary one, in the design of `theme` (null: flat).
    constexpr int kFrames = 3;
    struct Shown {
        std::vector<unsigned long> rest, frames[kFrames];
    };
    auto run = [this](const char* theme, const View& view, const Sample& sample, bool in_place) {
        Shown shown;
        xf::design_ref() = xf::DesignTokens{};
        if (theme) fr_apply_design(fr_theme_find(theme));
        xf::frame_shortcuts().in_place = in_place;
        XGraph& gr = graph();
        int shift = 0;
        fill_history(gr, 120, 0, 100, shift);
        compose_alone(gr);
        xf::draw_whole_frame();
        shown.rest = window_pixels();
        view.apply(gr);
        xf::frame_changed();  // as after the input that changed the view
        xf::draw_frame_in_place();
        shown.frames[0] = window_pixels();
        for (int k = 1; k < kFrames; ++k) {
            const double start = gr.view_start, count = gr.view_count;
            fill_history(gr, 120, 0, 100, ++shift);
            gr.series[0].values.back() = k == 1 ? sample.newest : 42;
            gr.view_start = start, gr.view_count = count;
            if (k == 1 && sample.view_reset) gr.view_start = gr.view_count = 0;
            xf::frame_view_changed(&gr);
            xf::draw_frame_in_place();
            shown.frames[k] = window_pixels();
        }
        xf::design_ref() = xf::DesignTokens{};
        return shown;
    };
    for (const char* theme : {static_cast<const char*>(nullptr), "nord"})
        for (const View& view : views)
            for (const Sample& sample : samples) {
                SCOPED_TRACE(std::string(theme ? theme : "flat") + ", " + view.what + ", " +
                             sample.what);
                const Shown whole = run(theme, view, sample, false);
                const Shown in_place = run(theme, view, sample, true);
                for (int k = 0; k < kFrames; ++k) {
                    for (const Shown* shown : {&whole, &in_place}) {
                        Differing d = differing(shown->rest, shown->frames[k], kW, kGraphBox);
                        EXPECT_EQ(d.count, 0)
                            << "outside the box, frame " << k << " "
                            << (shown == &whole ? "whole" : "in place") << ": " << d;
                    }
                    Differing d = differing(whole.frames[k], in_place.frames[k], kW);
                    EXPECT_EQ(d.count, 0) << "frame " << k << " in place against whole: " << d;
                }
            }
}

// Inside its box a line that leaves it sets the pixels of X's one polyline through all its
// points, as far as they go: clipping and leaving out what lies past the box loses none.
TEST_F(GraphDrawTest, InsideTheBoxALinePastItSetsThePixelsOfItsPolylineThroughEveryPoint) {
    struct Case {
        const char* what;
        void (*setup)(XGraph&);
    };
    const Case cases[] = {
        {"far above and far below",
         [](XGraph& g) { g.series[0].values[60] = 1e300, g.series[0].values[61] = -1e300; }},
        {"just above and below the plot",
         [](XGraph& g) { g.series[0].values[118] = 150, g.series[0].values[119] = -5; }},
        {"five items from 0.9 into one", [](XGraph& g) { g.zoom_at(0.01, 40.9 / 115); }},
        {"five items ending 0.4 into one", [](XGraph& g) { g.zoom_at(0.01, 41.4 / 115); }},
    };
    // As the graph places points: offsets truncated, far ones pinned to 16 bits.
    auto pinned = [](double offset, int origin) {
        int v = origin + static_cast<int>(std::clamp(offset, -1e6, 1e6));
        return static_cast<short>(std::clamp(v, -32768, 32767));
    };
    const xf::Box b = kGraphBox;
    XRectangle box{static_cast<short>(b.x1), static_cast<short>(b.y1),
                   static_cast<unsigned short>(b.x2 - b.x1),
                   static_cast<unsigned short>(b.y2 - b.y1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto draw = [&](Srgb color) {
            XGraph& gr = graph();
            fill_history(gr, 120, 0, 100, 0);
            gr.x_labels.clear();  // no item ticks over the line
            gr.series[0].color = color;
            c.setup(gr);
            gr.draw();
            return &gr;
        };
        draw(kBlue);
        std::vector<unsigned long> drawn = window_pixels();
        // The same graph with its line in the plot's background, and the polyline over it.
        const XGraph& gr = *draw(kBg);
        const double start = gr.view_start, count = gr.view_count > 0 ? gr.view_count : 120;
        std::vector<XPoint> points;
        for (int i = static_cast<int>(std::floor(start)); i < std::ceil(start + count); ++i) {
            double v = gr.series[0].values[static_cast<std::size_t>(i)];
            points.push_back(XPoint{pinned((i - start + 0.5) * (kPw / count), kPx),
                                    pinned(kPh * ((100 - v) / 100), kY + 6)});
        }
        XSetClipRectangles(display, ref_gc, 0, 0, &box, 1, Unsorted);
        XSetForeground(display, ref_gc, rgb_pixel(kBlue));
        XSetLineAttributes(display, ref_gc, 2, LineSolid, CapButt, JoinMiter);
        XDrawLines(display, win, ref_gc, points.data(), static_cast<int>(points.size()),
                   CoordModeOrigin);
        XSetClipMask(display, ref_gc, None);
        XSetLineAttributes(display, ref_gc, 1, LineSolid, CapButt, JoinMiter);
        std::vector<unsigned long> want = window_pixels();
        // Drawn over the line: the item axis and the plot's frame, the legend, and the frame
        // round the graph.
        const std::vector<xf::Box> over = {
            {kPx, kPy, kPx + kPw + 1, kPy + 1},    {kPx, kPy + kPh, kPx + kPw + 1, kPy + kPh + 1},
            {kPx, kPy, kPx + 1, kPy + kPh + 1},    {kPx + kPw, kPy, kPx + kPw + 1, kPy + kPh + 1},
            {kPx + 6, kY + 8, kPx + 200, kY + 26}, {kX, kY, kX + 921, kY + 1},
            {kX, kY + 190, kX + 921, kY + 191},    {kX, kY, kX + 1, kY + 191},
            {kX + 920, kY, kX + 921, kY + 191},
        };
        int first = -1;
        EXPECT_EQ(testsupport::changed_outside(drawn, want, 0, 0, kW, over, &first), 0)
            << "first at " << first % kW << "," << first / kW;
        // The frame round the graph still covers its right and bottom edges.
        expect_pixels({{kX + 920, kY + 95, kBorder}, {kX + 460, kY + 190, kBorder}});
    }
}

// Drawn into a frame clipped to some areas, as a frame redrawn in place is, a graph whose
// line and legend reach past its box sets pixels only where the areas and the box meet,
// there those of a whole draw, and leaves the GC clipped to the areas as it found it. One
// area lies beyond the line's reach, so the line is drawn clipped to the others.
TEST_F(GraphDrawTest, DrawnIntoAClippedFramePastItsBoxItKeepsToBothAndLeavesTheClip) {
    XGraph& gr = graph();
    fill_history(gr, 120, 0, 100, 0);
    // Down far below the box, up far above it; the legend's value runs past its right.
    gr.series[0].values[118] = -1e300;
    gr.series[0].values[119] = 1e300;
    std::vector<XRectangle> clip = {
        {900, 36, 60, 14},   // the legend's row, across the box's right edge
        {900, 0, 35, 30},    // the line's way up, across the top edge
        {880, 230, 80, 30},  // its way down, below the box
        {300, 60, 100, 80},  // inside the box
        {24, 100, 40, 20},   // the value labels', left of the plot, where the line never is
    };
    gr.draw();
    const std::vector<unsigned long> whole = window_pixels();
    testsupport::fill_rgb(display, win, kPink, 0, 0, kW, kH);
    XSetClipRectangles(display, gc, 0, 0, clip.data(), static_cast<int>(clip.size()), Unsorted);
    xf::open_card_frame(display, win, kW, kH, rgb_pixel(kWindowBg));
    xf::clip_card_frame(clip.data(), static_cast<int>(clip.size()));
    gr.draw();
    xf::close_card_frame();
    const std::vector<unsigned long> drawn = window_pixels();
    // What the GC draws next is still clipped to the areas.
    XSetForeground(display, gc, rgb_pixel(kGreen));
    XFillRectangle(display, win, gc, 0, 0, kW, kH);
    XSetClipMask(display, gc, None);
    const std::vector<unsigned long> after = window_pixels();

    auto in_clip = [&clip](int x, int y) {
        return std::any_of(clip.begin(), clip.end(), [x, y](const XRectangle& r) {
            return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        });
    };
    const xf::Box& box = kGraphBox;
    int wrong = 0, outside = 0, unclipped = 0, inked = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * kW + x);
            const bool in_box = x >= box.x1 && x < box.x2 && y >= box.y1 && y < box.y2;
            if (!in_clip(x, y)) {
                outside += drawn[i] != rgb_pixel(kPink);
                unclipped += after[i] != rgb_pixel(kPink);
            } else if (!in_box) {
                outside += drawn[i] != rgb_pixel(kPink);
            } else {
                wrong += drawn[i] != whole[i];
                inked += whole[i] == rgb_pixel(kBlue) || whole[i] == rgb_pixel(kFg);
            }
        }
    EXPECT_EQ(outside, 0) << "pixels set outside the areas or the box";
    EXPECT_EQ(wrong, 0) << "pixels in both unlike a whole draw's";
    EXPECT_EQ(unclipped, 0) << "pixels the GC set outside the areas afterwards";
    EXPECT_GT(inked, 0) << "the areas hold some of the line and the legend";
}

}  // namespace
