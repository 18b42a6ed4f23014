// Read-back compositing: margins blended over pixels read back or known from the open frame.
#include "toolkit/card_compositing.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/base/x_error_trap.h"
#include "toolkit/card_frame.h"

namespace xf {

std::uint32_t& card_read_backs() {
    static std::uint32_t n = 0;
    return n;
}

std::uint32_t& card_images_put() {
    static std::uint32_t n = 0;
    return n;
}

CardShortcuts& card_shortcuts() {
    static CardShortcuts shortcuts;
    return shortcuts;
}

bool true_color_24(Display* display) {
    int screen = DefaultScreen(display);
    return DefaultVisual(display, screen)->c_class == TrueColor &&
           DefaultDepth(display, screen) >= 24;
}

namespace {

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
    ++card_images_put();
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
        for (int lane = 0; lane < 4; ++lane)
            take(lane, word(i + 2 * static_cast<std::size_t>(lane)));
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

// --- Interiors kept on the server --------------------------------------------------------
// A large card's interior is a gradient of many runs, each a colour change and a fill,
// sent again wherever a frame redraws over it (the band a graph's line moves in, with
// every sample). Kept on the server as a pixmap, the interior is one copy instead.
struct KeptInterior {
    CardKey key;
    Display* display = nullptr;
    Pixmap pixmap = 0;
    long pixels = 0;
};

// All interiors kept together hold at most this many pixels, 8 MB of the server's memory
// at 32 bits a pixel: the large cards of a window or two (a graph's interior of 900 x 180
// is 162,000), which are the ones worth keeping. Emptied whole when a new one would not
// fit, as the composed parts are.
constexpr long kKeptInteriorPixels = 1L << 21;

std::vector<KeptInterior>& kept_interiors() {
    static std::vector<KeptInterior> kept;
    return kept;
}

// Only pixmaps of `display` are freed, as drop_parts does.
void drop_interiors(Display* display) {
    for (KeptInterior& k : kept_interiors())
        if (k.display == display) XFreePixmap(display, k.pixmap);
    kept_interiors().clear();
}

// Whether the runs fill every row of the interior `core` (card coordinates), so that a
// pixmap of it holds nothing unfilled.
bool runs_cover(const CachedCard& card, const Rect& core) {
    int y = core.y;
    for (const InteriorRun& run : card.interior_runs) {
        if (run.y != y) return false;
        y += run.rows;
    }
    return y == core.y + core.h;
}

// The pixmap holding the interior of the card for `key`, made on first use; 0 when it is
// not kept (too large, or its runs leave rows unfilled).
Pixmap interior_pixmap(CardFrame& f, Drawable drawable, const CardKey& key,
                       const CachedCard& card) {
    const Rect core = card_interior(key);
    const long pixels = static_cast<long>(core.w) * core.h;
    if (empty(core) || pixels > kKeptInteriorPixels || !runs_cover(card, core)) return 0;
    std::vector<KeptInterior>& kept = kept_interiors();
    long held = 0;
    for (const KeptInterior& k : kept) {
        if (k.display == f.display && k.key == key) return k.pixmap;
        held += k.pixels;
    }
    if (held + pixels > kKeptInteriorPixels) drop_interiors(f.display);
    Display* d = f.display;
    GC gc = frame_gc(f, drawable, f.copy_gc, false);
    if (!gc) return 0;
    Pixmap pixmap =
        XCreatePixmap(d, drawable, static_cast<unsigned>(core.w), static_cast<unsigned>(core.h),
                      static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
    if (!pixmap) return 0;
    for (const InteriorRun& run : card.interior_runs) {
        XSetForeground(d, gc, run.rgb);
        XFillRectangle(d, pixmap, gc, 0, run.y - core.y, static_cast<unsigned>(core.w),
                       static_cast<unsigned>(run.rows));
    }
    kept.push_back(KeptInterior{key, d, pixmap, pixels});
    return pixmap;
}

// Whether copies of `r` one for each clip rectangle that meets it take fewer bytes than
// one copy through the frame's clipped GC, counting that GC's making, clip and freeing
// when the frame has not made it yet.
bool copies_cost_less(const CardFrame& f, const Rect& r) {
    constexpr long kCopy = 28, kCreate = 20, kFree = 8, kClipHead = 12, kRect = 8;
    long met = 0;
    for (const Edges& c : f.clip_edges) met += meets(c, r.x, r.y, r.x + r.w, r.y + r.h);
    const long through_gc =
        kCopy + (f.clip_gc ? 0
                           : kCreate + kFree + kClipHead +
                                 kRect * static_cast<long>(f.clip_edges.size()));
    return kCopy * met < through_gc;
}

// The part `clipped` of the card's interior `core` (both in drawable coordinates) copied
// from its pixmap, within the frame's clip; false when the interior is not kept.
bool copy_interior(CardFrame& f, Drawable drawable, const CardKey& key, const CachedCard& card,
                   const Rect& core, const Rect& clipped) {
    if (!card_shortcuts().kept_interiors) return false;
    if (empty(clipped) || !meets_frame_clip(drawable, clipped)) return true;
    Pixmap pixmap = interior_pixmap(f, drawable, key, card);
    if (!pixmap) return false;
    auto copy = [&](GC to, const Rect& r) {
        XCopyArea(f.display, pixmap, drawable, to, r.x - core.x, r.y - core.y,
                  static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), r.x, r.y);
    };
    // Within a clipped frame the interior is copied rectangle by rectangle of the clip
    // where that sends less than a GC clipped as the frame is: a sample's clip meets the
    // graph's interior in a few places, but it has a rectangle for each changed cell.
    if (!f.clip.empty() && copies_cost_less(f, clipped)) {
        GC to = frame_gc(f, drawable, f.copy_gc, false);
        if (!to) return false;
        for (const Edges& c : f.clip_edges) {
            Rect r = intersect(clipped, Rect{c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1});
            if (!empty(r)) copy(to, r);
        }
        return true;
    }
    GC to = f.clip.empty() ? frame_gc(f, drawable, f.copy_gc, false)
                           : frame_gc(f, drawable, f.clip_gc, true);
    if (!to) return false;
    copy(to, clipped);
    return true;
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

// The open frame when the card goes to its drawable and its pixels can be known here.
CardFrame* known_frame(Display* display, Drawable drawable) {
    CardFrame& f = card_frame();
    if (!f.open || f.drawable != drawable || !card_shortcuts().known_background) return nullptr;
    return rgb_pixels(display) ? &f : nullptr;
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
        if (known && known->reads_nothing) {
            card_frame().refused_a_read = true;
            return false;
        }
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

// The kept part of the card placed at (ox, oy) whose pixmap on the frame's display holds
// exactly `pixels` where the piece `r` lies; null when none does.
const ComposedPart* kept_piece(const CardFrame& f, const CardKey& key, int ox, int oy,
                               const Rect& r, const std::uint32_t* pixels) {
    if (!card_shortcuts().server_margins) return nullptr;
    for (const ComposedPart& part : composed_parts()) {
        const Rect& a = part.area;
        if (!part.sent || !part.pixmap || part.display != f.display || part.ox != ox ||
            part.oy != oy || !same_area(intersect(a, r), r) || !(part.key == key))
            continue;
        const std::uint32_t* row =
            part.out->data() + static_cast<std::size_t>(r.y - a.y) * a.w + (r.x - a.x);
        bool same = true;
        for (int y = 0; y < r.h && same; ++y, row += a.w, pixels += r.w)
            same = std::memcmp(row, pixels, static_cast<std::size_t>(r.w) * 4) == 0;
        if (same) return &part;
    }
    return nullptr;
}

// A piece composed before: the card, where it lay, the pixels under it and the result.
// The clip meets a margin in the same few places sample after sample, over the same
// pixels, so most pieces are found here and not blended again. Unlike a kept part's digest,
// the pixels under a piece are kept whole: a piece is small, and comparing them costs less
// than digesting them.
struct ComposedPiece {
    CardKey key;
    int ox = 0, oy = 0;
    Rect area{};
    std::vector<std::uint32_t> under;
    // Shared with the frame's layers that hold the piece, as a part's result is.
    std::shared_ptr<std::vector<std::uint32_t>> out;
};

// Emptied whole when either would be passed: a sample's clip has a few dozen pieces.
constexpr std::size_t kComposedPiecesBound = 128;
constexpr std::size_t kComposedPiecesPixels = std::size_t{1} << 14;

struct ComposedPieces {
    std::vector<ComposedPiece> pieces;
    std::size_t pixels = 0;
};

ComposedPieces& composed_pieces() {
    static ComposedPieces kept;
    return kept;
}

// The card composed over the piece's pixels, blended only when it is not kept already.
std::shared_ptr<std::vector<std::uint32_t>> compose_piece(const CardKey& key,
                                                          const CachedCard& card, int ox, int oy,
                                                          const Piece& p) {
    const Rect& r = p.area;
    const std::size_t n = static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h);
    const std::uint32_t* under = p.under.data();
    ComposedPieces& kept = composed_pieces();
    auto it = std::find_if(kept.pieces.begin(), kept.pieces.end(), [&](const ComposedPiece& k) {
        return same_area(k.area, r) && k.ox == ox && k.oy == oy && k.key == key;
    });
    if (it != kept.pieces.end() && card_shortcuts().kept_pieces &&
        std::equal(under, under + n, it->under.begin()))
        return it->out;
    if (it == kept.pieces.end()) {
        if (kept.pieces.size() >= kComposedPiecesBound || kept.pixels + n > kComposedPiecesPixels)
            kept = ComposedPieces{};
        kept.pieces.push_back(ComposedPiece{key, ox, oy, r, {}, {}});
        kept.pixels += n;
        it = kept.pieces.end() - 1;
    }
    it->under.assign(under, under + n);
    // A layer of this frame still shows the result before; it keeps that one.
    if (!it->out || it->out.use_count() > 1)
        it->out = std::make_shared<std::vector<std::uint32_t>>(n);
    blend_rows(Composite{card, ox, oy, r, it->out->data()}, r, under);
    return it->out;
}

// Each pixel is blended on its own, so a piece holds the pixels its part holds there, and
// pieces that overlap agree. From one sample to the next the clip meets a margin in the
// same places (a changed cell below a header's card), over the same pixels: a piece the
// server holds already, in a part kept from an earlier frame, is copied there instead of
// being sent again. A piece lies within one rectangle of the clip, so the copy needs none.
Composed draw_pieces(Display* display, Drawable drawable, GC gc, CardFrame& known,
                     const CardKey& key, const CachedCard& card, int ox, int oy,
                     std::vector<Piece>& pieces, std::size_t used) {
    for (std::size_t i = 0; i < used; ++i) {
        Piece& p = pieces[i];
        const Rect& r = p.area;
        std::shared_ptr<std::vector<std::uint32_t>> out = compose_piece(key, card, ox, oy, p);
        const ComposedPart* kept = kept_piece(known, key, ox, oy, r, out->data());
        GC copy = kept ? frame_gc(known, drawable, known.copy_gc, false) : nullptr;
        if (copy)
            XCopyArea(display, kept->pixmap, drawable, copy, r.x - kept->area.x, r.y - kept->area.y,
                      static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), r.x, r.y);
        else if (!put_pixels(display, drawable, gc, out->data(), r.x, r.y, r.w, r.h))
            return Composed::no_image;
        add_layer(known, r, out);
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
        Composed drawn =
            draw_pieces(display, drawable, gc, *known, key, card, ox, oy, pieces, used);
        if (drawn != Composed::drawn) return drawn;
    }
    if (n > 1) {
        if (!known || !copy_interior(*known, drawable, key, card, core, clipped_core))
            fill_interior(display, drawable, card, oy + card.pad, core, clipped_core);
        if (known)
            for (const InteriorRun& run : card.interior_runs)
                add_op(
                    *known, FrameOp::kSolid,
                    intersect(Rect{core.x, oy + card.pad + run.y, core.w, run.rows}, clipped_core),
                    run.rgb & 0xffffff);
    }
    return Composed::drawn;
}

}  // namespace

bool draw_card_pixels(Display* display, Drawable drawable, GC gc, int x1, int y1,
                      const CardKey& key, Rect& changed) {
    const CachedCard& card = cached_card(key);
    int ox = x1 - card.pad, oy = y1 - card.pad;
    Rect visible{ox + card.visible_x, oy + card.visible_y, card.visible_w, card.visible_h};
    changed = visible;
    if (empty(visible)) return true;
    Rect core = card_interior(key);
    core.x += x1;
    core.y += y1;
    CardFrame& f = card_frame();
    const bool may_read = !(f.open && f.drawable == drawable && f.reads_nothing);
    if (CardFrame* known = known_frame(display, drawable)) {
        // The frame's size is known, so the clip needs no round trip either.
        Rect clip = intersect(visible, known->bounds);
        if (empty(clip)) return true;
        Composed composed = compose_over_drawable(display, drawable, gc, known, key, card, ox, oy,
                                                  clip, core, intersect(core, clip));
        if (composed != Composed::unreadable) return composed == Composed::drawn;
        // What the reads below lead to is not known here.
        if (may_read) note_drawn(drawable, ox, oy, ox + card.width, oy + card.height);
    }
    if (!may_read) {
        f.refused_a_read = true;
        return false;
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

}  // namespace xf
