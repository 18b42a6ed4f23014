// Xlib for Windows builds: every declaration of the subset lives in the layer's one header.
#pragma once
#include "../x11_win32.h"
