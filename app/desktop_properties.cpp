// The window's desktop properties and the icon they carry.
#include "app/desktop_properties.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// --- The icon

struct Rgb {
    int r, g, b;
};

// The tile, lighter at the top; the line the bars stand on.
constexpr Rgb kTileTop{0x30, 0x37, 0x45}, kTileBottom{0x1a, 0x1f, 0x29};
constexpr Rgb kBaseline{0x6a, 0x74, 0x88};

// The four bars, left to right: their height as a fraction of the room above the line.
// Their colours say how busy: green up to half, amber up to three quarters, red above.
constexpr double kLoads[4] = {0.45, 0.85, 0.30, 0.65};
constexpr Rgb kCalm{0x3f, 0xb9, 0x50}, kWarm{0xe3, 0xa2, 0x1a}, kHot{0xf0, 0x4e, 0x45};

Rgb load_colour(double load) { return load <= 0.5 ? kCalm : load <= 0.75 ? kWarm : kHot; }

// a + (b - a) * t, per channel, rounded.
Rgb mix(Rgb a, Rgb b, double t) {
    auto ch = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

inline uint32_t argb(Rgb c) {
    return 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

// Caller clips: 0 <= x0 <= x1 <= size and the same for y.
void fill(std::vector<uint32_t>& px, int size, int x0, int y0, int x1, int y1, Rgb top,
          Rgb bottom) {
    const int rows = y1 - y0;
    for (int y = y0; y < y1; ++y) {
        const uint32_t c = argb(rows > 1 ? mix(top, bottom, double(y - y0) / (rows - 1)) : top);
        std::fill(px.begin() + std::ptrdiff_t(y) * size + x0,
                  px.begin() + std::ptrdiff_t(y) * size + x1, c);
    }
}

// --- The properties

// WM_DELETE_WINDOW comes first: the Win32 layer numbers atoms in the order they are
// first interned, and the close message is known by its number there.
struct AtomName {
    const char* name;
    Atom DesktopAtoms::*field;
};
constexpr AtomName kAtomNames[] = {
    {"WM_PROTOCOLS", &DesktopAtoms::wm_protocols},
    {"WM_DELETE_WINDOW", &DesktopAtoms::wm_delete_window},
    {"WM_CLIENT_MACHINE", &DesktopAtoms::wm_client_machine},
    {"STRING", &DesktopAtoms::string},
    {"UTF8_STRING", &DesktopAtoms::utf8_string},
    {"CARDINAL", &DesktopAtoms::cardinal},
    {"ATOM", &DesktopAtoms::atom},
    {"_NET_WM_NAME", &DesktopAtoms::net_wm_name},
    {"_NET_WM_PID", &DesktopAtoms::net_wm_pid},
    {"_NET_WM_ICON", &DesktopAtoms::net_wm_icon},
    {"_NET_WM_STATE", &DesktopAtoms::net_wm_state},
    {"_NET_WM_STATE_FULLSCREEN", &DesktopAtoms::net_wm_state_fullscreen},
};
constexpr int kAtomCount = sizeof kAtomNames / sizeof kAtomNames[0];

void set_text(Display* d, Window w, Atom property, Atom type, const std::string& text) {
    XChangeProperty(d, w, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
}

void set_longs(Display* d, Window w, Atom property, Atom type, const unsigned long* values,
               int count) {
    XChangeProperty(d, w, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace

std::vector<uint32_t> icon_argb(int size) {
    if (size < 1) return {};
    std::vector<uint32_t> px(std::size_t(size) * size);
    fill(px, size, 0, 0, size, size, kTileTop, kTileBottom);

    // Whole-pixel geometry: a margin of an eighth, four bars with three gaps between them,
    // centred; a line under them one pixel thick per 32 of size.
    const int margin = size / 8, gap = std::max(1, size / 16);
    const int bar = std::max(1, (size - 2 * margin - 3 * gap) / 4);
    const int left = std::max(0, (size - (4 * bar + 3 * gap)) / 2);
    const int line = std::max(1, size / 32);
    const int floor_y = size - margin - line;  // the bars' bottom edge
    const int room = floor_y - margin;
    if (room < 1 || left + 4 * bar + 3 * gap > size) return px;

    fill(px, size, left, floor_y, left + 4 * bar + 3 * gap, floor_y + line, kBaseline,
         kBaseline);
    for (int i = 0; i < 4; ++i) {
        const int x0 = left + i * (bar + gap);
        const int h = std::max(1, static_cast<int>(std::lround(kLoads[i] * room)));
        const Rgb c = load_colour(kLoads[i]);
        fill(px, size, x0, floor_y - h, x0 + bar, floor_y, mix(c, Rgb{255, 255, 255}, 0.25), c);
    }
    return px;
}

std::vector<unsigned long> net_wm_icon(const std::vector<int>& sizes) {
    std::vector<unsigned long> out;
    for (int size : sizes) {
        const std::vector<uint32_t> px = icon_argb(size);
        if (px.empty()) continue;
        out.push_back(static_cast<unsigned long>(size));
        out.push_back(static_cast<unsigned long>(size));
        out.insert(out.end(), px.begin(), px.end());
    }
    return out;
}

int desktop_atom_count() { return kAtomCount; }

const char* const* desktop_atom_names() {
    static const auto names = [] {
        std::array<const char*, kAtomCount> n{};
        for (int i = 0; i < kAtomCount; ++i) n[std::size_t(i)] = kAtomNames[i].name;
        return n;
    }();
    return names.data();
}

DesktopAtoms desktop_atoms_of(const Atom* atoms) {
    DesktopAtoms a;
    for (int i = 0; i < kAtomCount; ++i) a.*kAtomNames[i].field = atoms[i];
    return a;
}

DesktopAtoms intern_desktop_atoms(Display* display) {
    Atom atoms[kAtomCount] = {};
    XInternAtoms(display, const_cast<char**>(desktop_atom_names()), kAtomCount, False, atoms);
    return desktop_atoms_of(atoms);
}

void set_desktop_properties(Display* display, Window window, const DesktopAtoms& atoms,
                            const DesktopWindow& what) {
    XClassHint class_hint;
    class_hint.res_name = const_cast<char*>(kWmClassName);
    class_hint.res_class = const_cast<char*>(kWmClassClass);
    XSetClassHint(display, window, &class_hint);

    set_text(display, window, atoms.net_wm_name, atoms.utf8_string, what.title);

    // A desktop finds the process of a hung window by these two together: a pid means
    // nothing without the machine it runs on.
    const std::string host = desktop_host_name();
    if (!host.empty()) {
        set_text(display, window, atoms.wm_client_machine, atoms.string, host);
        const unsigned long pid = desktop_process_id();
        set_longs(display, window, atoms.net_wm_pid, atoms.cardinal, &pid, 1);
    }

    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = True;  // the window manager gives it the focus; it never takes it itself
    wm_hints.initial_state = NormalState;
    XSetWMHints(display, window, &wm_hints);

    XSizeHints size_hints{};
    size_hints.flags = PPosition | (what.user_size ? USSize : PSize);
    size_hints.x = what.x;
    size_hints.y = what.y;
    size_hints.width = what.width;
    size_hints.height = what.height;
    XSetWMNormalHints(display, window, &size_hints);

    const std::vector<unsigned long> icon = net_wm_icon(
        std::vector<int>(std::begin(kWindowIconSizes), std::end(kWindowIconSizes)));
    set_longs(display, window, atoms.net_wm_icon, atoms.cardinal, icon.data(), int(icon.size()));

    // Managers that know the state cover the monitor; the others keep the size asked for.
    if (what.fullscreen) {
        const unsigned long state = atoms.net_wm_state_fullscreen;
        set_longs(display, window, atoms.net_wm_state, atoms.atom, &state, 1);
    }
}
