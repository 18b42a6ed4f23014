// The text entry: filters, caret and selection editing, scrolling, and its drawing.
#include "toolkit/gtk_entry.h"

#include <X11/keysym.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "runtime/themes.h"
#include "toolkit/base/caches.h"
#include "toolkit/base/design.h"
#include "toolkit/cards.h"
#include "toolkit/primitives.h"

namespace {

// Colours taken from the active theme at construction, with their fallbacks.
struct ThemedColor {
    Srgb GtkEntry::*field;
    FrRgb8 FrTheme::*theme;
    Srgb fallback;
};
constexpr ThemedColor kThemedColors[] = {
    // field                      theme colour          without a theme
    {&GtkEntry::fill, &FrTheme::bg, {255, 255, 255}},
    {&GtkEntry::disabled_fill, &FrTheme::surface, {235, 235, 235}},
    {&GtkEntry::focus_ring, &FrTheme::accent, {60, 120, 200}},
    {&GtkEntry::selection, &FrTheme::selection, {180, 205, 245}},
    {&GtkEntry::placeholder_fg, &FrTheme::muted, {150, 150, 150}},
    {&GtkEntry::disabled_fg, &FrTheme::muted, {140, 140, 140}},
    {&GtkEntry::caret, &FrTheme::fg, {20, 20, 20}},
};

// Text is kept this far inside the field's edges, clear of the outline.
constexpr int kInteriorInset = 3;

int length(const std::string& s) {
    return static_cast<int>(s.size());
}

unsigned long pixel(const SStyle_Manager& styles, Srgb c) {
    return xf::alloc_color_cached(styles.display, styles.screen, c.r, c.g, c.b);
}

// Horizontal padding: unlike buttons and labels, the font height does not enter.
int padding() {
    if (!xf::rounded_enabled()) return 8;
    const xf::DesignTokens& t = xf::design_ref();
    return static_cast<int>(std::lround(std::min(std::max(t.base_radius, 0), 40) * t.pad_scale));
}

// The field's geometry is worked out in 64 bits: its sides may be any ints.
long long usable_width(const GtkEntry& e) {
    return (static_cast<long long>(e.x2) - e.x1) - 2LL * padding();
}

// The text is drawn a byte at a time, each where the advances before it put it, so a
// prefix's width is the sum of its bytes' advances. It is measured without the width
// cache: a draw needs every prefix, and the cache would fill with them.
int prefix_width(const SStyle& s, const std::string& text, int n) {
    if (n <= 0) return 0;
    return xf::prefix_width(s.font, text, static_cast<std::size_t>(n));
}

// prefix_width for every boundary 0..length, measured once for a whole draw or hit search.
std::vector<int> prefix_widths(const SStyle& s, const std::string& text) {
    std::vector<int> xs;
    xf::prefix_widths(s.font, text, xs);
    return xs;
}

// text_x for a text text_width pixels wide.
long long text_origin(const GtkEntry& e, int text_width) {
    long long x = static_cast<long long>(e.x1) + padding();
    if (e.align <= 0 || e.text.empty()) return x;
    long long free = usable_width(e) - text_width;
    if (free <= 0) return x;
    return x + (e.align == 1 ? free / 2 : free);
}

int saturated(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int clamp_position(int p, const std::string& text) {
    return std::min(std::max(p, 0), length(text));
}

// Callers may write cursor and anchor directly; editing indexes the text with them.
void clamp_positions(GtkEntry& e) {
    e.cursor = clamp_position(e.cursor, e.text);
    e.anchor = clamp_position(e.anchor, e.text);
}

bool has_selection(const GtkEntry& e) {
    return e.cursor != e.anchor;
}

// The byte as the filters let it in, or -1 when they reject it.
int filter_byte(const GtkEntry& e, unsigned char b) {
    if (e.digits_only && (b < '0' || b > '9')) return -1;
    if (e.case_mode == 1 && b >= 'a' && b <= 'z') return b - 'a' + 'A';
    if (e.case_mode == 2 && b >= 'A' && b <= 'Z') return b - 'A' + 'a';
    return b;
}

bool printable(unsigned char b) {
    return b >= 32 && b <= 126;
}

// The boundary whose x is nearest to window x; ties keep the lower index.
int nearest_boundary(const GtkEntry& e, int x) {
    SStyle s = e.styles->resolve(e.style_name);
    std::vector<int> xs = prefix_widths(s, e.text);
    long long r = static_cast<long long>(x) - text_origin(e, xs.back()) + e.scroll;
    int best = 0;
    long long best_distance = std::llabs(r);
    for (int i = 1; i <= length(e.text); ++i) {
        long long d = std::llabs(xs[static_cast<std::size_t>(i)] - r);
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// --- Keys ----------------------------------------------------------------------------------
// Each action returns whether it changed the text (only editing actions are asked).

bool activate(GtkEntry& e) {
    if (e.on_activate) e.on_activate();
    return false;
}

void place_caret(GtkEntry& e, int position) {
    e.cursor = e.anchor = position;
    e.ensure_cursor_visible();
}

bool move_left(GtkEntry& e) {
    int p = has_selection(e) ? std::min(e.cursor, e.anchor) : std::max(e.cursor - 1, 0);
    place_caret(e, p);
    return false;
}

bool move_right(GtkEntry& e) {
    int p =
        has_selection(e) ? std::max(e.cursor, e.anchor) : std::min(e.cursor + 1, length(e.text));
    place_caret(e, p);
    return false;
}

bool move_home(GtkEntry& e) {
    place_caret(e, 0);
    return false;
}

bool move_end(GtkEntry& e) {
    place_caret(e, length(e.text));
    return false;
}

bool delete_backward(GtkEntry& e) {
    if (has_selection(e)) {
        e.delete_selection();
        return true;
    }
    if (e.cursor == 0) return false;
    e.text.erase(static_cast<std::size_t>(e.cursor - 1), 1);
    e.cursor = e.anchor = e.cursor - 1;
    return true;
}

bool delete_forward(GtkEntry& e) {
    if (has_selection(e)) {
        e.delete_selection();
        return true;
    }
    if (e.cursor >= length(e.text)) return false;
    e.text.erase(static_cast<std::size_t>(e.cursor), 1);
    e.anchor = e.cursor;
    return true;
}

struct KeyAction {
    unsigned long keysym;
    bool edits;  // refused when not editable; a change runs on_change
    bool (*run)(GtkEntry&);
};
constexpr KeyAction kKeyActions[] = {
    // keysym       edits  action
    {XK_Return, false, activate},          {XK_KP_Enter, false, activate},
    {XK_Left, false, move_left},           {XK_Right, false, move_right},
    {XK_Home, false, move_home},           {XK_End, false, move_end},
    {XK_BackSpace, true, delete_backward}, {XK_Delete, true, delete_forward},
};

// Inserts the printable bytes the filters accept at the caret, up to max_length.
void insert_typed(GtkEntry& e, const char* typed) {
    if (has_selection(e)) e.delete_selection();
    for (const char* p = typed; *p; ++p) {
        unsigned char b = static_cast<unsigned char>(*p);
        int c = printable(b) ? filter_byte(e, b) : -1;
        if (c < 0) continue;
        if (e.max_length > 0 && length(e.text) >= e.max_length) break;
        e.text.insert(static_cast<std::size_t>(e.cursor), 1, static_cast<char>(c));
        ++e.cursor;
    }
    e.anchor = e.cursor;
}

void finish_edit(GtkEntry& e) {
    e.ensure_cursor_visible();
    if (e.on_change) e.on_change();
}

// --- Drawing -------------------------------------------------------------------------------

// The box from (x1, y1) to (x2, y2), its edges pinned to the X coordinate space, past which
// no drawable reaches.
void fill_box(const GtkEntry& e, unsigned long color, long long x1, long long y1, long long x2,
              long long y2) {
    if (x2 <= x1 || y2 <= y1) return;
    const int left = xf::pin_coordinate(x1), top = xf::pin_coordinate(y1);
    const int right = xf::pin_coordinate(x2), bottom = xf::pin_coordinate(y2);
    if (right <= left || bottom <= top) return;
    XSetForeground(e.display, e.gc, color);
    XFillRectangle(e.display, e.window, e.gc, left, top, static_cast<unsigned>(right - left),
                   static_cast<unsigned>(bottom - top));
}

void draw_outline(const GtkEntry& e, const SStyle& s) {
    if (!e.focused) {
        xf::draw_rounded_outline(e.display, e.window, e.gc, s, e.x1, e.y1, e.x2, e.y2);
        return;
    }
    // Width 2, so the ring is drawn even where a card's own ring replaced a thin outline.
    SStyle ring = s;
    ring.border = pixel(*e.styles, e.focus_ring);
    ring.border_rgb = e.focus_ring;
    ring.border_width = 2;
    xf::draw_rounded_outline(e.display, e.window, e.gc, ring, e.x1, e.y1, e.x2, e.y2);
}

// The band is kept to the field's interior: a long scrolled selection would otherwise
// paint over the neighbouring widgets, where no redraw clears it.
void draw_selection(const GtkEntry& e, const std::vector<int>& xs, long long x0) {
    if (!has_selection(e) || (!e.focused && e.hide_selection)) return;
    int lo = clamp_position(std::min(e.cursor, e.anchor), e.text);
    int hi = clamp_position(std::max(e.cursor, e.anchor), e.text);
    long long left = std::max(x0 + xs[static_cast<std::size_t>(lo)] - e.scroll,
                              static_cast<long long>(e.x1) + kInteriorInset);
    long long right = std::min(x0 + xs[static_cast<std::size_t>(hi)] - e.scroll,
                               static_cast<long long>(e.x2) - kInteriorInset);
    fill_box(e, pixel(*e.styles, e.selection), left, e.y1 + 4LL, right, e.y2 - 4LL);
}

long long baseline(const GtkEntry& e, const SStyle& s) {
    return e.y1 + ((static_cast<long long>(e.y2) - e.y1) + s.font->ascent - s.font->descent) / 2;
}

// XDrawString's origin travels as 16 bits: a byte whose origin lies beyond them stands
// past every drawable.
bool on_the_wire(long long v) {
    return v >= SHRT_MIN && v <= SHRT_MAX;
}

// Byte by byte, so that a masked "*" stands where its real byte would.
void draw_text(const GtkEntry& e, const SStyle& s, const std::vector<int>& xs, long long x0) {
    XSetFont(e.display, e.gc, s.font->fid);
    XSetForeground(e.display, e.gc, e.enabled ? s.fg : pixel(*e.styles, e.disabled_fg));
    bool masked = e.password && !e.reveal;
    long long y = baseline(e, s);
    if (!on_the_wire(y)) return;
    const long long left = 0LL + e.x1 + kInteriorInset, right = 0LL + e.x2 - kInteriorInset;
    for (std::size_t i = 0; i < e.text.size(); ++i) {
        long long px = x0 + xs[i] - e.scroll;
        long long w = static_cast<long long>(xs[i + 1]) - xs[i];
        if (px + w <= left || px >= right) continue;
        if (!on_the_wire(px)) continue;
        const char* byte = masked ? "*" : &e.text[i];
        XDrawString(e.display, e.window, e.gc, static_cast<int>(px), static_cast<int>(y), byte, 1);
    }
}

// Drawn from the padding, past the field when it is longer.
void draw_placeholder(const GtkEntry& e, const SStyle& s) {
    XSetFont(e.display, e.gc, s.font->fid);
    XSetForeground(e.display, e.gc, pixel(*e.styles, e.placeholder_fg));
    xf::send_text(e.display, e.window, e.gc, s.font, static_cast<long long>(e.x1) + padding(),
                  baseline(e, s), e.placeholder);
}

void draw_caret(const GtkEntry& e, const std::vector<int>& xs, long long x0) {
    long long x = x0 + xs[static_cast<std::size_t>(clamp_position(e.cursor, e.text))] - e.scroll;
    const int column = xf::pin_coordinate(x);
    XSetForeground(e.display, e.gc, pixel(*e.styles, e.caret));
    XDrawLine(e.display, e.window, e.gc, column, xf::pin_coordinate(e.y1 + 5LL), column,
              xf::pin_coordinate(e.y2 - 5LL));
}

}  // namespace

GtkEntry::GtkEntry(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles,
                   int x, int y, int width, int height)
    : display(display),
      screen(screen),
      window(window),
      gc(gc),
      styles(styles),
      x1(x),
      y1(y),
      x2(xf::far_edge(x, width)),
      y2(xf::far_edge(y, height)),
      cursor(length(text)),
      anchor(length(text)) {
    const FrTheme* theme = fr_theme_active_ref();
    for (const ThemedColor& c : kThemedColors) {
        if (!theme) {
            this->*c.field = c.fallback;
            continue;
        }
        FrRgb8 t = theme->*c.theme;
        this->*c.field = Srgb{t.r, t.g, t.b};
    }
}

void GtkEntry::set_text(std::string s) {
    text.clear();
    for (char ch : s) {
        int c = filter_byte(*this, static_cast<unsigned char>(ch));
        if (c >= 0) text.push_back(static_cast<char>(c));
    }
    if (max_length > 0 && length(text) > max_length)
        text.resize(static_cast<std::size_t>(max_length));
    cursor = anchor = length(text);
    scroll = 0;
    ensure_cursor_visible();
}

int GtkEntry::char_x(int n) const {
    if (n <= 0) return 0;
    return prefix_width(styles->resolve(style_name), text, n);
}

int GtkEntry::text_x() const {
    return saturated(text_origin(*this, char_x(length(text))));
}

void GtkEntry::ensure_cursor_visible() {
    int c = char_x(cursor);
    long long usable = usable_width(*this);
    if (static_cast<long long>(c) - scroll > usable) scroll = saturated(c - usable);
    if (c < scroll) scroll = c;
    if (scroll < 0) scroll = 0;
}

void GtkEntry::delete_selection() {
    clamp_positions(*this);
    int lo = std::min(cursor, anchor), hi = std::max(cursor, anchor);
    text.erase(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
    cursor = anchor = lo;
}

bool GtkEntry::on_button_press(int x, int y, unsigned button) {
    if (!visible || !xf::widget_contains(x, y, x1, y1, x2, y2)) return false;
    if (!enabled || button != 1) return false;
    focused = true;
    caret_on = true;
    cursor = anchor = nearest_boundary(*this, x);
    if (select_on_click) {
        anchor = 0;
        cursor = length(text);
    }
    dragging = true;
    ensure_cursor_visible();
    return true;
}

void GtkEntry::on_motion(int x, int /*y*/) {
    if (!dragging) return;
    cursor = nearest_boundary(*this, x);
    ensure_cursor_visible();
}

bool GtkEntry::on_button_release(int /*x*/, int /*y*/, unsigned button) {
    if (button != 1 || !dragging) return false;
    dragging = false;
    return true;
}

bool GtkEntry::on_key(unsigned long keysym, const char* typed) {
    if (!focused || !enabled) return false;
    caret_on = true;
    clamp_positions(*this);
    for (const KeyAction& k : kKeyActions) {
        if (k.keysym != keysym) continue;
        if (!k.edits) {
            k.run(*this);
            return true;
        }
        if (!editable) return false;
        if (k.run(*this)) finish_edit(*this);
        return true;
    }
    if (!editable) return false;
    if (!typed || !printable(static_cast<unsigned char>(typed[0]))) return false;
    // A key whose bytes the filters all reject still replaces the selection and counts as
    // an edit.
    insert_typed(*this, typed);
    finish_edit(*this);
    return true;
}

void GtkEntry::draw() {
    if (!visible) return;
    SStyle s = styles->resolve(style_name);
    Srgb field = enabled ? fill : disabled_fill;
    s.bg = pixel(*styles, field);
    s.bg_rgb = field;
    s.has_rgb = true;
    xf::fill_rounded_rect(display, window, gc, s, x1, y1, x2, y2);
    draw_outline(*this, s);

    // Every prefix is measured once per draw; the width cache answers repeats across draws.
    std::vector<int> xs = prefix_widths(s, text);
    long long x0 = text_origin(*this, xs.back());
    draw_selection(*this, xs, x0);
    if (s.font && !text.empty()) draw_text(*this, s, xs, x0);
    if (s.font && text.empty() && !placeholder.empty()) draw_placeholder(*this, s);
    if (focused && enabled && caret_on) draw_caret(*this, xs, x0);
    xf::flush_drawing(display, window);
}
