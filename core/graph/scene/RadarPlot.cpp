/*
 * Draws a radar plot. The plot lays out its dial, then gives the axis the centre, radius, series
 * list and a sector count equal to the first series' number of values, and only then draws the
 * axis. The axis computes its scale, from the data when autoscaling and from its fixed ends
 * otherwise. It then draws spokes, an optional web, ticks, sector titles and labels along the east
 * spoke. The series are drawn over the axis, each value on the spoke of its index, followed by the
 * title and legend.
 */
#include "graph/scene/RadarPlot.h"

#include <cmath>
#include <limits>
#include <vector>

#include "graph/raster/RenderPass.h"
#include "graph/scene/AxisScale.h"
#include "graph/scene/AxisTicks.h"
#include "graph/scene/ElementLayout.h"
#include "graph/scene/GaugeGeometry.h"
#include "graph/scene/NumericLabel.h"
#include "graph/scene/RadarGeometry.h"
#include "graph/scene/ScaleLabels.h"
#include "graph/scene/Shadow.h"

namespace {

// Ticks across a spoke, centred on it.
constexpr float kMajorTickLength = 4;
constexpr float kMinorTickLength = 2;
// Sector titles stand this far beyond the radius, labels this far below the
// east spoke.
constexpr float kTitleGap = 5;
constexpr float kLabelGap = 5;

}  // namespace

void CD3DGRadarAxis::ComputeScale(CRenderPass& pass) {
    if (m_autoscale) {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        if (m_series != nullptr) {
            for (const D3DGSeries& series : *m_series) {
                for (double value : series.y) {
                    if (std::isnan(value))
                        continue;
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
            }
        }
        // Bounds that are still inverted mean no number was found (no series, no values, or only
        // NaN), so the scale falls back to 0 to 1.
        if (low > high) {
            low = 0;
            high = 1;
        }
        WidenCollapsedRange(low, high);
        // A positive scale range fixes the span: low 3.7 with range 10 gives 3 to 13, and the
        // ticks and label interval are left unchanged.
        if (m_scaleRange > 0) {
            m_scaleMin = std::floor(low);
            m_scaleMax = m_scaleMin + m_scaleRange;
        } else {
            // Otherwise the label of the largest value is measured so the automatic scale can
            // leave room for it; minor ticks are then set to 1 and every major tick is labelled.
            const std::string widest =
                FormatNumericLabel(high, m_labels.m_numberWidth, m_labels.m_numberPrecision);
            UseLabelFont(m_labels);
            const TextSize size = pass.MeasureText(widest, MakeFontStyle(m_labels.m_text.m_font));
            const AutoScale scale =
                ComputeAutoScale(low, high, m_radius, LabelRoom(false, size.width, size.height));
            m_scaleMin = scale.minimum;
            m_scaleMax = scale.maximum;
            m_ticks.m_majorTicks = scale.majorTicks;
            m_ticks.m_minorTicks = 1;
            m_labels.m_interval = 1;
        }
    } else {
        m_scaleMin = m_min;
        m_scaleMax = m_max;
    }
    // A manual scale whose ends are equal has no extent: every value then
    // lies at the centre instead of at an infinite distance.
    m_scaleFactor = m_scaleMax != m_scaleMin ? m_radius / (m_scaleMax - m_scaleMin) : 0;
}

int CD3DGRadarAxis::Draw(CRenderPass& pass) {
    // Draw computes the scale itself, so the centre, radius and series must be set before it is
    // called, as the plot's Draw does.
    ComputeScale(pass);
    // With no sectors nothing is drawn, which also keeps 360 / count from dividing by zero.
    if (m_sectorCount <= 0)
        return 1;
    ComputeTickGeometry(m_ticks, m_radius);
    const int positions = m_ticks.m_positionCount;
    const double sector = 360.0 / m_sectorCount;
    // This is the unit vector of the next spoke in the turned frame; each web segment joins a tick
    // distance on this spoke to the same distance on the next one.
    const RenderPoint nextSpoke = PointOnSpoke(0, 0, sector, 1);

    CD3DGText title;
    title.m_font = m_titles.m_font;
    for (int p = 0; p < m_sectorCount; ++p) {
        const double degrees = SectorAngle(p, m_sectorCount);
        {
            // Drawn as the east spoke, turned onto the sector.
            CRenderPass::CRotation turn(pass, degrees, m_centerX, m_centerY);
            // Inside this block the pass is turned, so spokes, web and ticks are written along the
            // east spoke. The turn ends with the block, before the titles, which are placed in
            // image space by PointOnSpoke.
            const RenderPoint spoke[] = {{m_centerX, m_centerY}, {m_centerX + m_radius, m_centerY}};
            pass.LineList(spoke, m_thickness, m_color, false);
            if (m_grid) {
                std::vector<RenderPoint> web;
                for (int t = 0; t < positions; ++t) {
                    const float d = static_cast<float>(t) * m_ticks.m_minorStep;
                    web.push_back({m_centerX + d, m_centerY});
                    web.push_back({m_centerX + d * nextSpoke.x, m_centerY + d * nextSpoke.y});
                }
                pass.LineList(web, m_thickness, m_color, false);
            }
            std::vector<RenderPoint> marks;
            for (int t = 0; t < positions; ++t) {
                if (!TickShown(m_ticks, t))
                    continue;
                const float d = static_cast<float>(t) * m_ticks.m_minorStep;
                const float half =
                    (IsMajorTick(m_ticks, t) ? kMajorTickLength : kMinorTickLength) / 2;
                marks.push_back({m_centerX + d, m_centerY - half});
                marks.push_back({m_centerX + d, m_centerY + half});
            }
            // Ticks use width 1 and the grid colour, not the axis line's thickness and colour.
            pass.LineList(marks, 1, m_gridColor, false);
        }
        if (static_cast<size_t>(p) < m_titles.m_titles.size()) {
            title.m_text = m_titles.m_titles[static_cast<size_t>(p)];
            const RenderPoint at =
                PointOnSpoke(m_centerX, m_centerY, degrees, m_radius + kTitleGap);
            title.DrawAt(pass, at.x, at.y, SectorTitleAnchor(degrees));
        }
    }

    if (!m_labels.m_hide) {
        UseLabelFont(m_labels);
        CD3DGText& label = m_labels.m_text;
        label.m_angle = m_labels.m_angle;
        const int count = MajorTickCount(m_ticks);
        for (int i = 0; i < count; ++i) {
            // Label values are spread evenly over the major ticks: 0 to 100 with 5 majors gives 0,
            // 25, 50, 75 and 100.
            const double value =
                count > 1 ? m_scaleMin + i * (m_scaleMax - m_scaleMin) / (count - 1) : m_scaleMin;
            const std::optional<std::string> text = ScaleLabelText(m_labels, i, count, value);
            if (!text)
                continue;
            label.m_text = *text;
            const float d = static_cast<float>(i) * m_ticks.m_majorStep;
            label.DrawAt(pass, m_centerX + d, m_centerY - kLabelGap,
                         RadarLabelAnchor(m_labels.m_angle));
        }
    }
    return 1;
}

void CD3DGRadarPlot::Layout(int imageHeight) {
    PlaceElement(*this, imageHeight);
    PlaceDial(*this);
}

void CD3DGRadarPlot::DrawSeries(CRenderPass& pass, const D3DGSeries& series) const {
    const int sectors = m_axis.m_sectorCount;
    // A series with no values, or a plot with no sectors, draws nothing.
    if (series.y.empty() || sectors <= 0)
        return;
    std::vector<RenderPoint> outline;
    for (size_t p = 0; p < series.y.size(); ++p)
        outline.push_back(PointOnSpoke(m_centerX, m_centerY,
                                       SectorAngle(static_cast<int>(p), sectors),
                                       m_axis.Distance(series.y[p])));
    if (series.filled) {
        // Centre and outline points in turn: each second triangle is a
        // sector slice, the others are degenerate.
        std::vector<ColouredVertex> strip;
        // The loop runs one step past the end, so the last pair repeats the first point and closes
        // the shape: 3 values give 8 vertices.
        for (size_t p = 0; p <= outline.size(); ++p) {
            const RenderPoint& at = outline[p % outline.size()];
            strip.push_back({m_centerX, m_centerY, series.color1});
            strip.push_back({at.x, at.y, series.color2});
        }
        pass.TriangleStrip(strip);
    } else {
        // The first point is appended again to close the outline.
        outline.push_back(outline.front());
        pass.Polyline(outline, series.thickness, series.color1, series.pattern,
                      series.antialiasing != 0);
    }
}

int CD3DGRadarPlot::Draw(CRenderPass& pass) {
    Layout(pass.ImageHeight());
    DrawElementBase(pass, m_outerBox, m_shadow, m_background, &m_graphBackground, m_dialBox,
                    m_border);

    m_axis.m_centerX = m_centerX;
    m_axis.m_centerY = m_centerY;
    m_axis.m_radius = m_radius;
    m_axis.m_series = &m_series;
    // The sector count comes from the first series alone; an empty list gives 0, and the axis then
    // draws nothing.
    m_axis.m_sectorCount = m_series.empty() ? 0 : static_cast<int>(m_series.front().y.size());
    m_axis.Draw(pass);
    for (const D3DGSeries& series : m_series)
        DrawSeries(pass, series);

    if (!m_title.m_text.empty()) {
        m_title.m_box = m_titleBox;
        m_title.m_anchor = kAnchorBox;
        m_title.Draw(pass);
    }
    // The legend gets the series list just before drawing, because its entries are read from it.
    if (!m_legend.m_hide) {
        m_legend.m_series = &m_series;
        m_legend.Draw(pass);
    }
    return 1;
}
