// A bar graph: series drawn as bars in category slots, with the parts and
// layout of a line plot.
#pragma once

#include <vector>

#include "graph/scene/XYPlot.h"

// One bar as drawn: a box shaded from colour a (left, or bottom when
// vertical) to colour b (right, or top).
struct D3DGBar {
    D3DGBox box;
    uint32_t colourA = 0;
    uint32_t colourB = 0;
    int vertical = 0;
};

// The two colours of a bar of `series`, first then second, for a bar above
// its base or at or below it.
void BarColours(const D3DGSeries& series, bool aboveBase, uint32_t& first, uint32_t& second);

class CD3DGBarGraph : public CD3DGXYPlot {
  public:
    // Layout, base layers, scales (a category X axis with one slot per X
    // value), bars, threshold levels, axes, title and legend.
    int Draw(CRenderPass& pass) override;

    // Fills the work lists and m_bars from the series, with the layout and
    // the scales already computed: slot width A = X axis length / N, bar
    // width (A - 10) / B for B bar series, a square marker of the series'
    // thickness for a series whose pattern is 0.
    void ComputeBars();
    std::vector<D3DGBar> m_bars;

    // Work lists of one drawing: the series drawn as bars and the threshold
    // series drawn as levels.
    std::vector<const D3DGSeries*> m_barSeries;
    std::vector<const D3DGSeries*> m_thresholdSeries;
};
