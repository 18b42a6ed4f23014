// The graph's logic without a display: demonstration content, number text, view
// arithmetic, keys, wheel zoom and drag panning.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/x_graph.h"

#include <X11/keysym.h>

#include <cmath>
#include <memory>
#include <ostream>

#include "runtime/themes.h"

namespace {

// A graph at (0, 0) of 544 x 200: with the initial left margin of 56 the plot is 480
// pixels wide, so 48 items are 10 pixels each.
constexpr int kWidth = 544;
constexpr int kPlotLeft = 56;
// What remains of 544 after the left margin of 56 and a right margin of 8. The three constants
// depend on each other, so a new kWidth needs a new kPlotWidth, or the expected item widths and
// wheel anchors below stop matching.
constexpr int kPlotWidth = 480;

// One report from on_view_change: the first visible item and how many items are visible, both
// fractional.
struct ViewCall {
    double start, count;
};

// Each test builds its graph through graph() or items(), acts on it, then compares the view fields
// with the reports collected in calls.
class GraphTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SStyle s;
        s.name = "plain";
        registry.styles.push_back(s);
    }
    // The active theme is shared by the whole process. Without this reset, the theme one test
    // selects would colour the graphs built by later tests.
    void TearDown() override { fr_theme_active_ref() = nullptr; }

    // Replaces the graph held in g, so a reference from an earlier call dangles afterwards. The
    // callback is attached after construction, so calls holds only what the test itself triggers.
    XGraph& graph(int width = kWidth, int height = 200) {
        calls.clear();
        g = std::make_unique<XGraph>(nullptr, 0, 0, nullptr, &registry, 0, 0, width, height);
        g->on_view_change = [this](double start, double count) { calls.push_back({start, count}); };
        return *g;
    }
    // A graph of one line series with n items, showing count of them from start.
    XGraph& items(int n, double start = 0, double count = 0, int width = kWidth) {
        // Swaps the demonstration series for a single flat one. The view fields are set directly
        // rather than through a zoom or pan, so calls is still empty on return; a count of 0
        // stands for all items.
        XGraph& gr = graph(width);
        gr.series.assign(1, XGraph::Series{});
        gr.series[0].values.assign(static_cast<std::size_t>(n), 1.0);
        gr.view_start = start;
        gr.view_count = count;
        return gr;
    }

    // Declared before g because members are destroyed in reverse order: the graph, which was given
    // a pointer to this registry, goes first.
    SStyle_Manager registry;
    std::unique_ptr<XGraph> g;
    std::vector<ViewCall> calls;
};

TEST_F(GraphTest, DemoIsCandlesWithTheirFiveItemAverageOverHalfHours) {
    XGraph& gr = graph();
    EXPECT_EQ(gr.class_name, "XGraph");
    EXPECT_EQ(gr.text, "Graph");
    ASSERT_EQ(gr.series.size(), 2u);
    const XGraph::Series& demo = gr.series[0];
    const XGraph::Series& ma = gr.series[1];
    EXPECT_EQ(demo.name, "DEMO");
    EXPECT_EQ(demo.kind, 2);
    EXPECT_EQ(demo.color, (Srgb{60, 60, 60}));
    EXPECT_EQ(demo.up_color, (Srgb{0, 150, 0}));
    EXPECT_EQ(demo.down_color, (Srgb{200, 30, 30}));
    EXPECT_EQ(ma.name, "MA(5)");
    EXPECT_EQ(ma.kind, 0);
    EXPECT_EQ(ma.color, (Srgb{230, 126, 34}));

    const std::vector<XGraphBar>& b = demo.bars;
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(b[0].open, 100);
    // A full-precision literal, so the demonstration data must come out the same on every run.
    EXPECT_DOUBLE_EQ(b[0].close, 100.78068544572282);
    // The candles form an unbroken chain: each opens exactly where the one before closed, and its
    // high and low enclose both open and close.
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(b[i].open, b[i - 1].close) << i;
        }
        EXPECT_GE(b[i].high, std::max(b[i].open, b[i].close)) << i;
        EXPECT_LE(b[i].low, std::min(b[i].open, b[i].close)) << i;
    }
    ASSERT_EQ(ma.values.size(), 48u);
    // The average trails and is cut short at the start: item 0 averages one close, item 1 two, and
    // item 10 the five closes 6 to 10.
    EXPECT_DOUBLE_EQ(ma.values[0], b[0].close);
    EXPECT_DOUBLE_EQ(ma.values[1], (b[0].close + b[1].close) / 2);
    EXPECT_DOUBLE_EQ(ma.values[10],
                     (b[6].close + b[7].close + b[8].close + b[9].close + b[10].close) / 5);

    ASSERT_EQ(gr.x_labels.size(), 48u);
    EXPECT_EQ(gr.x_labels[0], "9:30");
    EXPECT_EQ(gr.x_labels[1], "10:00");
    // Hours keep counting past midnight. Item 29 is 14.5 hours after 9:30, giving 24:00, and item
    // 47 is 23.5 hours after it, giving 33:00.
    EXPECT_EQ(gr.x_labels[29], "24:00");
    EXPECT_EQ(gr.x_labels[47], "33:00");
    EXPECT_EQ(gr.item_count(), 48);
}

TEST_F(GraphTest, ColoursComeFromTheActiveThemeAtConstruction) {
    XGraph& plain = graph();
    // With no active theme the graph falls back to fixed light colours.
    EXPECT_EQ(plain.bg_color, (Srgb{255, 255, 255}));
    EXPECT_EQ(plain.grid_color, (Srgb{225, 225, 225}));
    EXPECT_EQ(plain.axis_color, (Srgb{150, 150, 150}));

    const FrTheme* nord = fr_theme_find("nord");
    ASSERT_NE(nord, nullptr);
    fr_theme_active_ref() = nord;
    // A second graph is needed because the colours are read during construction. This call
    // destroys the graph that plain refers to, so plain must not be used from here on.
    XGraph& themed = graph();
    EXPECT_EQ(themed.bg_color, (Srgb{nord->bg.r, nord->bg.g, nord->bg.b}));
    EXPECT_EQ(themed.grid_color, (Srgb{nord->border.r, nord->border.g, nord->border.b}));
    EXPECT_EQ(themed.axis_color, (Srgb{nord->muted.r, nord->muted.g, nord->muted.b}));
}

// The number is rounded to two decimals first and stripped afterwards. So -0.001 becomes -0.00 and
// then "-0", keeping its sign, while the zeros of 100 stay because only those after the decimal
// point are dropped.
TEST(GraphFmt, TwoDecimalsWithoutTrailingZeros) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.5, "1.5"},
        {100, "100"},
        {0.126, "0.13"},
        {-0.001, "-0"},
        {0, "0"},
        {0.2, "0.2"},
        {-20, "-20"},
        {1234567.891, "1234567.89"},
        {0.6000000000000001, "0.6"},
        {5 + 1e-9, "5"},
        {10.5, "10.5"},
        {1e7, "10000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(XGraph::fmt(c.value), c.text) << c.value;
}

TEST_F(GraphTest, ItemCountIsTheLongestSeriesCountingValuesAndBars) {
    XGraph& gr = graph();
    // Removes the demonstration series, whose 48 items would otherwise hide the smaller counts.
    gr.series.clear();
    EXPECT_EQ(gr.item_count(), 0);
    gr.series.resize(2);
    gr.series[0].values.assign(3, 1.0);
    gr.series[1].kind = 2;
    gr.series[1].bars.resize(5);
    EXPECT_EQ(gr.item_count(), 5);
    gr.series[0].bars.resize(7);  // a line series' bars still count
    EXPECT_EQ(gr.item_count(), 7);
}

// A view count of 0 or less, or above the number of items, means all items. A window of 12 gives
// 480 / 12 = 40 pixels each.
TEST_F(GraphTest, ItemWidthDividesThePlotByTheVisibleCount) {
    struct Case {
        int items;
        double view_count;
        double width;
    };
    const Case cases[] = {
        {0, 0, kPlotWidth},  // no items: the whole plot
        {48, 0, 10},         // all items
        {48, -3, 10},        // 0 or less: all items
        {48, 12, 40},        // a window of 12
        {48, 96, 10},        // more than there are: all items
        {48, 2.5, kPlotWidth / 2.5},
    };
    for (const Case& c : cases) {
        XGraph& gr = items(c.items, 0, c.view_count);
        EXPECT_DOUBLE_EQ(gr.item_w(), c.width) << c.items << " items, count " << c.view_count;
    }
    XGraph& gr = items(48);
    gr.left_margin = 80;  // follows the margin of the last draw
    // 544 - 80 - 8 leaves 456 pixels, so 48 items are 9.5 pixels each.
    EXPECT_DOUBLE_EQ(gr.item_w(), (kWidth - 80 - 8) / 48.0);
}

// The visible count is multiplied by the factor and kept between 5 and the number of items; the
// start then moves by the anchor's share of the difference and is clamped to the items. For 8
// items from 40, factor 1.25 and anchor 1, the count becomes 10 and the start 40 + (8 - 10) * 1 =
// 38.
TEST_F(GraphTest, ZoomKeepsTheAnchoredItemInPlaceAndAtLeastFiveItems) {
    struct Case {
        int items;
        double start, count, factor, anchor;
        double new_start, new_count, told_count;
    };
    const Case cases[] = {
        {4, 0, 0, 0.8, 0.5, 0, 5, 4},           // fewer than 5: all of them, 5 stored
        {48, 0, 0, 0.8, 0.5, 4.8, 38.4, 38.4},  // from the full view
        {48, 0, 0, 0.8, 0, 0, 38.4, 38.4},      // anchored at the left edge
        {48, 0, 0, 0.8, 1, 9.6, 38.4, 38.4},    // at the right edge
        {48, 40, 8, 1.25, 1, 38, 10, 10},       // the last item stays last
        {48, 0, 10, 1.25, 0.5, 0, 12.5, 12.5},  // would start before item 0
        {48, 0, 0, 2, 0.5, 0, 48, 48},          // never more than all items
        {48, 20, 6, 0.5, 0.5, 20.5, 5, 5},      // never fewer than 5
        {48, 30, 10, 1.25, 0, 30, 12.5, 12.5},
    };
    for (const Case& c : cases) {
        XGraph& gr = items(c.items, c.start, c.count);
        calls.clear();
        gr.zoom_at(c.factor, c.anchor);
        SCOPED_TRACE(testing::Message() << c.items << " items from " << c.start << "+" << c.count
                                        << ", factor " << c.factor << " at " << c.anchor);
        EXPECT_DOUBLE_EQ(gr.view_start, c.new_start);
        EXPECT_DOUBLE_EQ(gr.view_count, c.new_count);
        // An assertion that ends the test, since calls[0] below must not be read from an empty
        // vector.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_DOUBLE_EQ(calls[0].start, c.new_start);
        // The stored and reported counts differ when there are fewer than 5 items: with 4, the
        // view stores 5 but reports the 4 that can be seen.
        EXPECT_DOUBLE_EQ(calls[0].count, c.told_count);
    }
}

TEST_F(GraphTest, ZoomWithoutItemsChangesNothing) {
    XGraph& gr = items(0, 0.5, 3);
    gr.zoom_at(0.8, 0.5);
    EXPECT_EQ(gr.view_start, 0.5);
    EXPECT_EQ(gr.view_count, 3);
    EXPECT_TRUE(calls.empty());
}

// The listener gets the effective count, so a stored 0 is reported as 48, while the start is
// passed on as stored.
TEST_F(GraphTest, FireViewChangeTellsTheVisibleCount) {
    XGraph& gr = items(48, 3, 0);
    gr.fire_view_change();
    gr.view_count = 7;
    gr.fire_view_change();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].start, 3);
    EXPECT_EQ(calls[0].count, 48);
    EXPECT_EQ(calls[1].count, 7);
    gr.on_view_change = nullptr;
    gr.fire_view_change();  // unset: nothing to call
}

TEST_F(GraphTest, KeysResetZoomAndPanTheView) {
    struct Case {
        unsigned long keysym;
        double start, count;  // before, of 48 items
        double new_start, new_count;
    };
    const Case cases[] = {
        {XK_r, 10, 10, 0, 48},        {XK_R, 10, 10, 0, 48},      {XK_Home, 10, 10, 0, 48},
        {XK_plus, 10, 10, 11, 8},     {XK_equal, 10, 10, 11, 8},  {XK_minus, 10, 10, 8.75, 12.5},
        {XK_Left, 10, 10, 9, 10},     {XK_Right, 10, 10, 11, 10}, {XK_Left, 0.5, 10, 0, 10},
        {XK_Right, 37.5, 10, 38, 10}, {XK_Right, 0, 0, 0, 0},  // the full view cannot pan
    };
    for (const Case& c : cases) {
        XGraph& gr = items(48, c.start, c.count);
        gr.focused = true;
        SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << c.keysym << std::dec
                                        << " from " << c.start << "+" << c.count);
        EXPECT_TRUE(gr.on_key(c.keysym));
        EXPECT_DOUBLE_EQ(gr.view_start, c.new_start);
        EXPECT_DOUBLE_EQ(gr.view_count, c.new_count);
        // A handled key reports exactly once, even when the view could not move, as with Right on
        // the full view.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_DOUBLE_EQ(calls[0].start, c.new_start);
        EXPECT_DOUBLE_EQ(calls[0].count, c.new_count > 0 ? c.new_count : 48);
    }
}

TEST_F(GraphTest, KeysNeedFocusAndEnabledAndOnlyTheirKeys) {
    XGraph& gr = items(48, 10, 10);
    EXPECT_FALSE(gr.on_key(XK_r));  // not focused
    gr.focused = true;
    gr.enabled = false;
    EXPECT_FALSE(gr.on_key(XK_r));
    gr.enabled = true;
    // Focused and enabled by now, so these are refused for the key alone; the keypad plus is not
    // treated as the plus key.
    for (unsigned long k : {XK_x, XK_KP_Add, XK_Up, XK_space}) EXPECT_FALSE(gr.on_key(k)) << k;
    EXPECT_EQ(gr.view_start, 10);
    EXPECT_EQ(gr.view_count, 10);
    EXPECT_TRUE(calls.empty());
}

// The anchor is the pointer's distance into the plot divided by its width. A quarter of the way
// in, button 5 widens 10 items to 12.5 and the start becomes 10 - 2.5 * 0.25 = 9.375.
TEST_F(GraphTest, WheelZoomsAroundThePointerClampedToThePlot) {
    struct Case {
        int x;
        unsigned button;
        double new_start, new_count;
    };
    const Case cases[] = {
        {kPlotLeft + kPlotWidth / 2, 4, 11, 8},  // centre: as the + key
        {10, 4, 10, 8},                          // left of the plot: anchor 0
        {kWidth - 2, 5, 7.5, 12.5},              // right of it: anchor 1
        {kPlotLeft + kPlotWidth / 4, 5, 9.375, 12.5},
    };
    for (const Case& c : cases) {
        XGraph& gr = items(48, 10, 10);
        SCOPED_TRACE(testing::Message() << "button " << c.button << " at x " << c.x);
        EXPECT_TRUE(gr.on_button_press(c.x, 100, c.button));
        // A wheel press takes the focus like a click but starts no drag.
        EXPECT_TRUE(gr.focused);
        EXPECT_FALSE(gr.dragging);
        EXPECT_DOUBLE_EQ(gr.view_start, c.new_start);
        EXPECT_DOUBLE_EQ(gr.view_count, c.new_count);
    }
}

TEST_F(GraphTest, PressesOffTheGraphOrWhileHiddenOrDisabledAreNotTaken) {
    XGraph& gr = items(48, 10, 10);
    EXPECT_FALSE(gr.on_button_press(kWidth + 1, 100, 1));
    EXPECT_FALSE(gr.on_button_press(100, -1, 4));
    gr.visible = false;
    EXPECT_FALSE(gr.on_button_press(100, 100, 1));
    gr.visible = true;
    gr.enabled = false;
    EXPECT_FALSE(gr.on_button_press(100, 100, 1));
    // A refused press leaves no trace: no focus, no drag and no zoom.
    EXPECT_FALSE(gr.focused);
    EXPECT_FALSE(gr.dragging);
    EXPECT_EQ(gr.view_count, 10);

    gr.enabled = true;
    EXPECT_FALSE(gr.on_button_press(100, 100, 3));  // not a graph button, but it focuses
    EXPECT_TRUE(gr.focused);
    EXPECT_TRUE(gr.on_button_press(kWidth, 200, 1));  // the edges belong to the widget
}

TEST_F(GraphTest, DragPansByItemWidthsWithinTheItems) {
    XGraph& gr = items(48, 10, 10);  // 48 pixels per item
    // The press records its x and the current start; every later motion is worked out from these
    // two values.
    ASSERT_TRUE(gr.on_button_press(300, 100, 1));
    EXPECT_TRUE(gr.dragging);
    EXPECT_EQ(gr.drag_x, 300);
    EXPECT_EQ(gr.drag_view_start, 10);

    struct Step {
        int x;
        double start;
    };
    const Step steps[] = {
        {204, 12},    // 96 pixels left: two items on
        {324, 9.5},   // measured from the press, not from the last motion
        {-5000, 38},  // no further than the last full window
        {5000, 0},    // nor before the first item
    };
    // The new start is the recorded one minus the distance from the press over the item width: at
    // x 324 that is 10 - 24 / 48 = 9.5. The limits are 0 and 48 - 10 = 38.
    for (const Step& s : steps) {
        calls.clear();
        EXPECT_TRUE(gr.on_motion(s.x, 150));
        EXPECT_DOUBLE_EQ(gr.view_start, s.start) << "to x " << s.x;
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_DOUBLE_EQ(calls[0].start, s.start);
        EXPECT_DOUBLE_EQ(calls[0].count, 10);
    }
    // The hover position follows the pointer during a drag too, unclamped even far outside the
    // widget.
    EXPECT_TRUE(gr.hover);
    EXPECT_EQ(gr.hover_x, 5000);
    EXPECT_EQ(gr.hover_y, 150);

    // Release returns true only if it ended a drag, so a second one returns false.
    EXPECT_TRUE(gr.on_button_release());
    EXPECT_FALSE(gr.dragging);
    EXPECT_FALSE(gr.on_button_release());
    calls.clear();
    EXPECT_TRUE(gr.on_motion(100, 100));  // hover only
    EXPECT_EQ(gr.view_start, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(gr.hover_x, 100);
}

// 64 - 56 - 8 leaves no plot, so both the wheel anchor and the drag distance would divide by zero.
// A NaN start would survive later arithmetic and spoil the view for good.
TEST_F(GraphTest, APlotOfNoWidthNeitherZoomsFromNorPansIntoNaN) {
    XGraph& gr = items(48, 10, 10, kPlotLeft + 8);  // plot width 0
    EXPECT_TRUE(gr.on_button_press(30, 100, 4));    // anchor 0
    EXPECT_DOUBLE_EQ(gr.view_start, 10);
    EXPECT_DOUBLE_EQ(gr.view_count, 8);
    ASSERT_TRUE(gr.on_button_press(30, 100, 1));
    EXPECT_TRUE(gr.on_motion(30, 100));  // 0 pixels over 0-pixel items
    EXPECT_DOUBLE_EQ(gr.view_start, 10);
    EXPECT_TRUE(gr.on_motion(20, 100));  // any move runs to an end of the items
    // The wheel step above left 8 items visible, so the last full window starts at 48 - 8 = 40;
    // moving left runs towards that end.
    EXPECT_DOUBLE_EQ(gr.view_start, 40);
}

}  // namespace
