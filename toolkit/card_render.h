// A card's image rendered in software: a gradient-filled rounded rectangle, its ring and shadow.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/base/srgb.h"
#include "toolkit/card_rect.h"

namespace xf {

// --- Description -----------------------------------------------------------------------------
struct CardSpec {
    int width = 0, height = 0;  // the card itself, without the shadow margin
    int radius = 0;
    int border_width = 0;
    int shadow_offset = 0;    // the shadow is the card's shape moved down this far
    int shadow_blur = 0;      // distance over which the shadow fades
    double shadow_alpha = 0;  // peak shadow opacity; 0 = no shadow
    Srgb top, bottom;         // fill of the first and the last row
    Srgb border;
    Srgb backdrop;  // assumed behind the card by the opaque renderer
};

// --- Rendering -------------------------------------------------------------------------------
// The margin around the card: room for the shadow, or 2 without one.
int card_pad(const CardSpec& card);

// Straight (not premultiplied) ARGB image of (width + 2 pad) x (height + 2 pad) pixels.
std::vector<std::uint32_t> render_card_rgba(const CardSpec& card, int& image_width,
                                            int& image_height);
// The same image composed over the card's backdrop, opaque RGB with the alpha byte 0.
std::vector<std::uint32_t> render_card(const CardSpec& card, int& image_width, int& image_height);

// --- For the card cache and the compositing --------------------------------------------------
// The size render_card_rgba gives the card's image.
void card_image_size(const CardSpec& card, int& image_width, int& image_height);
// The interior shortcut, in card coordinates: R < x < W - R - 1, B < y < H - B - 1 and
// B < x < W - B - 1. Its pixels are the row colour, fully opaque, whatever lies under them.
Rect card_interior(const CardSpec& card);
// The image of render_card_rgba handed row by row to take_row(image row, its pixels), for
// a caller that keeps it in another form without holding the whole image.
void render_card_rgba_rows(const CardSpec& card,
                           const std::function<void(int, const std::uint32_t*)>& take_row);

}  // namespace xf
