// Xlib's atom header for Windows builds. The layer predefines no atom: every atom, WM_PROTOCOLS
// included, comes from XInternAtom.
#pragma once
#include "../x11_win32.h"
