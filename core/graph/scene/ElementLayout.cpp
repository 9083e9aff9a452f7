/*
 * Turns an element's top-left position and size into y-up boxes: the outer box, the plotting area
 * inside the margins, and the title band above it, each built from the one before.
 */
#include "graph/scene/ElementLayout.h"

D3DGBox OuterBox(int imageHeight, float x, float y, float width, float height) {
    // Flips y: with imageHeight 300, y 0 and height 100, the top is 299 and the bottom 200; width
    // 50 at x 10 gives right 59.
    const float top = static_cast<float>(imageHeight - 1) - y;
    return D3DGBox{top - height + 1, x, x + width - 1, top};
}

D3DGBox PlotArea(const D3DGBox& outer, const ElementMargins& margins) {
    return D3DGBox{outer.bottom + margins.bottom, outer.left + margins.left,
                   outer.right - margins.right, outer.top - margins.top};
}

D3DGBox TitleBand(const D3DGBox& outer, const D3DGBox& plot) {
    return D3DGBox{plot.top, outer.left, outer.right, outer.top};
}

ElementLayout LayOutElement(int imageHeight, float x, float y, float width, float height,
                            const ElementMargins& margins) {
    ElementLayout layout;
    layout.outer = OuterBox(imageHeight, x, y, width, height);
    layout.plot = PlotArea(layout.outer, margins);
    layout.title = TitleBand(layout.outer, layout.plot);
    return layout;
}
