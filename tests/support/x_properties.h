// Window properties read back as a window manager (or xprop) reads them, through
// XGetWindowProperty, for tests of what a window tells its desktop.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace testsupport {

// One property as it is on the server: its type's name ("" when the window has none),
// its format, and its items, as bytes when the format is 8 and as longs when it is 32.
struct Property {
    std::string type;
    int format = 0;
    std::string bytes;
    std::vector<unsigned long> longs;
};

inline std::string atom_name(Display* d, Atom a) {
    if (a == 0) return "";
    char* name = XGetAtomName(d, a);
    std::string out = name ? name : "";
    if (name) XFree(name);
    return out;
}

// The whole property, however long, read in pieces of 64 KiB.
inline Property read_property(Display* d, Window w, const char* name) {
    Property p;
    const Atom property = XInternAtom(d, name, False);
    for (long offset = 0;;) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, offset, 16384, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success)
            return Property{};
        p.type = atom_name(d, type);
        p.format = format;
        if (format == 8) p.bytes.append(reinterpret_cast<const char*>(data), count);
        // Xlib hands 32-bit items over in longs, sign-extended where a long is wider.
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                p.longs.push_back(reinterpret_cast<const unsigned long*>(data)[i] & 0xffffffffUL);
        // Offsets count 32-bit units whatever the format.
        offset += static_cast<long>(count * static_cast<unsigned long>(format) / 32);
        if (data) XFree(data);
        if (after == 0 || count == 0) return p;
    }
}

// The names of the atoms a format-32 ATOM property holds, in its order.
inline std::vector<std::string> atom_names(Display* d, const Property& p) {
    std::vector<std::string> out;
    for (unsigned long a : p.longs) out.push_back(atom_name(d, static_cast<Atom>(a)));
    return out;
}

}  // namespace testsupport
