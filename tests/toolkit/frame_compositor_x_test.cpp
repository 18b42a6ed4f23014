// The frame compositor on a window of its own, with a few widgets: frames redrawn in place
// after changes of views equal frames drawn whole and what the widgets drawn by hand show,
// flat and with cards, also where widgets overlap; frames in place leave alone what no
// change reaches; an Expose after them shows the frame shown; motions are followed by
// frames of what they change, and one that changes nothing drawn sends nothing; new
// widgets, a new size and a widget that is not the frame's make the next frame whole.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "runtime/styles.h"
#include "runtime/themes.h"
#include "support/changed_pixels.h"
#include "support/x_test_support.h"
#include "toolkit/base/design.h"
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

// A graph showing `values` on a fixed scale of 0 to 100, without item labels.
void show_values(XGraph& g, std::vector<double> values) {
    g.series.assign(1, XGraph::Series{});
    g.series[0].values = std::move(values);
    g.x_labels.assign(g.series[0].values.size(), "");
    g.auto_scale = false;
    g.y_min = 0;
    g.y_max = 100;
}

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
        widgets.clear();
        ref = 0;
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

    // The widgets, in drawing order, made the frame's.
    void set_widgets(const std::vector<xf::FrameWidget>& widgets) {
        xf::FrameSetup s;
        s.display = display;
        s.window = win;
        s.gc = gc;
        s.background = testsupport::rgb_pixel(kBackground);
        s.widgets = widgets;
        this->widgets = widgets;
        xf::set_frame_widgets(s);
        xf::frame_window_size(kW, kH);
    }

    // The same, and the frame drawn whole once.
    void compose(const std::vector<xf::FrameWidget>& widgets) {
        set_widgets(widgets);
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

    // A table at (x, y) of two columns and four rows.
    TListView* add_table(int x, int y) {
        TListView* t = add<TListView>(x, y, 300, 120);
        t->columns.clear();
        t->add_column("A", 100);
        t->add_column("B", 150);
        t->rows = {{"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", "4"}};
        return t;
    }

    // A graph at (10, 10), 400 x 160, whose line of 30 values lies level across the middle.
    XGraph* add_graph() {
        XGraph* g = add<XGraph>(10, 10, 400, 160);
        show_values(*g, std::vector<double>(30, 45));
        return g;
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

    // The widgets drawn one after the other straight into a window of their own beside
    // the frame's, filled with the background first: what every frame must show, drawn
    // without the compositor and with cards that read back all they blend over.
    std::vector<unsigned long> drawn_by_hand() {
        if (!ref) ref = window(kW + 20, 0, kW, kH, kBackground);
        testsupport::fill_rgb(display, ref, kBackground, 0, 0, kW, kH);
        for (xf::FrameWidget& w : widgets)
            std::visit(
                [this](auto* x) {
                    x->window = ref;
                    x->draw();
                    x->window = win;
                },
                w);
        XSync(display, False);
        return testsupport::read_area(display, ref, 0, 0, kW, kH);
    }

    // What the frames of a sequence of changes show, and what they should show: the
    // widgets `place` adds are composed, then change(i) and a frame, `frames` times.
    struct Frames {
        std::vector<std::vector<unsigned long>> shown, drawn;
    };
    Frames frames_of(bool themed, bool in_place, int frames,
                     const std::function<std::vector<xf::FrameWidget>()>& place,
                     const std::function<void(int)>& change) {
        Frames f;
        xf::frame_shortcuts().in_place = in_place;
        open_window(themed);
        compose(place());
        for (int i = 0; i < frames; ++i) {
            change(i);
            xf::draw_frame_in_place();
            f.shown.push_back(pixels());
            f.drawn.push_back(drawn_by_hand());
        }
        TearDown();
        SetUp();
        return f;
    }

    Window win = 0;
    SStyle_Manager styles;
    std::unique_ptr<GtkLabel> label;
    std::unique_ptr<XGraph> graph;
    std::unique_ptr<TListView> table;
    std::unique_ptr<GtkButton> button;
    std::vector<std::shared_ptr<void>> owned;  // what add made
    std::vector<xf::FrameWidget> widgets;      // the frame's, as composed
    Window ref = 0;                            // where drawn_by_hand draws
};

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
// shadow, a focus ring, a placeholder, a label laid over a graph or a table), a frame redrawn
// in place fills the changed areas with the background and must draw again, in drawing
// order, every widget that meets them, whether its own view changed or not; and where a
// widget's view changes in a way it cannot bound (it moves, hides, changes style), its old
// and new pixels both. Each case's frames, in place and whole, must show what the widgets
// drawn by hand show, flat and themed.
TEST_F(FrameCompositorTest, FramesInPlaceAndWholeShowWhatTheWidgetsDrawnByHandShow) {
    GtkLabel* caption = nullptr;
    GtkLabel* caption2 = nullptr;
    GtkButton* push = nullptr;
    XGraph* plot = nullptr;
    GtkEntry* field = nullptr;
    TListView* cells = nullptr;
    using Widgets = std::vector<xf::FrameWidget>;
    // The second column's cells of the table, every digit anew with every frame.
    auto change_cells = [&](int i) {
        for (std::size_t r = 0; r < cells->rows.size(); ++r)
            cells->rows[r][1] = std::to_string(1111 * (i + 1) + 37 * static_cast<int>(r));
        xf::frame_view_changed(cells);
    };
    // A line across the middle of the graph's plot that moves with every frame.
    auto change_line = [&](int i) {
        std::vector<double> v;
        for (int k = 0; k < 30; ++k) v.push_back(35 + (7 * k + 13 * i) % 21);
        show_values(*plot, v);
        xf::frame_view_changed(plot);
    };
    auto relabel = [&](GtkLabel* l, const std::string& head, int i) {
        l->text = head + std::to_string(111 * (i + 1));
        xf::frame_view_changed(l);
    };
    // A label whose text runs on under the button beside it.
    auto label_then_button = [&] {
        caption = add<GtkLabel>(10, 10, 100, 24);
        push = add<GtkButton>(120, 8, 120, 28);
        return Widgets{caption, push};
    };
    struct Case {
        const char* what;
        std::function<Widgets()> place;   // in drawing order
        std::function<void(int)> change;  // of frame i, marked
    };
    const Case cases[] = {
        // --- Widgets that meet another's changed area
        {"a label's text running on under a button", label_then_button,
         [&](int i) { relabel(caption, "under the button: ", i); }},
        // The frame knows a label's glyphs, but not its highlight: read back under the
        // button's shadow.
        {"a highlighted label's text running on under a button",
         [&] {
             Widgets placed = label_then_button();
             caption->selectable = true;
             caption->sel_start = 4;
             caption->sel_end = 24;
             return placed;
         },
         [&](int i) { relabel(caption, "under the button: ", i); }},
        // Bytes the frame knows no glyphs of: read back where the shadow lies over them.
        {"a label's bytes past ASCII running on under a button", label_then_button,
         [&](int i) { relabel(caption, "\xe9t\xe9 \xe0 \xe9t\xe9 \xe0 \xb5\xb5\xb5\xb5 ", i); }},
        {"a label under a button's shadow",
         [&] {
             push = add<GtkButton>(10, 10, 120, 30);
             caption = add<GtkLabel>(10, 44, 200, 20);
             return Widgets{push, caption};
         },
         [&](int i) { relabel(caption, "below the button ", i); }},
        {"a label laid over the graph's line",
         [&] {
             plot = add_graph();
             caption = add<GtkLabel>(150, 80, 200, 20);
             caption->text = "laid over the plot";
             return Widgets{plot, caption};
         },
         change_line},
        // The graph keeps its line to its box and then gives the GC back its clip.
        {"a label laid over the legend of a graph whose line leaves its box",
         [&] {
             plot = add_graph();
             caption = add<GtkLabel>(60, 20, 200, 20);
             caption->text = "over the legend";
             return Widgets{plot, caption};
         },
         [&](int i) {
             std::vector<double> v(30, 40);
             v[12] = 1e300;
             v.back() = 10.0 * (i + 1);
             show_values(*plot, v);
             xf::frame_view_changed(plot);
         }},
        {"a label beside a focused entry, over its ring",
         [&] {
             field = add<GtkEntry>(10, 10, 120, 26);
             field->focused = true;
             caption = add<GtkLabel>(110, 11, 160, 24);
             caption->text = "wwww beside the entry";
             return Widgets{field, caption};
         },
         [&](int i) {
             caption->text = std::string(4, static_cast<char>('x' + i % 2)) + " beside the entry";
             xf::frame_view_changed(caption);
         }},
        {"a button laid over a table's changed cells",
         [&] {
             cells = add_table(10, 10);
             push = add<GtkButton>(130, 35, 100, 40);
             return Widgets{cells, push};
         },
         change_cells},
        {"a button laid over two changed labels",
         [&] {
             caption = add<GtkLabel>(10, 10, 100, 20);
             caption2 = add<GtkLabel>(10, 60, 100, 20);
             push = add<GtkButton>(90, 5, 120, 80);
             return Widgets{caption, caption2, push};
         },
         [&](int i) {
             relabel(caption, "under the button: ", i);
             relabel(caption2, "under it too: ", i + 1);
         }},
        {"a label's text running on over a table's changed cells",
         [&] {
             cells = add_table(10, 10);
             caption = add<GtkLabel>(20, 42, 60, 20);
             caption->text = "a label running on over the cells";
             return Widgets{cells, caption};
         },
         change_cells},
        // The block of lines starts above the label.
        {"a wrapped label taller than its box over a table's changed cells",
         [&] {
             cells = add_table(10, 10);
             caption = add<GtkLabel>(120, 90, 60, 16);
             caption->wrap = true;
             caption->text = "a block of lines rising over the cells";
             return Widgets{cells, caption};
         },
         change_cells},
        {"an entry's placeholder running on over a table's changed cells",
         [&] {
             cells = add_table(10, 10);
             field = add<GtkEntry>(20, 40, 60, 24);
             field->set_text("");
             field->placeholder = "a placeholder running on over the cells";
             return Widgets{cells, field};
         },
         change_cells},
        // Its first glyph reaches 15 pixels left of where it stands, past the label's box.
        {"a label in the cursor font over a table's changed cells",
         [&] {
             styles.add_style_ex("glyphs", {200, 200, 200}, {150, 150, 150}, {40, 40, 40},
                                 {0, 0, 0}, 0, 1, "cursor");
             cells = add_table(10, 10);
             caption = add<GtkLabel>(150, 40, 120, 40);
             caption->style_name = "glyphs";
             caption->mnemonic = false;
             caption->text = "qqqq";
             return Widgets{cells, caption};
         },
         change_cells},
        {"an entry's placeholder running on under a button",
         [&] {
             field = add<GtkEntry>(20, 40, 60, 24);
             field->set_text("");
             field->placeholder = "a placeholder running on under the button";
             push = add<GtkButton>(150, 30, 100, 40);
             return Widgets{field, push};
         },
         [&](int i) {
             push->text = "Press " + std::to_string(i);
             xf::frame_view_changed(push);
         }},
        // A flat outline 8 pixels wide spreads 4 pixels past the button's right edge.
        {"a label beside a thick outline",
         [&] {
             styles.add_style_ex("thick", {200, 200, 200}, {150, 150, 150}, {40, 40, 40}, {0, 0, 0},
                                 0, 8, "fixed");
             caption = add<GtkLabel>(111, 10, 150, 24);
             push = add<GtkButton>(10, 10, 100, 24);
             push->style_name = "thick";
             return Widgets{caption, push};
         },
         [&](int i) {
             caption->text = std::string(3, static_cast<char>('x' + i % 2)) + " beside";
             xf::frame_view_changed(caption);
         }},
        // The table, drawn first, meets the second label's area alone, the set of areas the
        // frame before ended with: its GC must be clipped to it afresh, or its fill covers
        // the unchanged start of the label's text.
        {"two labels' texts, one over a table drawn before them",
         [&] {
             cells = add_table(10, 100);
             caption = add<GtkLabel>(10, 10, 200, 20);
             caption2 = add<GtkLabel>(20, 132, 200, 20);
             return Widgets{cells, caption, caption2};
         },
         [&](int i) {
             relabel(caption, "apart from the table ", i);
             relabel(caption2, "over the table ", i);
         }},
        // --- Changes a widget cannot bound
        {"a table hidden",
         [&] {
             cells = add_table(10, 10);
             return Widgets{cells};
         },
         [&](int i) {
             cells->visible = i % 2;
             xf::frame_view_changed(cells);
         }},
        {"a graph hidden",
         [&] {
             plot = add_graph();
             return Widgets{plot};
         },
         [&](int i) {
             plot->visible = i % 2;
             xf::frame_view_changed(plot);
         }},
        {"a table narrowed by a pixel",
         [&] {
             cells = add_table(10, 10);
             return Widgets{cells};
         },
         [&](int) {
             cells->x2 -= 1;
             xf::frame_view_changed(cells);
         }},
        {"a label's text in another colour of its style",
         [&] {
             styles.add_style_ex("label", {200, 200, 200}, {150, 150, 150}, {40, 40, 40}, {0, 0, 0},
                                 0, 1, "fixed");
             caption = add<GtkLabel>(10, 10, 300, 24);
             caption->style_name = "label";
             caption->text = "a text in its style 0";
             return Widgets{caption};
         },
         [&](int i) {
             for (SStyle& st : styles.styles)
                 if (st.name == "label") {
                     st.fg_rgb = i % 2 ? Srgb{0, 0, 0} : Srgb{0, 0, 220};
                     st.fg = testsupport::rgb_pixel(st.fg_rgb);
                 }
             relabel(caption, "a text in its style ", i);
         }},
        {"a button moved down",
         [&] {
             push = add<GtkButton>(10, 10, 100, 30);
             return Widgets{push};
         },
         [&](int) {
             push->y1 += 12;
             push->y2 += 12;
             xf::frame_view_changed(push);
         }},
        // Its box stays past the window's right edge, its shadow comes into the window; the
        // label's change gives the frame an area.
        {"a button past the window moved nearer",
         [&] {
             caption = add<GtkLabel>(10, 10, 200, 24);
             push = add<GtkButton>(kW + 60, 40, 100, 30);
             return Widgets{caption, push};
         },
         [&](int i) {
             push->x1 = kW + 60 - 55 * (i % 2 ? 0 : 1);
             push->x2 = push->x1 + 100;
             xf::frame_view_changed(push);
             relabel(caption, "beside ", i);
         }},
        // The unmarked label draws another text where the graph's change, one value under
        // its start, meets it.
        {"a label changed without its mark over a changed graph",
         [&] {
             plot = add_graph();
             caption = add<GtkLabel>(150, 80, 60, 20);
             caption->text = "short";
             return Widgets{plot, caption};
         },
         [&](int i) {
             caption->text = std::string(12 + 6 * i, 'w');
             plot->series[0].values[7] = 40.0 + 3 * i;
             xf::frame_view_changed(plot);
         }},
    };
    constexpr int kFrames = 3;
    for (const Case& c : cases)
        for (bool themed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (themed ? ", nord" : ", flat"));
            for (bool in_place : {false, true}) {
                Frames f = frames_of(themed, in_place, kFrames, c.place, c.change);
                for (int i = 0; i < kFrames; ++i)
                    EXPECT_EQ(difference(f.drawn[i], f.shown[i]), "")
                        << "frame " << i << (in_place ? " in place" : " whole");
            }
        }
}

TEST_F(FrameCompositorTest, ChangesOfNothingDrawnSendNothing) {
    open(false);
    xf::PointerState before = xf::pointer_state();
    const unsigned long sent = NextRequest(display);
    xf::frame_after_motion(before);  // nothing moved
    EXPECT_EQ(NextRequest(display), sent);

    // Nor does a motion outside the graph, where no crosshair shows.
    before = xf::pointer_state();
    graph->on_motion(kW - 2, 4);
    const unsigned long outside = NextRequest(display);
    xf::frame_after_motion(before);
    EXPECT_EQ(NextRequest(display), outside) << "after a motion outside the graph";

    // The same texts set again: the frame in place draws nothing differently.
    xf::frame_view_changed(label.get());
    const unsigned long before_frame = NextRequest(display);
    xf::draw_frame_in_place();
    EXPECT_LE(NextRequest(display) - before_frame, 1u) << "at most the flush's request";
}

// A frame redrawn in place sends only where views changed: marks painted on the window
// where no change reaches stay as they are, where a whole frame would paint over them.
TEST_F(FrameCompositorTest, FramesInPlaceLeaveWhatNoChangeReachesAsItWas) {
    constexpr Srgb kMark{200, 0, 0};
    GtkLabel* label1 = nullptr;
    GtkLabel* label2 = nullptr;
    GtkButton* moved = nullptr;
    XGraph* plot = nullptr;
    TListView* cells = nullptr;
    using Widgets = std::vector<xf::FrameWidget>;
    struct Case {
        const char* what;
        bool themed_too;  // a themed button's shadow moves past its area: drawn whole
        std::function<Widgets()> place;
        std::function<void()> change;  // marked
        std::vector<xf::Box> marks;
    };
    const xf::Box corner{kW - 12, kH - 12, kW - 8, kH - 8};
    const Case cases[] = {
        {"a button moved down",
         false,
         [&] {
             moved = add<GtkButton>(10, 10, 100, 30);
             return Widgets{moved};
         },
         [&] {
             moved->y1 += 12;
             moved->y2 += 12;
             xf::frame_view_changed(moved);
         },
         {corner, {300, 100, 304, 104}}},
        // Beyond the ends of their texts, in their boxes.
        {"the ends of two labels",
         true,
         [&] {
             label1 = add<GtkLabel>(10, 10, 300, 20);
             label1->text = "the first label 111";
             label2 = add<GtkLabel>(10, 40, 300, 20);
             label2->text = "the second label 222";
             return Widgets{label1, label2};
         },
         [&] {
             label1->text = "the first label 112";
             label2->text = "the second label 223";
             xf::frame_view_changed(label1);
             xf::frame_view_changed(label2);
         },
         {corner, {250, 18, 254, 22}, {250, 48, 254, 52}}},
        {"the graph's newest value",
         true,
         [&] {
             plot = add_graph();
             return Widgets{plot};
         },
         [&] {
             plot->series[0].values.back() = 80;
             xf::frame_view_changed(plot);
         },
         {corner, {100, 40, 104, 44}}},
        {"one cell of a table",
         true,
         [&] {
             cells = add_table(10, 10);
             return Widgets{cells};
         },
         [&] {
             cells->rows[0][1] = "1234";
             xf::frame_view_changed(cells);
         },
         {corner, {130, 90, 134, 94}}},
    };
    for (const Case& c : cases)
        for (bool themed : {false, true}) {
            if (themed && !c.themed_too) continue;
            SCOPED_TRACE(std::string(c.what) + (themed ? ", nord" : ", flat"));
            open_window(themed);
            compose(c.place());
            for (const xf::Box& m : c.marks)
                testsupport::fill_rgb(display, win, kMark, m.x1, m.y1, m.x2 - m.x1, m.y2 - m.y1);
            c.change();
            xf::draw_frame_in_place();
            const std::vector<unsigned long> shown = pixels();
            for (const xf::Box& m : c.marks)
                EXPECT_EQ(testsupport::read_rgb(display, win, m.x1 + 1, m.y1 + 1), kMark)
                    << "painted over at " << m.x1 << "," << m.y1;
            int first = -1;
            EXPECT_EQ(
                testsupport::changed_outside(drawn_by_hand(), shown, 0, 0, kW, c.marks, &first), 0)
                << "first at " << first % kW << "," << first / kW;
            TearDown();
            SetUp();
        }
}

// After frames redrawn in place an Expose is answered from the scene while it holds the
// frame shown (composed in the frame shown, whether the scene takes over its pixmap or
// keeps a copy), or with a whole frame once a frame went straight into the window:
// either way the window shows that frame again.
TEST_F(FrameCompositorTest, AfterFramesInPlaceAnExposeShowsTheFrameShownAgain) {
    struct Case {
        const char* what;
        bool themed, into_window, swap_scene;
        bool scene_kept;  // the scene still holds the frame shown
    };
    const Case cases[] = {
        {"flat, into the window", false, true, true, false},
        {"flat, into the window, the scene a copy", false, true, false, false},
        {"flat, through the frame shown", false, false, true, true},
        {"flat, through the frame shown, the scene a copy", false, false, false, true},
        {"nord, into the window", true, true, true, false},
        {"nord, through the frame shown", true, false, true, true},
        {"nord, through the frame shown, the scene a copy", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xf::frame_shortcuts().flat_into_window = c.into_window;
        xf::frame_shortcuts().cards_into_window = c.into_window;
        xf::frame_shortcuts().swap_scene = c.swap_scene;
        xf::retained_scene().enabled = true;  // as after the first Expose
        open(c.themed);
        for (int i = 0; i < 2; ++i) {
            change(i);
            xf::draw_frame_in_place();
        }
        const std::vector<unsigned long> shown = pixels();
        EXPECT_EQ(xf::retained_scene().valid, c.scene_kept);
        testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW, kH);
        XExposeEvent e{};
        e.type = Expose;
        e.display = display;
        e.window = win;
        e.width = kW;
        e.height = kH;
        if (!xf::retained_restore(display, win, e)) xf::draw_whole_frame();
        EXPECT_EQ(difference(shown, pixels()), "");
        TearDown();
        SetUp();
    }
}

// A themed frame redrawn in place goes straight into the window while its cards need
// nothing read back. What a window gives back where something covers it is not what was
// drawn there, so a card that would read it (under a button's shadow, a highlight the
// frame does not know) leaves that frame to be drawn whole through the pixmap, and the
// frames after it too. Every frame shows what the widgets drawn by hand show.
TEST_F(FrameCompositorTest, ThemedFramesGoIntoTheWindowUnlessACardWouldReadIt) {
    struct Case {
        const char* what;
        bool highlighted;
        bool into_window;  // the frames in place went straight into the window
    };
    const Case cases[] = {{"a label under a button", false, true},
                          {"a highlighted label under a button", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xf::retained_scene().enabled = true;  // as after the first Expose
        open_window(true);
        GtkLabel* caption = add<GtkLabel>(10, 10, 100, 24);
        caption->selectable = c.highlighted;
        caption->sel_start = 4;
        caption->sel_end = 24;
        GtkButton* push = add<GtkButton>(120, 8, 120, 28);
        compose({caption, push});
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            caption->text = "under the button: " + std::to_string(111 * (i + 1));
            xf::frame_view_changed(caption);
            xf::draw_frame_in_place();
            // Only a frame drawn through the pixmap leaves the scene holding it, from the
            // second on: the scene takes the window with the first.
            if (i > 0) {
                EXPECT_EQ(xf::retained_scene().valid, !c.into_window);
            }
            EXPECT_EQ(difference(drawn_by_hand(), pixels()), "");
        }
        TearDown();
        SetUp();
    }
}

// New widgets on the window have drawn nothing yet: the next frame is whole, even one
// asked for in place.
TEST_F(FrameCompositorTest, TheFrameAfterNewWidgetsIsDrawnWhole) {
    open(false);
    GtkLabel* moved = add<GtkLabel>(10, 200, 200, 24);
    moved->text = "a label of the new set";
    set_widgets({moved, button.get()});
    xf::draw_frame_in_place();
    EXPECT_EQ(difference(drawn_by_hand(), pixels()), "");
}

// A frame after the window grew is drawn whole at the new size, even one asked for in
// place: nothing of what the window showed before is left.
TEST_F(FrameCompositorTest, TheFrameAfterTheWindowGrewIsDrawnWholeAtItsNewSize) {
    constexpr int kW2 = kW + 40, kH2 = kH + 30;
    open(false);
    XResizeWindow(display, win, kW2, kH2);
    testsupport::fill_rgb(display, win, Srgb{200, 0, 0}, 0, 0, kW2, kH2);
    xf::frame_window_size(kW2, kH2);
    change(0);
    xf::draw_frame_in_place();
    XSync(display, False);
    EXPECT_EQ(testsupport::read_rgb(display, win, kW2 - 2, kH2 - 2), kBackground);
    EXPECT_EQ(testsupport::read_rgb(display, win, 2, 2), kBackground);
}

// Pointer motions over the graph and drags in the entry are followed by frames of what
// they change, the crosshair's every move and a drag's pan or selection; a view callback
// may change anything, and a still motion after a view was marked still shows it. Each
// frame shows what the widgets drawn by hand show.
TEST_F(FrameCompositorTest, MotionsAreFollowedByFramesOfWhatTheyChange) {
    GtkLabel* caption = nullptr;
    GtkEntry* field = nullptr;
    XGraph* plot = nullptr;
    struct Step {
        const char* what;
        std::function<void()> press;   // an input handled before, with a whole frame
        std::function<void()> motion;  // between pointer_state and frame_after_motion
    };
    auto none = [] {};
    const Step steps[] = {
        {"the pointer onto the plot", none, [&] { plot->on_motion(150, 80); }},
        {"along the plot", none, [&] { plot->on_motion(200, 80); }},
        {"up the plot", none, [&] { plot->on_motion(200, 60); }},
        {"off the plot into its margin", none, [&] { plot->on_motion(20, 60); }},
        {"off the graph", none, [&] { plot->on_motion(5, 80); }},
        // Off the graph before and after: only the pan changes what the graph draws.
        {"a drag carried on past the graph",
         [&] {
             plot->zoom_at(0.5, 0.5);
             plot->on_button_press(300, 80, 1);
         },
         [&] { plot->on_motion(2, 80); }},
        {"a drag in the entry", [&] { field->on_button_press(20, 212, 1); },
         [&] { field->on_motion(120, 212); }},
        {"a drag whose view callback relabels",
         [&] {
             plot->on_view_change = [&caption](double start, double) {
                 caption->text = "from " + std::to_string(start);
             };
             plot->on_button_press(300, 80, 1);
         },
         [&] { plot->on_motion(280, 80); }},
        {"a still motion after a view was marked", none,
         [&] {
             caption->text = "marked";
             xf::frame_view_changed(caption);
         }},
    };
    for (bool themed : {false, true}) {
        open_window(themed);
        plot = add<XGraph>(10, 10, 400, 160);
        std::vector<double> v;
        for (int k = 0; k < 30; ++k) v.push_back(20 + (k * 37) % 60);
        show_values(*plot, v);
        field = add<GtkEntry>(10, 200, 200, 26);
        field->set_text("a text long enough to scroll when a drag selects it");
        caption = add<GtkLabel>(220, 200, 180, 24);
        caption->text = "a caption";
        compose({plot, field, caption});
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.what) + (themed ? ", nord" : ", flat"));
            step.press();
            xf::frame_changed();
            xf::draw_frame_in_place();
            xf::PointerState before = xf::pointer_state();
            step.motion();
            xf::frame_after_motion(before);
            EXPECT_EQ(difference(drawn_by_hand(), pixels()), "");
        }
        TearDown();
        SetUp();
    }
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
