// What a desktop reads off the program's window: its class and names, the machine and
// process it belongs to, its input and size hints, its icon and, for --fullscreen, the
// state it asks for. The icon is drawn here too, for the window and for the icon files.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

// --- The icon

// The program's picture: four bars of different heights on a dark tile, like four cores
// at different loads, the busier ones warmer. size x size pixels as 0xAARRGGBB, rows top
// to bottom; the tile fills the square, so every pixel is opaque (the icon files are RGB).
// Edges fall on whole pixels at every size, so small icons stay sharp. Empty below 1.
std::vector<uint32_t> icon_argb(int size);

// The sizes the window offers its window manager.
inline constexpr int kWindowIconSizes[] = {16, 32, 48};

// The value of _NET_WM_ICON for the given sizes: for each, its width, its height, then its
// pixels, one per element, as format-32 properties are passed to Xlib.
std::vector<unsigned long> net_wm_icon(const std::vector<int>& sizes);

// --- The window's properties

inline constexpr const char* kWmClassName = "loadlane";
inline constexpr const char* kWmClassClass = "Loadlane";

// Every atom the window's set-up needs, interned together in one round trip.
struct DesktopAtoms {
    Atom wm_protocols = 0;
    Atom wm_delete_window = 0;
    Atom wm_client_machine = 0;
    Atom string = 0;
    Atom utf8_string = 0;
    Atom cardinal = 0;
    Atom atom = 0;
    Atom net_wm_name = 0;
    Atom net_wm_pid = 0;
    Atom net_wm_icon = 0;
    Atom net_wm_state = 0;
    Atom net_wm_state_fullscreen = 0;
};

// Interns them, waiting for the answer.
DesktopAtoms intern_desktop_atoms(Display* display);
// The same in two steps, for a start-up that asks them together with the rest: their names
// in one array of desktop_atom_count(), and the atoms read from the answers in that order.
int desktop_atom_count();
const char* const* desktop_atom_names();
DesktopAtoms desktop_atoms_of(const Atom* atoms);

// What the properties say about the window.
struct DesktopWindow {
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool user_size = false;  // the size came from the command line
    bool fullscreen = false;
};

// Sets WM_CLASS, _NET_WM_NAME (the title in UTF-8, beside the WM_NAME that XStoreName
// sets), WM_CLIENT_MACHINE with _NET_WM_PID, WM_HINTS, WM_NORMAL_HINTS and _NET_WM_ICON,
// and _NET_WM_STATE when fullscreen. Call it before the window is mapped: window managers
// read them when it is. Requests only; nothing waits for the server.
void set_desktop_properties(Display* display, Window window, const DesktopAtoms& atoms,
                            const DesktopWindow& what);

// --- The machine and the process (one source per platform: desktop_host_posix.cpp,
// desktop_host_win32.cpp)

// The machine's name as the network knows it; empty when it cannot be read.
std::string desktop_host_name();
unsigned long desktop_process_id();
