// The parts and layout that a line plot and a bar graph share: an X axis, a
// list of Y axes, data series, legend, backgrounds and border.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/scene/Axis.h"
#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/Legend.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Series.h"
#include "graph/scene/Text.h"

class CD3DGXYPlot : public CD3DGObject {
  public:
    // Computes the outer box, plotting area and title box in an image
    // `imageHeight` high, and places the axes on the plotting area: the X
    // axis along its bottom, the Y axes on its left and right sides, each
    // further axis of a side `m_yDelta` pixels farther out and without grid.
    void LayOut(int imageHeight);
    // The Y axis a series is scaled on; null when none has its binding.
    CD3DGAxis* BoundAxis(const D3DGSeries& series) const;
    // Shadow, backgrounds and border, in this order.
    void DrawBase(CRenderPass& pass);
    // The Y axes in list order, then the X axis.
    void DrawAxes(CRenderPass& pass);
    // The title in the band above the plotting area, then the legend.
    void DrawTitleAndLegend(CRenderPass& pass);

    uint32_t m_width = 300;
    uint32_t m_height = 100;
    float m_positionX = 0;
    float m_positionY = 0;
    float m_marginBottom = 30;
    float m_marginLeft = 30;
    float m_marginRight = 30;
    float m_marginTop = 30;
    uint32_t m_shadow = 0;
    std::string m_identifier;
    CD3DGText m_title{"title"};
    CD3DGAxis m_xAxis{"xaxis"};
    // Each keeps its element name (y1axis, y2axis, ...), which series bind to.
    std::vector<std::unique_ptr<CD3DGAxis>> m_yAxes;
    CD3DGBorder m_border;
    std::vector<D3DGSeries> m_series;
    CD3DGLegend m_legend;
    CD3DGBackground m_background;
    CD3DGBackground m_graphBackground{"graphbackground"};
    // Computed when drawing.
    D3DGBox m_outerBox;
    D3DGBox m_plotBox;
    D3DGBox m_titleBox;
};
