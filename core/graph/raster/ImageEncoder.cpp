#include "graph/raster/ImageEncoder.h"

#include <memory>

#include "graph/raster/BackBuffer.h"
#include "graph/raster/Colour.h"
#include "graph/raster/D3DGException.h"
#include "graph/raster/TextureLoader.h"

namespace {

using Bitmap = std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)>;

// zlib level 1: the PNG outputs are flat graphs that compress well even so,
// and the faster level keeps a rendering within its time budget.
constexpr int kPngFlags = PNG_Z_BEST_SPEED;
constexpr int kJpegQuality = 85;

}  // namespace

void CImageEncoder::Encode(int format, CBackBuffer& buffer, int left, int top, int right,
                           int bottom, const unsigned char** bytes, size_t* size) {
    Close();
    EnsureFreeImage();
    const int width = right - left;
    const int height = bottom - top;
    const bool alpha = format != kFormatBmp && format != kFormatJpeg;
    Bitmap bitmap(FreeImage_Allocate(width, height, alpha ? 32 : 24), FreeImage_Unload);
    if (!bitmap)
        throw D3DGException(kD3DGFreeImage, 0);
    buffer.Flush();
    for (int row = 0; row < height; ++row) {
        // FreeImage keeps the bottom row first.
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), height - 1 - row);
        const uint32_t* source = buffer.Row(top + row) + left;
        for (int column = 0; column < width; ++column) {
            const uint32_t pixel =
                alpha ? Unpremultiply(source[column]) : OverWhite(source[column]);
            BYTE* p = line + (alpha ? 4 : 3) * column;
            p[FI_RGBA_RED] = static_cast<BYTE>(pixel >> 16);
            p[FI_RGBA_GREEN] = static_cast<BYTE>(pixel >> 8);
            p[FI_RGBA_BLUE] = static_cast<BYTE>(pixel);
            if (alpha)
                p[FI_RGBA_ALPHA] = static_cast<BYTE>(pixel >> 24);
        }
    }
    m_output = FreeImage_OpenMemory(nullptr, 0);
    if (m_output == nullptr)
        throw D3DGException(kD3DGFreeImage, 0);
    BOOL saved;
    if (format == kFormatBmp)
        saved = FreeImage_SaveToMemory(FIF_BMP, bitmap.get(), m_output, BMP_DEFAULT);
    else if (format == kFormatJpeg)
        saved = FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), m_output, kJpegQuality);
    else
        saved = FreeImage_SaveToMemory(FIF_PNG, bitmap.get(), m_output, kPngFlags);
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
}
