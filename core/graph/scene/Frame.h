// A frame: a box with a title, a border and a background.
#pragma once

#include <cstdint>
#include <string>

#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Text.h"

class CD3DGFrame : public CD3DGObject {
  public:
    int Draw(CRenderPass& pass) override;

    uint32_t m_width = 100;
    uint32_t m_height = 100;
    float m_positionX = 0;
    float m_positionY = 0;
    uint32_t m_shadow = 0;
    std::string m_identifier;
    CD3DGText m_title{"title"};
    CD3DGBorder m_border;
    CD3DGBackground m_background;
    D3DGBox m_box;  // computed when drawing
};
