// Card rendering, the card cache and compositing onto a drawable.
#include "toolkit/cards.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "toolkit/caches.h"
#include "toolkit/design.h"
#include "toolkit/x_error_trap.h"

namespace xf {

std::uint32_t& card_read_backs() {
    static std::uint32_t n = 0;
    return n;
}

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

int card_pad(const CardSpec& card) {
    return card.shadow_alpha > 0 ? std::abs(card.shadow_offset) + card.shadow_blur + 2 : 2;
}

namespace {

// A rectangle, left/top and size; in card or drawable coordinates as stated.
struct Rect {
    int x, y, w, h;
};

bool empty(const Rect& r) {
    return r.w <= 0 || r.h <= 0;
}

Rect intersect(const Rect& a, const Rect& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The interior shortcut, in card coordinates: R < x < W - R - 1, B < y < H - B - 1 and
// B < x < W - B - 1. Its pixels are the row colour, fully opaque, whatever lies under them.
Rect interior_rect(const CardSpec& s) {
    int inset = std::max(s.radius, s.border_width) + 1;
    return Rect{inset, s.border_width + 1, s.width - 2 * inset, s.height - 2 * s.border_width - 2};
}

// What one image pixel needs, in card coordinates; derived once per render.
struct CardShape {
    int W, H, R, B, pad;
    double hw, hh;
    double blur;   // divisor of the shadow distance, never 0
    double alpha;  // peak shadow opacity
    int offset;
    Rect core;  // the interior shortcut
};

CardShape shape_of(const CardSpec& s) {
    return CardShape{s.width,         s.height,
                     s.radius,        s.border_width,
                     card_pad(s),     s.width / 2.0,
                     s.height / 2.0,  s.shadow_blur > 0 ? static_cast<double>(s.shadow_blur) : 1.0,
                     s.shadow_alpha,  s.shadow_offset,
                     interior_rect(s)};
}

int mix(int from, int to, double w) {
    return static_cast<int>(std::lround(from + (to - from) * w));
}

Srgb mix(Srgb from, Srgb to, double w) {
    return Srgb{mix(from.r, to.r, w), mix(from.g, to.g, w), mix(from.b, to.b, w)};
}

Srgb row_color(const CardSpec& s, const CardShape& g, int y) {
    double t = g.H < 2 ? 0.0 : std::clamp(y / static_cast<double>(g.H - 1), 0.0, 1.0);
    return mix(s.top, s.bottom, t);
}

// Signed distance to the rounded rectangle shifted down by `shift`: negative inside.
double rounded_distance(const CardShape& g, int px, int py, int shift) {
    double qx = std::fabs(px + 0.5 - g.hw) - (g.hw - g.R);
    double qy = std::fabs(py - shift + 0.5 - g.hh) - (g.hh - g.R);
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - g.R;
}

double smooth(double s) {
    return s <= 0 ? 0.0 : s >= 1 ? 1.0 : s * s * (3 - 2 * s);
}

bool interior(const CardShape& g, int x, int y) {
    const Rect& c = g.core;
    return x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
}

// An edge pixel: coverage U, shadow L and the fill colour after the border blend.
struct EdgePixel {
    double coverage, shadow;
    Srgb color;
};

EdgePixel edge_pixel(const CardSpec& s, const CardShape& g, Srgb row, int x, int y) {
    double d = rounded_distance(g, x, y, 0);
    EdgePixel p{std::clamp(0.5 - d, 0.0, 1.0), 0.0, row};
    if (g.alpha > 0)
        p.shadow = g.alpha * smooth(0.5 - rounded_distance(g, x, y, g.offset) / g.blur);
    if (p.coverage > 0 && g.B > 0 && d > -g.B)
        p.color = mix(row, s.border, std::clamp((d + g.B) / g.B, 0.0, 1.0));
    return p;
}

std::uint32_t pack(int a, Srgb c) {
    return static_cast<std::uint32_t>(a & 255) << 24 | static_cast<std::uint32_t>(c.r & 255) << 16 |
           static_cast<std::uint32_t>(c.g & 255) << 8 | static_cast<std::uint32_t>(c.b & 255);
}

int round_int(double v) {
    return static_cast<int>(std::lround(v));
}

std::uint32_t rgba_edge(const EdgePixel& p) {
    double u = p.coverage, l = p.shadow;
    if (u <= 0) return l <= 0 ? 0 : pack(round_int(255 * l), Srgb{});
    double a = l * (1 - u) + u;  // the card over its own shadow
    if (a <= 0) return 0;
    Srgb c{round_int(p.color.r * u / a), round_int(p.color.g * u / a),
           round_int(p.color.b * u / a)};
    return pack(round_int(255 * a), c);
}

int darken_by(int c, double s) {
    return round_int((-c) * s + c);
}

std::uint32_t opaque_edge(const EdgePixel& p, Srgb backdrop) {
    Srgb shaded{darken_by(backdrop.r, p.shadow), darken_by(backdrop.g, p.shadow),
                darken_by(backdrop.b, p.shadow)};
    if (p.coverage <= 0) return pack(0, shaded);
    return pack(0, mix(shaded, p.color, p.coverage));
}

// The image's size for the card.
void image_size(const CardSpec& s, int& iw, int& ih) {
    CardShape g = shape_of(s);
    iw = std::max(0, g.W + 2 * g.pad);
    ih = std::max(0, g.H + 2 * g.pad);
}

// Renders the image row by row, handing each to row_fn(i, pixels): runs edge_fn(EdgePixel)
// for every pixel outside the interior shortcut; interior pixels get the row colour with
// the alpha byte `interior_alpha`.
template <typename EdgeFn, typename RowFn>
void render_rows(const CardSpec& s, int interior_alpha, EdgeFn edge_fn, RowFn row_fn) {
    CardShape g = shape_of(s);
    int iw = 0, ih = 0;
    image_size(s, iw, ih);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(iw));
    for (int i = 0; i < ih; ++i) {
        int y = i - g.pad;
        Srgb row = row_color(s, g, y);
        std::uint32_t fill = pack(interior_alpha, row);
        for (int j = 0; j < iw; ++j) {
            int x = j - g.pad;
            out[static_cast<std::size_t>(j)] =
                interior(g, x, y) ? fill : edge_fn(edge_pixel(s, g, row, x, y));
        }
        row_fn(i, out.data());
    }
}

template <typename EdgeFn>
std::vector<std::uint32_t> render(const CardSpec& s, int& iw, int& ih, int interior_alpha,
                                  EdgeFn edge_fn) {
    image_size(s, iw, ih);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih), 0);
    const std::size_t w = static_cast<std::size_t>(iw);
    render_rows(s, interior_alpha, edge_fn, [&](int i, const std::uint32_t* row) {
        std::copy(row, row + w, px.data() + static_cast<std::size_t>(i) * w);
    });
    return px;
}

}  // namespace

std::vector<std::uint32_t> render_card_rgba(const CardSpec& card, int& image_width,
                                            int& image_height) {
    return render(card, image_width, image_height, 255, rgba_edge);
}

std::vector<std::uint32_t> render_card(const CardSpec& card, int& image_width, int& image_height) {
    Srgb backdrop = card.backdrop;
    return render(card, image_width, image_height, 0,
                  [backdrop](const EdgePixel& p) { return opaque_edge(p, backdrop); });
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
        const std::uint32_t* first = std::find_if(row, end, [](std::uint32_t p) { return p >> 24; });
        if (first != end) {
            if (top < 0) top = y;
            bottom = y + 1;
            const std::uint32_t* last = std::find_if(std::make_reverse_iterator(end),
                                                     std::make_reverse_iterator(row),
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
    Rect visible() const { return top < 0 ? Rect{0, 0, 0, 0} : Rect{left, top, right - left, bottom - top}; }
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
    image_size(key, card.width, card.height);
    card.pad = card_pad(key);
    Rect core = interior_rect(key);
    Rect in = intersect(Rect{core.x + card.pad, core.y + card.pad, core.w, core.h},
                        Rect{0, 0, card.width, card.height});
    if (empty(in)) in = Rect{0, 0, 0, 0};
    CardIntake intake(card, in);
    render_rows(key, 255, rgba_edge, std::ref(intake));
    std::vector<std::uint32_t> column = std::move(intake.column);
    if (!intake.uniform) {
        // Kept whole instead; never seen, since the interior shortcut fills with one
        // colour per row.
        CardIntake whole(card, Rect{0, 0, 0, 0});
        render_rows(key, 255, rgba_edge, std::ref(whole));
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

namespace {

bool true_color_24(Display* display) {
    int screen = DefaultScreen(display);
    return DefaultVisual(display, screen)->c_class == TrueColor &&
           DefaultDepth(display, screen) >= 24;
}

bool drawable_size(Display* display, Drawable drawable, int& width, int& height) {
    XErrorTrap trap(display);
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    if (!XGetGeometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Null when the area cannot be read: BadMatch for an unmapped window or an area reaching
// past the screen, which the trap keeps from ending the process.
XImage* read_back(Display* display, Drawable drawable, const Rect& r) {
    ++card_read_backs();
    XErrorTrap trap(display);
    return XGetImage(display, drawable, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
}

// Wraps 32-bit pixels (least significant byte first) and puts them at (x, y). The buffer
// stays ours: it is detached before the image is destroyed.
bool put_pixels(Display* display, Drawable drawable, GC gc, std::uint32_t* pixels, int x, int y,
                int w, int h) {
    int screen = DefaultScreen(display);
    XImage* img = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               reinterpret_cast<char*>(pixels), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, 0);
    if (!img) return false;
    img->byte_order = LSBFirst;
    XPutImage(display, drawable, gc, img, 0, 0, x, y, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    img->data = nullptr;
    XDestroyImage(img);
    return true;
}

// Card pixel over background pixel, both 0xRRGGBB below the alpha byte; each channel
// (card * a + background * (255 - a)) / 255 rounded down, which is exact at a = 0 and
// a = 255 too, so the loop needs no branch.
inline std::uint32_t blend(std::uint32_t card, std::uint32_t bg) {
    std::uint32_t a = card >> 24, ia = 255 - a;
    std::uint32_t r = div255(((card >> 16) & 255) * a + ((bg >> 16) & 255) * ia);
    std::uint32_t g = div255(((card >> 8) & 255) * a + ((bg >> 8) & 255) * ia);
    std::uint32_t b = div255((card & 255) * a + (bg & 255) * ia);
    return r << 16 | g << 8 | b;
}

// The card image placed with its origin at (ox, oy) of the drawable, composed into a
// buffer for the area `clip` of the drawable.
struct Composite {
    const CachedCard& card;
    int ox, oy;
    Rect clip;
    std::uint32_t* out;

    // The output pixel for the drawable's (x, y), inside the clip.
    std::uint32_t* out_at(int x, int y) const {
        return out + static_cast<std::size_t>(y - clip.y) * clip.w + (x - clip.x);
    }
};

bool host_lsb_first() {
    const std::uint32_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// The pixels of the read-back `image` (w x h) as 0xRRGGBB into rows of `stride` pixels.
// With 32 bits per pixel in the host's byte order a pixel is a word whose low three
// bytes are the ones the byte-wise path takes, so rows are copied and masked.
void read_pixels(XImage* image, int w, int h, std::uint32_t* dst, int stride) {
    static const bool lsb_host = host_lsb_first();
    bool bytes32 = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    bool words = bytes32 && lsb_host && card_shortcuts().word_reads;
    for (int y = 0; y < h; ++y, dst += stride) {
        const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
        if (words) {
            std::memcpy(dst, row, static_cast<std::size_t>(w) * 4);
            for (int i = 0; i < w; ++i) dst[i] &= 0xffffff;
        } else if (bytes32) {
            const unsigned char* bg = reinterpret_cast<const unsigned char*>(row);
            for (int i = 0; i < w; ++i, bg += 4)
                dst[i] = static_cast<std::uint32_t>(bg[0] | bg[1] << 8 | bg[2] << 16);
        } else {
            for (int i = 0; i < w; ++i)
                dst[i] = static_cast<std::uint32_t>(XGetPixel(image, i, y)) & 0xffffff;
        }
    }
}

// Blends the card over `under`, the pixels of the drawable area `r` row by row; caller
// keeps `r` inside the clip.
void blend_rows(const Composite& c, const Rect& r, const std::uint32_t* under) {
    std::vector<std::uint32_t> src(static_cast<std::size_t>(std::max(r.w, 0)));
    for (int y = r.y; y < r.y + r.h; ++y, under += r.w) {
        card_row(c.card, r.x - c.ox, y - c.oy, r.w, src.data());
        std::uint32_t* dst = c.out_at(r.x, y);
        for (int i = 0; i < r.w; ++i) dst[i] = blend(src[static_cast<std::size_t>(i)], under[i]);
    }
}

// A digest of pixels: two 64-bit hashes of different mixes, so that two different
// contents give the same digest only if both hashes collide at once. It stands for the
// pixels a margin was composed over, which would take as much memory again as the margin
// itself. Pairs of pixels go round four lanes, each with a state for either hash, so
// that the eight multiplications of a round do not wait for each other.
struct PixelDigest {
    std::uint64_t a = 0, b = 0;
    std::size_t n = 0;
    bool operator==(const PixelDigest& o) const { return a == o.a && b == o.b && n == o.n; }
};

inline std::uint64_t rotl(std::uint64_t v, int k) {
    return v << k | v >> (64 - k);
}

// The finaliser of MurmurHash3: every input bit reaches every output bit.
inline std::uint64_t fmix(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    return k ^ (k >> 33);
}

PixelDigest digest_of(const std::uint32_t* p, std::size_t n) {
    constexpr std::uint64_t kA = 0x9e3779b97f4a7c15ull, kB = 0xbf58476d1ce4e5b9ull;
    std::uint64_t a[4] = {kA, kA + 1, kA + 2, kA + 3}, b[4] = {kB, kB + 1, kB + 2, kB + 3};
    std::size_t i = 0;
    auto take = [&](int lane, std::uint64_t w) {
        a[lane] = rotl(a[lane] ^ w, 29) * 0x94d049bb133111ebull;
        b[lane] = rotl(b[lane] + w, 31) * 0xd6e8feb86659fd93ull;
    };
    auto word = [&](std::size_t at) {
        return static_cast<std::uint64_t>(p[at]) | static_cast<std::uint64_t>(p[at + 1]) << 32;
    };
    for (; i + 8 <= n; i += 8)
        for (int lane = 0; lane < 4; ++lane) take(lane, word(i + 2 * static_cast<std::size_t>(lane)));
    for (int lane = 0; i < n; ++i, lane = (lane + 1) % 4) take(lane, p[i] | std::uint64_t{1} << 40);
    std::uint64_t ha = n, hb = ~static_cast<std::uint64_t>(n);
    for (int lane = 0; lane < 4; ++lane) {
        ha = fmix(ha ^ a[lane]) + rotl(b[lane], 17);
        hb = fmix(hb + b[lane]) ^ rotl(a[lane], 41);
    }
    return PixelDigest{fmix(ha), fmix(hb), n};
}

// A margin part composed before: the card, where it lay, the digest of the pixels under
// it and the result. From one frame to the next the same card meets the same pixels, and
// the result is a function of exactly these, so it is sent again without blending.
struct ComposedPart {
    CardKey key;
    int ox = 0, oy = 0;
    Rect area{};
    PixelDigest under;
    // Shared with the frame's layer that holds the part, instead of a copy of its own.
    std::shared_ptr<std::vector<std::uint32_t>> out;
    // `out` on the server, when it was drawn in a frame; stale while `sent` is false.
    Display* display = nullptr;
    Pixmap pixmap = 0;
    bool sent = false;
};

// Emptied whole when full; a window's frame has a few cards of four parts each.
constexpr std::size_t kComposedPartsBound = 64;

std::vector<ComposedPart>& composed_parts() {
    static std::vector<ComposedPart> parts;
    return parts;
}

bool same_area(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Only pixmaps of `display` are freed: a part kept for another connection, which may be
// closed by now, is forgotten.
void drop_parts(Display* display) {
    for (ComposedPart& p : composed_parts())
        if (p.pixmap && p.display == display) XFreePixmap(display, p.pixmap);
    composed_parts().clear();
}

// The card composed over `under`, the pixels of the margin part `r`.
ComposedPart& compose_part(Display* display, const CardKey& key, const CachedCard& card, int ox,
                           int oy, const Rect& r, const std::uint32_t* under) {
    std::size_t n = static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h);
    std::vector<ComposedPart>& parts = composed_parts();
    auto it = std::find_if(parts.begin(), parts.end(), [&](const ComposedPart& p) {
        return same_area(p.area, r) && p.ox == ox && p.oy == oy && p.key == key;
    });
    PixelDigest now = digest_of(under, n);
    if (it != parts.end() && it->under == now) return *it;
    if (it == parts.end()) {
        if (parts.size() >= kComposedPartsBound) drop_parts(display);
        parts.push_back(ComposedPart{key, ox, oy, r, {}, {}});
        it = parts.end() - 1;
    }
    it->under = now;
    // A layer of this frame still shows the result before; it keeps that one.
    if (!it->out || it->out.use_count() > 1)
        it->out = std::make_shared<std::vector<std::uint32_t>>(n);
    else
        it->out->resize(n);
    it->sent = false;
    blend_rows(Composite{card, ox, oy, r, it->out->data()}, r, under);
    return *it;
}

// A pixel value is its 0xRRGGBB colour: the layout the composed images are sent in.
bool rgb_pixels(Display* display) {
    const Visual* v = DefaultVisual(display, DefaultScreen(display));
    return v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff;
}

void clip_to_frame(Display* display, Drawable drawable, GC gc);
bool meets_frame_clip(Drawable drawable, const Rect& r);

// Fills the part `clipped` of the card's interior `core` (both in drawable coordinates),
// one rectangle per run. A GC of its own keeps the caller's foreground as it was.
void fill_interior(Display* display, Drawable drawable, const CachedCard& card, int y1,
                   const Rect& core, const Rect& clipped) {
    GC gc = XCreateGC(display, drawable, 0, nullptr);
    if (!gc) return;
    clip_to_frame(display, drawable, gc);
    for (const InteriorRun& run : card.interior_runs) {
        Rect r = intersect(Rect{core.x, y1 + run.y, core.w, run.rows}, clipped);
        if (empty(r) || !meets_frame_clip(drawable, r)) continue;
        XSetForeground(display, gc, run.rgb);
        XFillRectangle(display, drawable, gc, r.x, r.y, static_cast<unsigned>(r.w),
                       static_cast<unsigned>(r.h));
    }
    XFreeGC(display, gc);
}

// The areas of the clip that are read back, composed and put. A card whose opaque
// interior outweighs its translucent margin (a graph's frame, a table) is done as the
// bands above and below the interior and the strips to its sides, and the interior is
// filled, since it needs nothing from under it. A small card is done as the whole clip:
// one read costs less than four round trips.
int parts_to_compose(Display* display, const Rect& clip, const Rect& core, Rect parts[4]) {
    long core_area = static_cast<long>(core.w) * core.h;
    long clip_area = static_cast<long>(clip.w) * clip.h;
    if (empty(core) || core_area <= 2 * (clip_area - core_area) || !rgb_pixels(display)) {
        parts[0] = clip;
        return 1;
    }
    parts[0] = Rect{clip.x, clip.y, clip.w, core.y - clip.y};
    parts[1] = Rect{clip.x, core.y + core.h, clip.w, clip.y + clip.h - core.y - core.h};
    parts[2] = Rect{clip.x, core.y, core.x - clip.x, core.h};
    parts[3] = Rect{core.x + core.w, core.y, clip.x + clip.w - core.x - core.w, core.h};
    return 4;
}

// --- The open frame ------------------------------------------------------------------------
// A margin composed in the open frame: what the drawable holds there until something
// drawn later covers it.
struct ComposedLayer {
    Rect area{};
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;  // the composed part's
};

// One drawing in an open frame: a composed margin (the layer of that index), a fill of
// one colour, or anything else, whose pixels only the server knows.
struct FrameOp {
    enum Kind { kLayer, kSolid, kDrawn } kind;
    Rect area;
    std::uint32_t rgb;  // of a solid fill, 0xRRGGBB
    std::size_t layer;
};

// A rectangle by its edges, x2 and y2 outside it.
struct Edges {
    int x1, y1, x2, y2;
};

// Called for every shape of a frame redrawn in place, so kept to four comparisons.
bool meets(const Edges& c, int x1, int y1, int x2, int y2) {
    return x1 < c.x2 && c.x1 < x2 && y1 < c.y2 && c.y1 < y2;
}

struct CardFrame {
    bool open = false;
    Display* display = nullptr;
    Drawable drawable = 0;
    GC copy_gc = nullptr;  // made on first use in the frame: no GraphicsExpose from copies
    GC clip_gc = nullptr;  // the same, clipped as the frame is, for copies into the drawable
    std::vector<XRectangle> clip;  // empty: the whole drawable
    std::vector<Edges> clip_edges;  // the same by their edges, for quick tests
    // The clip rectangle the last test met first: shapes drawn one after another mostly
    // lie in the same one.
    std::size_t last_met = 0;
    Rect bounds{};
    std::uint32_t background = 0;  // 0xRRGGBB
    std::vector<FrameOp> ops;      // what was drawn over the background, in order
    std::vector<FrameArea> blends;
    std::vector<ComposedLayer> layers;  // in drawing order; the first `used` are this frame's
    std::size_t used = 0;
    bool caller_notes = false;  // the caller reports what it draws over its cards
};

CardFrame& card_frame() {
    static CardFrame f;
    return f;
}

// Whether drawing in r can show: always, but in a clipped frame only where r meets its clip.
// What lies wholly outside the clip is left out, since the clip would drop it anyway.
bool meets_frame_clip(Drawable drawable, const Rect& r) {
    return frame_clip_meets(drawable, r.x, r.y, r.x + r.w, r.y + r.h);
}

bool clipped_frame(Drawable drawable) {
    const CardFrame& f = card_frame();
    return f.open && f.drawable == drawable && !f.clip.empty();
}

// GCs made here for drawing into the open frame's drawable keep to its clip, as the
// caller's own GC does.
void clip_to_frame(Display* display, Drawable drawable, GC gc) {
    const CardFrame& f = card_frame();
    if (f.open && f.drawable == drawable && !f.clip.empty())
        XSetClipRectangles(display, gc, 0, 0, const_cast<XRectangle*>(f.clip.data()),
                           static_cast<int>(f.clip.size()), Unsorted);
}

GC frame_gc(CardFrame& f, Drawable drawable, GC& slot, bool clipped) {
    if (!slot) {
        XGCValues v;
        v.graphics_exposures = False;
        slot = XCreateGC(f.display, drawable, GCGraphicsExposures, &v);
        if (slot && clipped) clip_to_frame(f.display, f.drawable, slot);
    }
    return slot;
}

// The open frame when the card goes to its drawable and its pixels can be known here.
CardFrame* known_frame(Display* display, Drawable drawable) {
    CardFrame& f = card_frame();
    if (!f.open || f.drawable != drawable || !card_shortcuts().known_background) return nullptr;
    return rgb_pixels(display) ? &f : nullptr;
}

void copy_rows(const std::uint32_t* src, int src_stride, std::uint32_t* dst, int dst_stride, int w,
               int h) {
    for (int y = 0; y < h; ++y, src += src_stride, dst += dst_stride)
        std::memcpy(dst, src, static_cast<std::size_t>(w) * 4);
}

// What the frame knows of the part `p`: the background, then in drawing order the
// margins composed and the solid fills over it; what else was drawn is only known to the
// server, until something known covers it again. Returns the smallest rectangle holding
// every pixel of `p` still drawn by something else, which must be read.
Rect known_under(const CardFrame& f, const Rect& p, std::uint32_t* under) {
    const std::size_t n = static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h);
    std::fill(under, under + n, f.background);
    std::size_t first_drawn = f.ops.size();
    bool covered_after = false;  // something known lies over what was drawn
    for (std::size_t i = 0; i < f.ops.size(); ++i) {
        const FrameOp& op = f.ops[i];
        Rect r = intersect(op.area, p);
        if (empty(r)) continue;
        std::uint32_t* to = under + static_cast<std::size_t>(r.y - p.y) * p.w + (r.x - p.x);
        if (op.kind == FrameOp::kDrawn) {
            first_drawn = std::min(first_drawn, i);
        } else if (op.kind == FrameOp::kLayer) {
            const ComposedLayer& l = f.layers[op.layer];
            copy_rows(l.pixels->data() + static_cast<std::size_t>(r.y - l.area.y) * l.area.w +
                          (r.x - l.area.x),
                      l.area.w, to, p.w, r.w, r.h);
            covered_after = covered_after || first_drawn < i;
        } else {
            for (int y = 0; y < r.h; ++y) std::fill(to + y * p.w, to + y * p.w + r.w, op.rgb);
            covered_after = covered_after || first_drawn < i;
        }
    }
    if (first_drawn == f.ops.size()) return Rect{p.x, p.y, 0, 0};
    // Which pixels are drawn and not covered since, when something covered them.
    static std::vector<std::uint8_t> unknown;
    if (covered_after) unknown.assign(n, 0);
    int x0 = p.x + p.w, y0 = p.y + p.h, x1 = p.x, y1 = p.y;
    for (std::size_t i = first_drawn; i < f.ops.size(); ++i) {
        const FrameOp& op = f.ops[i];
        Rect r = intersect(op.area, p);
        if (empty(r)) continue;
        if (!covered_after) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w);
            y1 = std::max(y1, r.y + r.h);
            continue;
        }
        std::uint8_t* m = unknown.data() + static_cast<std::size_t>(r.y - p.y) * p.w + (r.x - p.x);
        for (int y = 0; y < r.h; ++y)
            std::fill(m + y * p.w, m + y * p.w + r.w, op.kind == FrameOp::kDrawn ? 1 : 0);
    }
    if (covered_after) {
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                if (!unknown[static_cast<std::size_t>(y) * p.w + x]) continue;
                x0 = std::min(x0, p.x + x);
                y0 = std::min(y0, p.y + y);
                x1 = std::max(x1, p.x + x + 1);
                y1 = std::max(y1, p.y + y + 1);
            }
    }
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void add_layer(CardFrame& f, const Rect& area,
               std::shared_ptr<const std::vector<std::uint32_t>> pixels) {
    if (f.used == f.layers.size()) f.layers.emplace_back();
    ComposedLayer& l = f.layers[f.used];
    l.area = area;
    l.pixels = std::move(pixels);
    f.ops.push_back(FrameOp{FrameOp::kLayer, area, 0, f.used++});
}

void add_op(CardFrame& f, FrameOp::Kind kind, const Rect& r, std::uint32_t rgb) {
    Rect d = intersect(r, f.bounds);
    if (!empty(d)) f.ops.push_back(FrameOp{kind, d, rgb, 0});
}

// The pixels under each part: read from the drawable, or in a known frame taken from
// what the frame knows and read only where something else drew. False when a read fails.
bool gather_under(Display* display, Drawable drawable, const CardFrame* known, const Rect* parts,
                  int n, std::vector<std::uint32_t> under[4]) {
    for (int i = 0; i < n; ++i) {
        const Rect& p = parts[i];
        if (empty(p)) continue;
        // Grown only: every pixel of the part is written below, and zeroing a tail that
        // a smaller part left would cost as much as the part itself.
        std::size_t n = static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h);
        if (under[i].size() < n) under[i].resize(n);
        Rect read = known ? known_under(*known, p, under[i].data()) : p;
        if (empty(read)) continue;
        XImage* image = read_back(display, drawable, read);
        if (!image) return false;
        read_pixels(image, read.w, read.h,
                    under[i].data() + static_cast<std::size_t>(read.y - p.y) * p.w + (read.x - p.x),
                    p.w);
        XDestroyImage(image);
    }
    return true;
}

enum class Composed { drawn, unreadable, no_image };

// The part's pixels copied from its pixmap, which receives them first when they are new.
// The pixmap has the default depth, as the images put directly have.
bool send_through_server(CardFrame& f, Drawable drawable, ComposedPart& part) {
    Display* d = f.display;
    const Rect& a = part.area;
    if (part.pixmap && part.display != d) part.pixmap = 0;
    if (!part.pixmap) {
        part.pixmap =
            XCreatePixmap(d, drawable, static_cast<unsigned>(a.w), static_cast<unsigned>(a.h),
                          static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
        part.display = d;
        part.sent = false;
    }
    // The part's own pixmap receives it whole; only the copy keeps to the frame's clip.
    GC to_part = frame_gc(f, drawable, f.copy_gc, false);
    GC to_drawable = f.clip.empty() ? to_part : frame_gc(f, drawable, f.clip_gc, true);
    if (!to_part || !to_drawable) return false;
    if (!part.sent) {
        if (!put_pixels(d, part.pixmap, to_part, part.out->data(), 0, 0, a.w, a.h)) return false;
        part.sent = true;
    }
    XCopyArea(d, part.pixmap, drawable, to_drawable, 0, 0, static_cast<unsigned>(a.w),
              static_cast<unsigned>(a.h), a.x, a.y);
    return true;
}

bool send_part(Display* display, Drawable drawable, GC gc, CardFrame* known, ComposedPart& part) {
    if (known && card_shortcuts().server_margins && send_through_server(*known, drawable, part))
        return true;
    const Rect& a = part.area;
    return put_pixels(display, drawable, gc, part.out->data(), a.x, a.y, a.w, a.h);
}

// In a frame redrawn in place only its clip shows, and it often meets a card's margins in
// a few small places (a changed label over the graph's lower edge). Such a margin part is
// composed only in the clip's rectangles that meet it, afresh, instead of gathering and
// digesting the whole part to find it kept. Where the pieces come to much of the part, or
// more than a request's worth of pixels, the whole part is taken as before: a kept part
// is copied from the server's pixmap of it, which is cheaper than sending pieces. Pieces
// are not kept, since the clip moves from one frame to the next and they would crowd the
// whole parts out of the kept ones.
constexpr long kPiecesMaxPixels = 2048;

struct Piece {
    Rect area;
    std::vector<std::uint32_t> under;
};

// The pieces of `part` in the open frame's clip; false (none taken) when the whole part is
// better composed as it is.
bool take_pieces(const CardFrame& f, const Rect& part, std::vector<Piece>& pieces,
                 std::size_t& used) {
    const std::size_t first = used;
    long pixels = 0;
    for (const Edges& c : f.clip_edges) {
        if (!meets(c, part.x, part.y, part.x + part.w, part.y + part.h)) continue;
        Rect r = intersect(part, Rect{c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1});
        pixels += static_cast<long>(r.w) * r.h;
        if (pixels > kPiecesMaxPixels || 4 * pixels > static_cast<long>(part.w) * part.h) {
            used = first;
            return false;
        }
        if (used == pieces.size()) pieces.emplace_back();
        pieces[used++].area = r;
    }
    return true;
}

// Each pixel is blended on its own, so a piece holds the pixels its part holds there, and
// pieces that overlap agree.
Composed draw_pieces(Display* display, Drawable drawable, GC gc, CardFrame& known,
                     const CachedCard& card, int ox, int oy, std::vector<Piece>& pieces,
                     std::size_t used) {
    for (std::size_t i = 0; i < used; ++i) {
        Piece& p = pieces[i];
        const Rect& r = p.area;
        auto out = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(r.w) *
                                                                static_cast<std::size_t>(r.h));
        blend_rows(Composite{card, ox, oy, r, out->data()}, r, p.under.data());
        if (!put_pixels(display, drawable, gc, out->data(), r.x, r.y, r.w, r.h))
            return Composed::no_image;
        add_layer(known, r, std::move(out));
    }
    return Composed::drawn;
}

// Composes the card over what the drawable shows in the clip, whose part `clipped_core`
// is the card's interior `core` (drawable coordinates). Nothing is drawn when a part
// cannot be read. In a known frame the composed margins become known pixels.
Composed compose_over_drawable(Display* display, Drawable drawable, GC gc, CardFrame* known,
                               const CardKey& key, const CachedCard& card, int ox, int oy,
                               const Rect& clip, const Rect& core, const Rect& clipped_core) {
    Rect parts[4];
    int n = parts_to_compose(display, clip, clipped_core, parts);
    // A part wholly outside a clipped frame's clip is neither gathered nor drawn; one the
    // clip meets in a few small places is composed there alone (take_pieces).
    static std::vector<Piece> pieces;
    std::size_t used = 0;
    for (int i = 0; i < n; ++i) {
        if (!meets_frame_clip(drawable, parts[i])) parts[i] = Rect{0, 0, 0, 0};
        if (known && clipped_frame(drawable) && !empty(parts[i]) &&
            take_pieces(*known, parts[i], pieces, used))
            parts[i] = Rect{0, 0, 0, 0};
    }
    // Everything under the card is gathered before any of it is drawn, so that nothing is
    // blended over the card itself.
    static std::vector<std::uint32_t> under[4];
    if (!gather_under(display, drawable, known, parts, n, under)) return Composed::unreadable;
    for (std::size_t i = 0; i < used; ++i) {
        std::vector<std::uint32_t>* one = &pieces[i].under;
        if (!gather_under(display, drawable, known, &pieces[i].area, 1, one))
            return Composed::unreadable;
    }
    for (int i = 0; i < n; ++i) {
        if (empty(parts[i])) continue;
        const Rect& p = parts[i];
        ComposedPart& part = compose_part(display, key, card, ox, oy, p, under[i].data());
        if (!send_part(display, drawable, gc, known, part)) return Composed::no_image;
        if (known) add_layer(*known, p, part.out);
    }
    if (used) {
        Composed drawn = draw_pieces(display, drawable, gc, *known, card, ox, oy, pieces, used);
        if (drawn != Composed::drawn) return drawn;
    }
    if (n > 1) {
        fill_interior(display, drawable, card, oy + card.pad, core, clipped_core);
        if (known)
            for (const InteriorRun& run : card.interior_runs)
                add_op(*known, FrameOp::kSolid,
                       intersect(Rect{core.x, oy + card.pad + run.y, core.w, run.rows}, clipped_core),
                       run.rgb & 0xffffff);
    }
    return Composed::drawn;
}

// `changed` receives where the card may change pixels: the part of its image that is
// not fully transparent, or the whole image when the opaque fallback put it.
bool draw_card_pixels(Display* display, Drawable drawable, GC gc, int x1, int y1,
                      const CardKey& key, Rect& changed) {
    const CachedCard& card = cached_card(key);
    int ox = x1 - card.pad, oy = y1 - card.pad;
    Rect visible{ox + card.visible_x, oy + card.visible_y, card.visible_w, card.visible_h};
    changed = visible;
    if (empty(visible)) return true;
    Rect core = interior_rect(key);
    core.x += x1;
    core.y += y1;
    if (CardFrame* known = known_frame(display, drawable)) {
        // The frame's size is known, so the clip needs no round trip either.
        Rect clip = intersect(visible, known->bounds);
        if (empty(clip)) return true;
        Composed composed = compose_over_drawable(display, drawable, gc, known, key, card, ox, oy,
                                                  clip, core, intersect(core, clip));
        if (composed != Composed::unreadable) return composed == Composed::drawn;
        // What the reads below lead to is not known here.
        note_drawn(drawable, ox, oy, ox + card.width, oy + card.height);
    }
    // Most cards lie inside their drawable, and a read of an area that does not fails
    // without drawing anything; so the drawable's size, one more round trip, is asked
    // only after a failed read.
    Composed composed = compose_over_drawable(display, drawable, gc, nullptr, key, card, ox, oy,
                                              visible, core, intersect(core, visible));
    if (composed != Composed::unreadable) return composed == Composed::drawn;

    int dw, dh;
    if (!drawable_size(display, drawable, dw, dh)) return false;
    Rect clip = intersect(visible, Rect{0, 0, dw, dh});
    if (empty(clip)) return true;
    if (!same_area(clip, visible)) {
        composed = compose_over_drawable(display, drawable, gc, nullptr, key, card, ox, oy, clip,
                                         core, intersect(core, clip));
        if (composed != Composed::unreadable) return composed == Composed::drawn;
    }

    int iw, ih;
    std::vector<std::uint32_t> opaque = render_card(key, iw, ih);
    changed = Rect{ox, oy, iw, ih};
    return put_pixels(display, drawable, gc, opaque.data(), ox, oy, iw, ih);
}

}  // namespace

CardShortcuts& card_shortcuts() {
    static CardShortcuts shortcuts;
    return shortcuts;
}

void open_card_frame(Display* display, Drawable drawable, int width, int height,
                     unsigned long background) {
    CardFrame& f = card_frame();
    f.open = true;
    f.display = display;
    f.drawable = drawable;
    f.copy_gc = nullptr;
    f.clip_gc = nullptr;
    f.clip.clear();
    f.clip_edges.clear();
    f.bounds = Rect{0, 0, width, height};
    f.background = static_cast<std::uint32_t>(background) & 0xffffff;
    f.ops.clear();
    f.caller_notes = false;
    f.blends.clear();
    f.used = 0;
    for (ComposedLayer& l : f.layers) l.pixels.reset();  // the parts keep what they hold
}

void note_drawn(Drawable drawable, int x1, int y1, int x2, int y2) {
    CardFrame& f = card_frame();
    if (f.open && f.drawable == drawable) add_op(f, FrameOp::kDrawn, Rect{x1, y1, x2 - x1, y2 - y1}, 0);
}

void note_filled(Drawable drawable, int x1, int y1, int x2, int y2, unsigned long pixel) {
    CardFrame& f = card_frame();
    if (f.open && f.drawable == drawable)
        add_op(f, FrameOp::kSolid, Rect{x1, y1, x2 - x1, y2 - y1},
               static_cast<std::uint32_t>(pixel) & 0xffffff);
}

const std::vector<FrameArea>& card_frame_blends() {
    return card_frame().blends;
}

bool set_card_caller_notes(bool notes) {
    CardFrame& f = card_frame();
    return std::exchange(f.caller_notes, notes);
}

bool card_frame_open_for(Drawable drawable) {
    const CardFrame& f = card_frame();
    return f.open && f.drawable == drawable;
}

void clip_card_frame(const XRectangle* rects, int n) {
    CardFrame& f = card_frame();
    if (!f.open) return;
    f.clip.assign(rects, rects + std::max(n, 0));
    f.clip_edges.clear();
    for (const XRectangle& c : f.clip)
        f.clip_edges.push_back(Edges{c.x, c.y, c.x + c.width, c.y + c.height});
    f.last_met = 0;
}

bool frame_clip_meets(Drawable drawable, int x1, int y1, int x2, int y2) {
    CardFrame& f = card_frame();
    if (!f.open || f.drawable != drawable || f.clip.empty()) return true;
    if (x2 <= x1 || y2 <= y1) return false;
    if (f.last_met < f.clip_edges.size() && meets(f.clip_edges[f.last_met], x1, y1, x2, y2))
        return true;
    for (std::size_t i = 0; i < f.clip_edges.size(); ++i) {
        if (!meets(f.clip_edges[i], x1, y1, x2, y2)) continue;
        f.last_met = i;
        return true;
    }
    return false;
}

bool frame_clip_areas(Drawable drawable, int x1, int y1, int x2, int y2,
                      std::vector<FrameArea>& out) {
    const CardFrame& f = card_frame();
    out.clear();
    if (!f.open || f.drawable != drawable || f.clip.empty()) return false;
    for (const Edges& c : f.clip_edges)
        if (meets(c, x1, y1, x2, y2)) out.push_back(FrameArea{c.x1, c.y1, c.x2, c.y2});
    return true;
}

bool frame_clip_span(Drawable drawable, int x1, int y1, int x2, int y2, int& left, int& right) {
    const CardFrame& f = card_frame();
    if (x2 <= x1 || y2 <= y1) return false;
    if (!f.open || f.drawable != drawable || f.clip.empty()) {
        left = x1;
        right = x2;
        return true;
    }
    bool met = false;
    for (const Edges& c : f.clip_edges) {
        if (!meets(c, x1, y1, x2, y2)) continue;
        left = met ? std::min(left, c.x1) : c.x1;
        right = met ? std::max(right, c.x2) : c.x2;
        met = true;
    }
    return met;
}

void close_card_frame() {
    CardFrame& f = card_frame();
    for (GC* gc : {&f.copy_gc, &f.clip_gc}) {
        if (*gc) XFreeGC(f.display, *gc);
        *gc = nullptr;
    }
    f.open = false;
}

namespace {

// Rendering visits every pixel of the image once; a card whose image is larger than this
// (a screen of 4096 x 4096) is drawn flat instead.
constexpr long long kMaxCardPixels = 1LL << 24;

// Whether the card's image, its margins `pad` included, is small enough to render and to
// put.
bool renderable(const CardKey& key, int pad) {
    const long long iw = key.width + 2LL * pad, ih = key.height + 2LL * pad;
    return iw <= kCoordinateLimit && ih <= kCoordinateLimit && iw * ih <= kMaxCardPixels;
}

// Whether no pixel of the card's image, pad pixels round its box, can lie on a drawable.
bool beyond_every_drawable(long long x1, long long y1, long long x2, long long y2, int pad) {
    return x2 + pad <= 0 || y2 + pad <= 0 || x1 - pad >= kCoordinateLimit ||
           y1 - pad >= kCoordinateLimit;
}

// Where the flat shape a caller draws instead of a declined card can reach: the margin of
// a flat outline is its line width, which no style makes as wide as this.
void note_flat(Drawable drawable, long long x1, long long y1, long long x2, long long y2) {
    constexpr int kFlatReach = 4;
    note_drawn(drawable, pin_coordinate(x1 - kFlatReach), pin_coordinate(y1 - kFlatReach),
               pin_coordinate(x2 + kFlatReach), pin_coordinate(y2 + kFlatReach));
}

}  // namespace

bool draw_card(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2,
               int radius, Srgb top, Srgb bottom, Srgb border, double strength,
               const Srgb* backdrop) {
    // In 64 bits: the caller's rectangle may be anything.
    const long long w = static_cast<long long>(x2) - x1, h = static_cast<long long>(y2) - y1;
    // Whatever happens, the caller goes on drawing over the card's box: a flat shape
    // when the card is declined, its content otherwise.
    if (h <= 2 || w <= 2 || w > kCoordinateLimit || h > kCoordinateLimit ||
        !true_color_24(display)) {
        note_flat(drawable, x1, y1, x2, y2);
        return false;
    }
    const CardKey key = card_key(static_cast<int>(w), static_cast<int>(h), radius, top, bottom,
                                 border, strength, backdrop);
    const int pad = card_pad(key);
    if (!renderable(key, pad)) {
        note_flat(drawable, x1, y1, x2, y2);
        return false;
    }
    // Off every drawable, as a card outside its drawable is: nothing to draw, and the
    // image's coordinates below stay far from overflowing.
    if (beyond_every_drawable(x1, y1, x2, y2, pad)) return true;
    Rect changed{};
    bool drawn = draw_card_pixels(display, drawable, gc, x1, y1, key, changed);
    CardFrame& f = card_frame();
    if (f.open && f.drawable == drawable)
        f.blends.push_back(
            FrameArea{changed.x, changed.y, changed.x + changed.w, changed.y + changed.h});
    if (drawn) {
        // What the caller draws over the card next is not known here, unless it says so.
        if (!f.caller_notes) note_drawn(drawable, x1, y1, x2, y2);
    } else
        note_flat(drawable, x1, y1, x2, y2);
    return drawn;
}

}  // namespace xf
