// A line plot: series drawn as lines over time on an X axis and Y axes.
#pragma once

#include "graph/scene/XYPlot.h"

class CD3DGLinePlot : public CD3DGXYPlot {
  public:
    int Draw(CRenderPass& pass) override;
};
