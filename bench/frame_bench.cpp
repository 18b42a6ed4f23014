// What one sample and one pointer motion (over the graph, and over the buttons, where it
// changes nothing drawn) cost the program and the X server: the main window built as the
// program builds it, on the benchmark's X server, flat and themed.
// Besides the program's own time, each benchmark reports the X server's CPU per frame
// (read from the server's schedstat, found through the connection's peer credentials),
// the requests and the bytes sent, the cards' read-backs and the wakeups (round trips the
// program blocked on) per frame, and the misses of the font, colour, text-width and card
// caches per 100 steady-state frames: 0 but for texts never measured before, such as the
// lines that carry the sample count.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/main_window.h"
#include "app/sampler.h"
#include "runtime/proc_stat.h"
#include "ratio_reporter.h"
#include "runtime/styles.h"
#include "runtime/themes.h"
#include "tests/support/moving_stat.h"
#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/card_compositing.h"

// Last: it defines min and max as macros. XESetBeforeFlush is declared there.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// --- The X server's CPU time ---------------------------------------------------------------
pid_t server_pid(Display* d) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(ConnectionNumber(d), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
    return cred.pid;
}

// Nanoseconds the process has run, all threads; 0 when it cannot be read.
std::uint64_t run_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    std::uint64_t ns = 0;
    in >> ns;
    return ns;
}

// --- Bytes sent to the server -------------------------------------------------------------
// Xlib hands every buffer it writes to the connection to the extensions' before-flush
// hooks; a pseudo-extension of our own counts them.
std::uint64_t& bytes_sent() {
    static std::uint64_t n = 0;
    return n;
}

void count_sent(Display*, XExtCodes*, const char*, long length) {
    bytes_sent() += static_cast<std::uint64_t>(length);
}

void count_bytes_sent(Display* d) {
    if (XExtCodes* codes = XAddExtension(d)) XESetBeforeFlush(d, codes->extension, count_sent);
}

// --- The program's window, set up once per configuration -----------------------------------
struct Program {
    Display* display = nullptr;
    pid_t server = 0;
    SStyle_Manager styles;
};

Program& program() {
    static Program p;
    return p;
}

// Opens the display and builds the window as main does, with or without a theme.
bool open_program(const char* theme_key) {
    Program& p = program();
    if (!p.display) {
        p.display = XOpenDisplay(nullptr);
        if (!p.display) return false;
        p.server = server_pid(p.display);
        count_bytes_sent(p.display);
        install_x_error_reporter();
    }
    Display* d = p.display;
    const FrTheme* theme = theme_key ? fr_theme_find(theme_key) : nullptr;
    fr_theme_active_ref() = theme;
    xf::design_ref() = xf::DesignTokens{};
    fr_apply_design(theme);
    g_theme = theme;
    int screen = DefaultScreen(d);
    g_display = d;
    g_background_pixel = theme_background_pixel(d, screen, theme);
    g_window = XCreateSimpleWindow(d, RootWindow(d, screen), 20, 20, 960, 680, 1,
                                   BlackPixel(d, screen), g_background_pixel);
    XSelectInput(d, g_window, ExposureMask | StructureNotifyMask);
    XMapWindow(d, g_window);
    g_gc = DefaultGC(d, screen);
    XSetGraphicsExposures(d, g_gc, False);
    p.styles = SStyle_Manager{};
    use_standard_styles(p.styles, d, g_window, screen, g_gc, theme);
    build_main_window(screen);
    note_window_size(960, 680);
    for (XEvent e;;) {  // the first Expose enables the retained scene, as in the program
        XNextEvent(d, &e);
        if (e.type == Expose) {
            dispatch_event(e, 0);
            break;
        }
    }
    return true;
}

void close_program() {
    XDestroyWindow(g_display, g_window);
    XSync(g_display, True);
    g_window = 0;
}

// Frames go to /dev/null while a benchmark runs.
struct QuietStdout {
    int saved;
    QuietStdout() {
        std::fflush(stdout);
        saved = ::dup(1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
};

struct Misses {
    std::uint32_t font, color, text, card;
    static Misses now() {
        return Misses{xf::font_cache_misses(), xf::color_cache_misses(), xf::text_cache_misses(),
                      xf::cache_misses()};
    }
};

// Times the process blocked and woke again: each round trip to the server is one.
long voluntary_switches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// Runs `frame` per iteration after a warm-up, and reports the server's CPU, the requests,
// the wakeups (blocking round trips) and the cache misses per frame.
template <class Frame>
void run_frames(benchmark::State& state, const char* theme, Frame frame) {
    if (!open_program(theme)) {
        state.SkipWithError("no X display");
        return;
    }
    Program& p = program();
    QuietStdout quiet;
    do_track();
    for (int i = 0; i < 130; ++i) frame(i);  // past the graph's 120 points: steady state
    XSync(p.display, False);
    Misses m0 = Misses::now();
    std::uint64_t x0 = run_ns(p.server);
    unsigned long req0 = NextRequest(p.display);
    std::uint64_t bytes0 = bytes_sent();
    std::uint32_t reads0 = xf::card_read_backs();
    long wake0 = voluntary_switches();
    int i = 0;
    for (auto _ : state) frame(i++);
    long wake1 = voluntary_switches();
    XSync(p.display, False);
    const double bytes = static_cast<double>(bytes_sent() - bytes0);
    double n = static_cast<double>(state.iterations());
    Misses m1 = Misses::now();
    state.counters["server_ms"] = (run_ns(p.server) - x0) / 1e6 / n;
    state.counters["requests"] = (NextRequest(p.display) - req0) / n;
    state.counters["bytes"] = bytes / n;
    state.counters["wakeups"] = (wake1 - wake0) / n;
    state.counters["read_backs"] = (xf::card_read_backs() - reads0) / n;
    state.counters["font_miss/100"] = (m1.font - m0.font) * 100 / n;
    state.counters["color_miss/100"] = (m1.color - m0.color) * 100 / n;
    state.counters["text_miss/100"] = (m1.text - m0.text) * 100 / n;
    state.counters["card_miss/100"] = (m1.card - m0.card) * 100 / n;
    close_program();
}

// One sample: read /proc/stat, print the frame, record, refresh the views, redraw.
void sample(int) {
    tick();
}

// A pointer motion to (x, y), dispatched the way the event loop handles it.
void move_to(int x, int y) {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = g_display;
    e.xmotion.window = g_window;
    e.xmotion.x = x;
    e.xmotion.y = y;
    dispatch_event(e, 0);
}

// One pointer motion over the graph: the crosshair moves, so a frame follows.
void motion(int i) {
    move_to(60 + (i * 37) % 860, 130 + (i * 53) % 150);
}

// One pointer motion over the buttons, which changes nothing drawn: no frame follows.
void still_motion(int i) {
    move_to(200 + (i * 37) % 500, 550 + i % 20);
}

void BM_sample_flat(benchmark::State& state) {
    run_frames(state, nullptr, sample);
}
void BM_sample_themed(benchmark::State& state) {
    run_frames(state, "nord", sample);
}
void BM_motion_themed(benchmark::State& state) {
    run_frames(state, "nord", motion);
}
BENCHMARK(BM_sample_flat)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_sample_themed)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_motion_themed)->Unit(benchmark::kMicrosecond)->MinTime(1);
void BM_still_motion_themed(benchmark::State& state) {
    run_frames(state, "nord", still_motion);
}
BENCHMARK(BM_still_motion_themed)->Unit(benchmark::kMicrosecond)->MinTime(1);

// A busy machine: the sampler reads a fixture of `cores` cores at about 30 % whose every
// figure moves from one sample to the next, so the whole line and the table's cells are
// drawn again each time. Each frame rewrites the fixture first (a few microseconds of
// the time reported, the same for every build).
void BM_busy_sample(benchmark::State& state, const char* theme, int cores) {
    char dir[] = "/dev/shm/loadlane-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no scratch directory in /dev/shm");
        return;
    }
    const std::string path = std::string(dir) + "/stat";
    testsupport::MovingStat stat(cores, 0.3);
    auto rewrite = [&] {
        std::ofstream(path, std::ios::trunc) << stat.text();
        stat.step();
    };
    rewrite();
    const char* saved = fr_stat_path();
    fr_stat_path() = path.c_str();
    run_frames(state, theme, [&](int) {
        rewrite();
        tick();
    });
    fr_stat_path() = saved;
    ::unlink(path.c_str());
    ::rmdir(dir);
}
BENCHMARK_CAPTURE(BM_busy_sample, flat_16_cores, nullptr, 16)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1);
BENCHMARK_CAPTURE(BM_busy_sample, nord_16_cores, "nord", 16)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1);
BENCHMARK_CAPTURE(BM_busy_sample, flat_256_cores, nullptr, 256)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1);
BENCHMARK_CAPTURE(BM_busy_sample, nord_256_cores, "nord", 256)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1);

// The floor every monitor pays once per sample.
void BM_read_proc_stat(benchmark::State& state) {
    FrCpuReading reading;
    for (auto _ : state) benchmark::DoNotOptimize(read_stat(reading));
}
BENCHMARK(BM_read_proc_stat)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::run_with_ratios(
        argc, argv,
        {{"flat sample / one read of /proc/stat", "BM_sample_flat", "BM_read_proc_stat", 0},
         {"themed sample / one read of /proc/stat", "BM_sample_themed", "BM_read_proc_stat", 0},
         {"themed motion / one read of /proc/stat", "BM_motion_themed", "BM_read_proc_stat", 0}});
}
