/*
 * Generates square two-colour linear gradients. GradientSide picks the side and GradientName the
 * cache key. GradientPixel computes each straight ARGB pixel, and MakeGradientTexture fills a new
 * cairo surface with those pixels premultiplied.
 */
#include "graph/raster/GradientTexture.h"

#include <cmath>
#include <cstdio>
#include <numbers>

int GradientSide(int size) {
    // For example, 256 stays 256, while 8 or 2000 give 128.
    return size >= 16 && size <= 1024 ? size : 128;
}

std::string GradientName(uint32_t color1, uint32_t color2, int side, int direction) {
    char name[64];
    std::snprintf(name, sizeof name, "gradient:%08X:%08X:%d:%d", color1, color2, side, direction);
    return name;
}

uint32_t GradientPixel(uint32_t color1, uint32_t color2, int side, int direction, int column,
                       int row) {
    const double radians = direction * std::numbers::pi / 180.0;
    const double half = side / 2.0;
    // p is the pixel's offset from the centre projected onto the direction, with y pointing up. It
    // reaches at most N / sqrt 2 at a corner, so t stays within 0..1. For direction 0 and N = 128,
    // column 0 gives t of about 0.85 and column 127 about 0.15.
    const double p = (column - half) * std::cos(radians) + (half - row) * std::sin(radians);
    const double t = 0.5 - p / (side * std::numbers::sqrt2);
    uint32_t pixel = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int from = static_cast<int>((color1 >> shift) & 0xFF);
        const int to = static_cast<int>((color2 >> shift) & 0xFF);
        int value = from + static_cast<int>((to - from) * t);  // cut toward zero
        value = value < 0 ? 0 : (value > 255 ? 255 : value);
        pixel |= static_cast<uint32_t>(value) << shift;
    }
    return pixel;
}

cairo_surface_t* MakeGradientTexture(uint32_t color1, uint32_t color2, int side, int direction) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < side; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
        for (int column = 0; column < side; ++column) {
            const uint32_t pixel = GradientPixel(color1, color2, side, direction, column, row);
            const uint32_t a = pixel >> 24;
            // Cairo's ARGB32 stores premultiplied channels, rounded here to the nearest value.
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            line[column] = (a << 24) | (premultiply((pixel >> 16) & 0xFF) << 16) |
                           (premultiply((pixel >> 8) & 0xFF) << 8) | premultiply(pixel & 0xFF);
        }
    }
    // Needed after writing the memory directly so cairo does not use stale data; the caller owns
    // the returned surface.
    cairo_surface_mark_dirty(surface);
    return surface;
}
