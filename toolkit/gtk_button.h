// A push button that runs a callback when clicked or activated from the keyboard.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "runtime/styles.h"
#include "toolkit/base/srgb.h"
#include "toolkit/widget.h"

class GtkButton {
  public:
    GtkButton(Display* display, int screen, Window window, GC gc, SStyle_Manager* styles, int x,
              int y, int width, int height);

    // Frame, fitted text and, while focused, the focus frame 3 pixels inside the edge.
    void draw();
    // True when a press landed on the button (button 1 makes it pressed and focused).
    bool on_button_press(int x, int y, unsigned button);
    // True when the release ends a press of this button; clicks only on the button.
    bool on_button_release(int x, int y, unsigned button);
    // True when the key activated the button: Return or space while focused and enabled.
    bool on_key(unsigned long keysym, const char* text);

    Display* display;
    int screen;
    Window window;
    GC gc;
    SStyle_Manager* styles;
    int x1, y1, x2, y2;
    std::string class_name = "GtkButton";
    std::string text = "Button";
    std::string style_name;  // empty: the registry's current style
    bool visible = true;
    bool enabled = true;
    bool focused = false;

    bool pressed = false;  // button 1 went down on the button and has not come up
    Srgb disabled_fg{140, 140, 140};
    xf::Callback on_click;  // every click or key activation
};
