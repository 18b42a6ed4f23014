// The time of one full redraw of the main window, themed, set up as the program sets it up
// and filled with the example data. One source for both builds: the X11 program on Xvfb and
// the Windows program under wine, which bench/wine-draw-ratio runs side by side on one
// server. Plain timing, since Google Benchmark is not built for Windows.
// Usage: draw_all_timing [FRAMES] [loadlane options...]   (default 300 frames, --theme nord)
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/main_window.h"
#include "app/reports.h"
#include "runtime/service.h"
#include "runtime/styles.h"
#include "runtime/themes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median_us, mean_us;
};

template <class Frame>
Figures time_frames(int frames, Frame frame) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        auto start = Clock::now();
        frame();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    double sum = 0;
    for (double u : us) sum += u;
    std::nth_element(us.begin(), us.begin() + frames / 2, us.end());
    return {us[static_cast<std::size_t>(frames / 2)], sum / frames};
}

// The window and its widgets as main builds them, up to the first Expose, which enables
// the retained scene.
bool open_main_window(SStyle_Manager& styles) {
    g_display = XOpenDisplay(nullptr);
    if (!g_display) return false;
    int screen = DefaultScreen(g_display);
    g_background_pixel = theme_background_pixel(g_display, screen, g_theme);
    g_window = XCreateSimpleWindow(g_display, RootWindow(g_display, screen), 20, 20, 960, 680, 1,
                                   BlackPixel(g_display, screen), g_background_pixel);
    XStoreName(g_display, g_window, "loadlane - toolbench");
    XSelectInput(g_display, g_window, ExposureMask | StructureNotifyMask);
    XMapWindow(g_display, g_window);
    g_gc = DefaultGC(g_display, screen);
    XSetGraphicsExposures(g_display, g_gc, False);
    use_standard_styles(styles, g_display, g_window, screen, g_gc, g_theme);
    build_main_window(screen);
    note_window_size(960, 680);
    for (XEvent e;;) {
        XNextEvent(g_display, &e);
        if (e.type == Expose) return dispatch_event(e, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    std::vector<const char*> args = {argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    if (argc <= 2) args.insert(args.end(), {"--theme", "nord"});
    if (fr_options_parse(static_cast<int>(args.size()), args.data(), kAppName, kAppVersion,
                         kAppOptionsText, {}, fr_log_columns(), g_opts) != kFrOptContinue)
        return 2;
    g_theme = g_opts.theme;
    SStyle_Manager styles;
    if (!open_main_window(styles)) {
        std::fputs("draw_all_timing: cannot open display\n", stderr);
        return 1;
    }
    // The same content on every platform: graph, table and texts filled; then warm caches.
    run_example();
    time_frames(30, draw_all);
    Figures alone = time_frames(frames, draw_all);
    // With the server's share: on X11 the requests are only queued by draw_all.
    Figures synced = time_frames(frames, [] {
        draw_all();
        XSync(g_display, False);
    });
    std::printf("draw_all_us median %.1f mean %.1f frames %d\n", alone.median_us, alone.mean_us,
                frames);
    std::printf("draw_all_sync_us median %.1f mean %.1f frames %d\n", synced.median_us,
                synced.mean_us, frames);
    XCloseDisplay(g_display);
    return 0;
}
