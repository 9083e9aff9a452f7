// A text drawn in a box: titles, the text of a text box, labels and legend
// entries. The owner sets the box and the anchor flags before drawing.
#pragma once

#include <string>

#include "graph/raster/FontStyle.h"
#include "graph/scene/Font.h"
#include "graph/scene/SceneObject.h"

// Anchor flags of a text: which edges of its layout rectangle pass through
// the centre of its box (top 1, left 2, right 8, bottom 32; 20 the box itself).
enum TextAnchor {
    kAnchorTop = 1,
    kAnchorLeft = 2,
    kAnchorRight = 8,
    kAnchorBottom = 32,
    kAnchorBox = 20,
};

// What the rasterizer needs to make the font.
FontStyle MakeFontStyle(const CD3DGFont& font);
// Replaces every backslash followed by n by a line feed and every backslash
// followed by t by a tab, as stylesheets write them.
void ExpandTextEscapes(std::string& text);
// The point handed to the text primitive: the box centre moved to the top
// edge by flag 1, the bottom edge by 32, the right edge by 8 and the left
// edge by 2 (opposite flags cancel).
void TextAnchorPoint(const D3DGBox& box, uint32_t anchor, float& x, float& y);
// A box of the text's measured size centred on (x, y).
D3DGBox BoxAround(float x, float y, int width, int height);

class CD3DGText : public CD3DGObject {
  public:
    CD3DGText() = default;
    explicit CD3DGText(std::string elementName) : m_elementName(std::move(elementName)) {}

    // Draws the text in its font, aligned in its layout rectangle (see
    // TextAnchor), clipped to it and turned by the angle about the box
    // centre. A box that is a single point is first replaced by one of the
    // text's size centred on it, with the text centred in it (alignment 20
    // unless it is 64). Expands the escapes of the stored text.
    int Draw(CRenderPass& pass) override;
    // Places the text with the point (x, y) on the edges named by `anchor`,
    // then draws it: what labels and sector titles use.
    void DrawAt(CRenderPass& pass, float x, float y, uint32_t anchor);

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
