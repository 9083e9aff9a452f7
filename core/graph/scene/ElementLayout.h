// Where an element lies in the y-up pixel space of its image: its outer box
// from the stylesheet's top-left position and size, the plotting area inside
// the margins, and the band above the plotting area that holds the title.
#pragma once

#include "graph/scene/SceneObject.h"

struct ElementMargins {
    float bottom = 0;
    float left = 0;
    float right = 0;
    float top = 0;
};

struct ElementLayout {
    D3DGBox outer;
    D3DGBox plot;
    D3DGBox title;
};

// The outer box of an element placed at (x, y) from the image's top-left
// corner with a size of width x height, in an image `imageHeight` high: the
// edges are the centres of its first and last pixel columns and rows.
D3DGBox OuterBox(int imageHeight, float x, float y, float width, float height);
// The outer box moved inward by the margins.
D3DGBox PlotArea(const D3DGBox& outer, const ElementMargins& margins);
// The band between the plotting area's top and the outer top, across the
// whole outer width.
D3DGBox TitleBand(const D3DGBox& outer, const D3DGBox& plot);
// All three at once.
ElementLayout LayOutElement(int imageHeight, float x, float y, float width, float height,
                            const ElementMargins& margins);

// Lays out an element that has the usual placement fields (position, size
// and margins) and stores its outer, plotting and title boxes.
template <typename Element>
void PlaceElement(Element& element, int imageHeight) {
    const ElementLayout layout =
        LayOutElement(imageHeight, element.m_positionX, element.m_positionY,
                      static_cast<float>(element.m_width), static_cast<float>(element.m_height),
                      ElementMargins{element.m_marginBottom, element.m_marginLeft,
                                     element.m_marginRight, element.m_marginTop});
    element.m_outerBox = layout.outer;
    element.m_plotBox = layout.plot;
    element.m_titleBox = layout.title;
}
