// The translations of the Win32 Xlib layer that need no window system: virtual keys to keysyms,
// keysyms to and from their names, and font names to what GDI is asked for.
#include "keys_fonts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Win32 virtual-key codes. They are fixed by the Win32 interface; spelled out here so that this
// unit needs no Windows header and builds on any host.
enum : unsigned int {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_MENU = 0x12, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
    VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
    VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60, VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
    VK_F1 = 0x70, VK_F24 = 0x87, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
};

struct VkKeysym {
    unsigned int vk;
    KeySym plain;
    KeySym shifted;  // NoSymbol when Shift does not change the keysym
};

// Keys with a fixed keysym. Letters, digits, the keypad digits and the function keys are ranges
// (kVkRanges); VK_RETURN depends on the extended-key flag. The OEM rows are the US keyboard's.
constexpr VkKeysym kVkKeysyms[] = {
    // virtual key    keysym           with Shift
    {VK_BACK,         XK_BackSpace,    NoSymbol},
    {VK_TAB,          XK_Tab,          XK_ISO_Left_Tab},
    {VK_SHIFT,        XK_Shift_L,      NoSymbol},
    {VK_CONTROL,      XK_Control_L,    NoSymbol},
    {VK_MENU,         XK_Alt_L,        NoSymbol},
    {VK_CAPITAL,      XK_Caps_Lock,    NoSymbol},
    {VK_ESCAPE,       XK_Escape,       NoSymbol},
    {VK_SPACE,        XK_space,        NoSymbol},
    {VK_PRIOR,        XK_Page_Up,      NoSymbol},
    {VK_NEXT,         XK_Page_Down,    NoSymbol},
    {VK_END,          XK_End,          NoSymbol},
    {VK_HOME,         XK_Home,         NoSymbol},
    {VK_LEFT,         XK_Left,         NoSymbol},
    {VK_UP,           XK_Up,           NoSymbol},
    {VK_RIGHT,        XK_Right,        NoSymbol},
    {VK_DOWN,         XK_Down,         NoSymbol},
    {VK_INSERT,       XK_Insert,       NoSymbol},
    {VK_DELETE,       XK_Delete,       NoSymbol},
    {VK_MULTIPLY,     XK_KP_Multiply,  NoSymbol},
    {VK_ADD,          XK_KP_Add,       NoSymbol},
    {VK_SUBTRACT,     XK_KP_Subtract,  NoSymbol},
    {VK_DECIMAL,      XK_KP_Decimal,   NoSymbol},
    {VK_DIVIDE,       XK_KP_Divide,    NoSymbol},
    {VK_OEM_1,        XK_semicolon,    XK_colon},
    {VK_OEM_PLUS,     XK_equal,        XK_plus},
    {VK_OEM_COMMA,    XK_comma,        XK_less},
    {VK_OEM_MINUS,    XK_minus,        XK_underscore},
    {VK_OEM_PERIOD,   XK_period,       XK_greater},
    {VK_OEM_2,        XK_slash,        XK_question},
    {VK_OEM_3,        XK_grave,        XK_asciitilde},
    {VK_OEM_4,        XK_bracketleft,  XK_braceleft},
    {VK_OEM_5,        XK_backslash,    XK_bar},
    {VK_OEM_6,        XK_bracketright, XK_braceright},
    {VK_OEM_7,        XK_apostrophe,   XK_quotedbl},
};

struct VkRange {
    unsigned int first_vk, last_vk;
    KeySym first_keysym;
};

// Runs of virtual keys whose keysyms run in step, unaffected by Shift.
constexpr VkRange kVkRanges[] = {
    // first vk     last vk      first keysym
    {'0',           '9',         XK_0},
    {VK_NUMPAD0,    VK_NUMPAD9,  XK_KP_0},
    {VK_F1,         VK_F24,      XK_F1},
};

struct KeysymName {
    const char* name;
    KeySym keysym;
};

// Names both ways between keysyms and strings; exact and case-sensitive.
constexpr KeysymName kKeysymNames[] = {
    // name         keysym
    {"BackSpace",   XK_BackSpace},
    {"Tab",         XK_Tab},
    {"Return",      XK_Return},
    {"Escape",      XK_Escape},
    {"Delete",      XK_Delete},
    {"Home",        XK_Home},
    {"Left",        XK_Left},
    {"Up",          XK_Up},
    {"Right",       XK_Right},
    {"Down",        XK_Down},
    {"Page_Up",     XK_Page_Up},
    {"Page_Down",   XK_Page_Down},
    {"End",         XK_End},
    {"Insert",      XK_Insert},
    {"space",       XK_space},
};

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

KeySym fr_win32_vk_keysym(unsigned int vk, Bool shift, Bool caps_lock, Bool extended) {
    if (vk == VK_RETURN) return extended ? XK_KP_Enter : XK_Return;
    if (vk >= 'A' && vk <= 'Z') return (!shift != !caps_lock) ? vk : vk + ('a' - 'A');
    for (const VkRange& r : kVkRanges)
        if (vk >= r.first_vk && vk <= r.last_vk) return r.first_keysym + (vk - r.first_vk);
    for (const VkKeysym& k : kVkKeysyms)
        if (k.vk == vk) return shift && k.shifted != NoSymbol ? k.shifted : k.plain;
    return NoSymbol;
}

// The XLFD pixel size is the eighth '-'-separated field ("-misc-fixed-medium-r-normal--13-*");
// family, weight and slant are recognised anywhere in the name, so short names work too.
FrWin32FontRequest fr_win32_font_request(const char* name) {
    std::string text = name ? name : "fixed";
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '-')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    long size = fields.size() >= 8 ? std::strtol(fields[7].c_str(), nullptr, 10) : 0;

    FrWin32FontRequest request{};
    request.pixel_size = size > 0 ? static_cast<int>(std::min<long>(size, INT_MAX)) : 13;
    request.monospace = contains(lower, "fixed") || contains(lower, "courier") ||
                        contains(lower, "mono");
    request.bold = contains(lower, "bold");
    // The XLFD slant "o" alone does not make a font italic; only the words do.
    request.italic = contains(lower, "-i-") || contains(lower, "italic") ||
                     contains(lower, "oblique");
    return request;
}

// The result lives in a plain per-thread array. A thread-local object with a destructor would be
// destroyed at thread exit after MinGW's emulated TLS has already freed its storage, and would then
// free whatever the heap left in its place.
char* XKeysymToString(KeySym keysym) {
    thread_local char buf[16];  // the longest result is "BackSpace" or "Page_Down"
    if (keysym >= 0x20 && keysym <= 0x7E) {
        buf[0] = static_cast<char>(keysym);
        buf[1] = '\0';
        return buf;
    }
    // 0x20 was answered above with a blank, not with its table name "space".
    for (const KeysymName& k : kKeysymNames) {
        if (k.keysym == keysym) {
            std::snprintf(buf, sizeof buf, "%s", k.name);
            return buf;
        }
    }
    if (keysym >= XK_F1 && keysym <= XK_F35) {
        std::snprintf(buf, sizeof buf, "F%lu", static_cast<unsigned long>(keysym - XK_F1 + 1));
        return buf;
    }
    return nullptr;
}

KeySym XStringToKeysym(const char* string) {
    if (!string || !*string) return NoSymbol;
    if (!string[1]) return static_cast<unsigned char>(string[0]);
    for (const KeysymName& k : kKeysymNames)
        if (std::strcmp(k.name, string) == 0) return k.keysym;
    return NoSymbol;
}
