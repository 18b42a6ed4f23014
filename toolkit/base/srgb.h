// One colour as three ints, the form in which widgets and styles keep their colours.
#pragma once

struct Srgb {
    int r = 0, g = 0, b = 0;
};

inline bool operator==(Srgb a, Srgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(Srgb a, Srgb b) { return !(a == b); }
