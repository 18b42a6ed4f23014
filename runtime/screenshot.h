// Capturing a window's pixels into a PNG file.
#pragma once

#include <X11/Xlib.h>

#include <string>

// Captures the window at its current size (width and height serve only when its
// attributes cannot be read) and writes it as a PNG file at path. A capture that is solid
// black, as a window not drawn yet is, is taken again 300 ms later, up to three captures
// in all. X errors are caught, not fatal. Other threads using the display must be kept
// out with XLockDisplay around the call. False with error set on failure.
bool fr_screenshot_window(Display* display, Window window, int width, int height,
                          const std::string& path, std::string& error);
