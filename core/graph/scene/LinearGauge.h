// A bar gauge: needles or filled bars along a straight scale, vertical or
// horizontal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/GaugeGeometry.h"
#include "graph/scene/GaugeIndex.h"
#include "graph/scene/Labels.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Text.h"
#include "graph/scene/Ticks.h"

// The scale of a bar gauge: its line, ticks, labels and title. A vertical
// scale is drawn as a horizontal one turned by 90 degrees about its origin.
class CD3DGLinearGaugeAxis : public CD3DGObject {
  public:
    // Draws the scale placed by the last Place.
    int Draw(CRenderPass& pass) override;
    // Stands the scale in the plotting area and computes its range (0 to 1
    // when the minimum equals the maximum) and pixels per unit.
    void Place(const D3DGBox& area, bool vertical);
    ScaleRange Range() const { return LinearGaugeRange(m_min, m_max); }
    // Position along the scale (x of its horizontal frame) of `value`,
    // clamped to the range.
    double Position(double value) const;
    bool IsVertical() const { return m_vertical; }

    CD3DGText m_title{"title"};
    float m_titleMargin = 20;
    uint32_t m_titleSide = 8;
    uint32_t m_color = 0xFF000000;
    float m_thickness = 1;
    uint32_t m_side = 2;
    CD3DGLabels m_labels;
    CD3DGTicks m_ticks;
    CD3DGBorder m_border;
    double m_min = 0;
    double m_max = 1;
    std::string m_identifier;
    // Computed when drawing.
    float m_originX = 0;
    float m_originY = 0;
    float m_length = 0;
    double m_scaleFactor = 0;  // pixels per unit

  private:
    void DrawTicks(CRenderPass& pass);
    void DrawLabels(CRenderPass& pass);
    void DrawTitle(CRenderPass& pass);

    bool m_vertical = false;
};

class CD3DGLinearGauge : public CD3DGObject {
  public:
    // Frame, needles, the scale over them, then the title.
    int Draw(CRenderPass& pass) override;
    // Outer box, plotting area and title band; the graph background's area
    // and corner radius.
    void Layout(int imageHeight);
    bool IsVertical() const { return (m_orientation & 1) != 0; }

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
    std::vector<std::unique_ptr<CD3DGGaugeIndex>> m_needles;
    CD3DGText m_title{"title"};
    CD3DGBorder m_border;
    CD3DGBackground m_background;
    CD3DGBackground m_graphBackground{"graphbackground"};
    CD3DGLinearGaugeAxis m_axis;
    uint32_t m_orientation = 1;  // orientation flags: 1 vertical
    // Computed when drawing.
    D3DGBox m_outerBox;
    D3DGBox m_plotBox;
    D3DGBox m_titleBox;

  private:
    void DrawNeedle(CRenderPass& pass, const CD3DGGaugeIndex& needle) const;
};
