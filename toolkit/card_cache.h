// The card cache: every distinct card's image rendered once, kept without its opaque interior.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "toolkit/base/srgb.h"
#include "toolkit/card_render.h"

namespace xf {

// --- The key -------------------------------------------------------------------------------
// Everything that decides a card's pixels is in its description, so it is the key.
using CardKey = CardSpec;

bool operator==(const CardSpec& a, const CardSpec& b);
inline bool operator!=(const CardSpec& a, const CardSpec& b) {
    return !(a == b);
}

// FNV-1a style over the six ints, the shadow alpha (when not 0) and the four colours.
struct CardKeyHash {
    std::size_t operator()(const CardKey& key) const;
};

// The key draw_card uses: the rectangle's size, the radius capped at half the shorter
// side, the tokens' border and shadow, shadow alpha = strength x the tokens' alpha, and
// the backdrop override or the tokens' backdrop.
CardKey card_key(int width, int height, int radius, Srgb top, Srgb bottom, Srgb border,
                 double strength, const Srgb* backdrop);

// --- Cached cards --------------------------------------------------------------------------
// Rows of the card's opaque interior that share one colour: rows y .. y + rows - 1 of the
// card (not of the image), 0xRRGGBB.
struct InteriorRun {
    int y = 0, rows = 0;
    std::uint32_t rgb = 0;
};

struct CachedCard {
    int width = 0, height = 0;  // of the image
    int pad = 0;                // margin around the card inside the image
    // The smallest rectangle of the image holding every pixel with a non-zero alpha: a
    // blend leaves everything outside it as it was, so it neither reads nor writes there.
    int visible_x = 0, visible_y = 0, visible_w = 0, visible_h = 0;
    // The opaque interior, whose pixels do not depend on what lies under them, as runs
    // of equal rows: it can be filled instead of being sent as image data.
    std::vector<InteriorRun> interior_runs;
    // The image (ARGB, alpha in the top byte) is kept without its interior, which holds
    // most of a large card's pixels: the strips left and right of it beside it, and the
    // rows above and below it, each whole or, where its pixels over the interior's
    // columns are all one (the straight stretch of an edge and its shadow), as its parts
    // left and right of those columns with that one pixel between them. Interior row y of
    // the image is core_rgb[y - core_y] throughout, opaque. An empty interior keeps every
    // row whole. Row y is edges[row_start[y]] to edges[row_start[y + 1]].
    int core_x = 0, core_y = 0, core_w = 0, core_h = 0;  // image coordinates
    std::vector<std::uint32_t> edges;
    std::vector<std::size_t> row_start;
    std::vector<std::uint32_t> core_rgb;  // with the alpha byte
};

// Pixels x .. x + n - 1 of the image's row y (all inside the image) into `out`.
void card_row(const CachedCard& card, int x, int y, int n, std::uint32_t* out);
// The card's whole image, row by row.
std::vector<std::uint32_t> card_image(const CachedCard& card);

// --- The cache -----------------------------------------------------------------------------
using CardCache = std::unordered_map<CardKey, CachedCard, CardKeyHash>;
// Emptied whole before an insert that finds more than kCardCacheBound entries.
CardCache& card_cache();
inline constexpr std::size_t kCardCacheBound = 1024;

// The cached image for a key, rendered and inserted on a miss (counted in cache_hits and
// cache_misses).
const CachedCard& cached_card(const CardKey& key);

}  // namespace xf
