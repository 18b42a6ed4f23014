// The frame compositor on a window of its own, with a few widgets: frames redrawn in place
// after changes of views equal frames drawn whole, flat and with cards; a motion that
// changes nothing drawn sends nothing; a widget that is not the frame's makes the next
// frame whole.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/styles.h"
#include "runtime/themes.h"
#include "support/changed_pixels.h"
#include "support/x_test_support.h"
#include "toolkit/design.h"
#include "toolkit/frame_compositor.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_entry.h"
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
        owned.clear();
        xf::design_ref() = xf::DesignTokens{};
        fr_theme_active_ref() = nullptr;
        xf::frame_shortcuts() = xf::FrameShortcuts{};
        XTest::TearDown();
    }

    // The window and its styles, themed or flat.
    void open_window(bool themed) {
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
    }

    // The widgets, in drawing order, made the frame's, which is drawn whole once.
    void compose(const std::vector<xf::FrameWidget>& widgets) {
        xf::FrameSetup s;
        s.display = display;
        s.window = win;
        s.gc = gc;
        s.background = testsupport::rgb_pixel(kBackground);
        s.widgets = widgets;
        xf::set_frame_widgets(s);
        xf::frame_window_size(kW, kH);
        xf::draw_whole_frame();
        XSync(display, False);
    }

    // Builds the widgets and the frame, themed or flat, and draws it whole once.
    void open(bool themed) {
        open_window(themed);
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
        compose({label.get(), graph.get(), table.get(), button.get()});
    }

    // A widget of class W at (x, y), w x h, on the window, kept until the test ends.
    template <class W>
    W* add(int x, int y, int w, int h) {
        auto p = std::make_shared<W>(display, screen, win, gc, &styles, x, y, w, h);
        owned.push_back(p);
        return p.get();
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

    // The frames a sequence of changes gives, drawn in place or whole: compose() the
    // widgets `place` adds, then change(i) and a frame, `frames` times.
    std::vector<std::vector<unsigned long>> frames_of(
        bool themed, bool in_place, int frames,
        const std::function<std::vector<xf::FrameWidget>()>& place,
        const std::function<void(int)>& change) {
        std::vector<std::vector<unsigned long>> shown;
        xf::frame_shortcuts().in_place = in_place;
        open_window(themed);
        compose(place());
        for (int i = 0; i < frames; ++i) {
            change(i);
            xf::draw_frame_in_place();
            shown.push_back(pixels());
        }
        TearDown();
        SetUp();
        return shown;
    }

    Window win = 0;
    SStyle_Manager styles;
    std::unique_ptr<GtkLabel> label;
    std::unique_ptr<XGraph> graph;
    std::unique_ptr<TListView> table;
    std::unique_ptr<GtkButton> button;
    std::vector<std::shared_ptr<void>> owned;  // what add made
};

// A graph showing `values` on a fixed scale of 0 to 100, without item labels.
void show_values(XGraph& g, std::vector<double> values) {
    g.series.assign(1, XGraph::Series{});
    g.series[0].values = std::move(values);
    g.x_labels.assign(g.series[0].values.size(), "");
    g.auto_scale = false;
    g.y_min = 0;
    g.y_max = 100;
}

// How two reads of the window differ: nothing, or how many pixels and the first of them.
std::string difference(const std::vector<unsigned long>& want,
                       const std::vector<unsigned long>& got) {
    int first = -1;
    const int n = testsupport::changed_outside(want, got, 0, 0, kW, {}, &first);
    if (n == 0) return "";
    const std::size_t at = static_cast<std::size_t>(first);
    std::ostringstream os;
    os << n << " pixels, first at " << first % kW << "," << first / kW << ": "
       << testsupport::pixel_rgb(got[at]) << " for " << testsupport::pixel_rgb(want[at]);
    return os.str();
}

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

// --- Widgets that overlap -------------------------------------------------------------------
// Where one widget's drawing reaches into another's (a text run on past its label, a card's
// shadow, a focus ring, a label laid over a graph or a table), a frame redrawn in place fills
// the changed areas with the background and must draw again, in drawing order, every widget
// that meets them, whether its own view changed or not.
TEST_F(FrameCompositorTest, WidgetsThatMeetAChangedAreaAreDrawnAgainThere) {
    GtkLabel* label = nullptr;
    GtkButton* button = nullptr;
    XGraph* graph = nullptr;
    GtkEntry* entry = nullptr;
    TListView* table = nullptr;
    struct Case {
        const char* what;
        std::function<std::vector<xf::FrameWidget>()> place;  // in drawing order
        std::function<void(int)> change;                      // of frame i, marked
    };
    const Case cases[] = {
        {"a label's text running on under a button",
         [&] {
             label = add<GtkLabel>(10, 10, 100, 24);
             button = add<GtkButton>(120, 8, 120, 28);
             return std::vector<xf::FrameWidget>{label, button};
         },
         [&](int i) {
             label->text = "under the button: " + std::to_string(111 * (i + 1));
             xf::frame_view_changed(label);
         }},
        {"a label under a button's shadow",
         [&] {
             button = add<GtkButton>(10, 10, 120, 30);
             label = add<GtkLabel>(10, 44, 200, 20);
             return std::vector<xf::FrameWidget>{button, label};
         },
         [&](int i) {
             label->text = "below the button " + std::to_string(111 * (i + 1));
             xf::frame_view_changed(label);
         }},
        {"a label laid over the graph's line",
         [&] {
             graph = add<XGraph>(10, 10, 400, 160);
             show_values(*graph, std::vector<double>(30, 45));
             label = add<GtkLabel>(150, 80, 200, 20);
             label->text = "laid over the plot";
             return std::vector<xf::FrameWidget>{graph, label};
         },
         [&](int i) {
             std::vector<double> v;
             for (int k = 0; k < 30; ++k) v.push_back(35 + (7 * k + 13 * i) % 21);
             show_values(*graph, v);
             xf::frame_view_changed(graph);
         }},
        {"a label beside a focused entry, over its ring",
         [&] {
             entry = add<GtkEntry>(10, 10, 120, 26);
             entry->focused = true;
             label = add<GtkLabel>(110, 11, 160, 24);
             label->text = "wwww beside the entry";
             return std::vector<xf::FrameWidget>{entry, label};
         },
         [&](int i) {
             label->text = std::string(4, static_cast<char>('x' + i % 2)) + " beside the entry";
             xf::frame_view_changed(label);
         }},
        {"a button laid over a table's changed cells",
         [&] {
             table = add<TListView>(10, 10, 300, 120);
             table->columns.clear();
             table->add_column("A", 100);
             table->add_column("B", 150);
             table->rows = {{"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", "4"}};
             button = add<GtkButton>(130, 35, 100, 40);
             return std::vector<xf::FrameWidget>{table, button};
         },
         [&](int i) {
             for (std::size_t r = 0; r < table->rows.size(); ++r)
                 table->rows[r][1] = std::to_string(1000 * (i + 1) + 37 * static_cast<int>(r));
             xf::frame_view_changed(table);
         }},
    };
    constexpr int kFrames = 3;
    for (const Case& c : cases)
        for (bool themed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (themed ? ", nord" : ", flat"));
            auto whole = frames_of(themed, false, kFrames, c.place, c.change);
            auto in_place = frames_of(themed, true, kFrames, c.place, c.change);
            for (int i = 0; i < kFrames; ++i)
                EXPECT_EQ(difference(whole[i], in_place[i]), "") << "frame " << i;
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
