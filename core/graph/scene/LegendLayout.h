// Layout of a legend box: its size from the entries' text sizes, its place in
// the image and the band of each entry. A pure function of the legend's
// settings and the measured texts.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/raster/RenderPass.h"
#include "graph/scene/SceneObject.h"

struct LegendSettings {
    uint32_t width = 0;   // 0: from the content
    uint32_t height = 0;  // 0: from the content
    uint32_t margin = 10;
    uint32_t orientation = 1;  // not 0: entries one under the other
    float positionX = 0;       // left edge, pixels from the image's left
    float positionY = 0;       // top edge, pixels from the image's top
};

struct LegendBoxLayout {
    float contentWidth = 0;
    float contentHeight = 0;
    D3DGBox box;
    // One band per entry, in entry order; the entry's sample is drawn
    // between 30 and 5 pixels left of its band.
    std::vector<D3DGBox> bands;
};

// `entries` are the measured legend texts (widths already counted 2 pixels
// wider); `imageHeight` turns the top-down position into the y-up space.
LegendBoxLayout LayoutLegend(const LegendSettings& settings, const std::vector<TextSize>& entries,
                             int imageHeight);
