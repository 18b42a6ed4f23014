// The render mode names.
#include "toolkit/base/design.h"

#include <gtest/gtest.h>

namespace {

// Checks that only the exact lower-case names "immediate" and "dirty" select those modes; any
// other value tried, even "Dirty", an empty string or null, falls back to retained.
TEST(RenderMode, NamesFromTheEnvironment) {
    struct Case {
        const char* value;
        int mode;
    } cases[] = {
        {"immediate", xf::kRenderImmediate}, {"dirty", xf::kRenderDirty},
        {"retained", xf::kRenderRetained},   {"prerender", xf::kRenderRetained},
        {"Dirty", xf::kRenderRetained},      {"", xf::kRenderRetained},
        {nullptr, xf::kRenderRetained},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xf::render_mode_from_env(c.value), c.mode) << (c.value ? c.value : "(unset)");
}

}  // namespace
