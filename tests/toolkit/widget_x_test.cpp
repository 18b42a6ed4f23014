// Texts far longer than any box, in every widget that draws text, on a real X server: the
// server takes every request (one PolyText request carries at most 64K four-byte units,
// and a longer one used to end the process), and the window shows exactly what a text
// of a thousand bytes with the same visible part shows.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fixed_font_style.h"
#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/base/x_error_trap.h"
#include "toolkit/card_frame.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/gtk_label.h"
#include "toolkit/t_list_view.h"
#include "toolkit/x_graph.h"

namespace {

constexpr Srgb kWindow{0, 128, 0};
constexpr Srgb kFg{255, 0, 255};
constexpr int kWinW = 400, kWinH = 200;

// Ten different glyphs over and over: a text of any multiple of ten bytes begins and ends
// like every other, and a glyph drawn one place off shows.
std::string pattern(std::size_t length) {
    std::string s(length, ' ');
    for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>('a' + i % 10);
    return s;
}

// Widgets in a 400 x 200 window, flat, in the 8 x 13 fixed font (8 pixels a byte).
class LongTextTest : public testsupport::XTest {
  public:
    void SetUp() override {
        XTest::SetUp();
        unsetenv("FERRULE_ROUNDED");
        win = window(0, 0, kWinW, kWinH, kWindow);
        ASSERT_TRUE(testsupport::fixed_font_style(styles, display, screen, gc, win, {200, 200, 200},
                                                  {90, 90, 90}, {60, 60, 60}, kFg))
            << "the tests need the 8x13 fixed font";
    }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        XTest::TearDown();
    }

    // Each widget class in the window; each case sets the text it is about.
    GtkLabel label() { return GtkLabel{display, screen, win, gc, &styles, 20, 30, 300, 26}; }
    GtkButton button() { return GtkButton{display, screen, win, gc, &styles, 20, 30, 300, 34}; }
    GtkEntry entry() { return GtkEntry{display, screen, win, gc, &styles, 20, 30, 300, 30}; }
    TListView list() { return TListView{display, screen, win, gc, &styles, 20, 20, 300, 160}; }
    XGraph graph() {
        XGraph g{display, screen, win, gc, &styles, 20, 20, 360, 160};
        g.series.assign(1, XGraph::Series{});
        g.series[0].values = {1, 3, 2, 5};
        g.x_labels.clear();
        return g;
    }

    SStyle_Manager styles;
    Window win = 0;
};

struct LongText {
    const char* what;
    std::size_t length;
    void (*draw)(LongTextTest& t, const std::string& text);
};

const LongText kLongTexts[] = {
    {"label", 300000,
     [](LongTextTest& t, const std::string& text) {
         GtkLabel l = t.label();
         l.text = text;
         l.draw();
     }},
    {"right-aligned label", 300000,
     [](LongTextTest& t, const std::string& text) {
         GtkLabel l = t.label();
         l.text = text;
         l.halign = 1.0;
         l.draw();
     }},
    // A highlight 2^16 times 37 pixels wide: a width sent as it is wraps round to nothing.
    {"highlighted label", 8192 * 37,
     [](LongTextTest& t, const std::string& text) {
         GtkLabel l = t.label();
         l.text = text;
         l.selectable = true;
         l.sel_start = 0;
         l.sel_end = static_cast<int>(text.size());
         l.draw();
     }},
    {"wrapped label", 300000,
     [](LongTextTest& t, const std::string& text) {
         GtkLabel l = t.label();
         std::string words = text;
         for (std::size_t i = 9; i < words.size(); i += 10) words[i] = ' ';
         l.text = words;
         l.wrap = true;
         l.valign = 0.0;
         l.draw();
     }},
    {"button", 300000,
     [](LongTextTest& t, const std::string& text) {
         GtkButton b = t.button();
         b.text = text;
         b.draw();
     }},
    {"entry scrolled to the end", 300000,
     [](LongTextTest& t, const std::string& text) {
         GtkEntry e = t.entry();
         e.set_text(text);
         e.draw();
     }},
    {"entry at the start", 300000,
     [](LongTextTest& t, const std::string& text) {
         GtkEntry e = t.entry();
         e.set_text(text);
         e.focused = true;
         e.on_key(0xff50, "");  // Home
         e.draw();
     }},
    {"entry placeholder", 300000,
     [](LongTextTest& t, const std::string& text) {
         GtkEntry e = t.entry();
         e.set_text("");
         e.placeholder = text;
         e.draw();
     }},
    {"list column title", 300000,
     [](LongTextTest& t, const std::string& text) {
         TListView v = t.list();
         v.columns[0].title = text;
         v.draw();
     }},
    {"list cell", 300000,
     [](LongTextTest& t, const std::string& text) {
         TListView v = t.list();
         v.rows[1][0] = text;
         v.draw();
     }},
    {"list caption", 300000,
     [](LongTextTest& t, const std::string& text) {
         TListView v = t.list();
         v.mode = TListView::kSmallList;
         v.rows[1][0] = text;
         v.draw();
     }},
    {"icon caption", 300000,
     [](LongTextTest& t, const std::string& text) {
         TListView v = t.list();
         v.mode = TListView::kIcons;
         v.rows[1][0] = text;
         v.draw();
     }},
    {"graph legend", 1000000,
     [](LongTextTest& t, const std::string& text) {
         XGraph g = t.graph();
         g.series[0].name = text;
         g.draw();
     }},
    // The tooltip is kept inside the plot by its right end: what shows is the text's end.
    {"graph tooltip", 1000000,
     [](LongTextTest& t, const std::string& text) {
         XGraph g = t.graph();
         g.series[0].name = text;
         g.on_motion(200, 100);
         g.draw();
     }},
};

// Drawn straight into the window, glyphs are left out only past the X coordinate space;
// drawn into a frame, past the window's width as well. The short text needs neither.
TEST_F(LongTextTest, EveryWidgetSendsWhatShowsInRequestsTheServerTakes) {
    constexpr std::size_t kShort = 1000;  // 8000 pixels: past the window, as the long one
    struct Draw {
        const char* how;
        bool long_text, in_frame;
    };
    const Draw draws[] = {
        {"short", false, false}, {"long", true, false}, {"long in a frame", true, true}};
    for (const LongText& c : kLongTexts) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned long> shown[3];
        for (int d = 0; d < 3; ++d) {
            SCOPED_TRACE(draws[d].how);
            testsupport::fill_rgb(display, win, kWindow, 0, 0, kWinW, kWinH);
            if (draws[d].in_frame)
                xf::open_card_frame(display, win, kWinW, kWinH, testsupport::rgb_pixel(kWindow));
            xf::XErrorTrap trap(display);
            c.draw(*this, pattern(draws[d].long_text ? c.length : kShort));
            xf::close_card_frame();
            XSync(display, False);
            EXPECT_EQ(trap.error_code, 0);
            shown[d] = testsupport::read_area(display, win, 0, 0, kWinW, kWinH);
            ASSERT_EQ(shown[d].size(), static_cast<std::size_t>(kWinW * kWinH));
            std::size_t differ = 0;
            for (std::size_t i = 0; i < shown[d].size(); ++i) differ += shown[d][i] != shown[0][i];
            EXPECT_EQ(differ, 0u) << "pixels differ from those of the short text";
        }
    }
}

}  // namespace
