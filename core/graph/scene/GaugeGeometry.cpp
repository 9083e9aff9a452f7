/*
 * Computes gauge geometry as pure functions: the dial square inside a plotting area, scale ranges
 * and clamping, needle angles and shapes, which ticks show, and where ticks, labels and needles
 * sit relative to a dial arc or a straight scale line. Side settings are flag numbers, tested
 * either for equality or by single bits.
 */
#include "graph/scene/GaugeGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

}  // namespace

// The top-left corner stays put: an area 300 wide and 200 high becomes a square of side 200 with
// radius 100, its centre 100 right of the left edge and 100 above the bottom.
DialSquare SquareInside(const D3DGBox& area) {
    DialSquare dial;
    dial.box = area;
    const float width = area.right - area.left;
    const float height = area.top - area.bottom;
    if (width > height)
        dial.box.right = area.left + height;
    else
        dial.box.bottom = area.top - width;
    const float side = std::min(width, height);
    dial.centerX = dial.box.left + side / 2;
    dial.centerY = dial.box.bottom + side / 2;
    dial.radius = side / 2;
    return dial;
}

ScaleRange DialRange(double min, double max) {
    if (min == max)
        return {0, 10};
    return {min, max};
}

ScaleRange LinearGaugeRange(double min, double max) {
    if (min == max)
        return {0, 1};
    return {min, max};
}

// Works with the ends in either order; NaN fails both comparisons and comes back unchanged.
double ClampToRange(double value, const ScaleRange& range) {
    const double low = std::min(range.min, range.max);
    const double high = std::max(range.min, range.max);
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

double DialNeedleAngle(float fromAngle, float toAngle, const ScaleRange& range, double value) {
    const double clamped = ClampToRange(value, range);
    const double sweep = std::fabs(static_cast<double>(fromAngle) - toAngle);
    // Example: from 0, to 180, range 0 to 100 and value 25 give 180 - 1.8 * 25 = 135 degrees.
    return toAngle - sweep / (range.max - range.min) * std::fabs(clamped - range.min);
}

std::array<RenderPoint, 4> DialNeedleShape(float centerX, float centerY, float radius,
                                           double degrees) {
    const double c = std::cos(degrees * kDegree);
    const double s = std::sin(degrees * kDegree);
    // Along the needle (u) and across it (v), turned onto the angle.
    auto at = [&](double u, double v) {
        return RenderPoint{static_cast<float>(centerX + u * c - v * s),
                           static_cast<float>(centerY + u * s + v * c)};
    };
    // At 0 degrees, with centre (0, 0) and radius 100, the corners are (-10, 0), (0, 10), (0, -10)
    // and (90, 0).
    return {at(-10, 0), at(0, 10), at(0, -10), at(radius - 10, 0)};
}

// The last position is m_positionCount - 1, so hideLast depends on the computed tick geometry.
bool TickShown(const CD3DGTicks& ticks, int t) {
    if (ticks.m_hide)
        return false;
    if (ticks.m_hideFirst && t == 0)
        return false;
    if (ticks.m_hideLast && t == ticks.m_positionCount - 1)
        return false;
    if (ticks.m_hideMinor && !IsMajorTick(ticks, t))
        return false;
    return true;
}

TickSpan DialTickSpan(uint32_t ticksSide, float size) {
    if (ticksSide == 20)
        return {-size / 2, size / 2};
    if (ticksSide == 1)
        return {0, size};
    return {-size, 0};
}

LabelPlacement DialLabelPlacement(uint32_t labelsSide, uint32_t ticksSide, uint32_t majorSize,
                                  double degrees) {
    LabelPlacement placement;
    const float major = static_cast<float>(majorSize);
    // Labels start 3 pixels outside the arc, plus the major tick length when ticks side has bit 1;
    // labels side bit 32 puts them 3 pixels inside instead, less the tick length for ticks side
    // bit 32. Example: labels outside, ticks side 1 and major 10 give offset 13.
    placement.offset = 3;
    if (ticksSide & 1)
        placement.offset += major;
    if (labelsSide & 32) {
        placement.offset = -3;
        if (ticksSide & 32)
            placement.offset -= major;
    }
    // Scaled by 100 and truncated, so near an axis the small component becomes 0: at 89.5 degrees
    // c is 0 and s is 99, which picks the north anchor.
    const int c = static_cast<int>(std::cos(degrees * kDegree) * 100);
    const int s = static_cast<int>(std::sin(degrees * kDegree) * 100);
    // Anchor tables for labels outside (1) and inside (32) the dial: the
    // corner or edge middle of the text that faces the arc lies on the point.
    auto pick = [&](uint32_t pp, uint32_t pm, uint32_t mp, uint32_t mm, uint32_t east,
                    uint32_t north, uint32_t west, uint32_t south) -> uint32_t {
        if (c > 0 && s > 0)
            return pp;
        if (c > 0 && s < 0)
            return pm;
        if (c < 0 && s > 0)
            return mp;
        if (c < 0 && s < 0)
            return mm;
        if (c >= 99)
            return east;
        if (s >= 99)
            return north;
        if (c <= -99)
            return west;
        if (s <= -99)
            return south;
        return 20;
    };
    // The inside table is the outside one with each direction swapped for its opposite.
    if (labelsSide == 1) {
        placement.anchor = pick(34, 3, 40, 9, 18, 36, 24, 5);
    } else if (labelsSide == 32) {
        placement.anchor = pick(9, 40, 3, 34, 24, 5, 18, 36);
    } else {
        // Along the arc: upright at the top of the dial, turned with it.
        placement.angle = static_cast<float>(degrees - 90);
        placement.anchor = labelsSide == 160 ? 5 : 36;
    }
    return placement;
}

// A vertical scale stands in the middle for bit 4, else at the right for bit 8, else at the left;
// a horizontal one in the middle for 16, else at the top for 1, else at the bottom.
LinearScaleLine PlaceLinearScale(const D3DGBox& area, bool vertical, uint32_t side) {
    LinearScaleLine line;
    if (vertical) {
        line.originY = area.bottom;
        line.length = area.top - area.bottom;
        if (side & 4)
            line.originX = (area.left + area.right) / 2;
        else if (side & 8)
            line.originX = area.right;
        else
            line.originX = area.left;
    } else {
        line.originX = area.left;
        line.length = area.right - area.left;
        if (side & 16)
            line.originY = (area.bottom + area.top) / 2;
        else if (side & 1)
            line.originY = area.top;
        else
            line.originY = area.bottom;
    }
    return line;
}

TickSpan LinearTickSpan(bool vertical, uint32_t ticksSide, float size) {
    if (ticksSide == 20)
        return {-size / 2, size / 2};
    // The upper side of the horizontal frame is the left of a vertical scale.
    if ((!vertical && ticksSide == 1) || (vertical && ticksSide == 2))
        return {0, size};
    return {-size, 0};
}

// Sides 1 and 2 put the needle on the positive side, starting axisDelta from the line; 8 and 32
// mirror that; any other side centres it on the line.
TickSpan LinearNeedleSpan(uint32_t needleSide, float axisDelta, float thickness) {
    if (needleSide == 1 || needleSide == 2)
        return {axisDelta, axisDelta + thickness};
    if (needleSide == 8 || needleSide == 32)
        return {-axisDelta - thickness, -axisDelta};
    return {-thickness / 2, thickness / 2};
}

LabelPlacement LinearLabelPlacement(bool vertical, uint32_t labelsSide, float labelsAngle,
                                    uint32_t ticksSide, uint32_t majorSize) {
    const float major = static_cast<float>(majorSize);
    LabelPlacement placement;
    // The ticks' side that puts them on the labels' side, and the opposite.
    uint32_t sameSide = 0;
    uint32_t otherSide = 0;
    bool upper = false;  // labels above a horizontal scale / left of a vertical one
    if (vertical) {
        upper = labelsSide != 8;
        placement.anchor = upper ? 24 : 18;
        placement.angle = -90;
        sameSide = upper ? 2 : 8;
        otherSide = upper ? 8 : 2;
    } else {
        upper = labelsSide == 1;
        if (upper)
            placement.anchor = labelsAngle == 0 ? 36 : 18;
        else
            placement.anchor = labelsAngle == 0 ? 5 : 24;
        placement.angle = labelsAngle;
        sameSide = upper ? 1 : 32;
        otherSide = upper ? 32 : 1;
    }
    // k is the gap between the line and the labels: 3 + major with ticks on the labels' side, 3
    // opposite, 3 + major / 2 straddling, otherwise 0. Example: major 10, ticks side 20 and labels
    // below give offset -8.
    float k = 0;
    if (ticksSide == sameSide)
        k = 3 + major;
    else if (ticksSide == otherSide)
        k = 3;
    else if (ticksSide == 20)
        k = 3 + major / 2;
    placement.offset = upper ? k : -k;
    return placement;
}
