// loadlane: shows how busy each processor core is.
#include <X11/Xlib.h>

#include <cstdio>

#include "app/app.h"
#include "runtime/service.h"

int main(int argc, char** argv) {
    XInitThreads();  // the screenshot service locks the display from its own thread
    const std::vector<std::string>& columns = fr_log_columns();
    int r = fr_options_parse(argc, argv, kAppName, kAppVersion, kAppOptionsText, {}, columns,
                             g_opts);
    if (r == kFrOptInfoPrinted) return 0;
    if (r == kFrOptError) return 2;
    g_theme = g_opts.theme;

    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fputs("loadlane: cannot open display\n", stderr);
        return 1;
    }
    XCloseDisplay(g_display);
    return 0;
}
