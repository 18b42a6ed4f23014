// The frame compositor on a window of its own, with a few widgets: frames redrawn in place
// after changes of views equal frames drawn whole, flat and with cards; a motion that
// changes nothing drawn sends nothing; a widget that is not the frame's makes the next
// frame whole.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "runtime/styles.h"
#include "runtime/themes.h"
#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/frame_compositor.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_label.h"
#include "toolkit/retained_scene.h"
#include "toolkit/t_list_view.h"
#include "toolkit/x_graph.h"

namespace {

constexpr int kW = 420, kH = 300;
constexpr Srgb kBackground{240, 240, 240};

// A label, a graph, a table and a button on one window, composed as one frame.
class FrameCompositorTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        unsetenv("FERRULE_ROUNDED");
        xf::retained_scene() = xf::RetainedScene{};
        xf::render_mode_state() = xf::kRenderRetained;
    }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        fr_theme_active_ref() = nullptr;
        xf::frame_shortcuts() = xf::FrameShortcuts{};
        XTest::TearDown();
    }

    // Builds the widgets and the frame, themed or flat, and draws it whole once.
    void open(bool themed) {
        const FrTheme* theme = themed ? fr_theme_find("nord") : nullptr;
        fr_theme_active_ref() = theme;
        xf::design_ref() = xf::DesignTokens{};
        fr_apply_design(theme);
        win = window(0, 0, kW, kH, kBackground);
        styles.display = display;
        styles.window = win;
        styles.screen = screen;
        styles.gc = gc;
        styles.styles.clear();
        fr_add_standard_styles(styles, theme);
        label = std::make_unique<GtkLabel>(display, screen, win, gc, &styles, 10, 8, 400, 24);
        graph = std::make_unique<XGraph>(display, screen, win, gc, &styles, 10, 40, 400, 140);
        table = std::make_unique<TListView>(display, screen, win, gc, &styles, 10, 190, 300, 100);
        button = std::make_unique<GtkButton>(display, screen, win, gc, &styles, 320, 200, 90, 30);
        label->text = "first";
        button->text = "Press";
        graph->series.assign(1, XGraph::Series{});
        graph->series[0].values = {10, 30, 20, 50, 40, 60};
        graph->x_labels.assign(6, "");
        graph->auto_scale = false;
        graph->y_min = 0;
        graph->y_max = 100;
        table->columns.clear();
        table->add_column("A", 100);
        table->add_column("B", 150);
        table->rows = {{"one", "1"}, {"two", "2"}};
        xf::FrameSetup s;
        s.display = display;
        s.window = win;
        s.gc = gc;
        s.background = testsupport::rgb_pixel(kBackground);
        s.widgets = {label.get(), graph.get(), table.get(), button.get()};
        xf::set_frame_widgets(s);
        xf::frame_window_size(kW, kH);
        xf::draw_whole_frame();
        XSync(display, False);
    }

    // One change of views: a longer, then a shorter text, new values, changed cells.
    void change(int step) {
        label->text = step % 2 ? "a much longer text than before" : "x";
        graph->series[0].values.erase(graph->series[0].values.begin());
        graph->series[0].values.push_back(10.0 * (step % 9));
        graph->x_labels.assign(graph->series[0].values.size(), "");
        table->rows[1][1] = std::to_string(step * 37);
        for (const void* w :
             {static_cast<const void*>(label.get()), static_cast<const void*>(graph.get()),
              static_cast<const void*>(table.get())})
            xf::frame_view_changed(w);
    }

    std::vector<unsigned long> pixels() {
        XSync(display, False);
        return testsupport::read_area(display, win, 0, 0, kW, kH);
    }

    Window win = 0;
    SStyle_Manager styles;
    std::unique_ptr<GtkLabel> label;
    std::unique_ptr<XGraph> graph;
    std::unique_ptr<TListView> table;
    std::unique_ptr<GtkButton> button;
};

TEST_F(FrameCompositorTest, FramesRedrawnInPlaceEqualFramesDrawnWhole) {
    for (bool themed : {false, true}) {
        SCOPED_TRACE(themed ? "nord" : "flat");
        constexpr int kSteps = 5;
        std::vector<unsigned long> shown[2][kSteps];
        for (bool in_place : {false, true}) {
            xf::frame_shortcuts().in_place = in_place;
            open(themed);
            for (int i = 0; i < kSteps; ++i) {
                change(i);
                xf::draw_frame_in_place();
                shown[in_place][i] = pixels();
            }
            TearDown();
            SetUp();
        }
        for (int i = 0; i < kSteps; ++i) EXPECT_TRUE(shown[1][i] == shown[0][i]) << "step " << i;
    }
}

TEST_F(FrameCompositorTest, ChangesOfNothingDrawnSendNothing) {
    open(false);
    xf::PointerState before = xf::pointer_state();
    const unsigned long sent = NextRequest(display);
    xf::frame_after_motion(before);  // nothing moved
    EXPECT_EQ(NextRequest(display), sent);

    // The same texts set again: the frame in place draws nothing differently.
    xf::frame_view_changed(label.get());
    const unsigned long before_frame = NextRequest(display);
    xf::draw_frame_in_place();
    EXPECT_LE(NextRequest(display) - before_frame, 1u) << "at most the flush's request";
}

// A widget the frame does not hold could be anywhere: the next frame is drawn whole, over
// every pixel of the window.
TEST_F(FrameCompositorTest, AViewOfAnotherWidgetMakesTheNextFrameWhole) {
    open(false);
    testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW, kH);
    const int other = 0;
    xf::frame_view_changed(&other);
    xf::draw_frame_in_place();
    EXPECT_EQ(testsupport::read_rgb(display, win, 2, kH - 2), kBackground)
        << "the frame was redrawn in place, leaving the red behind";
}

}  // namespace
