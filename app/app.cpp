// Process-wide state of the loadlane program.
#include "app/app.h"

Display* g_display = nullptr;
Window g_window = 0;
GC g_gc = nullptr;
SStyle_Manager* g_styles = nullptr;
const FrTheme* g_theme = nullptr;
