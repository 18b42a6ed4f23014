// /proc/stat texts of a busy machine, one reading after another: every core's busy share
// of each step is drawn at random around a mean, so that every figure of a sample moves,
// as on a machine at work. Deterministic for a seed; used by tests and benchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

class MovingStat {
  public:
    // `cores` per-core lines; each step adds `jiffies` to every core's total (10 for a
    // step of 0.1 s at USER_HZ 100), `busy` of it on average busy, give or take `noise`.
    MovingStat(int cores, double busy, unsigned seed = 1, int jiffies = 10, double noise = 0.25)
        : busy_(busy),
          noise_(noise),
          jiffies_(jiffies),
          rng_(seed),
          cores_(static_cast<std::size_t>(cores)) {
        for (Core& c : cores_) c = Core{1000000000ull, 1000000000ull, 1000000000ull, 0};
    }

    // The text of the current reading.
    std::string text() const {
        std::string t;
        t.reserve(cores_.size() * 60 + 200);
        Core all{0, 0, 0, 0};
        for (const Core& c : cores_) {
            all.user += c.user;
            all.system += c.system;
            all.idle += c.idle;
        }
        put_line(t, "cpu ", all);
        for (std::size_t i = 0; i < cores_.size(); ++i)
            put_line(t, "cpu" + std::to_string(i), cores_[i]);
        t += "intr 123456 0 0\nctxt 7890123\nbtime 1700000000\nprocesses 4242\n"
             "procs_running 3\nprocs_blocked 0\n";
        return t;
    }

    // Moves every core on by one step.
    void step() {
        std::uniform_real_distribution<double> noise(-noise_, noise_);
        for (Core& c : cores_) {
            double share = busy_ + noise(rng_);
            share = share < 0 ? 0 : share > 1 ? 1 : share;
            c.carry += share * jiffies_;
            const auto busy = static_cast<std::uint64_t>(c.carry);
            c.carry -= static_cast<double>(busy);
            c.user += busy - busy / 3;
            c.system += busy / 3;
            c.idle += static_cast<std::uint64_t>(jiffies_) - busy;
        }
    }

  private:
    struct Core {
        std::uint64_t user, system, idle;
        double carry;
    };
    static void put_line(std::string& t, const std::string& name, const Core& c) {
        t += name + " " + std::to_string(c.user) + " 0 " + std::to_string(c.system) + " " +
             std::to_string(c.idle) + " 0 0 0 0 0 0\n";
    }

    double busy_;
    double noise_;
    int jiffies_;
    std::mt19937 rng_;
    std::vector<Core> cores_;
};

}  // namespace testsupport
