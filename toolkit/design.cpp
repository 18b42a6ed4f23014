// Design tokens and render mode.
#include "toolkit/design.h"

#include <cstdlib>
#include <cstring>

#include "runtime/themes.h"

namespace xf {

// Keeps the process-wide drawing settings in function-local statics, built on first use and
// returned by reference, so a caller's write is what later callers read.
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
    // strcmp must not get null, so an unset variable skips the search; matching is case-sensitive,
    // so "Dirty" ends up retained.
    if (value)
        for (const Name& n : kModes)
            if (std::strcmp(value, n.text) == 0) return n.mode;
    return kRenderRetained;  // "prerender", anything else and unset
}

int& render_mode_state() {
    // The environment is read only on the first call; changing the variable later has no effect.
    static int mode = render_mode_from_env(std::getenv("FERRULE_RENDER_MODE"));
    return mode;
}

bool& prerender_state() {
    static bool prerender = false;
    return prerender;
}

bool rounded_switched_off() {
    const char* v = std::getenv("FERRULE_ROUNDED");
    return v && (std::strcmp(v, "0") == 0 || std::strcmp(v, "off") == 0);
}

}  // namespace xf

namespace {

long dist2(FrRgb8 c, int r, int g, int b) {
    long dr = c.r - r, dg = c.g - g, db = c.b - b;
    return dr * dr + dg * dg + db * db;
}

Srgb to_srgb(FrRgb8 c) { return Srgb{c.r, c.g, c.b}; }

// Nearest candidate to (r, g, b): the theme's accent, then its palette; ties keep the
// earlier candidate. Candidates equal to *skip are passed over; null when all are.
const FrRgb8* nearest_accent(const FrTheme& t, int r, int g, int b, const Srgb* skip) {
    const FrRgb8* cands[9] = {&t.accent};
    for (int i = 0; i < 8; ++i) cands[i + 1] = &t.palette[i];
    const FrRgb8* best = nullptr;
    long best_d = 0;
    for (const FrRgb8* c : cands) {
        if (skip && to_srgb(*c) == *skip) continue;
        long d = dist2(*c, r, g, b);
        if (!best || d < best_d) best = c, best_d = d;
    }
    return best;
}

}  // namespace

void fr_apply_design(const FrTheme* theme) {
    if (!theme || xf::rounded_switched_off()) return;
    xf::DesignTokens& d = xf::design_ref();
    Srgb violet = to_srgb(*nearest_accent(*theme, 150, 90, 255, nullptr));
    const FrRgb8* pink = nearest_accent(*theme, 255, 105, 180, &violet);
    d = xf::DesignTokens{};
    d.active = true;
    d.shadow_alpha = theme->dark ? 0.45 : 0.18;
    d.backdrop = to_srgb(theme->bg);
    d.accent_violet = violet;
    d.accent_pink = pink ? to_srgb(*pink) : violet;
}
