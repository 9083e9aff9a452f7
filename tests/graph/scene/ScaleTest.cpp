// The pure rules under the drawing: automatic scale steps, numeric labels,
// element layout, tick geometry, label choice, shadow layers, bar colours.
#include <gtest/gtest.h>

#include <cmath>

#include "graph/scene/AxisScale.h"
#include "graph/scene/AxisTicks.h"
#include "graph/scene/BarGraph.h"
#include "graph/scene/ElementLayout.h"
#include "graph/scene/NumericLabel.h"
#include "graph/scene/Shadow.h"

namespace {

TEST(AutoScale, RawStepsRoundUpToOneTwoOrFiveTimesAPowerOfTen) {
    const struct {
        double raw, step;
    } cases[] = {
        {2.94, 5}, {0.294, 0.5}, {1.0, 1}, {1.01, 2},       {0.2, 0.2}, {0.2000000000000001, 0.2},
        {3.0, 5},  {7.5, 10},    {12, 20}, {0.0042, 0.005}, {150, 200}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NiceStep(c.raw), c.step) << c.raw;
    // Nothing usable gives 1 instead of a NaN step.
    EXPECT_EQ(NiceStep(0), 1);
    EXPECT_EQ(NiceStep(-3), 1);
    EXPECT_EQ(NiceStep(NAN), 1);
}

TEST(AutoScale, ScaleCoversTheDataInWholeSteps) {
    // 200 pixels, labels 14 high on a vertical axis: room 42, 5 labels.
    EXPECT_EQ(LabelRoom(true, 30, 14), 42);
    AutoScale scale = ComputeAutoScale(3.2, 17.9, 200, 42);
    EXPECT_DOUBLE_EQ(scale.step, 5);
    EXPECT_DOUBLE_EQ(scale.minimum, 0);
    EXPECT_DOUBLE_EQ(scale.maximum, 20);
    EXPECT_EQ(scale.majorTicks, 5u);

    // Horizontal room is two label widths (plus 2 each); 30 when nothing
    // was measured.
    EXPECT_EQ(LabelRoom(false, 20, 14), 44);
    EXPECT_EQ(LabelRoom(true, 0, 0), 30);
    EXPECT_EQ(LabelRoom(false, -2, 0), 30);

    // Negative data: the minimum goes down to a whole step.
    scale = ComputeAutoScale(-7.3, 2.1, 100, 30);
    EXPECT_DOUBLE_EQ(scale.step, 5);
    EXPECT_DOUBLE_EQ(scale.minimum, -10);
    EXPECT_DOUBLE_EQ(scale.maximum, 5);
    EXPECT_EQ(scale.majorTicks, 4u);

    // Data on a step boundary stays there, with no extra step.
    scale = ComputeAutoScale(0, 10, 100, 30);
    EXPECT_DOUBLE_EQ(scale.step, 5);
    EXPECT_DOUBLE_EQ(scale.maximum, 10);

    // A tiny axis with a huge range: at most 100 steps, at most 30 ticks.
    scale = ComputeAutoScale(0, 1, -1e6, 30);  // no label fits: step of half the range
    EXPECT_DOUBLE_EQ(scale.step, 0.5);
    scale = ComputeAutoScale(0.5, 1e9, 1e9, 0.5);
    EXPECT_LE(scale.steps, kMaxScaleSteps);
    EXPECT_EQ(scale.majorTicks, 30u);
}

TEST(AutoScale, CollapsedRangesAreWidened) {
    const struct {
        double value, minimum, maximum;
    } cases[] = {{10, 9, 11}, {-10, -11, -9}, {0, 0, 1}};
    for (const auto& c : cases) {
        double minimum = c.value;
        double maximum = c.value;
        WidenCollapsedRange(minimum, maximum);
        EXPECT_DOUBLE_EQ(minimum, c.minimum) << c.value;
        EXPECT_DOUBLE_EQ(maximum, c.maximum) << c.value;
    }
    double minimum = 2;
    double maximum = 3;
    WidenCollapsedRange(minimum, maximum);
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 3);
}

TEST(NumericLabels, FixedPointPaddedToTheWidth) {
    const struct {
        double value;
        int width, precision;
        const char* text;
    } cases[] = {
        {3.14159, 6, 1, "   3.1"}, {3.14159, 0, 0, "3"},   {-2.5, 6, 2, " -2.50"},
        {1234.5, 2, 1, "1234.5"},  {-0.0001, 0, 1, "0.0"}, {-0.4, 0, 0, "0"},
        {20, 4, 0, "  20"},        {-1e-17, 3, 0, "  0"},  {-7, 0, 0, "-7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumericLabel(c.value, c.width, c.precision), c.text) << c.value;
    // Out-of-range widths are bounded instead of making huge texts.
    EXPECT_EQ(FormatNumericLabel(1, -5, -2), "1");
    EXPECT_LE(FormatNumericLabel(1, 1 << 30, 0).size(), 1000u);
}

TEST(ElementLayout, BoxesFromTheTopLeftPlacement) {
    // 50 x 30 at (10, 20) in an image 100 high.
    const ElementLayout layout = LayOutElement(100, 10, 20, 50, 30, ElementMargins{4, 5, 6, 7});
    EXPECT_EQ(layout.outer.left, 10);
    EXPECT_EQ(layout.outer.right, 59);
    EXPECT_EQ(layout.outer.top, 79);
    EXPECT_EQ(layout.outer.bottom, 50);
    EXPECT_EQ(layout.plot.left, 15);
    EXPECT_EQ(layout.plot.right, 53);
    EXPECT_EQ(layout.plot.bottom, 54);
    EXPECT_EQ(layout.plot.top, 72);
    // The title band: above the plotting area, across the whole width.
    EXPECT_EQ(layout.title.bottom, 72);
    EXPECT_EQ(layout.title.top, 79);
    EXPECT_EQ(layout.title.left, 10);
    EXPECT_EQ(layout.title.right, 59);
}

TEST(TickGeometry, StepsAndPositionsFromTheCounts) {
    const struct {
        uint32_t major, minor;
        float length;
        float majorStep, minorStep;
        int positions;
    } cases[] = {
        {7, 3, 300, 50, 12.5f, 25}, {5, 1, 200, 50, 25, 9}, {11, 0, 400, 40, 40, 11},
        {1, 3, 80, 80, 20, 1},      {0, 3, 80, 80, 20, 0},  {2, 0, 10, 10, 10, 2},
    };
    for (const auto& c : cases) {
        CD3DGTicks ticks;
        ticks.m_majorTicks = c.major;
        ticks.m_minorTicks = c.minor;
        ComputeTickGeometry(ticks, c.length);
        EXPECT_FLOAT_EQ(ticks.m_majorStep, c.majorStep) << c.major;
        EXPECT_FLOAT_EQ(ticks.m_minorStep, c.minorStep) << c.major;
        EXPECT_EQ(ticks.m_positionCount, c.positions) << c.major;
    }
    // Counts that would overflow stay bounded.
    CD3DGTicks huge;
    huge.m_majorTicks = 0xFFFFFFFF;
    huge.m_minorTicks = 0xFFFFFFFF;
    ComputeTickGeometry(huge, 100);
    EXPECT_GT(huge.m_positionCount, 0);
    EXPECT_LE(huge.m_positionCount, 1'000'000);
}

TEST(TickLabels, IntervalHideFlagsAndFixedTexts) {
    CD3DGLabels labels;
    labels.m_interval = 2;
    labels.m_hideFirst = 1;
    bool shown[5];
    for (int i = 0; i < 5; ++i)
        shown[i] = IsLabelledTick(labels, i, 5);
    EXPECT_FALSE(shown[0]);  // hidden first
    EXPECT_FALSE(shown[1]);
    EXPECT_TRUE(shown[2]);
    EXPECT_FALSE(shown[3]);
    EXPECT_TRUE(shown[4]);
    labels.m_hideLast = 1;
    EXPECT_FALSE(IsLabelledTick(labels, 4, 5));
    labels.m_interval = 0;
    EXPECT_FALSE(IsLabelledTick(labels, 2, 5));

    // Three fixed texts on five ticks: the fourth and fifth are empty.
    labels.m_fixedLabels = {"Mon", "Tue", "Wed"};
    const char* expected[] = {"Mon", "Tue", "Wed", "", ""};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TickLabelText(labels, i, i * 10.0, nullptr), expected[i]) << i;

    // Without fixed texts: the formatter when there is one, else the number.
    labels.m_fixedLabels.clear();
    labels.m_numberWidth = 5;
    labels.m_numberPrecision = 2;
    EXPECT_EQ(TickLabelText(labels, 1, 2.5, nullptr), " 2.50");
    labels.m_format = "%H";
    EXPECT_EQ(TickLabelText(labels, 1, 2.5,
                            [](double value, const std::string& format) {
                                return format + "=" + std::to_string(static_cast<int>(value));
                            }),
              "%H=2");
}

TEST(Shadow, TwentyLayersShrinkingFromFivePixelsOutsideTheMovedBox) {
    const D3DGBox outer{10, 20, 120, 80};
    D3DGBox layers[kShadowLayers];
    ShadowLayers(outer, 4, layers);
    // The first layer: moved 4 right and down, 5 larger, then one step in.
    EXPECT_NEAR(layers[0].left, 20 + 4 - 5 + 0.4f, 0.1f);
    EXPECT_NEAR(layers[0].right, 120 + 4 + 5 - 0.4f, 0.1f);
    EXPECT_NEAR(layers[0].top, 80 - 4 + 5 - 0.4f, 0.1f);
    EXPECT_NEAR(layers[0].bottom, 10 - 4 - 5 + 0.4f, 0.1f);
    for (int i = 1; i < kShadowLayers; ++i) {
        const float step = layers[i].left - layers[i - 1].left;
        EXPECT_GE(step, 0.4f - 1e-4f);
        EXPECT_LE(step, 0.499f + 1e-4f);
        EXPECT_LT(layers[i].right, layers[i - 1].right);
    }
    // The jitter belongs to the call: a second shadow is the same.
    D3DGBox again[kShadowLayers];
    ShadowLayers(outer, 4, again);
    for (int i = 0; i < kShadowLayers; ++i)
        EXPECT_EQ(again[i].left, layers[i].left);
}

TEST(BarColours, PlainOrShadedByTheGradientValue) {
    D3DGSeries series;
    series.color1 = 0xFF0000AA;
    series.color2 = 0xFF00AA00;
    const uint32_t c1 = series.color1;
    const uint32_t c2 = series.color2;
    const struct {
        uint32_t gradient;
        bool above;
        uint32_t first, second;
    } cases[] = {
        {0xFFFFFFFF, false, c1, c1}, {0xFFFFFFFF, true, c2, c1}, {0, false, c1, c2},
        {0, true, c1, c2},           {1, false, c1, c2},         {1, true, c2, c1},
        {16, false, c1, c2},         {16, true, c2, c1},
    };
    for (const auto& c : cases) {
        series.gradient = c.gradient;
        uint32_t first = 0;
        uint32_t second = 0;
        BarColours(series, c.above, first, second);
        EXPECT_EQ(first, c.first) << c.gradient << " above " << c.above;
        EXPECT_EQ(second, c.second) << c.gradient << " above " << c.above;
    }
}

}  // namespace
