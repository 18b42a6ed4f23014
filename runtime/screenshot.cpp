// Window capture through XGetImage, with retries while the window is still black.
#include "runtime/screenshot.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>
#include <vector>

#include "runtime/png_writer.h"
#include "toolkit/x_error_trap.h"

namespace {

constexpr int kCaptures = 3;
constexpr std::chrono::milliseconds kSettle{300};

// Where one colour channel sits in a pixel value of the image's visual.
struct Channel {
    unsigned long mask;
    int shift;
    unsigned long max;  // the channel's largest value, 255 on 24-bit visuals
};

Channel channel_of(unsigned long mask, unsigned long fallback) {
    if (!mask) mask = fallback;  // an image without a visual: assume 8-8-8
    Channel c{mask, 0, 0};
    while (!(mask >> c.shift & 1)) ++c.shift;
    c.max = mask >> c.shift;
    return c;
}

inline unsigned char channel_value(unsigned long pixel, const Channel& c) {
    unsigned long v = (pixel & c.mask) >> c.shift;
    return c.max == 255 ? v : (v * 255 + c.max / 2) / c.max;
}

void read_window_size(Display* display, Window window, int& width, int& height) {
    xf::XErrorTrap trap(display);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return;
    width = a.width;
    height = a.height;
}

// Fills rgb with one capture; black tells whether every byte is zero.
bool capture(Display* display, Window window, int width, int height,
             std::vector<unsigned char>& rgb, bool& black) {
    if (width <= 0 || height <= 0) return false;
    XImage* image;
    {
        xf::XErrorTrap trap(display);
        image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    }
    if (!image) return false;
    const Channel r = channel_of(image->red_mask, 0xff0000);
    const Channel g = channel_of(image->green_mask, 0x00ff00);
    const Channel b = channel_of(image->blue_mask, 0x0000ff);
    rgb.resize(size_t(width) * height * 3);
    unsigned char* out = rgb.data();
    unsigned long any = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 3) {
            const unsigned long p = XGetPixel(image, x, y);
            out[0] = channel_value(p, r);
            out[1] = channel_value(p, g);
            out[2] = channel_value(p, b);
            any |= out[0] | out[1] | out[2];
        }
    XDestroyImage(image);
    black = any == 0;
    return true;
}

}  // namespace

bool fr_screenshot_window(Display* display, Window window, int width, int height,
                          const std::string& path, std::string& error) {
    read_window_size(display, window, width, height);
    std::vector<unsigned char> rgb;
    for (int i = 0; i < kCaptures; ++i) {
        // Let the drawing requests already sent reach the server and be painted.
        XSync(display, False);
        std::this_thread::sleep_for(kSettle);
        bool black = true;
        if (!capture(display, window, width, height, rgb, black)) {
            error = "XGetImage failed";
            return false;
        }
        if (!black) return fr_write_png_rgb(path, width, height, rgb, error);
    }
    error = "screenshot is solid black after retries";
    return false;
}
