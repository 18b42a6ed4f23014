// Xlib's protocol constants for Windows builds, declared in the layer's one header.
#pragma once
#include "../x11_win32.h"
