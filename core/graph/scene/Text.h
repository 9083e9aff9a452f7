// A text drawn in a box: titles, the text of a text box, labels and legend
// entries. The owner sets the box and the anchor flags before drawing.
#pragma once

#include <string>

#include "graph/scene/Font.h"
#include "graph/scene/SceneObject.h"

class CD3DGText : public CD3DGObject {
  public:
    CD3DGText() = default;
    explicit CD3DGText(std::string elementName) : m_elementName(std::move(elementName)) {}

    int Draw(CRenderPass& pass) override;

    CD3DGFont m_font;
    std::string m_text;
    uint32_t m_alignment = 3;  // side flags: top, left
    float m_angle = 0;         // degrees
    // Anchor of a gauge title whose alignment is "relative" alone: fractions
    // of the gauge's width and height.
    float m_positionX = 0;
    float m_positionY = 0;
    std::string m_elementName = "text";  // the stylesheet element read into it
    D3DGBox m_box;
    // Which edges of the text's layout rectangle pass through the box centre.
    uint32_t m_anchor = 20;
};
