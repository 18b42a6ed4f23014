// Frames that know their background, on a real X server: their reads, blends and clip.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <cstdint>
#include <vector>

#include "support/card_draw_test.h"
#include "support/x_test_support.h"
#include "toolkit/card_cache.h"
#include "toolkit/card_compositing.h"
#include "toolkit/card_frame.h"

namespace {

using namespace testsupport::card_draw;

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
    Pixmap p =
        XCreatePixmap(display, win, kW, kH, static_cast<unsigned>(DefaultDepth(display, screen)));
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
