#include "graph/scene/LinearGauge.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "graph/raster/RenderPass.h"
#include "graph/scene/AxisTicks.h"
#include "graph/scene/ElementLayout.h"
#include "graph/scene/GaugeTitle.h"
#include "graph/scene/ScaleLabels.h"
#include "graph/scene/Shadow.h"

namespace {

// Width along the scale of a needle that is not a filled bar.
constexpr float kMarkerWidth = 2;

// (x, y) of the scale's horizontal frame in image space: a vertical scale's
// frame is turned by 90 degrees counter-clockwise about its origin.
RenderPoint FrameToImage(bool vertical, float originX, float originY, float x, float y) {
    if (!vertical)
        return {x, y};
    return {originX - (y - originY), originY + (x - originX)};
}

}  // namespace

void CD3DGLinearGaugeAxis::Place(const D3DGBox& area, bool vertical) {
    m_vertical = vertical;
    const LinearScaleLine line = PlaceLinearScale(area, vertical, m_side);
    m_originX = line.originX;
    m_originY = line.originY;
    m_length = line.length;
    const ScaleRange range = Range();
    m_scaleFactor = m_length / (range.max - range.min);
}

double CD3DGLinearGaugeAxis::Position(double value) const {
    const ScaleRange range = Range();
    return m_originX + (ClampToRange(value, range) - range.min) * m_scaleFactor;
}

void CD3DGLinearGaugeAxis::DrawTicks(CRenderPass& pass) {
    std::vector<RenderPoint> marks;
    for (int t = 0; t < m_ticks.m_positionCount; ++t) {
        if (!TickShown(m_ticks, t))
            continue;
        const float x = m_originX + static_cast<float>(t) * m_ticks.m_minorStep;
        const float size =
            static_cast<float>(IsMajorTick(m_ticks, t) ? m_ticks.m_majorSize : m_ticks.m_minorSize);
        const TickSpan span = LinearTickSpan(m_vertical, m_ticks.m_side, size);
        marks.push_back({x, m_originY + span.from});
        marks.push_back({x, m_originY + span.to});
    }
    pass.LineList(marks, m_thickness, m_color, false);
}

void CD3DGLinearGaugeAxis::DrawLabels(CRenderPass& pass) {
    UseLabelFont(m_labels);
    CD3DGText& label = m_labels.m_text;
    const LabelPlacement placement = LinearLabelPlacement(
        m_vertical, m_labels.m_side, m_labels.m_angle, m_ticks.m_side, m_ticks.m_majorSize);
    const int count = MajorTickCount(m_ticks);
    const ScaleRange range = Range();
    for (int i = 0; i < count; ++i) {
        const float along = static_cast<float>(i) * m_ticks.m_majorStep;
        // minimum + i x major step / scale factor, written so that a scale
        // without length (a plotting area squeezed to nothing) still labels
        // its ends instead of dividing zero by zero.
        const double value =
            count > 1 ? range.min + (range.max - range.min) * i / (count - 1) : range.min;
        const std::optional<std::string> text = ScaleLabelText(m_labels, i, count, value);
        if (!text)
            continue;
        label.m_text = *text;
        label.m_angle = placement.angle;
        label.DrawAt(pass, m_originX + along, m_originY + placement.offset, placement.anchor);
    }
}

void CD3DGLinearGaugeAxis::DrawTitle(CRenderPass& pass) {
    // Line breaks first: the band is as high as all the title's lines.
    ExpandTextEscapes(m_title.m_text);
    const TextSize size = pass.MeasureText(m_title.m_text, MakeFontStyle(m_title.m_font));
    const float height = static_cast<float>(size.height);
    // Title side 1 or 2: above a horizontal scale, left of a vertical one.
    const bool upper = m_titleSide == 1 || m_titleSide == 2;
    D3DGBox box;
    box.left = m_originX;
    box.right = m_originX + m_length;
    if (upper) {
        box.bottom = m_originY + m_titleMargin;
        box.top = box.bottom + height;
    } else {
        box.top = m_originY - m_titleMargin;
        box.bottom = box.top - height;
    }
    m_title.m_box = box;
    m_title.m_anchor = kAnchorBox;
    m_title.Draw(pass);
}

int CD3DGLinearGaugeAxis::Draw(CRenderPass& pass) {
    std::optional<CRenderPass::CRotation> turn;
    if (m_vertical)
        turn.emplace(pass, 90.0, m_originX, m_originY);
    const RenderPoint line[] = {{m_originX, m_originY}, {m_originX + m_length, m_originY}};
    pass.LineList(line, m_thickness, m_color, false);
    ComputeTickGeometry(m_ticks, m_length);
    if (!m_ticks.m_hide)
        DrawTicks(pass);
    if (!m_labels.m_hide)
        DrawLabels(pass);
    if (!m_title.m_text.empty())
        DrawTitle(pass);
    return 1;
}

void CD3DGLinearGauge::Layout(int imageHeight) {
    PlaceElement(*this, imageHeight);
    // The graph background is kept up to date with the plotting area, but a
    // bar gauge does not draw it: its needles and scale stand on the
    // element's own background.
    m_graphBackground.m_box = m_plotBox;
    const float radius = std::trunc((m_plotBox.right - m_plotBox.left) / 2 - 10);
    m_graphBackground.m_cornerRadius = static_cast<uint32_t>(std::max(0.0f, radius));
}

void CD3DGLinearGauge::DrawNeedle(CRenderPass& pass, const CD3DGGaugeIndex& needle) const {
    // A value that is not a number (no data yet) has no place on the scale.
    if (std::isnan(needle.m_value))
        return;
    const bool vertical = m_axis.IsVertical();
    const float originX = m_axis.m_originX;
    const float originY = m_axis.m_originY;
    const float at = static_cast<float>(m_axis.Position(needle.m_value));
    const TickSpan span = LinearNeedleSpan(needle.m_side, static_cast<float>(needle.m_axisDelta),
                                           static_cast<float>(needle.m_thickness));
    if (!needle.m_texture.empty()) {
        const RenderPoint centre =
            FrameToImage(vertical, originX, originY, at, originY + (span.from + span.to) / 2);
        pass.RotatedTexture(needle.m_texture, vertical ? -90.0f : 0.0f, centre.x, centre.y, 0.5f,
                            0.5f);
        return;
    }
    std::optional<CRenderPass::CRotation> turn;
    if (vertical)
        turn.emplace(pass, 90.0, originX, originY);
    D3DGBox box{originY + span.from, 0, 0, originY + span.to};
    if (needle.m_filled) {
        // color1 at the end the bar grows from, color2 at the value.
        if (needle.m_reverse) {
            box.left = at;
            box.right = originX + m_axis.m_length;
            pass.GradientRect(needle.m_color2, needle.m_color1, 0, box);
        } else {
            box.left = originX;
            box.right = at;
            pass.GradientRect(needle.m_color1, needle.m_color2, 0, box);
        }
    } else {
        box.left = at - kMarkerWidth / 2;
        box.right = at + kMarkerWidth / 2;
        pass.FillRoundRect(box, needle.m_color1, 0);
    }
}

int CD3DGLinearGauge::Draw(CRenderPass& pass) {
    Layout(pass.ImageHeight());
    DrawElementBase(pass, m_outerBox, m_shadow, m_background, nullptr, m_plotBox, m_border);
    m_axis.Place(m_plotBox, IsVertical());
    for (const auto& needle : m_needles)
        DrawNeedle(pass, *needle);
    m_axis.Draw(pass);
    DrawGaugeTitle(pass, m_title, m_outerBox, m_titleBox, static_cast<float>(m_width),
                   static_cast<float>(m_height));
    return 1;
}
