// The outline of an element's box.
#pragma once

#include <cstdint>

#include "graph/scene/SceneObject.h"

class CD3DGBorder : public CD3DGObject {
  public:
    int Draw(CRenderPass& pass) override;

    uint32_t m_color = 0xFF000000;
    float m_thickness = 0;  // 0 draws no border
    uint32_t m_cornerRadius = 0;
    D3DGBox m_box;
};
