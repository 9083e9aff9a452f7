// What one drawing needs of its own to run beside others: a surface of the
// back buffer's size, fonts (a Pango context is not to be shared between
// threads) and an encoder. Made and reused by the rasterizer.
#pragma once

#include "graph/raster/BackBuffer.h"
#include "graph/raster/FontCache.h"
#include "graph/raster/ImageEncoder.h"

struct RenderTarget {
    RenderTarget(int width, int height, bool antialias) : buffer(width, height), fonts(antialias) {}
    CBackBuffer buffer;
    CFontCache fonts;
    CImageEncoder encoder;
};
