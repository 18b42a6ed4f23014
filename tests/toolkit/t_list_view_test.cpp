// The list view's logic without a display: content, text cutting, scrolling, keys and
// mouse selection, with a style that has no font (8 pixels per byte).

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/t_list_view.h"

#include <X11/keysym.h>

#include <climits>

#include "runtime/themes.h"
#include "support/fake_font.h"
#include "toolkit/base/design.h"

namespace {

// Builds n rows of one cell each, "item0" up to "item" followed by n - 1, for tests where only the
// row count matters. Zero or a negative n gives an empty list.
std::vector<std::vector<std::string>> numbered_rows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i) rows.push_back({"item" + std::to_string(i)});
    return rows;
}

// The fixture gives every view a registry with one style that has no font, so text widths come out
// the same on any machine. Views get a null display and are never drawn here; tests set their
// public fields directly and then call the method under test.
class ListViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SStyle s;
        s.name = "plain";
        registry.styles.push_back(s);
    }
    // The design tokens and the active theme are shared by the whole process. Tests below switch
    // them on, so both go back to their defaults here; otherwise the next test would see other
    // colours or rounded corners.
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        fr_theme_active_ref() = nullptr;
    }
    // A view at (10, 20); it counts its on_select calls.
    TListView& view(int width, int height) {
        // Assigning to list destroys the view of the previous call, so a reference returned
        // earlier dangles afterwards. The loops below therefore take a new reference for each
        // case.
        list =
            std::make_unique<TListView>(nullptr, 0, 0, nullptr, &registry, 10, 20, width, height);
        // The counter belongs to the fixture, not to the view, and building another view does not
        // reset it. Loops that expect an exact count per case set selects to 0 themselves.
        list->on_select = [this] { ++selects; };
        return *list;
    }

    // Declared before list because the view holds a pointer to it: members are destroyed in
    // reverse order, so the view goes first.
    SStyle_Manager registry;
    std::unique_ptr<TListView> list;
    int selects = 0;
};

TEST_F(ListViewTest, StartsWithTheCommonShapeAndTheDemoContent) {
    TListView& v = view(300, 200);
    EXPECT_EQ(v.x1, 10);
    EXPECT_EQ(v.y1, 20);
    EXPECT_EQ(v.x2, 310);
    EXPECT_EQ(v.y2, 220);
    EXPECT_EQ(v.class_name, "TListView");
    EXPECT_EQ(v.text, "TListView");
    EXPECT_EQ(v.mode, TListView::kReport);
    EXPECT_EQ(v.bg_color, (Srgb{255, 255, 255}));
    EXPECT_EQ(v.sel_color, (Srgb{180, 205, 240}));
    EXPECT_EQ(v.grid_color, (Srgb{215, 215, 215}));
    EXPECT_EQ(v.disabled_fg, (Srgb{140, 140, 140}));

    // A new view is already filled with three columns and six rows. Other tests lean on those six
    // rows, so changing the demo content changes their expected values too.
    ASSERT_EQ(v.columns.size(), 3u);
    EXPECT_EQ(v.columns[1].title, "Size");
    EXPECT_EQ(v.columns[2].width, 110);
    ASSERT_EQ(v.rows.size(), 6u);
    EXPECT_EQ(v.rows[3], (std::vector<std::string>{"delta.zip", "1.2 MB", "Archive"}));
    EXPECT_EQ(v.rows[4][1], "-");

    // The demo columns go first, so that the count of 2 below comes from the two add_column calls
    // alone.
    v.columns.clear();
    v.add_column("CORE", 120);
    v.add_column("BAR", 500);
    ASSERT_EQ(v.columns.size(), 2u);
    EXPECT_EQ(v.columns[1].title, "BAR");
    EXPECT_EQ(v.columns[1].width, 500);
}

TEST_F(ListViewTest, ColoursFollowTheActiveThemeExceptTheSelection) {
    const FrTheme* nord = fr_theme_find("nord");
    ASSERT_NE(nord, nullptr);
    // Set before the view is built: the colour fields are compared right after construction, with
    // no call in between that could refresh them.
    fr_theme_active_ref() = nord;
    TListView& v = view(300, 200);
    EXPECT_EQ(v.bg_color, (Srgb{nord->bg.r, nord->bg.g, nord->bg.b}));
    EXPECT_EQ(v.grid_color, (Srgb{nord->border.r, nord->border.g, nord->border.b}));
    EXPECT_EQ(v.disabled_fg, (Srgb{nord->muted.r, nord->muted.g, nord->muted.b}));
    EXPECT_EQ(v.sel_color, (Srgb{180, 205, 240}));
}

TEST(ListViewCutText, KeepsWhatFitsElseTheLongestPrefixWithTwoDots) {
    struct Case {
        const char* text;
        int max_width;
        const char* shown;
    };
    // At 95 the full text needs 12 x 8 = 96 and must be cut. Nine bytes and the dots take 88,
    // while a tenth byte would make 96 again. An empty text is 0 wide, so it fits a width of 0 and
    // gets no dots.
    const Case cases[] = {
        {"verylongname", 52, "very.."},        // 48 wide; five bytes and ".." need 56
        {"verylongname", 96, "verylongname"},  // exactly fits
        {"verylongname", 95, "verylongn.."},
        {"abc", 8, ".."},  // not even one byte fits: ".." although it is 16 wide
        {"abc", -5, ".."},
        {"", 0, ""},
        {"captions", 68, "captions"},      // icon captions: 64 wide
        {"longcaption", 68, "longca.."},   // 64 wide, below 69
        {"longcaption", 72, "longcap.."},  // 72
    };
    SStyle style;  // no font
    for (const Case& c : cases)
        EXPECT_EQ(TListView::cut_text(style, c.text, c.max_width), c.shown)
            << c.text << " in " << c.max_width;
}

// A selection above the top row becomes the top row; one below the last row shown moves top to
// selected - rows + 1, which puts it on the last line. One already in view leaves top alone.
TEST_F(ListViewTest, KeepSelectionVisibleScrollsTheListAndReportModes) {
    struct Case {
        int mode, height, row_height, top, selected, expected_top;
    };
    // With 11 rows from top 5, rows 5 to 15 show, so 15 stays put. Row 20 in the small list gives
    // 20 - 11 + 1 = 10. When no row fits, the same sum is 3 - 0 + 1 = 4.
    const Case cases[] = {
        // report, 230 high: (230 - 20 - 4) / 18 = 11 rows
        {TListView::kReport, 230, 18, 0, 10, 0},
        {TListView::kReport, 230, 18, 0, 11, 1},
        {TListView::kReport, 230, 18, 5, 3, 3},  // above: scrolls up to it
        {TListView::kReport, 230, 18, 5, 15, 5},
        {TListView::kReport, 230, 30, 0, 6, 1},  // the row height counts: 6 rows
        // small list, (230 - 4) / 20 = 11 rows; large list, (230 - 4) / 30 = 7 rows
        {TListView::kSmallList, 230, 18, 0, 20, 10},
        {TListView::kLargeList, 230, 18, 0, 7, 1},
        {TListView::kLargeList, 230, 18, 2, 8, 2},
        // icon grid and unknown modes do not scroll
        {TListView::kIcons, 230, 18, 4, 0, 4},
        {7, 230, 18, 4, 0, 4},
        // no row fits: the selection becomes the row after the last shown
        {TListView::kReport, 41, 18, 0, 3, 4},
        {TListView::kReport, 230, 0, 0, 3, 4},  // a zero row height fits no row
        {TListView::kReport, 230, -18, 0, 3, 4},
    };
    for (const Case& c : cases) {
        TListView& v = view(300, c.height);
        v.mode = c.mode;
        v.row_height = c.row_height;
        v.top = c.top;
        v.selected = c.selected;
        v.keep_selection_visible();
        EXPECT_EQ(v.top, c.expected_top)
            << "mode " << c.mode << " height " << c.height << " row height " << c.row_height
            << " selected " << c.selected;
        // Some cases select rows far past the six the view holds, such as 20. Scrolling must not
        // pull the selection back into range; the arrow keys do that.
        EXPECT_EQ(v.selected, c.selected);
    }
}

TEST_F(ListViewTest, ArrowKeysMoveTheSelectionWithinTheRows) {
    struct Case {
        int mode, width, rows, selected;
        unsigned long keysym;
        int expected;
    };
    // An icon cell is 78 wide, so 920 holds 11 per line and Down from 0 lands on 11. Targets are
    // clamped to the rows: 3 - 11 gives 0, and 25 + 11 = 36 gives 29. A width of 77 or below zero
    // still counts as one icon per line, so Up and Down keep moving by one.
    const Case cases[] = {
        {TListView::kReport, 300, 6, 2, XK_Up, 1},
        {TListView::kReport, 300, 6, 2, XK_Left, 1},
        {TListView::kReport, 300, 6, 2, XK_Down, 3},
        {TListView::kReport, 300, 6, 2, XK_Right, 3},
        {TListView::kReport, 300, 6, 0, XK_Up, 0},    // stays at the first row
        {TListView::kReport, 300, 6, 5, XK_Down, 5},  // and at the last
        {TListView::kReport, 300, 6, 9, XK_Down, 5},  // a selection past the rows comes back
        {TListView::kSmallList, 300, 6, 2, XK_Down, 3},
        {TListView::kLargeList, 300, 6, 2, XK_Up, 1},
        // icon grid, 920 wide: 11 per line; Up and Down move by a line
        {TListView::kIcons, 920, 30, 0, XK_Down, 11},
        {TListView::kIcons, 920, 30, 14, XK_Up, 3},
        {TListView::kIcons, 920, 30, 3, XK_Up, 0},
        {TListView::kIcons, 920, 30, 25, XK_Down, 29},
        {TListView::kIcons, 920, 30, 3, XK_Right, 4},
        {TListView::kIcons, 920, 30, 3, XK_Left, 2},
        {TListView::kIcons, 77, 30, 3, XK_Down, 4},  // one column per line
        {TListView::kIcons, -40, 30, 3, XK_Up, 2},
    };
    for (const Case& c : cases) {
        TListView& v = view(c.width, 230);
        v.mode = c.mode;
        v.rows = numbered_rows(c.rows);
        v.selected = c.selected;
        v.focused = true;
        selects = 0;
        EXPECT_TRUE(v.on_key(c.keysym));
        EXPECT_EQ(v.selected, c.expected) << "mode " << c.mode << " width " << c.width << " from "
                                          << c.selected << " key " << c.keysym;
        // The callback runs once for each key taken, even where the selection stays put, as with
        // Up on row 0. A listener cannot read it as proof of a change.
        EXPECT_EQ(selects, 1);
    }
}

TEST_F(ListViewTest, KeysScrollTheSelectionIntoViewEvenWhenItDoesNotMove) {
    TListView& v = view(300, 60);  // (60 - 20 - 4) / 18 = 2 rows
    v.focused = true;
    // Down moves from 1 to 2, just below the two rows shown, so top becomes 2 - 2 + 1 = 1.
    v.selected = 1;
    EXPECT_TRUE(v.on_key(XK_Down));
    EXPECT_EQ(v.top, 1);

    // The selection is on the last row and the list is scrolled past it. Down cannot move it, yet
    // top must still come back from 9 to 5.
    v.selected = 5;
    v.top = 9;
    EXPECT_TRUE(v.on_key(XK_Down));
    EXPECT_EQ(v.selected, 5);
    EXPECT_EQ(v.top, 5);
    EXPECT_EQ(selects, 2);
}

TEST_F(ListViewTest, KeysAreRefusedUnlessFocusedEnabledAndFilled) {
    struct Case {
        bool focused, enabled, has_rows;
        unsigned long keysym;
    };
    // Each case breaks one condition or sends a key the view does not handle. The keypad's Down
    // has its own keysym and is refused like Return and Page Down.
    const Case cases[] = {
        {false, true, true, XK_Down},   {true, false, true, XK_Down},
        {true, true, false, XK_Down},   {true, true, true, XK_Return},
        {true, true, true, XK_KP_Down}, {true, true, true, XK_Page_Down},
    };
    for (const Case& c : cases) {
        TListView& v = view(300, 230);
        v.focused = c.focused;
        v.enabled = c.enabled;
        if (!c.has_rows) v.rows.clear();
        v.selected = 2;
        selects = 0;
        EXPECT_FALSE(v.on_key(c.keysym)) << c.focused << c.enabled << c.has_rows << c.keysym;
        // A refused key changes nothing at all: even with the rows cleared, the selection stays at
        // 2 and is not clamped.
        EXPECT_EQ(v.selected, 2);
        EXPECT_EQ(selects, 0);
    }
}

TEST_F(ListViewTest, PressesSelectTheRowUnderThePointer) {
    // The view spans (10, 20) to (310, 220); six demo rows; the selection starts at 4.
    constexpr int kNoChange = 4;
    struct Case {
        const char* what;
        int mode, top, x, y, selected;
    };
    const Case cases[] = {
        {"report header", TListView::kReport, 0, 50, 39, kNoChange},
        {"report, just below the header", TListView::kReport, 0, 50, 40, 0},
        {"report, last pixel of row 0", TListView::kReport, 0, 50, 20 + 20 + 2 + 17, 0},
        {"report row 2", TListView::kReport, 0, 50, 20 + 20 + 2 + 2 * 18 + 5, 2},
        {"report row 2 shown first", TListView::kReport, 2, 50, 20 + 20 + 2 + 5, 2},
        {"report scrolled", TListView::kReport, 3, 50, 20 + 20 + 2 + 2 * 18, 5},
        {"report below the last row", TListView::kReport, 0, 50, 20 + 20 + 2 + 6 * 18, kNoChange},
        {"small list row 3", TListView::kSmallList, 0, 300, 20 + 2 + 3 * 20, 3},
        {"small list, last pixel of row 2", TListView::kSmallList, 0, 300, 20 + 2 + 59, 2},
        {"small list scrolled", TListView::kSmallList, 1, 300, 20 + 2 + 20, 2},
        {"large list row 1", TListView::kLargeList, 0, 300, 20 + 2 + 59, 1},
        {"large list below the rows", TListView::kLargeList, 0, 300, 20 + 2 + 6 * 30, kNoChange},
        // icons: 300 / 78 = 3 per line
        {"icon line 1 column 2", TListView::kIcons, 0, 10 + 4 + 2 * 78 + 10, 20 + 4 + 66 + 5, 5},
        {"icon grid ignores top", TListView::kIcons, 3, 10 + 4 + 10, 20 + 4 + 10, 0},
        {"right of the last icon column", TListView::kIcons, 0, 10 + 4 + 3 * 78, 30, kNoChange},
        {"below the last icon", TListView::kIcons, 0, 20, 20 + 4 + 2 * 66, kNoChange},
        {"unknown mode", 5, 0, 50, 100, kNoChange},
    };
    for (const Case& c : cases) {
        TListView& v = view(300, 200);
        v.mode = c.mode;
        v.top = c.top;
        // No case expects row 4 to be hit, so a selection still at 4 means the press found no row.
        v.selected = kNoChange;
        selects = 0;
        // A press inside the view is taken and gives it the focus even when it hits the header or
        // empty space. Only a press on a row changes the selection and calls on_select.
        EXPECT_TRUE(v.on_button_press(c.x, c.y, 1)) << c.what;
        EXPECT_TRUE(v.focused) << c.what;
        EXPECT_EQ(v.selected, c.selected) << c.what;
        EXPECT_EQ(selects, c.selected == kNoChange ? 0 : 1) << c.what;
        EXPECT_EQ(v.top, c.top) << c.what << ": a press never scrolls";
    }
}

TEST_F(ListViewTest, PressesAreRefusedOffTheViewWhileHiddenOrDisabledAndForOtherButtons) {
    struct Case {
        const char* what;
        int x, y;
        unsigned button;
        bool visible, enabled;
        bool taken;
    };
    // The far edges are inclusive: x2 = 310 and y2 = 220 are still hit, and 311 is the first
    // column outside.
    const Case cases[] = {
        {"inside", 50, 100, 1, true, true, true},
        {"the right and bottom edges belong to it", 310, 220, 1, true, true, true},
        {"right of it", 311, 100, 1, true, true, false},
        {"above it", 50, 19, 1, true, true, false},
        {"hidden", 50, 100, 1, false, true, false},
        {"disabled", 50, 100, 1, true, false, false},
        {"button 3", 50, 100, 3, true, true, false},
    };
    for (const Case& c : cases) {
        TListView& v = view(300, 200);
        v.visible = c.visible;
        v.enabled = c.enabled;
        EXPECT_EQ(v.on_button_press(c.x, c.y, c.button), c.taken) << c.what;
        // A new view starts without the focus, so this also shows that a refused press does not
        // give it.
        EXPECT_EQ(v.focused, c.taken) << c.what;
    }
}

TEST_F(ListViewTest, RoundedCornersAreOffThePressArea) {
    xf::design_ref().active = true;
    TListView& v = view(300, 200);  // hit-test radius lround(16 x 1.1) = 18
    // The point (10, 20) is the corner of the bounding box and lies outside the arc. The point
    // (28, 38) is 18 in from both edges, the centre of that arc, and so is inside.
    EXPECT_FALSE(v.on_button_press(10, 20, 1));
    EXPECT_TRUE(v.on_button_press(28, 38, 1));
}

// The row height is a divisor when rows are counted and when a press is located, so zero and
// negative values need their own answer: no rows. At the usual height of 18, the press at y 100
// would select row (100 - 42) / 18 = 3.
TEST_F(ListViewTest, ANonPositiveRowHeightShowsAndSelectsNoRow) {
    for (int row_height : {0, -18}) {
        TListView& v = view(300, 200);
        v.row_height = row_height;
        v.selected = 4;
        EXPECT_EQ(v.visible_rows(), 0);
        EXPECT_TRUE(v.on_button_press(50, 100, 1));
        EXPECT_EQ(v.selected, 4);
        EXPECT_EQ(selects, 0);
    }
}

// A changed cell reports where its text is drawn, at the sum of the widths before it taken
// without overflow; a cell that starts beyond the X coordinate space is not drawn and
// reports nothing.
TEST_F(ListViewTest, ChangedCellsReportAreasWhereTheWidthsBeforeThemSumTo) {
    struct Case {
        const char* what;
        std::vector<int> widths;
        int changed;  // the column whose cell changes
        int x;        // where its text starts; 0: nowhere
    };
    // INT_MAX + INT_MIN is -1, so two of each move the fifth column 2 to the left: it starts at 10
    // + 2 - 2 = 10 and its text at 15. In the first two cases the second column starts far outside
    // the X coordinate space.
    const Case cases[] = {
        {"after a column as wide as an int", {INT_MAX, 100}, 1, 0},
        {"after one as narrow", {INT_MIN, 100}, 1, 0},
        {"in a column as wide as an int", {100, INT_MAX}, 1, 10 + 2 + 100 + 5},
        {"after widths summing back to -2", {INT_MAX, INT_MAX, INT_MIN, INT_MIN, 60}, 4, 10 + 5},
    };
    XFontStruct font = testsupport::fake_font(41, 6);
    font.max_bounds.ascent = 10;  // how far the ink of a glyph can reach
    font.max_bounds.descent = 3;
    SStyle s;
    // The font is given to a style of its own, passed straight to changed_areas; the registry's
    // style stays without one. The style only points to the font, so the font has to outlive it.
    s.font = &font;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TListView& was = view(300, 200);
        was.columns.clear();
        // One empty row replaces the demo rows, so the loop can add a cell for each column and the
        // indexes of cells and columns match.
        was.rows = {{}};
        for (int w : c.widths) {
            was.add_column("", w);
            was.rows[0].push_back("old");
        }
        // Copied only after the columns and cells are filled in, so the two views differ in the
        // one cell changed next.
        TListView now = was;
        now.rows[0][static_cast<std::size_t>(c.changed)] = "new";
        std::vector<xf::Box> out;
        // Called on the new view with the old one as argument. True means the difference can be
        // told as areas; an empty list with true means that nothing visible changed, which is what
        // a cell that is never drawn must give.
        EXPECT_TRUE(now.changed_areas(was, s, out));
        if (c.x == 0) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x1, c.x);
        EXPECT_EQ(out[0].x2, c.x + 18);  // three glyphs of 6
    }
}

}  // namespace
