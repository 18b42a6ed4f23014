// Time from a program's start to its first drawn window: the program is started with
// DISPLAY set to `client_display` (through a delaying proxy, say), while this watcher,
// connected to the server directly ($DISPLAY), looks every 2 ms for a viewable window
// whose name contains `name`, one that was not there before the start, and whose top 60
// rows hold a pixel of another colour than its corner: the first text or line drawn into
// it.
//
// usage: first_frame [--hold] CLIENT_DISPLAY NAME TIMEOUT_S -- COMMAND [ARGS...]
//   Prints the milliseconds and the monotonic clock's reading at that moment in seconds
//   (the clock of `xtrace --monotonic-timestamps`), or "timeout". The program runs in a
//   process group of its own, which is killed afterwards: at once, or with --hold once
//   this watcher gets SIGTERM or SIGINT (or the program ends), so that the program can be
//   used and traced after its first frame. What the program prints on standard output goes
//   to standard error, so that this watcher's standard output holds only its result.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

volatile sig_atomic_t g_stop = 0;
void on_stop(int) {
    g_stop = 1;
}

double monotonic_s() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Until a stop signal arrives or the program ends.
void hold(pid_t pid) {
    signal(SIGTERM, on_stop);
    signal(SIGINT, on_stop);
    while (!g_stop && waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

// The windows below `w` whose name contains `name`. All of them: a toolkit may give its
// hidden leader window the same name.
void named_windows(Display* d, Window w, const char* name, std::vector<Window>& out) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
        char* got = nullptr;
        if (XFetchName(d, kids[i], &got) && got) {
            if (std::strstr(got, name)) out.push_back(kids[i]);
            XFree(got);
        }
        named_windows(d, kids[i], name, out);
    }
    if (kids) XFree(kids);
}

std::vector<Window> named_windows(Display* d, const char* name) {
    std::vector<Window> out;
    named_windows(d, DefaultRootWindow(d), name, out);
    return out;
}

// The windows of the name that are there before the program starts: those of a program
// ended just before are waited out, for a delaying link keeps a closed connection's
// windows on the server a while; any left (another instance) are not the program's.
std::vector<Window> windows_before(Display* d, const char* name) {
    std::vector<Window> w = named_windows(d, name);
    for (int i = 0; i < 2500 && !w.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        w = named_windows(d, name);
    }
    return w;
}

bool drawn_new(Display* d, const char* name, const std::vector<Window>& before) {
    for (Window w : named_windows(d, name))
        if (std::find(before.begin(), before.end(), w) == before.end() && drawn(d, w)) return true;
    return false;
}

// Ends the program's process group: TERM, and KILL to what is left of it after 3 s. A
// program whose connection went away may hang in its TERM handler (gkrellm was seen
// blocked so), and a wrapper (xtrace) may end before the program it runs.
void end_group(pid_t pid) {
    kill(-pid, SIGTERM);
    bool reaped = false;
    for (int i = 0; i < 300; ++i) {
        if (!reaped) reaped = waitpid(pid, nullptr, WNOHANG) != 0;
        if (reaped && kill(-pid, 0) != 0) return;  // the whole group has ended
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL);
    if (!reaped) waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool holding = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
    if (holding) --argc, ++argv;
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fputs(
            "usage: first_frame [--hold] CLIENT_DISPLAY NAME TIMEOUT_S -- COMMAND [ARGS...]\n",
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
    const std::vector<Window> before = windows_before(d, argv[2]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(2, 1);
        setenv("DISPLAY", argv[1], 1);
        execvp(argv[5], argv + 5);
        _exit(127);
    }
    setpgid(pid, pid);  // also here: the group exists before either goes on
    bool seen = false;
    for (;;) {
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s > timeout) {
            std::puts("timeout");
            break;
        }
        if (drawn_new(d, argv[2], before)) {
            std::printf("%.0f %.3f\n", s * 1000, monotonic_s());
            seen = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::fflush(stdout);
    if (seen && holding) hold(pid);
    end_group(pid);
    return 0;
}
