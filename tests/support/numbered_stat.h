// /proc/stat texts of cores known by their numbers, each at a load of its own, and the
// check of a text frame against them: a row's figure must be its own core's load, so a
// figure shown under another core's name is caught. Cores can leave the text (offline)
// and come back; their counters stand still meanwhile, as the kernel's do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Core n is busy load_tenths(n) / 10 percent of every step: 5.0 to 95.0, a different
// load for each of the first 901 numbers.
inline int load_tenths(int id) { return 50 + (id * 37) % 901; }

class NumberedStat {
  public:
    // Every step adds this many jiffies to each listed core's total.
    static constexpr std::uint64_t kStep = 1000;

    explicit NumberedStat(std::vector<int> ids) { list(std::move(ids)); }

    // The cores the text lists from now on, in this order; new ones start afresh.
    void list(std::vector<int> ids) {
        listed_ = std::move(ids);
        for (int id : listed_) cores_.emplace(id, Core{1000000, 1000000});
    }
    const std::vector<int>& listed() const { return listed_; }

    // Moves every listed core on by one step at its load.
    void step() {
        for (int id : listed_) {
            Core& c = cores_[id];
            const auto busy = static_cast<std::uint64_t>(load_tenths(id));
            c.busy += busy;
            c.idle += kStep - busy;
        }
    }

    std::string text() const {
        std::string t;
        Core all{0, 0};
        for (int id : listed_) {
            all.busy += cores_.at(id).busy;
            all.idle += cores_.at(id).idle;
        }
        put_line(t, "cpu ", all);
        for (int id : listed_) put_line(t, "cpu" + std::to_string(id), cores_.at(id));
        return t + "intr 123456 0 0\nctxt 7890123\nbtime 1700000000\nprocesses 4242\n";
    }

  private:
    struct Core {
        std::uint64_t busy, idle;
    };
    static void put_line(std::string& t, const std::string& name, const Core& c) {
        t += name + " " + std::to_string(c.busy) + " 0 0 " + std::to_string(c.idle) +
             " 0 0 0 0 0 0\n";
    }

    std::vector<int> listed_;
    std::map<int, Core> cores_;
};

// One text frame read back: its rows (number and figure), the machine line's figure and
// core count.
struct FrameRead {
    std::vector<int> ids;
    std::vector<double> figures;
    double overall = 0;
    int cores = -1;
};

// The last frame in `out` (a frame ends with its machine line).
inline FrameRead last_frame(const std::string& out) {
    FrameRead f;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::size_t end = lines.size();
    while (end > 0 && lines[end - 1].compare(0, 4, "all ") != 0) --end;
    if (end == 0) return f;
    std::sscanf(lines[end - 1].c_str(), "all [%*[^]]] %lf%% (%d cores)", &f.overall, &f.cores);
    std::size_t begin = end - 1;
    while (begin > 0 && lines[begin - 1].compare(0, 3, "cpu") == 0) --begin;
    for (std::size_t i = begin; i + 1 < end; ++i) {
        int id = -1;
        double figure = 0;
        if (std::sscanf(lines[i].c_str(), "cpu%d [%*[^]]] %lf%%", &id, &figure) == 2) {
            f.ids.push_back(id);
            f.figures.push_back(figure);
        }
    }
    return f;
}

// Empty when the frame shows exactly the cores `shown`, each with its own load, within
// 0..100, and the machine line is their mean and count; else what is wrong.
inline std::string frame_fault(const FrameRead& f, const std::vector<int>& shown) {
    std::ostringstream why;
    if (f.ids != shown) {
        why << "rows for";
        for (int id : f.ids) why << " cpu" << id;
        why << ", want";
        for (int id : shown) why << " cpu" << id;
        return why.str();
    }
    double sum = 0;
    for (std::size_t i = 0; i < f.ids.size(); ++i) {
        const double want = load_tenths(f.ids[i]) / 10.0;
        if (!(f.figures[i] >= 0 && f.figures[i] <= 100) || f.figures[i] != want) {
            why << "cpu" << f.ids[i] << " shows " << f.figures[i] << ", its load is " << want;
            return why.str();
        }
        sum += want;
    }
    const double mean = shown.empty() ? 0 : sum / double(shown.size());
    if (f.cores != int(shown.size())) why << "machine line counts " << f.cores << " cores";
    else if (f.overall < mean - 0.051 || f.overall > mean + 0.051)
        why << "machine line " << f.overall << ", mean of the rows " << mean;
    return why.str();
}

}  // namespace testsupport
