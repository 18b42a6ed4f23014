// Time from a program's start to its first drawn window: the program is started with
// DISPLAY set to `client_display` (through a delaying proxy, say), while this watcher,
// connected to the server directly ($DISPLAY), looks every 2 ms for a viewable top-level
// window whose name contains `name` and whose top 60 rows hold a pixel of another colour
// than its corner: the first text or line drawn into it.
//
// usage: first_frame CLIENT_DISPLAY NAME TIMEOUT_S -- COMMAND [ARGS...]
//   Prints the milliseconds, or "timeout"; the program is killed afterwards.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }

Window find_named(Display* d, Window w, const char* name) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* got = nullptr;
        if (XFetchName(d, kids[i], &got) && got) {
            if (std::strstr(got, name)) found = kids[i];
            XFree(got);
        }
        if (!found) found = find_named(d, kids[i], name);
    }
    if (kids) XFree(kids);
    return found;
}

bool drawn(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    const int width = a.width < 900 ? a.width : 900, height = a.height < 60 ? a.height : 60;
    XImage* img = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img) return false;
    const unsigned long corner = XGetPixel(img, 0, 0);
    bool other = false;
    for (int y = 0; y < height && !other; ++y)
        for (int x = 0; x < width && !other; ++x) other = XGetPixel(img, x, y) != corner;
    XDestroyImage(img);
    return other;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fputs("usage: first_frame CLIENT_DISPLAY NAME TIMEOUT_S -- COMMAND [ARGS...]\n",
                   stderr);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("first_frame: cannot open the watching display\n", stderr);
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const double timeout = std::atof(argv[3]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", argv[1], 1);
        execvp(argv[5], argv + 5);
        _exit(127);
    }
    for (;;) {
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s > timeout) {
            std::puts("timeout");
            break;
        }
        Window w = find_named(d, DefaultRootWindow(d), argv[2]);
        if (w && drawn(d, w)) {
            std::printf("%.0f\n", s * 1000);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
}
