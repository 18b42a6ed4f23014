// The theme listing as the catalogue writes it, for tests that compare what a program
// prints with it instead of restating the catalogue's size or order.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/themes.h"

namespace testsupport {

inline std::string theme_listing() {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    if (!f) return "";
    fr_theme_list(f);
    std::fclose(f);
    std::string s(text, size);
    std::free(text);
    return s;
}

}  // namespace testsupport
