// The time of one XFillRectangle through a checkerboard clip mask, whose every pixel is a run of
// its own: the cost of turning a mask's runs into a clip region. Plain timing, as
// draw_all_timing; built in the Windows tree and run under wine.
// Usage: clip_mask_timing [SIDE...]   (default 128 256 512; each mask is SIDE x SIDE)
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The median of a few fills, or the one fill when a fill takes longer than a second.
double fill_ms(Display* dpy, Pixmap pix, GC gc, int side) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        XFillRectangle(dpy, pix, gc, 0, 0, side, side);
        XSync(dpy, False);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (ms.back() > 1000) break;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sides;
    for (int i = 1; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
    if (sides.empty()) sides = {128, 256, 512};
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "clip_mask_timing: cannot open display\n");
        return 1;
    }
    Window root = DefaultRootWindow(dpy);
    for (int side : sides) {
        if (side <= 0 || side > 4096) continue;
        int stride = (side + 7) / 8;
        std::vector<char> bits(static_cast<std::size_t>(stride) * side);
        for (int y = 0; y < side; ++y)
            for (int x = y % 2; x < side; x += 2)
                bits[std::size_t(y) * stride + x / 8] |= char(1 << (x % 8));
        Pixmap mask = XCreateBitmapFromData(dpy, root, bits.data(), side, side);
        Pixmap pix = XCreatePixmap(dpy, root, side, side, DefaultDepth(dpy, 0));
        GC gc = XCreateGC(dpy, pix, 0, nullptr);
        XSetClipMask(dpy, gc, mask);
        std::printf("checkerboard %4d x %-4d %7ld runs  %10.1f ms\n", side, side,
                    long(side) * side / 2, fill_ms(dpy, pix, gc, side));
        std::fflush(stdout);
        XFreeGC(dpy, gc);
        XFreePixmap(dpy, pix);
        XFreePixmap(dpy, mask);
    }
    XCloseDisplay(dpy);
    return 0;
}
