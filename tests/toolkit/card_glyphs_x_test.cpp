// Glyph atlases on a real X server: texts drawn from an atlas equal the server's drawing
// of them, in fonts whose glyphs reach left of their origin too, within any part of the
// drawable; each font's atlas costs one read, once.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

#include "support/x_test_support.h"
#include "toolkit/base/caches.h"
#include "toolkit/card_compositing.h"
#include "toolkit/card_glyphs.h"

namespace {

using GlyphAtlasTest = testsupport::XTest;

constexpr int kW = 700, kH = 40;
constexpr std::uint32_t kBg = 0x203040, kFg = 0xe0d0c0;

// Every printable byte, then a few again, as a window's texts use them.
std::string printable() {
    std::string s;
    for (int c = xf::kFirstGlyph; c <= xf::kLastGlyph; ++c) s += static_cast<char>(c);
    return s + " 12.5% | cpu0 [###---]";
}

TEST_F(GlyphAtlasTest, TextsFromTheAtlasEqualTheServersDrawing) {
    // The styles' font, the fallback, and one whose glyphs reach 15 pixels left of their
    // origins and far above and below.
    const char* fonts[] = {"-misc-fixed-medium-r-normal--13-*", "fixed", "cursor"};
    const std::string text = printable();
    Pixmap p = XCreatePixmap(display, RootWindow(display, screen), kW, kH,
                             static_cast<unsigned>(DefaultDepth(display, screen)));
    for (const char* name : fonts) {
        SCOPED_TRACE(name);
        XFontStruct* font = xf::load_font_cached(display, name);
        if (!font) continue;  // not installed here
        const bool made = xf::made_glyph_atlas(display, font) != nullptr;
        const std::uint32_t reads0 = xf::card_read_backs();
        const xf::GlyphAtlas* atlas = xf::glyph_atlas(display, font);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(xf::card_read_backs() - reads0, made ? 0u : 1u);
        EXPECT_EQ(xf::glyph_atlas(display, font), atlas);
        EXPECT_EQ(xf::card_read_backs() - reads0, made ? 0u : 1u) << "kept";
        ASSERT_TRUE(xf::atlas_draws(*atlas, text.data(), text.size()));
        // The server's drawing, from left of the pixmap so that the first glyphs are cut.
        const int x = -9, baseline = kH / 2 + 4;
        XSetForeground(display, gc, kBg);
        XFillRectangle(display, p, gc, 0, 0, kW, kH);
        XSetForeground(display, gc, kFg);
        XSetFont(display, gc, font->fid);
        XDrawString(display, p, gc, x, baseline, text.data(), static_cast<int>(text.size()));
        const std::vector<unsigned long> server = testsupport::read_area(display, p, 0, 0, kW, kH);
        // The whole pixmap, and parts that cut glyphs on every side.
        for (xf::Rect part : {xf::Rect{0, 0, kW, kH}, xf::Rect{13, 5, 57, 11},
                              xf::Rect{300, 0, 3, kH}, xf::Rect{kW - 20, 30, 20, 10}}) {
            SCOPED_TRACE(std::to_string(part.x) + "," + std::to_string(part.y));
            std::vector<std::uint32_t> under(static_cast<std::size_t>(part.w * part.h), kBg);
            xf::draw_glyphs(*atlas, text.data(), text.size(), x, baseline, kFg, part, under.data());
            std::size_t differ = 0;
            for (int y = 0; y < part.h; ++y)
                for (int i = 0; i < part.w; ++i)
                    differ += (server[static_cast<std::size_t>((part.y + y) * kW + part.x + i)] &
                               0xffffff) != under[static_cast<std::size_t>(y * part.w + i)];
            EXPECT_EQ(differ, 0u);
        }
    }
    XFreePixmap(display, p);
}

TEST_F(GlyphAtlasTest, BytesPastTheAtlasAndMissingFontsAreNotDrawnFromIt) {
    EXPECT_EQ(xf::glyph_atlas(display, nullptr), nullptr);
    XFontStruct* font = xf::load_font_cached(display, "fixed");
    ASSERT_NE(font, nullptr);
    const xf::GlyphAtlas* atlas = xf::glyph_atlas(display, font);
    ASSERT_NE(atlas, nullptr);
    for (const char* text : {"caf\xe9", "tab\there", "\x7f"})
        EXPECT_FALSE(xf::atlas_draws(*atlas, text, std::char_traits<char>::length(text))) << text;
    EXPECT_TRUE(xf::atlas_draws(*atlas, "", 0));
}

}  // namespace
