// Numbers written exactly as printf writes them, for the texts formatted with every
// sample: printf's general machinery costs more there than the rest of the sample's text.
#pragma once

#include <cstddef>
#include <string>

// Appends what "%*.*f" with this width and precision gives for value: rounded from the
// value's exact binary expansion, halves to even, a '-' for every negative value
// (-0.0 too), right-aligned in `width` (0 or more) characters. Any precision and value
// are taken; what the quick path does not cover (precisions above 3, magnitudes from
// 1e12, NaN and infinities) goes to printf itself.
void append_fixed(std::string& out, double value, int precision, int width = 0);

// The longest text the quick path writes (a sign, twelve digits, a point and three
// decimals, with room to spare), and the room put_fixed needs.
inline constexpr int kFixedLongest = 24;
inline constexpr int kFixedRoom = 48;

// The text append_fixed appends, written at `to` (kFixedRoom bytes) when the quick path
// covers it and the width is at most kFixedRoom - kFixedLongest: its length, else 0 and
// nothing written.
std::size_t put_fixed(char* to, double value, int precision, int width);

// Appends the decimal digits of value, as "%lld" does.
void append_integer(std::string& out, long long value);
