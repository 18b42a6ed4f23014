// GtkEntry: a single-line text field with a caret, mouse selection, horizontal scrolling,
// input filters, a password mask and a placeholder.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "runtime/styles.h"
#include "toolkit/base/srgb.h"
#include "toolkit/widget.h"

// The text is a byte string: every byte is one character, and positions (cursor, anchor)
// are byte indexes 0..length.
class GtkEntry {
  public:
    GtkEntry(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x,
             int y, int width, int height);

    // --- Text and geometry ------------------------------------------------------------------
    // Filters and cuts s to max_length, puts the caret at the end and scrolls back to the
    // start. Does not run on_change.
    void set_text(std::string s);
    // Width of the first n bytes in the style's font; 0 for n <= 0.
    int char_x(int n) const;
    // Window x of text pixel 0 before scrolling: the padding, plus the alignment's share of
    // the free width when the text fits.
    int text_x() const;
    // Scrolls just far enough that the caret lies within the usable width.
    void ensure_cursor_visible();
    // Removes the selected bytes; both ends become the start of the selection.
    void delete_selection();

    // --- Events (each reports whether it consumed the event) --------------------------------
    // Button 1 on the entry focuses it and starts a mouse selection at the nearest boundary.
    bool on_button_press(int x, int y, unsigned button);
    // While dragging, the caret end of the selection follows the pointer.
    void on_motion(int x, int y);
    // Ends a drag of button 1.
    bool on_button_release(int x, int y, unsigned button);
    // Caret movement, editing and typing; typed is the text the key produced
    // (NUL-terminated, at most 31 bytes in practice; null counts as empty).
    bool on_key(unsigned long keysym, const char* typed);

    // Field, outline (the focus ring while focused), selection band, text or placeholder
    // and caret.
    void draw();

    // --- The common widget fields -----------------------------------------------------------
    Display* display;
    int screen;
    Window window;
    GC gc;
    SStyle_Manager* styles;
    int x1, y1, x2, y2;
    std::string class_name = "GtkEntry";
    std::string text = "Sample text";
    std::string style_name;  // empty: the registry's current style
    bool visible = true;
    bool enabled = true;
    bool focused = false;

    // --- Entry ------------------------------------------------------------------------------
    std::string placeholder = "Type here...";  // drawn while the text is empty
    int cursor;                                // caret position
    int anchor;          // other end of the selection; none while equal to cursor
    int scroll = 0;      // text pixel x is drawn at x - scroll
    int max_length = 0;  // bytes; 0 = unlimited
    bool editable = true;
    bool password = false;  // draw "*" for each character
    bool reveal = false;    // with password, draw the characters anyway
    int align = 0;          // 0 left, 1 centre, any other positive value right
    int case_mode = 0;      // 0 as typed, 1 upper case, 2 lower case (ASCII letters)
    bool digits_only = false;
    bool hide_selection = false;  // draw the selection only while focused
    bool select_on_click = false;
    bool dragging = false;  // a mouse selection is in progress
    bool caret_on = true;   // set by every press and key; nothing here clears it
    Srgb fill;
    Srgb disabled_fill;
    Srgb focus_ring;
    Srgb selection;
    Srgb placeholder_fg;
    Srgb disabled_fg;
    Srgb caret;
    xf::Callback on_change;    // after every edit made by a key
    xf::Callback on_activate;  // on Return
};
