// The geometry rules of dials, straight scales and radar plots, checked
// without drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph/scene/AxisTicks.h"
#include "graph/scene/GaugeGeometry.h"
#include "graph/scene/RadarGeometry.h"
#include "graph/scene/ScaleLabels.h"

namespace {

// DialNeedleAngle maps the range linearly from the to angle back to the from angle. With -45 to
// 225 over 0..100, the angle is 225 minus value/100 of 270 degrees: 25 gives 225 - 67.5 = 157.5,
// and 50 gives 90. Values past either end, such as 130 or -20, stop at that end's angle.
TEST(DialGeometry, NeedleAngleRunsFromTheToAngleBackToTheFromAngleAndClamps) {
    const ScaleRange range{0, 100};
    struct Case {
        double value;
        double degrees;
    };
    for (const Case& c : {Case{0, 225}, Case{50, 90}, Case{100, -45}, Case{130, -45},
                          Case{-20, 225}, Case{25, 157.5}}) {
        EXPECT_DOUBLE_EQ(DialNeedleAngle(-45, 225, range, c.value), c.degrees) << c.value;
    }
    // A range given upside down still clamps to its ends.
    EXPECT_DOUBLE_EQ(ClampToRange(-5, {10, 0}), 0);
    // NaN is not clamped to either end and stays NaN, so an unset value is never taken as the
    // minimum.
    EXPECT_TRUE(std::isnan(ClampToRange(NAN, range)));
}

// Ends that are equal get a default span rather than a zero-width range. A dial with (0, 0)
// becomes 0..10, and (3, 3) also ends at 10. A linear gauge with (7, 7) becomes 0..1. Ranges whose
// ends differ keep them.
TEST(DialGeometry, CollapsedRangesGetDefaultSpans) {
    EXPECT_EQ(DialRange(0, 0).min, 0);
    EXPECT_EQ(DialRange(0, 0).max, 10);
    EXPECT_EQ(DialRange(3, 3).max, 10);
    EXPECT_EQ(DialRange(-5, 5).min, -5);
    EXPECT_EQ(LinearGaugeRange(7, 7).min, 0);
    EXPECT_EQ(LinearGaugeRange(7, 7).max, 1);
    EXPECT_EQ(LinearGaugeRange(2, 9).max, 9);
}

// In the wide case the area is 239 wide and 139 high, so the square's side is 139. That gives a
// radius of 69.5 and a centre 30 + 69.5 = 99.5 on both axes. The tall square keeps the top edge at
// 300, and its centre lies one radius below it.
TEST(DialGeometry, SquareIsTakenFromTheLongerSide) {
    // Wider than high: the right edge comes in.
    DialSquare wide = SquareInside({30, 30, 269, 169});
    EXPECT_FLOAT_EQ(wide.box.right, 169);
    EXPECT_FLOAT_EQ(wide.box.bottom, 30);
    EXPECT_FLOAT_EQ(wide.radius, 69.5f);
    EXPECT_FLOAT_EQ(wide.centerX, 99.5f);
    EXPECT_FLOAT_EQ(wide.centerY, 99.5f);
    // Higher than wide: the bottom edge goes up.
    DialSquare tall = SquareInside({0, 10, 110, 300});
    EXPECT_FLOAT_EQ(tall.box.bottom, 200);
    EXPECT_FLOAT_EQ(tall.box.top, 300);
    EXPECT_FLOAT_EQ(tall.radius, 50);
    EXPECT_FLOAT_EQ(tall.centerY, 250);
}

// The plain needle is four points: tail, two side points at the centre, tip. With centre (100,
// 100), radius 80 and 90 degrees, the tail is at y 90 and the tip at 100 + 80 - 10 = 170.
TEST(DialGeometry, PlainNeedleReachesFromBehindTheCentreToShortOfTheRadius) {
    const auto shape = DialNeedleShape(100, 100, 80, 90);
    EXPECT_NEAR(shape[0].x, 100, 1e-4);
    EXPECT_NEAR(shape[0].y, 90, 1e-4);                          // tail 10 behind
    EXPECT_NEAR(shape[3].y, 170, 1e-4);                         // tip 10 short of the radius
    EXPECT_NEAR(std::fabs(shape[1].x - shape[2].x), 20, 1e-4);  // 20 wide at the centre
    EXPECT_NEAR(shape[1].y, 100, 1e-4);
}

// The default 7 major and 3 minor ticks give 6 gaps of 4, so 25 positions. Every fourth index (0,
// 4, ..., 24) is major, so 4 is major and 5 is minor.
TEST(ScaleTicks, HideFlagsAndMajorTickCount) {
    CD3DGTicks ticks;  // 7 major, 3 minor: 25 positions
    ComputeTickGeometry(ticks, 240);
    EXPECT_EQ(MajorTickCount(ticks), 7);
    EXPECT_TRUE(IsMajorTick(ticks, 4));
    EXPECT_FALSE(IsMajorTick(ticks, 5));
    ticks.m_hideFirst = 1;
    ticks.m_hideMinor = 1;
    // hideFirst hides index 0 and hideMinor hides minor index 1, while the last index stays shown
    // until hideLast is set.
    EXPECT_FALSE(TickShown(ticks, 0));
    EXPECT_FALSE(TickShown(ticks, 1));
    EXPECT_TRUE(TickShown(ticks, 24));
    ticks.m_hideLast = 1;
    EXPECT_FALSE(TickShown(ticks, 24));
    ticks.m_hide = 1;
    // m_hide hides every tick, majors included.
    EXPECT_FALSE(TickShown(ticks, 4));

    // The object is reset so the count checks start from the defaults rather than the hide flags
    // set above.
    ticks = CD3DGTicks();
    ticks.m_majorTicks = 1;
    ComputeTickGeometry(ticks, 240);
    EXPECT_EQ(MajorTickCount(ticks), 1);
    ticks.m_majorTicks = 0;
    ComputeTickGeometry(ticks, 240);
    EXPECT_EQ(MajorTickCount(ticks), 0);
    // A stylesheet asking for billions of ticks gets a bounded count.
    ticks.m_majorTicks = 4000000000u;
    ComputeTickGeometry(ticks, 240);
    // The count is capped so a huge stylesheet value cannot create millions of tick positions.
    EXPECT_LE(MajorTickCount(ticks), 1000000);
}

// The offset is 3 pixels off the arc, plus the tick size 5 when the ticks lie on the labels' side.
// Outside labels with outward ticks (1/1) get 8, and inside labels with outward ticks (32/1) get
// -3. Each outside anchor equals the inside anchor for the opposite angle, for example outside 45
// and inside 225.
TEST(DialGeometry, LabelsStandOutsideInsideOrAlongTheArc) {
    struct Case {
        uint32_t labelsSide, ticksSide;
        double degrees;
        float offset, angle;
        uint32_t anchor;
    };
    const Case cases[] = {
        // Along the arc: upright at the top, bottom centre 3 pixels out.
        {2, 32, 90, 3, 0, 36},
        {2, 32, 0, 3, -90, 36},
        {160, 32, 90, -8, 0, 5},  // tangent and bottom: hangs inside
        // Outside: the corner facing the arc on the point.
        {1, 32, 45, 3, 0, 34},
        {1, 1, 45, 8, 0, 34},
        {1, 32, -45, 3, 0, 3},
        {1, 32, 135, 3, 0, 40},
        {1, 32, 225, 3, 0, 9},
        {1, 32, 0, 3, 0, 18},
        {1, 32, 90, 3, 0, 36},
        {1, 32, 180, 3, 0, 24},
        {1, 32, 270, 3, 0, 5},
        // Inside.
        {32, 32, 45, -8, 0, 9},
        {32, 1, 45, -3, 0, 9},
        {32, 32, -45, -8, 0, 40},
        {32, 32, 135, -8, 0, 3},
        {32, 32, 225, -8, 0, 34},
        {32, 32, 0, -8, 0, 24},
        {32, 32, 90, -8, 0, 5},
        {32, 32, 180, -8, 0, 18},
        {32, 32, 270, -8, 0, 36},
    };
    for (const Case& c : cases) {
        const LabelPlacement placement =
            DialLabelPlacement(c.labelsSide, c.ticksSide, 5, c.degrees);
        const std::string where = std::to_string(c.labelsSide) + "/" + std::to_string(c.ticksSide) +
                                  " at " + std::to_string(c.degrees);
        EXPECT_FLOAT_EQ(placement.offset, c.offset) << where;
        EXPECT_FLOAT_EQ(placement.angle, c.angle) << where;
        EXPECT_EQ(placement.anchor, c.anchor) << where;
    }
}

TEST(LinearScaleGeometry, LineStandsByTheSideFlags) {
    // Vertical lines run 170 - 30 = 140 long and horizontal ones 240 - 40 = 200. Side 2 puts the
    // line at the near edge (40 or 30). Sides 4 and 16 put it midway (140, 100). Sides 8 and 1 put
    // it at the far edge (240, 170).
    const D3DGBox area{30, 40, 240, 170};
    struct Case {
        bool vertical;
        uint32_t side;
        float x, y, length;
    };
    for (const Case& c : {Case{true, 2, 40, 30, 140}, Case{true, 4, 140, 30, 140},
                          Case{true, 8, 240, 30, 140}, Case{false, 2, 40, 30, 200},
                          Case{false, 16, 40, 100, 200}, Case{false, 1, 40, 170, 200}}) {
        const LinearScaleLine line = PlaceLinearScale(area, c.vertical, c.side);
        EXPECT_FLOAT_EQ(line.originX, c.x) << c.vertical << " " << c.side;
        EXPECT_FLOAT_EQ(line.originY, c.y) << c.vertical << " " << c.side;
        EXPECT_FLOAT_EQ(line.length, c.length) << c.vertical << " " << c.side;
    }
}

TEST(LinearScaleGeometry, TicksAndNeedlesTakeTheirSide) {
    // Horizontal frame: positive is above a horizontal scale, left of a
    // vertical one.
    EXPECT_FLOAT_EQ(LinearTickSpan(false, 32, 5).from, -5);
    EXPECT_FLOAT_EQ(LinearTickSpan(false, 1, 5).to, 5);
    EXPECT_FLOAT_EQ(LinearTickSpan(true, 1, 5).from, -5);  // 1 means nothing vertically
    EXPECT_FLOAT_EQ(LinearTickSpan(true, 2, 5).to, 5);
    EXPECT_FLOAT_EQ(LinearTickSpan(true, 20, 6).from, -3);

    // The needle starts the gap 4 away from the line and runs its length 10: 4..14 on side 2,
    // mirrored to -14..-4 on side 32. Side 0 centres it as -5..5 and ignores the gap.
    TickSpan needle = LinearNeedleSpan(2, 4, 10);
    EXPECT_FLOAT_EQ(needle.from, 4);
    EXPECT_FLOAT_EQ(needle.to, 14);
    needle = LinearNeedleSpan(32, 4, 10);
    EXPECT_FLOAT_EQ(needle.from, -14);
    EXPECT_FLOAT_EQ(needle.to, -4);
    needle = LinearNeedleSpan(0, 4, 10);
    EXPECT_FLOAT_EQ(needle.from, -5);
    EXPECT_FLOAT_EQ(needle.to, 5);
}

TEST(LinearScaleGeometry, LabelDistanceFollowsTheTicksSide) {
    struct Case {
        bool vertical;
        uint32_t labelsSide;
        float labelsAngle;
        uint32_t ticksSide;
        float offset, angle;
        uint32_t anchor;
    };
    // As on dials, the base offset is 3 and grows by the tick size 5 when ticks share the labels'
    // side. Ticks straddling the line (side 20) add half of it, giving 5.5. A vertical scale
    // always sets the angle to -90, whatever labelsAngle asks for.
    const Case cases[] = {
        // Horizontal, labels below: top centre hangs 8 below with the ticks
        // down, 3 with the ticks up.
        {false, 2, 0, 32, -8, 0, 5},
        {false, 2, 0, 1, -3, 0, 5},
        {false, 2, 0, 20, -5.5f, 0, 5},
        {false, 2, 0, 2, 0, 0, 5},
        {false, 2, 30, 32, -8, 30, 24},
        // Horizontal, labels above.
        {false, 1, 0, 1, 8, 0, 36},
        {false, 1, 0, 32, 3, 0, 36},
        {false, 1, 45, 32, 3, 45, 18},
        // Vertical: upright whatever the angle; left by default.
        {true, 2, 30, 32, 0, -90, 24},
        {true, 2, 0, 2, 8, -90, 24},
        {true, 2, 0, 8, 3, -90, 24},
        {true, 8, 0, 8, -8, -90, 18},
        {true, 8, 0, 2, -3, -90, 18},
        {true, 8, 0, 20, -5.5f, -90, 18},
    };
    for (const Case& c : cases) {
        const LabelPlacement placement =
            LinearLabelPlacement(c.vertical, c.labelsSide, c.labelsAngle, c.ticksSide, 5);
        const std::string where = std::string(c.vertical ? "vertical " : "horizontal ") +
                                  std::to_string(c.labelsSide) + "/" + std::to_string(c.ticksSide);
        EXPECT_FLOAT_EQ(placement.offset, c.offset) << where;
        EXPECT_FLOAT_EQ(placement.angle, c.angle) << where;
        EXPECT_EQ(placement.anchor, c.anchor) << where;
    }
}

TEST(RadarGeometry, SixteenSectorsStartEastAndTurnCounterClockwise) {
    // The sector angle is index × 360 / count, so sector 4 of 16 is 90 degrees. PointOnSpoke adds
    // the sine to y, so 90 degrees at 50 lands at (100, 150).
    EXPECT_DOUBLE_EQ(SectorAngle(0, 16), 0);
    EXPECT_DOUBLE_EQ(SectorAngle(4, 16), 90);
    EXPECT_DOUBLE_EQ(SectorAngle(12, 16), 270);
    const RenderPoint north = PointOnSpoke(100, 100, SectorAngle(4, 16), 50);
    EXPECT_NEAR(north.x, 100, 1e-4);
    EXPECT_NEAR(north.y, 150, 1e-4);
    const RenderPoint east = PointOnSpoke(100, 100, SectorAngle(0, 16), 50);
    EXPECT_NEAR(east.x, 150, 1e-4);
    EXPECT_EQ(SectorAngle(3, 0), 0);  // no sectors: no division by zero
}

TEST(RadarGeometry, SectorTitlesFaceAwayFromTheDial) {
    struct Case {
        double degrees;
        uint32_t anchor;
    };
    // The anchor is chosen by band: 0 to 67.5 and 292.5 to 337.5 share one anchor, 112.5 to 247.5
    // another. Exactly 90 and 270 each get their own.
    for (const Case& c :
         {Case{0, 18}, Case{22.5, 18}, Case{67.5, 18}, Case{90, 36}, Case{112.5, 24}, Case{180, 24},
          Case{247.5, 24}, Case{270, 5}, Case{292.5, 18}, Case{337.5, 18}}) {
        EXPECT_EQ(SectorTitleAnchor(c.degrees), c.anchor) << c.degrees;
    }
    EXPECT_EQ(RadarLabelAnchor(0), 5u);
    EXPECT_EQ(RadarLabelAnchor(30), 24u);
}

TEST(ScaleLabelChoice, IntervalHideFlagsAndFixedTexts) {
    CD3DGLabels labels;
    labels.m_numberWidth = 5;
    labels.m_numberPrecision = 1;
    // Width 5 with precision 1 pads 3.14159 to "  3.1".
    EXPECT_EQ(ScaleLabelText(labels, 2, 5, 3.14159), std::string("  3.1"));
    // With interval 2 only every second index gets a label, so index 1 is skipped and 4 is kept.
    labels.m_interval = 2;
    EXPECT_FALSE(ScaleLabelText(labels, 1, 5, 1).has_value());
    EXPECT_TRUE(ScaleLabelText(labels, 4, 5, 1).has_value());
    // The hide flags drop index 0 and index count - 1 = 4.
    labels.m_hideFirst = 1;
    labels.m_hideLast = 1;
    EXPECT_FALSE(ScaleLabelText(labels, 0, 5, 1).has_value());
    EXPECT_FALSE(ScaleLabelText(labels, 4, 5, 1).has_value());
    labels = CD3DGLabels();
    labels.m_fixedLabels = {"N", "E", "S"};
    EXPECT_EQ(ScaleLabelText(labels, 1, 5, 99), std::string("E"));
    // An index past the fixed list still yields a label, but an empty one rather than none.
    EXPECT_EQ(ScaleLabelText(labels, 4, 5, 99), std::string());  // past the list
    // Interval 0 yields no label at all.
    labels.m_interval = 0;
    EXPECT_FALSE(ScaleLabelText(labels, 0, 5, 1).has_value());
    labels = CD3DGLabels();
    // A formatter replaces the numeric formatting, so 7 becomes "v7".
    const D3DGLabelFormatter formatter = [](double v, const std::string&) {
        return "v" + std::to_string(static_cast<int>(v));
    };
    EXPECT_EQ(ScaleLabelText(labels, 0, 5, 7, formatter), std::string("v7"));
}

}  // namespace
