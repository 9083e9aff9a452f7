// An axis of a line plot or a bar graph: its style and scale as read, the
// placement its plot gives it, and the scale computed when drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graph/scene/Labels.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Series.h"
#include "graph/scene/Text.h"
#include "graph/scene/Ticks.h"

// Turns a tick value into its label with the labels' format text.
using D3DGLabelFormatter = std::function<std::string(double value, const std::string& format)>;

class CD3DGAxis : public CD3DGObject {
  public:
    CD3DGAxis() = default;
    explicit CD3DGAxis(std::string elementName) : m_elementName(std::move(elementName)) {}

    // Draws the axis line, the grid, the ticks, the labels and the title
    // with the scale computed before (ComputeScale or SetCategoryScale).
    int Draw(CRenderPass& pass) override;

    // Scale from the data (autoscale), from the scale range or from the
    // manual limits, then the tick geometry. A bar graph's vertical axes
    // (`barGraph`) include the base value and make a collapsed range 0..1.
    void ComputeScale(CRenderPass& pass, bool barGraph = false);
    // The category axis of a bar graph with `slots` slots: one major tick per
    // slot boundary, no minor ticks, labels centred in the slots.
    void SetCategoryScale(int slots);
    // Smallest and largest value this axis scales (0..1 without data).
    void DataRange(bool barGraph, double& minimum, double& maximum) const;
    // Pixel position along the axis of a value: x for a horizontal axis, y
    // for a vertical one.
    float ValueToPixel(double value) const;

    // One label as drawn: its text, the point it is placed on, the anchor
    // flags naming the point of the text that lies there, and its angle.
    struct LabelPlacement {
        std::string text;
        float x = 0;
        float y = 0;
        uint32_t anchor = 0;
        float angle = 0;
    };
    // The labels of the major ticks in image coordinates. Labels of a
    // vertical axis read upright whatever their angle.
    std::vector<LabelPlacement> PlaceLabels() const;
    // The title's box for a title `textHeight` high, before the rotation of a
    // vertical axis (in the frame where the axis runs to the right from its
    // origin).
    D3DGBox TitleBox(int textHeight) const;

    uint32_t m_color = 0xFF000000;
    CD3DGText m_title{"title"};
    CD3DGLabels m_labels;
    CD3DGTicks m_ticks;
    int m_grid = 0;
    uint32_t m_gridColor = 0x20000000;
    int m_autoscale = 1;
    float m_scaleRange = -1;
    float m_thickness = 1;
    double m_manualMin = 0;
    double m_manualMax = 0;
    D3DGLabelFormatter m_labelFormatter;  // none: numeric labels
    std::string m_elementName = "axis";
    uint32_t m_side = 2;
    float m_yDelta = 50;  // distance to the previous Y axis on the same side
    uint32_t m_titleSide = 32;
    float m_titleMargin = 50;
    float m_baseValue = 0;  // bar graphs: where bars grow from
    int m_logarithmic = 0;  // kept; scales are drawn linear
    // Set by the plot before drawing.
    float m_positionX = 0;
    float m_positionY = 0;
    float m_length = 0;
    float m_gridLength = 0;
    uint32_t m_gridSide = 0;
    int m_orientation = 0;  // 0 horizontal, 1 vertical
    const std::vector<D3DGSeries>* m_series = nullptr;
    // Computed when drawing.
    double m_scaleMin = 0;
    double m_scaleMax = 0;
    double m_scaleFactor = 0;  // pixels per unit
    int m_category = 0;        // labels are the X values of the first series

  private:
    void DrawGrid(CRenderPass& pass) const;
    void DrawTicks(CRenderPass& pass) const;
    void DrawLabels(CRenderPass& pass);
    void DrawTitle(CRenderPass& pass);
};
