// Requests whose replies a start-up needs, sent together and waited for once. Over a
// network every reply waited for alone costs a round trip (50 ms between two cities), so
// a start-up that asks one thing after another is slow however little it asks. One unit
// per platform implements this (reply_batch_x11.cpp with Xlib's asynchronous replies;
// reply_batch_win32.cpp, where nothing travels, by asking at once).
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

namespace xf {

// Before XOpenDisplay: the keyboard is read through the core protocol's mappings, which a
// batch can fetch with the rest, instead of the keyboard extension, whose set-up at
// XOpenDisplay and whose map at the first key press each cost round trips of their own.
void prefer_core_keyboard();

// Opens a batch on the display; the calls below then send their requests at once and
// their answers are in place when batch_end returns. Without an open batch they ask and
// wait as usual.
void batch_begin(Display* display);
bool batch_open(Display* display);

// Interns the atoms into `out` (held by the caller until batch_end): XInternAtoms' answer.
void batch_intern_atoms(const char* const* names, int count, Atom* out);
// Loads a font into the font cache (load_font_cached then finds it); a font that does not
// load is left out, so that a later load tries again and fails as usual.
void batch_load_font(const std::string& name);
// Fetches the keyboard and modifier mappings that XLookupString uses, so that the first
// key press waits for nothing.
void batch_keyboard();
// `on_error` is called at batch_end with the error code of the first error of the
// requests sent from `first_serial` up to now (NextRequest before the first of them).
void batch_check(unsigned long first_serial, std::function<void(int error_code)> on_error);

// Waits once for every answer of the batch and closes it.
void batch_end();

}  // namespace xf
