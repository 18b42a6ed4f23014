// Xlib subset over Win32 USER and GDI: back-stored drawables, GCs, fonts, images, atoms, keyboard
// translation and an event queue filled by a window procedure. The translations that need no
// window system (virtual keys, keysym names, font names) live in keys_fonts.cpp.
//
// [SECTION] Display and tables
// [SECTION] Back stores and text conversion
// [SECTION] Colour names and event masks
// [SECTION] Display functions
// [SECTION] Graphics contexts and colours
// [SECTION] Atoms
// [SECTION] Child process registry
// [SECTION] Window procedure
// [SECTION] Windows
// [SECTION] Event queue
// [SECTION] Drawing
// [SECTION] Fonts and text
// [SECTION] Images
// [SECTION] Keyboard and named colours

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define UNICODE
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "keys_fonts.h"
#include "x11_win32.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Display and tables
//-------------------------------------------------------------------------------------------------

namespace {

// One drawable: the root, a window or a pixmap. Every one owns a 32-bit top-down DIB section
// selected into a memory DC of its own; all drawing lands there.
struct DrawableImpl {
    bool is_window = false;
    bool is_root = false;
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0, height = 0;
    std::uint32_t depth = 0;
    unsigned long background = 0;
    unsigned long event_mask = 0;
    Atom delete_atom = 0;
    bool mapped = false;
};

struct FontImpl {
    HFONT hfont = nullptr;
    std::unique_ptr<XFontStruct> info;
};

}  // namespace

struct _XGC {
    unsigned long foreground = 0;
    unsigned long background = 0xFFFFFF;
    std::int32_t line_width = 1;
    std::int32_t line_style = LineSolid;
    std::int32_t cap_style = CapButt;
    std::int32_t join_style = JoinMiter;
    std::int32_t function = GXcopy;
    std::int32_t arc_mode = ArcPieSlice;
    Font font = 0;
    Pixmap clip_mask = 0;
    std::int32_t clip_x_origin = 0, clip_y_origin = 0;
    std::vector<XRectangle> clip_rects;
    bool has_clip_rects = false;
};

// The visual comes first so that the display's address is the default visual's address.
struct _XDisplay {
    Visual visual;
    GC default_gc;
    std::int32_t request;
    std::deque<XEvent> events;
};

namespace {

// Process-wide state. The tables are built before main in this order and freed after exit in the
// reverse order; their destruction frees memory only (XCloseDisplay releases the Win32 objects).
std::vector<std::unique_ptr<DrawableImpl>> g_drawables;
// GCs by handle. A handle is a number that is never handed out twice, not the record's address:
// the allocator may give a freed record's address to the next GC, or to one of the next display,
// and a caller still holding the old GC must reach neither.
std::map<std::uintptr_t, std::unique_ptr<_XGC>> g_gcs;
std::map<Font, FontImpl> g_fonts;
std::map<std::string, Atom> g_atoms;
std::map<Atom, std::string> g_atom_names;
std::unordered_map<std::uint32_t, std::string> g_key_text;
std::map<std::int32_t, HANDLE> g_children;
std::recursive_mutex g_mu;
Display* g_display = nullptr;
std::uint32_t g_serial = 0;
Font g_next_font = 1;
std::uintptr_t g_next_gc = 1;  // not reset by XCloseDisplay, so no display reuses a handle
Atom g_next_atom = 100;
XErrorHandler g_error_handler = nullptr;
void (*g_session_end)() = nullptr;

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr wchar_t kWindowClass[] = L"FerruleXWin32";
constexpr Window kRootId = 1;
constexpr Colormap kColormap = 1;
// The key records keep a key event's keysym at its serial plus this offset.
constexpr std::uint32_t kKeysymRecord = 0x80000000u;

// An id is found when it names an existing slot; slots are never removed while the display is
// open, so ids are never reused.
DrawableImpl* lookup(XID id) {
    if (id == 0 || id > g_drawables.size()) return nullptr;
    return g_drawables[id - 1].get();
}

GC default_gc() { return g_display ? g_display->default_gc : nullptr; }

// The record of a live GC; null for a freed GC, one of a closed display and null itself. The
// caller holds g_mu.
_XGC* live_gc(GC gc) {
    auto it = g_gcs.find(reinterpret_cast<std::uintptr_t>(gc));
    return it == g_gcs.end() ? nullptr : it->second.get();
}

// The GC a drawing call draws with: a null GC stands for the display's default GC.
_XGC* drawing_gc(GC gc) { return live_gc(gc ? gc : default_gc()); }

// Whether a call may go on with gc: null (the default GC, if any) or a live one.
bool usable_gc(GC gc) {
    Lock lock(g_mu);
    return !gc || live_gc(gc);
}

// A Display pointer names the open display only while it is open; after XCloseDisplay the caller's
// pointer is left dangling and must not be read. The caller holds g_mu.
bool is_open(const Display* display) { return display && display == g_display; }

// Stamps an event and queues it; the caller holds g_mu. Without a display the event is dropped,
// but its serial is still used up.
void enqueue(XEvent event) {
    ++g_serial;
    event.xany.serial = g_serial;
    event.xany.send_event = False;
    event.xany.display = g_display;
    if (g_display) g_display->events.push_back(event);
}

// GDI takes 0x00BBGGRR where the layer's pixels are 0x00RRGGBB.
COLORREF colorref(unsigned long pixel) {
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// start + size as GDI coordinates, held in range instead of wrapping.
int span_end(int start, unsigned int size, int extra = 0) {
    long long end = static_cast<long long>(start) + size + extra;
    return static_cast<int>(std::clamp<long long>(end, INT_MIN, INT_MAX));
}

struct Span {
    long long first, last;  // offsets into an area, last excluded
};

// The offsets of an area of the given size at start that fall inside 0 .. limit - 1.
Span inside_span(long long start, unsigned int size, long long limit) {
    long long first = std::max(0LL, -start);
    long long last = std::min<long long>(size, limit - start);
    return Span{first, std::max(first, last)};
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Back stores and text conversion
//-------------------------------------------------------------------------------------------------

// The largest back store, in bytes, that a 32-bit DIB section can describe.
constexpr long long kMaxBackStoreBytes = INT_MAX;

bool make_dib(DrawableImpl& d, long long width, long long height) {
    if (width <= 0 || height <= 0 || width > kMaxBackStoreBytes / 4 / height) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // negative: rows run top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        return false;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        DeleteObject(dib);
        return false;
    }
    SelectObject(dc, dib);
    d.dib = dib;
    d.dc = dc;
    d.pixels = static_cast<std::uint32_t*>(bits);
    d.width = static_cast<std::int32_t>(width);
    d.height = static_cast<std::int32_t>(height);
    return true;
}

void release_dib(DrawableImpl& d) {
    if (d.dc) DeleteDC(d.dc);
    if (d.dib) DeleteObject(d.dib);
    d.dc = nullptr;
    d.dib = nullptr;
    d.pixels = nullptr;
}

size_t pixel_count(const DrawableImpl& d) {
    return static_cast<size_t>(d.width) * static_cast<size_t>(d.height);
}

// Direct access to a DIB section's memory must wait for the GDI calls this thread has batched.
void fill_pixels(DrawableImpl& d, unsigned long pixel) {
    GdiFlush();
    std::fill_n(d.pixels, pixel_count(d), static_cast<std::uint32_t>(pixel));
}

void resize_dib(DrawableImpl& d, long long width, long long height) {
    if (width <= 0 || height <= 0 || (width == d.width && height == d.height)) return;
    DrawableImpl grown;
    if (!make_dib(grown, width, height)) return;
    fill_pixels(grown, d.background);
    if (d.pixels) {
        int w = std::min(d.width, grown.width), h = std::min(d.height, grown.height);
        for (int row = 0; row < h; ++row)
            std::copy_n(d.pixels + static_cast<size_t>(row) * d.width, w,
                        grown.pixels + static_cast<size_t>(row) * grown.width);
    }
    release_dib(d);
    d.dc = grown.dc;
    d.dib = grown.dib;
    d.pixels = grown.pixels;
    d.width = grown.width;
    d.height = grown.height;
}

// Copies the whole back store of a window to the screen.
void present(const DrawableImpl& d) {
    HDC screen = GetDC(d.hwnd);
    if (!screen) return;
    BitBlt(screen, 0, 0, d.width, d.height, d.dc, 0, 0, SRCCOPY);
    ReleaseDC(d.hwnd, screen);
}

std::wstring widen(const char* text) {
    if (!text) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n) != n) return std::wstring();
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// A (string, length) pair converts only up to its first NUL, as a copied C string would.
std::wstring widen(const char* text, int length) {
    if (!text || length <= 0) return std::wstring();
    return widen(std::string(text, strnlen(text, static_cast<size_t>(length))).c_str());
}

}  // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Colour names and event masks
//-------------------------------------------------------------------------------------------------

namespace {

struct ColorName {
    const char* name;
    unsigned long pixel;
};

// Colour names; exact and case-sensitive.
constexpr ColorName kColorNames[] = {
    // name      pixel
    {"black",    0x000000},
    {"white",    0xFFFFFF},
    {"red",      0xFF0000},
    {"green",    0x00FF00},
    {"blue",     0x0000FF},
    {"yellow",   0xFFFF00},
    {"cyan",     0x00FFFF},
    {"magenta",  0xFF00FF},
    {"gray",     0x808080},
    {"grey",     0x808080},
    {"orange",   0xFFA500},
    {"purple",   0x800080},
};

struct EventMask {
    int type;
    long mask;
};

// The mask each event type belongs to, for XCheckMaskEvent; other types belong to none.
constexpr EventMask kEventMasks[] = {
    // event type       mask
    {KeyPress,          KeyPressMask},
    {KeyRelease,        KeyReleaseMask},
    {ButtonPress,       ButtonPressMask},
    {ButtonRelease,     ButtonReleaseMask},
    {MotionNotify,      PointerMotionMask},
    {Expose,            ExposureMask},
    {ConfigureNotify,   StructureNotifyMask},
};

long mask_of_type(int type) {
    for (const EventMask& e : kEventMasks)
        if (e.type == type) return e.mask;
    return 0;
}

}  // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Display functions
//-------------------------------------------------------------------------------------------------

namespace {
LRESULT CALLBACK wnd_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
}

Display* XOpenDisplay(const char*) {
    Lock lock(g_mu);
    if (g_display) return g_display;

    auto* display = new _XDisplay{};
    display->visual = Visual{0x21, TrueColor, 0xFF0000, 0xFF00, 0xFF, 8, 256};
    display->default_gc = nullptr;
    display->request = 0;
    g_display = display;

    // The root is drawn into like a pixmap; its pixels are left as the DIB section delivers them.
    auto root = std::make_unique<DrawableImpl>();
    root->is_root = true;
    root->depth = 32;
    make_dib(*root, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    g_drawables.push_back(std::move(root));

    // A second registration after XCloseDisplay fails harmlessly: the class is still there.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = wnd_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);

    display->default_gc = XCreateGC(display, kRootId, 0, nullptr);
    return display;
}

int XCloseDisplay(Display*) {
    Lock lock(g_mu);
    for (auto& d : g_drawables) {
        if (!d) continue;
        if (d->hwnd) DestroyWindow(d->hwnd);
        d->hwnd = nullptr;
        release_dib(*d);
    }
    g_drawables.clear();
    for (auto& entry : g_fonts) DeleteObject(entry.second.hfont);
    g_fonts.clear();
    g_gcs.clear();
    delete g_display;
    g_display = nullptr;
    return 0;
}

Status XInitThreads(void) { return 1; }

int XLockDisplay(Display*) {
    g_mu.lock();
    return 0;
}

int XUnlockDisplay(Display*) {
    g_mu.unlock();
    return 0;
}

int XFlush(Display*) {
    Lock lock(g_mu);
    if (g_display) ++g_display->request;
    GdiFlush();
    for (auto& d : g_drawables)
        if (d && d->is_window && d->mapped && d->hwnd && d->dc) present(*d);
    GdiFlush();
    return 0;
}

namespace {
void pump_messages();
}

int XSync(Display* display, Bool discard) {
    {
        Lock lock(g_mu);
        pump_messages();
        if (discard && g_display) g_display->events.clear();
    }
    return XFlush(display);
}

unsigned long XNextRequest(Display* display) {
    Lock lock(g_mu);
    if (!is_open(display)) return 0;
    return static_cast<unsigned long>(++display->request);
}

Bool XQueryExtension(Display*, const char*, int* major_opcode, int* first_event,
                     int* first_error) {
    if (major_opcode) *major_opcode = 0;
    if (first_event) *first_event = 0;
    if (first_error) *first_error = 0;
    return False;
}

int XFree(void* data) {
    std::free(data);
    return 1;
}

XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    Lock lock(g_mu);
    XErrorHandler previous = g_error_handler;
    g_error_handler = handler;
    return previous;
}

void FRXSetSessionEndHandler(void (*handler)(void)) {
    Lock lock(g_mu);
    g_session_end = handler;
}

int XGetErrorText(Display*, int code, char* buffer, int length) {
    static constexpr const char* kNames[] = {
        "Success",  "BadRequest", "BadValue", "BadWindow", "BadPixmap",   "BadAtom",
        "BadCursor", "BadFont",   "BadMatch", "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor", "BadGC",      "BadIDChoice", "BadName", "BadLength", "BadImplementation"};
    if (!buffer || length <= 0) return 0;
    if (code >= 0 && code < int(std::size(kNames)))
        std::snprintf(buffer, size_t(length), "%s", kNames[code]);
    else
        std::snprintf(buffer, size_t(length), "%d", code);
    return 0;
}

// The macros that name a resource of the display name none while it is closed: a root id handed
// out then would be a pixmap's or window's id once the next display is open.
int FRXDefaultScreen(Display*) { return 0; }

Window FRXRootWindow(Display* display, int) {
    Lock lock(g_mu);
    return is_open(display) ? kRootId : None;
}

unsigned long FRXBlackPixel(Display*, int) { return 0; }
unsigned long FRXWhitePixel(Display*, int) { return 0xFFFFFF; }
int FRXDefaultDepth(Display*, int) { return 32; }

Visual* FRXDefaultVisual(Display* display, int) {
    Lock lock(g_mu);
    return is_open(display) ? &display->visual : nullptr;
}

GC FRXDefaultGC(Display* display, int) {
    Lock lock(g_mu);
    return is_open(display) ? display->default_gc : nullptr;
}

Colormap FRXDefaultColormap(Display* display, int) {
    Lock lock(g_mu);
    return is_open(display) ? kColormap : None;
}
int FRXDisplayWidth(Display*, int) { return GetSystemMetrics(SM_CXSCREEN); }
int FRXDisplayHeight(Display*, int) { return GetSystemMetrics(SM_CYSCREEN); }

//-------------------------------------------------------------------------------------------------
// [SECTION] Graphics contexts and colours
//-------------------------------------------------------------------------------------------------

GC XCreateGC(Display* display, Drawable, unsigned long valuemask, XGCValues* values) {
    Lock lock(g_mu);
    if (!g_display) return nullptr;
    std::uintptr_t handle = g_next_gc++;
    g_gcs.emplace(handle, std::make_unique<_XGC>());
    GC gc = reinterpret_cast<GC>(handle);
    if (values && valuemask) XChangeGC(display, gc, valuemask, values);
    return gc;
}

int XChangeGC(Display*, GC gc, unsigned long valuemask, XGCValues* values) {
    Lock lock(g_mu);
    _XGC* g = live_gc(gc);
    if (!g || !values) return 0;
    const XGCValues& v = *values;
    if (valuemask & GCFunction) g->function = v.function;
    if (valuemask & GCForeground) g->foreground = v.foreground;
    if (valuemask & GCBackground) g->background = v.background;
    if (valuemask & GCLineWidth) g->line_width = v.line_width;
    if (valuemask & GCLineStyle) g->line_style = v.line_style;
    if (valuemask & GCCapStyle) g->cap_style = v.cap_style;
    if (valuemask & GCJoinStyle) g->join_style = v.join_style;
    if (valuemask & GCFont) g->font = v.font;
    if (valuemask & GCClipMask) {
        g->clip_mask = v.clip_mask;
        g->has_clip_rects = false;
    }
    if (valuemask & GCClipXOrigin) g->clip_x_origin = v.clip_x_origin;
    if (valuemask & GCClipYOrigin) g->clip_y_origin = v.clip_y_origin;
    if (valuemask & GCArcMode) g->arc_mode = v.arc_mode;
    return 1;
}

int XFreeGC(Display*, GC gc) {
    Lock lock(g_mu);
    if (!live_gc(gc)) return 0;
    if (g_display && g_display->default_gc == gc) g_display->default_gc = nullptr;
    g_gcs.erase(reinterpret_cast<std::uintptr_t>(gc));
    return 1;
}

namespace {

// The setters answer 1 for a live GC, and for a null one, which names none, while a display is
// open. A GC that is not live (freed, or of a closed display) is not written and answers 0.
template <class Set>
int set_gc(GC gc, Set set) {
    Lock lock(g_mu);
    if (!g_display) return 0;
    if (!gc) return 1;
    _XGC* g = live_gc(gc);
    if (!g) return 0;
    set(*g);
    return 1;
}

}  // namespace

int XSetForeground(Display*, GC gc, unsigned long foreground) {
    return set_gc(gc, [&](_XGC& g) { g.foreground = foreground; });
}

int XSetBackground(Display*, GC gc, unsigned long background) {
    return set_gc(gc, [&](_XGC& g) { g.background = background; });
}

int XSetFont(Display*, GC gc, Font font) {
    return set_gc(gc, [&](_XGC& g) { g.font = font; });
}

int XSetFunction(Display*, GC gc, int function) {
    return set_gc(gc, [&](_XGC& g) { g.function = function; });
}

int XSetGraphicsExposures(Display*, GC gc, Bool) { return set_gc(gc, [](_XGC&) {}); }

int XSetLineAttributes(Display*, GC gc, unsigned int line_width, int line_style, int cap_style,
                       int join_style) {
    return set_gc(gc, [&](_XGC& g) {
        g.line_width = static_cast<std::int32_t>(line_width);
        g.line_style = line_style;
        g.cap_style = cap_style;
        g.join_style = join_style;
    });
}

int XSetClipMask(Display*, GC gc, Pixmap pixmap) {
    return set_gc(gc, [&](_XGC& g) {
        g.clip_mask = pixmap;
        g.has_clip_rects = false;
    });
}

int XSetClipOrigin(Display*, GC gc, int clip_x_origin, int clip_y_origin) {
    return set_gc(gc, [&](_XGC& g) {
        g.clip_x_origin = clip_x_origin;
        g.clip_y_origin = clip_y_origin;
    });
}

int XSetClipRectangles(Display*, GC gc, int clip_x_origin, int clip_y_origin,
                       XRectangle* rectangles, int n, int) {
    return set_gc(gc, [&](_XGC& g) {
        g.clip_mask = 0;
        g.clip_x_origin = clip_x_origin;
        g.clip_y_origin = clip_y_origin;
        g.clip_rects.clear();
        if (rectangles && n > 0) g.clip_rects.assign(rectangles, rectangles + n);
        g.has_clip_rects = true;
    });
}

Status XAllocColor(Display*, Colormap, XColor* color) {
    if (!color) return 0;
    color->pixel = static_cast<unsigned long>(color->red >> 8) << 16 |
                   static_cast<unsigned long>(color->green >> 8) << 8 | (color->blue >> 8);
    return 1;
}

namespace {

// Each 8-bit channel of the pixel widened to 16 bits (0xAB becomes 0xABAB).
void set_rgb_of_pixel(XColor& color) {
    color.red = static_cast<unsigned short>(((color.pixel >> 16) & 0xFF) * 257);
    color.green = static_cast<unsigned short>(((color.pixel >> 8) & 0xFF) * 257);
    color.blue = static_cast<unsigned short>((color.pixel & 0xFF) * 257);
}

}  // namespace

int XQueryColor(Display*, Colormap, XColor* color) {
    if (!color) return 0;
    set_rgb_of_pixel(*color);
    return 1;
}

int XQueryColors(Display*, Colormap, XColor* colors, int ncolors) {
    if (!colors) return 0;
    for (int i = 0; i < ncolors; ++i) set_rgb_of_pixel(colors[i]);
    return 1;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Atoms
//-------------------------------------------------------------------------------------------------

Atom XInternAtom(Display*, const char* atom_name, Bool only_if_exists) {
    Lock lock(g_mu);
    auto it = g_atoms.find(atom_name ? atom_name : "");
    if (it != g_atoms.end()) return it->second;
    if (only_if_exists || !atom_name) return None;
    Atom atom = g_next_atom++;
    g_atoms.emplace(atom_name, atom);
    g_atom_names.emplace(atom, atom_name);
    return atom;
}

Status XInternAtoms(Display* display, char** names, int count, Bool only_if_exists,
                    Atom* atoms_return) {
    if (!names || !atoms_return) return 0;
    Status all = 1;
    for (int i = 0; i < count; ++i)
        if ((atoms_return[i] = XInternAtom(display, names[i], only_if_exists)) == None) all = 0;
    return all;
}

char* XGetAtomName(Display*, Atom atom) {
    Lock lock(g_mu);
    auto it = g_atom_names.find(atom);
    if (it == g_atom_names.end()) return nullptr;
    char* copy = static_cast<char*>(std::malloc(it->second.size() + 1));
    if (copy) std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
    return copy;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Child process registry
//-------------------------------------------------------------------------------------------------

int fr_win32_register_child(int pid, void* process_handle) {
    Lock lock(g_mu);
    g_children[pid] = static_cast<HANDLE>(process_handle);
    return 0;
}

// An exit code of STILL_ACTIVE (259) cannot be told from a running child; such a child stays.
int fr_win32_child_exited(int pid, int* status) {
    Lock lock(g_mu);
    auto it = g_children.find(pid);
    if (it == g_children.end()) return -1;
    DWORD code = 0;
    if (!GetExitCodeProcess(it->second, &code)) return -1;
    if (code == STILL_ACTIVE) return 0;
    if (status) *status = static_cast<int>(code & 0xFF);
    CloseHandle(it->second);
    g_children.erase(it);
    return pid;
}

// A killed child stays registered so that fr_win32_child_exited reaps it with status 1.
int fr_win32_kill_child(int pid) {
    Lock lock(g_mu);
    auto it = g_children.find(pid);
    if (it != g_children.end()) return TerminateProcess(it->second, 1) ? 0 : -1;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process) return -1;
    BOOL killed = TerminateProcess(process, 1);
    CloseHandle(process);
    return killed ? 0 : -1;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Window procedure
//-------------------------------------------------------------------------------------------------

namespace {

bool key_down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
bool key_toggled(int vk) { return (GetKeyState(vk) & 1) != 0; }

struct StateBit {
    int vk;
    bool toggled;  // the toggle state counts, not the key being down
    unsigned int mask;
};

// Modifier and button state of the message being handled.
constexpr StateBit kStateBits[] = {
    // virtual key   toggled  state bit
    {VK_SHIFT,       false,   ShiftMask},
    {VK_CAPITAL,     true,    LockMask},
    {VK_CONTROL,     false,   ControlMask},
    {VK_MENU,        false,   Mod1Mask},
    {VK_LBUTTON,     false,   Button1Mask},
    {VK_MBUTTON,     false,   Button2Mask},
    {VK_RBUTTON,     false,   Button3Mask},
};

unsigned int state_mask() {
    unsigned int state = 0;
    for (const StateBit& b : kStateBits)
        if (b.toggled ? key_toggled(b.vk) : key_down(b.vk)) state |= b.mask;
    return state;
}

// The fields button and motion events share; they are laid out alike up to the state.
template <class PointerEvent>
void stamp_pointer(PointerEvent& e, int type, Window id, int x, int y) {
    e.type = type;
    e.window = id;
    e.root = kRootId;
    e.time = GetTickCount();
    e.x = x;
    e.y = y;
    e.state = state_mask();
    e.same_screen = True;
}

POINT lparam_point(LPARAM lparam) {
    return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

void queue_button(HWND hwnd, Window id, int type, unsigned int button, LPARAM lparam) {
    POINT p = lparam_point(lparam);
    XEvent e{};
    stamp_pointer(e.xbutton, type, id, p.x, p.y);
    ClientToScreen(hwnd, &p);
    e.xbutton.x_root = p.x;
    e.xbutton.y_root = p.y;
    e.xbutton.button = button;
    enqueue(e);
}

void queue_motion(HWND hwnd, Window id, LPARAM lparam) {
    POINT p = lparam_point(lparam);
    XEvent e{};
    stamp_pointer(e.xmotion, MotionNotify, id, p.x, p.y);
    ClientToScreen(hwnd, &p);
    e.xmotion.x_root = p.x;
    e.xmotion.y_root = p.y;
    e.xmotion.is_hint = 0;
    enqueue(e);
}

// One wheel notch is 120; smaller deltas from fine-grained wheels still give one step.
void queue_wheel(HWND hwnd, Window id, WPARAM wparam, LPARAM lparam) {
    int delta = static_cast<short>(HIWORD(wparam));
    int size = std::abs(delta);
    int steps = size > 239 ? size / 120 : 1;
    unsigned int button = delta > 0 ? Button4 : Button5;
    POINT p = lparam_point(lparam);
    ScreenToClient(hwnd, &p);
    for (int i = 0; i < steps; ++i) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            stamp_pointer(e.xbutton, type, id, p.x, p.y);
            e.xbutton.button = button;
            enqueue(e);
        }
    }
}

// The text of a stroke is read at key-down time, so WM_CHAR is never needed.
std::string key_text(WPARAM vk, LPARAM lparam) {
    BYTE keys[256];
    if (!GetKeyboardState(keys)) return std::string();
    wchar_t wide[7];
    UINT scan = (static_cast<UINT>(lparam) >> 16) & 0xFF;
    int n = ToUnicodeEx(static_cast<UINT>(vk), scan, keys, wide, 7, 0, GetKeyboardLayout(0));
    if (n <= 0) return std::string();
    char utf8[32];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, 31, nullptr, nullptr);
    return bytes > 0 ? std::string(utf8, static_cast<size_t>(bytes)) : std::string();
}

// False for keys without a keysym, which are left to DefWindowProcW.
bool queue_key(HWND hwnd, Window id, int type, WPARAM vk, LPARAM lparam) {
    bool extended = (lparam >> 24) & 1;
    KeySym keysym = fr_win32_vk_keysym(static_cast<unsigned int>(vk), key_down(VK_SHIFT),
                                       key_toggled(VK_CAPITAL), extended);
    if (keysym == NoSymbol) return false;
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    XEvent e{};
    e.xkey.type = type;
    e.xkey.window = id;
    e.xkey.root = kRootId;
    e.xkey.time = GetTickCount();
    e.xkey.x = cursor.x;
    e.xkey.y = cursor.y;
    e.xkey.state = state_mask();
    e.xkey.keycode = static_cast<unsigned int>(vk);
    e.xkey.same_screen = True;
    enqueue(e);
    std::uint32_t serial = g_serial;
    if (type == KeyPress) g_key_text[serial] = key_text(vk, lparam);
    g_key_text[serial + kKeysymRecord] = std::to_string(keysym);
    return true;
}

void queue_client_message(Window id, Atom delete_atom, Time time) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(g_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(delete_atom);
    e.xclient.data.l[1] = static_cast<long>(time);
    enqueue(e);
}

void queue_close(Window id, const DrawableImpl* d) {
    Atom atom = d && d->delete_atom ? d->delete_atom
                                    : XInternAtom(g_display, "WM_DELETE_WINDOW", False);
    queue_client_message(id, atom, GetTickCount());
}

void on_size(Window id, DrawableImpl* d, LPARAM lparam) {
    int width = LOWORD(lparam), height = HIWORD(lparam);
    if (!d || width == 0 || height == 0 || (width == d->width && height == d->height)) return;
    resize_dib(*d, width, height);
    if (!(d->event_mask & StructureNotifyMask)) return;
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = id;
    e.xconfigure.window = id;
    e.xconfigure.width = width;
    e.xconfigure.height = height;
    e.xconfigure.above = None;
    e.xconfigure.override_redirect = False;
    enqueue(e);
}

void on_paint(HWND hwnd, Window id, const DrawableImpl* d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (d && d->dc) BitBlt(dc, 0, 0, d->width, d->height, d->dc, 0, 0, SRCCOPY);
    EndPaint(hwnd, &ps);
    if (!d || !(d->event_mask & ExposureMask)) return;
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.window = id;
    e.xexpose.x = ps.rcPaint.left;
    e.xexpose.y = ps.rcPaint.top;
    e.xexpose.width = std::max<LONG>(ps.rcPaint.right - ps.rcPaint.left, 0);
    e.xexpose.height = std::max<LONG>(ps.rcPaint.bottom - ps.rcPaint.top, 0);
    e.xexpose.count = 0;
    enqueue(e);
}

// Runs only inside layer calls that hold g_mu: from pump_messages, or synchronously from the
// window calls the layer makes itself.
LRESULT CALLBACK wnd_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Window id = static_cast<std::uint32_t>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    DrawableImpl* d = lookup(id);
    switch (message) {
        case WM_DESTROY:  // posts no WM_QUIT: destroying a window never ends the message loop
            return 0;
        case WM_SIZE:  // minimising reports 0 x 0, which must not shrink the back store
            on_size(id, d, lparam);
            return 0;
        case WM_PAINT:  // the whole back store is copied, whatever part was invalid
            on_paint(hwnd, id, d);
            return 0;
        case WM_CLOSE:  // the close box only asks; the application decides
            queue_close(id, d);
            return 0;
        case WM_QUERYENDSESSION:  // log-off and shutdown ask first; the session may end
            return TRUE;
        case WM_ENDSESSION:  // the process may end once this returns: no event would be read
            if (wparam && g_session_end) g_session_end();
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:  // with a keysym, Alt+F4 and F10 never reach DefWindowProcW
            if (queue_key(hwnd, id, KeyPress, wparam, lparam)) return 0;
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (queue_key(hwnd, id, KeyRelease, wparam, lparam)) return 0;
            break;
        case WM_MOUSEMOVE:
            queue_motion(hwnd, id, lparam);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:  // the class asks for double clicks; each is just another press
            SetCapture(hwnd);   // keeps the release coming when it happens outside the window
            queue_button(hwnd, id, ButtonPress, Button1, lparam);
            return 0;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            SetCapture(hwnd);
            queue_button(hwnd, id, ButtonPress, Button2, lparam);
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            SetCapture(hwnd);
            queue_button(hwnd, id, ButtonPress, Button3, lparam);
            return 0;
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP: {  // capture ends with the last button held
            unsigned int button = message == WM_LBUTTONUP   ? Button1
                                  : message == WM_MBUTTONUP ? Button2
                                                            : Button3;
            if (!(wparam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON))) ReleaseCapture();
            queue_button(hwnd, id, ButtonRelease, button, lparam);
            return 0;
        }
        case WM_MOUSEWHEEL:  // the point of a wheel message is in screen coordinates
            queue_wheel(hwnd, id, wparam, lparam);
            return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Drains the thread's Win32 queue; the caller holds g_mu. A WM_QUIT that other code posted
// becomes a close request for window None, and draining goes on.
void pump_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            XInternAtom(g_display, "WM_PROTOCOLS", False);
            queue_client_message(None, XInternAtom(g_display, "WM_DELETE_WINDOW", False), 0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Windows
//-------------------------------------------------------------------------------------------------

namespace {

DrawableImpl* lookup_window(Window w) {
    DrawableImpl* d = lookup(w);
    return d && d->hwnd ? d : nullptr;
}

// The outer frame of a client area of the given size. The frame's extents do not depend on the
// client size, so they are measured once on an empty area and added in 64 bits: a client size
// beyond the int range saturates (Win32 then limits the window) instead of turning negative.
SIZE frame_size(unsigned int width, unsigned int height) {
    RECT r{0, 0, 0, 0};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    auto outer = [](unsigned int client, LONG frame) {
        return static_cast<LONG>(
            std::min<long long>(static_cast<long long>(client) + frame, INT_MAX));
    };
    return SIZE{outer(width, r.right - r.left), outer(height, r.bottom - r.top)};
}

}  // namespace

// A null display opens one first; a display pointer that outlived its XCloseDisplay does not.
Window XCreateSimpleWindow(Display* display, Window, int x, int y, unsigned int width,
                           unsigned int height, unsigned int, unsigned long,
                           unsigned long background) {
    Lock lock(g_mu);
    if (!display) XOpenDisplay(nullptr);
    if (!g_display) return 0;
    auto d = std::make_unique<DrawableImpl>();
    d->is_window = true;
    d->depth = 32;
    d->background = background;
    if (!make_dib(*d, width, height)) return 0;
    fill_pixels(*d, background);
    SIZE outer = frame_size(width, height);
    // Messages sent during creation find user data 0 and take the no-record path.
    d->hwnd = CreateWindowExW(0, kWindowClass, L"Ferrule", WS_OVERLAPPEDWINDOW, x, y, outer.cx,
                              outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!d->hwnd) {
        release_dib(*d);
        return 0;
    }
    g_drawables.push_back(std::move(d));
    Window id = g_drawables.size();
    SetWindowLongPtrW(g_drawables.back()->hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(id));
    return id;
}

int XDestroyWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(w);
    if (!d) return 0;
    if (d->hwnd) DestroyWindow(d->hwnd);
    d->hwnd = nullptr;
    d->mapped = false;
    return 1;
}

int XMapWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup_window(w);
    if (!d) return 0;
    d->mapped = true;
    ShowWindow(d->hwnd, SW_SHOW);
    UpdateWindow(d->hwnd);  // delivers the first WM_PAINT now, so its Expose is queued
    if (d->dc) present(*d);
    return 1;
}

int XUnmapWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup_window(w);
    if (!d) return 0;
    d->mapped = false;
    ShowWindow(d->hwnd, SW_HIDE);
    return 1;
}

namespace {

// The window calls that answer 1 whether or not the drawable is found, and 0 while no display is
// open. with_hwnd: only a drawable that still has its Win32 window is changed.
template <class Change>
int change_window(Window w, bool with_hwnd, Change change) {
    Lock lock(g_mu);
    if (!g_display) return 0;
    if (DrawableImpl* d = with_hwnd ? lookup_window(w) : lookup(w)) change(*d);
    return 1;
}

}  // namespace

int XRaiseWindow(Display*, Window w) {
    return change_window(w, true, [](DrawableImpl& d) {
        SetWindowPos(d.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(d.hwnd);
    });
}

int XMoveWindow(Display*, Window w, int x, int y) {
    return change_window(w, true, [&](DrawableImpl& d) {
        SetWindowPos(d.hwnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    });
}

int XResizeWindow(Display*, Window w, unsigned int width, unsigned int height) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup_window(w);
    if (!d) return 0;
    SIZE outer = frame_size(width, height);
    // Delivers WM_SIZE at once, which resizes the back store and queues the ConfigureNotify.
    SetWindowPos(d->hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOMOVE);
    resize_dib(*d, width, height);
    return 1;
}

int XMoveResizeWindow(Display* display, Window w, int x, int y, unsigned int width,
                      unsigned int height) {
    XMoveWindow(display, w, x, y);
    return XResizeWindow(display, w, width, height);
}

int XStoreName(Display*, Window w, const char* window_name) {
    return change_window(w, true, [&](DrawableImpl& d) {
        SetWindowTextW(d.hwnd, widen(window_name).c_str());
    });
}

int XSelectInput(Display*, Window w, long event_mask) {
    return change_window(w, false, [&](DrawableImpl& d) {
        d.event_mask = static_cast<unsigned long>(event_mask);
    });
}

Status XSetWMProtocols(Display*, Window w, Atom* protocols, int count) {
    return change_window(w, false, [&](DrawableImpl& d) {
        if (protocols && count > 0) d.delete_atom = protocols[0];
    });
}

void XSetWMNormalHints(Display*, Window, XSizeHints*) {}

int XSetWMHints(Display*, Window, XWMHints*) { return 1; }

int XSetClassHint(Display*, Window, XClassHint*) { return 1; }

int XChangeProperty(Display*, Window, Atom, Atom, int, int, const unsigned char*, int) {
    return 1;
}

int XSetWindowBackground(Display*, Window w, unsigned long background_pixel) {
    return change_window(w, false, [&](DrawableImpl& d) { d.background = background_pixel; });
}

Status XGetWindowAttributes(Display*, Window w, XWindowAttributes* attributes) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(w);
    if (!d || !attributes) return 0;
    *attributes = XWindowAttributes{};
    RECT frame;
    if (d->hwnd && GetWindowRect(d->hwnd, &frame)) {
        attributes->x = frame.left;
        attributes->y = frame.top;
    }
    attributes->width = d->width;
    attributes->height = d->height;
    attributes->depth = static_cast<int>(d->depth);
    attributes->visual = g_display ? &g_display->visual : nullptr;
    attributes->root = kRootId;
    attributes->c_class = TrueColor;  // 4, the visual's class, not Xlib's InputOutput (1)
    attributes->colormap = kColormap;
    attributes->map_state = d->mapped ? IsViewable : IsUnmapped;
    attributes->all_event_masks = static_cast<long>(d->event_mask);
    attributes->your_event_mask = static_cast<long>(d->event_mask);
    return 1;
}

Status XGetGeometry(Display*, Drawable drawable, Window* root, int* x, int* y,
                    unsigned int* width, unsigned int* height, unsigned int* border_width,
                    unsigned int* depth) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(drawable);
    if (!d) return 0;
    if (root) *root = kRootId;
    if (x) *x = 0;
    if (y) *y = 0;
    if (width) *width = static_cast<unsigned int>(d->width);
    if (height) *height = static_cast<unsigned int>(d->height);
    if (border_width) *border_width = 0;
    if (depth) *depth = d->depth;
    return 1;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Event queue
//-------------------------------------------------------------------------------------------------

int XPending(Display*) {
    Lock lock(g_mu);
    pump_messages();
    return g_display ? static_cast<int>(g_display->events.size()) : 0;
}

int XEventsQueued(Display*, int mode) {
    Lock lock(g_mu);
    if (mode != QueuedAlready) pump_messages();
    return g_display ? static_cast<int>(g_display->events.size()) : 0;
}

// The lock is released while waiting, so other threads can draw and flush meanwhile. Without a
// display every event is dropped and none can ever arrive, so the call returns an empty event.
int XNextEvent(Display*, XEvent* event) {
    for (;;) {
        {
            Lock lock(g_mu);
            pump_messages();
            if (!g_display) {
                if (event) *event = XEvent{};
                return 0;
            }
            if (!g_display->events.empty()) {
                if (event) *event = g_display->events.front();
                g_display->events.pop_front();
                return 0;
            }
        }
        WaitMessage();
    }
}

int XPeekEvent(Display* display, XEvent* event) {
    XEvent copy;
    XNextEvent(display, &copy);
    Lock lock(g_mu);
    if (g_display) g_display->events.push_front(copy);
    if (event) *event = copy;
    return 0;
}

namespace {

template <class Match>
Bool take_first(XEvent* event, Match match) {
    Lock lock(g_mu);
    pump_messages();
    if (!g_display) return False;
    auto& events = g_display->events;
    auto it = std::find_if(events.begin(), events.end(), match);
    if (it == events.end()) return False;
    if (event) *event = *it;
    events.erase(it);
    return True;
}

}  // namespace

Bool XCheckTypedEvent(Display*, int event_type, XEvent* event) {
    return take_first(event, [event_type](const XEvent& e) { return e.type == event_type; });
}

Bool XCheckMaskEvent(Display*, long event_mask, XEvent* event) {
    return take_first(event,
                      [event_mask](const XEvent& e) { return (mask_of_type(e.type) & event_mask) != 0; });
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Drawing
//-------------------------------------------------------------------------------------------------

namespace {

// The GDI state apply_gc put into one DC; the destructor takes it out again. Text colour,
// background colour and background mode are left as they are.
struct Applied {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;  // selected: fills the shapes that follow the ROP2 mode
    HBRUSH fill = nullptr;   // FillRect's, which ignores the mode: the foreground's
    HRGN region = nullptr;
    HGDIOBJ old_pen = nullptr, old_brush = nullptr;
    HGDIOBJ old_font = nullptr;
    int old_rop2 = 0;
    HDC dc = nullptr;

    Applied() = default;
    Applied(Applied&& other) noexcept { *this = std::move(other); }
    Applied& operator=(Applied&& other) noexcept {
        std::swap(pen, other.pen);
        std::swap(brush, other.brush);
        std::swap(fill, other.fill);
        std::swap(region, other.region);
        std::swap(old_pen, other.old_pen);
        std::swap(old_brush, other.old_brush);
        std::swap(old_font, other.old_font);
        std::swap(old_rop2, other.old_rop2);
        std::swap(dc, other.dc);
        return *this;
    }
    ~Applied() {
        if (!dc) return;
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        if (old_font) SelectObject(dc, old_font);
        SelectClipRgn(dc, nullptr);
        SetROP2(dc, old_rop2);
        if (pen) DeleteObject(pen);
        if (brush && brush != GetStockObject(NULL_BRUSH)) DeleteObject(brush);
        if (fill && fill != brush) DeleteObject(fill);
        if (region) DeleteObject(region);
        // Later direct reads of the back store must see what this call drew.
        GdiFlush();
    }
};

struct Rop2 {
    int function;
    int rop2;
    bool white;  // pen and brush are white, whatever the foreground
};

// Functions GDI's line and fill modes can express; every other one draws as GXcopy. R2_NOT and
// R2_WHITE would also set the spare top byte of the back store's words, so GXinvert is drawn as
// an XOR with white and GXset as a copy of white, which change the 24 colour bits alike.
constexpr Rop2 kRop2Modes[] = {
    // function   ROP2 mode    white
    {GXxor,       R2_XORPEN,   false},
    {GXinvert,    R2_XORPEN,   true},
    {GXclear,     R2_BLACK,    false},
    {GXset,       R2_COPYPEN,  true},
    {GXnoop,      R2_NOP,      false},
};

Rop2 rop2_of(int function) {
    for (const Rop2& r : kRop2Modes)
        if (r.function == function) return r;
    return Rop2{function, R2_COPYPEN, false};
}

// Pen end caps and joins, indexed by the Xlib cap and join styles.
constexpr DWORD kEndCaps[] = {
    PS_ENDCAP_FLAT,    // CapNotLast
    PS_ENDCAP_FLAT,    // CapButt
    PS_ENDCAP_ROUND,   // CapRound
    PS_ENDCAP_SQUARE,  // CapProjecting
};
constexpr DWORD kJoins[] = {
    PS_JOIN_MITER,  // JoinMiter
    PS_JOIN_ROUND,  // JoinRound
    PS_JOIN_BEVEL,  // JoinBevel
};

template <size_t N>
DWORD pick(const DWORD (&styles)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? styles[index] : styles[0];
}

HPEN make_pen(const _XGC& gc, unsigned long ink) {
    bool dashed = gc.line_style == LineOnOffDash || gc.line_style == LineDoubleDash;
    DWORD style = dashed ? PS_DASH : PS_SOLID;
    DWORD cap = pick(kEndCaps, gc.cap_style);
    DWORD join = pick(kJoins, gc.join_style);
    COLORREF color = colorref(ink);
    // The default GC's thin solid line is a cosmetic pen: exactly one pixel wide, as in Xlib.
    if (join == PS_JOIN_MITER && gc.line_width <= 1 && !dashed && cap == PS_ENDCAP_FLAT)
        return CreatePen(PS_SOLID, 1, color);
    int width = std::max(gc.line_width, 1);
    LOGBRUSH brush{BS_SOLID, color, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | style | cap | join, static_cast<DWORD>(width), &brush,
                            0, nullptr);
    return pen ? pen : CreatePen(PS_SOLID, width, color);
}

// The union of rects[first, last), by halves. A union costs GDI time in the rectangles of both
// regions, so adding rectangles one at a time costs time quadratic in their count (wine's
// ExtCreateRegion does just that too); by halves each rectangle takes part in log2(count) unions.
// Nothing is left out, so the region covers exactly the pixels of the rectangles.
HRGN union_of(const std::vector<RECT>& rects, size_t first, size_t last) {
    if (first == last) return CreateRectRgn(0, 0, 0, 0);
    if (last - first == 1) return CreateRectRgnIndirect(&rects[first]);
    size_t middle = first + (last - first) / 2;
    HRGN region = union_of(rects, first, middle);
    HRGN rest = union_of(rects, middle, last);
    CombineRgn(region, region, rest, RGN_OR);
    DeleteObject(rest);
    return region;
}

HRGN union_of(const std::vector<RECT>& rects) { return union_of(rects, 0, rects.size()); }

// Each row's runs of non-zero mask pixels become rectangles of the region.
HRGN mask_region(const DrawableImpl& mask, int ox, int oy) {
    GdiFlush();
    std::vector<RECT> runs;
    for (int row = 0; row < mask.height; ++row) {
        const std::uint32_t* line = mask.pixels + static_cast<size_t>(row) * mask.width;
        for (int c0 = 0; c0 < mask.width;) {
            if (!line[c0]) {
                ++c0;
                continue;
            }
            int c1 = c0;
            while (c1 < mask.width && line[c1]) ++c1;
            runs.push_back(RECT{c0 + ox, row + oy, c1 + ox, row + oy + 1});
            c0 = c1;
        }
    }
    return union_of(runs);
}

// An empty rectangle list gives an empty region, which clips everything away.
HRGN rects_region(const _XGC& gc) {
    std::vector<RECT> rects;
    for (const XRectangle& r : gc.clip_rects) {
        int left = r.x + gc.clip_x_origin, top = r.y + gc.clip_y_origin;
        rects.push_back(RECT{left, top, left + r.width, top + r.height});
    }
    return union_of(rects);
}

HRGN clip_region(const _XGC& gc) {
    if (gc.clip_mask) {
        const DrawableImpl* mask = lookup(gc.clip_mask);
        return mask && mask->pixels ? mask_region(*mask, gc.clip_x_origin, gc.clip_y_origin)
                                    : nullptr;
    }
    return gc.has_clip_rects ? rects_region(gc) : nullptr;
}

Applied apply_gc(DrawableImpl& d, const _XGC& gc, bool outline) {
    Rop2 mode = rop2_of(gc.function);
    unsigned long ink = mode.white ? 0xFFFFFF : gc.foreground;
    Applied a;
    a.dc = d.dc;
    a.pen = make_pen(gc, ink);
    a.brush = outline ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))
                      : CreateSolidBrush(colorref(ink));
    a.fill = outline || ink == gc.foreground ? a.brush : CreateSolidBrush(colorref(gc.foreground));
    a.old_pen = SelectObject(a.dc, a.pen);
    a.old_brush = SelectObject(a.dc, a.brush);
    SetTextColor(a.dc, colorref(gc.foreground));
    SetBkColor(a.dc, colorref(gc.background));
    SetBkMode(a.dc, TRANSPARENT);
    auto font = g_fonts.find(gc.font);
    if (gc.font && font != g_fonts.end()) a.old_font = SelectObject(a.dc, font->second.hfont);
    a.region = clip_region(gc);
    SelectClipRgn(a.dc, a.region);
    a.old_rop2 = SetROP2(a.dc, mode.rop2);
    return a;
}

// The common pattern of a drawing call: find the drawable and the GC, apply, draw, restore.
template <class Paint>
int draw(Drawable drawable, GC gc, bool outline, Paint paint) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(drawable);
    _XGC* g = drawing_gc(gc);
    if (!d || !d->dc || !g) return 0;
    Applied applied = apply_gc(*d, *g, outline);
    paint(d->dc, *g, applied);
    return 1;
}

// Points made absolute: with CoordModePrevious each point is relative to the one before.
std::vector<POINT> absolute_points(const XPoint* points, int n, int mode) {
    std::vector<POINT> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[i] = POINT{points[i].x, points[i].y};
        if (mode == CoordModePrevious && i > 0) {
            out[i].x += out[i - 1].x;
            out[i].y += out[i - 1].y;
        }
    }
    return out;
}

}  // namespace

// Ids are positions in the drawable table, which the next display fills from 1 again: a pixmap
// made while no display is open would share its id with that display's root.
Pixmap XCreatePixmap(Display*, Drawable, unsigned int width, unsigned int height,
                     unsigned int depth) {
    Lock lock(g_mu);
    if (!g_display) return 0;
    auto d = std::make_unique<DrawableImpl>();
    d->depth = depth;
    if (!make_dib(*d, width, height)) return 0;
    fill_pixels(*d, 0);
    g_drawables.push_back(std::move(d));
    return g_drawables.size();
}

Pixmap XCreateBitmapFromData(Display* display, Drawable d, const char* data, unsigned int width,
                             unsigned int height) {
    Pixmap pixmap = XCreatePixmap(display, d, width, height, 1);
    Lock lock(g_mu);
    DrawableImpl* bitmap = lookup(pixmap);
    if (!bitmap || !bitmap->pixels || !data || width == 0 || height == 0) return pixmap;
    size_t stride = (static_cast<size_t>(width) + 7) / 8;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            bitmap->pixels[y * width + x] =
                (static_cast<unsigned char>(data[y * stride + x / 8]) >> (x % 8)) & 1;
    return pixmap;
}

int XFreePixmap(Display*, Pixmap pixmap) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(pixmap);
    if (!d || d->is_window || d->is_root) return 0;
    release_dib(*d);
    d->width = 0;
    d->height = 0;
    return 1;
}

int XClearWindow(Display*, Window w) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(w);
    if (!d || !d->pixels) return 0;
    fill_pixels(*d, d->background);
    return 1;
}

int XClearArea(Display*, Window w, int x, int y, unsigned int width, unsigned int height,
               Bool exposures) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(w);
    if (!d || !d->pixels) return 0;
    long long x0 = std::max(x, 0), y0 = std::max(y, 0);
    long long x1 = std::min<long long>(static_cast<long long>(x) + width, d->width);
    long long y1 = std::min<long long>(static_cast<long long>(y) + height, d->height);
    GdiFlush();
    for (long long row = y0; row < y1; ++row)
        for (long long col = x0; col < x1; ++col)
            d->pixels[row * d->width + col] = static_cast<std::uint32_t>(d->background);
    if (exposures) {
        XEvent e{};
        e.xexpose.type = Expose;
        e.xexpose.window = w;
        e.xexpose.x = x;
        e.xexpose.y = y;
        e.xexpose.width = static_cast<int>(width);
        e.xexpose.height = static_cast<int>(height);
        enqueue(e);
    }
    return 1;
}

int XDrawPoint(Display*, Drawable d, GC gc, int x, int y) {
    return draw(d, gc, false, [&](HDC dc, const _XGC& g, const Applied&) {
        SetPixelV(dc, x, y, colorref(g.foreground));
    });
}

// The calls of many elements take the lock per element; a GC that is not live draws none.
int XDrawPoints(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode) {
    if (!usable_gc(gc)) return 0;
    if (!points || npoints <= 0) return 1;
    for (const POINT& p : absolute_points(points, npoints, mode))
        XDrawPoint(display, d, gc, p.x, p.y);
    return 1;
}

// LineTo leaves out the end point, which Xlib includes.
int XDrawLine(Display*, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
    return draw(d, gc, false, [&](HDC dc, const _XGC& g, const Applied&) {
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SetPixelV(dc, x2, y2, colorref(g.foreground));
    });
}

int XDrawLines(Display*, Drawable d, GC gc, XPoint* points, int npoints, int mode) {
    if (!points || npoints < 2) return 0;
    std::vector<POINT> line = absolute_points(points, npoints, mode);
    return draw(d, gc, false, [&](HDC dc, const _XGC& g, const Applied&) {
        Polyline(dc, line.data(), npoints);
        SetPixelV(dc, line.back().x, line.back().y, colorref(g.foreground));
    });
}

// Xlib outlines a (width + 1) x (height + 1) area; GDI's Rectangle stops short of its right and
// bottom edges.
int XDrawRectangle(Display*, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
    return draw(d, gc, true, [&](HDC dc, const _XGC&, const Applied&) {
        Rectangle(dc, x, y, span_end(x, width, 1), span_end(y, height, 1));
    });
}

int XDrawRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int n) {
    if (!usable_gc(gc)) return 0;
    for (int i = 0; rectangles && i < n; ++i)
        XDrawRectangle(display, d, gc, rectangles[i].x, rectangles[i].y, rectangles[i].width,
                       rectangles[i].height);
    return 1;
}

// FillRect ignores the ROP2 mode, so every function fills as GXcopy.
int XFillRectangle(Display*, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
    return draw(d, gc, false, [&](HDC dc, const _XGC&, const Applied& applied) {
        RECT r{x, y, span_end(x, width), span_end(y, height)};
        FillRect(dc, &r, applied.fill);
    });
}

int XFillRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int n) {
    if (!usable_gc(gc)) return 0;
    for (int i = 0; rectangles && i < n; ++i)
        XFillRectangle(display, d, gc, rectangles[i].x, rectangles[i].y, rectangles[i].width,
                       rectangles[i].height);
    return 1;
}

namespace {

constexpr long long kFullCircle = 360 * 64;

// A GDI coordinate from a computed one, held in range instead of wrapping.
LONG to_coord(double v) {
    return static_cast<LONG>(std::clamp<long long>(std::llround(v), INT_MIN, INT_MAX));
}

// An arc of the ellipse inscribed in x, y, width, height. Xlib's angles are those of the circle the
// ellipse is stretched from: the point at angle a is (cx + cos a * hw, cy - sin a * hh).
struct ArcPath {
    double cx, cy, hw, hh;
    double a1, a2;  // radians; a2 < a1 for a clockwise arc

    POINT at(double a) const {
        return POINT{to_coord(cx + std::cos(a) * hw), to_coord(cy - std::sin(a) * hh)};
    }
    // A point on the radial line through the arc's point at angle a, a few thousand pixels out.
    // GDI takes an arc's ends as radial lines from the centre of its box, which is one pixel larger
    // than Xlib's; that far out neither rounding nor the half-pixel shift of the centre can turn
    // one end past the other.
    POINT radial(double a) const {
        constexpr double kReach = 4096;
        double stretch = std::max(1.0, kReach / std::max({hw, hh, 0.5}));
        return POINT{to_coord(cx + std::cos(a) * hw * stretch),
                     to_coord(cy - std::sin(a) * hh * stretch)};
    }
};

ArcPath arc_path(int x, int y, unsigned int width, unsigned int height, int angle1, int angle2) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kRadians = 0.015625 * kPi / 180;  // per 1/64 degree
    double hw = width * 0.5, hh = height * 0.5;
    return ArcPath{x + hw, y + hh, hw, hh, angle1 * kRadians,
                   (static_cast<long long>(angle1) + angle2) * kRadians};
}

long long pixels_apart(POINT a, POINT b) {
    return std::max(std::llabs(static_cast<long long>(a.x) - b.x),
                    std::llabs(static_cast<long long>(a.y) - b.y));
}

// The pixels along a short arc in its own direction, each once.
std::vector<POINT> short_arc_pixels(const ArcPath& path) {
    constexpr int kSteps = 8;  // a short arc is at most a few pixels long
    std::vector<POINT> out;
    for (int i = 0; i <= kSteps; ++i) {
        POINT p = path.at(path.a1 + (path.a2 - path.a1) * i / kSteps);
        if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
    }
    return out;
}

// As XDrawLines draws a polyline: GDI leaves out the last pixel, which is set by hand.
void short_line(HDC dc, const std::vector<POINT>& pixels, COLORREF ink) {
    if (pixels.size() > 1) Polyline(dc, pixels.data(), static_cast<int>(pixels.size()));
    SetPixelV(dc, pixels.back().x, pixels.back().y, ink);
}

enum class ArcShape { Outline, Pie, Chord };

// A coordinate held to the range of an XArc field, as Xlib sends it.
template <class Field>
Field held(long long v) {
    using Limits = std::numeric_limits<Field>;
    return static_cast<Field>(std::clamp<long long>(v, Limits::min(), Limits::max()));
}

// Angles are in 1/64 degree, counter-clockwise from 3 o'clock, which is GDI's arc direction; a
// negative extent runs clockwise, so its ends swap for GDI. An extent of 0 draws nothing and a full
// turn or more the whole ellipse. GDI draws the whole ellipse as well when it cannot tell the two
// ends apart, so an arc whose ends lie within two pixels of each other is drawn here as the pixels
// along it, and an arc that falls short of the full turn by about a pixel as the whole ellipse.
// The box is first held to what an XArc carries, 16-bit corners and sizes: no X server draws a
// larger arc, and GDI fails on one (wine's ellipses of a million pixels or more write past their
// buffers or take minutes to fill), while a box of 65535 costs little.
void arc_shape(HDC dc, const _XGC& gc, int x, int y, unsigned int width, unsigned int height,
               int angle1, int angle2, ArcShape shape) {
    if (angle2 == 0) return;
    x = held<decltype(XArc::x)>(x);
    y = held<decltype(XArc::y)>(y);
    width = held<decltype(XArc::width)>(width);
    height = held<decltype(XArc::height)>(height);
    int right = span_end(x, width, 1), bottom = span_end(y, height, 1);
    ArcPath path = arc_path(x, y, width, height, angle1, angle2);
    long long ends_apart = pixels_apart(path.at(path.a1), path.at(path.a2));
    bool over_half = std::llabs(angle2) > kFullCircle / 2;
    if (std::llabs(angle2) >= kFullCircle || (over_half && ends_apart <= 1)) {
        Ellipse(dc, x, y, right, bottom);
        return;
    }
    if (!over_half && ends_apart <= 2) {
        std::vector<POINT> pixels = short_arc_pixels(path);
        if (shape == ArcShape::Pie)
            pixels.insert(pixels.begin(), POINT{to_coord(path.cx), to_coord(path.cy)});
        if (shape != ArcShape::Outline && pixels.size() > 2)
            Polygon(dc, pixels.data(), static_cast<int>(pixels.size()));
        else
            short_line(dc, pixels, colorref(gc.foreground));
        return;
    }
    POINT start = path.radial(path.a1), end = path.radial(path.a2);
    if (angle2 < 0) std::swap(start, end);
    auto gdi = shape == ArcShape::Outline ? Arc : shape == ArcShape::Pie ? Pie : Chord;
    gdi(dc, x, y, right, bottom, start.x, start.y, end.x, end.y);
}

}  // namespace

int XDrawArc(Display*, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2) {
    return draw(d, gc, true, [&](HDC dc, const _XGC& g, const Applied&) {
        arc_shape(dc, g, x, y, width, height, angle1, angle2, ArcShape::Outline);
    });
}

int XFillArc(Display*, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2) {
    return draw(d, gc, false, [&](HDC dc, const _XGC& g, const Applied&) {
        ArcShape shape = g.arc_mode == ArcChord ? ArcShape::Chord : ArcShape::Pie;
        arc_shape(dc, g, x, y, width, height, angle1, angle2, shape);
    });
}

// The DC's default fill mode, ALTERNATE, is Xlib's EvenOddRule; the shape hint is not needed.
int XFillPolygon(Display*, Drawable d, GC gc, XPoint* points, int npoints, int, int mode) {
    if (!points || npoints < 3) return 0;
    std::vector<POINT> polygon = absolute_points(points, npoints, mode);
    return draw(d, gc, false, [&](HDC dc, const _XGC&, const Applied&) {
        Polygon(dc, polygon.data(), npoints);
    });
}

namespace {

// The offsets of a copy along one axis that lie inside both the source and the destination, as
// GDI clips a blit between memory DCs; a size beyond the int range would reach BitBlt negative.
Span copy_span(int src, int dest, unsigned int size, int src_limit, int dest_limit) {
    Span in_src = inside_span(src, size, src_limit), in_dest = inside_span(dest, size, dest_limit);
    long long first = std::max(in_src.first, in_dest.first);
    return Span{first, std::max(first, std::min(in_src.last, in_dest.last))};
}

}  // namespace

int XCopyArea(Display*, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y) {
    Lock lock(g_mu);
    DrawableImpl* from = lookup(src);
    DrawableImpl* to = lookup(dest);
    if (!from || !from->dc || !to) return 0;
    Span cols = copy_span(src_x, dest_x, width, from->width, to->width);
    Span rows = copy_span(src_y, dest_y, height, from->height, to->height);
    return draw(dest, gc, false, [&](HDC dc, const _XGC&, const Applied&) {
        if (cols.first == cols.last || rows.first == rows.last) return;
        BitBlt(dc, static_cast<int>(dest_x + cols.first), static_cast<int>(dest_y + rows.first),
               static_cast<int>(cols.last - cols.first), static_cast<int>(rows.last - rows.first),
               from->dc, static_cast<int>(src_x + cols.first), static_cast<int>(src_y + rows.first),
               SRCCOPY);
    });
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Fonts and text
//-------------------------------------------------------------------------------------------------

namespace {

// GDI font metrics through a memory DC of its own, so no drawable is touched.
struct FontMetrics {
    TEXTMETRICW tm{};
    SIZE m{};
};

FontMetrics measure_font(HFONT font) {
    FontMetrics out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextMetricsW(dc, &out.tm);
    GetTextExtentPoint32W(dc, L"M", 1, &out.m);
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

}  // namespace

// Only two faces exist: the family named in the name is not passed to GDI.
XFontStruct* XLoadQueryFont(Display*, const char* name) {
    Lock lock(g_mu);
    if (!g_display) return nullptr;
    FrWin32FontRequest request = fr_win32_font_request(name);
    BYTE pitch_family = request.monospace ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS;
    // A negative height asks for the character height, the XLFD pixel size.
    HFONT font = CreateFontW(-request.pixel_size, 0, 0, 0, request.bold ? FW_BOLD : FW_NORMAL,
                             request.italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, pitch_family,
                             request.monospace ? L"Consolas" : L"Tahoma");
    if (!font) return nullptr;
    FontMetrics metrics = measure_font(font);

    auto info = std::make_unique<XFontStruct>();
    *info = XFontStruct{};
    info->fid = g_next_font++;
    info->min_char_or_byte2 = 32;
    info->max_char_or_byte2 = 255;
    info->min_bounds.width = request.monospace ? metrics.m.cx : metrics.tm.tmAveCharWidth;
    info->max_bounds.width = request.monospace ? metrics.m.cx : metrics.tm.tmMaxCharWidth;
    info->min_bounds.ascent = info->max_bounds.ascent = info->ascent = metrics.tm.tmAscent;
    info->min_bounds.descent = info->max_bounds.descent = info->descent = metrics.tm.tmDescent;
    XFontStruct* result = info.get();
    g_fonts[result->fid] = FontImpl{font, std::move(info)};
    return result;
}

// While no display is open every font struct the layer made has been freed with its display, so the
// struct is not even read.
int XFreeFont(Display*, XFontStruct* font_struct) {
    if (!font_struct) return 0;
    Lock lock(g_mu);
    if (!g_display) return 0;
    auto it = g_fonts.find(font_struct->fid);
    if (it == g_fonts.end()) return 1;
    DeleteObject(it->second.hfont);
    g_fonts.erase(it);
    return 1;
}

// A font struct the layer did not make is measured by its widest character; none is read while no
// display is open, for the same reason as in XFreeFont.
int XTextWidth(XFontStruct* font_struct, const char* string, int count) {
    if (!font_struct || !string || count <= 0) return 0;
    Lock lock(g_mu);
    if (!g_display) return 0;
    auto it = g_fonts.find(font_struct->fid);
    if (it == g_fonts.end()) {
        long long width = static_cast<long long>(count) * font_struct->max_bounds.width;
        return static_cast<int>(std::clamp<long long>(width, INT_MIN, INT_MAX));
    }
    std::wstring text = widen(string, count);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, it->second.hfont);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx;
}

// (x, y) is the left end of the baseline, as in Xlib; the background stays transparent.
int XDrawString(Display*, Drawable d, GC gc, int x, int y, const char* string, int length) {
    if (!string) return 0;
    std::wstring text = widen(string, length);
    return draw(d, gc, false, [&](HDC dc, const _XGC&, const Applied&) {
        SetTextAlign(dc, TA_BASELINE);
        TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    });
}

// Unlike Xlib this does not fill the text background; callers fill the rectangle first.
int XDrawImageString(Display* display, Drawable d, GC gc, int x, int y, const char* string,
                     int length) {
    return XDrawString(display, d, gc, x, y, string, length);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Images
//-------------------------------------------------------------------------------------------------

namespace {

bool inside(const XImage* image, long long x, long long y) {
    return image && image->data && x >= 0 && y >= 0 && x < image->width && y < image->height;
}

// Byte offset of pixel (x, y)'s word, or of the byte holding its bit; the caller checks inside().
size_t pixel_offset(const XImage* image, long long x, long long y) {
    long long row = y * static_cast<long long>(image->bytes_per_line);
    return static_cast<size_t>(row + (image->bits_per_pixel == 1 ? x / 8 : x * 4));
}

unsigned long image_pixel(const XImage* image, long long x, long long y) {
    if (!inside(image, x, y)) return 0;
    const char* at = image->data + pixel_offset(image, x, y);
    if (image->bits_per_pixel == 1) return (static_cast<unsigned char>(*at) >> (x % 8)) & 1;
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return word & 0xFFFFFF;
}

void set_common_image_fields(XImage* image) {
    image->byte_order = LSBFirst;
    image->bitmap_unit = 32;
    image->bitmap_bit_order = LSBFirst;
    image->red_mask = 0xFF0000;
    image->green_mask = 0xFF00;
    image->blue_mask = 0xFF;
}

}  // namespace

// Images whose rows could not be addressed with int strides are refused, and so are strides
// shorter than a row: the last row would run past a buffer of height x stride bytes, and a
// negative stride would address memory before the data.
XImage* XCreateImage(Display*, Visual*, unsigned int depth, int format, int offset, char* data,
                     unsigned int width, unsigned int height, int bitmap_pad,
                     int bytes_per_line) {
    bool bitmap = depth < 2;
    long long row_bytes = bitmap ? (static_cast<long long>(width) + 7) / 8
                                 : static_cast<long long>(width) * 4;
    if (width > INT_MAX || height > INT_MAX || row_bytes > INT_MAX) return nullptr;
    if (bytes_per_line < 0 || (bytes_per_line != 0 && bytes_per_line < row_bytes)) return nullptr;
    auto* image = new XImage{};
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->xoffset = offset;
    image->format = format;
    image->data = data;
    set_common_image_fields(image);
    image->bitmap_pad = bitmap_pad ? bitmap_pad : 32;
    image->depth = static_cast<int>(depth);
    image->bits_per_pixel = bitmap ? 1 : 32;
    image->bytes_per_line = bytes_per_line ? bytes_per_line : static_cast<int>(row_bytes);
    return image;
}

int XDestroyImage(XImage* image) {
    if (!image) return 0;
    std::free(image->data);
    delete image;
    return 1;
}

unsigned long XGetPixel(XImage* image, int x, int y) { return image_pixel(image, x, y); }

int XPutPixel(XImage* image, int x, int y, unsigned long pixel) {
    if (!inside(image, x, y)) return 0;
    char* at = image->data + pixel_offset(image, x, y);
    if (image->bits_per_pixel == 1) {
        unsigned char bit = static_cast<unsigned char>(1u << (x % 8));
        *at = static_cast<char>(pixel ? (*at | bit) : (*at & ~bit));
        return 1;
    }
    std::uint32_t word = static_cast<std::uint32_t>(pixel);
    std::memcpy(at, &word, 4);
    return 1;
}

// Without clipping the pixels are copied straight into the back store; with a clip mask or clip
// rectangles a temporary DIB is blitted so that GDI applies the clip region.
int XPutImage(Display*, Drawable drawable, GC gc, XImage* image, int src_x, int src_y,
              int dest_x, int dest_y, unsigned int width, unsigned int height) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(drawable);
    if (!d || !d->pixels || !image || !image->data || (gc && !live_gc(gc))) return 0;
    _XGC* g = drawing_gc(gc);
    if (!g || (!g->clip_mask && !g->has_clip_rects)) {
        // Only the rows and columns that land inside the drawable are visited, so a huge area
        // costs no more than the drawable itself.
        Span rows = inside_span(dest_y, height, d->height);
        Span cols = inside_span(dest_x, width, d->width);
        GdiFlush();
        for (long long i = rows.first; i < rows.last; ++i) {
            long long row_start = (dest_y + i) * d->width + dest_x;
            for (long long j = cols.first; j < cols.last; ++j)
                d->pixels[row_start + j] =
                    static_cast<std::uint32_t>(image_pixel(image, src_x + j, src_y + i));
        }
        return 1;
    }
    DrawableImpl staging;
    if (!make_dib(staging, width, height)) return 0;
    for (long long i = 0; i < height; ++i)
        for (long long j = 0; j < width; ++j)
            staging.pixels[i * staging.width + j] =
                static_cast<std::uint32_t>(image_pixel(image, src_x + j, src_y + i));
    {
        Applied applied = apply_gc(*d, *g, false);
        BitBlt(d->dc, dest_x, dest_y, staging.width, staging.height, staging.dc, 0, 0, SRCCOPY);
    }
    release_dib(staging);
    return 1;
}

// Reads the back store, not the screen; outside the drawable reads as 0. An image may be no larger
// than the largest back store, so its byte count and every row offset fit in an int.
XImage* XGetImage(Display*, Drawable drawable, int x, int y, unsigned int width,
                  unsigned int height, unsigned long, int format) {
    Lock lock(g_mu);
    DrawableImpl* d = lookup(drawable);
    if (!d || !d->pixels) return nullptr;
    // Each side on its own as well: an empty area must not carry a row length that wraps.
    constexpr unsigned long long kMaxWords = kMaxBackStoreBytes / 4;
    unsigned long long words = static_cast<unsigned long long>(width) * height;
    if (width > kMaxWords || height > kMaxWords || words > kMaxWords) return nullptr;
    auto* image = new XImage{};
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->format = format;
    set_common_image_fields(image);
    image->bitmap_pad = 32;
    image->depth = 32;
    image->bits_per_pixel = 32;
    image->bytes_per_line = static_cast<int>(width * 4);
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(words * 4)));
    if (!image->data) {
        delete image;
        return nullptr;
    }
    GdiFlush();
    auto* out = reinterpret_cast<std::uint32_t*>(image->data);
    for (long long row = y; row < static_cast<long long>(y) + height; ++row)
        for (long long col = x; col < static_cast<long long>(x) + width; ++col) {
            bool in = col >= 0 && col < d->width && row >= 0 && row < d->height;
            *out++ = in ? d->pixels[row * d->width + col] : 0;
        }
    return image;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Keyboard and named colours
//-------------------------------------------------------------------------------------------------

namespace {

// The keysym the window procedure recorded for a key event, found by its serial alone.
KeySym recorded_keysym(const XKeyEvent* event) {
    if (!event) return NoSymbol;
    auto it = g_key_text.find(static_cast<std::uint32_t>(event->serial) + kKeysymRecord);
    return it == g_key_text.end() ? NoSymbol : std::strtoul(it->second.c_str(), nullptr, 10);
}

}  // namespace

int XLookupString(XKeyEvent* event, char* buffer, int nbytes, KeySym* keysym_return,
                  XComposeStatus*) {
    Lock lock(g_mu);
    if (keysym_return) *keysym_return = recorded_keysym(event);
    if (!event || !buffer || nbytes <= 0) return 0;
    auto it = g_key_text.find(static_cast<std::uint32_t>(event->serial));
    if (it == g_key_text.end()) return 0;
    size_t n = std::min(static_cast<size_t>(nbytes), it->second.size());
    std::memcpy(buffer, it->second.data(), n);
    return static_cast<int>(n);
}

// The index is not needed: the recorded keysym already reflects Shift and Caps Lock.
KeySym XLookupKeysym(XKeyEvent* key_event, int) {
    Lock lock(g_mu);
    return recorded_keysym(key_event);
}

Status XAllocNamedColor(Display*, Colormap, const char* name, XColor* screen_def,
                        XColor* exact_def) {
    const ColorName* found = nullptr;
    for (const ColorName& c : kColorNames)
        if (name && std::strcmp(c.name, name) == 0) found = &c;
    unsigned long pixel = found ? found->pixel : 0;
    for (XColor* def : {screen_def, exact_def}) {
        if (!def) continue;
        def->pixel = pixel;
        set_rgb_of_pixel(*def);
    }
    return found ? 1 : 0;
}
