// Process-wide state of the loadlane program.
#include "app/app.h"

Display* g_display = nullptr;
Window g_window = 0;
GC g_gc = nullptr;
SStyle_Manager* g_styles = nullptr;
const FrTheme* g_theme = nullptr;
FrOptions g_opts;

const std::vector<std::string>& app_log_columns() {
    static const std::vector<std::string> columns = {"cpu_user_jiffies", "cpu_system_jiffies",
                                                     "cpu_idle_jiffies", "cpu_iowait_jiffies"};
    return columns;
}
