// A radar plot (a wind rose): series drawn round a centre on one polar axis,
// with sector titles round the dial.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/Font.h"
#include "graph/scene/Labels.h"
#include "graph/scene/Legend.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Series.h"
#include "graph/scene/Text.h"
#include "graph/scene/Ticks.h"

class CRenderPass;

// The sector titles drawn round a radar plot. A data holder.
class CD3DGRadarTitles : public CD3DGObject {
  public:
    int Draw(CRenderPass&) override { return 1; }

    std::vector<std::string> m_titles;
    CD3DGFont m_font;
};

// The polar axis of a radar plot: one spoke per sector, the web and ticks
// along the spokes, the sector titles round the dial and the scale labels
// along the east spoke.
class CD3DGRadarAxis : public CD3DGObject {
  public:
    // Computes the scale, then draws spokes, web, ticks, titles and labels.
    int Draw(CRenderPass& pass) override;
    // The scale over the values of every series (automatic, from the scale
    // range, or the manual minimum and maximum) and the pixels per unit
    // along a spoke. Automatic scales set the tick counts and label interval.
    void ComputeScale(CRenderPass& pass);
    // Distance from the centre of `value` on the computed scale.
    double Distance(double value) const { return (value - m_scaleMin) * m_scaleFactor; }

    uint32_t m_color = 0xFF000000;
    float m_thickness = 1;
    CD3DGLabels m_labels;
    CD3DGTicks m_ticks;
    int m_grid = 0;
    uint32_t m_gridColor = 0x20000000;
    int m_autoscale = 1;
    float m_scaleRange = -1;
    double m_min = 0;
    double m_max = 0;
    std::string m_elementName = "axis";
    CD3DGRadarTitles m_titles;
    // Set by the plot before drawing.
    float m_centerX = 0;
    float m_centerY = 0;
    float m_radius = 0;
    int m_sectorCount = 0;
    const std::vector<D3DGSeries>* m_series = nullptr;
    // Computed when drawing.
    double m_scaleMin = 0;
    double m_scaleMax = 0;
    double m_scaleFactor = 0;
};

class CD3DGRadarPlot : public CD3DGObject {
  public:
    int Draw(CRenderPass& pass) override;
    // Outer box, plotting area, title band and the dial square with its
    // centre and radius.
    void Layout(int imageHeight);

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
    CD3DGRadarAxis m_axis;
    CD3DGBorder m_border;
    std::vector<D3DGSeries> m_series;
    CD3DGLegend m_legend;
    CD3DGBackground m_background;
    CD3DGBackground m_graphBackground{"graphbackground"};
    // Computed when drawing.
    D3DGBox m_outerBox;
    D3DGBox m_plotBox;
    D3DGBox m_titleBox;
    D3DGBox m_dialBox;
    float m_centerX = 0;
    float m_centerY = 0;
    float m_radius = 0;

  private:
    // A filled star from the centre, or the closed line through the points.
    void DrawSeries(CRenderPass& pass, const D3DGSeries& series) const;
};
