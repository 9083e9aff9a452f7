// A bar gauge: needles or filled bars along a straight scale, vertical or
// horizontal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/GaugeIndex.h"
#include "graph/scene/Labels.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Text.h"
#include "graph/scene/Ticks.h"

class CD3DGLinearGaugeAxis : public CD3DGObject {
  public:
    int Draw(CRenderPass& pass) override;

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
};

class CD3DGLinearGauge : public CD3DGObject {
  public:
    int Draw(CRenderPass& pass) override;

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
};
