// A dial gauge: needles on a circular scale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/scene/Axis.h"
#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/GaugeGeometry.h"
#include "graph/scene/GaugeIndex.h"
#include "graph/scene/Labels.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Text.h"
#include "graph/scene/Ticks.h"

// The scale of a dial: the arc from the from angle (the maximum) to the to
// angle (the minimum), ticks along it, labels at the major ticks and the
// scale's own title near the centre.
class CD3DGCircularGaugeAxis : public CD3DGObject {
  public:
    int Draw(CRenderPass& pass) override;
    // The dial's range: the minimum and maximum, or 0 to 10 when they are
    // equal.
    ScaleRange Range() const { return DialRange(m_min, m_max); }
    // Angle in degrees of major tick `index` of `count` and the value it
    // shows (the maximum at the from angle).
    double MajorTickAngle(int index, int count) const;
    double MajorTickValue(int index, int count) const;

    uint32_t m_color = 0xFF000000;
    float m_thickness = 1;
    double m_min = 0;       // value at the to angle
    double m_max = 0;       // value at the from angle
    float m_fromAngle = 0;  // degrees counter-clockwise from east
    float m_toAngle = 0;
    float m_titleMargin = 20;
    uint32_t m_titleSide = 32;
    CD3DGText m_title{"title"};
    CD3DGLabels m_labels;
    CD3DGTicks m_ticks;
    std::string m_elementName = "axis";
    D3DGLabelFormatter m_labelFormatter;  // none: numeric labels
    // Set by the gauge before drawing.
    float m_centerX = 0;
    float m_centerY = 0;
    float m_radius = 0;

  private:
    void DrawTicks(CRenderPass& pass);
    void DrawLabels(CRenderPass& pass);
};

class CD3DGCircularGauge : public CD3DGObject {
  public:
    // Frame, disc, scale, title, then the needles over them.
    int Draw(CRenderPass& pass) override;
    // Outer box, plotting area, title band and the dial square with its
    // centre and radius.
    void Layout(int imageHeight);
    // Angle in degrees at which a needle shows `value` (clamped to the
    // dial's range).
    double NeedleAngle(double value) const;

    uint32_t m_width = 300;
    uint32_t m_height = 300;
    float m_positionX = 1;
    float m_positionY = 300;
    float m_marginBottom = 30;
    float m_marginLeft = 30;
    float m_marginRight = 30;
    float m_marginTop = 30;
    uint32_t m_shadow = 0;
    std::vector<std::unique_ptr<CD3DGGaugeIndex>> m_needles;
    CD3DGText m_title{"title"};
    CD3DGBorder m_border;
    CD3DGCircularGaugeAxis m_axis;
    CD3DGBackground m_background;
    CD3DGBackground m_gaugeBackground{"gaugebackground"};
    std::string m_identifier;
    // Computed when drawing.
    D3DGBox m_outerBox;
    D3DGBox m_plotBox;
    D3DGBox m_dialBox;
    D3DGBox m_titleBox;
    float m_centerX = 0;
    float m_centerY = 0;
    float m_radius = 0;

  private:
    void DrawNeedle(CRenderPass& pass, const CD3DGGaugeIndex& needle) const;
};
