// The list view drawn on a real X server: where the selection is filled, the header
// panels, cell texts cut with "..", and a view too low for any row.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/themes.h"
#include "support/changed_pixels.h"
#include "support/text_ink.h"
#include "support/x_test_support.h"
#include "toolkit/base/design.h"
#include "toolkit/card_cache.h"
#include "toolkit/primitives.h"
#include "toolkit/t_list_view.h"

namespace {

constexpr Srgb kWindow{90, 40, 40};  // around the view
constexpr Srgb kPanel{225, 225, 225};
constexpr Srgb kBorder{60, 60, 60};
constexpr Srgb kText{20, 20, 20};
constexpr Srgb kWhite{255, 255, 255};      // the view's background
constexpr Srgb kSelection{180, 205, 240};  // its selection fill
constexpr int kX = 10, kY = 10;            // where the views are put

struct Rect {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class ListViewDrawTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        unsetenv("FERRULE_ROUNDED");
        xf::card_cache().clear();
        win = window(0, 0, 520, 300, kWindow);
        registry.display = display;
        registry.window = win;
        registry.screen = screen;
        registry.gc = gc;
        registry.add_style_ex("default", kPanel, {120, 120, 120}, kBorder, kText, 0, 1, "fixed");
        ASSERT_EQ(registry.styles.size(), 1u) << "the font \"fixed\" does not load";
        font = registry.styles[0].font;
    }
    void TearDown() override {
        xf::design_ref() = xf::DesignTokens{};
        fr_theme_active_ref() = nullptr;
        xf::card_cache().clear();
        XTest::TearDown();
    }
    TListView make(int width, int height) {
        return TListView(display, screen, win, gc, &registry, kX, kY, width, height);
    }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }
    std::vector<unsigned long> area(Window w, Rect r) {
        return testsupport::read_area(display, w, r.x, r.y, r.w, r.h);
    }
    int width_of(const std::string& s) {
        return XTextWidth(font, s.data(), static_cast<int>(s.size()));
    }

    Window win = 0;
    SStyle_Manager registry;
    XFontStruct* font = nullptr;
};

TEST_F(ListViewDrawTest, SelectionFillsItsRowOrItemAndNothingElse) {
    // A 400 x 200 view: report rows start at y1 + 20 + 2, list rows at y1 + 2, icons are
    // 5 per line. No rect: the selected row is not shown.
    struct Case {
        const char* what;
        int mode, top, selected;
        Rect fill;
    };
    const Case cases[] = {
        {"report row 2", TListView::kReport, 0, 2, {12, 68, 396, 18}},
        {"report row 2, scrolled by 1", TListView::kReport, 1, 2, {12, 50, 396, 18}},
        {"report row 2, scrolled past it", TListView::kReport, 3, 2, {}},
        {"report, selection past the rows", TListView::kReport, 0, 9, {}},
        {"small list row 3", TListView::kSmallList, 0, 3, {12, 72, 396, 20}},
        {"large list row 2, scrolled by 1", TListView::kLargeList, 1, 2, {12, 42, 396, 30}},
        {"icon 4", TListView::kIcons, 0, 4, {326, 14, 74, 62}},
        {"icon 5, second line", TListView::kIcons, 2, 5, {14, 80, 74, 62}},
    };
    const Rect view{kX, kY, 400, 200};
    for (const Case& c : cases) {
        TListView v = make(view.w, view.h);
        v.mode = c.mode;
        v.top = c.top;
        v.selected = c.selected;
        v.draw();
        std::vector<unsigned long> pixels = area(win, view);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(view.w * view.h));
        int stray = 0;
        for (int y = 0; y < view.h; ++y)
            for (int x = 0; x < view.w; ++x) {
                bool sel = pixels[y * view.w + x] == testsupport::rgb_pixel(kSelection);
                if (sel && !c.fill.contains(view.x + x, view.y + y)) ++stray;
            }
        EXPECT_EQ(stray, 0) << c.what << ": selection colour outside the selected row";
        if (c.fill.w == 0) continue;
        const Rect& f = c.fill;
        const int corners[4][2] = {
            {f.x, f.y}, {f.x + f.w - 1, f.y}, {f.x, f.y + f.h - 1}, {f.x + f.w - 1, f.y + f.h - 1}};
        for (const auto& p : corners)
            EXPECT_EQ(at(p[0], p[1]), kSelection) << c.what << " at " << p[0] << "," << p[1];
    }
}

TEST_F(ListViewDrawTest, HeaderCellsAreFlatPanelsWithTheirTitles) {
    TListView v = make(400, 200);
    v.columns = {{"Name", 130}, {"Wide", 300}};  // the second runs past the right edge
    v.draw();
    int cx = kX + 2;
    const int baseline = kY + 1 + (20 + font->ascent - font->descent - 1) / 2;
    for (const TListView::TListColumn& c : v.columns) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(at(cx, kY + 10), kBorder);            // outline, left
        EXPECT_EQ(at(cx + c.width, kY + 10), kBorder);  // right
        EXPECT_EQ(at(cx + 60, kY + 1), kBorder);        // top
        EXPECT_EQ(at(cx + 60, kY + 20), kBorder);       // bottom
        EXPECT_EQ(at(cx + 2, kY + 10), kPanel);
        EXPECT_EQ(at(cx + c.width - 2, kY + 18), kPanel);
        // The title is drawn inside its box and only there.
        const Rect box{cx + 5, baseline - font->ascent, width_of(c.title),
                       font->ascent + font->descent};
        const Rect cell{cx + 1, kY + 2, c.width - 1, 18};
        std::vector<unsigned long> pixels = area(win, cell);
        int inside = 0, outside = 0;
        for (int y = 0; y < cell.h; ++y)
            for (int x = 0; x < cell.w; ++x)
                if (pixels[y * cell.w + x] == testsupport::rgb_pixel(kText))
                    ++(box.contains(cell.x + x, cell.y + y) ? inside : outside);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
        cx += c.width;
    }
}

TEST_F(ListViewDrawTest, HeaderCellsAreCardsWithAFullShadowWhenRoundedDrawingIsOn) {
    xf::design_ref().active = true;
    TListView v = make(400, 200);
    v.columns = {{"Name", 130}, {"Wide", 300}};  // 300 wide takes the large radius factor
    v.draw();
    const SStyle s = registry.styles[0];
    const xf::DesignTokens& t = xf::design_ref();
    for (const TListView::TListColumn& c : v.columns) {
        xf::CardKey key = xf::card_key(c.width, 19, xf::radius_for(c.width, 19, xf::font_height(s)),
                                       xf::lighten(kPanel, t.tint), xf::darken(kPanel, t.shade),
                                       kBorder, 1.0, nullptr);
        EXPECT_EQ(xf::card_cache().count(key), 1u) << c.title;
    }
    EXPECT_EQ(xf::card_cache().size(), 2u) << "only the header cells are cards";
}

TEST_F(ListViewDrawTest, CellTextsAreCutWithTwoDotsToFitTheirColumns) {
    // Columns leave 8 pixels of margin; `tight` makes one exactly as wide as a text needs.
    auto tight = [&](const std::string& s) { return width_of(s) + 8; };
    struct Case {
        const char* what;
        std::vector<int> widths;
        std::vector<std::string> cells;
        std::vector<std::string> shown;  // "" where nothing is drawn
        std::string longer;              // one byte more than shown[last], which must not fit
    };
    const std::vector<Case> cases = {
        {"fits exactly", {tight("abcdef")}, {"abcdef"}, {"abcdef"}, ""},
        {"cut", {tight("verylo..")}, {"verylongname"}, {"verylo.."}, "verylon.."},
        {"cut in the second column",
         {80, tight("verylo..")},
         {"CORE-12", "verylongname"},
         {"CORE-12", "verylo.."},
         "verylon.."},
        {"16 wide: just the dots", {16}, {"abc"}, {".."}, "a.."},
        {"15 wide: nothing", {15}, {"abc"}, {""}, ""},
        {"more cells than columns", {60}, {"a", "b"}, {"a"}, ""},
        {"fewer cells than columns", {60, 60}, {"a"}, {"a"}, ""},
    };
    const Window reference = window(600, 0, 520, 300, kWindow);  // beside, not over, the view
    const Rect band{kX + 2, kY + 20 + 2, 396, 18};  // the first row, without its separator
    GC text_gc = XCreateGC(display, reference, 0, nullptr);
    XSetFont(display, text_gc, font->fid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.longer.empty()) {
            ASSERT_GT(width_of(c.longer), c.widths.back() - 8);
        }
        TListView v = make(400, 200);
        v.columns.clear();
        for (int w : c.widths) v.add_column("", w);
        v.rows = {c.cells};
        v.selected = -1;
        v.draw();

        testsupport::fill_rgb(display, reference, kWhite, band.x, band.y, band.w, band.h);
        XSetForeground(display, text_gc, testsupport::rgb_pixel(kText));
        const int baseline = band.y + (18 + font->ascent - font->descent) / 2;
        int cx = kX + 2;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            const std::string& s = c.shown[i];
            XDrawString(display, reference, text_gc, cx + 5, baseline, s.data(),
                        static_cast<int>(s.size()));
            cx += c.widths[i];
        }
        std::vector<unsigned long> want = area(reference, band);
        std::vector<unsigned long> got = area(win, band);
        ASSERT_EQ(got.size(), want.size());
        int differ = 0;
        for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
        EXPECT_EQ(differ, 0) << "pixels that differ from the expected texts";
    }
    XFreeGC(display, text_gc);
}

TEST_F(ListViewDrawTest, AViewTooLowForARowDrawsOnlyBackgroundFrameAndHeader) {
    struct Case {
        int mode, height;
        bool one_row;  // one pixel taller than too low: the first row shows
    };
    const Case cases[] = {
        {TListView::kReport, 41, false},    {TListView::kReport, 42, true},
        {TListView::kSmallList, 23, false}, {TListView::kSmallList, 24, true},
        {TListView::kLargeList, 33, false}, {TListView::kLargeList, 34, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " height " << c.height);
        testsupport::fill_rgb(display, win, kWindow, 0, 0, 520, 300);
        TListView v = make(200, c.height);
        v.mode = c.mode;
        v.draw();
        const int below = c.mode == TListView::kReport ? 20 : 0;  // the header's bottom line
        const Rect inner{kX + 1, kY + below + 1, 198, c.height - below - 2};
        if (c.one_row) {
            EXPECT_EQ(at(inner.x + 1, inner.y + 1), kSelection);
            continue;
        }
        int other = 0;
        for (unsigned long p : area(win, inner)) other += p != testsupport::rgb_pixel(kWhite);
        EXPECT_EQ(other, 0) << "pixels other than the background below the header";
        EXPECT_EQ(at(kX, kY + c.height / 2), kBorder);
        EXPECT_EQ(at(kX + 199, kY + c.height / 2), kBorder);
        EXPECT_EQ(at(kX + 100, kY + c.height - 1), kBorder);
        EXPECT_EQ(at(kX + 200, kY + c.height - 2), kWindow);  // the header may run past
        EXPECT_EQ(at(kX + 100, kY + c.height), kWindow);
        if (c.mode == TListView::kReport) {
            EXPECT_EQ(at(kX + 2, kY + 10), kBorder);
        }
    }
}

TEST_F(ListViewDrawTest, ADisabledViewDrawsTitlesAndCellsInItsDisabledColour) {
    TListView v = make(400, 200);
    v.enabled = false;
    v.disabled_fg = {200, 30, 30};
    v.selected = -1;
    v.draw();
    int disabled = 0, normal = 0;
    for (unsigned long p : area(win, {kX + 2, kY + 2, 310, 40})) {  // header and first row
        disabled += p == testsupport::rgb_pixel(v.disabled_fg);
        normal += p == testsupport::rgb_pixel(kText);
    }
    EXPECT_GT(disabled, 0);
    EXPECT_EQ(normal, 0);
}

TEST_F(ListViewDrawTest, TinyAndInvertedSizesDrawWithoutErrors) {
    for (int mode : {0, 1, 2, 3, 9})
        for (int size : {0, 1, 3, -20}) {
            xf::XErrorTrap trap(display);
            TListView v = make(size, size);
            v.mode = mode;
            v.draw();
            XSync(display, False);
            EXPECT_EQ(trap.error_code, 0) << "mode " << mode << " size " << size;
        }
}

// Column widths of any int: the edges are summed without overflowing, a column reaching
// past the window is drawn to the window's edge (as a card too), and what starts beyond
// the X coordinate space is not drawn at all, rather than at a wrapped-round place.
TEST_F(ListViewDrawTest, ColumnsOfAnyWidthDrawWhereTheirWidthsSumTo) {
    struct Case {
        const char* what;
        std::vector<int> widths;
        std::vector<bool> titles, cells;  // drawn, and seen, at their column's place
        bool to_the_edge;                 // a header panel reaches the window's edge
    };
    const Case cases[] = {
        {"the widest first", {INT_MAX, 100}, {true, false}, {true, false}, true},
        {"the widest second", {100, INT_MAX, 100}, {true, true, false}, {true, true, false}, true},
        {"the narrowest first", {INT_MIN, 100}, {true, false}, {false, false}, false},
        // 2 x INT_MAX + 2 x INT_MIN is -2: the fifth column starts 2 pixels left of the
        // first, and its panel covers the first one's title
        {"widths summing back",
         {INT_MAX, INT_MAX, INT_MIN, INT_MIN, 60},
         {false, false, false, false, true},
         {true, false, false, false, true},
         true},
    };
    const Rect band{0, kY, 520, 20 + 2 + 18};  // the header and the first row
    const Window reference = window(0, 300, 520, 300, kWindow);
    for (bool rounded : {false, true}) {
        xf::design_ref().active = rounded;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (rounded ? ", rounded" : ", flat"));
            testsupport::fill_rgb(display, win, kWindow, 0, 0, 520, 300);
            TListView v = make(400, 200);
            v.columns.clear();
            v.rows = {{}};
            for (std::size_t i = 0; i < c.widths.size(); ++i) {
                v.add_column(std::string(1, static_cast<char>('A' + i)), c.widths[i]);
                v.rows[0].push_back(std::string(1, static_cast<char>('a' + i)));
            }
            v.selected = -1;
            xf::XErrorTrap trap(display);
            v.draw();
            XSync(display, False);
            EXPECT_EQ(trap.error_code, 0);

            // The texts that show, each 5 pixels into its column.
            std::vector<testsupport::Placed> texts;
            long long cx = kX + 2;
            for (std::size_t i = 0; i < c.widths.size(); ++i) {
                const int x = static_cast<int>(cx + 5);
                if (c.titles[i])
                    texts.push_back({v.columns[i].title, x,
                                     kY + 1 + (20 + font->ascent - font->descent - 1) / 2});
                if (c.cells[i])
                    texts.push_back(
                        {v.rows[0][i], x, kY + 22 + (18 + font->ascent - font->descent) / 2});
                cx += c.widths[i];
            }
            testsupport::fill_rgb(display, reference, kWindow, 0, 0, 520, 300);
            testsupport::draw_reference(display, reference, font, kText, texts);
            EXPECT_TRUE(testsupport::same_ink(
                testsupport::read_ink(display, win, kText, band.x, band.y, band.w, band.h),
                testsupport::read_ink(display, reference, kText, band.x, band.y, band.w, band.h)));
            // A panel's interior is one colour along a row, card or flat.
            if (c.to_the_edge) {
                EXPECT_NE(at(519, kY + 10), kWindow);
                EXPECT_EQ(at(519, kY + 10), at(300, kY + 10));
            }
        }
    }
}

// Every pixel a second draw changes lies in an area the view reported against the first;
// a change besides the texts of the rows shown reports none.
TEST_F(ListViewDrawTest, ChangedAreasHoldEveryPixelANewDrawChanges) {
    struct Case {
        const char* what;
        void (*change)(TListView&);
        bool reported;
        int most;                              // pixels the reported areas may cover
        void (*before)(TListView&) = nullptr;  // the view as drawn first, if not the report
    };
    const Case cases[] = {
        {"nothing", [](TListView&) {}, true, 0},
        {"a percentage", [](TListView& v) { v.rows[1][2] = "97.5%"; }, true, 18 * 60},
        {"a bar shorter and a bar longer",
         [](TListView& v) {
             v.rows[0][1] = "#";
             v.rows[2][1] = std::string(40, '#');
         },
         true, 2 * 18 * 200},
        {"a text cut to its column", [](TListView& v) { v.rows[3][2] = std::string(60, 'W'); },
         true, 18 * 100},
        {"a row below the view", [](TListView& v) { v.rows[20][2] = "1.0%"; }, true, 0},
        {"a row scrolled out of view",
         [](TListView& v) {
             v.rows[0][2] = "1.0%";
             v.top = 1;
         },
         false, 0},
        {"a row put in before the others",
         [](TListView& v) { v.rows.insert(v.rows.begin(), {"cpu", "#", "1%"}); }, true, 200 * 400},
        {"fewer rows than the view shows", [](TListView& v) { v.rows.resize(3); }, false, 0},
        {"a cell fewer", [](TListView& v) { v.rows[1].pop_back(); }, false, 0},
        {"the selection", [](TListView& v) { v.selected = 2; }, false, 0},
        {"a column's width", [](TListView& v) { v.columns[1].width = 150; }, false, 0},
        {"a column's title", [](TListView& v) { v.columns[0].title = "X"; }, false, 0},
        {"the place", [](TListView& v) { v.y1 += 1; }, false, 0},
        {"the mode", [](TListView& v) { v.mode = TListView::kSmallList; }, false, 0},
        {"disabled", [](TListView& v) { v.enabled = false; }, false, 0},
        {"moved right", [](TListView& v) { v.x1 += 1; }, false, 0},
        {"narrower", [](TListView& v) { v.x2 -= 10; }, false, 0},
        {"a pixel taller", [](TListView& v) { v.y2 += 1; }, false, 0},
        {"in another style", [](TListView& v) { v.style_name = "other"; }, false, 0},
        {"hidden", [](TListView& v) { v.visible = false; }, false, 0},
        {"taller headers", [](TListView& v) { v.header_height = 24; }, false, 0},
        {"taller rows", [](TListView& v) { v.row_height = 19; }, false, 0},
        {"the background", [](TListView& v) { v.bg_color = kPanel; }, false, 0},
        {"the selection's colour", [](TListView& v) { v.sel_color = kPanel; }, false, 0},
        {"the grid's colour", [](TListView& v) { v.grid_color = kText; }, false, 0},
        // Nine rows, as many as the view shows: scrolled by one, it still shows up to the last.
        {"scrolled by a row", [](TListView& v) { v.top = 1; }, false, 0,
         [](TListView& v) { v.rows.resize(9); }},
        {"disabled, in another grey", [](TListView& v) { v.disabled_fg = kBorder; }, false, 0,
         [](TListView& v) { v.enabled = false; }},
        {"a row's caption in a list", [](TListView& v) { v.rows[1][0] = "cpu"; }, false, 0,
         [](TListView& v) { v.mode = TListView::kSmallList; }},
    };
    registry.add_style_ex("other", kPanel, {120, 120, 120}, kBorder, {0, 0, 255}, 0, 1, "fixed");
    const Rect view{kX, kY, 400, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TListView v = make(view.w, view.h);
        v.columns.clear();
        for (auto [title, width] : {std::pair{"CORE", 80}, {"BAR", 200}, {"PCT", 100}})
            v.add_column(title, width);
        for (int i = 0; i < 24; ++i)
            v.rows.push_back({"cpu" + std::to_string(i), std::string(i % 13, '#'),
                              std::to_string(i * 4) + ".0%"});
        if (c.before) c.before(v);
        testsupport::ChangeSeen s = testsupport::see_change(
            v, c.change, registry, [](TListView& x) { x.draw(); }, [&] { return area(win, view); });
        EXPECT_EQ(s.reported, c.reported);
        if (!c.reported || !s.reported) continue;
        ASSERT_EQ(s.before.size(), s.after.size());
        EXPECT_EQ(testsupport::changed_outside(s.before, s.after, view.x, view.y, view.w, s.boxes), 0)
            << "changed pixels outside the areas";
        EXPECT_LE(testsupport::box_pixels(s.boxes), c.most);
        EXPECT_EQ(s.boxes.empty(), s.before == s.after) << "areas exactly when pixels change";
    }
}

// A frame clipped to some areas (as one redrawn in place is) lets the view leave out what
// cannot show there; inside the areas every pixel must be the one a whole draw gives,
// with flat header cells and with cards.
TEST_F(ListViewDrawTest, DrawnIntoAClippedFrameSetsTheWholeDrawsPixelsInsideTheClip) {
    using testsupport::clip_grid;
    // Cell texts start 5 pixels into their columns, which start 2 pixels into the view.
    const int text_x[] = {kX + 7, kX + 87, kX + 287};
    std::vector<XRectangle> text_starts;
    for (int x : text_x) text_starts.push_back(XRectangle{static_cast<short>(x), kY, 2, 200});
    struct Case {
        const char* what;
        std::vector<XRectangle> clip;
        bool inked;  // the whole draw sets text pixels in the clip
    };
    const Case cases[] = {
        {"dots over the whole view", clip_grid(4, 4, 17, 11, kX, kY, kX + 400, kY + 200), false},
        {"the first columns of every text", text_starts, true},
        {"thin columns through every glyph", clip_grid(2, 200, 6, 200, kX, kY, kX + 400, kY + 200),
         true},
        {"the row lines", clip_grid(400, 3, 400, 18, kX, kY + 20 + 2 + 18 - 1, kX + 400, kY + 200),
         false},
        {"the header cells' bottom edge", {XRectangle{kX, kY + 20, 400, 1}}, false},
        // Row 3, the selected one, is filled from 76 to 93 pixels below the view's top.
        {"the selection's last line", {XRectangle{kX, kY + 93, 400, 1}}, false},
    };
    for (bool rounded : {false, true}) {
        xf::design_ref().active = rounded;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (rounded ? ", rounded" : ", flat"));
            TListView v = make(400, 200);
            v.columns.clear();
            for (auto [title, width] : {std::pair{"CORE", 80}, {"BAR", 200}, {"PCT", 100}})
                v.add_column(title, width);
            for (int i = 0; i < 24; ++i)
                v.rows.push_back({"cpu" + std::to_string(i), std::string(i % 13 * 3, '#'),
                                  std::to_string(i * 7 % 100) + ".5%"});
            v.selected = 3;
            testsupport::ClipSeen seen = testsupport::see_clipped(
                display, win, gc, 520, 300, kWindow, {200, 0, 200}, c.clip, [&v] { v.draw(); });
            EXPECT_EQ(seen.wrong, 0) << "first at " << seen.first_x << "," << seen.first_y;
            if (c.inked) {
                EXPECT_GT(testsupport::pixels_in_clip(seen, 520, c.clip, {kText}), 0);
            }
        }
    }
}

}  // namespace
