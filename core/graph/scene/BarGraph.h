// A bar graph: series drawn as bars in category slots, with the parts and
// layout of a line plot.
#pragma once

#include <vector>

#include "graph/scene/XYPlot.h"

class CD3DGBarGraph : public CD3DGXYPlot {
  public:
    int Draw(CRenderPass& pass) override;

    // Work lists of one drawing: the series drawn as bars and the threshold
    // series drawn as levels.
    std::vector<const D3DGSeries*> m_barSeries;
    std::vector<const D3DGSeries*> m_thresholdSeries;
};
