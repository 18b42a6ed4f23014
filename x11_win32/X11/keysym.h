// Xlib's keysym names for Windows builds, declared in the layer's one header.
#pragma once
#include "../x11_win32.h"
