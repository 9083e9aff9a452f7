// One needle of a gauge. A data holder: its gauge draws it. The binding name
// (the needle's element name) says which value it shows.
#pragma once

#include <cstdint>
#include <string>

#include "graph/scene/SceneObject.h"

class CD3DGGaugeIndex : public CD3DGObject {
  public:
    int Draw(CRenderPass&) override { return 1; }

    uint32_t m_color1 = 0xFF000000;
    uint32_t m_color2 = 0xFF000000;  // end colour of a filled bar
    uint32_t m_filled = 0;
    uint32_t m_side = 0;
    int m_reverse = 0;
    uint32_t m_thickness = 10;
    uint32_t m_axisDelta = 0;
    std::string m_texture;  // picture drawn as the needle
    double m_value = 0;
    std::string m_binding;
};
