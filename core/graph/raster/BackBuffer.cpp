/*
 * Owns one cairo ARGB32 image surface sized at construction and reads its pixel memory directly.
 * Direct access is preceded by cairo_surface_flush so pending drawing reaches memory, and writes
 * end with cairo_surface_mark_dirty so cairo drops what it cached. Row leaves the flush to the
 * caller.
 */
#include "graph/raster/BackBuffer.h"

#include <cstring>

#include "graph/raster/Colour.h"
#include "graph/raster/D3DGException.h"
#include "graph/raster/ImageTable.h"

CBackBuffer::CBackBuffer(int width, int height) : m_width(width), m_height(height) {
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
        throw D3DGException(kD3DGCreateDevice, 0);
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    const cairo_status_t status = cairo_surface_status(m_surface);
    // The surface is destroyed before the throw because no destructor runs for a constructor that
    // throws.
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        throw D3DGException(kD3DGCreateDevice, status);
    }
    Clear();
}

CBackBuffer::~CBackBuffer() {
    cairo_surface_destroy(m_surface);
}

void CBackBuffer::Clear() {
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    // Rows may be padded, so the whole stride times height is zeroed rather than width x 4 bytes
    // per row.
    std::memset(data, 0, static_cast<size_t>(stride) * m_height);
    cairo_surface_mark_dirty(m_surface);
}

uint32_t CBackBuffer::RawPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    uint32_t pixel;
    std::memcpy(&pixel, data + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x), 4);
    return pixel;
}

const uint32_t* CBackBuffer::Row(int y) const {
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
}

uint32_t CBackBuffer::ReadPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return Unpremultiply(RawPixel(x, y));
}

uint32_t CBackBuffer::ReadPixelOverWhite(int x, int y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return OverWhite(RawPixel(x, y));
}
