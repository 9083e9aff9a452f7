// Axes of rendered line plots and bar graphs: their computed scales, their
// places beside the plotting area, their labels and where the labels land.
#include <cmath>

#include "SceneFixture.h"

namespace {

using AxisTest = SceneFixture;

// A line plot 300 x 261 filling the height of an image 261 high: with the
// default margins its plotting area runs from (30, 30) to (269, 230).
const char* const kPlot =
    "<lineplot width=\"300\" height=\"261\">"
    "<y1axis side=\"left\"/>"
    "<data><outdoor_temperature axisbind=\"y1axis\"/></data></lineplot>";

TEST_F(AxisTest, AutomaticScaleRoundsTheDataRangeToWholeSteps) {
    Load(kPlot, 320, 261);
    CD3DGLinePlot& plot = Plot();
    plot.m_series[0].x = {0, 1, 2, 3};
    plot.m_series[0].y = {3.2, NAN, 17.9, 8};
    Render();
    const CD3DGAxis& y = *plot.m_yAxes[0];
    EXPECT_EQ(y.m_length, 200);
    EXPECT_DOUBLE_EQ(y.m_scaleMin, 0);
    EXPECT_DOUBLE_EQ(y.m_scaleMax, 20);
    EXPECT_EQ(y.m_ticks.m_majorTicks, 5u);
    EXPECT_EQ(y.m_ticks.m_minorTicks, 1u);
    EXPECT_EQ(y.m_labels.m_interval, 1u);
    EXPECT_FLOAT_EQ(y.m_ticks.m_majorStep, 50);
    EXPECT_EQ(y.m_ticks.m_positionCount, 9);
    EXPECT_DOUBLE_EQ(y.m_scaleFactor, 10);
    EXPECT_FLOAT_EQ(y.ValueToPixel(5), 30 + 50);
    // The X axis scales on the X values of the series with two points or more.
    EXPECT_DOUBLE_EQ(plot.m_xAxis.m_scaleMin, 0);
    EXPECT_GE(plot.m_xAxis.m_scaleMax, 3);
}

TEST_F(AxisTest, CollapsedAndRangedScales) {
    Load(kPlot, 320, 261);
    CD3DGLinePlot& plot = Plot();
    CD3DGAxis& y = *plot.m_yAxes[0];
    plot.m_series[0].x = {0, 1, 2};
    plot.m_series[0].y = {10, 10, 10};
    double minimum = 0;
    double maximum = 0;
    y.m_series = &plot.m_series;
    y.m_orientation = 1;
    y.DataRange(false, minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, 9);
    EXPECT_DOUBLE_EQ(maximum, 11);
    // A bar graph's range reaches down to the base value.
    y.DataRange(true, minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, 0);
    EXPECT_DOUBLE_EQ(maximum, 10);
    // Threshold series and series of other axes do not count.
    plot.m_series.push_back(D3DGSeries{});
    plot.m_series.back().binding = "threshold";
    plot.m_series.back().axisBind = "y1axis";
    plot.m_series.back().y = {100};
    plot.m_series.push_back(D3DGSeries{});
    plot.m_series.back().axisBind = "y2axis";
    plot.m_series.back().y = {-100, 100};
    y.DataRange(false, minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, 9);
    EXPECT_DOUBLE_EQ(maximum, 11);
    Render();
    EXPECT_LE(y.m_scaleMin, 9);
    EXPECT_GE(y.m_scaleMax, 11);

    // A scale range keeps the tick counts and starts at the whole number
    // below the data.
    y.m_scaleRange = 20;
    y.m_ticks.m_majorTicks = 6;
    plot.m_series.resize(1);
    plot.m_series[0].y = {3.7, 12, 5};
    Render();
    EXPECT_DOUBLE_EQ(y.m_scaleMin, 3);
    EXPECT_DOUBLE_EQ(y.m_scaleMax, 23);
    EXPECT_EQ(y.m_ticks.m_majorTicks, 6u);

    // Manual limits; equal ones put everything on the origin, not at
    // infinity.
    y.m_autoscale = 0;
    y.m_manualMin = -5;
    y.m_manualMax = 35;
    Render();
    EXPECT_DOUBLE_EQ(y.m_scaleMin, -5);
    EXPECT_DOUBLE_EQ(y.m_scaleFactor, 5);
    y.m_manualMax = -5;
    Render();
    EXPECT_EQ(y.m_scaleFactor, 0);
    EXPECT_FLOAT_EQ(y.ValueToPixel(12), 30);
}

TEST_F(AxisTest, YAxesStandSideBySideWithOneGridPerSide) {
    Load(
        "<lineplot width=\"300\" height=\"261\" margin-left=\"100\" margin-right=\"60\">"
        "<y1axis side=\"left\" grid=\"1\" ydelta=\"33\"/>"
        "<y2axis side=\"left\" grid=\"1\" ydelta=\"40\"/>"
        "<y3axis side=\"right\" grid=\"1\"/>"
        "<y4axis side=\"right\" grid=\"1\" ydelta=\"25\"/>"
        "</lineplot>",
        320, 261);
    Render();
    const CD3DGLinePlot& plot = Plot();
    ASSERT_EQ(plot.m_yAxes.size(), 4u);
    const struct {
        float x;
        int grid;
        float gridReach;  // which way grid lines go
    } expected[] = {{100, 1, 1}, {60, 0, 1}, {239, 1, -1}, {264, 0, -1}};
    for (size_t i = 0; i < 4; ++i) {
        const CD3DGAxis& axis = *plot.m_yAxes[i];
        SCOPED_TRACE(axis.m_elementName);
        EXPECT_EQ(axis.m_positionX, expected[i].x);
        EXPECT_EQ(axis.m_positionY, 30);
        EXPECT_EQ(axis.m_grid, expected[i].grid);
        EXPECT_EQ(axis.m_orientation, 1);
        EXPECT_EQ(axis.m_length, 200);
        EXPECT_EQ(axis.m_gridLength, 139);
    }
    EXPECT_EQ(plot.m_yAxes[0]->m_yDelta, 0);  // the first of a side stands on the area
    // The grid of the first left axis reaches across the plotting area, to
    // the right; the second left axis draws none.
    const int gridY = 30 + static_cast<int>(plot.m_yAxes[0]->m_ticks.m_majorStep);
    EXPECT_NE(At(150, gridY), kBlank);
    const CD3DGAxis& x = plot.m_xAxis;
    EXPECT_EQ(x.m_positionX, 100);
    EXPECT_EQ(x.m_positionY, 30);
    EXPECT_EQ(x.m_length, 139);
    EXPECT_EQ(x.m_gridLength, 200);
}

TEST_F(AxisTest, LabelsOfHorizontalAndVerticalAxes) {
    Load(
        "<lineplot width=\"301\" height=\"261\">"
        "<xaxis autoscale=\"0\" min=\"0\" max=\"40\"><labels labels=\"a;b;c\"/>"
        "<ticks majorticks=\"5\" minorticks=\"1\"/></xaxis>"
        "<y1axis side=\"left\" autoscale=\"0\" min=\"0\" max=\"10\"><labels format=\"5.1\"/>"
        "<ticks majorticks=\"3\"/></y1axis>"
        "<y2axis side=\"right\" autoscale=\"0\" min=\"0\" max=\"10\"><labels side=\"right\"/>"
        "<ticks majorticks=\"3\"/></y2axis>"
        "</lineplot>",
        320, 261);
    Render();
    CD3DGLinePlot& plot = Plot();
    // Three fixed texts on five ticks: the last two ticks are labelled
    // with empty texts. Upright labels hang 8 pixels under their ticks.
    auto x = plot.m_xAxis.PlaceLabels();
    ASSERT_EQ(x.size(), 5u);
    const char* texts[] = {"a", "b", "c", "", ""};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(x[i].text, texts[i]);
        EXPECT_FLOAT_EQ(x[i].x, 30 + 60 * static_cast<float>(i));
        EXPECT_EQ(x[i].y, 30 - 8);
        EXPECT_EQ(x[i].anchor, 5u);
    }
    // Turned labels: right middle on the point; above the axis: bottom
    // centre, or left middle when turned.
    const struct {
        uint32_t side;
        float angle;
        float y;
        uint32_t anchor;
    } horizontal[] = {{2, 45, 22, 24}, {1, 0, 38, 36}, {1, 30, 38, 18}};
    for (const auto& c : horizontal) {
        plot.m_xAxis.m_labels.m_side = c.side;
        plot.m_xAxis.m_labels.m_angle = c.angle;
        x = plot.m_xAxis.PlaceLabels();
        EXPECT_EQ(x[0].y, c.y);
        EXPECT_EQ(x[0].anchor, c.anchor);
        EXPECT_EQ(x[0].angle, c.angle);
    }
    // Left of a vertical axis: right middle; right of it: left middle;
    // always upright. Numbers by the format.
    const auto left = plot.m_yAxes[0]->PlaceLabels();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[1].text, "  5.0");
    EXPECT_EQ(left[1].x, 30 - 8);
    EXPECT_FLOAT_EQ(left[1].y, 130);
    EXPECT_EQ(left[1].anchor, 24u);
    const auto right = plot.m_yAxes[1]->PlaceLabels();
    EXPECT_EQ(right[2].text, "10");
    EXPECT_EQ(right[2].x, 270 + 8);
    EXPECT_EQ(right[2].anchor, 18u);
    EXPECT_EQ(right[2].angle, 0);
    // Ticks stand right of a vertical axis and below a horizontal one.
    EXPECT_TRUE(Dark(At(33, 130)));
    EXPECT_FALSE(Dark(At(27, 130)));
    EXPECT_TRUE(Dark(At(90, 27)));
    EXPECT_FALSE(Dark(At(90, 33)));
    // Centred labels move half a major step forward.
    plot.m_yAxes[1]->m_labels.m_centred = 1;
    EXPECT_FLOAT_EQ(plot.m_yAxes[1]->PlaceLabels()[0].y, 30 + 50);
}

// Where the ink of the labels of a rendered horizontal axis lies.
TEST_F(AxisTest, UprightLabelsHangUnderTheirTicksAndTurnedOnesEndThere) {
    const std::string plot =
        "<lineplot width=\"300\" height=\"200\" margin-left=\"100\" margin-bottom=\"100\">"
        "<xaxis autoscale=\"0\" min=\"0\" max=\"1\"><labels labels=\"WWWW\" angle=\"%\">"
        "<font size=\"16\"/></labels><ticks majorticks=\"2\" hide=\"1\"/></xaxis></lineplot>";
    auto load = [&](const char* angle) {
        std::string text = plot;
        text.replace(text.find('%'), 1, angle);
        Load(text, 300, 200);
        Render();
    };
    // The axis line is at y = 100, the first tick at x = 100.
    load("0");
    Ink ink;
    ASSERT_TRUE(InkBounds(ink, Dark, 0, 0, 299, 98));
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2);
    EXPECT_LE(ink.top, 100 - 8);
    EXPECT_GE(ink.top, 100 - 8 - 5);  // the line's ascent space above capitals
    const int width = ink.right - ink.left;
    EXPECT_GT(width, 40);

    // Turned 45 degrees about the point: the text runs down to the left and
    // ends at the point.
    load("45");
    Ink turned;
    ASSERT_TRUE(InkBounds(turned, Dark, 0, 0, 299, 98));
    EXPECT_LE(turned.right, 100 + 3);
    EXPECT_GE(turned.right, 100 - 8);
    EXPECT_LE(turned.top, 92 + 8);
    EXPECT_LT(turned.left, 100 - width / 2);
    EXPECT_LT(turned.bottom, 92 - width / 2);
}

TEST_F(AxisTest, VerticalAxisTitleReadsAlongTheAxisBesideIt) {
    Load(
        "<lineplot width=\"300\" height=\"260\" margin-left=\"120\">"
        "<y1axis side=\"left\" titleside=\"left\" titlemargin=\"40\">"
        "<title text=\"WWWWWW\" alignement=\"center\"><font size=\"20\"/></title>"
        "<labels hide=\"1\"/><ticks hide=\"1\"/></y1axis>"
        "<xaxis><labels hide=\"1\"/></xaxis></lineplot>",
        320, 260);
    Render();
    // The band lies 40 to 60 pixels left of the line at x = 120, and the text
    // is taller than wide: it reads bottom to top.
    Ink ink;
    ASSERT_TRUE(InkBounds(ink, Dark, 0, 0, 115, 259));
    EXPECT_GE(ink.left, 120 - 40 - 26);
    EXPECT_LE(ink.right, 120 - 40 + 1);
    EXPECT_GT(ink.top - ink.bottom, 3 * (ink.right - ink.left));
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 130, 3);
    // Horizontal title band, below the axis by default.
    const CD3DGAxis& x = Plot().m_xAxis;
    const D3DGBox box = x.TitleBox(14);
    EXPECT_EQ(box.top, 30 - 50);
    EXPECT_EQ(box.bottom, 30 - 64);
    EXPECT_EQ(box.left, 120);
    EXPECT_EQ(box.right, 269);
}

}  // namespace
