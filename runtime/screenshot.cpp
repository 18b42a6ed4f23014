// Window capture through XGetImage, with retries while the window is still black.
#include "runtime/screenshot.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/png_writer.h"
#include "toolkit/base/x_error_trap.h"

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

inline unsigned long channel_index(unsigned long pixel, const Channel& c) {
    return (pixel & c.mask) >> c.shift;
}

inline unsigned char channel_value(unsigned long pixel, const Channel& c) {
    unsigned long v = channel_index(pixel, c);
    return c.max == 255 ? v : (v * 255 + c.max / 2) / c.max;
}

// The window as the capture needs it: its size, and the visual and colormap its pixel
// values mean something in (null and 0 when its attributes cannot be read).
struct Target {
    int width, height;
    Visual* visual = nullptr;
    Colormap colormap = 0;
};

void read_window(Display* display, Window window, Target& t) {
    xf::XErrorTrap trap(display);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return;
    t.width = a.width;
    t.height = a.height;
    t.visual = a.visual;
    t.colormap = a.colormap;
}

// How pixel values become 8-bit RGB. On TrueColor visuals a value holds the channels
// themselves. On every other visual it holds indexes into the colormap, where the server
// keeps the colour: the whole value on indexed visuals (PseudoColor, StaticColor, the
// grey ones), one index per channel on DirectColor. Those colours come from the colormap
// once per capture, in one request.
struct PixelFormat {
    Channel r, g, b;
    bool split = true;                 // the value is cut into channels first
    std::vector<unsigned char> table;  // colormap colours, 3 bytes per index; empty: none
};

// Reads the colormap's first `count` entries; a pixel for entry i is made by `pixel_of`.
template <class PixelOf>
bool read_colormap(Display* display, Colormap colormap, unsigned long count, PixelOf pixel_of,
                   std::vector<unsigned char>& table) {
    std::vector<XColor> colours(count);
    for (unsigned long i = 0; i < count; ++i) colours[i].pixel = pixel_of(i);
    xf::XErrorTrap trap(display);
    // A round trip: a bad colormap's error comes back in place of the reply.
    XQueryColors(display, colormap, colours.data(), int(count));
    if (trap.error_code) return false;
    table.resize(count * 3);
    // X widens an 8-bit channel c to c * 257, so the high byte is c again.
    for (unsigned long i = 0; i < count; ++i) {
        table[i * 3] = colours[i].red >> 8;
        table[i * 3 + 1] = colours[i].green >> 8;
        table[i * 3 + 2] = colours[i].blue >> 8;
    }
    return true;
}

PixelFormat pixel_format(Display* display, const Target& t, const XImage& image) {
    PixelFormat f;
    f.r = channel_of(image.red_mask, 0xff0000);
    f.g = channel_of(image.green_mask, 0x00ff00);
    f.b = channel_of(image.blue_mask, 0x0000ff);
    const Visual* v = t.visual;
    if (!v || v->c_class == TrueColor || v->map_entries < 1 || !t.colormap) return f;
    const unsigned long entries = static_cast<unsigned long>(v->map_entries);
    if (v->c_class == DirectColor) {
        // Entry i of each channel's map, all three in one pixel value.
        const unsigned long count = std::min(entries, std::max({f.r.max, f.g.max, f.b.max}) + 1);
        auto pixel_of = [&f](unsigned long i) {
            return std::min(i, f.r.max) << f.r.shift | std::min(i, f.g.max) << f.g.shift |
                   std::min(i, f.b.max) << f.b.shift;
        };
        read_colormap(display, t.colormap, count, pixel_of, f.table);
        return f;
    }
    f.split = false;
    if (!read_colormap(display, t.colormap, entries, [](unsigned long i) { return i; }, f.table))
        f.split = true;  // nothing to look up: the values are taken as they are
    return f;
}

// One pixel value as 8-bit RGB at out; an index beyond the colormap gives black.
inline void convert(unsigned long p, const PixelFormat& f, unsigned char* out) {
    const std::vector<unsigned char>& t = f.table;
    const std::size_t entries = t.size() / 3;
    if (t.empty()) {
        out[0] = channel_value(p, f.r);
        out[1] = channel_value(p, f.g);
        out[2] = channel_value(p, f.b);
    } else if (f.split) {
        const unsigned long i[3] = {channel_index(p, f.r), channel_index(p, f.g),
                                    channel_index(p, f.b)};
        for (int c = 0; c < 3; ++c) out[c] = i[c] < entries ? t[i[c] * 3 + c] : 0;
    } else {
        for (int c = 0; c < 3; ++c) out[c] = p < entries ? t[p * 3 + c] : 0;
    }
}

// Fills rgb with one capture; black tells whether every byte is zero.
bool capture(Display* display, Window window, const Target& t, std::vector<unsigned char>& rgb,
             bool& black) {
    const int width = t.width, height = t.height;
    if (width <= 0 || height <= 0) return false;
    XImage* image;
    {
        xf::XErrorTrap trap(display);
        image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    }
    if (!image) return false;
    const PixelFormat format = pixel_format(display, t, *image);
    rgb.resize(size_t(width) * height * 3);
    unsigned char* out = rgb.data();
    unsigned long any = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 3) {
            convert(XGetPixel(image, x, y), format, out);
            any |= out[0] | out[1] | out[2];
        }
    XDestroyImage(image);
    black = any == 0;
    return true;
}

}  // namespace

bool fr_screenshot_window(Display* display, Window window, int width, int height,
                          const std::string& path, std::string& error) {
    Target target{width, height};
    read_window(display, window, target);
    std::vector<unsigned char> rgb;
    for (int i = 0; i < kCaptures; ++i) {
        // Let the drawing requests already sent reach the server and be painted.
        XSync(display, False);
        std::this_thread::sleep_for(kSettle);
        bool black = true;
        if (!capture(display, window, target, rgb, black)) {
            error = "XGetImage failed";
            return false;
        }
        if (!black) return fr_write_png_rgb(path, target.width, target.height, rgb, error);
    }
    error = "screenshot is solid black after retries";
    return false;
}
