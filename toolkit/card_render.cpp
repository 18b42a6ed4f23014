// Rendering a card's image in software, pixel by pixel, with alpha or over its backdrop.
#include "toolkit/card_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace xf {

// The shadow is zero from half the blur distance outside the shifted shape, so this margin holds
// all of it on whichever side the offset moves it. Offset 4 and blur 12 give 18, while the shadow
// ends 10 below the card.
int card_pad(const CardSpec& card) {
    return card.shadow_alpha > 0 ? std::abs(card.shadow_offset) + card.shadow_blur + 2 : 2;
}

// Inside this rectangle the corners and the border ramp have no effect and coverage is 1, so the
// edge formulas would give the plain row colour. A 100 x 40 card with radius 8 and border 1 gives
// {9, 2, 82, 36}. A small card can give a zero or negative size, and then every pixel takes the
// edge path.
Rect card_interior(const CardSpec& s) {
    int inset = std::max(s.radius, s.border_width) + 1;
    return Rect{inset, s.border_width + 1, s.width - 2 * inset, s.height - 2 * s.border_width - 2};
}

namespace {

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
                     card_interior(s)};
}

int mix(int from, int to, double w) {
    return static_cast<int>(std::lround(from + (to - from) * w));
}

Srgb mix(Srgb from, Srgb to, double w) {
    return Srgb{mix(from.r, to.r, w), mix(from.g, to.g, w), mix(from.b, to.b, w)};
}

// Margin rows have y below 0 or past H - 1; the clamp gives them the first or last colour. A
// height below 2 would make the divisor zero or negative.
Srgb row_color(const CardSpec& s, const CardShape& g, int y) {
    double t = g.H < 2 ? 0.0 : std::clamp(y / static_cast<double>(g.H - 1), 0.0, 1.0);
    return mix(s.top, s.bottom, t);
}

// Signed distance to the rounded rectangle shifted down by `shift`: negative inside.
double rounded_distance(const CardShape& g, int px, int py, int shift) {
    // Sampled at the pixel centre, with symmetry folding all four corners into one. For W 100, H
    // 40, R 8, pixel (0, 20) has qx 7.5 and qy -11.5, so the distance is -0.5; its outer neighbour
    // (-1, 20) gets +0.5. Straight edges therefore stay sharp.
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
    // The shadow has half its peak opacity on the shifted outline, reaching the peak half a blur
    // inside and zero half a blur outside.
    if (g.alpha > 0)
        p.shadow = g.alpha * smooth(0.5 - rounded_distance(g, x, y, g.offset) / g.blur);
    // The border colour's weight rises from 0 at depth B to 1 at the outline: with B 2, depths 1.5
    // and 0.5 get 0.25 and 0.75. Testing B first also keeps the division from being by zero.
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

// The shadow is black, so it adds opacity but no colour, and dividing by the total alpha keeps the
// result unpremultiplied. Coverage 0.5, shadow 0.5 and channel 210 give alpha 0.75 and channel
// 140.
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

// Shadow first, then the card over it, matching rgba_edge blended onto the same backdrop: backdrop
// 200 with shadow 0.5 becomes 100, and half coverage of 210 makes it 155.
std::uint32_t opaque_edge(const EdgePixel& p, Srgb backdrop) {
    Srgb shaded{darken_by(backdrop.r, p.shadow), darken_by(backdrop.g, p.shadow),
                darken_by(backdrop.b, p.shadow)};
    if (p.coverage <= 0) return pack(0, shaded);
    return pack(0, mix(shaded, p.color, p.coverage));
}

}  // namespace

void card_image_size(const CardSpec& s, int& iw, int& ih) {
    CardShape g = shape_of(s);
    iw = std::max(0, g.W + 2 * g.pad);
    ih = std::max(0, g.H + 2 * g.pad);
}

namespace {

// Renders the image row by row, handing each to row_fn(i, pixels): runs edge_fn(EdgePixel)
// for every pixel outside the interior shortcut; interior pixels get the row colour with
// the alpha byte `interior_alpha`.
template <typename EdgeFn, typename RowFn>
void render_rows(const CardSpec& s, int interior_alpha, EdgeFn edge_fn, RowFn row_fn) {
    CardShape g = shape_of(s);
    int iw = 0, ih = 0;
    card_image_size(s, iw, ih);
    // One buffer serves all rows, so row_fn must use or copy the pixels before it returns.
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
    card_image_size(s, iw, ih);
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

void render_card_rgba_rows(const CardSpec& card,
                           const std::function<void(int, const std::uint32_t*)>& take_row) {
    render_rows(card, 255, rgba_edge, take_row);
}

}  // namespace xf
