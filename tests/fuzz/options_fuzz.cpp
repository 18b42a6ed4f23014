// fr_options_parse over arbitrary argument vectors and environments: it returns 0, 1 or 2,
// says nothing when it returns 0, prints only to standard output when it returns 1, and
// starts standard error with "error: " when it returns 2; a record it accepts is in range.
//
// Input: a flags byte, then NUL-separated fields. Bit 0 sets FERRULE_THEME to the first
// field, bit 1 FERRULE_RENDER_MODE to the next one; bit 2 parses as a tool without log
// columns, bit 3 as a tool with options of its own. The remaining fields are argv[1..].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/options.h"
#include "runtime/themes.h"

namespace {

// Standard output or error collected in memory for the length of one call. Swapping the
// stream pointer rather than the descriptor keeps descriptor 2 for the sanitizers' reports.
class Capture {
  public:
    explicit Capture(FILE*& stream) : stream_(stream), saved_(stream) {
        stream_ = open_memstream(&buf_, &len_);
        if (!stream_) std::abort();
    }
    ~Capture() { release(); }
    std::string text() {
        std::fflush(stream_);
        return std::string(buf_, len_);
    }
    void release() {
        if (stream_ == saved_) return;
        std::fclose(stream_);
        stream_ = saved_;
        std::free(buf_);
        buf_ = nullptr;
    }

  private:
    FILE*& stream_;
    FILE* saved_;
    char* buf_ = nullptr;
    std::size_t len_ = 0;
};

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "options fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

bool starts_with(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

const std::vector<std::string> kColumns = {"cpu_user_jiffies", "cpu_system_jiffies",
                                           "cpu_idle_jiffies", "cpu_iowait_jiffies"};
const std::vector<std::string> kAppOptions = {"--count", "--file="};

void check_accepted(const FrOptions& o) {
    if (!(o.width == 0 && o.height == 0) &&
        !(o.width >= 200 && o.width <= 7680 && o.height >= 150 && o.height <= 4320))
        fail("geometry out of range", std::to_string(o.width) + "x" + std::to_string(o.height));
    if (!(o.interval > 0)) fail("interval not > 0", std::to_string(o.interval));
    static const char* const kModes[] = {"", "immediate", "dirty", "retained", "prerender"};
    bool known = false;
    for (const char* m : kModes) known = known || o.render_mode == m;
    if (!known) fail("render mode accepted", o.render_mode);
    bool theme_known = !o.theme;
    for (const FrTheme& t : kFrThemes) theme_known = theme_known || o.theme == &t;
    if (!theme_known) fail("theme outside the catalogue", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    unsigned flags = data[0];
    std::vector<std::string> fields(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    if (fields.size() > 64) return 0;

    std::size_t next = 0;
    unsetenv("FERRULE_THEME");
    unsetenv("FERRULE_RENDER_MODE");
    if ((flags & 1) && next < fields.size()) setenv("FERRULE_THEME", fields[next++].c_str(), 1);
    if ((flags & 2) && next < fields.size())
        setenv("FERRULE_RENDER_MODE", fields[next++].c_str(), 1);

    std::vector<const char*> argv = {"loadlane"};
    for (std::size_t i = next; i < fields.size(); ++i) argv.push_back(fields[i].c_str());
    argv.push_back(nullptr);

    const std::vector<std::string> none;
    FrOptions out;
    int r;
    std::string printed, errors;
    {
        Capture cout_(stdout), cerr_(stderr);
        r = fr_options_parse(static_cast<int>(argv.size() - 1), argv.data(), "loadlane", "1.0.0",
                             "app options: none (GUI app; common options above)",
                             (flags & 8) ? kAppOptions : none, (flags & 4) ? none : kColumns, out);
        printed = cout_.text();
        errors = cerr_.text();
    }

    switch (r) {
        case kFrOptContinue:
            if (!printed.empty() || !errors.empty()) fail("output on success", printed + errors);
            check_accepted(out);
            break;
        case kFrOptInfoPrinted:
            if (printed.empty() || !errors.empty()) fail("information without output", errors);
            break;
        case kFrOptError:
            if (!printed.empty() || !starts_with(errors, "error: ") ||
                errors.find('\n') == std::string::npos)
                fail("error without its message", printed + "|" + errors);
            break;
        default:
            fail("result out of range", std::to_string(r));
    }
    return 0;
}
