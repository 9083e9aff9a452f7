/*
 * Layout and draw steps shared by XY plots. LayOut has to run before the draw steps: through
 * PlaceElement it fills the outer, plotting and title boxes that DrawBase and DrawTitleAndLegend
 * read. It also gives each axis its position, length, grid side and the plot's series list.
 */
#include "graph/scene/XYPlot.h"

#include "graph/raster/RenderPass.h"
#include "graph/scene/ElementLayout.h"
#include "graph/scene/Shadow.h"

namespace {

// Side flags as the axes read them for the grid: the grid extends toward the side named.
constexpr uint32_t kSideLeft = 2;
constexpr uint32_t kSideRight = 8;
constexpr uint32_t kSideTop = 1;

}  // namespace

void CD3DGXYPlot::LayOut(int imageHeight) {
    PlaceElement(*this, imageHeight);
    const float plotWidth = m_plotBox.right - m_plotBox.left;
    const float plotHeight = m_plotBox.top - m_plotBox.bottom;

    m_xAxis.m_positionX = m_plotBox.left;
    m_xAxis.m_positionY = m_plotBox.bottom;
    m_xAxis.m_length = plotWidth;
    m_xAxis.m_orientation = 0;
    m_xAxis.m_gridLength = plotHeight;
    m_xAxis.m_gridSide = kSideTop;
    m_xAxis.m_series = &m_series;

    // Per side, the first axis sits on the plotting-area edge. Each later one adds its m_yDelta,
    // so left deltas 0, 40, 30 give offsets 0, 40, 70 out from the left edge.
    bool firstLeft = true;
    bool firstRight = true;
    float leftOffset = 0;
    float rightOffset = 0;
    for (const auto& axis : m_yAxes) {
        // Any side value other than 8 counts as the left side.
        const bool right = axis->m_side == kSideRight;
        bool& first = right ? firstRight : firstLeft;
        float& offset = right ? rightOffset : leftOffset;
        if (first) {
            axis->m_yDelta = 0;
            first = false;
        } else {
            // This overwrites the grid flag that was read into the axis object itself.
            axis->m_grid = 0;  // one grid per side is enough
        }
        offset += axis->m_yDelta;
        axis->m_positionX = right ? m_plotBox.right + offset : m_plotBox.left - offset;
        axis->m_positionY = m_plotBox.bottom;
        axis->m_length = plotHeight;
        axis->m_orientation = 1;
        axis->m_gridLength = plotWidth;
        // The grid extends into the plotting area: a left axis has its grid to the right, a right
        // axis to the left.
        axis->m_gridSide = right ? kSideLeft : kSideRight;
        axis->m_series = &m_series;
    }
}

CD3DGAxis* CD3DGXYPlot::BoundAxis(const D3DGSeries& series) const {
    for (const auto& axis : m_yAxes) {
        // The first axis in list order whose name matches wins.
        if (axis->m_elementName == series.axisBind)
            return axis.get();
    }
    return nullptr;
}

void CD3DGXYPlot::DrawBase(CRenderPass& pass) {
    DrawElementBase(pass, m_outerBox, m_shadow, m_background, &m_graphBackground, m_plotBox,
                    m_border);
}

void CD3DGXYPlot::DrawAxes(CRenderPass& pass) {
    // The Y axes are drawn before the X axis, so the X axis lies over them where they cross.
    for (const auto& axis : m_yAxes)
        axis->Draw(pass);
    m_xAxis.Draw(pass);
}

void CD3DGXYPlot::DrawTitleAndLegend(CRenderPass& pass) {
    if (!m_title.m_text.empty()) {
        m_title.m_box = m_titleBox;
        m_title.m_anchor = kAnchorBox;
        m_title.Draw(pass);
    }
    if (!m_legend.m_hide) {
        // The series pointer is set just before drawing, so it always refers to this plot's
        // current list.
        m_legend.m_series = &m_series;
        m_legend.Draw(pass);
    }
}
