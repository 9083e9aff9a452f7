/*
 * Draws a dial gauge. The gauge lays out its boxes and dial square, draws shadow, backgrounds and
 * border, and copies its centre and radius into its axis. The axis then draws its arc, ticks,
 * labels and title, and the needles go on top. Tick positions and label values both start at the
 * from angle, where the maximum stands, and advance in equal steps of the sweep. Needle angles
 * come from DialNeedleAngle, which clamps the value to the range.
 */
#include "graph/scene/CircularGauge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/raster/RenderPass.h"
#include "graph/scene/AxisTicks.h"
#include "graph/scene/ElementLayout.h"
#include "graph/scene/GaugeTitle.h"
#include "graph/scene/RadarGeometry.h"
#include "graph/scene/ScaleLabels.h"
#include "graph/scene/Shadow.h"

namespace {

// A needle picture turns about the point 20 % along its width, half way up.
constexpr float kTexturePivotX = 0.2f;
constexpr float kTexturePivotY = 0.5f;

}  // namespace

// Equal steps from the from angle: with from 0, to 180 and 3 ticks the angles are 0, 90 and 180.
// Fewer than two ticks put the one tick at the from angle.
double CD3DGCircularGaugeAxis::MajorTickAngle(int index, int count) const {
    if (count < 2)
        return m_fromAngle;
    return m_fromAngle +
           index * std::fabs(static_cast<double>(m_toAngle) - m_fromAngle) / (count - 1);
}

// Values fall from the maximum in equal steps, so range 0 to 100 with 3 ticks gives 100, 50 and 0;
// a single tick shows the maximum.
double CD3DGCircularGaugeAxis::MajorTickValue(int index, int count) const {
    const ScaleRange range = Range();
    if (count < 2)
        return range.max;
    return range.max - (range.max - range.min) * index / (count - 1);
}

// Each shown tick adds two points, its inner and outer ends on the spoke, so one LineList call
// draws every tick as a separate segment. m_positionCount must already have been set by
// ComputeTickGeometry.
void CD3DGCircularGaugeAxis::DrawTicks(CRenderPass& pass) {
    const double sweep = std::fabs(static_cast<double>(m_toAngle) - m_fromAngle);
    const int positions = m_ticks.m_positionCount;
    std::vector<RenderPoint> marks;
    for (int t = 0; t < positions; ++t) {
        if (!TickShown(m_ticks, t))
            continue;
        const double degrees =
            positions > 1 ? m_fromAngle + t * sweep / (positions - 1) : m_fromAngle;
        const float size =
            static_cast<float>(IsMajorTick(m_ticks, t) ? m_ticks.m_majorSize : m_ticks.m_minorSize);
        const TickSpan span = DialTickSpan(m_ticks.m_side, size);
        marks.push_back(PointOnSpoke(m_centerX, m_centerY, degrees, m_radius + span.from));
        marks.push_back(PointOnSpoke(m_centerX, m_centerY, degrees, m_radius + span.to));
    }
    pass.LineList(marks, m_thickness, m_color, false);
}

void CD3DGCircularGaugeAxis::DrawLabels(CRenderPass& pass) {
    // One text object is reused: its text and angle are overwritten for each label, and a label
    // for which no text comes back is skipped.
    UseLabelFont(m_labels);
    CD3DGText& label = m_labels.m_text;
    const int count = MajorTickCount(m_ticks);
    for (int j = 0; j < count; ++j) {
        const std::optional<std::string> text =
            ScaleLabelText(m_labels, j, count, MajorTickValue(j, count), m_labelFormatter);
        if (!text)
            continue;
        const double degrees = MajorTickAngle(j, count);
        const LabelPlacement placement =
            DialLabelPlacement(m_labels.m_side, m_ticks.m_side, m_ticks.m_majorSize, degrees);
        const RenderPoint at =
            PointOnSpoke(m_centerX, m_centerY, degrees, m_radius + placement.offset);
        label.m_text = *text;
        label.m_angle = placement.angle;
        label.DrawAt(pass, at.x, at.y, placement.anchor);
    }
}

int CD3DGCircularGaugeAxis::Draw(CRenderPass& pass) {
    // Labels stand at the major ticks even when the ticks are hidden. The
    // steps of the geometry are in degrees along the arc.
    ComputeTickGeometry(
        m_ticks, static_cast<float>(std::fabs(static_cast<double>(m_toAngle) - m_fromAngle)));
    pass.Arc(m_centerX, m_centerY, m_radius, m_fromAngle, m_toAngle, m_thickness, m_color);
    if (!m_ticks.m_hide)
        DrawTicks(pass);
    if (!m_labels.m_hide)
        DrawLabels(pass);
    if (!m_title.m_text.empty()) {
        // Title side 1 (top) puts it above the centre, anything else below.
        const float y = m_titleSide == 1 ? m_centerY + m_titleMargin : m_centerY - m_titleMargin;
        m_title.DrawAt(pass, m_centerX, y, kAnchorBox);
    }
    return 1;
}

void CD3DGCircularGauge::Layout(int imageHeight) {
    // PlaceDial reads the plot box that PlaceElement stores, so the order matters.
    PlaceElement(*this, imageHeight);
    PlaceDial(*this);
}

double CD3DGCircularGauge::NeedleAngle(double value) const {
    return DialNeedleAngle(m_axis.m_fromAngle, m_axis.m_toAngle, m_axis.Range(), value);
}

void CD3DGCircularGauge::DrawNeedle(CRenderPass& pass, const CD3DGGaugeIndex& needle) const {
    // A value that is not a number (no data yet) has no place on the dial.
    if (std::isnan(needle.m_value))
        return;
    const double degrees = NeedleAngle(needle.m_value);
    // With a picture, RotatedTexture draws the needle and the shape below is not drawn.
    if (!needle.m_texture.empty()) {
        pass.RotatedTexture(needle.m_texture, static_cast<float>(degrees), m_centerX, m_centerY,
                            kTexturePivotX, kTexturePivotY);
        return;
    }
    const std::array<RenderPoint, 4> shape =
        DialNeedleShape(m_centerX, m_centerY, m_radius, degrees);
    // All four vertices share color1, so the strip's two triangles form a flat kite.
    ColouredVertex strip[4];
    for (size_t i = 0; i < shape.size(); ++i)
        strip[i] = {shape[i].x, shape[i].y, needle.m_color1};
    pass.TriangleStrip(strip);
}

int CD3DGCircularGauge::Draw(CRenderPass& pass) {
    Layout(pass.ImageHeight());
    // Shadow, background, the disc of the gauge background, border.
    DrawShadow(pass, m_outerBox, m_shadow, static_cast<float>(m_border.m_cornerRadius));
    m_background.m_box = m_outerBox;
    m_background.m_cornerRadius = m_border.m_cornerRadius;
    m_background.Draw(pass);
    m_gaugeBackground.m_box = m_dialBox;
    // Corners of half the side round the square into a disc.
    m_gaugeBackground.m_cornerRadius =
        static_cast<uint32_t>(std::max(0.0f, (m_dialBox.right - m_dialBox.left) / 2));
    m_gaugeBackground.Draw(pass);
    m_border.m_box = m_outerBox;
    m_border.Draw(pass);

    // The axis has no link to the gauge and draws from these copies, so they must be set before
    // m_axis.Draw.
    m_axis.m_centerX = m_centerX;
    m_axis.m_centerY = m_centerY;
    m_axis.m_radius = m_radius;
    m_axis.Draw(pass);
    DrawGaugeTitle(pass, m_title, m_outerBox, m_titleBox, static_cast<float>(m_width),
                   static_cast<float>(m_height));
    // Needles are drawn last so they lie over the scale and the title.
    for (const auto& needle : m_needles)
        DrawNeedle(pass, *needle);
    return 1;
}
