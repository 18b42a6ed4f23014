// Toolkit costs: rendering the main window's cards per image pixel, compositing a cached
// card on the X server against a plain XPutImage of the same size, and cache hits against
// the uncached Xlib calls. The X benchmarks need a server (run under with-xvfb).

// clang-format off
#include "ratio_reporter.h"  // before any X header: X.h defines None
// clang-format on

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/card_cache.h"
#include "toolkit/card_render.h"
#include "toolkit/cards.h"
#include "toolkit/primitives.h"

namespace {

// The cards the main window draws, with the default tokens and a github-dark-like style.
struct CardSize {
    const char* what;
    int w, h, radius;
    double strength;
};
constexpr CardSize kCards[] = {
    // what                w    h   radius strength
    {"graph shell", 920, 190, 18, 1.0},
    {"button", 100, 34, 8, 1.0},
    {"entry", 60, 34, 8, 0.5},
    {"header cell", 120, 20, 8, 1.0},
};

xf::CardSpec card_for(const CardSize& c) {
    const Srgb base{22, 27, 34};
    const xf::DesignTokens& t = xf::design_ref();
    return xf::card_key(c.w, c.h, c.radius, xf::lighten(base, t.tint), xf::darken(base, t.shade),
                        Srgb{48, 54, 61}, c.strength, nullptr);
}

void BM_render_card_rgba(benchmark::State& state) {
    const CardSize& c = kCards[state.range(0)];
    xf::CardSpec card = card_for(c);
    int w = 0, h = 0;
    for (auto _ : state) benchmark::DoNotOptimize(xf::render_card_rgba(card, w, h));
    state.SetLabel(std::string(c.what) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    // Time per image pixel, the shadow margin included.
    state.counters["per_px"] = benchmark::Counter(
        static_cast<double>(w) * h,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_render_card_rgba)->DenseRange(0, 3);

// --- On the X server ---------------------------------------------------------------------

struct XFixture {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    GC gc = nullptr;
    XFixture() {
        if (!display) return;
        int s = DefaultScreen(display);
        window =
            XCreateSimpleWindow(display, RootWindow(display, s), 0, 0, 1000, 300, 0, 0, 0x1a1f26);
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        XEvent ev;
        do XWindowEvent(display, window, StructureNotifyMask, &ev);
        while (ev.type != MapNotify);
        gc = XCreateGC(display, window, 0, nullptr);
    }
};

XFixture& x_fixture() {
    static XFixture f;
    return f;
}

bool have_display(benchmark::State& state) {
    if (x_fixture().display) return true;
    state.SkipWithError("no X display (run under with-xvfb)");
    return false;
}

void BM_draw_card_hit_920x190(benchmark::State& state) {
    if (!have_display(state)) return;
    XFixture& x = x_fixture();
    const CardSize& c = kCards[0];
    xf::CardSpec card = card_for(c);
    xf::draw_card(x.display, x.window, x.gc, 40, 40, 40 + c.w, 40 + c.h, c.radius, card.top,
                  card.bottom, card.border, c.strength, nullptr);  // fills the cache
    for (auto _ : state) {
        xf::draw_card(x.display, x.window, x.gc, 40, 40, 40 + c.w, 40 + c.h, c.radius, card.top,
                      card.bottom, card.border, c.strength, nullptr);
        XSync(x.display, False);
    }
}
BENCHMARK(BM_draw_card_hit_920x190)->UseRealTime();

// The floor of compositing: putting an image of the card's full size (margin included).
void BM_xputimage_968x238(benchmark::State& state) {
    if (!have_display(state)) return;
    XFixture& x = x_fixture();
    int s = DefaultScreen(x.display);
    std::vector<std::uint32_t> pixels(968 * 238, 0x202830);
    XImage* img = XCreateImage(x.display, DefaultVisual(x.display, s),
                               static_cast<unsigned>(DefaultDepth(x.display, s)), ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), 968, 238, 32, 0);
    for (auto _ : state) {
        XPutImage(x.display, x.window, x.gc, img, 0, 0, 16, 16, 968, 238);
        XSync(x.display, False);
    }
    img->data = nullptr;
    XDestroyImage(img);
}
BENCHMARK(BM_xputimage_968x238)->UseRealTime();

const std::string kText = "Show example data";

void BM_text_width_cached_hit(benchmark::State& state) {
    if (!have_display(state)) return;
    XFontStruct* font = xf::load_font_cached(x_fixture().display, "fixed");
    xf::text_width_cached(font, kText);
    for (auto _ : state) benchmark::DoNotOptimize(xf::text_width_cached(font, kText));
}
BENCHMARK(BM_text_width_cached_hit);

void BM_XTextWidth(benchmark::State& state) {
    if (!have_display(state)) return;
    XFontStruct* font = xf::load_font_cached(x_fixture().display, "fixed");
    for (auto _ : state)
        benchmark::DoNotOptimize(XTextWidth(font, kText.data(), static_cast<int>(kText.size())));
}
BENCHMARK(BM_XTextWidth);

void BM_alloc_color_cached_hit(benchmark::State& state) {
    if (!have_display(state)) return;
    Display* d = x_fixture().display;
    xf::alloc_color_cached(d, DefaultScreen(d), 48, 54, 61);
    for (auto _ : state)
        benchmark::DoNotOptimize(xf::alloc_color_cached(d, DefaultScreen(d), 48, 54, 61));
}
BENCHMARK(BM_alloc_color_cached_hit);

void BM_XAllocColor(benchmark::State& state) {
    if (!have_display(state)) return;
    Display* d = x_fixture().display;
    for (auto _ : state) {
        XColor c{};
        c.red = 48 << 8;
        c.green = 54 << 8;
        c.blue = 61 << 8;
        benchmark::DoNotOptimize(XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c));
    }
}
BENCHMARK(BM_XAllocColor)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::run_with_ratios(
        argc, argv,
        {{"draw_card cache hit 920x190 / XPutImage 968x238", "BM_draw_card_hit_920x190/real_time",
          "BM_xputimage_968x238/real_time", 3.0},
         {"text_width_cached hit / XTextWidth", "BM_text_width_cached_hit", "BM_XTextWidth", 0},
         // Inverted so that the figure is readable: how many cache hits one XAllocColor costs.
         {"XAllocColor / alloc_color_cached hit (speed-up)", "BM_XAllocColor/real_time",
          "BM_alloc_color_cached_hit", 0}});
}
