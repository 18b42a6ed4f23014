// The text entry's logic without a display: filters, geometry, scrolling, the mouse
// selection and every key. The style has no font, so every byte is 8 pixels wide.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/gtk_entry.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include "runtime/themes.h"
#include "toolkit/base/design.h"

namespace {

// An entry at x 10..210, y 20..50. Rounded drawing is off, so the padding is 8, text
// pixel 0 is at x 18 and the usable width is 184 (23 bytes).
class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("FERRULE_ROUNDED");
        styles.styles.push_back(SStyle{});
    }
    // All three settings are process-wide: one left behind would change the padding or the colours
    // in the tests that follow. A null active theme means the fallback colours.
    void TearDown() override {
        unsetenv("FERRULE_ROUNDED");
        xf::design_ref() = xf::DesignTokens{};
        fr_theme_active_ref() = nullptr;
    }
    // Replaces the default text, which leaves caret and anchor after the last byte and the scroll
    // already following the caret. Tests that need another state write the fields afterwards.
    // Width 200 gives 200 - 2 x 8 = 184 usable pixels.
    GtkEntry make(const std::string& text, int width = 200) {
        GtkEntry e(nullptr, 0, 0, nullptr, &styles, 10, 20, width, 30);
        e.set_text(text);
        return e;
    }

    SStyle_Manager styles;
};

const std::string kLong(30, 'x');  // 240 pixels: 56 more than the usable width

TEST_F(EntryTest, StartsWithTheCaretAfterItsDefaultText) {
    GtkEntry e(nullptr, 0, 0, nullptr, &styles, 10, 20, 200, 30);
    EXPECT_EQ(e.text, "Sample text");
    EXPECT_EQ(e.cursor, 11);
    EXPECT_EQ(e.anchor, 11);
    EXPECT_EQ(e.placeholder, "Type here...");
}

TEST_F(EntryTest, TakesItsColoursFromTheThemeActiveAtConstruction) {
    // Built while no theme is active but compared after one was set, which shows that the colours
    // are fixed in the constructor and not looked up on use.
    GtkEntry plain(nullptr, 0, 0, nullptr, &styles, 0, 0, 10, 10);
    const FrTheme* nord = fr_theme_find("nord");
    // Has to end the test on failure, as the table below reads its colours through this pointer.
    ASSERT_NE(nord, nullptr);
    fr_theme_active_ref() = nord;
    GtkEntry themed(nullptr, 0, 0, nullptr, &styles, 0, 0, 10, 10);

    auto rgb = [](FrRgb8 c) { return Srgb{c.r, c.g, c.b}; };
    struct Case {
        const char* name;
        // A pointer to member lets one loop compare the same field in both entries. Placeholder
        // and disabled text share the theme's muted colour.
        Srgb GtkEntry::*field;
        Srgb fallback, themed;
    };
    const Case cases[] = {
        {"fill", &GtkEntry::fill, {255, 255, 255}, rgb(nord->bg)},
        {"disabled_fill", &GtkEntry::disabled_fill, {235, 235, 235}, rgb(nord->surface)},
        {"focus_ring", &GtkEntry::focus_ring, {60, 120, 200}, rgb(nord->accent)},
        {"selection", &GtkEntry::selection, {180, 205, 245}, rgb(nord->selection)},
        {"placeholder_fg", &GtkEntry::placeholder_fg, {150, 150, 150}, rgb(nord->muted)},
        {"disabled_fg", &GtkEntry::disabled_fg, {140, 140, 140}, rgb(nord->muted)},
        {"caret", &GtkEntry::caret, {20, 20, 20}, rgb(nord->fg)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(plain.*c.field == c.fallback) << c.name;
        EXPECT_TRUE(themed.*c.field == c.themed) << c.name;
    }
}

TEST_F(EntryTest, SetTextFiltersThenCutsToTheMaximumLength) {
    struct Case {
        bool digits_only;
        // Case mode 1 makes capitals, 2 small letters, and 0 leaves the case alone. The filters
        // run before the cut: with a maximum of 3, "a1b2c3d4" becomes "1234" and then "123".
        int case_mode, max_length;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {false, 0, 0, "aB 1\t", "aB 1\t"},  // no filter: every byte stays, also a tab
        {true, 0, 0, "a1b2.3", "123"},     {false, 1, 0, "aB1z", "AB1Z"},
        {false, 2, 0, "aB1Z", "ab1z"},     {false, 0, 3, "12345", "123"},
        {true, 0, 3, "a1b2c3d4", "123"},   // dropped bytes do not count toward the cut
        {false, 0, -1, "12345", "12345"},  // only a positive maximum limits
        {true, 0, 0, "abc", ""},
    };
    for (const Case& c : cases) {
        // Starts empty and gets its options before the text, because writing these fields does not
        // refilter what is already there.
        GtkEntry e = make("");
        e.digits_only = c.digits_only;
        e.case_mode = c.case_mode;
        e.max_length = c.max_length;
        e.set_text(c.in);
        EXPECT_EQ(e.text, c.out) << c.in;
        EXPECT_EQ(e.cursor, static_cast<int>(e.text.size())) << c.in;
        EXPECT_EQ(e.anchor, e.cursor) << c.in;
    }
}

TEST_F(EntryTest, SetTextRunsNoCallbackAndScrollsToItsEnd) {
    GtkEntry e = make("abc");
    int changes = 0;
    e.on_change = [&] { ++changes; };
    // A stale scroll, far past the short text below. "ab" needs 16 of the 184 pixels, so set_text
    // has to bring it back to 0.
    e.scroll = 99;
    e.set_text("ab");
    EXPECT_EQ(e.scroll, 0);
    e.set_text(kLong);
    EXPECT_EQ(e.scroll, 240 - 184);
    // The key tests count on_change for typed edits. As set_text does not run it, a handler can
    // call set_text without setting itself off again.
    EXPECT_EQ(changes, 0);
}

TEST_F(EntryTest, CharXMeasuresAClampedPrefix) {
    GtkEntry e = make("abcd");
    // Counts outside 0..4 are held to the ends, so -5 measures nothing and 9 the whole text. The
    // result is the width of the prefix alone, without the padding.
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {1, 8}, {4, 32}, {9, 32}};
    for (auto [n, x] : cases) EXPECT_EQ(e.char_x(n), x) << n;
}

TEST_F(EntryTest, TextXAlignsOnlyTextThatFits) {
    struct Case {
        // 1 centres, other positive values align right, zero and below left. The free width is the
        // usable width less the text: for "abc" 184 - 24 = 160, which gives 18 + 80 = 98 centred
        // and 18 + 160 = 178 on the right. Empty text starts at 18 even when aligned right. So
        // does text that is too wide, or its beginning would be pushed out of the field.
        int align, width;
        const char* text;
        int x;
    };
    const Case cases[] = {
        {0, 200, "abc", 18},  {1, 200, "abc", 98},   // free 160
        {1, 201, "abc", 98},                         // free 161, halved down
        {2, 200, "abc", 178}, {7, 200, "abc", 178},  // any other positive value: right
        {-1, 200, "abc", 18}, {2, 200, "", 18},     {2, 40, "abcd", 18},  // free 40 - 16 - 32 < 0
        {1, 40, "abc", 18},                                               // free exactly 0
    };
    for (const Case& c : cases) {
        GtkEntry e = make(c.text, c.width);
        e.align = c.align;
        EXPECT_EQ(e.text_x(), c.x) << c.align << " " << c.width << " '" << c.text << "'";
    }
}

TEST_F(EntryTest, PaddingFollowsTheDesignTokensWhileRoundedDrawingIsOn) {
    struct Case {
        bool active;
        const char* rounded;  // FERRULE_ROUNDED, null = unset
        // The padding is this radius, held to 0..40, times 0.9 and rounded: 50 gives 40 x 0.9 =
        // 36. With rounded drawing off the radius plays no part and the padding is 8.
        int base_radius;
        int padding;
    };
    const Case cases[] = {
        {false, nullptr, 16, 8}, {true, nullptr, 16, 14},  // lround(16 x 0.9)
        {true, "off", 16, 8},    {true, nullptr, 50, 36},  // capped at 40
        {true, nullptr, -5, 0},                            // no negative padding
    };
    for (const Case& c : cases) {
        xf::design_ref().active = c.active;
        xf::design_ref().base_radius = c.base_radius;
        if (c.rounded)
            setenv("FERRULE_ROUNDED", c.rounded, 1);
        else
            unsetenv("FERRULE_ROUNDED");
        GtkEntry e = make("ab");
        EXPECT_EQ(e.text_x(), 10 + c.padding) << c.active << " " << c.base_radius;
        e.align = 2;  // the usable width shrinks with the padding on both sides
        EXPECT_EQ(e.text_x(), 210 - c.padding - 16) << c.active << " " << c.base_radius;
    }
}

TEST_F(EntryTest, ScrollingKeepsTheCaretWithinTheUsableWidth) {
    GtkEntry e = make(kLong);
    e.focused = true;
    ASSERT_TRUE(e.on_key(XK_Home, ""));
    EXPECT_EQ(e.scroll, 0);
    ASSERT_TRUE(e.on_key(XK_End, ""));
    EXPECT_EQ(e.scroll, 240 - 184);
    for (int i = 0; i < 8; ++i) e.on_key(XK_Left, "");
    EXPECT_EQ(e.scroll, 56);  // caret at 176: still in view
    // The first eight steps took the caret from 240 to 176, inside the view of 56..240. Fifteen
    // more bring it to 176 - 120 = 56, the last position that needs no scrolling.
    for (int i = 0; i < 15; ++i) e.on_key(XK_Left, "");
    EXPECT_EQ(e.scroll, 56);  // caret at 56, the left edge of the view
    e.on_key(XK_Left, "");
    EXPECT_EQ(e.scroll, 48);  // follows the caret to the left
    // A caret at 0 lies within a view that starts at -5, so following the caret is not enough: the
    // negative offset itself has to be raised to 0.
    e.scroll = -5;            // written by a caller
    e.on_key(XK_Home, "");
    EXPECT_EQ(e.scroll, 0);
}

TEST_F(EntryTest, ScrollingInAFieldNarrowerThanItsPaddingStaysAtTheCaret) {
    // Putting the caret at the right edge would scroll by 24 + 6 = 30, beyond the caret itself, so
    // the scroll is held at the caret's 24.
    GtkEntry e = make("abc", 10);  // usable width -6
    EXPECT_EQ(e.scroll, 24);
    e.focused = true;
    e.on_key(XK_Home, "");
    EXPECT_EQ(e.scroll, 0);
}

TEST_F(EntryTest, PressPutsTheCaretAtTheNearestBoundary) {
    struct Case {
        const std::string& text;
        // x is a window position. With the text starting at 18, x 23 is 5 pixels in, nearer to 8
        // than to 0, so the caret goes to 1. Right aligned, 195 - 170 = 25 is nearest to 24,
        // boundary 3. For the long text the scroll is added: 0 + 56 = 56, boundary 7.
        int align, x, cursor;
    };
    const std::string abcd = "abcd";
    const Case cases[] = {
        {abcd, 0, 18, 0},  {abcd, 0, 21, 0},
        {abcd, 0, 22, 0},                      // exactly halfway: the left boundary
        {abcd, 0, 23, 1},  {abcd, 0, 37, 2},   // 19 from the start: nearer 16 than 24
        {abcd, 0, 10, 0},                      // left of the text
        {abcd, 0, 210, 4},                     // right of the text
        {abcd, 2, 170, 0},                     // right aligned: the text starts at 210 - 8 - 32
        {abcd, 2, 195, 3}, {kLong, 0, 18, 7},  // scrolled by 56 after set_text
    };
    for (const Case& c : cases) {
        GtkEntry e = make(c.text);
        e.align = c.align;
        EXPECT_TRUE(e.on_button_press(c.x, 30, 1)) << c.x;
        EXPECT_EQ(e.cursor, c.cursor) << c.text << " at " << c.x;
        EXPECT_EQ(e.anchor, c.cursor) << c.text << " at " << c.x;
    }
}

TEST_F(EntryTest, PressFocusesOnlyWhenButtonOneLandsOnAnUsableEntry) {
    struct Case {
        const char* name;
        bool visible, enabled;
        int x, y;
        unsigned button;
        // One flag stands for all four outcomes: a refused press must leave focus, drag and
        // caret_on as they were.
        bool taken;
    };
    const Case cases[] = {
        {"inside", true, true, 50, 30, 1, true},
        {"on the far corner", true, true, 210, 50, 1, true},  // the edges belong to it
        {"left of it", true, true, 9, 30, 1, false},
        {"below it", true, true, 50, 51, 1, false},
        {"button 3", true, true, 50, 30, 3, false},
        {"disabled", true, false, 50, 30, 1, false},
        {"invisible", false, true, 50, 30, 1, false},
    };
    for (const Case& c : cases) {
        GtkEntry e = make("abc");
        e.visible = c.visible;
        e.enabled = c.enabled;
        e.caret_on = false;
        EXPECT_EQ(e.on_button_press(c.x, c.y, c.button), c.taken) << c.name;
        EXPECT_EQ(e.focused, c.taken) << c.name;
        EXPECT_EQ(e.dragging, c.taken) << c.name;
        EXPECT_EQ(e.caret_on, c.taken) << c.name;
    }
}

TEST_F(EntryTest, DragMovesTheCaretEndUntilButtonOneIsReleased) {
    GtkEntry e = make("abcdef");
    e.on_motion(42, 30);  // no drag yet
    EXPECT_EQ(e.cursor, 6);
    // 26 - 18 = 8 puts both ends at 1. The motion to 42 then moves the caret alone, to 24 / 8 = 3;
    // the anchor stays, so dragging back past it selects the other way.
    ASSERT_TRUE(e.on_button_press(26, 30, 1));
    e.on_motion(42, 30);
    EXPECT_EQ(e.anchor, 1);
    EXPECT_EQ(e.cursor, 3);
    e.on_motion(10, 30);  // back past the anchor
    EXPECT_EQ(e.cursor, 0);
    EXPECT_FALSE(e.on_button_release(10, 30, 3));
    EXPECT_TRUE(e.dragging);
    // The release is not hit tested, or a drag that leaves the field would not end.
    EXPECT_TRUE(e.on_button_release(500, 500, 1));  // wherever it happens
    EXPECT_FALSE(e.dragging);
    EXPECT_FALSE(e.on_button_release(10, 30, 1));
    // During a drag x 66 would put the caret at 6, so the unchanged 0 shows that the drag is over.
    e.on_motion(66, 30);
    EXPECT_EQ(e.cursor, 0);
    EXPECT_EQ(e.anchor, 1);
}

TEST_F(EntryTest, SelectOnClickSelectsEverythingAndMotionMovesTheCaretEnd) {
    GtkEntry e = make("abcdef");
    e.select_on_click = true;
    // x 34 lies at boundary 2, but select_on_click overrides that with the whole text. The press
    // still begins a drag, so the motion to 42 shrinks the selection to 0..3.
    ASSERT_TRUE(e.on_button_press(34, 30, 1));
    EXPECT_EQ(e.anchor, 0);
    EXPECT_EQ(e.cursor, 6);
    e.on_motion(42, 30);
    EXPECT_EQ(e.anchor, 0);
    EXPECT_EQ(e.cursor, 3);
}

TEST_F(EntryTest, KeysMoveEditAndType) {
    struct Case {
        const char* name;
        const char* text;
        // Written straight into the fields, so values outside the text reach on_key, which has to
        // clamp them first: -4 and 9 in "abc" become 0 and 3, and Delete then removes everything.
        int cursor, anchor;
        unsigned long keysym;
        // The first byte decides whether a key types at all: "\t" is refused, while "a\tb" types
        // and loses its tab. The selection goes before the filters run, so a letter that
        // digits_only drops still empties a selected "12".
        const char* typed;
        const char* want;
        int want_cursor, want_anchor;
        // False means that text and caret are untouched. True promises no change: Backspace at the
        // start is consumed and edits nothing.
        bool consumed;
        // Counts edits, not differences: typing into a full "123" leaves the text as it was and
        // still runs on_change once.
        int changes;  // on_change runs
        // The members from here on have defaults, so a row can stop at the last value that matters
        // to it.
        bool editable = true;
        bool digits_only = false;
        int case_mode = 0, max_length = 0;
    };
    const Case cases[] = {
        {"left out of a selection", "abcdef", 5, 2, XK_Left, "", "abcdef", 2, 2, true, 0},
        {"left, caret first", "abcdef", 2, 5, XK_Left, "", "abcdef", 2, 2, true, 0},
        {"left", "abc", 2, 2, XK_Left, "", "abc", 1, 1, true, 0},
        {"left at the start", "abc", 0, 0, XK_Left, "", "abc", 0, 0, true, 0},
        {"right out of a selection", "abcdef", 2, 5, XK_Right, "", "abcdef", 5, 5, true, 0},
        {"right", "abc", 1, 1, XK_Right, "", "abc", 2, 2, true, 0},
        {"right at the end", "abc", 3, 3, XK_Right, "", "abc", 3, 3, true, 0},
        {"home", "abc", 2, 1, XK_Home, "", "abc", 0, 0, true, 0},
        {"end", "abc", 1, 2, XK_End, "", "abc", 3, 3, true, 0},
        {"return", "abc", 1, 1, XK_Return, "\r", "abc", 1, 1, true, 0},
        {"keypad enter", "abc", 1, 1, XK_KP_Enter, "\r", "abc", 1, 1, true, 0},
        {"backspace", "abc", 2, 2, XK_BackSpace, "\b", "ac", 1, 1, true, 1},
        {"backspace at the start", "abc", 0, 0, XK_BackSpace, "\b", "abc", 0, 0, true, 0},
        {"backspace a selection", "abcdef", 4, 1, XK_BackSpace, "\b", "aef", 1, 1, true, 1},
        {"delete", "abc", 1, 1, XK_Delete, "\x7f", "ac", 1, 1, true, 1},
        {"delete at the end", "abc", 3, 3, XK_Delete, "\x7f", "abc", 3, 3, true, 0},
        {"delete a selection", "abcdef", 1, 4, XK_Delete, "\x7f", "aef", 1, 1, true, 1},
        {"type at the caret", "ac", 1, 1, XK_b, "b", "abc", 2, 2, true, 1},
        {"type over a selection", "abcdef", 1, 5, XK_x, "x", "axf", 2, 2, true, 1},
        {"control bytes after the first", "", 0, 0, XK_a, "a\tb", "ab", 2, 2, true, 1},
        {"a control key", "abc", 1, 1, XK_Tab, "\t", "abc", 1, 1, false, 0},
        {"a key without text", "abc", 1, 1, XK_Shift_L, "", "abc", 1, 1, false, 0},
        {"a byte above 126", "abc", 1, 1, XK_eacute, "\xe9", "abc", 1, 1, false, 0},
        {"a rejected letter still replaces the selection", "12", 0, 2, XK_a, "a", "", 0, 0, true, 1,
         true, true},
        {"digits among letters", "", 0, 0, XK_1, "1a2", "12", 2, 2, true, 1, true, true},
        {"upper case", "", 0, 0, XK_a, "aB1", "AB1", 3, 3, true, 1, true, false, 1},
        {"lower case", "", 0, 0, XK_a, "aB1", "ab1", 3, 3, true, 1, true, false, 2},
        {"up to the maximum length", "12", 2, 2, XK_3, "345", "123", 3, 3, true, 1, true, false, 0,
         3},
        {"a full text still counts as an edit", "123", 3, 3, XK_4, "4", "123", 3, 3, true, 1, true,
         false, 0, 3},
        {"read-only refuses backspace", "abc", 1, 1, XK_BackSpace, "\b", "abc", 1, 1, false, 0,
         false},
        {"read-only refuses typing", "abc", 1, 1, XK_x, "x", "abc", 1, 1, false, 0, false},
        {"read-only still moves", "abc", 1, 1, XK_Right, "", "abc", 2, 2, true, 0, false},
        {"read-only still activates", "abc", 1, 1, XK_Return, "\r", "abc", 1, 1, true, 0, false},
        {"a caret set past the end", "abc", 50, 50, XK_BackSpace, "\b", "ab", 2, 2, true, 1},
        {"ends set out of range", "abc", -4, 9, XK_Delete, "\x7f", "", 0, 0, true, 1},
    };
    for (const Case& c : cases) {
        GtkEntry e = make(c.text);
        e.focused = true;
        // Has to follow make, whose set_text moves both ends behind the text.
        e.cursor = c.cursor;
        e.anchor = c.anchor;
        e.editable = c.editable;
        e.digits_only = c.digits_only;
        e.case_mode = c.case_mode;
        e.max_length = c.max_length;
        int changes = 0;
        e.on_change = [&] { ++changes; };
        EXPECT_EQ(e.on_key(c.keysym, c.typed), c.consumed) << c.name;
        EXPECT_EQ(e.text, c.want) << c.name;
        EXPECT_EQ(e.cursor, c.want_cursor) << c.name;
        EXPECT_EQ(e.anchor, c.want_anchor) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
    }
}

TEST_F(EntryTest, ReturnRunsOnActivateWhenSet) {
    GtkEntry e = make("abc");
    e.focused = true;
    EXPECT_TRUE(e.on_key(XK_Return, "\r"));  // no callback: still consumed
    int activations = 0;
    e.on_activate = [&] { ++activations; };
    e.on_key(XK_Return, "\r");
    e.on_key(XK_KP_Enter, "\r");
    e.on_key(XK_a, "a");
    EXPECT_EQ(activations, 2);
}

TEST_F(EntryTest, KeysNeedFocusAndAnEnabledEntry) {
    struct Case {
        bool focused, enabled, consumed;
    };
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        GtkEntry e = make("abc");
        e.focused = c.focused;
        e.enabled = c.enabled;
        // Switched off first, so that a consumed key can be seen to turn it on and a refused one
        // to leave it.
        e.caret_on = false;
        EXPECT_EQ(e.on_key(XK_x, "x"), c.consumed);
        EXPECT_EQ(e.text, c.consumed ? "abcx" : "abc");
        EXPECT_EQ(e.caret_on, c.consumed);
    }
}

TEST_F(EntryTest, ANullKeyTextTypesNothing) {
    GtkEntry e = make("abc");
    e.focused = true;
    // The characters come from the text argument and not from the keysym, so with a null text
    // there is nothing to type and the key is not consumed.
    EXPECT_FALSE(e.on_key(XK_x, nullptr));
    EXPECT_EQ(e.text, "abc");
}

TEST_F(EntryTest, DeleteSelectionWorksFromEitherEnd) {
    struct Case {
        int cursor, anchor;
        const char* want;
        int at;
    };
    // The selection runs from the smaller end up to, but without, the larger: 1 and 4 remove "bcd"
    // in either order, and both ends collapse to 1. Equal ends remove nothing, and -3 and 99 act
    // as 0 and 6.
    const Case cases[] = {{1, 4, "aef", 1},
                          {4, 1, "aef", 1},
                          {2, 2, "abcdef", 2},
                          {-3, 99, "", 0}};  // out of range: clamped to the text
    for (const Case& c : cases) {
        GtkEntry e = make("abcdef");
        e.cursor = c.cursor;
        e.anchor = c.anchor;
        e.delete_selection();
        EXPECT_EQ(e.text, c.want) << c.cursor << ".." << c.anchor;
        EXPECT_EQ(e.cursor, c.at);
        EXPECT_EQ(e.anchor, c.at);
    }
}

}  // namespace
