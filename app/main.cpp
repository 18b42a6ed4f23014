// loadlane: shows how busy each processor core is.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <vector>

#include "app/app.h"
#include "app/desktop_properties.h"
#include "app/main_window.h"
#include "app/sampler.h"
#include "runtime/console.h"
#include "runtime/platform.h"
#include "runtime/service.h"
#include "runtime/styles.h"
#include "runtime/themes.h"
#include "toolkit/base/reply_batch.h"
#include "toolkit/frame_compositor.h"

namespace {

constexpr const char* kWindowTitle = "loadlane - toolbench";
constexpr long kEventMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | ExposureMask | StructureNotifyMask;
constexpr int kDefaultWidth = 960, kDefaultHeight = 680;

struct Geometry {
    int x, y, width, height;
};

Geometry window_geometry(int screen) {
    if (g_opts.fullscreen)
        return {0, 0, DisplayWidth(g_display, screen) - 2, DisplayHeight(g_display, screen) - 2};
    return {20, 20, g_opts.width ? g_opts.width : kDefaultWidth,
            g_opts.height ? g_opts.height : kDefaultHeight};
}

DesktopWindow desktop_window(const Geometry& g) {
    DesktopWindow w;
    w.title = kWindowTitle;
    w.x = g.x;
    w.y = g.y;
    w.width = g.width;
    w.height = g.height;
    w.user_size = !g_opts.fullscreen && g_opts.width != 0;
    w.fullscreen = g_opts.fullscreen;
    return w;
}

// Events first, all of them; then a wait of one interval, and a sample only when it
// passed without input. A sample's frame ends with XFlush, which has just read whatever
// the server had sent: right after a sample the queue is asked as it stands, and the
// wait's select() sees anything that came since, so the socket is not read twice.
void run_event_loop(Atom wm_delete) {
    bool sampled = false;
    for (;;) {
        const int queued = sampled ? XEventsQueued(g_display, QueuedAlready) : XPending(g_display);
        sampled = false;
        if (queued) {
            XEvent event;
            XNextEvent(g_display, &event);
            if (!dispatch_event(event, wm_delete)) return;
            continue;
        }
        WaitTime wait = split_interval(interval_seconds());
        if (fr_wait_display(g_display, wait.seconds, wait.microseconds) == kFrWaitTimeout) {
            tick();
            sampled = true;
        }
    }
}

// What start-up needs from the server, asked together and waited for once: over a network
// each answer waited for alone would cost a round trip. The atoms of the window's
// properties, the styles' font, the keyboard's mappings (so that no key press waits), and
// the frames' pixmap, checked with the rest.
DesktopAtoms ask_what_start_up_needs(const Geometry& g) {
    std::vector<Atom> atoms(static_cast<std::size_t>(desktop_atom_count()));
    xf::batch_begin(g_display);
    xf::batch_intern_atoms(desktop_atom_names(), desktop_atom_count(), atoms.data());
    xf::batch_load_font(fr_standard_style_font());
    xf::batch_keyboard();
    xf::frame_make_pixmap(g_display, g_window, g.width, g.height);
    xf::batch_end();
    return desktop_atoms_of(atoms.data());
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();  // the screenshot service locks the display from its own thread
    const std::vector<std::string>& columns = fr_log_columns();
    int r = fr_options_parse(argc, argv, kAppName, kAppVersion, kAppOptionsText, {}, columns,
                             g_opts);
    if (r == kFrOptInfoPrinted) return 0;
    if (r == kFrOptError) return 2;
    g_theme = g_opts.theme;
    fr_console_init(kAppName);  // frames and reports never wait for a slow reader

    install_x_error_reporter();
    xf::prefer_core_keyboard();
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fputs("loadlane: cannot open display\n", stderr);
        return 1;
    }
    int screen = DefaultScreen(g_display);
    g_background_pixel = theme_background_pixel(g_display, screen, g_theme);
    Geometry g = window_geometry(screen);
    g_window = XCreateSimpleWindow(g_display, RootWindow(g_display, screen), g.x, g.y,
                                   static_cast<unsigned>(g.width), static_cast<unsigned>(g.height),
                                   1, BlackPixel(g_display, screen), g_background_pixel);
    fr_start_common(g_display, g_window);
    XStoreName(g_display, g_window, kWindowTitle);
    XSelectInput(g_display, g_window, kEventMask);
    const DesktopAtoms atoms = ask_what_start_up_needs(g);
    Atom wm_delete = atoms.wm_delete_window;
    XSetWMProtocols(g_display, g_window, &wm_delete, 1);
    set_desktop_properties(g_display, g_window, atoms, desktop_window(g));
    XMapWindow(g_display, g_window);
    g_gc = DefaultGC(g_display, screen);
    // Frames reach the window by copies from pixmaps; their NoExpose events would only
    // wake the loop and postpone the next sample.
    XSetGraphicsExposures(g_display, g_gc, False);

    SStyle_Manager styles;
    use_standard_styles(styles, g_display, g_window, screen, g_gc, g_theme);

    build_main_window(screen);
    note_window_size(g.width, g.height);
    do_track();
    run_event_loop(wm_delete);

    XCloseDisplay(g_display);
    g_display = nullptr;
    return fr_exit_status(0);
}
