/*
 * Strokes the box's outline with rounded corners, only when the thickness is positive.
 */
#include "graph/scene/Border.h"

#include "graph/raster/RenderPass.h"

int CD3DGBorder::Draw(CRenderPass& pass) {
    if (m_thickness > 0)
        pass.StrokeRoundRect(m_box, m_thickness, m_color, static_cast<float>(m_cornerRadius));
    return 1;
}
