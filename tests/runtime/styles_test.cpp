// Resolving style names and choosing the current style (no display).

// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "runtime/styles.h"

namespace {

SStyle named(const std::string& name, unsigned long bg) {
    SStyle s;
    s.name = name;
    s.bg = bg;
    s.has_rgb = true;
    return s;
}

// "default" (bg 1), "dark" (bg 2) and a second "default" (bg 3).
SStyle_Manager registry() {
    SStyle_Manager m;
    m.styles = {named("default", 1), named("dark", 2), named("default", 3)};
    return m;
}

TEST(StyleResolve, NameFindsTheFirstExactMatchElseTheCurrentStyle) {
    struct Case {
        const char* name;
        int current;
        unsigned long bg;
    };
    const Case cases[] = {
        {"dark", 0, 2},  {"default", 1, 1},  // the first of two with that name
        {"", 1, 2},      {"", 0, 1},         // empty: the current one
        {"Dark", 1, 2},  {"nosuch", 0, 1},   // unknown (case matters): the current one
        {"dark ", 0, 1},
    };
    for (const Case& c : cases) {
        SStyle_Manager m = registry();
        m.current = c.current;
        EXPECT_EQ(m.resolve(c.name).bg, c.bg) << "'" << c.name << "' current " << c.current;
    }
}

TEST(StyleResolve, CurrentIndexOutOfRangeFallsBackToTheFirstStyle) {
    for (int bad : {5, 3, -1}) {
        SStyle_Manager m = registry();
        m.current = bad;
        EXPECT_EQ(m.resolve("").bg, 1u) << bad;
        EXPECT_EQ(m.current, 0) << bad;
    }
    // A named match does not touch an out-of-range index.
    SStyle_Manager m = registry();
    m.current = 5;
    EXPECT_EQ(m.resolve("dark").bg, 2u);
    EXPECT_EQ(m.current, 5);
}

TEST(StyleResolve, EmptyRegistryGivesTheEmptyStyle) {
    SStyle_Manager m;
    m.current = 3;
    SStyle s = m.resolve("default");
    EXPECT_EQ(s.bg, 0u);
    EXPECT_EQ(s.bg_active, 0u);
    EXPECT_EQ(s.border, 0u);
    EXPECT_EQ(s.fg, 0u);
    EXPECT_EQ(s.bg_rgb, Srgb{});
    EXPECT_EQ(s.fg_rgb, Srgb{});
    EXPECT_FALSE(s.has_rgb);
    EXPECT_EQ(s.radius, 0);
    EXPECT_EQ(s.border_width, 1);
    EXPECT_EQ(s.font, nullptr);
    EXPECT_TRUE(s.name.empty());
}

TEST(StyleResolve, ResolvedCopyDoesNotChangeTheRegistry) {
    SStyle_Manager m = registry();
    SStyle s = m.resolve("dark");
    s.fg = 99;
    s.fg_rgb = {1, 2, 3};
    EXPECT_EQ(m.resolve("dark").fg, 0u);
}

TEST(StyleSetCurrent, SelectsTheFirstStyleOfThatNameAndIgnoresUnknownNames) {
    SStyle_Manager m = registry();
    m.set_current("dark");
    EXPECT_EQ(m.current, 1);
    m.set_current("nosuch");
    EXPECT_EQ(m.current, 1);
    m.set_current("");
    EXPECT_EQ(m.current, 1);
    m.set_current("default");
    EXPECT_EQ(m.current, 0);
}

}  // namespace
