// Numbers written exactly as printf writes them, for the texts formatted with every
// sample: printf's general machinery costs more there than the rest of the sample's text.
#pragma once

#include <string>

// Appends what "%*.*f" with this width and precision gives for value: rounded from the
// value's exact binary expansion, halves to even, a '-' for every negative value
// (-0.0 too), right-aligned in `width` (0 or more) characters. Any precision and value
// are taken; what the quick path does not cover (precisions above 3, magnitudes from
// 1e12, NaN and infinities) goes to printf itself.
void append_fixed(std::string& out, double value, int precision, int width = 0);

// Appends the decimal digits of value, as "%lld" does.
void append_integer(std::string& out, long long value);
