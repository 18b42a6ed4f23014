// Process-wide state of the loadlane program, and its answer to stray X errors.
#include "app/app.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "runtime/styles.h"
#include "runtime/themes.h"
#include "toolkit/base/caches.h"

// Keeps the X connection, window, GC, theme and style registry as plain globals and turns X errors
// into single report lines. Only g_styles is assigned here, by use_standard_styles; main fills the
// others in as it starts up. The error path shares one locked set, which decides whether
// x_error_line's text is printed.
Display* g_display = nullptr;
Window g_window = 0;
GC g_gc = nullptr;
SStyle_Manager* g_styles = nullptr;
const FrTheme* g_theme = nullptr;
unsigned long g_background_pixel = 0;

unsigned long theme_background_pixel(Display* display, int screen, const FrTheme* theme) {
    if (theme) {
        XColor c{};
        // X channels have 16 bits: times 257 repeats the byte, so 0x30 becomes 0x3030 and 255
        // becomes 65535, full intensity.
        c.red = static_cast<unsigned short>(theme->bg.r * 257);
        c.green = static_cast<unsigned short>(theme->bg.g * 257);
        c.blue = static_cast<unsigned short>(theme->bg.b * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        // XAllocColor waits for the server, so it runs only when the first call returns false.
        if (xf::true_color_pixel(display, screen, c.red, c.green, c.blue, c.pixel) ||
            XAllocColor(display, DefaultColormap(display, screen), &c))
            return c.pixel;
    }
    return WhitePixel(display, screen);
}

void use_standard_styles(SStyle_Manager& styles, Display* display, Window window, int screen,
                         GC gc, const FrTheme* theme) {
    styles.display = display;
    styles.window = window;
    styles.screen = screen;
    styles.gc = gc;
    styles.current = 0;
    fr_add_standard_styles(styles, theme);
    // Only the address is kept, so the caller's object must outlive every use of g_styles.
    g_styles = &styles;
}

namespace {

// Errors can reach the handler from the service thread too (the screenshot).
struct ErrorsSeen {
    std::mutex mu;
    std::set<std::pair<int, int>> kinds;  // (error code, request code)
};

ErrorsSeen& errors_seen() {
    static ErrorsSeen e;
    return e;
}

int report_x_error(Display* display, XErrorEvent* error) {
    ErrorsSeen& seen = errors_seen();
    std::lock_guard<std::mutex> lock(seen.mu);
    // insert reports true only for a new pair, so a repeated error prints nothing.
    if (seen.kinds.insert({error->error_code, error->request_code}).second) {
        std::fputs(x_error_line(display, *error).c_str(), stderr);
        std::fflush(stderr);
    }
    return 0;
}

}  // namespace

std::string x_error_line(Display* display, const XErrorEvent& error) {
    char text[256] = "";
    XGetErrorText(display, error.error_code, text, sizeof text);  // local lookup, no request
    char line[400];
    // At most 255 characters of text and a three-digit request code fit in 400 bytes.
    std::snprintf(line, sizeof line, "loadlane: X error ignored: %s (request %d)\n", text,
                  error.request_code);
    return line;
}

void install_x_error_reporter() { XSetErrorHandler(report_x_error); }
