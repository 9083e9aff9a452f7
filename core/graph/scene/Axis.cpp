/*
 * Computes an axis's scale and draws it. The plot sets the position, length, orientation and
 * series, then calls ComputeScale for value axes or SetCategoryScale for the slots of a bar graph.
 * Both fill m_scaleMin, m_scaleMax, m_scaleFactor and the tick geometry, which ValueToPixel,
 * PlaceLabels and Draw read, so those must run afterwards. The horizontal axis scales the X values
 * of every series with at least two of them; a vertical axis scales only the Y values of
 * non-threshold series bound to its element name. Draw paints the line, grid, ticks, labels and
 * title in that order.
 */
#include "graph/scene/Axis.h"

#include <cmath>
#include <limits>

#include "graph/raster/RenderPass.h"
#include "graph/scene/AxisScale.h"
#include "graph/scene/AxisTicks.h"

namespace {

// Lengths of the ticks of plot axes, and how far labels stand from the line.
constexpr float kMajorTick = 4;
constexpr float kMinorTick = 2;
constexpr float kLabelGap = 8;

// Binding name of the series that draw levels instead of data.
const char* const kThreshold = "threshold";

// NaN values are skipped and never widen the range.
void Include(double value, double& minimum, double& maximum) {
    if (std::isnan(value))
        return;
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
}

}  // namespace

void CD3DGAxis::DataRange(bool barGraph, double& minimum, double& maximum) const {
    // Starting at +inf and -inf makes the first value both minimum and maximum, and leaves minimum
    // > maximum when nothing was included.
    minimum = std::numeric_limits<double>::infinity();
    maximum = -minimum;
    if (m_series != nullptr) {
        for (const D3DGSeries& series : *m_series) {
            if (m_orientation == 0) {
                // A series with fewer than two X values is left out of the horizontal range.
                if (series.x.size() < 2)
                    continue;
                for (double x : series.x)
                    Include(x, minimum, maximum);
            } else if (series.axisBind == m_elementName && series.binding != kThreshold) {
                for (double y : series.y)
                    Include(y, minimum, maximum);
            }
        }
    }
    if (minimum > maximum) {  // no data
        minimum = 0;
        maximum = 1;
    }
    if (barGraph) {
        // Bars grow from the base, which must stay in sight.
        Include(m_baseValue, minimum, maximum);
        // Data all at 3 with base 3 gives 0..1 here, where WidenCollapsedRange alone would give
        // 2.7..3.3.
        if (minimum == maximum) {
            minimum = 0;
            maximum = 1;
        }
    }
    // Outside bar mode, a single value of 5 becomes 4.5..5.5.
    WidenCollapsedRange(minimum, maximum);
}

void CD3DGAxis::ComputeScale(CRenderPass& pass, bool barGraph) {
    m_category = 0;
    if (m_autoscale) {
        double minimum = 0;
        double maximum = 1;
        DataRange(barGraph, minimum, maximum);
        // A fixed scale range keeps the tick counts set before and starts at the data minimum
        // rounded down: minimum 3.7 with range 10 gives 3..13.
        if (m_scaleRange > 0) {
            m_scaleMin = std::floor(minimum);
            m_scaleMax = m_scaleMin + m_scaleRange;
        } else {
            // As many labels as fit without crowding, judged by the widest
            // one, which is the maximum's.
            const TextSize size = pass.MeasureText(
                FormatTickValue(m_labels, maximum, m_labelFormatter), MakeFontStyle(m_labels));
            const double room = LabelRoom(m_orientation != 0, size.width, size.height);
            const AutoScale scale = ComputeAutoScale(minimum, maximum, m_length, room);
            m_scaleMin = scale.minimum;
            m_scaleMax = scale.maximum;
            m_ticks.m_majorTicks = scale.majorTicks;
            // Each major interval gets one minor tick at its middle and every major tick gets a
            // label, whatever the counts were before.
            m_ticks.m_minorTicks = 1;
            m_labels.m_interval = 1;
        }
    } else {
        // Manual limits are used as given, even when reversed or equal.
        m_scaleMin = m_manualMin;
        m_scaleMax = m_manualMax;
    }
    const double range = m_scaleMax - m_scaleMin;
    // A manual scale with equal ends has no extent: everything lies at the
    // origin rather than at an infinite distance.
    m_scaleFactor = range != 0 && std::isfinite(range) ? m_length / range : 0;
    ComputeTickGeometry(m_ticks, m_length);
}

void CD3DGAxis::SetCategoryScale(int slots) {
    m_category = 1;
    // Each slot lies between two ticks, so 3 slots take 4 major ticks, spaced length / 3 apart by
    // ComputeTickGeometry.
    m_ticks.m_majorTicks = static_cast<uint32_t>(slots) + 1;
    m_ticks.m_minorTicks = 0;
    m_scaleMin = 0;
    m_scaleMax = slots;
    m_scaleFactor = m_length / static_cast<double>(m_ticks.m_majorTicks);
    ComputeTickGeometry(m_ticks, m_length);
}

float CD3DGAxis::ValueToPixel(double value) const {
    // With minimum 0, factor 4 and origin 50, the value 25 lands at 150.
    const double origin = m_orientation == 0 ? m_positionX : m_positionY;
    return static_cast<float>(origin + (value - m_scaleMin) * m_scaleFactor);
}

std::vector<CD3DGAxis::LabelPlacement> CD3DGAxis::PlaceLabels() const {
    std::vector<LabelPlacement> placed;
    // Also bounded by the tick positions, so labels never outnumber the ticks the geometry holds.
    const int count = static_cast<int>(std::min<uint32_t>(
        m_ticks.m_majorTicks, static_cast<uint32_t>(std::max(m_ticks.m_positionCount, 0))));
    const int majorTicks = static_cast<int>(m_ticks.m_majorTicks);
    // Major tick i carries the value minimum + i * step: a scale of 0..100 with 6 ticks labels 0,
    // 20, ... 100.
    const double valueStep = majorTicks > 1 ? (m_scaleMax - m_scaleMin) / (majorTicks - 1) : 0;
    // Category labels, and centred ones, sit half a major step along, in the middle of the
    // interval after their tick.
    const float shift = m_category || m_labels.m_centred ? m_ticks.m_majorStep / 2 : 0;
    for (int i = 0; i < count; ++i) {
        if (!IsLabelledTick(m_labels, i, majorTicks))
            continue;
        LabelPlacement label;
        if (m_category) {
            // Slots past the first series' values stay unlabelled.
            const bool has = m_series != nullptr && !m_series->empty() &&
                             static_cast<size_t>(i) < m_series->front().x.size();
            // With fixed labels, a slot is labelled even beyond the first series; TickLabelText
            // then gives an empty text past the end of the list.
            if (!has && m_labels.m_fixedLabels.empty())
                continue;
            label.text =
                TickLabelText(m_labels, i, has ? m_series->front().x[i] : 0, m_labelFormatter);
        } else {
            label.text = TickLabelText(m_labels, i, m_scaleMin + i * valueStep, m_labelFormatter);
        }
        const float along = static_cast<float>(i) * m_ticks.m_majorStep + shift;
        if (m_orientation == 0) {
            label.x = m_positionX + along;
            label.angle = m_labels.m_angle;
            if (m_labels.m_side == 1) {
                label.y = m_positionY + kLabelGap;
                label.anchor = label.angle == 0 ? 36 : 18;
            } else {
                label.y = m_positionY - kLabelGap;
                label.anchor = label.angle == 0 ? 5 : 24;
            }
        } else {
            // Drawn as a horizontal axis turned a quarter turn, with the
            // labels turned back: they read upright.
            label.y = m_positionY + along;
            label.angle = 0;
            if (m_labels.m_side == 8) {
                label.x = m_positionX + kLabelGap;
                label.anchor = 18;
            } else {
                label.x = m_positionX - kLabelGap;
                label.anchor = 24;
            }
        }
        placed.push_back(std::move(label));
    }
    return placed;
}

D3DGBox CD3DGAxis::TitleBox(int textHeight) const {
    D3DGBox box;
    box.left = m_positionX;
    box.right = m_positionX + m_length;
    const float height = static_cast<float>(textHeight);
    if (m_titleSide == 1 || m_titleSide == 2) {  // above; left of a vertical axis
        box.bottom = m_positionY + m_titleMargin;
        box.top = box.bottom + height;
    } else {
        box.top = m_positionY - m_titleMargin;
        box.bottom = box.top - height;
    }
    return box;
}

int CD3DGAxis::Draw(CRenderPass& pass) {
    const RenderPoint line[2] = {{m_positionX, m_positionY},
                                 m_orientation == 0
                                     ? RenderPoint{m_positionX + m_length, m_positionY}
                                     : RenderPoint{m_positionX, m_positionY + m_length}};
    // The line is drawn first, so the grid and ticks are drawn over it.
    pass.LineList(line, m_thickness, m_color, false);
    if (m_grid)
        DrawGrid(pass);
    if (!m_ticks.m_hide)
        DrawTicks(pass);
    if (!m_labels.m_hide)
        DrawLabels(pass);
    DrawTitle(pass);
    return 1;
}

void CD3DGAxis::DrawGrid(CRenderPass& pass) const {
    std::vector<RenderPoint> lines;
    // Each tick position, major or minor, gets one grid segment of two points.
    lines.reserve(static_cast<size_t>(std::max(m_ticks.m_positionCount, 0)) * 2);
    for (int j = 0; j < m_ticks.m_positionCount; ++j) {
        const float along = static_cast<float>(j) * m_ticks.m_minorStep;
        if (m_orientation == 0) {
            const float x = m_positionX + along;
            // The grid line runs across from the axis for m_gridLength, and m_gridSide flips it to
            // the other side.
            const float reach = m_gridSide == 32 ? -m_gridLength : m_gridLength;
            lines.push_back({x, m_positionY});
            lines.push_back({x, m_positionY + reach});
        } else {
            const float y = m_positionY + along;
            const float reach = m_gridSide == 2 ? -m_gridLength : m_gridLength;
            lines.push_back({m_positionX, y});
            lines.push_back({m_positionX + reach, y});
        }
    }
    pass.LineList(lines, 1, m_gridColor, false);
}

void CD3DGAxis::DrawTicks(CRenderPass& pass) const {
    // perMajor is at least 1, so the modulo below never divides by zero; with one minor tick,
    // positions 0, 2, 4 ... are major.
    const int perMajor = std::max(m_ticks.m_minorPerMajor, 1);
    const int first = m_ticks.m_hideFirst ? 1 : 0;
    // Hiding the first or last drops only position 0 or the final position, whether major or
    // minor.
    const int end = m_ticks.m_positionCount - (m_ticks.m_hideLast ? 1 : 0);
    std::vector<RenderPoint> lines;
    for (int j = first; j < end; ++j) {
        const bool major = j % perMajor == 0;
        if (!major && m_ticks.m_hideMinor)
            continue;
        const float size = major ? kMajorTick : kMinorTick;
        // Offsets across the line: below a horizontal axis and right of a
        // vertical one unless the side says otherwise.
        float from = 0;
        float to = 0;
        // Side 20 centres the tick on the line, half on each side.
        if (m_ticks.m_side == 20) {
            from = -size / 2;
            to = size / 2;
        } else if (m_orientation == 0) {
            to = m_ticks.m_side == 1 ? size : -size;
        } else {
            to = m_ticks.m_side == 2 ? -size : size;
        }
        const float along = static_cast<float>(j) * m_ticks.m_minorStep;
        if (m_orientation == 0) {
            lines.push_back({m_positionX + along, m_positionY + from});
            lines.push_back({m_positionX + along, m_positionY + to});
        } else {
            lines.push_back({m_positionX + from, m_positionY + along});
            lines.push_back({m_positionX + to, m_positionY + along});
        }
    }
    pass.LineList(lines, 1, m_color, false);
}

void CD3DGAxis::DrawLabels(CRenderPass& pass) {
    CD3DGText& text = m_labels.m_text;
    // One text object is reused for every label, taking the labels' font settings before the loop.
    text.m_font = m_labels;  // the labels' own font and colour
    for (LabelPlacement& label : PlaceLabels()) {
        text.m_text = std::move(label.text);
        text.m_angle = label.angle;
        text.DrawAt(pass, label.x, label.y, label.anchor);
    }
}

void CD3DGAxis::DrawTitle(CRenderPass& pass) {
    if (m_title.m_text.empty())
        return;
    // Escapes are expanded in the stored title itself before measuring, so the box fits the text
    // as drawn.
    ExpandTextEscapes(m_title.m_text);
    const TextSize size = pass.MeasureText(m_title.m_text, MakeFontStyle(m_title.m_font));
    // The box height comes from the measured text, and TitleBox places it m_titleMargin from the
    // line.
    m_title.m_box = TitleBox(size.height);
    m_title.m_anchor = kAnchorBox;
    if (m_orientation == 0) {
        m_title.Draw(pass);
    } else {
        // Reads along the axis, bottom to top.
        CRenderPass::CRotation turn(pass, 90, m_positionX, m_positionY);
        m_title.Draw(pass);
    }
}
