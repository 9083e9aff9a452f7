// Geometry of dials and straight gauge scales: the square a dial lives in,
// scale ranges, where ticks, labels and needles go. Pure functions of the
// settings, kept apart from the drawing so that each rule can be checked on
// its own.
#pragma once

#include <array>
#include <cstdint>

#include "graph/raster/RenderPass.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/Ticks.h"

// The square inside a plotting area that a dial or a radar plot uses: the
// longer side is shortened (right edge moved in, or bottom edge moved up).
struct DialSquare {
    D3DGBox box;
    float centerX = 0;
    float centerY = 0;
    float radius = 0;
};
DialSquare SquareInside(const D3DGBox& area);

// Stores the dial square inside an element's plotting area: its box, centre
// and radius.
template <typename Element>
void PlaceDial(Element& element) {
    const DialSquare dial = SquareInside(element.m_plotBox);
    element.m_dialBox = dial.box;
    element.m_centerX = dial.centerX;
    element.m_centerY = dial.centerY;
    element.m_radius = dial.radius;
}

struct ScaleRange {
    double min = 0;
    double max = 0;
};
// A dial whose ends are equal runs from 0 to 10.
ScaleRange DialRange(double min, double max);
// A straight scale whose ends are equal runs from 0 to 1.
ScaleRange LinearGaugeRange(double min, double max);
// `value` brought inside the range; NaN stays NaN.
double ClampToRange(double value, const ScaleRange& range);

// Angle in degrees of a dial needle: the minimum lies at the to angle, the
// maximum |from - to| degrees clockwise of it. The value is clamped first.
double DialNeedleAngle(float fromAngle, float toAngle, const ScaleRange& range, double value);
// The four corners of a plain dial needle at `degrees` about the centre, in
// strip order: tail (10 pixels behind the centre), one side, the other side
// (10 pixels either side of the centre), tip (10 pixels short of the radius).
std::array<RenderPoint, 4> DialNeedleShape(float centerX, float centerY, float radius,
                                           double degrees);

// Whether tick position `t` of the ticks' computed geometry is a major tick,
// and whether the hide flags let it be drawn.
inline bool IsMajorTick(const CD3DGTicks& ticks, int t) {
    return ticks.m_minorPerMajor <= 1 || t % ticks.m_minorPerMajor == 0;
}
bool TickShown(const CD3DGTicks& ticks, int t);

// A scale label: a single-point text box at distance `offset` from the scale
// line (a dial: radial distance from the arc, outward positive; a straight
// scale: across the line, positive towards its upper side in the scale's
// horizontal frame), turned by `angle`, with the anchor flags naming which
// point of the text lies on the box.
struct LabelPlacement {
    float offset = 0;
    float angle = 0;
    uint32_t anchor = 20;
};

// Radial extent of a dial tick of `size` pixels relative to the radius:
// inward by default, outward for side 1, straddling the arc for side 20.
struct TickSpan {
    float from = 0;
    float to = 0;
};
TickSpan DialTickSpan(uint32_t ticksSide, float size);
// Label of a dial at `degrees` along the arc.
LabelPlacement DialLabelPlacement(uint32_t labelsSide, uint32_t ticksSide, uint32_t majorSize,
                                  double degrees);

// Where a straight scale's line stands in the plotting area; it runs along
// +x from the origin when horizontal, along +y when vertical.
struct LinearScaleLine {
    float originX = 0;
    float originY = 0;
    float length = 0;
};
LinearScaleLine PlaceLinearScale(const D3DGBox& area, bool vertical, uint32_t side);
// Extent across the line (in the horizontal frame, positive up) of a tick of
// `size` pixels: below a horizontal scale and right of a vertical one unless
// the side says otherwise; side 20 straddles the line.
TickSpan LinearTickSpan(bool vertical, uint32_t ticksSide, float size);
// Extent across the line of a needle (horizontal frame, positive up).
TickSpan LinearNeedleSpan(uint32_t needleSide, float axisDelta, float thickness);
// Label of a straight scale in its horizontal frame (a vertical scale is
// drawn turned by 90 degrees; its labels get the angle -90 so they read
// upright).
LabelPlacement LinearLabelPlacement(bool vertical, uint32_t labelsSide, float labelsAngle,
                                    uint32_t ticksSide, uint32_t majorSize);
