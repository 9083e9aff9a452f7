// A line plot: series drawn as lines over time on an X axis and Y axes.
#pragma once

#include "graph/scene/XYPlot.h"

class CD3DGLinePlot : public CD3DGXYPlot {
  public:
    // Layout, base layers, scales, series, axes (X axis last), title and
    // legend. Series bound to none of the Y axes are not drawn.
    int Draw(CRenderPass& pass) override;

  private:
    void DrawSeries(CRenderPass& pass, const D3DGSeries& series, const CD3DGAxis& yAxis) const;
};
