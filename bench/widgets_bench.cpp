// One draw of each of the main window's widgets (its table), at the window's sizes and with the
// content they hold after 130 samples of eight cores, flat and with the theme "nord".
// Each iteration is one draw, and every sixteenth waits for the X server (XSync), so that
// the real time includes the server's work while the CPU time is the program's own; the
// share of that round trip, measured alone, is taken off both. After the table come the
// sums over the widgets and their ratios. Runs under with-xvfb. --fixed_iterations=N runs
// every benchmark exactly N times, which gives an instruction profiler a repeatable amount
// of work.

// clang-format off
#include <benchmark/benchmark.h>  // before any X header: X.h defines None
// clang-format on

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/app.h"
#include "app/main_window.h"
#include "app/sampler.h"
#include "runtime/styles.h"
#include "runtime/themes.h"
#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/gtk_button.h"
#include "toolkit/gtk_entry.h"
#include "toolkit/gtk_label.h"
#include "toolkit/t_list_view.h"
#include "toolkit/x_graph.h"

namespace {

struct Config {
    const char* name;
    const char* theme;  // null: no theme, flat drawing
};
constexpr Config kConfigs[] = {{"flat", nullptr}, {"nord", "nord"}};

// The window's widgets, in the order of the full redraw.
constexpr std::size_t kWidgetCount = std::size(kWindowWidgets);

void draw_widget(std::size_t w) {
    std::visit([](auto slot) { (*slot)->draw(); }, kWindowWidgets[w].slot);
}

constexpr int kCores = 8;
constexpr int kSamples = 130;  // more than the graph's 120 points

// --- The window, built as the program builds it -------------------------------------------
Display* display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

// The configuration whose widgets exist now; -1 before the first.
int& current_config() {
    static int c = -1;
    return c;
}

void wait_for_expose(Display* d, Window w) {
    XEvent e;
    do XWindowEvent(d, w, ExposureMask, &e);
    while (e.type != Expose);
}

// Deterministic load: each core a sine of its own phase.
void record_samples() {
    reset_stats();
    g_ncpu = kCores;
    g_live = true;
    for (int s = 0; s < kSamples; ++s) {
        double p[kCores];
        for (int i = 0; i < kCores; ++i) p[i] = 50 + 45 * std::sin(0.1 * s + i);
        record_sample(p, kCores, mean_percent(p, kCores));
    }
}

// A fresh window and fresh widgets for configuration c; the previous ones are left alone.
void build(int c) {
    Display* d = display();
    int screen = DefaultScreen(d);
    const FrTheme* theme = kConfigs[c].theme ? fr_theme_find(kConfigs[c].theme) : nullptr;
    fr_theme_active_ref() = theme;
    xf::design_ref() = xf::DesignTokens{};
    fr_apply_design(theme);
    g_theme = theme;
    g_display = d;
    // The window's background is the theme's, as in the program: cards blend over it.
    g_background_pixel =
        theme ? xf::alloc_color_cached(d, screen, theme->bg.r, theme->bg.g, theme->bg.b)
              : WhitePixel(d, screen);
    g_window = XCreateSimpleWindow(d, RootWindow(d, screen), 20, 20, 960, 680, 1,
                                   BlackPixel(d, screen), g_background_pixel);
    XSelectInput(d, g_window, ExposureMask);
    XMapWindow(d, g_window);
    wait_for_expose(d, g_window);
    g_gc = DefaultGC(d, screen);
    static SStyle_Manager styles[std::size(kConfigs)];
    SStyle_Manager& s = styles[c];
    s = SStyle_Manager{};
    use_standard_styles(s, d, g_window, screen, g_gc, theme);
    build_main_window(screen);
    record_samples();
    set_status_text("watching live...");
    set_info_label();
    refresh_view();
    for (std::size_t w = 0; w < kWidgetCount; ++w) draw_widget(w);  // fills the caches
    XSync(d, False);
    current_config() = c;
}

bool ready(benchmark::State& state, int c) {
    if (!display()) {
        state.SkipWithError("no X display (run under with-xvfb)");
        return false;
    }
    if (current_config() != c) build(c);
    return true;
}

// --- Benchmarks ---------------------------------------------------------------------------
// The server is waited for after every kBatch-th iteration: its work counts in the real
// time, and one round trip is spread over kBatch iterations instead of burdening each.
constexpr int kBatch = 16;

template <class Draw>
void run_batched(benchmark::State& state, Draw draw) {
    int n = 0;
    for (auto _ : state) {
        draw();
        if (++n % kBatch == 0) XSync(display(), False);
    }
    XSync(display(), False);
}

void bench_draw(benchmark::State& state, int c, int w) {
    if (ready(state, c)) run_batched(state, [w] { draw_widget(std::size_t(w)); });
}

// Kept out of line so that an instruction profiler can collect exactly these frames
// (valgrind --tool=callgrind --toggle-collect='*::draw_every_widget()').
[[gnu::noinline]] void draw_every_widget() {
    for (std::size_t w = 0; w < kWidgetCount; ++w) draw_widget(w);
}

void bench_draw_every_widget(benchmark::State& state, int c) {
    if (ready(state, c)) run_batched(state, draw_every_widget);
}

void bench_round_trip(benchmark::State& state) {
    if (!display()) {
        state.SkipWithError("no X display (run under with-xvfb)");
        return;
    }
    for (auto _ : state) XSync(display(), False);
}

std::string draw_name(int c, int w) {
    return std::string(kConfigs[c].name) + "/" + kWindowWidgets[w].name;
}
std::string every_name(int c) { return std::string(kConfigs[c].name) + "/every widget"; }
const char* kRoundTrip = "XSync round trip";

// --- Report -------------------------------------------------------------------------------
// The console table, then per widget and summed over them all: CPU and real time, each
// less its share of a round trip, so that the figures are the draws alone.
class SumReporter : public benchmark::ConsoleReporter {
  public:
    struct Times {
        double cpu_us = 0, real_us = 0;
    };
    // With repetitions the median stands for the benchmark, else its one run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || (r.run_type != Run::RT_Iteration && !median)) continue;
            times_[r.run_name.function_name] = Times{to_us(r.GetAdjustedCPUTime(), r.time_unit),
                                                     to_us(r.GetAdjustedRealTime(), r.time_unit)};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_sums() const {
        const Times* rt = find(kRoundTrip);
        if (!rt) return;
        const Times share{rt->cpu_us / kBatch, rt->real_us / kBatch};
        std::printf("\nus per draw, less 1/%d of a round trip (cpu %.2f, real %.2f)\n", kBatch,
                    rt->cpu_us, rt->real_us);
        std::printf("%-18s %10s %10s %10s %10s\n", "", "flat cpu", "flat real", "nord cpu",
                    "nord real");
        Times sum[std::size(kConfigs)];
        for (int w = 0; w < static_cast<int>(kWidgetCount); ++w) {
            std::printf("%-18s", kWindowWidgets[w].name);
            for (int c = 0; c < static_cast<int>(std::size(kConfigs)); ++c) {
                const Times* t = find(draw_name(c, w));
                print(t ? net(*t, share) : Times{-1, -1});
                if (t) sum[c] = add(sum[c], net(*t, share));
            }
            std::printf("\n");
        }
        std::printf("%-18s", "sum of the widgets");
        for (const Times& t : sum) print(t);
        std::printf("\n%-18s", "all in a row");
        for (int c = 0; c < static_cast<int>(std::size(kConfigs)); ++c) {
            const Times* t = find(every_name(c));
            print(t ? net(*t, share) : Times{-1, -1});
        }
        std::printf("\n\n%-44s %10s\n", "ratio (themed / flat)", "value");
        std::printf("%-44s %10.3f\n", "sum of the widgets, cpu", sum[1].cpu_us / sum[0].cpu_us);
        std::printf("%-44s %10.3f\n", "sum of the widgets, real", sum[1].real_us / sum[0].real_us);
    }

  private:
    // By the name as registered, without the suffixes of the run's settings.
    const Times* find(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? nullptr : &it->second;
    }
    static double to_us(double t, benchmark::TimeUnit unit) {
        return t * 1e6 / benchmark::GetTimeUnitMultiplier(unit);
    }
    static Times net(const Times& t, const Times& less) {
        return Times{t.cpu_us - less.cpu_us, t.real_us - less.real_us};
    }
    static Times add(const Times& a, const Times& b) {
        return Times{a.cpu_us + b.cpu_us, a.real_us + b.real_us};
    }
    static void print(const Times& t) { std::printf(" %10.2f %10.2f", t.cpu_us, t.real_us); }
    std::map<std::string, Times> times_;
};

// Removes --fixed_iterations=N from the arguments; 0 when it is not there.
long take_fixed_iterations(int& argc, char** argv) {
    const char* flag = "--fixed_iterations=";
    long n = 0;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            n = std::strtol(argv[i] + std::strlen(flag), nullptr, 10);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    long fixed = take_fixed_iterations(argc, argv);
    auto setup = [fixed](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMicrosecond)->UseRealTime();
        if (fixed > 0) b->Iterations(fixed);
    };
    setup(benchmark::RegisterBenchmark(kRoundTrip, bench_round_trip));
    for (int c = 0; c < static_cast<int>(std::size(kConfigs)); ++c) {
        for (int w = 0; w < static_cast<int>(kWidgetCount); ++w)
            setup(benchmark::RegisterBenchmark(draw_name(c, w).c_str(), bench_draw, c, w));
        setup(benchmark::RegisterBenchmark(every_name(c).c_str(), bench_draw_every_widget, c));
    }

    benchmark::Initialize(&argc, argv);
    SumReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_sums();
    benchmark::Shutdown();
    return 0;
}
