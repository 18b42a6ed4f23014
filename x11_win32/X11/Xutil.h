// Xlib's utilities (images, size hints, XLookupString) for Windows builds, in the layer's header.
#pragma once
#include "../x11_win32.h"
