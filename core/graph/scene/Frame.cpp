/*
 * Draws a frame: computes its box from position and size on each draw, passes shadow, background
 * and border to DrawElementBase, then draws the title anchored to the box.
 */
#include "graph/scene/Frame.h"

#include "graph/raster/RenderPass.h"
#include "graph/scene/ElementLayout.h"
#include "graph/scene/Shadow.h"

int CD3DGFrame::Draw(CRenderPass& pass) {
    m_box = OuterBox(pass.ImageHeight(), m_positionX, m_positionY, static_cast<float>(m_width),
                     static_cast<float>(m_height));
    DrawElementBase(pass, m_box, m_shadow, m_background, nullptr, m_box, m_border);
    m_title.m_box = m_box;
    m_title.m_anchor = kAnchorBox;
    m_title.Draw(pass);
    return 1;
}
