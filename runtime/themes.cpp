// Theme table, lookup and listing, and the design tokens a theme gives.
#include "runtime/themes.h"

#include <cstring>

#include "toolkit/base/design.h"

namespace {

// Splits 0xRRGGBB into bytes: 0x2f81f7 gives 47, 129, 247. The casts keep the low eight bits of
// each shift, so anything above the 24 bits is dropped. Being constexpr, it lets the whole table
// be built at compile time, ready before any static initialiser runs.
constexpr FrRgb8 C(std::uint32_t rgb) {
    return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)};
}

}  // namespace

// clang-format off
constexpr FrTheme kFrThemes[kFrThemeCount] = {
    // key, name, description, dark,
    //   bg, fg, surface, accent, selection, border, muted, green, yellow, red,
    //   palette[0..7]
    {"github-dark", "GitHub Dark", "GitHub Primer dark; most-installed VS Code color theme family.", true,
     C(0x0d1117), C(0xe6edf3), C(0x161b22), C(0x2f81f7), C(0x1f6feb), C(0x30363d), C(0x8b949e), C(0x3fb950), C(0xd29922), C(0xf85149),
     {C(0x2f81f7), C(0x3fb950), C(0xd29922), C(0xf85149), C(0xbc8cff), C(0x39c5cf), C(0xdb6d28), C(0xf778ba)}},
    {"one-dark", "One Dark", "Atom One Dark blue-grey dark theme.", true,
     C(0x282c34), C(0xabb2bf), C(0x21252b), C(0x61afef), C(0x3e4451), C(0x4b5263), C(0x828997), C(0x98c379), C(0xe5c07b), C(0xe06c75),
     {C(0x61afef), C(0x98c379), C(0xe5c07b), C(0xe06c75), C(0xc678dd), C(0x56b6c2), C(0xd19a66), C(0xabb2bf)}},
    {"dracula", "Dracula", "Dark purple-grey with candy-bright pink, purple, green and cyan.", true,
     C(0x282a36), C(0xf8f8f2), C(0x343746), C(0xbd93f9), C(0x44475a), C(0x44475a), C(0x6272a4), C(0x50fa7b), C(0xf1fa8c), C(0xff5555),
     {C(0xbd93f9), C(0x50fa7b), C(0xf1fa8c), C(0xff5555), C(0xff79c6), C(0x8be9fd), C(0xffb86c), C(0xf8f8f2)}},
    {"monokai", "Monokai", "Sublime-era olive-black with hot pink, lime and orange.", true,
     C(0x272822), C(0xf8f8f2), C(0x3e3d31), C(0x66d9ef), C(0x49483e), C(0x75715e), C(0xa59f85), C(0xa6e22e), C(0xe6db74), C(0xf92672),
     {C(0x66d9ef), C(0xa6e22e), C(0xe6db74), C(0xf92672), C(0xae81ff), C(0xa1efe4), C(0xfd971f), C(0xf8f8f2)}},
    {"tokyo-night", "Tokyo Night", "Deep blue-black city-night palette with neon blue and violet.", true,
     C(0x1a1b26), C(0xc0caf5), C(0x24283b), C(0x7aa2f7), C(0x292e42), C(0x3b4261), C(0x9aa5ce), C(0x9ece6a), C(0xe0af68), C(0xf7768e),
     {C(0x7aa2f7), C(0x9ece6a), C(0xe0af68), C(0xf7768e), C(0xbb9af7), C(0x7dcfff), C(0xff9e64), C(0x73daca)}},
    {"catppuccin-mocha", "Catppuccin Mocha", "Soothing pastel dark flavour of Catppuccin.", true,
     C(0x1e1e2e), C(0xcdd6f4), C(0x313244), C(0xcba6f7), C(0x45475a), C(0x585b70), C(0xa6adc8), C(0xa6e3a1), C(0xf9e2af), C(0xf38ba8),
     {C(0x89b4fa), C(0xa6e3a1), C(0xf9e2af), C(0xf38ba8), C(0xcba6f7), C(0x94e2d5), C(0xfab387), C(0xf5c2e7)}},
    {"nord", "Nord", "Arctic north-bluish polar-night and frost palette.", true,
     C(0x2e3440), C(0xeceff4), C(0x3b4252), C(0x88c0d0), C(0x434c5e), C(0x4c566a), C(0xd8dee9), C(0xa3be8c), C(0xebcb8b), C(0xbf616a),
     {C(0x88c0d0), C(0xa3be8c), C(0xebcb8b), C(0xbf616a), C(0xb48ead), C(0x8fbcbb), C(0xd08770), C(0x81a1c1)}},
    {"solarized-dark", "Solarized Dark", "CIELAB-designed low-contrast teal-on-navy classic.", true,
     C(0x002b36), C(0x93a1a1), C(0x073642), C(0x268bd2), C(0x073642), C(0x586e75), C(0x839496), C(0x859900), C(0xb58900), C(0xdc322f),
     {C(0x268bd2), C(0x859900), C(0xb58900), C(0xdc322f), C(0x6c71c4), C(0x2aa198), C(0xcb4b16), C(0xd33682)}},
    {"gruvbox-dark", "Gruvbox Dark", "Warm retro-groove browns, cream, mustard and orange.", true,
     C(0x282828), C(0xebdbb2), C(0x3c3836), C(0x83a598), C(0x504945), C(0x665c54), C(0xbdae93), C(0xb8bb26), C(0xfabd2f), C(0xfb4934),
     {C(0x83a598), C(0xb8bb26), C(0xfabd2f), C(0xfb4934), C(0xd3869b), C(0x8ec07c), C(0xfe8019), C(0xebdbb2)}},
    {"github-light", "GitHub Light", "GitHub Primer light; familiar white and blue-grey.", false,
     C(0xffffff), C(0x1f2328), C(0xf6f8fa), C(0x0969da), C(0xddf4ff), C(0xd0d7de), C(0x59636e), C(0x1a7f37), C(0x9a6700), C(0xcf222e),
     {C(0x0969da), C(0x1a7f37), C(0x9a6700), C(0xcf222e), C(0x8250df), C(0x1b7c83), C(0xbc4c00), C(0xbf3989)}},
    {"catppuccin-latte", "Catppuccin Latte", "Pastel light flavour of Catppuccin.", false,
     C(0xeff1f5), C(0x4c4f69), C(0xe6e9ef), C(0x8839ef), C(0xccd0da), C(0xbcc0cc), C(0x5c5f77), C(0x2f8a20), C(0xdf8e1d), C(0xd20f39),
     {C(0x1e66f5), C(0x2f8a20), C(0xdf8e1d), C(0xd20f39), C(0x8839ef), C(0x179299), C(0xfe640b), C(0xea76cb)}},
    {"solarized-light", "Solarized Light", "Ink-on-cream Solarized counterpart sharing the accent set.", false,
     C(0xfdf6e3), C(0x586e75), C(0xeee8d5), C(0x268bd2), C(0xeee8d5), C(0x93a1a1), C(0x657b83), C(0x6b7f00), C(0xb58900), C(0xdc322f),
     {C(0x268bd2), C(0x6b7f00), C(0xb58900), C(0xdc322f), C(0x6c71c4), C(0x2aa198), C(0xcb4b16), C(0xd33682)}},
};
// clang-format on

const FrTheme* fr_theme_find(const char* key) {
    // strcmp must not be given null, so a missing key is answered first. A match points into the
    // constant table, so it stays valid for the whole run and is never freed.
    if (!key) return nullptr;
    for (const FrTheme& t : kFrThemes)
        if (std::strcmp(t.key, key) == 0) return &t;
    return nullptr;
}

void fr_theme_list(std::FILE* out) {
    std::fputs("Available themes (--theme <name> or FERRULE_THEME=<name>):\n", out);
    // Keys are padded to 20 columns to line up the descriptions; the longest now has 16
    // characters, and a key above 20 would push its own line out of step.
    for (const FrTheme& t : kFrThemes)
        std::fprintf(out, "  %-20s %s (%s)\n", t.key, t.description, t.dark ? "dark" : "light");
}

// Hands out a reference to the pointer itself, so the same call both reads and sets the active
// theme. The pointer has no lock: set it before other threads read it.
const FrTheme*& fr_theme_active_ref() {
    static const FrTheme* active = nullptr;
    return active;
}

// --- The design tokens of a theme -------------------------------------------------------

namespace {

// Squared distance is enough, because only the order of distances matters and a root would not
// change it. The largest value for byte channels is 3 * 255 * 255 = 195075, well within long.
long dist2(FrRgb8 c, int r, int g, int b) {
    long dr = c.r - r, dg = c.g - g, db = c.b - b;
    return dr * dr + dg * dg + db * db;
}

Srgb to_srgb(FrRgb8 c) { return Srgb{c.r, c.g, c.b}; }

// Nearest candidate to (r, g, b): the theme's accent, then its palette; ties keep the
// earlier candidate. Candidates equal to *skip are passed over; null when all are.
const FrRgb8* nearest_accent(const FrTheme& t, int r, int g, int b, const Srgb* skip) {
    // Slot 0 is the accent and slots 1 to 8 the palette, so the accent wins a tie. In "dracula"
    // the accent and palette[0] are the same colour, at distance 4806 from (150, 90, 255), and the
    // accent's entry is the one returned.
    const FrRgb8* cands[9] = {&t.accent};
    for (int i = 0; i < 8; ++i) cands[i + 1] = &t.palette[i];
    const FrRgb8* best = nullptr;
    long best_d = 0;
    for (const FrRgb8* c : cands) {
        // Compared by value, not by position, so every copy of the skipped colour drops out. In
        // "dracula" the violet pick removes both the accent and palette[0], and 0xff79c6 is then
        // nearest to (255, 105, 180) at distance 580.
        if (skip && to_srgb(*c) == *skip) continue;
        long d = dist2(*c, r, g, b);
        // The first candidate not skipped is taken whatever its distance, so the starting best_d
        // is never compared. The strict < keeps the earlier of two equals.
        if (!best || d < best_d) best = c, best_d = d;
    }
    return best;
}

}  // namespace

// Picks two accents from the theme's own colours, one near a violet and one near a pink, then
// writes them into the toolkit's shared tokens. Since the write goes through a reference, it
// changes what later readers of design_ref see.
void fr_apply_design(const FrTheme* theme) {
    if (!theme || xf::rounded_switched_off()) return;
    xf::DesignTokens& d = xf::design_ref();
    // Nothing is skipped in this search, so it always finds a colour and the result can be
    // dereferenced at once.
    Srgb violet = to_srgb(*nearest_accent(*theme, 150, 90, 255, nullptr));
    const FrRgb8* pink = nearest_accent(*theme, 255, 105, 180, &violet);
    // Starts again from the defaults, so nothing set by an earlier theme survives in fields not
    // assigned below.
    d = xf::DesignTokens{};
    d.active = true;
    d.shadow_alpha = theme->dark ? 0.45 : 0.18;
    d.backdrop = to_srgb(theme->bg);
    d.accent_violet = violet;
    // The second search comes back null only when the accent and all palette entries equal the
    // violet pick; both accents are then the same colour.
    d.accent_pink = pink ? to_srgb(*pink) : violet;
}
