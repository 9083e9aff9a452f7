/*
 * Turns series into bars and draws a bar graph. Draw lays out the element, draws the base layers,
 * gives the X axis one category per X value and computes each Y axis scale before ComputeBars
 * fills m_bars, because bar boxes come from the axes' ValueToPixel. Bars go down first, threshold
 * levels over them, then axes, title and legend on top.
 */
#include "graph/scene/BarGraph.h"

#include <algorithm>
#include <cmath>

#include "graph/raster/RenderPass.h"

namespace {

const char* const kThreshold = "threshold";
constexpr uint32_t kNoGradient = 0xFFFFFFFF;
// Gradient value that runs the colours along the bar instead of across it.
constexpr uint32_t kGradientAlong = 1;
// Room left free in each slot, shared between its two sides.
constexpr float kSlotPadding = 10;

}  // namespace

// With no gradient, a bar above its base shades from color2 to color1, and one at or below it gets
// color1 at both ends, a flat fill. Gradient 0 and every bar at or below the base keep color1 then
// color2; any other gradient swaps them for bars above the base.
void BarColours(const D3DGSeries& series, bool aboveBase, uint32_t& first, uint32_t& second) {
    if (series.gradient == kNoGradient) {
        first = aboveBase ? series.color2 : series.color1;
        second = series.color1;
    } else if (series.gradient == 0 || !aboveBase) {
        first = series.color1;
        second = series.color2;
    } else {
        first = series.color2;
        second = series.color1;
    }
}

// The slot count is the longest X vector of all series, threshold ones included. Bar series k
// takes the k-th strip of each slot: with an axis 400 long, 4 slots and 2 bar series, a slot is
// 100 pixels and a bar 45, and series 1 in slot 2 starts 5 + 200 + 45 = 250 pixels right of the
// plot's left edge.
void CD3DGBarGraph::ComputeBars() {
    m_barSeries.clear();
    m_thresholdSeries.clear();
    m_bars.clear();
    size_t slots = 0;
    for (const D3DGSeries& series : m_series) {
        (series.binding == kThreshold ? m_thresholdSeries : m_barSeries).push_back(&series);
        slots = std::max(slots, series.x.size());
    }
    // No slots or no bar series leaves m_bars empty, and returning here keeps the divisions below
    // off a zero count.
    if (slots == 0 || m_barSeries.empty())
        return;
    const float slot = m_xAxis.m_length / static_cast<float>(slots);
    const float width = (slot - kSlotPadding) / static_cast<float>(m_barSeries.size());
    for (size_t k = 0; k < m_barSeries.size(); ++k) {
        const D3DGSeries& series = *m_barSeries[k];
        const CD3DGAxis* axis = BoundAxis(series);
        if (axis == nullptr)
            continue;
        const float base = axis->ValueToPixel(axis->m_baseValue);
        for (size_t i = 0; i < series.y.size() && i < slots; ++i) {
            const double value = series.y[i];
            if (std::isnan(value))
                continue;
            const float top = axis->ValueToPixel(value);
            const bool above = value > axis->m_baseValue;
            D3DGBar bar;
            BarColours(series, above, bar.colourA, bar.colourB);
            // Pattern 0 draws a square of the series' thickness, centred on the value in the
            // middle of the slot, instead of a bar from the base.
            if (series.pattern == 0) {
                const float half = series.thickness / 2;
                const float centre = m_plotBox.left + (static_cast<float>(i) + 0.5f) * slot;
                bar.box = D3DGBox{top - half, centre - half, centre + half, top + half};
            } else {
                const float left = m_plotBox.left + kSlotPadding / 2 +
                                   static_cast<float>(i) * slot + static_cast<float>(k) * width;
                bar.box = D3DGBox{std::min(base, top), left, left + width, std::max(base, top)};
            }
            if (series.gradient == kGradientAlong) {
                // The first colour at the base end of the bar.
                bar.vertical = 1;
                if (!above)
                    std::swap(bar.colourA, bar.colourB);
            }
            m_bars.push_back(bar);
        }
    }
}

int CD3DGBarGraph::Draw(CRenderPass& pass) {
    LayOut(pass.ImageHeight());
    DrawBase(pass);
    size_t slots = 0;
    for (const D3DGSeries& series : m_series)
        slots = std::max(slots, series.x.size());
    m_xAxis.SetCategoryScale(static_cast<int>(std::min<size_t>(slots, 1'000'000)));
    for (const auto& axis : m_yAxes)
        axis->ComputeScale(pass, true);
    ComputeBars();
    for (const D3DGBar& bar : m_bars)
        pass.GradientRect(bar.colourA, bar.colourB, bar.vertical, bar.box);
    for (const D3DGSeries* series : m_thresholdSeries) {
        const CD3DGAxis* axis = BoundAxis(*series);
        if (axis == nullptr || series->y.empty())
            continue;
        const double value = series->y.front();
        // NaN fails both comparisons, so it is skipped along with levels outside the axis scale.
        if (!(value >= axis->m_scaleMin && value <= axis->m_scaleMax))
            continue;
        const float level = axis->ValueToPixel(value);
        const RenderPoint line[2] = {{m_plotBox.left + 1, level}, {m_plotBox.right - 1, level}};
        pass.Polyline(line, series->thickness, series->color1, series->pattern,
                      series->antialiasing != 0);
    }
    DrawAxes(pass);
    DrawTitleAndLegend(pass);
    return 1;
}
