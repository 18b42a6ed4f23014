// The card cache: keys, the hash, and cards taken in row by row without their interiors.
#include "toolkit/card_cache.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"

namespace xf {

CardCache& card_cache() {
    static CardCache cache;
    return cache;
}

bool operator==(const CardSpec& a, const CardSpec& b) {
    return a.width == b.width && a.height == b.height && a.radius == b.radius &&
           a.border_width == b.border_width && a.shadow_offset == b.shadow_offset &&
           a.shadow_blur == b.shadow_blur && a.shadow_alpha == b.shadow_alpha && a.top == b.top &&
           a.bottom == b.bottom && a.border == b.border && a.backdrop == b.backdrop;
}

std::size_t CardKeyHash::operator()(const CardKey& k) const {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int v : {k.width, k.height, k.radius, k.border_width, k.shadow_offset, k.shadow_blur})
        h = (h ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(v))) * kPrime;
    // Skipping 0 keeps -0.0 and 0.0, which compare equal, on the same hash.
    if (k.shadow_alpha != 0) h ^= std::hash<double>{}(k.shadow_alpha);
    for (Srgb c : {k.top, k.bottom, k.border, k.backdrop}) {
        std::uint64_t packed = static_cast<std::uint64_t>(static_cast<std::int64_t>(c.r)) << 16 |
                               static_cast<std::uint64_t>(static_cast<std::int64_t>(c.g)) << 8 |
                               static_cast<std::uint64_t>(static_cast<std::int64_t>(c.b));
        h = (h * kPrime) ^ packed;
    }
    return static_cast<std::size_t>(h * kPrime);
}

CardKey card_key(int width, int height, int radius, Srgb top, Srgb bottom, Srgb border,
                 double strength, const Srgb* backdrop) {
    const DesignTokens& t = design_ref();
    CardKey k;
    k.width = width;
    k.height = height;
    k.radius = std::min(radius, std::min(width, height) / 2);
    k.border_width = t.card_border;
    k.shadow_offset = t.shadow_offset;
    k.shadow_blur = t.shadow_blur;
    k.shadow_alpha = strength * t.shadow_alpha;
    k.top = top;
    k.bottom = bottom;
    k.border = border;
    k.backdrop = backdrop ? *backdrop : t.backdrop;
    return k;
}

namespace {

// Takes a card's image row by row into the cache's form, never holding the whole image:
// its visible bounds, the colour of each interior row (read in the interior's first
// column) and the edges around the interior `core` (image coordinates), whose rows must
// be opaque and of one colour; `uniform` tells whether they were.
struct CardIntake {
    CachedCard& c;
    Rect core;
    std::vector<std::uint32_t> column;  // each interior row's pixel in its first column
    bool uniform = true;
    int top = -1, bottom = 0, left, right = 0;

    CardIntake(CachedCard& card, const Rect& interior) : c(card), core(interior), left(card.width) {
        c.core_x = core.x;
        c.core_y = core.y;
        c.core_w = core.w;
        c.core_h = core.h;
        c.edges.clear();
        c.row_start.assign(1, 0);
    }
    void operator()(int y, const std::uint32_t* row) {
        const std::uint32_t* end = row + c.width;
        const std::uint32_t* first =
            std::find_if(row, end, [](std::uint32_t p) { return p >> 24; });
        if (first != end) {
            if (top < 0) top = y;
            bottom = y + 1;
            const std::uint32_t* last =
                std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(row),
                             [](std::uint32_t p) { return p >> 24; })
                    .base();
            left = std::min(left, static_cast<int>(first - row));
            right = std::max(right, static_cast<int>(last - row));
        }
        const std::uint32_t* in = row + core.x;
        const bool one = core.w > 0 &&
                         std::all_of(in, in + core.w, [in](std::uint32_t p) { return p == in[0]; });
        if (y < core.y || y >= core.y + core.h) {
            // Kept whole unless its pixels over the interior's columns are all one.
            c.edges.insert(c.edges.end(), row, one ? in + 1 : end);
            if (one) c.edges.insert(c.edges.end(), in + core.w, end);
        } else {
            column.push_back(in[0]);
            uniform = uniform && one && in[0] >> 24 == 255;
            c.edges.insert(c.edges.end(), row, in);
            c.edges.insert(c.edges.end(), in + core.w, end);
        }
        c.row_start.push_back(c.edges.size());
    }
    Rect visible() const {
        return top < 0 ? Rect{0, 0, 0, 0} : Rect{left, top, right - left, bottom - top};
    }
};

// The interior's rows grouped into runs of one colour (card coordinates); the gradient
// changes colour only every few rows, so a tall card has few runs.
std::vector<InteriorRun> interior_runs(const std::vector<std::uint32_t>& column, int first_row) {
    std::vector<InteriorRun> runs;
    int y = first_row;
    for (std::uint32_t p : column) {
        std::uint32_t rgb = p & 0xffffff;
        if (!runs.empty() && runs.back().rgb == rgb)
            ++runs.back().rows;
        else
            runs.push_back(InteriorRun{y, 1, rgb});
        ++y;
    }
    return runs;
}

}  // namespace

void card_row(const CachedCard& c, int x, int y, int n, std::uint32_t* out) {
    const std::size_t from = c.row_start[static_cast<std::size_t>(y)];
    const std::size_t length = c.row_start[static_cast<std::size_t>(y) + 1] - from;
    const std::uint32_t* row = c.edges.data() + from;
    const bool interior = y >= c.core_y && y < c.core_y + c.core_h;
    if (!interior && length == static_cast<std::size_t>(c.width)) {
        std::copy(row + x, row + x + n, out);
        return;
    }
    // The parts beside the interior's columns, and one pixel for all of those columns:
    // the interior row's colour, or the band row's one pixel kept between its parts.
    const std::uint32_t middle =
        interior ? c.core_rgb[static_cast<std::size_t>(y - c.core_y)] : row[c.core_x];
    const int right = interior ? c.core_x : c.core_x + 1;  // where the right part starts
    const int end = x + n, core_end = c.core_x + c.core_w;
    for (int i = x; i < std::min(end, c.core_x); ++i) *out++ = row[i];
    if (end > c.core_x && x < core_end)
        out = std::fill_n(out, std::min(end, core_end) - std::max(x, c.core_x), middle);
    for (int i = std::max(x, core_end); i < end; ++i) *out++ = row[right + (i - core_end)];
}

std::vector<std::uint32_t> card_image(const CachedCard& c) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
        card_row(c, 0, y, c.width, px.data() + static_cast<std::size_t>(y) * c.width);
    return px;
}

const CachedCard& cached_card(const CardKey& key) {
    CardCache& cache = card_cache();
    auto it = cache.find(key);
    if (it != cache.end()) {
        ++cache_hits();
        return it->second;
    }
    ++cache_misses();
    CachedCard card;
    card_image_size(key, card.width, card.height);
    card.pad = card_pad(key);
    Rect core = card_interior(key);
    Rect in = intersect(Rect{core.x + card.pad, core.y + card.pad, core.w, core.h},
                        Rect{0, 0, card.width, card.height});
    if (empty(in)) in = Rect{0, 0, 0, 0};
    CardIntake intake(card, in);
    render_card_rgba_rows(key, std::ref(intake));
    std::vector<std::uint32_t> column = std::move(intake.column);
    if (!intake.uniform) {
        // Kept whole instead; never seen, since the interior shortcut fills with one
        // colour per row.
        CardIntake whole(card, Rect{0, 0, 0, 0});
        render_card_rgba_rows(key, std::ref(whole));
        card.core_rgb.clear();
    } else {
        card.core_rgb = column;
    }
    // Taken in row by row, the edges grew by doubling: the cache keeps them for good.
    card.edges.shrink_to_fit();
    card.row_start.shrink_to_fit();
    Rect v = intake.visible();
    card.visible_x = v.x;
    card.visible_y = v.y;
    card.visible_w = v.w;
    card.visible_h = v.h;
    card.interior_runs = interior_runs(column, in.y - card.pad);
    if (cache.size() > kCardCacheBound) cache.clear();
    return cache.emplace(key, std::move(card)).first->second;
}

}  // namespace xf
