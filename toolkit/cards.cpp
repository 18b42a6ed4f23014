// Card rendering, the card cache and compositing onto a drawable.
#include "toolkit/cards.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "toolkit/caches.h"
#include "toolkit/design.h"
#include "toolkit/x_error_trap.h"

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

int card_pad(const CardSpec& spec) {
    return spec.shadow_alpha > 0 ? std::abs(spec.shadow_offset) + spec.shadow_blur + 2 : 2;
}

namespace {

// What one image pixel needs, in card coordinates; derived once per render.
struct CardShape {
    int W, H, R, B, pad;
    double hw, hh;
    double blur;   // divisor of the shadow distance, never 0
    double alpha;  // peak shadow opacity
    int offset;
};

CardShape shape_of(const CardSpec& s) {
    return CardShape{s.width,        s.height,
                     s.radius,       s.border_width,
                     card_pad(s),    s.width / 2.0,
                     s.height / 2.0, s.shadow_blur > 0 ? static_cast<double>(s.shadow_blur) : 1.0,
                     s.shadow_alpha, s.shadow_offset};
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
    return g.R < x && x < g.W - g.R - 1 && g.B < y && y < g.H - g.B - 1 && g.B < x &&
           x < g.W - g.B - 1;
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

// Runs edge_fn(EdgePixel) for every pixel outside the interior shortcut; interior pixels
// get the row colour with the alpha byte `interior_alpha`.
template <typename EdgeFn>
std::vector<std::uint32_t> render(const CardSpec& s, int& iw, int& ih, int interior_alpha,
                                  EdgeFn edge_fn) {
    CardShape g = shape_of(s);
    iw = std::max(0, g.W + 2 * g.pad);
    ih = std::max(0, g.H + 2 * g.pad);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih), 0);
    for (int i = 0; i < ih; ++i) {
        int y = i - g.pad;
        Srgb row = row_color(s, g, y);
        std::uint32_t fill = pack(interior_alpha, row);
        std::uint32_t* out = px.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(iw);
        for (int j = 0; j < iw; ++j) {
            int x = j - g.pad;
            out[j] = interior(g, x, y) ? fill : edge_fn(edge_pixel(s, g, row, x, y));
        }
    }
    return px;
}

}  // namespace

std::vector<std::uint32_t> render_card_rgba(const CardSpec& spec, int& image_width,
                                            int& image_height) {
    return render(spec, image_width, image_height, 255, rgba_edge);
}

std::vector<std::uint32_t> render_card(const CardSpec& spec, int& image_width, int& image_height) {
    Srgb backdrop = spec.backdrop;
    return render(spec, image_width, image_height, 0,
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

const CachedCard& cached_card(const CardKey& key) {
    CardCache& cache = card_cache();
    auto it = cache.find(key);
    if (it != cache.end()) {
        ++cache_hits();
        return it->second;
    }
    ++cache_misses();
    CachedCard card;
    card.pixels = render_card_rgba(key, card.width, card.height);
    card.pad = card_pad(key);
    if (cache.size() > kCardCacheBound) cache.clear();
    return cache.emplace(key, std::move(card)).first->second;
}

namespace {

struct Rect {
    int x, y, w, h;
};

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
    XErrorTrap trap(display);
    return XGetImage(display, drawable, r.x, r.y, static_cast<unsigned>(r.w),
                     static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
}

// Wraps 32-bit pixels (least significant byte first) and puts them at (x, y). The buffer
// stays ours: it is detached before the image is destroyed.
bool put_pixels(Display* display, Drawable drawable, GC gc, std::vector<std::uint32_t>& pixels,
                int x, int y, int w, int h) {
    int screen = DefaultScreen(display);
    XImage* img = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, 0);
    if (!img) return false;
    img->byte_order = LSBFirst;
    XPutImage(display, drawable, gc, img, 0, 0, x, y, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    img->data = nullptr;
    XDestroyImage(img);
    return true;
}

// The pixel under the card at (x, y) of the read image: straight from memory for the
// common 32-bit little-endian layout, through XGetPixel otherwise.
std::uint32_t background_pixel(XImage* img, int x, int y, bool direct) {
    if (!direct) return static_cast<std::uint32_t>(XGetPixel(img, x, y));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(img->data) +
                             static_cast<std::ptrdiff_t>(y) * img->bytes_per_line + 4 * x;
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
}

// Card pixel over background pixel, both 0xRRGGBB below the alpha byte; caller clips.
std::uint32_t blend(std::uint32_t card, std::uint32_t bg) {
    std::uint32_t a = card >> 24;
    if (a == 255) return card & 0xffffff;
    if (a == 0) return bg & 0xffffff;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        std::uint32_t c = (card >> shift) & 255, b = (bg >> shift) & 255;
        out |= ((c * a + b * (255 - a)) / 255) << shift;
    }
    return out;
}

bool blend_onto(Display* display, Drawable drawable, GC gc, const CachedCard& card, int ox, int oy,
                const Rect& clip, XImage* under) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(clip.w) *
                                   static_cast<std::size_t>(clip.h));
    bool direct = under->bits_per_pixel == 32 && under->byte_order == LSBFirst;
    for (int r = 0; r < clip.h; ++r) {
        const std::uint32_t* src = card.pixels.data() +
                                   static_cast<std::size_t>(clip.y - oy + r) * card.width +
                                   (clip.x - ox);
        std::uint32_t* dst = out.data() + static_cast<std::size_t>(r) * clip.w;
        for (int c = 0; c < clip.w; ++c)
            dst[c] = blend(src[c], background_pixel(under, c, r, direct));
    }
    XDestroyImage(under);
    return put_pixels(display, drawable, gc, out, clip.x, clip.y, clip.w, clip.h);
}

}  // namespace

bool draw_card(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2,
               int radius, Srgb top, Srgb bottom, Srgb border, double strength,
               const Srgb* backdrop) {
    int w = x2 - x1, h = y2 - y1;
    if (h <= 2 || w <= 2) return false;
    if (!true_color_24(display)) return false;
    CardKey key = card_key(w, h, radius, top, bottom, border, strength, backdrop);
    const CachedCard& card = cached_card(key);

    int dw, dh;
    if (!drawable_size(display, drawable, dw, dh)) return false;
    int ox = x1 - card.pad, oy = y1 - card.pad;
    int left = std::max(ox, 0), top_y = std::max(oy, 0);
    int right = std::min(ox + card.width, dw), bottom_y = std::min(oy + card.height, dh);
    if (right <= left || bottom_y <= top_y) return true;
    Rect clip{left, top_y, right - left, bottom_y - top_y};

    if (XImage* under = read_back(display, drawable, clip))
        return blend_onto(display, drawable, gc, card, ox, oy, clip, under);

    int iw, ih;
    std::vector<std::uint32_t> opaque = render_card(key, iw, ih);
    return put_pixels(display, drawable, gc, opaque, ox, oy, iw, ih);
}

}  // namespace xf
