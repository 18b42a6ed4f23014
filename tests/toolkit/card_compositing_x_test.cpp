// Cards composed on a real X server over what it shows, or put opaque where that cannot be read.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <cstdint>
#include <vector>

#include "support/card_draw_test.h"
#include "support/x_test_support.h"
#include "toolkit/base/caches.h"
#include "toolkit/card_cache.h"
#include "toolkit/card_render.h"

namespace {

using namespace testsupport::card_draw;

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
}  // namespace
