// Views of the sampler's state for tests without a window: they keep the texts the lines
// would show and record every call in order, so that a test sees what the sampler and the
// reports show and when they draw. The statistics' own texts stand in for what the window
// builds from them (info_line at set_info, summary_line at refresh).
#pragma once

#include <string>
#include <vector>

#include "app/sampler.h"
#include "app/views.h"

namespace testsupport {

struct RecordedViews {
    std::string status, summary, info;
    // "status: TEXT", "summary: TEXT", "info", "refresh", "draw_all", "draw_views".
    std::vector<std::string> calls;
};

inline RecordedViews& recorded_views() {
    static RecordedViews r;
    return r;
}

inline Views recording_views() {
    return Views{
        [](const std::string& t) {
            recorded_views().status = t;
            recorded_views().calls.push_back("status: " + t);
        },
        [](const std::string& t) {
            recorded_views().summary = t;
            recorded_views().calls.push_back("summary: " + t);
        },
        [] {
            recorded_views().info = info_line();
            recorded_views().calls.push_back("info");
        },
        [] {
            recorded_views().summary = summary_line();
            recorded_views().calls.push_back("refresh");
        },
        [] { recorded_views().calls.push_back("draw_all"); },
        [] { recorded_views().calls.push_back("draw_views"); },
    };
}

// Installs the recording views afresh while it lives; the views before come back after.
class RecordingViews {
  public:
    RecordingViews() : saved_(views()) {
        recorded_views() = RecordedViews{};
        views() = recording_views();
    }
    ~RecordingViews() { views() = saved_; }
    RecordingViews(const RecordingViews&) = delete;
    RecordingViews& operator=(const RecordingViews&) = delete;

  private:
    Views saved_;
};

// The calls recorded since the last take, which starts the record afresh.
inline std::vector<std::string> take_calls() {
    std::vector<std::string> calls;
    calls.swap(recorded_views().calls);
    return calls;
}

}  // namespace testsupport
