// Square two-colour gradient textures, generated on request and shared by
// name between the backgrounds that ask for the same one.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

// The side actually used for a requested size: 16..1024 as given, else 128.
int GradientSide(int size);

// The cache name of the gradient: equal parameters give equal names.
std::string GradientName(uint32_t color1, uint32_t color2, int side, int direction);

// Straight ARGB of the texture pixel in `column`, `row` (row 0 at the top):
// each channel color1 + (color2 - color1) * t cut toward zero, with
// t = 0.5 - p / (N * sqrt 2) and p = (c - N/2) cos d + (N/2 - r) sin d.
// So color1 lies towards the direction (0: right edge, 90: top edge).
uint32_t GradientPixel(uint32_t color1, uint32_t color2, int side, int direction, int column,
                       int row);

// A new N x N surface of the gradient; null when it cannot be made.
cairo_surface_t* MakeGradientTexture(uint32_t color1, uint32_t color2, int side, int direction);
