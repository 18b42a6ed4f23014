// Pixels worked out on the client for a TrueColor screen against the pixels the server's
// XAllocColor gives, for every 8-bit level of each channel (widened both ways the program
// widens them), a spread of 16-bit values and every colour of every theme. Run on a 24-bit
// and on a 16-bit (5-6-5) screen.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <cstdint>
#include <vector>

#include "runtime/themes.h"
#include "support/x_test_support.h"
#include "toolkit/base/caches.h"

namespace {

class TrueColorTest : public testsupport::XTest {
  protected:
    // The server's pixel for a colour, or false when it allocates none.
    bool server_pixel(unsigned short r, unsigned short g, unsigned short b, unsigned long& p) {
        XColor c{};
        c.red = r, c.green = g, c.blue = b;
        c.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(display, DefaultColormap(display, screen), &c)) return false;
        p = c.pixel;
        return true;
    }
    void expect_same(unsigned short r, unsigned short g, unsigned short b) {
        unsigned long want = 0, got = 0;
        ASSERT_TRUE(server_pixel(r, g, b, want));
        ASSERT_TRUE(xf::true_color_pixel(display, screen, r, g, b, got));
        EXPECT_EQ(got, want) << std::hex << "rgb " << r << " " << g << " " << b;
    }
};

TEST_F(TrueColorTest, ClientPixelsAreTheServersOnThisScreen) {
    const Visual* v = DefaultVisual(display, screen);
    ASSERT_EQ(v->c_class, TrueColor) << "the test wants a TrueColor screen";
    SCOPED_TRACE("depth " + std::to_string(DefaultDepth(display, screen)));
    // Every 8-bit level of each channel alone, widened by a shift (the colour cache) and by
    // 257 (the window's background); the other channels at their ends.
    for (int level = 0; level < 256; ++level) {
        for (unsigned short v16 : {static_cast<unsigned short>(level << 8),
                                   static_cast<unsigned short>(level * 257)}) {
            expect_same(v16, 0, 0xffff);
            expect_same(0, v16, 0);
            expect_same(0xffff, 0, v16);
            if (HasFailure()) return;
        }
    }
    // 16-bit values between the 8-bit ones, rounding edges included.
    for (unsigned v16 = 0; v16 <= 0xffff; v16 += 127) {
        const auto c = static_cast<unsigned short>(v16);
        expect_same(c, static_cast<unsigned short>(0xffff - c), static_cast<unsigned short>(c ^ 0x5a5a));
        if (HasFailure()) return;
    }
}

TEST_F(TrueColorTest, EveryThemeColourIsTheServersPixel) {
    for (const FrTheme& t : kFrThemes) {
        SCOPED_TRACE(t.key);
        const FrRgb8 colours[] = {t.bg,    t.fg,     t.surface, t.accent, t.selection, t.border,
                                  t.muted, t.green,  t.yellow,  t.red};
        std::vector<FrRgb8> all(std::begin(colours), std::end(colours));
        all.insert(all.end(), std::begin(t.palette), std::end(t.palette));
        for (const FrRgb8& c : all) {
            expect_same(static_cast<unsigned short>(c.r * 257), static_cast<unsigned short>(c.g * 257),
                        static_cast<unsigned short>(c.b * 257));
            expect_same(static_cast<unsigned short>(c.r << 8), static_cast<unsigned short>(c.g << 8),
                        static_cast<unsigned short>(c.b << 8));
        }
    }
}

// The colour cache and the window's background take their pixels from the client's work on
// such a screen: no colour costs a round trip.
TEST_F(TrueColorTest, TheColourCacheAsksTheServerNothing) {
    const unsigned long before = NextRequest(display);
    for (int i = 0; i < 64; ++i) xf::alloc_color_cached(display, screen, i * 4, 255 - i, i);
    EXPECT_EQ(NextRequest(display), before) << "requests were sent for colours";
}

}  // namespace
