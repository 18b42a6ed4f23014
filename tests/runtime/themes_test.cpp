// Theme catalogue: lookup, listing and the relations between the colour roles.
#include "runtime/themes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

bool same(FrRgb8 a, FrRgb8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Themes, FindMatchesWholeKeysExactly) {
    struct Case {
        const char* key;
        int index;  // -1: not found
    } cases[] = {
        {"github-dark", 0}, {"nord", 6},  {"solarized-light", 11}, {"Nord", -1},
        {"nord ", -1},      {"", -1},     {"nor", -1},             {nullptr, -1},
    };
    for (const Case& c : cases) {
        const FrTheme* want = c.index < 0 ? nullptr : &kFrThemes[c.index];
        EXPECT_EQ(fr_theme_find(c.key), want) << (c.key ? c.key : "(null)");
    }
}

TEST(Themes, KeysAreUniqueAndInListingOrder) {
    const char* keys[] = {"github-dark",   "one-dark",       "dracula",      "monokai",
                          "tokyo-night",   "catppuccin-mocha", "nord",       "solarized-dark",
                          "gruvbox-dark",  "github-light",   "catppuccin-latte", "solarized-light"};
    for (int i = 0; i < kFrThemeCount; ++i) {
        EXPECT_STREQ(kFrThemes[i].key, keys[i]);
        EXPECT_EQ(kFrThemes[i].dark, i < 9) << keys[i];
    }
}

// The status colours repeat palette hues; the accent is palette[0] except in the two
// Catppuccin flavours, whose accent is the mauve. A slip in the table breaks one of these.
TEST(Themes, ColourRolesAgreeWithThePalette) {
    for (const FrTheme& t : kFrThemes) {
        EXPECT_TRUE(same(t.green, t.palette[1])) << t.key;
        EXPECT_TRUE(same(t.yellow, t.palette[2])) << t.key;
        EXPECT_TRUE(same(t.red, t.palette[3])) << t.key;
        bool catppuccin = std::string(t.key).rfind("catppuccin", 0) == 0;
        EXPECT_EQ(same(t.accent, t.palette[0]), !catppuccin) << t.key;
        if (catppuccin) {
            EXPECT_TRUE(same(t.accent, t.palette[4])) << t.key;
        }
    }
}

TEST(Themes, SpotColours) {
    const FrTheme& sd = *fr_theme_find("solarized-dark");
    EXPECT_TRUE(same(sd.surface, FrRgb8{0x07, 0x36, 0x42}));
    EXPECT_TRUE(same(sd.selection, sd.surface));
    const FrTheme& dr = *fr_theme_find("dracula");
    EXPECT_TRUE(same(dr.selection, FrRgb8{0x44, 0x47, 0x5a}));
    EXPECT_TRUE(same(dr.border, dr.selection));
    const FrTheme& gl = *fr_theme_find("github-light");
    EXPECT_TRUE(same(gl.bg, FrRgb8{0xff, 0xff, 0xff}));
    EXPECT_TRUE(same(gl.palette[7], FrRgb8{0xbf, 0x39, 0x89}));
}

TEST(Themes, ListingLines) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    fr_theme_list(f);
    std::fclose(f);
    std::string s(text, size);
    free(text);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 13);
    EXPECT_EQ(s.substr(0, s.find('\n') + 1),
              "Available themes (--theme <name> or FERRULE_THEME=<name>):\n");
    EXPECT_NE(s.find("\n  github-dark          GitHub Primer dark; most-installed VS Code color "
                     "theme family. (dark)\n"),
              std::string::npos);
    EXPECT_NE(s.find("\n  solarized-light      Ink-on-cream Solarized counterpart sharing the "
                     "accent set. (light)\n"),
              std::string::npos);
}

TEST(Themes, NoActiveThemeAtStart) { EXPECT_EQ(fr_theme_active_ref(), nullptr); }

}  // namespace
