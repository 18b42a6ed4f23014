// loadlane_icon: writes the program's picture as the PNG files of an icon theme, so that
// menus, launchers and docks show the same icon the window carries. The build runs it;
// it is not installed.
//
//   loadlane_icon THEME_DIR SIZE...
//
// writes THEME_DIR/<SIZE>x<SIZE>/apps/loadlane.png for each size.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/desktop_properties.h"
#include "runtime/png_writer.h"

namespace {

// The icon files are RGB: the picture is opaque, so its alpha says nothing.
std::vector<unsigned char> icon_rgb(int size) {
    std::vector<unsigned char> rgb;
    for (uint32_t p : icon_argb(size)) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    return rgb;
}

// A size as an icon theme names its directories: a whole number of pixels, 1 to 1024.
bool parse_size(const char* text, int& size) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 1024) return false;
    size = static_cast<int>(v);
    return true;
}

bool write_icon(const std::string& theme_dir, int size) {
    const std::string n = std::to_string(size);
    const std::string path = theme_dir + "/" + n + "x" + n + "/apps/loadlane.png";
    std::string error;
    if (fr_write_png_rgb(path, size, size, icon_rgb(size), error)) return true;
    std::fprintf(stderr, "loadlane_icon: %s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: loadlane_icon THEME_DIR SIZE...\n");
        return 2;
    }
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        int size = 0;
        if (!parse_size(argv[i], size)) {
            std::fprintf(stderr, "loadlane_icon: not an icon size: %s\n", argv[i]);
            return 2;
        }
        sizes.push_back(size);
    }
    for (int size : sizes)
        if (!write_icon(argv[1], size)) return 1;
    return 0;
}
