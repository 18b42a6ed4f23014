// Window screenshots on an 8-bit screen (this test runs on an 8-bit Xvfb), where a pixel
// value is not a colour but an index into the window's colormap, or on DirectColor one
// index per channel. The PNG must show the colours those colormaps hold, for every visual
// class the screen offers, in the window's own colormap rather than the screen's.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <sstream>
#include <string>
#include <vector>

#include "runtime/screenshot.h"
#include "support/png_read.h"
#include "support/scratch_files.h"
#include "support/x_test_support.h"

namespace {

// The colours drawn, as 8-bit channels: white and black, the primaries, a grey, a theme's
// background and an amber. No more than four values of blue among them: an 8-bit
// DirectColor visual has only four entries in its blue map.
constexpr Srgb kColours[] = {
    {255, 255, 255}, {0, 0, 0},       {255, 0, 0},        {0, 255, 0},
    {0, 0, 255},     {128, 128, 128}, {0x2e, 0x34, 0x40}, {0xe3, 0xa2, 0x00},
};
constexpr int kStripe = 12, kHeight = 20;  // one vertical stripe per colour
constexpr int kWidth = kStripe * int(sizeof kColours / sizeof kColours[0]);

// A colormap cell's colour has 16 bits per channel; an 8-bit screenshot shows the high
// byte (the server widens an 8-bit c to c * 257).
Srgb high_bytes(const XColor& c) {
    return Srgb{c.red >> 8, c.green >> 8, c.blue >> 8};
}

// How a case's window gets its colormap and its colours' pixels.
enum class Cells {
    kDefault,    // the screen's own visual and colormap, as the program uses them
    kAllocated,  // a fresh colormap of the visual; XAllocColor picks each pixel
    kStored,     // a fresh colormap, all cells writable: colour i stored at pixel 255 - i,
                 // where the screen's colormap holds other colours
};

struct VisualCase {
    const char* name;
    int c_class;
    Cells cells;
};
constexpr VisualCase kVisuals[] = {
    {"PseudoColor, default colormap", PseudoColor, Cells::kDefault},
    {"PseudoColor, own colormap", PseudoColor, Cells::kStored},
    {"GrayScale", GrayScale, Cells::kAllocated},
    {"StaticColor", StaticColor, Cells::kAllocated},
    {"StaticGray", StaticGray, Cells::kAllocated},
    {"DirectColor", DirectColor, Cells::kAllocated},
    {"TrueColor", TrueColor, Cells::kAllocated},
};

XColor x_colour(Srgb c) {
    XColor x{};
    x.red = static_cast<unsigned short>(c.r * 257);
    x.green = static_cast<unsigned short>(c.g * 257);
    x.blue = static_cast<unsigned short>(c.b * 257);
    x.flags = DoRed | DoGreen | DoBlue;
    return x;
}

class ScreenshotDepth8 : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        ASSERT_EQ(DefaultDepth(display, screen), 8) << "run with XVFB_SCREEN=...x8";
        ASSERT_EQ(DefaultVisual(display, screen)->c_class, PseudoColor);
        ASSERT_FALSE(dir.path.empty());
    }
    void TearDown() override {
        for (Window w : windows) XDestroyWindow(display, w);
        for (Colormap c : colormaps) XFreeColormap(display, c);
        XTest::TearDown();
    }

    // A mapped 8-bit window of the case's visual and colormap with a stripe of each
    // colour; `shown` gets the colour the colormap holds for each stripe (the nearest it
    // has, on the read-only visuals). 0 when the visual or a colour is not to be had.
    Window striped_window(const VisualCase& c, std::vector<Srgb>& shown) {
        Visual* visual = DefaultVisual(display, screen);
        Colormap colormap = DefaultColormap(display, screen);
        if (c.cells != Cells::kDefault) {
            XVisualInfo vi{};
            if (!XMatchVisualInfo(display, screen, 8, c.c_class, &vi)) return 0;
            visual = vi.visual;
            colormap = XCreateColormap(display, RootWindow(display, screen), visual,
                                       c.cells == Cells::kStored ? AllocAll : AllocNone);
            colormaps.push_back(colormap);
        }
        XSetWindowAttributes a{};
        a.colormap = colormap;
        a.override_redirect = True;
        a.event_mask = StructureNotifyMask;
        Window w = XCreateWindow(display, RootWindow(display, screen), 10, 10, kWidth, kHeight, 0,
                                 8, InputOutput, visual,
                                 CWColormap | CWBorderPixel | CWOverrideRedirect | CWEventMask, &a);
        windows.push_back(w);
        XMapWindow(display, w);
        testsupport::wait_viewable(display, w);
        shown.clear();
        for (Srgb want : kColours) {
            XColor colour = x_colour(want);
            if (c.cells == Cells::kStored) {
                colour.pixel = 255 - shown.size();
                XStoreColor(display, colormap, &colour);
            } else if (!XAllocColor(display, colormap, &colour)) {
                return 0;
            }
            XSetForeground(display, gc, colour.pixel);
            XFillRectangle(display, w, gc, int(shown.size()) * kStripe, 0, kStripe, kHeight);
            // What the cell holds: XAllocColor says; a stored cell keeps all 8 bits.
            shown.push_back(high_bytes(colour));
        }
        XSync(display, False);
        return w;
    }

    testsupport::ScratchDir dir;
    std::string path = dir / "win.png";
    std::vector<Window> windows;
    std::vector<Colormap> colormaps;
};

// The first pixel of the PNG at `path` that is not what `want` says for its column, as
// "x,y: got (r, g, b), want (r, g, b)"; empty when all are right.
template <class Want>
std::string first_wrong_pixel(const std::string& path, int width, int height, Want want) {
    int png_width = 0, png_height = 0;
    const std::vector<unsigned char> png = testsupport::decode_png(path, png_width, png_height);
    if (png_width != width || png_height != height)
        return "size " + std::to_string(png_width) + " x " + std::to_string(png_height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &png[(std::size_t(y) * width + x) * 3];
            const Srgb got{p[0], p[1], p[2]};
            if (got == want(x)) continue;
            std::ostringstream out;
            out << x << "," << y << ": got " << got << ", want " << want(x);
            return out.str();
        }
    return "";
}

TEST_F(ScreenshotDepth8, ShowsTheColoursOfTheWindowsColormapOnEveryVisual) {
    for (const VisualCase& c : kVisuals) {
        std::vector<Srgb> shown;
        Window w = striped_window(c, shown);
        ASSERT_NE(w, 0u) << c.name << ": no such visual, or a colour could not be allocated";
        std::string error;
        if (!fr_screenshot_window(display, w, 0, 0, path, error)) {
            ADD_FAILURE() << c.name << ": " << error;
            continue;
        }
        EXPECT_EQ(first_wrong_pixel(path, kWidth, kHeight,
                                    [&](int x) { return shown[std::size_t(x / kStripe)]; }),
                  "")
            << c.name;
    }
}

// The white a window is cleared to, as the program's own windows are: pixel 1 of the
// default colormap, which a value cut into TrueColor channels would make (0, 0, 1).
TEST_F(ScreenshotDepth8, WhiteBackgroundIsWhite) {
    Window w = window(10, 10, 30, 20, Srgb{0, 0, 0});
    XSetWindowBackground(display, w, WhitePixel(display, screen));
    XClearWindow(display, w);
    XSync(display, False);
    std::string error;
    ASSERT_TRUE(fr_screenshot_window(display, w, 0, 0, path, error)) << error;
    EXPECT_EQ(first_wrong_pixel(path, 30, 20, [](int) { return Srgb{255, 255, 255}; }), "");
}

}  // namespace
