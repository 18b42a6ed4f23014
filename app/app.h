// Process-wide state of the loadlane program, set up by main.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "runtime/options.h"

struct FrTheme;
class SStyle_Manager;

extern Display* g_display;
extern Window g_window;
extern GC g_gc;
extern SStyle_Manager* g_styles;
extern const FrTheme* g_theme;

inline constexpr const char* kAppName = "loadlane";
inline constexpr const char* kAppVersion = "1.0.0";
inline constexpr const char* kAppOptionsText = "app options: none (GUI app; common options above)";
