/*
 * Encodes a rectangle of the back buffer. BMP and JPEG go through a FreeImage bitmap saved into a
 * memory stream kept in m_output; PNG goes through WritePng into m_png, with rows pulled by a
 * callback. Encode calls Close first, so each call invalidates the bytes of the previous one, and
 * it flushes the surface before any Row read. The rectangle must lie inside the buffer, since Row
 * does not check bounds.
 */
#include "graph/raster/ImageEncoder.h"

#include <memory>

#include "graph/raster/BackBuffer.h"
#include "graph/raster/Colour.h"
#include "graph/raster/D3DGException.h"
#include "graph/raster/PngWriter.h"
#include "graph/raster/TextureLoader.h"

namespace {

using Bitmap = std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)>;

constexpr int kJpegQuality = 85;

struct PngRows {
    CBackBuffer* buffer;
    int left;
    int top;
    int width;
};

// The row callback of WritePng: row counts from the rectangle's top, and pixels are
// unpremultiplied and written in R, G, B, A byte order.
void StraightRgbaRow(void* context, int row, unsigned char* rgba) {
    const auto& rows = *static_cast<const PngRows*>(context);
    const uint32_t* source = rows.buffer->Row(rows.top + row) + rows.left;
    for (int column = 0; column < rows.width; ++column) {
        const uint32_t pixel = Unpremultiply(source[column]);
        unsigned char* p = rgba + 4 * column;
        p[0] = static_cast<unsigned char>(pixel >> 16);
        p[1] = static_cast<unsigned char>(pixel >> 8);
        p[2] = static_cast<unsigned char>(pixel);
        p[3] = static_cast<unsigned char>(pixel >> 24);
    }
}

}  // namespace

void CImageEncoder::Encode(int format, CBackBuffer& buffer, int left, int top, int right,
                           int bottom, const unsigned char** bytes, size_t* size) {
    Close();
    buffer.Flush();
    if (format == kFormatBmp || format == kFormatJpeg)
        EncodeBitmap(format, buffer, left, top, right - left, bottom - top, bytes, size);
    else
        EncodePng(buffer, left, top, right - left, bottom - top, bytes, size);
}

void CImageEncoder::EncodePng(CBackBuffer& buffer, int left, int top, int width, int height,
                              const unsigned char** bytes, size_t* size) {
    PngRows rows{&buffer, left, top, width};
    // WritePng rejects an empty or oversized rectangle, which therefore also throws code 17.
    if (!WritePng(m_png, width, height, StraightRgbaRow, &rows)) {
        Close();
        throw D3DGException(kD3DGFreeImage, 0);
    }
    *bytes = m_png.data();
    *size = m_png.size();
}

void CImageEncoder::EncodeBitmap(int format, CBackBuffer& buffer, int left, int top, int width,
                                 int height, const unsigned char** bytes, size_t* size) {
    EnsureFreeImage();
    Bitmap bitmap(FreeImage_Allocate(width, height, 24), FreeImage_Unload);
    if (!bitmap)
        throw D3DGException(kD3DGFreeImage, 0);
    for (int row = 0; row < height; ++row) {
        // FreeImage keeps the bottom row first.
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), height - 1 - row);
        const uint32_t* source = buffer.Row(top + row) + left;
        for (int column = 0; column < width; ++column) {
            // Alpha is dropped by compositing over white, since the 24-bit bitmap has no alpha
            // channel. The FI_RGBA indices place each channel in FreeImage's byte order.
            const uint32_t pixel = OverWhite(source[column]);
            BYTE* p = line + 3 * column;
            p[FI_RGBA_RED] = static_cast<BYTE>(pixel >> 16);
            p[FI_RGBA_GREEN] = static_cast<BYTE>(pixel >> 8);
            p[FI_RGBA_BLUE] = static_cast<BYTE>(pixel);
        }
    }
    // The stream stays open after return because the acquired bytes point into it; Close releases
    // it.
    m_output = FreeImage_OpenMemory(nullptr, 0);
    if (m_output == nullptr)
        throw D3DGException(kD3DGFreeImage, 0);
    const BOOL saved = format == kFormatBmp
                           ? FreeImage_SaveToMemory(FIF_BMP, bitmap.get(), m_output, BMP_DEFAULT)
                           : FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), m_output, kJpegQuality);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (!saved || !FreeImage_AcquireMemory(m_output, &data, &length)) {
        Close();
        throw D3DGException(kD3DGFreeImage, 0);
    }
    *bytes = data;
    *size = length;
}

void CImageEncoder::Close() {
    if (m_output != nullptr)
        FreeImage_CloseMemory(m_output);
    m_output = nullptr;
    m_png.clear();
}
