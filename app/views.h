// What the sampler and the reports show their state through, and the clock they run by.
// The main window installs its operations at start-up and a test its own, so that the
// measuring core knows nothing of the window.
#pragma once

#include <chrono>
#include <string>

// The operations a view of the sampler's state offers, called where the sampler and the
// reports say; none is null.
struct Views {
    void (*set_status)(const std::string& text);   // the status line shows text
    void (*set_summary)(const std::string& text);  // the summary line shows text
    void (*set_info)();    // the info line is rebuilt from the statistics (info_line)
    void (*refresh)();     // graph, table and summary line are rebuilt from the statistics
    void (*draw_all)();    // the whole window is drawn and flushed
    void (*draw_views)();  // the window is drawn again after views alone changed
};

// The views in use; until others are installed, views that show nothing.
Views& views();
// Views that show nothing.
Views no_views();

// The clock a run goes by: what the self test waits with between its readings.
struct RunClock {
    std::chrono::steady_clock::time_point (*now)();
    void (*sleep_for)(std::chrono::milliseconds span);
};

// The clock in use; the system's steady clock until another is installed.
RunClock& run_clock();
RunClock system_clock();
