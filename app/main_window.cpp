// Main window. Until the window's widgets exist the views keep their texts here.
#include "app/main_window.h"

#include <cstdio>

#include "app/sampler.h"

namespace {

struct ViewTexts {
    std::string status = "starting live watch...";
    std::string info;
    std::string summary;
};

ViewTexts& texts() {
    static ViewTexts t;
    return t;
}

}  // namespace

void set_status_text(const std::string& text) { texts().status = text; }
void set_summary_text(const std::string& text) { texts().summary = text; }

void set_info_label() {
    char buf[512];
    std::snprintf(buf, sizeof buf, "all %.1f%% | cores %d | peak %.1f%% | samples %ld", g_last_avg,
                  g_ncpu, g_run_peak_all, long(g_snap_index));
    texts().info = buf;
}

void refresh_view() {
    char buf[1024];
    if (g_snap_index == 0 && g_rows.empty()) {
        std::snprintf(buf, sizeof buf, "(no samples yet)");
    } else {
        double avg = g_snap_index < 1 ? 0 : g_run_sum_all / g_snap_index;
        std::snprintf(buf, sizeof buf, "%s: %ld samples; avg all %.1f%%; peak all %.1f%%",
                      g_live ? "live" : "mock", long(g_snap_index), avg, g_run_peak_all);
    }
    texts().summary = buf;
}

void draw_all() {}

std::string status_text() { return texts().status; }
std::string info_text() { return texts().info; }
std::string summary_text() { return texts().summary; }
