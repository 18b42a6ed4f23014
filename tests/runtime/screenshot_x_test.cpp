// Window screenshots on a real X server: pixels through XGetImage into a PNG file and
// back, the black-frame retries, and X failures reported instead of ending the process.
// Also run on a 16-bit screen, whose channels are scaled to 8 bits.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/screenshot.h"
#include "support/png_read.h"
#include "support/scratch_files.h"
#include "support/x_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Where one channel sits in a pixel value of the screen's visual.
struct Channel {
    int shift = 0, bits = 0;
};

Channel channel_of(unsigned long mask) {
    Channel c;
    while (mask && !(mask >> c.shift & 1)) ++c.shift;
    while (mask >> (c.shift + c.bits) & 1) ++c.bits;
    return c;
}

class Screenshot : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        ASSERT_FALSE(dir.path.empty());
        Visual* v = DefaultVisual(display, screen);
        channels[0] = channel_of(v->red_mask);
        channels[1] = channel_of(v->green_mask);
        channels[2] = channel_of(v->blue_mask);
    }

    // The top bits of an 8-bit channel value, as the screen keeps them.
    unsigned long stored(int channel, unsigned char value) const {
        const Channel& c = channels[channel];
        return static_cast<unsigned long>(value >> (8 - c.bits)) << c.shift;
    }
    // What the screenshot should make of a value: the kept bits scaled back to 0..255.
    unsigned char expected(int channel, unsigned char value) const {
        const unsigned max = (1u << channels[channel].bits) - 1;
        return static_cast<unsigned char>(
            ((value >> (8 - channels[channel].bits)) * 255 + max / 2) / max);
    }
    Bytes expected(const Bytes& rgb) const {
        Bytes out(rgb.size());
        for (size_t i = 0; i < rgb.size(); ++i) out[i] = expected(int(i % 3), rgb[i]);
        return out;
    }

    // Puts packed RGB pixels at (x, y) through an image of the screen's own format.
    void paint(Window w, int x, int y, int width, int height, const Bytes& rgb) {
        XImage* image =
            XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                         ZPixmap, 0, nullptr, unsigned(width), unsigned(height), 32, 0);
        image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * height));
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const unsigned char* p = &rgb[(size_t(row) * width + col) * 3];
                XPutPixel(image, col, row, stored(0, p[0]) | stored(1, p[1]) | stored(2, p[2]));
            }
        XPutImage(display, w, gc, image, 0, 0, x, y, unsigned(width), unsigned(height));
        XDestroyImage(image);
        XSync(display, False);
    }

    bool shoot(Window w, int width, int height) {
        error.clear();
        return fr_screenshot_window(display, w, width, height, path, error);
    }

    testsupport::ScratchDir dir;
    std::string path = dir / "shots/win.png";
    std::string error;
    Channel channels[3];
};

Bytes pattern(int width, int height) {
    Bytes out(size_t(width) * height * 3);
    uint32_t seed = 3;
    for (unsigned char& b : out) b = (seed = seed * 1664525u + 1013904223u) >> 24;
    return out;
}

// The window's own size counts, whatever the caller passed.
TEST_F(Screenshot, PixelsRoundTrip) {
    const int width = 97, height = 61;
    Window w = window(10, 10, width, height, Srgb{0, 0, 0});
    const Bytes rgb = pattern(width, height);
    paint(w, 0, 0, width, height, rgb);
    const int given[][2] = {{0, 0}, {5, 5}, {4000, 4000}};
    for (const auto& size : given) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + " given");
        ASSERT_TRUE(shoot(w, size[0], size[1])) << error;
        int png_width = 0, png_height = 0;
        EXPECT_EQ(testsupport::decode_png(path, png_width, png_height), expected(rgb));
        EXPECT_EQ(png_width, width);
        EXPECT_EQ(png_height, height);
    }
}

// Black in every capture gives no file; one dim pixel in the last corner is enough.
TEST_F(Screenshot, SolidBlackIsRefused) {
    Window w = window(10, 10, 40, 30, Srgb{0, 0, 0});
    EXPECT_FALSE(shoot(w, 0, 0));
    EXPECT_EQ(error, "screenshot is solid black after retries");
    EXPECT_FALSE(std::filesystem::exists(path));

    const Bytes dim = {0, 0, 0x10};
    paint(w, 39, 29, 1, 1, dim);
    ASSERT_TRUE(shoot(w, 0, 0)) << error;
    int png_width = 0, png_height = 0;
    Bytes pixels = testsupport::decode_png(path, png_width, png_height);
    ASSERT_EQ(pixels.size(), 40u * 30 * 3);
    EXPECT_EQ(pixels[pixels.size() - 1], expected(2, 0x10));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), long(pixels.size() - 1));
}

// Windows XGetImage cannot read: the X error is caught, the display keeps working.
TEST_F(Screenshot, UnreadableWindowsFailWithoutEndingTheProcess) {
    const int screen_width = DisplayWidth(display, screen);
    Window gone = testsupport::make_window(display, 0, 0, 20, 20, Srgb{255, 255, 255});
    XDestroyWindow(display, gone);
    XSync(display, False);
    struct Case {
        const char* name;
        Window w;
    } cases[] = {
        {"unmapped", window(10, 10, 20, 20, Srgb{255, 255, 255}, false)},
        {"partly off the screen", window(screen_width - 10, 10, 40, 20, Srgb{255, 255, 255})},
        {"destroyed", gone},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(shoot(c.w, 20, 20)) << c.name;
        EXPECT_EQ(error, "XGetImage failed") << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    Window good = window(10, 10, 8, 8, Srgb{255, 255, 255});
    EXPECT_TRUE(shoot(good, 0, 0)) << error;
}

}  // namespace
