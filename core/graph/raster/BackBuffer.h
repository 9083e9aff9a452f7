// The surface every image is drawn into: 32-bit ARGB pixels (premultiplied),
// of the size given at initialisation. An image occupies its bottom-left
// corner, so image row r (top-down) is back-buffer row H_bb - H + r.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

class CBackBuffer {
  public:
    // Throws D3DGException 9 when the size is outside 1..8192 or the surface
    // cannot be made.
    CBackBuffer(int width, int height);
    ~CBackBuffer();
    CBackBuffer(const CBackBuffer&) = delete;
    CBackBuffer& operator=(const CBackBuffer&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    cairo_surface_t* Surface() { return m_surface; }

    // Every pixel to transparent white (premultiplied: all zero).
    void Clear();
    // Straight ARGB of the pixel at column x, row y (top-down); transparent
    // pixels read 00FFFFFF. Outside the surface: 0.
    uint32_t ReadPixel(int x, int y);
    // The pixel composited over white (opaque).
    uint32_t ReadPixelOverWhite(int x, int y);
    // The premultiplied pixel as stored.
    uint32_t RawPixel(int x, int y);
    // Row y (top-down) of premultiplied pixels, for reading many pixels at
    // once: call Flush first, after any drawing.
    void Flush() { cairo_surface_flush(m_surface); }
    const uint32_t* Row(int y) const;

  private:
    int m_width;
    int m_height;
    cairo_surface_t* m_surface = nullptr;
};
