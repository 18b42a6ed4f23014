// X error trap.
#include "toolkit/base/x_error_trap.h"

#include <mutex>

namespace xf {

namespace {

using Handler = int (*)(Display*, XErrorEvent*);

struct TrapState {
    std::mutex mu;
    int active = 0;            // traps alive in the process
    Handler previous = nullptr;  // handler to restore when the last one ends
};

TrapState& trap_state() {
    static TrapState s;
    return s;
}

thread_local XErrorTrap* t_innermost = nullptr;

int on_x_error(Display* d, XErrorEvent* e) {
    // With a trap for display A around one for display B, an error from A passes over the inner
    // trap and lands in the outer.
    for (XErrorTrap* t = t_innermost; t; t = t->outer)
        if (t->display == d) {
            if (!t->error_code) t->error_code = e->error_code;
            return 0;
        }
    Handler prev = trap_state().previous;
    return prev ? prev(d, e) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* d) : display(d), outer(t_innermost) {
    TrapState& s = trap_state();
    {
        std::lock_guard<std::mutex> lock(s.mu);
        // Only the step from 0 to 1 installs: a nested install would save on_x_error as its own
        // predecessor, and an untrapped error would recurse without end.
        if (s.active++ == 0) s.previous = XSetErrorHandler(on_x_error);
    }
    t_innermost = this;
}

XErrorTrap::~XErrorTrap() {
    // Traps on one thread must end in reverse order of construction, or this would relink a dead
    // one.
    t_innermost = outer;
    TrapState& s = trap_state();
    std::lock_guard<std::mutex> lock(s.mu);
    if (--s.active == 0) XSetErrorHandler(s.previous);
}

}  // namespace xf
