// The exception of the rasterizer: a code of the table below and a message
// made of the code's text, " Error " and a number (a back-end result code, or
// 0). Thrown by value.
#pragma once

#include <string>

enum D3DGErrorCode {
    kD3DGDeviceLost = 1,
    kD3DGCreateSurface = 2,
    kD3DGNoImage = 3,
    kD3DGGetRenderTargetData = 4,
    kD3DGLoadSurface = 5,
    kD3DGSaveSurface = 6,
    kD3DGCreateDirect3D = 7,
    kD3DGDeviceCaps = 8,
    kD3DGCreateDevice = 9,
    kD3DGBackBuffer = 10,
    kD3DGResetDevice = 11,
    kD3DGCreateSprite = 12,
    kD3DGCreateTexture = 13,
    kD3DGSurfaceLevel = 14,
    kD3DGRendering = 15,
    kD3DGCreateLine = 16,
    kD3DGFreeImage = 17,
};

// The text of a code ("" for a code outside the table).
const char* D3DGErrorText(int code);

class D3DGException {
  public:
    D3DGException(int code, long number);
    // Code 15 carries the failure's own text after the code's message.
    D3DGException(int code, long number, const std::string& detail);

    int Code() const { return m_code; }
    const std::string& Message() const { return m_message; }

  private:
    int m_code;
    std::string m_message;
};
