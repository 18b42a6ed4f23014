// The translations of the Win32 Xlib layer that need no window system: virtual keys to keysyms
// and font names to GDI requests (XStringToKeysym and XKeysymToString, declared with the rest of
// the subset, are in the same unit). Only the layer's Xlib header is needed, so the unit also
// builds on hosts without Windows headers.
#pragma once

#include "x11_win32.h"

#ifdef __cplusplus
extern "C" {
#endif

// The keysym of a virtual key, or NoSymbol for keys without one. The punctuation keys follow the
// US keyboard whatever layout is active.
KeySym fr_win32_vk_keysym(unsigned int vk, Bool shift, Bool caps_lock, Bool extended);

// What a font name asks GDI for: one of the two faces, a pixel size, weight and slant.
typedef struct {
    Bool monospace;   // "Consolas", else "Tahoma"
    int pixel_size;   // character height in pixels
    Bool bold;
    Bool italic;
} FrWin32FontRequest;
FrWin32FontRequest fr_win32_font_request(const char* name);

#ifdef __cplusplus
}
#endif
