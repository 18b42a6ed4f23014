// Registering styles on a real X server: pixels, fonts and the font fallback, and the
// standard styles derived from a theme.

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/styles.h"
#include "runtime/themes.h"
#include "support/x_test_support.h"
#include "toolkit/base/caches.h"

namespace {

// Registers styles over a live X connection and compares what the registry stores with
// independently computed pixels and with fonts taken from the same cache. SetUp hands the
// connection, screen and graphics context to the registry, and add() then registers a style and
// returns the printed text, so a test can check both the result and the message. NoFontTest builds
// on this but points the registry at a second connection and swaps the server's font path, which
// its TearDown has to put back. The last test lets fr_add_standard_styles fill copies of the
// registry, with and without a theme.
class StyleRegistryTest : public testsupport::XTest {
  protected:
    void SetUp() override {
        XTest::SetUp();
        m.display = display;
        m.screen = screen;
        m.gc = gc;
    }
    // Adds one style and returns what it printed on standard output.
    std::string add(const std::string& name, const std::string& font) {
        testing::internal::CaptureStdout();
        // The four colours all differ, as do radius 4 and border width 2, so a value stored in the
        // wrong field shows up.
        m.add_style_ex(name, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}, 4, 2, font);
        return testing::internal::GetCapturedStdout();
    }
    SStyle_Manager m;
};

TEST_F(StyleRegistryTest, StyleGetsItsPixelsColoursAndFont) {
    EXPECT_EQ(add("plain", "fixed"), "");
    ASSERT_EQ(m.styles.size(), 1u);
    const SStyle& s = m.styles[0];
    EXPECT_EQ(s.bg, testsupport::rgb_pixel({10, 20, 30}));
    EXPECT_EQ(s.bg_active, testsupport::rgb_pixel({40, 50, 60}));
    EXPECT_EQ(s.border, testsupport::rgb_pixel({70, 80, 90}));
    EXPECT_EQ(s.fg, testsupport::rgb_pixel({100, 110, 120}));
    EXPECT_EQ(s.bg_rgb, (Srgb{10, 20, 30}));
    EXPECT_EQ(s.bg_active_rgb, (Srgb{40, 50, 60}));
    EXPECT_EQ(s.border_rgb, (Srgb{70, 80, 90}));
    EXPECT_EQ(s.fg_rgb, (Srgb{100, 110, 120}));
    EXPECT_TRUE(s.has_rgb);
    EXPECT_EQ(s.radius, 4);
    EXPECT_EQ(s.border_width, 2);
    EXPECT_EQ(s.name, "plain");
    EXPECT_EQ(s.font, xf::load_font_cached(display, "fixed"));  // shared with the cache
}

TEST_F(StyleRegistryTest, EmptyOrUnloadableFontNameFallsBackToFixedQuietly) {
    XFontStruct* fixed = xf::load_font_cached(display, "fixed");
    // Without this check, two failed loads would compare equal as null pointers below and the test
    // would pass.
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(add("a", ""), "");
    EXPECT_EQ(add("b", "-nosuch-font-*"), "");
    ASSERT_EQ(m.styles.size(), 2u);
    EXPECT_EQ(m.styles[0].font, fixed);
    EXPECT_EQ(m.styles[1].font, fixed);
}

TEST_F(StyleRegistryTest, SameNameIsAppendedAgainAndResolveFindsTheFirst) {
    add("twice", "fixed");
    // Only the background matters here: {1, 1, 1} against the {10, 20, 30} from add() tells which
    // of the two entries resolve() returned.
    m.add_style_ex("twice", {1, 1, 1}, {}, {}, {}, 0, 1, "fixed");
    ASSERT_EQ(m.styles.size(), 2u);
    EXPECT_EQ(m.resolve("twice").bg_rgb, (Srgb{10, 20, 30}));
}

// While this fixture runs, the server's font path is a directory without fonts, so that
// neither "fixed" nor "helvetica" loads. It uses a connection of its own: the font cache
// already holds "fixed" for the shared one.
class NoFontTest : public StyleRegistryTest {
  protected:
    void SetUp() override {
        StyleRegistryTest::SetUp();
        static Display* own = XOpenDisplay(nullptr);  // kept open: the caches key by it
        ASSERT_NE(own, nullptr);
        m.display = own;
        m.screen = DefaultScreen(own);
        // The font path belongs to the server, not to this connection, so the old one is saved
        // before anything changes it.
        old_path = XGetFontPath(own, &old_count);
        dir = testing::TempDir() + "loadlane-no-fonts";
        mkdir(dir.c_str(), 0755);
        std::FILE* f = std::fopen((dir + "/fonts.dir").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // A fonts.dir starts with its entry count; 0 makes this a valid font directory that offers
        // nothing.
        std::fputs("0\n", f);
        std::fclose(f);
        char* path[] = {dir.data()};
        XSetFontPath(own, path, 1);
        XSync(own, False);
    }
    void TearDown() override {
        // Still null when SetUp stopped before reading the path; then there is nothing to restore.
        if (old_path) {
            XSetFontPath(m.display, old_path, old_count);
            XFreeFontPath(old_path);
            XSync(m.display, False);
        }
        // rmdir removes only empty directories, so the file goes first.
        std::remove((dir + "/fonts.dir").c_str());
        rmdir(dir.c_str());
        StyleRegistryTest::TearDown();
    }
    char** old_path = nullptr;
    int old_count = 0;
    std::string dir;
};

TEST_F(NoFontTest, StyleIsNotAddedAndTheTriedFontsArePrinted) {
    struct Case {
        const char* font;
        const char* message;
    };
    // An empty name is left out of the tried list, while a name that fails to load leads it.
    const Case cases[] = {
        {"-nosuch-font-*", "Failed to load any font (tried: -nosuch-font-*, fixed, helvetica)\n"},
        {"", "Failed to load any font (tried: fixed, helvetica)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(add("x", c.font), c.message) << c.font;
    EXPECT_TRUE(m.styles.empty());
    EXPECT_EQ(m.resolve("x").name, "");  // the empty style
}

TEST_F(StyleRegistryTest, StandardStylesFromATheme) {
    const FrTheme* theme = fr_theme_find("github-dark");
    ASSERT_NE(theme, nullptr);
    auto rgb = [](FrRgb8 c) { return Srgb{c.r, c.g, c.b}; };
    struct Expected {
        const FrTheme* theme;
        Srgb bg, bg_active, border, fg;
    };
    const Expected cases[] = {
        {theme, rgb(theme->surface), rgb(theme->border), rgb(theme->fg), rgb(theme->fg)},
        {nullptr, {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}},
    };
    for (const Expected& e : cases) {
        // Each case fills its own copy, so m stays empty and both cases start from zero styles.
        SStyle_Manager reg = m;
        // Starts away from 0 so that the check below proves the call resets the index.
        reg.current = 1;
        fr_add_standard_styles(reg, e.theme);
        SCOPED_TRACE(e.theme ? e.theme->key : "no theme");
        ASSERT_EQ(reg.styles.size(), 2u);
        EXPECT_EQ(reg.current, 0);
        const SStyle& def = reg.styles[0];
        const SStyle& dark = reg.styles[1];
        EXPECT_EQ(def.name, "default");
        EXPECT_EQ(def.bg_rgb, e.bg);
        EXPECT_EQ(def.bg_active_rgb, e.bg_active);
        EXPECT_EQ(def.border_rgb, e.border);
        EXPECT_EQ(def.fg_rgb, e.fg);
        EXPECT_EQ(def.bg, testsupport::rgb_pixel(e.bg));
        // Expected as literals outside the case table: "dark" has the same colours whatever the
        // theme.
        EXPECT_EQ(dark.name, "dark");
        EXPECT_EQ(dark.bg_rgb, (Srgb{45, 45, 48}));
        EXPECT_EQ(dark.bg_active_rgb, (Srgb{20, 20, 22}));
        EXPECT_EQ(dark.border_rgb, (Srgb{200, 200, 200}));
        EXPECT_EQ(dark.fg_rgb, (Srgb{240, 240, 240}));
        for (const SStyle& s : reg.styles) {
            EXPECT_EQ(s.radius, 6);
            EXPECT_EQ(s.border_width, 1);
            EXPECT_EQ(s.font, xf::load_font_cached(display, "-misc-fixed-medium-r-normal--13-*"));
            // The comparison above would also hold for two null pointers, and the next line
            // dereferences the font.
            ASSERT_NE(s.font, nullptr);
            EXPECT_EQ(s.font->ascent + s.font->descent, 13);
        }
    }
}

}  // namespace
