/*
 * Draws the soft shadow under an element as twenty translucent rounded boxes that shrink inward,
 * then the element's background, its optional inner background and its border. ShadowLayers
 * computes the boxes, DrawShadow fills them, and DrawElementBase wraps both with the backgrounds
 * and border in back-to-front order.
 */
#include "graph/scene/Shadow.h"

#include <random>

#include "graph/raster/RenderPass.h"
#include "graph/scene/Background.h"
#include "graph/scene/Border.h"

void ShadowLayers(const D3DGBox& outer, uint32_t offset, D3DGBox (&layers)[kShadowLayers]) {
    const float shift = static_cast<float>(offset);
    // Start 5 pixels larger than the moved box on every side.
    D3DGBox box{outer.bottom - shift - 5, outer.left + shift - 5, outer.right + shift + 5,
                outer.top - shift + 5};
    std::minstd_rand jitter(1);
    // jitter()%100 lies in 0..99, so each step is 0.4 to 0.499 pixel, and over the twenty layers
    // each edge moves in by about 8 to 10 pixels.
    auto step = [&jitter] { return 0.4f + static_cast<float>(jitter() % 100) / 1000.0f; };
    for (D3DGBox& layer : layers) {
        box.bottom += step();
        box.left += step();
        box.right -= step();
        box.top -= step();
        layer = box;
    }
}

void DrawShadow(CRenderPass& pass, const D3DGBox& outer, uint32_t offset, float cornerRadius) {
    if (offset == 0)
        return;
    D3DGBox layers[kShadowLayers];
    ShadowLayers(outer, offset, layers);
    for (const D3DGBox& layer : layers)
        pass.FillRoundRect(layer, kShadowColour, cornerRadius);
}

void DrawElementBase(CRenderPass& pass, const D3DGBox& outer, uint32_t shadow,
                     CD3DGBackground& background, CD3DGBackground* inner, const D3DGBox& innerBox,
                     CD3DGBorder& border) {
    const float radius = static_cast<float>(border.m_cornerRadius);
    if (shadow != 0 && background.IsOpaque()) {
        // The background hides the shadow's twenty layers under it: only
        // their edge around the box is drawn, a tenth of the pixels.
        CRenderPass::CExclusion hidden(pass, outer, radius);
        // The exclusion lives only in this block, so the background drawn below is not clipped by
        // it.
        DrawShadow(pass, outer, shadow, radius);
    } else {
        DrawShadow(pass, outer, shadow, radius);
    }
    background.m_box = outer;
    // The background uses the border's corner radius so that both outline the same shape. The
    // inner background gets radius 0.
    background.m_cornerRadius = border.m_cornerRadius;
    background.Draw(pass);
    if (inner != nullptr) {
        inner->m_box = innerBox;
        inner->m_cornerRadius = 0;
        inner->Draw(pass);
    }
    // The border is drawn last so it lies over both backgrounds.
    border.m_box = outer;
    border.Draw(pass);
}
