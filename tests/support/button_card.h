// The button card the card tests render, key and cache.
#pragma once

#include "toolkit/card_render.h"

namespace testsupport {

// A 100 x 34 button card with the default tokens and a full-strength shadow.
inline xf::CardSpec button_card() {
    xf::CardSpec s;
    s.width = 100;
    s.height = 34;
    s.radius = 8;
    s.border_width = 1;
    s.shadow_offset = 6;
    s.shadow_blur = 16;
    s.shadow_alpha = 0.45;
    s.top = {200, 100, 50};
    s.bottom = {100, 50, 0};
    s.border = {0, 0, 0};
    s.backdrop = {13, 17, 23};
    return s;
}

}  // namespace testsupport
