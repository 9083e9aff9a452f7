/*
 * Draws a text box: it places the outer box in the image, draws the shadow, background and border,
 * then draws the text inside the box shrunk by the margin on every side.
 */
#include "graph/scene/TextBox.h"

#include "graph/raster/RenderPass.h"
#include "graph/scene/ElementLayout.h"
#include "graph/scene/Shadow.h"

int CD3DGTextBox::Draw(CRenderPass& pass) {
    m_box = OuterBox(pass.ImageHeight(), m_positionX, m_positionY, static_cast<float>(m_width),
                     static_cast<float>(m_height));
    // There is no inner background, so the inner box argument is ignored.
    DrawElementBase(pass, m_box, m_shadow, m_background, nullptr, m_box, m_border);
    const float margin = static_cast<float>(m_margin);
    m_text.m_box = D3DGBox{m_box.bottom + margin, m_box.left + margin, m_box.right - margin,
                           m_box.top - margin};
    m_text.m_anchor = kAnchorBox;
    m_text.Draw(pass);
    return 1;
}
