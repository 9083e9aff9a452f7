// The font of a text: colour, face, pixel height, weight and slant. A data
// holder: texts and labels draw with it.
#pragma once

#include <cstdint>
#include <string>

#include "graph/scene/SceneObject.h"

class CD3DGFont : public CD3DGObject {
  public:
    int Draw(CRenderPass&) override { return 1; }

    uint32_t m_color = 0xFF000000;
    std::string m_faceName = "Arial";
    uint32_t m_size = 14;     // height in pixels
    uint32_t m_weight = 400;  // 400 normal, 700 bold
    int m_italic = 0;
};
