// A start-up's requests on Windows, where the Xlib subset answers every call at once in
// the process: a batch asks as it goes, and its end has nothing to wait for.
#include "toolkit/base/reply_batch.h"

#include "toolkit/base/caches.h"

namespace xf {

namespace {

Display*& batch_display() {
    static Display* d = nullptr;
    return d;
}

}  // namespace

// The layer has one keyboard, read from Windows' own layout.
void prefer_core_keyboard() {}

void batch_begin(Display* display) { batch_display() = display; }

// Nothing is deferred: requests that check their errors do so at once, as without a batch.
bool batch_open(Display*) { return false; }

void batch_intern_atoms(const char* const* names, int count, Atom* out) {
    XInternAtoms(batch_display(), const_cast<char**>(names), count, False, out);
}

void batch_load_font(const std::string& name) { load_font_cached(batch_display(), name); }

void batch_keyboard() {}

void batch_check(unsigned long, std::function<void(int)>) {}

void batch_end() { batch_display() = nullptr; }

}  // namespace xf
