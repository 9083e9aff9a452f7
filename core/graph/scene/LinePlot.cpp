/*
 * Draws a line plot in a fixed order: layout and base layers first, then the scales of the X axis
 * and every Y axis, then each series against the Y axis it is bound to, then the axes, title and
 * legend on top. The scales must be computed before DrawSeries, because it maps values to pixels
 * through the axes. A series whose binding is "threshold" is drawn as a level across the plotting
 * area, not as data.
 */
#include "graph/scene/LinePlot.h"

#include <algorithm>
#include <vector>

#include "graph/raster/RenderPass.h"

namespace {

// Binding name of the series that draw a level instead of data.
const char* const kThreshold = "threshold";

}  // namespace

int CD3DGLinePlot::Draw(CRenderPass& pass) {
    LayOut(pass.ImageHeight());
    DrawBase(pass);
    m_xAxis.ComputeScale(pass);
    for (const auto& axis : m_yAxes)
        axis->ComputeScale(pass);
    for (const D3DGSeries& series : m_series) {
        const CD3DGAxis* axis = BoundAxis(series);
        if (axis != nullptr)
            DrawSeries(pass, series, *axis);
    }
    DrawAxes(pass);
    DrawTitleAndLegend(pass);
    return 1;
}

void CD3DGLinePlot::DrawSeries(CRenderPass& pass, const D3DGSeries& series,
                               const CD3DGAxis& yAxis) const {
    // A threshold uses only its first y value and ignores its x values.
    const bool threshold = series.binding == kThreshold;
    // Unequal x and y lengths are cut to the shorter one: 5 x values and 3 y values give 3 points.
    const size_t count = std::min(series.x.size(), series.y.size());
    if (threshold) {
        if (series.y.empty())
            return;
        const float level = yAxis.ValueToPixel(series.y.front());
        if (series.filled) {
            const D3DGBox band{m_plotBox.bottom, m_plotBox.left + 1, m_plotBox.right - 1, level};
            pass.GradientRect(series.color1, series.color2, 1, band);
        } else {
            const RenderPoint line[2] = {{m_plotBox.left, level}, {m_plotBox.right, level}};
            pass.Polyline(line, series.thickness, series.color1, series.pattern,
                          series.antialiasing != 0);
        }
        return;
    }
    if (series.filled) {
        // The strip needs at least two columns to form any triangle.
        if (count < 2)
            return;
        // Each point joined to the bottom of the plotting area: the colour
        // runs from color1 at the bottom to color2 at the curve.
        std::vector<ColouredVertex> strip;
        strip.reserve(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const float x = m_xAxis.ValueToPixel(series.x[i]);
            strip.push_back({x, m_plotBox.bottom, series.color1});
            strip.push_back({x, yAxis.ValueToPixel(series.y[i]), series.color2});
        }
        pass.TriangleStrip(strip);
        return;
    }
    std::vector<RenderPoint> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i)
        points.push_back({m_xAxis.ValueToPixel(series.x[i]), yAxis.ValueToPixel(series.y[i])});
    pass.Polyline(points, series.thickness, series.color1, series.pattern,
                  series.antialiasing != 0);
}
