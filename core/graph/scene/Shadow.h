// The soft shadow under an element and the layers every element draws
// before its own content: shadow, background, inner background and border.
#pragma once

#include <cstdint>

#include "graph/scene/SceneObject.h"

class CD3DGBackground;
class CD3DGBorder;
class CRenderPass;

// Number of translucent layers of a shadow and their colour (black at alpha
// 5): where they all overlap the shadow is darkest.
constexpr int kShadowLayers = 20;
constexpr uint32_t kShadowColour = 0x05000000;

// Draws the shadow of `outer` offset `offset` pixels right and down; nothing
// when `offset` is 0. Each layer shrinks by 0.4 pixel plus a small jitter on
// every edge; the jitter comes from a generator local to the call, so two
// renderings of the same scene give the same pixels.
void DrawShadow(CRenderPass& pass, const D3DGBox& outer, uint32_t offset, float cornerRadius);

// The boxes of the successive shadow layers (what DrawShadow fills).
void ShadowLayers(const D3DGBox& outer, uint32_t offset, D3DGBox (&layers)[kShadowLayers]);

// Shadow, background over the outer box with the border's corner radius,
// `inner` (when not null) over `innerBox` without rounding, and the border
// over the outer box: the order every element starts with.
void DrawElementBase(CRenderPass& pass, const D3DGBox& outer, uint32_t shadow,
                     CD3DGBackground& background, CD3DGBackground* inner, const D3DGBox& innerBox,
                     CD3DGBorder& border);
