/*
 * Draws a gauge's title either centred on a point set by fractions of the gauge's size, used only
 * when the alignment is exactly the centred value, or inside the title band.
 */
#include "graph/scene/GaugeTitle.h"

#include "graph/raster/RenderPass.h"

void RelativeTitlePoint(const CD3DGText& title, const D3DGBox& outer, float width, float height,
                        float& x, float& y) {
    x = outer.left + width * title.m_positionX;
    y = outer.top - height * title.m_positionY;
}

void DrawGaugeTitle(CRenderPass& pass, CD3DGText& title, const D3DGBox& outer,
                    const D3DGBox& titleBand, float width, float height) {
    if (title.m_text.empty())
        return;
    if (title.m_alignment == kAlignCentred) {
        float x = 0;
        float y = 0;
        RelativeTitlePoint(title, outer, width, height, x, y);
        title.DrawAt(pass, x, y, kAnchorBox);
        return;
    }
    // With a box anchor, the title's own alignment places it within the band.
    title.m_box = titleBand;
    title.m_anchor = kAnchorBox;
    title.Draw(pass);
}
