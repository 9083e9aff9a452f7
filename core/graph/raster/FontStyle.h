// What a text asks of a font: colour, face, size, weight and slant. Fonts are
// made once per distinct description and kept by the rasterizer.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

struct FontStyle {
    uint32_t colour = 0xFF000000;  // ARGB
    std::string face = "Arial";
    int size = 12;     // line height (ascent + descent) in pixels
    int weight = 400;  // 400 normal, 700 bold
    bool italic = false;

    // Fonts are shared by everything but the colour.
    bool operator<(const FontStyle& other) const {
        return std::tie(face, size, weight, italic) <
               std::tie(other.face, other.size, other.weight, other.italic);
    }
};
