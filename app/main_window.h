// The main window: its widgets, the views of the sampler's state, the full redraw and
// the routing of input events.
#pragma once

#include <string>

// --- Views of the sampler's state
void set_status_text(const std::string& text);
void set_summary_text(const std::string& text);
void set_info_label();
void refresh_view();
void draw_all();

// What the status, info and summary lines show (for tests and reports).
std::string status_text();
std::string info_text();
std::string summary_text();
