// Encodes a rectangle of the back buffer as BMP or JPEG bytes through
// FreeImage memory streams, or as PNG bytes from our own writer.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <vector>

class CBackBuffer;

enum ImageFormat {
    kFormatBmp = 0,
    kFormatJpeg = 1,
    kFormatPng = 3,  // also any other code
};

class CImageEncoder {
  public:
    CImageEncoder() = default;
    ~CImageEncoder() { Close(); }
    CImageEncoder(const CImageEncoder&) = delete;
    CImageEncoder& operator=(const CImageEncoder&) = delete;

    // Encodes columns [left, right) and rows [top, bottom) (top-down) of the
    // back buffer: BMP and JPEG (quality 85) as 24-bit pixels over white,
    // PNG as 32-bit pixels with straight alpha. The bytes stay valid until
    // Close or the next Encode. Throws D3DGException 17 when the encoding
    // fails.
    void Encode(int format, CBackBuffer& buffer, int left, int top, int right, int bottom,
                const unsigned char** bytes, size_t* size);
    // Releases the bytes of the last encoding.
    void Close();

  private:
    void EncodeBitmap(int format, CBackBuffer& buffer, int left, int top, int width, int height,
                      const unsigned char** bytes, size_t* size);
    void EncodePng(CBackBuffer& buffer, int left, int top, int width, int height,
                   const unsigned char** bytes, size_t* size);

    FIMEMORY* m_output = nullptr;
    std::vector<unsigned char> m_png;
};
