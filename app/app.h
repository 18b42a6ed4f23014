// Process-wide state of the loadlane program, set up by main.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "runtime/options.h"

struct FrTheme;
struct SStyle_Manager;

extern Display* g_display;
extern Window g_window;
extern GC g_gc;
extern SStyle_Manager* g_styles;
extern const FrTheme* g_theme;
// The top-level window's background: the theme's bg, else white. Frames are composed
// over it.
extern unsigned long g_background_pixel;

inline constexpr const char* kAppName = "loadlane";
inline constexpr const char* kAppVersion = "1.0.0";
inline constexpr const char* kAppOptionsText = "app options: none (GUI app; common options above)";

// Makes X protocol errors that no trap catches harmless: each kind (error and request
// code) is reported once on standard error, and the program goes on. Xlib's own handler
// would end the process.
void install_x_error_reporter();

// The top-level window's background for `theme`: its bg where the colour can be
// allocated, else white.
unsigned long theme_background_pixel(Display* display, int screen, const FrTheme* theme);

// Binds `styles` to the window and its GC, adds the standard styles of `theme` and makes
// it the program's registry (g_styles).
void use_standard_styles(SStyle_Manager& styles, Display* display, Window window, int screen,
                         GC gc, const FrTheme* theme);

// The line reported for an error.
std::string x_error_line(Display* display, const XErrorEvent& error);
