// Read-back compositing: a cached card blended over what its drawable shows, and put there.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "toolkit/card_cache.h"
#include "toolkit/card_rect.h"

namespace xf {

// --- Counters and shortcuts ----------------------------------------------------------------
// Reads of a drawable's pixels for cards' margins, each a round trip to the server.
std::uint32_t& card_read_backs();
// Images of cards' pixels sent to the drawable or to a pixmap kept on the server.
std::uint32_t& card_images_put();

// Compositing shortcuts that tests switch off to compare against the general path; both
// give the same pixels.
struct CardShortcuts {
    bool known_background = true;  // the open frame (card_frame.h)
    bool word_reads = true;        // read-back pixels taken as 32-bit words when they are
    bool server_margins = true;    // margins met again in a frame copied on the server
    bool kept_interiors = true;    // large cards' interiors copied from the server
    bool kept_pieces = true;       // pieces of margins in a clip composed once
};
CardShortcuts& card_shortcuts();

// x / 255 rounded down, for 0 <= x <= 255 * 255, without a division.
inline std::uint32_t div255(std::uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}

// --- For draw_card -------------------------------------------------------------------------
// Whether the display's default visual is TrueColor of depth 24 or more, the only one
// cards are composed for.
bool true_color_24(Display* display);

// Puts the card for `key` with its box's corner at (x1, y1): blended over what the
// drawable shows, or the opaque card over the backdrop where that cannot be read back.
// `changed` receives where the card may change pixels: the part of its image that is
// not fully transparent, or the whole image when the opaque fallback put it. False when
// the caller must draw a flat shape instead.
bool draw_card_pixels(Display* display, Drawable drawable, GC gc, int x1, int y1,
                      const CardKey& key, Rect& changed);

}  // namespace xf
