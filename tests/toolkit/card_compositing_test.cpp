// The blend's arithmetic (no display).
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/card_compositing.h"

#include <cstdint>

namespace {

// Every value the blend divides: card * a + background * (255 - a) is at most 255 * 255.
TEST(CardBlend, Div255IsTheIntegerDivisionForEveryBlendValue) {
    for (std::uint32_t x = 0; x <= 255u * 255u; ++x) ASSERT_EQ(xf::div255(x), x / 255) << x;
}

}  // namespace
