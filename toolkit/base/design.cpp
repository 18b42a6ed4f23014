// Design tokens and render mode.
#include "toolkit/base/design.h"

#include <cstdlib>
#include <cstring>

namespace xf {

// The tokens are built at the first call, so a static initializer elsewhere can use them safely;
// callers share this one object through the reference.
DesignTokens& design_ref() {
    static DesignTokens tokens;
    return tokens;
}

int render_mode_from_env(const char* value) {
    struct Name {
        const char* text;
        int mode;
    };
    static constexpr Name kModes[] = {
        // text         mode
        {"immediate", kRenderImmediate},
        {"dirty", kRenderDirty},
        {"retained", kRenderRetained},
    };
    // The match is exact and case-sensitive: "dirty" gives 1, but "Dirty" falls through to
    // retained, 2.
    if (value)
        for (const Name& n : kModes)
            if (std::strcmp(value, n.text) == 0) return n.mode;
    return kRenderRetained;  // "prerender", anything else and unset
}

int& render_mode_state() {
    static int mode = render_mode_from_env(std::getenv("FERRULE_RENDER_MODE"));
    return mode;
}

// Parsing "prerender" in render_mode_from_env leaves this flag untouched.
bool& prerender_state() {
    static bool prerender = false;
    return prerender;
}

// Unset, empty or "OFF" gives false.
bool rounded_switched_off() {
    const char* v = std::getenv("FERRULE_ROUNDED");
    return v && (std::strcmp(v, "0") == 0 || std::strcmp(v, "off") == 0);
}

}  // namespace xf
