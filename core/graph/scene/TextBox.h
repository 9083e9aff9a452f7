// A text box: a box with a text inside an inner margin.
#pragma once

#include <cstdint>
#include <string>

#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Text.h"

class CD3DGTextBox : public CD3DGObject {
  public:
    int Draw(CRenderPass& pass) override;

    uint32_t m_width = 100;
    uint32_t m_height = 100;
    float m_positionX = 0;
    float m_positionY = 0;
    std::string m_identifier;
    uint32_t m_margin = 10;  // inner margin on all sides
    CD3DGBorder m_border;
    CD3DGText m_text{"text"};
    uint32_t m_shadow = 0;
    CD3DGBackground m_background;
    D3DGBox m_box;  // computed when drawing
};
