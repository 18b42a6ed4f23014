// The views and the clock of the sampler and the reports.
#include "app/views.h"

#include <thread>

namespace {

// Empty bodies keep the pointers in Views callable, so callers need no null check before a window
// exists.
void show_nothing(const std::string&) {}
void do_nothing() {}

std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }
// Gives the sleep_for template the plain signature that RunClock's pointer takes.
void steady_sleep(std::chrono::milliseconds span) { std::this_thread::sleep_for(span); }

}  // namespace

Views no_views() {
    return Views{show_nothing, show_nothing, do_nothing, do_nothing, do_nothing, do_nothing};
}

Views& views() {
    // Built on the first call, so other static initialisers may use it; assigning through the
    // returned reference installs other views.
    static Views v = no_views();
    return v;
}

RunClock system_clock() { return RunClock{steady_now, steady_sleep}; }

RunClock& run_clock() {
    static RunClock c = system_clock();
    return c;
}
