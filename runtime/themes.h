// The compiled-in catalogue of colour themes shared by the tool family, and the drawing
// settings a theme gives the toolkit.
#pragma once

#include <cstdint>
#include <cstdio>

// One theme colour; widened to 16 bits per channel as c * 257 where an X colour is needed.
struct FrRgb8 {
    std::uint8_t r, g, b;
};

struct FrTheme {
    const char* key;  // name on the command line and in FERRULE_THEME
    const char* name;
    const char* description;
    bool dark;
    FrRgb8 bg, fg, surface, accent, selection, border, muted, green, yellow, red;
    FrRgb8 palette[8];
};

inline constexpr int kFrThemeCount = 12;
extern const FrTheme kFrThemes[kFrThemeCount];

// Exact, case-sensitive lookup of a whole key in table order; null when absent or key is null.
const FrTheme* fr_theme_find(const char* key);

// Writes the header line and one line per theme, in table order.
void fr_theme_list(std::FILE* out);

// The process-wide active theme; null until the option parser picks one.
const FrTheme*& fr_theme_active_ref();

// Fills the toolkit's design tokens from a theme: rounded, shaded cards in its colours.
// A null theme, or FERRULE_ROUNDED "0"/"off", leaves them untouched.
void fr_apply_design(const FrTheme* theme);
