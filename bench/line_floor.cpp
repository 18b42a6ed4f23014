// What the least a busy sample can cost: a bare X client that, once every interval, does
// only what any monitor with loadlane's picture must do when every figure moves. It
// sends one NoOp, or it fills the band the line moves in and draws the history's 120
// points as one line two pixels wide, as the graph does. Its own CPU and the X server's
// are printed per sample, side by side.
// Usage: line_floor [SAMPLES] [INTERVAL_MS]   (default 100 samples, 100 ms)
#include <X11/Xlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t run_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    std::uint64_t ns = 0;
    in >> ns;
    return ns;
}

pid_t server_pid(Display* d) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(ConnectionNumber(d), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
    return cred.pid;
}

std::uint64_t own_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
}

// The plot of the main window: 856 x 158 pixels from (76, 106); 120 points across it.
constexpr int kLeft = 76, kTop = 106, kWidth = 856, kHeight = 158, kPoints = 120;

struct Figures {
    double process_ms, server_ms;
};

template <class Sample>
Figures measure(Display* d, pid_t server, int samples, int interval_ms, Sample sample) {
    XSync(d, False);
    const std::uint64_t p0 = own_ns(), x0 = run_ns(server);
    for (int i = 0; i < samples; ++i) {
        usleep(static_cast<useconds_t>(interval_ms) * 1000);
        sample(i);
        XFlush(d);
    }
    XSync(d, False);
    return Figures{(own_ns() - p0) / 1e6 / samples, (run_ns(server) - x0) / 1e6 / samples};
}

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int interval_ms = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("line_floor: cannot open display\n", stderr);
        return 1;
    }
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 20, 20, 960, 680, 1,
                                   BlackPixel(d, screen), WhitePixel(d, screen));
    XMapWindow(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSync(d, False);
    const pid_t server = server_pid(d);

    // A history at about 30 % that moves at every sample, as the busy fixtures give it.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 4.0);
    std::vector<double> history(kPoints, 30.0);
    std::vector<XPoint> pts(kPoints);
    auto line = [&](int) {
        history.erase(history.begin());
        history.push_back(std::clamp(30.0 + noise(rng), 0.0, 100.0));
        int low = kTop + kHeight, high = kTop;
        for (int i = 0; i < kPoints; ++i) {
            pts[i].x = static_cast<short>(kLeft + (i * kWidth + kWidth / 2) / kPoints);
            pts[i].y = static_cast<short>(kTop + kHeight - history[i] / 100.0 * kHeight);
            low = std::min<int>(low, pts[i].y);
            high = std::max<int>(high, pts[i].y);
        }
        XSetForeground(d, gc, WhitePixel(d, screen));
        XFillRectangle(d, w, gc, kLeft, low - 12, kWidth, static_cast<unsigned>(high - low + 24));
        XSetForeground(d, gc, BlackPixel(d, screen));
        XSetLineAttributes(d, gc, 2, LineSolid, CapButt, JoinMiter);
        XDrawLines(d, w, gc, pts.data(), kPoints, CoordModeOrigin);
        XSetLineAttributes(d, gc, 1, LineSolid, CapButt, JoinMiter);
    };
    auto noop = [&](int) { XNoOp(d); };

    Figures none = measure(d, server, samples, interval_ms, noop);
    Figures drawn = measure(d, server, samples, interval_ms, line);
    std::printf("per sample, %d samples %d ms apart     process ms   X server ms\n", samples,
                interval_ms);
    std::printf("one NoOp                               %10.3f   %11.3f\n", none.process_ms,
                none.server_ms);
    std::printf("band fill and the 120-point line       %10.3f   %11.3f\n", drawn.process_ms,
                drawn.server_ms);
    std::printf("the line's own cost in the X server    %10s   %11.3f\n", "",
                drawn.server_ms - none.server_ms);
    XCloseDisplay(d);
    return 0;
}
