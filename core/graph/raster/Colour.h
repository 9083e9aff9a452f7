// Conversions between the 32-bit ARGB colours of graphs and the premultiplied
// pixels of the drawing surfaces.
#pragma once

#include <cairo.h>

#include <cstdint>

inline void SetSourceArgb(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

// A premultiplied pixel as straight ARGB; a fully transparent pixel reads as
// transparent white, the colour the back buffer is cleared to.
inline uint32_t Unpremultiply(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    if (a == 0)
        return 0x00FFFFFF;
    if (a == 255)
        return pixel;  // the common case of opaque graphs: no division
    auto channel = [&](int shift) {
        const uint32_t c = (pixel >> shift) & 0xFF;
        const uint32_t straight = (c * 255 + a / 2) / a;
        return (straight > 255 ? 255 : straight) << shift;
    };
    return (a << 24) | channel(16) | channel(8) | channel(0);
}

// A premultiplied pixel composited over opaque white: what the picture shows
// on screen and in the formats without alpha.
inline uint32_t OverWhite(uint32_t pixel) {
    const uint32_t inverse = 255 - (pixel >> 24);
    auto channel = [&](int shift) {
        const uint32_t c = ((pixel >> shift) & 0xFF) + inverse;
        return (c > 255 ? 255 : c) << shift;
    };
    return 0xFF000000 | channel(16) | channel(8) | channel(0);
}
