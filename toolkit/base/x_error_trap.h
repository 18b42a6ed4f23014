// Scoped trap for X protocol errors, so that a failing request (an XGetImage on an
// unmapped window, say) returns null instead of ending the process.
#pragma once

#include <X11/Xlib.h>

namespace xf {

// While a trap is alive on a thread, X errors that reach that thread for its display are
// recorded in it instead of going to the previous handler; the previous handler is back
// in place once the last trap is gone. Errors arrive with the reply of a round-trip
// request (XGetImage, XGetGeometry, ...) or at the next XSync.
struct XErrorTrap {
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    Display* display;
    int error_code = 0;  // the first error caught, 0 if none
    XErrorTrap* outer;   // the trap this one nests in, on the same thread
};

}  // namespace xf
