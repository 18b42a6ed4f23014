// A start-up's requests answered in one round trip on X11: they are sent one after another
// without waiting, an asynchronous reply handler of Xlib's takes their answers as they
// come back, and one wait at the end (XInternAtoms' own, or an XSync) lets them all in.
#include "toolkit/base/reply_batch.h"

#include <cstring>
#include <utility>
#include <vector>

// clang-format off
#include <X11/Xlibint.h>  // Xlib's own requests and reply handlers
#include <X11/XKBlib.h>
#include <X11/keysym.h>
// clang-format on
#undef min  // Xlibint's, which the standard library's names would run into
#undef max

#include "toolkit/base/caches.h"

namespace xf {

namespace {

enum class Ask { kFont, kKeyboard, kModifiers, kCheck };

// What a request (or a run of them) of the batch asked, and what came back.
struct Pending {
    Ask ask = Ask::kCheck;
    unsigned long first = 0, last = 0;  // the serials of its requests
    std::string font_name;
    Font font_id = 0;
    XFontStruct* font = nullptr;
    std::function<void(int)> on_error;
    int error = 0;  // the first error of its requests
};

Pending pending(Ask ask, unsigned long first, unsigned long last) {
    Pending p;
    p.ask = ask;
    p.first = first;
    p.last = last;
    return p;
}

struct Batch {
    Display* display = nullptr;
    _XAsyncHandler handler{};
    std::vector<Pending> pending;
    std::vector<std::pair<const char* const*, std::pair<int, Atom*>>> atoms;
    KeySym* keysyms = nullptr;  // Xlib's allocation, handed to the display
    int keysyms_per_keycode = 0;
    XModifierKeymap* modifiers = nullptr;
};

Batch& batch() {
    static Batch b;
    return b;
}

// --- Reading the answers ------------------------------------------------------------------
XCharStruct char_struct(const xCharInfo& c) {
    XCharStruct s;
    s.lbearing = c.leftSideBearing;
    s.rbearing = c.rightSideBearing;
    s.width = c.characterWidth;
    s.ascent = c.ascent;
    s.descent = c.descent;
    s.attributes = c.attributes;
    return s;
}

// The font as XLoadQueryFont makes it of the same QueryFont reply, in Xlib's allocations
// (the font cache never frees it).
XFontStruct* font_of(const char* reply, std::size_t size, Font id) {
    if (size < sz_xQueryFontReply) return nullptr;
    xQueryFontReply r;
    std::memcpy(&r, reply, sz_xQueryFontReply);
    const std::size_t props = r.nFontProps, infos = r.nCharInfos;
    if (size < sz_xQueryFontReply + props * sz_xFontProp + infos * sz_xCharInfo) return nullptr;
    auto* f = static_cast<XFontStruct*>(Xcalloc(1, sizeof(XFontStruct)));
    if (!f) return nullptr;
    f->fid = id;
    f->direction = r.drawDirection;
    f->min_char_or_byte2 = r.minCharOrByte2;
    f->max_char_or_byte2 = r.maxCharOrByte2;
    f->min_byte1 = r.minByte1;
    f->max_byte1 = r.maxByte1;
    f->all_chars_exist = r.allCharsExist;
    f->default_char = r.defaultChar;
    f->min_bounds = char_struct(r.minBounds);
    f->max_bounds = char_struct(r.maxBounds);
    f->ascent = r.fontAscent;
    f->descent = r.fontDescent;
    const char* at = reply + sz_xQueryFontReply;
    f->n_properties = static_cast<int>(props);
    if (props) {
        f->properties = static_cast<XFontProp*>(Xmalloc(props * sizeof(XFontProp)));
        for (std::size_t i = 0; f->properties && i < props; ++i, at += sz_xFontProp) {
            xFontProp p;
            std::memcpy(&p, at, sz_xFontProp);
            f->properties[i].name = p.name;
            f->properties[i].card32 = p.value;
        }
    }
    at = reply + sz_xQueryFontReply + props * sz_xFontProp;
    if (infos) {
        f->per_char = static_cast<XCharStruct*>(Xmalloc(infos * sizeof(XCharStruct)));
        for (std::size_t i = 0; f->per_char && i < infos; ++i, at += sz_xCharInfo) {
            xCharInfo c;
            std::memcpy(&c, at, sz_xCharInfo);
            f->per_char[i] = char_struct(c);
        }
    }
    if ((props && !f->properties) || (infos && !f->per_char)) {
        Xfree(f->properties);
        Xfree(f->per_char);
        Xfree(f);
        return nullptr;
    }
    return f;
}

void read_keyboard(Batch& b, const char* reply, std::size_t size) {
    xGetKeyboardMappingReply r;
    std::memcpy(&r, reply, sizeof r);
    const std::size_t count = r.length;  // one CARD32 per keysym
    if (!r.keySymsPerKeyCode || size < sizeof r + 4 * count) return;
    auto* keysyms = static_cast<KeySym*>(Xmalloc(count ? count * sizeof(KeySym) : 1));
    if (!keysyms) return;
    for (std::size_t i = 0; i < count; ++i) {
        CARD32 k;
        std::memcpy(&k, reply + sizeof r + 4 * i, 4);
        keysyms[i] = k;
    }
    b.keysyms = keysyms;
    b.keysyms_per_keycode = r.keySymsPerKeyCode;
}

void read_modifiers(Batch& b, const char* reply, std::size_t size) {
    xGetModifierMappingReply r;
    std::memcpy(&r, reply, sizeof r);
    const int per = r.numKeyPerModifier;
    if (size < sizeof r + 8 * std::size_t(per)) return;
    XModifierKeymap* map = XNewModifiermap(per);
    if (!map) return;
    if (per) std::memcpy(map->modifiermap, reply + sizeof r, 8 * std::size_t(per));
    b.modifiers = map;
}

// Xlib's handler for the answers of the batch's requests: their replies, and the errors of
// every request the batch covers. Anything else is Xlib's, as before.
Bool on_answer(Display* dpy, xReply* rep, char* buf, int len, XPointer data) {
    Batch& b = *reinterpret_cast<Batch*>(data);
    const unsigned long serial = dpy->last_request_read;
    Pending* mine = nullptr;
    for (Pending& p : b.pending)  // the requests that ask something, before the checked runs
        if (serial >= p.first && serial <= p.last && (!mine || mine->ask == Ask::kCheck))
            mine = &p;
    if (!mine) return False;
    if (rep->generic.type == X_Error) {
        if (!mine->error) mine->error = reinterpret_cast<xError*>(rep)->errorCode;
        return True;
    }
    if (mine->ask == Ask::kCheck) return False;
    const std::size_t size = SIZEOF(xReply) + 4 * std::size_t(rep->generic.length);
    std::vector<char> copy(size);
    const char* reply =
        _XGetAsyncReply(dpy, copy.data(), rep, buf, len, static_cast<int>(rep->generic.length), True);
    switch (mine->ask) {
        case Ask::kFont:
            mine->font = font_of(reply, size, mine->font_id);
            break;
        case Ask::kKeyboard:
            read_keyboard(b, reply, size);
            break;
        case Ask::kModifiers:
            read_modifiers(b, reply, size);
            break;
        case Ask::kCheck:
            break;
    }
    return True;
}

// --- Handing the answers over -------------------------------------------------------------
// What Lock, Mode_switch and Num_Lock mean on this keyboard, worked out from the modifier
// map as XLookupString expects it: Lock is Caps_Lock if any key on it is Caps_Lock, else
// Shift_Lock if any is, else nothing; the modifiers Mod1..Mod5 with a Mode_switch or a
// Num_Lock key on them switch the group or the keypad.
void set_modifier_meanings(Display* dpy) {
    const XModifierKeymap* map = dpy->modifiermap;
    const int per = map->max_keypermod;
    auto keysyms_of = [&](KeyCode code) -> const KeySym* {
        if (!code || code < dpy->min_keycode || code > dpy->max_keycode) return nullptr;
        return &dpy->keysyms[(code - dpy->min_keycode) * dpy->keysyms_per_keycode];
    };
    dpy->lock_meaning = NoSymbol;
    for (int i = LockMapIndex * per; i < (LockMapIndex + 1) * per; ++i)
        if (const KeySym* k = keysyms_of(map->modifiermap[i]))
            for (int j = 0; j < dpy->keysyms_per_keycode; ++j) {
                if (k[j] == XK_Caps_Lock) {
                    dpy->lock_meaning = XK_Caps_Lock;
                    break;
                }
                if (k[j] == XK_Shift_Lock) dpy->lock_meaning = XK_Shift_Lock;
            }
    dpy->mode_switch = 0;
    dpy->num_lock = 0;
    for (int i = Mod1MapIndex * per; i < 8 * per; ++i)
        if (const KeySym* k = keysyms_of(map->modifiermap[i]))
            for (int j = 0; j < dpy->keysyms_per_keycode; ++j) {
                if (k[j] == XK_Mode_switch) dpy->mode_switch |= 1u << (i / per);
                if (k[j] == XK_Num_Lock) dpy->num_lock |= 1u << (i / per);
            }
}

// The mappings become the display's, unless Xlib has fetched its own meanwhile.
void hand_keyboard_over(Batch& b) {
    Display* dpy = b.display;
    LockDisplay(dpy);
    const bool both = b.keysyms && b.modifiers;
    if (both && !dpy->keysyms && !dpy->modifiermap) {
        dpy->keysyms = b.keysyms;
        dpy->keysyms_per_keycode = b.keysyms_per_keycode;
        dpy->modifiermap = b.modifiers;
        // How the display frees its map when it closes; Xlib sets it where it fetches one.
        dpy->free_funcs->modifiermap = XFreeModifiermap;
        set_modifier_meanings(dpy);
        b.keysyms = nullptr;
        b.modifiers = nullptr;
    }
    UnlockDisplay(dpy);
    Xfree(b.keysyms);
    if (b.modifiers) XFreeModifiermap(b.modifiers);
}

}  // namespace

void prefer_core_keyboard() { XkbIgnoreExtension(True); }

void batch_begin(Display* display) {
    Batch& b = batch();
    b = Batch{};
    b.display = display;
    b.handler.handler = on_answer;
    b.handler.data = reinterpret_cast<XPointer>(&b);
    LockDisplay(display);
    b.handler.next = display->async_handlers;
    display->async_handlers = &b.handler;
    UnlockDisplay(display);
}

bool batch_open(Display* display) { return display && batch().display == display; }

void batch_intern_atoms(const char* const* names, int count, Atom* out) {
    batch().atoms.push_back({names, {count, out}});
}

void batch_load_font(const std::string& name) {
    Batch& b = batch();
    Display* dpy = b.display;
    Pending p = pending(Ask::kFont, NextRequest(dpy), 0);
    p.font_name = name;
    p.font_id = XLoadFont(dpy, name.c_str());  // OpenFont: no reply, errors come back here
    LockDisplay(dpy);
    xResourceReq* req;
    GetResReq(QueryFont, p.font_id, req);
    p.last = dpy->request;
    UnlockDisplay(dpy);
    b.pending.push_back(std::move(p));
}

void batch_keyboard() {
    Batch& b = batch();
    Display* dpy = b.display;
    LockDisplay(dpy);
    xGetKeyboardMappingReq* keys;
    GetReq(GetKeyboardMapping, keys);
    keys->firstKeyCode = static_cast<CARD8>(dpy->min_keycode);
    keys->count = static_cast<CARD8>(dpy->max_keycode - dpy->min_keycode + 1);
    b.pending.push_back(pending(Ask::kKeyboard, dpy->request, dpy->request));
    [[maybe_unused]] xReq* mods;
    GetEmptyReq(GetModifierMapping, mods);
    b.pending.push_back(pending(Ask::kModifiers, dpy->request, dpy->request));
    UnlockDisplay(dpy);
}

void batch_check(unsigned long first_serial, std::function<void(int)> on_error) {
    Batch& b = batch();
    Pending p = pending(Ask::kCheck, first_serial, NextRequest(b.display) - 1);
    p.on_error = std::move(on_error);
    b.pending.push_back(std::move(p));
}

void batch_end() {
    Batch& b = batch();
    Display* dpy = b.display;
    if (!dpy) return;
    // XInternAtoms waits for its last reply, and with it for everything sent before; when
    // every atom was known already it sends nothing, and an XSync waits instead.
    const unsigned long before = NextRequest(dpy);
    for (auto& a : b.atoms)
        XInternAtoms(dpy, const_cast<char**>(a.first), a.second.first, False, a.second.second);
    if (NextRequest(dpy) == before || b.atoms.empty()) XSync(dpy, False);
    LockDisplay(dpy);
    DeqAsyncHandler(dpy, &b.handler);
    UnlockDisplay(dpy);
    for (Pending& p : b.pending) {
        if (p.ask == Ask::kFont && p.font) {
            if (!p.error) {
                font_cache()[{dpy, p.font_name}] = p.font;
            } else {
                Xfree(p.font->properties);
                Xfree(p.font->per_char);
                Xfree(p.font);
            }
        }
        if (p.ask == Ask::kCheck && p.error && p.on_error) p.on_error(p.error);
    }
    hand_keyboard_over(b);
    b = Batch{};
}

}  // namespace xf
