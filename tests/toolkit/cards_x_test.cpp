// Cards composited on a real X server: the blend over what is on screen, clipping, the
// cache, and the opaque fallback when the area cannot be read back.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <climits>
#include <vector>

#include "support/x_test_support.h"
#include "toolkit/caches.h"
#include "toolkit/cards.h"
#include "toolkit/design.h"

namespace {

constexpr Srgb kBackground{200, 220, 240};
constexpr Srgb kTop{200, 100, 50}, kBottom{100, 50, 0}, kBorder{0, 0, 0};

// The compositing rule: straight alpha over the background, rounding down.
unsigned long over(std::uint32_t card, unsigned long bg) {
    unsigned a = card >> 24;
    unsigned long out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned c = card >> shift & 255, b = static_cast<unsigned>(bg >> shift & 255);
        out |= static_cast<unsigned long>((c * a + b * (255 - a)) / 255) << shift;
    }
    return out;
}

class CardDrawTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        xf::card_cache().clear();
        win = window(0, 0, 400, 300, kBackground);
    }
    void TearDown() override {
        xf::card_cache().clear();
        xf::design_ref() = xf::DesignTokens{};
        XTest::TearDown();
    }
    bool draw(Drawable d, int x1, int y1, int x2, int y2, double strength = 1.0) {
        return xf::draw_card(display, d, gc, x1, y1, x2, y2, 8, kTop, kBottom, kBorder, strength,
                             nullptr);
    }
    const xf::CachedCard& card(int w, int h, double strength = 1.0) {
        return xf::cached_card(xf::card_key(w, h, 8, kTop, kBottom, kBorder, strength, nullptr));
    }
    // Expects the window area (x, y, w, h) to show `card` (whose image origin is at ox, oy)
    // blended over `under`, the area's pixels before the draw.
    void expect_blended(const xf::CachedCard& c, int ox, int oy, int x, int y, int w, int h,
                        const std::vector<unsigned long>& under) {
        std::vector<unsigned long> got = testsupport::read_area(display, win, x, y, w, h);
        ASSERT_EQ(got.size(), under.size());
        const std::vector<std::uint32_t> image = xf::card_image(c);
        for (int r = 0; r < h; ++r)
            for (int col = 0; col < w; ++col) {
                std::size_t i = static_cast<std::size_t>(r * w + col);
                std::uint32_t src =
                    image[static_cast<std::size_t>((y + r - oy) * c.width + (x + col - ox))];
                ASSERT_EQ(got[i], over(src, under[i])) << "at " << x + col << "," << y + r;
            }
    }
    std::vector<unsigned long> area(int x, int y, int w, int h) {
        return testsupport::read_area(display, win, x, y, w, h);
    }
    Srgb at(int x, int y) { return testsupport::read_rgb(display, win, x, y); }

    Window win = 0;
};

TEST_F(CardDrawTest, BlendsOverTheBackgroundPixelForPixel) {
    // The 100 x 34 card at (50, 60): with the default tokens its image has a 24-pixel
    // margin, so it covers (26, 36) to (174, 118).
    std::vector<unsigned long> under = area(26, 36, 148, 82);
    ASSERT_TRUE(draw(win, 50, 60, 150, 94));
    const xf::CachedCard& c = card(100, 34);
    ASSERT_EQ(c.pad, 24);
    expect_blended(c, 26, 36, 26, 36, 148, 82, under);

    EXPECT_EQ(at(100, 77), (Srgb{148, 74, 24}));    // interior, fully opaque
    EXPECT_EQ(at(100, 60), (Srgb{100, 50, 25}));    // border ring at the top edge
    EXPECT_EQ(at(100, 97), (Srgb{134, 148, 161}));  // shadow (alpha 83) over the background
    EXPECT_EQ(at(26, 36), kBackground);             // transparent margin
    EXPECT_EQ(at(25, 60), kBackground);             // left of the image
}

TEST_F(CardDrawTest, TinyRectanglesAreDeclinedFromTwoPixels) {
    struct Case {
        int w, h;
        bool drawn;
    };
    const Case cases[] = {
        {3, 3, true}, {2, 10, false}, {10, 2, false}, {0, 0, false}, {-5, 10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(draw(win, 200, 150, 200 + c.w, 150 + c.h), c.drawn) << c.w << "x" << c.h;
    EXPECT_EQ(at(201, 140), kBackground);  // no flat trace of a declined card either
}

// Rectangles of any ints: a card that lies wholly past the X coordinate space is off
// every drawable (drawn, as a card outside the window is, without a pixel changed); one
// too large to render or to put is declined, without rendering. Either way nothing is
// drawn at a place its coordinates wrapped round to.
TEST_F(CardDrawTest, RectanglesOfAnyIntsAreDrawnOrDeclinedWithoutOverflow) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        bool drawn;
    };
    const Case cases[] = {
        {"to the largest int", 12, 10, INT_MAX, 40, false},
        {"over every int", INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
        {"at the smallest ints", INT_MIN, 10, INT_MIN + 50, 40, true},
        {"at the largest ints", INT_MAX - 50, 10, INT_MAX, 40, true},
        {"below the largest ints", 10, INT_MAX - 50, 60, INT_MAX, true},
        {"wider than a drawable", 0, 10, 40000, 40, false},
        {"too large to render", 0, 0, 5000, 5000, false},
    };
    const std::vector<unsigned long> before = area(0, 0, 400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xf::card_cache().clear();
        xf::XErrorTrap trap(display);
        EXPECT_EQ(draw(win, c.x1, c.y1, c.x2, c.y2), c.drawn);
        XSync(display, False);
        EXPECT_EQ(trap.error_code, 0);
        EXPECT_TRUE(xf::card_cache().empty()) << "rendered";
        EXPECT_TRUE(area(0, 0, 400, 300) == before) << "pixels changed";
    }
    // A long card reaching in from far off the left is still one, drawn where it shows.
    EXPECT_TRUE(draw(win, -20000, 100, 100, 140));
    EXPECT_EQ(at(50, 120), at(10, 120));
    EXPECT_NE(at(50, 120), kBackground);
    EXPECT_EQ(at(150, 120), kBackground);
}

TEST_F(CardDrawTest, SecondDrawIsACacheHitBlendedOverTheFirst) {
    std::uint32_t hits0 = xf::cache_hits(), misses0 = xf::cache_misses();
    ASSERT_TRUE(draw(win, 50, 60, 150, 94));
    std::vector<unsigned long> after_first = area(26, 36, 148, 82);
    ASSERT_TRUE(draw(win, 50, 60, 150, 94));
    EXPECT_EQ(xf::cache_misses() - misses0, 1u);
    EXPECT_EQ(xf::cache_hits() - hits0, 1u);
    expect_blended(card(100, 34), 26, 36, 26, 36, 148, 82, after_first);
    EXPECT_NE(at(100, 97), (Srgb{134, 148, 161}));  // the shadow darkened twice
}

TEST_F(CardDrawTest, CardPartlyOffTheLeftEdgeIsWrittenFromColumnZero) {
    // Image origin at x = -34; only its columns 34 and up are on the window.
    std::vector<unsigned long> under = area(0, 36, 114, 82);
    ASSERT_TRUE(draw(win, -10, 60, 90, 94));
    expect_blended(card(100, 34), -34, 36, 0, 36, 114, 82, under);
    EXPECT_EQ(at(114, 60), kBackground);
}

TEST_F(CardDrawTest, CardEntirelyOutsideTheDrawableDrawsNothingButSucceeds) {
    std::vector<unsigned long> before = area(0, 0, 400, 300);
    EXPECT_TRUE(draw(win, 500, 60, 600, 94));
    EXPECT_TRUE(draw(win, 50, -200, 150, -100));
    EXPECT_EQ(area(0, 0, 400, 300), before);
}

TEST_F(CardDrawTest, DrawableWhoseGeometryCannotBeReadIsDeclined) {
    Pixmap gone =
        XCreatePixmap(display, win, 10, 10, static_cast<unsigned>(DefaultDepth(display, screen)));
    XFreePixmap(display, gone);
    XSync(display, False);
    EXPECT_FALSE(draw(gone, 50, 60, 150, 94));
}

TEST_F(CardDrawTest, DrawsOnAPixmapToo) {
    Pixmap pm =
        XCreatePixmap(display, win, 200, 100, static_cast<unsigned>(DefaultDepth(display, screen)));
    testsupport::fill_rgb(display, pm, kBackground, 0, 0, 200, 100);
    ASSERT_TRUE(draw(pm, 50, 30, 150, 64));
    EXPECT_EQ(testsupport::read_rgb(display, pm, 100, 47), (Srgb{148, 74, 24}));
    XFreePixmap(display, pm);
}

TEST_F(CardDrawTest, UnmappedWindowGetsTheOpaqueCardInsteadOfAnXError) {
    // XGetImage on a window that is not viewable is a BadMatch; it must come back as a
    // failed read-back, not end the process.
    Window hidden = window(0, 0, 200, 100, kBackground, false);
    EXPECT_TRUE(draw(hidden, 50, 30, 150, 64));
    XSync(display, False);
}

TEST_F(CardDrawTest, AreaPastTheScreenEdgeGetsTheOpaqueCardOverTheBackdrop) {
    // A window whose right part lies past the screen's right edge.
    const int screen_w = DisplayWidth(display, screen);
    win = window(screen_w - 150, 100, 300, 200, kBackground);

    // A card whose image stays on screen is blended as usual.
    std::vector<unsigned long> under = area(0, 0, 94, 82);
    ASSERT_TRUE(draw(win, 24, 24, 70, 58));
    expect_blended(card(46, 34), 0, 0, 0, 0, 94, 82, under);

    // One whose image reaches past the edge cannot be read back: the opaque rendering
    // over the tokens' backdrop is put whole at (x1 - 24, y1 - 24).
    ASSERT_TRUE(draw(win, 60, 110, 160, 144));
    const xf::CardKey key = xf::card_key(100, 34, 8, kTop, kBottom, kBorder, 1.0, nullptr);
    int iw, ih;
    std::vector<std::uint32_t> opaque = xf::render_card(key, iw, ih);
    ASSERT_EQ(iw, 148);
    const int visible = 150 - 36;  // image columns on screen
    std::vector<unsigned long> got = area(36, 86, visible, ih);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(visible * ih));
    for (int r = 0; r < ih; ++r)
        for (int c = 0; c < visible; ++c)
            ASSERT_EQ(got[static_cast<std::size_t>(r * visible + c)],
                      opaque[static_cast<std::size_t>(r * iw + c)])
                << "at " << 36 + c << "," << 86 + r;
    EXPECT_EQ(at(36, 86), (Srgb{13, 17, 23}));  // the margin shows the backdrop
    EXPECT_EQ(at(35, 100), kBackground);        // 25 pixels left of the card: untouched
    EXPECT_EQ(at(60, 85), kBackground);
}

// --- Composition of large cards and of cards drawn again ---------------------------------

// Stripes of four colours, across and down, so that every pixel under a card's margin
// differs from its neighbours.
void paint_stripes(Display* d, Drawable dr, int w, int h) {
    const Srgb colours[] = {{250, 20, 20}, {20, 250, 20}, {20, 20, 250}, {240, 240, 30}};
    for (int x = 0, i = 0; x < w; x += 7, ++i)
        testsupport::fill_rgb(d, dr, colours[i % 4], x, 0, 3, h);
    for (int y = 0, i = 0; y < h; y += 11, ++i)
        testsupport::fill_rgb(d, dr, colours[(i + 1) % 4], 0, y, w, 2);
}

// Where a card stands: the rectangle and its image's area on the window.
struct Placement {
    const char* what;
    int x1, y1, x2, y2;
};

// A small card is composed as one area; one whose interior outweighs its margin as four
// bands around an interior that is filled. Both give the blend of every image pixel.
const Placement kPlacements[] = {
    {"small", 50, 60, 150, 94},
    {"large, banded", 40, 40, 340, 240},
};

TEST_F(CardDrawTest, EveryPlacementBlendsOverStripesPixelForPixel) {
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.what);
        paint_stripes(display, win, 400, 300);
        const int w = p.x2 - p.x1, h = p.y2 - p.y1;
        std::vector<unsigned long> under = area(p.x1 - 24, p.y1 - 24, w + 48, h + 48);
        ASSERT_TRUE(draw(win, p.x1, p.y1, p.x2, p.y2));
        expect_blended(card(w, h), p.x1 - 24, p.y1 - 24, p.x1 - 24, p.y1 - 24, w + 48, h + 48,
                       under);
    }
}

TEST_F(CardDrawTest, InteriorRunsAreTheInteriorRowsByColour) {
    const xf::CachedCard& c = card(300, 200);
    int iw = 0, ih = 0;
    const std::vector<std::uint32_t> image =
        xf::render_card_rgba(xf::card_key(300, 200, 8, kTop, kBottom, kBorder, 1.0, nullptr), iw, ih);
    ASSERT_GT(c.interior_runs.size(), 1u);  // the gradient changes colour down the card
    // The interior: 9 <= x < 291 (radius 8 plus one), 2 <= y < 198 (border 1 plus one).
    int y = 2;
    for (const xf::InteriorRun& run : c.interior_runs) {
        ASSERT_EQ(run.y, y);
        ASSERT_GT(run.rows, 0);
        for (int r = run.y; r < run.y + run.rows; ++r)
            for (int x : {9, 150, 290})
                ASSERT_EQ(image[static_cast<std::size_t>((r + 24) * iw + x + 24)],
                          0xff000000u | run.rgb)
                    << "row " << r << " column " << x;
        y += run.rows;
    }
    EXPECT_EQ(y, 198);
    EXPECT_TRUE(card(100, 2 + 2).interior_runs.empty());  // no interior rows at all
}

TEST_F(CardDrawTest, DrawnAgainOverChangedPixelsBlendsOverTheNewOnes) {
    // The second draw at the same place meets the same pixels and may reuse the first
    // result; the third and the fourth meet a changed margin and must not.
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.what);
        const int w = p.x2 - p.x1, h = p.y2 - p.y1;
        auto image_area = [&] { return area(p.x1 - 24, p.y1 - 24, w + 48, h + 48); };
        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
        ASSERT_TRUE(draw(win, p.x1, p.y1, p.x2, p.y2));
        std::vector<unsigned long> first = image_area();

        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
        ASSERT_TRUE(draw(win, p.x1, p.y1, p.x2, p.y2));
        EXPECT_EQ(image_area(), first);

        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
        testsupport::fill_rgb(display, win, Srgb{10, 200, 90}, p.x1, p.y2 + 3, w / 2, 5);
        std::vector<unsigned long> under = image_area();
        ASSERT_TRUE(draw(win, p.x1, p.y1, p.x2, p.y2));
        expect_blended(card(w, h), p.x1 - 24, p.y1 - 24, p.x1 - 24, p.y1 - 24, w + 48, h + 48,
                       under);

        // The least change there is: one pixel of the margin, one step in one channel.
        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
        testsupport::fill_rgb(display, win, Srgb{10, 200, 90}, p.x1, p.y2 + 3, w / 2, 5);
        testsupport::fill_rgb(display, win, Srgb{10, 200, 91}, p.x1 + 1, p.y2 + 4, 1, 1);
        under = image_area();
        ASSERT_TRUE(draw(win, p.x1, p.y1, p.x2, p.y2));
        expect_blended(card(w, h), p.x1 - 24, p.y1 - 24, p.x1 - 24, p.y1 - 24, w + 48, h + 48,
                       under);
    }
}

TEST_F(CardDrawTest, FramesOfTheSameCardsStayTheSameOverManyRedraws) {
    // A frame: the background, then cards; the 60th must be the 1st.
    auto frame = [&] {
        testsupport::fill_rgb(display, win, kBackground, 0, 0, 400, 300);
        for (const Placement& p : kPlacements) ASSERT_TRUE(draw(win, p.x1, p.y1, p.x2, p.y2));
    };
    frame();
    std::vector<unsigned long> first = area(0, 0, 400, 300);
    for (int i = 1; i < 60; ++i) frame();
    EXPECT_EQ(area(0, 0, 400, 300), first);
}

TEST_F(CardDrawTest, CallersGcKeepsItsForeground) {
    const Srgb kInk{1, 2, 3};
    XSetForeground(display, gc, testsupport::rgb_pixel(kInk));
    ASSERT_TRUE(draw(win, 40, 40, 340, 240));  // filled interior
    XFillRectangle(display, win, gc, 380, 280, 5, 5);
    EXPECT_EQ(at(382, 282), kInk);
}



// --- Frames that know their background ---------------------------------------------------

// One frame on a pixmap filled with the background: overlapping cards, stripes drawn by
// other means under a later card's margin (noted, as the frame's owner does) and inside
// an earlier card's box (not noted: the card's box counts as drawn), and cards reaching
// past the pixmap's edges.
std::vector<unsigned long> draw_frame(Display* d, GC gc, Window win, bool open, Srgb under) {
    constexpr int kW = 400, kH = 300;
    Pixmap p =
        XCreatePixmap(d, win, kW, kH, static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
    const unsigned long bg = testsupport::rgb_pixel(kBackground);
    XSetForeground(d, gc, bg);
    XFillRectangle(d, p, gc, 0, 0, kW, kH);
    if (open) xf::open_card_frame(d, p, kW, kH, bg);
    auto card = [&](int x1, int y1, int x2, int y2, double strength) {
        EXPECT_TRUE(
            xf::draw_card(d, p, gc, x1, y1, x2, y2, 8, kTop, kBottom, kBorder, strength, nullptr));
    };
    card(40, 40, 340, 200, 1.0);
    testsupport::fill_rgb(d, p, Srgb{250, 20, 20}, 320, 190, 6, 20);  // inside the box
    card(300, 180, 390, 214, 1.0);
    testsupport::fill_rgb(d, p, under, 20, 216, 200, 6);  // under the next margin
    xf::note_drawn(p, 20, 216, 220, 222);
    card(100, 220, 200, 254, 0.5);
    card(-10, 260, 90, 294, 1.0);
    card(350, 250, 420, 320, 1.0);
    if (open) xf::close_card_frame();
    std::vector<unsigned long> pixels = testsupport::read_area(d, p, 0, 0, kW, kH);
    XFreePixmap(d, p);
    return pixels;
}

TEST_F(CardDrawTest, ShortcutsGiveThePixelsOfTheGeneralPath) {
    struct Case {
        const char* what;
        bool open, known, words, server;
        Srgb under;  // what a margin meets
    };
    // In turn, so that later frames meet the margins kept on the server by earlier ones.
    const Srgb green{20, 250, 20}, blue{20, 20, 250};
    const Case cases[] = {
        {"open frame", true, true, true, true, green},
        {"open frame again", true, true, true, true, green},
        {"open frame, other pixels under a margin", true, true, true, true, blue},
        {"open frame, margins always sent", true, true, true, false, green},
        {"open frame, bytes read one by one", true, true, false, true, green},
        {"no frame, words", false, true, true, true, green},
    };
    xf::CardShortcuts& shortcuts = xf::card_shortcuts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shortcuts = xf::CardShortcuts{false, false, false};
        const std::vector<unsigned long> general = draw_frame(display, gc, win, false, c.under);
        shortcuts = xf::CardShortcuts{c.known, c.words, c.server};
        std::vector<unsigned long> got = draw_frame(display, gc, win, c.open, c.under);
        ASSERT_EQ(got.size(), general.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != general[i];
        EXPECT_EQ(differ, 0u);
    }
    shortcuts = xf::CardShortcuts{};
}

// What a frame reports of each card: the part of its image that is not fully
// transparent, which holds every pixel the card changed; the whole image when the opaque
// fallback put it.
TEST_F(CardDrawTest, FrameReportsWhereEachCardChangedPixels) {
    constexpr int kW = 400, kH = 300;
    Pixmap p = XCreatePixmap(display, win, kW, kH,
                             static_cast<unsigned>(DefaultDepth(display, screen)));
    const unsigned long bg = testsupport::rgb_pixel(kBackground);
    testsupport::fill_rgb(display, p, kBackground, 0, 0, kW, kH);
    std::vector<unsigned long> before = testsupport::read_area(display, p, 0, 0, kW, kH);
    xf::open_card_frame(display, p, kW, kH, bg);
    ASSERT_TRUE(draw(p, 100, 80, 300, 200));
    ASSERT_EQ(xf::card_frame_blends().size(), 1u);
    const xf::FrameArea a = xf::card_frame_blends()[0];
    xf::close_card_frame();
    std::vector<unsigned long> after = testsupport::read_area(display, p, 0, 0, kW, kH);
    const xf::CachedCard& c = card(200, 120);
    EXPECT_GT(a.x1, 100 - c.pad);  // tighter than the image: the shadow is offset and fades
    EXPECT_LT(a.y2 - a.y1, c.height);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::size_t i = static_cast<std::size_t>(y * kW + x);
            if (after[i] != before[i]) {
                ASSERT_TRUE(x >= a.x1 && x < a.x2 && y >= a.y1 && y < a.y2) << x << "," << y;
            }
        }
    XFreePixmap(display, p);

    // On a window that cannot be read back, with something noted under the card, the
    // opaque image is put whole.
    Window hidden = window(0, 0, kW, kH, kBackground, false);
    xf::open_card_frame(display, hidden, kW, kH, bg);
    xf::note_drawn(hidden, 90, 70, 310, 90);
    ASSERT_TRUE(draw(hidden, 100, 80, 300, 200));
    const xf::FrameArea whole = xf::card_frame_blends().back();
    xf::close_card_frame();
    EXPECT_EQ(whole.x1, 100 - c.pad);
    EXPECT_EQ(whole.y1, 80 - c.pad);
    EXPECT_EQ(whole.x2, 300 + c.pad);
    EXPECT_EQ(whole.y2, 200 + c.pad);
}

// What a frame is told of other drawing decides what its cards read back: a fill of one
// colour is known, also over something drawn before it; a drawn area is read; a card's
// box counts as drawn over unless its caller reports its own drawing. Each frame gives the
// pixels of the same drawing composed with every margin read back.
TEST_F(CardDrawTest, FillsAndDrawingOrderDecideWhatIsReadBack) {
    constexpr int kW = 400, kH = 300;
    struct Case {
        const char* what;
        void (*before)(Display*, Pixmap);  // drawn (and reported) before the cards
        bool caller_notes;
        std::uint32_t reads;
    };
    // Under the first card's bottom margin: (90, 200)-(310, 215).
    const Case cases[] = {
        {"nothing else drawn", [](Display*, Pixmap) {}, false, 1},
        {"a fill of one colour",
         [](Display* d, Pixmap p) {
             testsupport::fill_rgb(d, p, Srgb{60, 60, 200}, 90, 200, 220, 15);
             xf::note_filled(p, 90, 200, 310, 215, testsupport::rgb_pixel(Srgb{60, 60, 200}));
         },
         false, 1},
        {"stripes, reported as drawn",
         [](Display* d, Pixmap p) {
             testsupport::fill_rgb(d, p, Srgb{20, 250, 20}, 90, 200, 220, 15);
             xf::note_drawn(p, 90, 200, 310, 215);
         },
         false, 2},
        {"stripes covered by a fill",
         [](Display* d, Pixmap p) {
             testsupport::fill_rgb(d, p, Srgb{20, 250, 20}, 90, 200, 220, 15);
             xf::note_drawn(p, 90, 200, 310, 215);
             testsupport::fill_rgb(d, p, Srgb{60, 60, 200}, 80, 195, 240, 25);
             xf::note_filled(p, 80, 195, 320, 220, testsupport::rgb_pixel(Srgb{60, 60, 200}));
         },
         false, 1},
        {"the caller reports what it draws over its cards", [](Display*, Pixmap) {}, true, 0},
    };
    const unsigned long bg = testsupport::rgb_pixel(kBackground);
    xf::CardShortcuts& shortcuts = xf::card_shortcuts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned long> got[2];
        std::uint32_t reads = 0;
        for (bool known : {false, true}) {
            shortcuts.known_background = known;
            Pixmap p = XCreatePixmap(display, win, kW, kH,
                                     static_cast<unsigned>(DefaultDepth(display, screen)));
            testsupport::fill_rgb(display, p, kBackground, 0, 0, kW, kH);
            xf::open_card_frame(display, p, kW, kH, bg);
            c.before(display, p);
            bool notes = xf::set_card_caller_notes(c.caller_notes);
            std::uint32_t reads0 = xf::card_read_backs();
            EXPECT_TRUE(draw(p, 100, 80, 300, 200));
            // A small card over the first one's box, drawn as its caller would: after
            // drawing nothing over the first card.
            EXPECT_TRUE(draw(p, 280, 150, 360, 184));
            reads = xf::card_read_backs() - reads0;
            xf::set_card_caller_notes(notes);
            xf::close_card_frame();
            got[known] = testsupport::read_area(display, p, 0, 0, kW, kH);
            XFreePixmap(display, p);
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_TRUE(got[1] == got[0]);
    }
    shortcuts = xf::CardShortcuts{};
}

// A frame clipped to rectangles over a finished picture writes, inside them, exactly what
// the unclipped frame writes, and nothing outside them: the interior fills and the
// margins copied on the server keep to the clip like the caller's own drawing.
TEST_F(CardDrawTest, ClippedFrameWritesOnlyInsideItsRectangles) {
    constexpr int kW = 400, kH = 300;
    const unsigned long bg = testsupport::rgb_pixel(kBackground);
    const Srgb marker{250, 20, 20};
    XRectangle clip[] = {{60, 50, 120, 90}, {250, 150, 100, 120}};
    auto frame = [&](bool clipped) {
        Pixmap p = XCreatePixmap(display, win, kW, kH,
                                 static_cast<unsigned>(DefaultDepth(display, screen)));
        testsupport::fill_rgb(display, p, clipped ? marker : kBackground, 0, 0, kW, kH);
        if (clipped) XSetClipRectangles(display, gc, 0, 0, clip, 2, Unsorted);
        XSetForeground(display, gc, bg);
        XFillRectangle(display, p, gc, 0, 0, kW, kH);  // the clip keeps the marker outside
        xf::open_card_frame(display, p, kW, kH, bg);
        if (clipped) xf::clip_card_frame(clip, 2);
        // Big cards fill their interiors; the second meets the first's margin.
        EXPECT_TRUE(draw(p, 40, 40, 340, 200));
        EXPECT_TRUE(draw(p, 200, 170, 380, 280, 0.5));
        xf::close_card_frame();
        XSetClipMask(display, gc, None);
        std::vector<unsigned long> pixels = testsupport::read_area(display, p, 0, 0, kW, kH);
        XFreePixmap(display, p);
        return pixels;
    };
    frame(false);  // the margins are on the server from here on
    const std::vector<unsigned long> whole = frame(false);
    const std::vector<unsigned long> part = frame(true);
    ASSERT_EQ(part.size(), whole.size());
    auto inside = [&](int x, int y) {
        for (const XRectangle& r : clip)
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
        return false;
    };
    std::size_t wrong_inside = 0, written_outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::size_t i = static_cast<std::size_t>(y * kW + x);
            if (inside(x, y))
                wrong_inside += part[i] != whole[i];
            else
                written_outside += part[i] != testsupport::rgb_pixel(marker);
        }
    EXPECT_EQ(wrong_inside, 0u);
    EXPECT_EQ(written_outside, 0u);
}

}  // namespace
