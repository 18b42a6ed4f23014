// Process-wide drawing settings: the design tokens and the render mode.
#pragma once

#include "toolkit/base/srgb.h"

namespace xf {

// Decide whether and how frames are drawn rounded and shaded. Inactive (flat drawing
// everywhere) until a theme's tokens are applied (fr_apply_design, with the options).
struct DesignTokens {
    bool active = false;
    double radius_scale_large = 1.1;  // elements at least 90 high or 300 wide
    double radius_scale_small = 0.5;
    double pad_scale = 0.9;  // text padding of buttons, labels and entries
    int base_radius = 16;
    int card_border = 1;
    int shadow_offset = 6;
    int shadow_blur = 16;
    double shadow_alpha = 0.45;
    double tint = 0.07;   // top colour of a card, lightened toward white
    double shade = 0.05;  // bottom colour of a card, darkened toward black
    Srgb backdrop{13, 17, 23};  // assumed behind a card that cannot be read back
    Srgb accent_violet{188, 140, 255};
    Srgb accent_pink{247, 120, 186};
};

DesignTokens& design_ref();

enum RenderMode { kRenderImmediate = 0, kRenderDirty = 1, kRenderRetained = 2 };

// Created on first use from FERRULE_RENDER_MODE; the option parser may overwrite it.
int& render_mode_state();
bool& prerender_state();

// The render mode a FERRULE_RENDER_MODE text selects (null = unset).
int render_mode_from_env(const char* value);

// FERRULE_ROUNDED is exactly "0" or "off"; read anew at every call.
bool rounded_switched_off();

}  // namespace xf
