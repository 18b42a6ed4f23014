// Theme catalogue: lookup, listing, the relations between the colour roles, and the design
// tokens a theme gives.
#include "runtime/themes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "support/theme_listing.h"
#include "toolkit/base/design.h"

namespace {

// These tests compare the theme table kFrThemes with fixed expectations, then apply themes and
// read back the shared tokens behind xf::design_ref(). The first group treats the table as
// constant data and compares entries by address or by colour channels. The ThemeDesign group
// changes process-wide state, the tokens and FERRULE_ROUNDED, so its fixture restores both after
// each test. Tests that apply several themes in a loop also reset the tokens first, so a value
// left by one case can't satisfy the next.
bool same(FrRgb8 a, FrRgb8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Lowercase words of letters and digits joined by single "-".
bool well_formed_key(const std::string& key) {
    if (key.empty() || key.front() == '-' || key.back() == '-') return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!word && !(c == '-' && key[i - 1] != '-')) return false;
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Each key finds its own entry, which also makes the keys unique: a repeated key would
// find the earlier entry for the later one.
TEST(Themes, EveryKeyFindsItsOwnEntry) {
    for (const FrTheme& t : kFrThemes) {
        ASSERT_NE(t.key, nullptr);
        EXPECT_TRUE(well_formed_key(t.key)) << t.key;
        EXPECT_EQ(fr_theme_find(t.key), &t) << t.key;
        ASSERT_NE(t.name, nullptr) << t.key;
        ASSERT_NE(t.description, nullptr) << t.key;
        EXPECT_STRNE(t.name, "") << t.key;
        EXPECT_STRNE(t.description, "") << t.key;
    }
}

TEST(Themes, FindMatchesWholeKeysExactly) {
    const FrTheme* nord = fr_theme_find("nord");
    ASSERT_NE(nord, nullptr);
    EXPECT_STREQ(nord->key, "nord");
    for (const char* miss : {"Nord", "nord ", " nord", "", "nor", "nordx"})
        EXPECT_EQ(fr_theme_find(miss), nullptr) << '"' << miss << '"';
    EXPECT_EQ(fr_theme_find(nullptr), nullptr);
    // Near misses of every key: the lookup ignores neither case nor blanks.
    for (const FrTheme& t : kFrThemes) {
        const std::string key = t.key;
        std::string upper = key;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& miss : {upper, key + " ", " " + key}) {
            if (miss == key) continue;  // a key of digits alone has no upper case
            EXPECT_EQ(fr_theme_find(miss.c_str()), nullptr) << '"' << miss << '"';
        }
    }
}

// The themes the catalogue has always shipped keep their order and their kind; themes
// added later may come anywhere after or between them.
TEST(Themes, ShippedThemesKeepTheirOrderAndKind) {
    const struct {
        const char* key;
        bool dark;
    } shipped[] = {
        {"github-dark", true},   {"one-dark", true},          {"dracula", true},
        {"monokai", true},       {"tokyo-night", true},       {"catppuccin-mocha", true},
        {"nord", true},          {"solarized-dark", true},    {"gruvbox-dark", true},
        {"github-light", false}, {"catppuccin-latte", false}, {"solarized-light", false},
    };
    const FrTheme* before = nullptr;
    for (const auto& s : shipped) {
        const FrTheme* t = fr_theme_find(s.key);
        EXPECT_NE(t, nullptr) << s.key << " is gone";
        if (!t) continue;
        EXPECT_EQ(t->dark, s.dark) << s.key;
        if (before) {
            EXPECT_LT(before - kFrThemes, t - kFrThemes)
                << s.key << " should follow " << before->key;
        }
        before = t;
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
        // This fails both ways: a Catppuccin accent equal to palette[0] is as wrong as another
        // theme's accent that differs from it.
        EXPECT_EQ(same(t.accent, t.palette[0]), !catppuccin) << t.key;
        if (catppuccin) {
            EXPECT_TRUE(same(t.accent, t.palette[4])) << t.key;
        }
    }
}

TEST(Themes, SpotColours) {
    const FrTheme* sd = fr_theme_find("solarized-dark");
    const FrTheme* dr = fr_theme_find("dracula");
    const FrTheme* gl = fr_theme_find("github-light");
    ASSERT_TRUE(sd && dr && gl);
    EXPECT_TRUE(same(sd->surface, FrRgb8{0x07, 0x36, 0x42}));
    EXPECT_TRUE(same(sd->selection, sd->surface));
    EXPECT_TRUE(same(dr->selection, FrRgb8{0x44, 0x47, 0x5a}));
    EXPECT_TRUE(same(dr->border, dr->selection));
    EXPECT_TRUE(same(gl->bg, FrRgb8{0xff, 0xff, 0xff}));
    EXPECT_TRUE(same(gl->palette[7], FrRgb8{0xbf, 0x39, 0x89}));
}

// The header, then one line per entry in catalogue order: the key padded to 20, the
// description and the kind from the dark flag.
TEST(Themes, ListingLines) {
    const std::string s = testsupport::theme_listing();
    const std::vector<std::string> lines = lines_of(s);
    ASSERT_EQ(lines.size(), std::size_t(kFrThemeCount) + 1) << s;
    EXPECT_EQ(s.back(), '\n');
    EXPECT_EQ(lines[0], "Available themes (--theme <name> or FERRULE_THEME=<name>):");
    for (int i = 0; i < kFrThemeCount; ++i) {
        const FrTheme& t = kFrThemes[i];
        std::string key = t.key;
        std::string want = "  " + key + std::string(key.size() < 20 ? 20 - key.size() : 0, ' ') +
                           " " + t.description + (t.dark ? " (dark)" : " (light)");
        EXPECT_EQ(lines[i + 1], want);
    }
    EXPECT_NE(s.find("\n  github-dark          GitHub Primer dark; most-installed VS Code color "
                     "theme family. (dark)\n"),
              std::string::npos);
    EXPECT_NE(s.find("\n  solarized-light      Ink-on-cream Solarized counterpart sharing the "
                     "accent set. (light)\n"),
              std::string::npos);
}

TEST(Themes, NoActiveThemeAtStart) { EXPECT_EQ(fr_theme_active_ref(), nullptr); }

// --- The design tokens a theme gives ---------------------------------------------------

class ThemeDesign : public ::testing::Test {
protected:
    // A value inherited from the caller's environment could otherwise switch the design off.
    void SetUp() override { unsetenv("FERRULE_ROUNDED"); }
    void TearDown() override {
        unsetenv("FERRULE_ROUNDED");
        xf::design_ref() = xf::DesignTokens{};
    }
};

TEST_F(ThemeDesign, NullThemeChangesNothing) {
    fr_apply_design(nullptr);
    EXPECT_FALSE(xf::design_ref().active);
}

TEST_F(ThemeDesign, ThemesSetShadowBackdropAndAccents) {
    struct Case {
        const char* key;
        double shadow_alpha;
        Srgb backdrop, violet, pink;
    } cases[] = {
        {"github-dark", 0.45, {13, 17, 23}, {188, 140, 255}, {247, 120, 186}},
        {"github-light", 0.18, {255, 255, 255}, {130, 80, 223}, {191, 57, 137}},
        {"nord", 0.45, {0x2e, 0x34, 0x40}, {0x81, 0xa1, 0xc1}, {0xb4, 0x8e, 0xad}},
        // The palette's blue is nearer to violet than the mauve accent.
        {"catppuccin-mocha", 0.45, {0x1e, 0x1e, 0x2e}, {0x89, 0xb4, 0xfa}, {0xf3, 0x8b, 0xa8}},
    };
    for (const Case& c : cases) {
        xf::design_ref() = xf::DesignTokens{};
        fr_apply_design(fr_theme_find(c.key));
        const xf::DesignTokens& d = xf::design_ref();
        EXPECT_TRUE(d.active) << c.key;
        EXPECT_EQ(d.shadow_alpha, c.shadow_alpha) << c.key;
        EXPECT_EQ(d.backdrop, c.backdrop) << c.key;
        EXPECT_EQ(d.accent_violet, c.violet) << c.key;
        EXPECT_EQ(d.accent_pink, c.pink) << c.key;
        EXPECT_EQ(d.base_radius, 16);
        EXPECT_EQ(d.tint, 0.07);
    }
}

// Whatever the catalogue holds, a theme's kind sets the shadow and its background the
// backdrop.
TEST_F(ThemeDesign, EveryThemeGivesItsBackdropAndTheShadowOfItsKind) {
    for (const FrTheme& t : kFrThemes) {
        xf::design_ref() = xf::DesignTokens{};
        fr_apply_design(&t);
        const xf::DesignTokens& d = xf::design_ref();
        EXPECT_TRUE(d.active) << t.key;
        EXPECT_EQ(d.shadow_alpha, t.dark ? 0.45 : 0.18) << t.key;
        EXPECT_EQ(d.backdrop, (Srgb{t.bg.r, t.bg.g, t.bg.b})) << t.key;
    }
}

TEST_F(ThemeDesign, EqualDistancesKeepTheEarlierCandidate) {
    // A copy, so the edits below don't reach the catalogue.
    FrTheme t = kFrThemes[0];
    for (FrRgb8& p : t.palette) p = {0, 0, 0};
    // The violet aimed at is (150, 90, 255), midway between the two candidates. The blackened
    // palette entries are about 309 away and can't win.
    t.accent = {140, 90, 255};      // 10 from violet
    t.palette[2] = {160, 90, 255};  // also 10: the accent, earlier, wins
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{140, 90, 255}));
    t.accent = {0, 0, 0};
    t.palette[5] = {140, 90, 255};  // now palette[2] is the earlier of the two
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{160, 90, 255}));
}

// Pink is normally picked from candidates other than the chosen violet; with a single colour
// everywhere none is left, so violet is used again.
TEST_F(ThemeDesign, PinkFallsBackToVioletWhenEveryCandidateIsViolet) {
    FrTheme t = kFrThemes[0];
    t.accent = {10, 20, 30};
    for (FrRgb8& p : t.palette) p = t.accent;
    fr_apply_design(&t);
    EXPECT_EQ(xf::design_ref().accent_violet, (Srgb{10, 20, 30}));
    EXPECT_EQ(xf::design_ref().accent_pink, (Srgb{10, 20, 30}));
}

// Only the exact texts "off" and "0" disable the design; an empty value leaves it on.
TEST_F(ThemeDesign, RoundedSwitch) {
    struct Case {
        const char* value;
        bool active;
    } cases[] = {{"off", false}, {"0", false}, {"OFF", true}, {"false", true}, {"", true}};
    for (const Case& c : cases) {
        xf::design_ref() = xf::DesignTokens{};
        setenv("FERRULE_ROUNDED", c.value, 1);
        fr_apply_design(fr_theme_find("github-light"));
        EXPECT_EQ(xf::design_ref().active, c.active) << c.value;
        if (!c.active) {
            // These are the untouched defaults. A light theme makes that visible, as applying it
            // would give 0.18 and white.
            EXPECT_EQ(xf::design_ref().shadow_alpha, 0.45);
            EXPECT_EQ(xf::design_ref().backdrop, (Srgb{13, 17, 23}));
        }
    }
}

}  // namespace
