/*
 * Maps the rasterizer's error codes to fixed texts and builds each exception's message from a
 * code's text, " Error " and a number, with an optional detail appended.
 */
#include "graph/raster/D3DGException.h"

const char* D3DGErrorText(int code) {
    switch (code) {
        case kD3DGDeviceLost: return "Device is lost.";
        case kD3DGCreateSurface: return "Failed in create surface.";
        case kD3DGNoImage: return "Image id does not exist.";
        case kD3DGGetRenderTargetData: return "Unable to GetRenderTargetData.";
        case kD3DGLoadSurface: return "Unable to load surface from surface.";
        case kD3DGSaveSurface: return "Unable to save surface in memory.";
        case kD3DGCreateDirect3D: return "Unable to create Direct3D9.";
        case kD3DGDeviceCaps: return "Unable to get device capabilities.";
        case kD3DGCreateDevice: return "Failed in create device.";
        case kD3DGBackBuffer: return "Failed to retrieve backbuffer address.";
        case kD3DGResetDevice: return "Failed in reset device.";
        case kD3DGCreateSprite: return "Failed to create sprite.";
        case kD3DGCreateTexture: return "Failed to create texture.";
        case kD3DGSurfaceLevel: return "Failed to get surface level.";
        case kD3DGRendering: return "Error in rendering process.";
        case kD3DGCreateLine: return "Failed to create line.";
        case kD3DGFreeImage: return "Error in FreeImage library.";
        // An unknown code gives an empty text, so its message starts with " Error ".
        default: return "";
    }
}

D3DGException::D3DGException(int code, long number)
    : m_code(code),
      m_message(std::string(D3DGErrorText(code)) + " Error " + std::to_string(number)) {}

D3DGException::D3DGException(int code, long number, const std::string& detail)
    : D3DGException(code, number) {
    // The detail follows the number directly with no separator, so a detail that needs one must
    // bring it.
    m_message += detail;
}
