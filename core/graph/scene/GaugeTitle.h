// The title of a gauge: in the band above the plotting area, or, when its
// alignment is "relative" (64) alone, centred on a point given as fractions
// of the gauge's size from its top-left corner.
#pragma once

#include "graph/scene/SceneObject.h"
#include "graph/scene/Text.h"

class CRenderPass;

// The point a relative title is centred on: left + width x position-x,
// top - height x position-y of the gauge's outer box.
void RelativeTitlePoint(const CD3DGText& title, const D3DGBox& outer, float width, float height,
                        float& x, float& y);
// Draws the title when its text is not empty.
void DrawGaugeTitle(CRenderPass& pass, CD3DGText& title, const D3DGBox& outer,
                    const D3DGBox& titleBand, float width, float height);
