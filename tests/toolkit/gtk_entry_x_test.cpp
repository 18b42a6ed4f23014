// The text entry drawn on a real X server: the selection band, the caret, the password
// mask, the placeholder and the focus ring over a card.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/themes.h"
#include "support/x_test_support.h"
#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/card_cache.h"
#include "toolkit/gtk_entry.h"

namespace {

using testsupport::rgb_pixel;

constexpr Srgb kWindow{200, 220, 240};
constexpr Srgb kBorder{0, 0, 0};
constexpr Srgb kText{10, 10, 90};
constexpr Srgb kFill{250, 250, 250};
constexpr Srgb kSelection{180, 205, 245};
constexpr Srgb kCaret{200, 0, 0};

// A proportional font, so that a "*" does not stand where the next byte of a string of
// "*" would.
constexpr const char* kProportional =
    "-mutt-clearlyu-medium-r-normal--17-120-100-100-p-123-iso10646-1";

// An entry at x 20..220, y 20..60 on a 400 x 200 window. Rounded drawing is off, so the
// padding is 8 and text pixel 0 is at x 28.
class EntryDrawTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        unsetenv("FERRULE_ROUNDED");
        win = window(0, 0, 400, 200, kWindow);
        styles.display = display;
        styles.window = win;
        styles.screen = screen;
        styles.gc = gc;
    }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        fr_theme_active_ref() = nullptr;
        xf::card_cache().clear();
        XTest::TearDown();
    }

    // A square style without a font: no text is drawn, every byte is 8 pixels wide.
    void use_fontless_style() {
        SStyle s;
        s.bg = rgb_pixel(kWindow);
        s.border = rgb_pixel(kBorder);
        s.fg = rgb_pixel(kText);
        s.border_width = 1;
        styles.styles.push_back(s);
    }
    // A square style with a real font; false when the font does not load.
    bool use_font_style(const char* font) {
        styles.add_style_ex("text", kWindow, kWindow, kBorder, kText, 0, 1, font);
        return !styles.styles.empty() && styles.styles.back().font &&
               styles.styles.back().font == xf::load_font_cached(display, font);
    }
    GtkEntry make(const std::string& text) {
        GtkEntry e(display, screen, win, gc, &styles, 20, 20, 200, 40);
        e.fill = kFill;
        e.selection = kSelection;
        e.caret = kCaret;
        e.set_text(text);
        return e;
    }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }
    std::vector<unsigned long> field() {
        return testsupport::read_area(display, win, 20, 20, 200, 40);
    }

    struct Probe {
        int x, y;
        Srgb color;
    };
    void expect_pixels(const std::vector<Probe>& probes, const std::string& what) {
        for (const Probe& p : probes)
            EXPECT_EQ(at(p.x, p.y), p.color) << what << " at " << p.x << "," << p.y;
    }

    Window win = 0;
    SStyle_Manager styles;
};

TEST_F(EntryDrawTest, SelectionBandSpansTheSelectedBytesFourPixelsInsideTopAndBottom) {
    use_fontless_style();
    struct Case {
        const char* name;
        bool focused, hide_selection, band;
    };
    const Case cases[] = {
        {"unfocused", false, false, true},
        {"hidden while unfocused", false, true, false},
        {"focused", true, true, true},
    };
    for (const Case& c : cases) {
        GtkEntry e = make("abcdef");
        e.cursor = 4;
        e.anchor = 1;
        e.focused = c.focused;
        e.hide_selection = c.hide_selection;
        e.caret_on = false;
        e.draw();
        Srgb band = c.band ? kSelection : kFill;
        // Bytes 1..4: x 36..59, y 24..55.
        expect_pixels({{36, 24, band},
                       {59, 55, band},
                       {45, 40, band},
                       {35, 40, kFill},
                       {60, 40, kFill},
                       {45, 23, kFill},
                       {45, 56, kFill}},
                      c.name);
    }
}

TEST_F(EntryDrawTest, SelectionBandOfAScrolledTextStaysInsideTheField) {
    use_fontless_style();
    GtkEntry e = make(std::string(40, 'x'));  // 320 wide, scrolled by 136
    e.anchor = 0;
    ASSERT_EQ(e.scroll, 136);
    e.draw();
    // The band would run from 28 - 136 to 212; it starts 3 inside the left edge.
    expect_pixels({{10, 40, kWindow},
                   {20, 40, kBorder},
                   {22, 40, kFill},
                   {23, 40, kSelection},
                   {211, 40, kSelection},
                   {212, 40, kFill}},
                  "select all");
}

TEST_F(EntryDrawTest, CaretIsAVerticalLineAtTheCursorWhileFocusedEnabledAndOn) {
    use_fontless_style();
    struct Case {
        const char* name;
        unsigned long key;  // pressed after the text is set, with the caret at the end
        const std::string text;
        bool caret_on;
        int x;  // -1: no caret
        Srgb column;
    };
    const Case cases[] = {
        {"after three bytes", XK_Left, "abcd", true, 52, kCaret},
        {"scrolled to the end", XK_End, std::string(40, 'x'), true, 212, kCaret},
        {"at the start", XK_Home, "abcd", true, 28, kCaret},
        {"caret off", XK_Left, "abcd", false, 52, kFill},
    };
    for (const Case& c : cases) {
        GtkEntry e = make(c.text);
        e.focused = true;
        e.on_key(c.key, "");
        e.caret_on = c.caret_on;
        e.draw();
        expect_pixels({{c.x, 26, c.column},
                       {c.x, 40, c.column},
                       {c.x, 53, c.column},
                       {c.x + 1, 40, kFill},
                       {c.x, 24, kFill},
                       {c.x, 56, kFill}},
                      c.name);
    }
}

TEST_F(EntryDrawTest, NoCaretWhileUnfocusedOrDisabled) {
    use_fontless_style();
    struct Case {
        bool focused, enabled;
        Srgb field;
    };
    const Case cases[] = {{false, true, kFill}, {true, false, Srgb{235, 235, 235}}};
    for (const Case& c : cases) {
        GtkEntry e = make("abcd");
        e.focused = c.focused;
        e.enabled = c.enabled;
        e.draw();
        EXPECT_EQ(at(60, 40), c.field) << c.focused << c.enabled;
        EXPECT_EQ(at(59, 40), c.field) << c.focused << c.enabled;
    }
}

// Draws the entry; then, on the same spot, an entry in the same state with no text and no
// placeholder, and the expected strings by hand. The two images must be equal.
class EntryTextTest : public EntryDrawTest {
  protected:
    void SetUp() override {
        EntryDrawTest::SetUp();
        ASSERT_TRUE(use_font_style(kProportional)) << kProportional << " does not load";
        font = styles.styles.back().font;
        baseline = 20 + (40 + font->ascent - font->descent) / 2;
    }
    int width(const std::string& s) {
        return XTextWidth(font, s.data(), static_cast<int>(s.size()));
    }
    struct Glyphs {
        int x;
        std::string text;
    };
    std::vector<unsigned long> frame_with(GtkEntry frame, Srgb color,
                                          const std::vector<Glyphs>& glyphs) {
        frame.text.clear();
        frame.placeholder.clear();
        frame.cursor = frame.anchor = 0;
        frame.draw();
        XSetFont(display, gc, font->fid);
        XSetForeground(display, gc, rgb_pixel(color));
        for (const Glyphs& g : glyphs)
            XDrawString(display, win, gc, g.x, baseline, g.text.data(),
                        static_cast<int>(g.text.size()));
        return field();
    }

    XFontStruct* font = nullptr;
    int baseline = 0;
};

TEST_F(EntryTextTest, PasswordMaskDrawsAStarWhereEachRealByteStands) {
    const std::string text = "iWi";
    ASSERT_NE(width("*"), width("i"));  // else the positions would not tell
    const int x0 = 28;
    const std::vector<Glyphs> stars = {{x0, "*"}, {x0 + width("i"), "*"}, {x0 + width("iW"), "*"}};
    struct Case {
        const char* name;
        bool reveal, enabled;
        std::vector<Glyphs> glyphs;
        Srgb color;
    };
    const Srgb muted{140, 140, 140};
    const Case cases[] = {
        {"masked", false, true, stars, kText},
        {"revealed", true, true, {{x0, text}}, kText},
        {"masked while disabled", false, false, stars, muted},
    };
    for (const Case& c : cases) {
        GtkEntry e = make(text);
        e.password = true;
        e.reveal = c.reveal;
        e.enabled = c.enabled;
        e.draw();
        std::vector<unsigned long> drawn = field();
        EXPECT_TRUE(drawn == frame_with(e, c.color, c.glyphs)) << c.name;
    }
}

TEST_F(EntryTextTest, PlaceholderIsDrawnAtThePaddingOnlyWhileTheTextIsEmpty) {
    const Srgb hint{90, 150, 90};
    struct Case {
        const char* name;
        const char* text;
        bool focused;
        std::vector<Glyphs> glyphs;
        Srgb color;
    };
    const Case cases[] = {
        {"empty", "", false, {{28, "Hint"}}, hint},
        {"empty and focused", "", true, {{28, "Hint"}}, hint},
        {"with text", "ab", false, {{28 + 184 - width("ab"), "ab"}}, kText},
    };
    for (const Case& c : cases) {
        GtkEntry e = make(c.text);
        e.placeholder = "Hint";
        e.placeholder_fg = hint;
        e.align = 2;  // moves text, never the placeholder
        e.focused = c.focused;
        e.caret_on = false;
        e.draw();
        std::vector<unsigned long> drawn = field();
        EXPECT_TRUE(drawn == frame_with(e, c.color, c.glyphs)) << c.name;
    }
}

TEST_F(EntryDrawTest, FocusRingOfWidthTwoIsDrawnOverTheCard) {
    const FrTheme* nord = fr_theme_find("nord");
    ASSERT_NE(nord, nullptr);
    fr_apply_design(nord);
    fr_theme_active_ref() = nord;
    styles.add_style_ex("card", kWindow, kWindow, kBorder, kText, 6, 1, "fixed");
    ASSERT_EQ(styles.styles.size(), 1u);
    xf::card_cache().clear();
    GtkEntry e(display, screen, win, gc, &styles, 20, 20, 200, 40);
    const Srgb ring = e.focus_ring;

    for (bool focused : {false, true}) {
        e.focused = focused;
        e.caret_on = false;
        e.draw();
        EXPECT_FALSE(xf::card_cache().empty()) << "the field is a card";
        // Each line of width 2 covers the edge and the pixel beside it.
        const std::pair<int, int> edges[] = {{120, 19}, {120, 20}, {120, 59}, {20, 40}, {219, 40}};
        for (auto [x, y] : edges) EXPECT_EQ(at(x, y) == ring, focused) << x << "," << y;
    }
}

}  // namespace
