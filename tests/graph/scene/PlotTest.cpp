// Rendered line plots and bar graphs: which series are drawn, their colours
// and levels, the bars' slots, widths and shading.
#include <cmath>

#include "SceneFixture.h"

namespace {

using PlotTest = SceneFixture;

// A plot 301 x 261 filling an image 320 x 261: plotting area from (30, 30)
// to (270, 230); X from 0 to 10 (24 pixels a unit), Y from 0 to 20 (10
// pixels a unit).
std::string LinePlot(const std::string& series) {
    return "<lineplot width=\"301\" height=\"261\"><legend hide=\"1\"/>"
           "<xaxis autoscale=\"0\" min=\"0\" max=\"10\"><labels hide=\"1\"/></xaxis>"
           "<y1axis side=\"left\" autoscale=\"0\" min=\"0\" max=\"20\"><labels "
           "hide=\"1\"/></y1axis>"
           "<y2axis side=\"right\" autoscale=\"0\" min=\"0\" max=\"20\"><labels "
           "hide=\"1\"/></y2axis>"
           "<data>" +
           series + "</data></lineplot>";
}

void Fill(D3DGSeries& series, double value) {
    series.x.clear();
    series.y.clear();
    for (int i = 0; i <= 10; ++i) {
        series.x.push_back(i);
        series.y.push_back(value);
    }
}

bool Reddish(uint32_t argb) {
    return (argb >> 24) > 128 && ((argb >> 16) & 0xFF) > 160 && (argb & 0xFF) < 100 &&
           ((argb >> 8) & 0xFF) < 100;
}

TEST_F(PlotTest, SeriesOnAnAxisThePlotDoesNotHaveAreNotDrawn) {
    Load(LinePlot("<outdoor_temperature thick=\"3\"/>"), 320, 261);
    CD3DGLinePlot& plot = Plot();
    ASSERT_EQ(plot.m_series[0].axisBind, "axis");
    Fill(plot.m_series[0], 10);
    Render();
    Ink ink;
    EXPECT_FALSE(InkBounds(ink, Reddish));

    plot.m_series[0].axisBind = "y2axis";
    Render();
    ASSERT_TRUE(InkBounds(ink, Reddish));
    EXPECT_NEAR(ink.bottom, 129, 1);
    EXPECT_NEAR(ink.top, 131, 1);
    EXPECT_NEAR(ink.left, 30, 1);
    EXPECT_NEAR(ink.right, 270, 1);
}

TEST_F(PlotTest, PointsWithoutAValueLeaveAGap) {
    Load(LinePlot("<outdoor_temperature axisbind=\"y1axis\" thick=\"3\"/>"), 320, 261);
    CD3DGLinePlot& plot = Plot();
    Fill(plot.m_series[0], 10);
    plot.m_series[0].y[5] = NAN;
    Render();
    EXPECT_TRUE(Reddish(At(60, 130)));
    EXPECT_TRUE(Reddish(At(230, 130)));
    // The segments from 4 to 5 and from 5 to 6 are missing.
    for (int x = 30 + 4 * 24 + 3; x <= 30 + 6 * 24 - 3; ++x)
        EXPECT_FALSE(Reddish(At(x, 130))) << x;
}

TEST_F(PlotTest, FilledSeriesShadeFromTheBottomToTheCurve) {
    Load(LinePlot("<outdoor_temperature axisbind=\"y1axis\" filled=\"1\" color1=\"FF0000FF\" "
                  "color2=\"FFFF0000\"/>"),
         320, 261);
    CD3DGLinePlot& plot = Plot();
    Fill(plot.m_series[0], 10);
    plot.m_series[0].y[10] = 20;
    Render();
    // color1 at the bottom of the plotting area, color2 at the curve (y 130).
    const uint32_t low = At(100, 33);
    const uint32_t high = At(100, 127);
    EXPECT_GT(Blue(low), 200);
    EXPECT_LT(Red(low), 60);
    EXPECT_GT(Red(high), 200);
    EXPECT_LT(Blue(high), 60);
    EXPECT_NEAR(Red(At(100, 80)), 128, 20);  // half way
    EXPECT_EQ(Alpha(At(100, 140)), 0);       // nothing above the curve
    // The last stretch climbs to 20: filled up to near the top there.
    EXPECT_GT(Red(At(269, 225)), 180);
}

TEST_F(PlotTest, ThresholdsDrawALevelOrABand) {
    Load(LinePlot("<threshold axisbind=\"y1axis\" value=\"15\" color1=\"FF00C000\"/>"
                  "<threshold axisbind=\"y2axis\" value=\"5\" filled=\"1\" color1=\"FF0000FF\" "
                  "color2=\"FFFF0000\"/>"),
         320, 261);
    Render();
    // A line at 15 (y 180) across the plotting area.
    for (int x : {40, 150, 260})
        EXPECT_EQ(At(x, 180), 0xFF00C000u) << x;
    EXPECT_EQ(Alpha(At(150, 185)), 0);
    // A band from the bottom up to 5 (y 80), one pixel inside the sides.
    EXPECT_GT(Blue(At(150, 32)), 200);
    EXPECT_GT(Red(At(150, 78)), 200);
    EXPECT_EQ(Alpha(At(150, 84)), 0);
}

// A bar graph 461 x 261 filling an image 480 x 261: the X axis is 400
// pixels long from x = 30; Y from 0 to 20 on y1axis.
std::string BarGraph(const std::string& series,
                     const std::string& yAxis = "autoscale=\"0\" min=\"0\" max=\"20\"") {
    return "<bargraph width=\"461\" height=\"261\"><legend hide=\"1\"/>"
           "<y1axis side=\"left\" " +
           yAxis + "/><data>" + series + "</data></bargraph>";
}

TEST_F(PlotTest, BarsShareTheirSlots) {
    Load(BarGraph("<rain axisbind=\"y1axis\" color1=\"FF0000FF\" color2=\"FFFF0000\"/>"
                  "<snow axisbind=\"y1axis\" color1=\"FF00C000\"/>"
                  "<threshold axisbind=\"y1axis\" value=\"15\" color1=\"FF202020\"/>"
                  "<threshold axisbind=\"y1axis\" value=\"21\" color1=\"FF202020\"/>"),
         480, 261);
    CD3DGBarGraph& bars = Bars();
    Fill(bars.m_series[0], 10);
    Fill(bars.m_series[1], 5);
    bars.m_series[0].x.pop_back();  // ten slots
    bars.m_series[0].y.pop_back();
    bars.m_series[1].x.pop_back();
    bars.m_series[1].y.pop_back();
    bars.m_series[1].y[3] = NAN;
    bars.m_series[0].x = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    bars.m_series[1].gradient = 1;
    Render();
    ASSERT_EQ(bars.m_barSeries.size(), 2u);
    ASSERT_EQ(bars.m_thresholdSeries.size(), 2u);
    // Slots of 40 pixels, two bars of 15 pixels in each after 5 pixels.
    ASSERT_EQ(bars.m_bars.size(), 10u + 9u);
    for (const D3DGBar& bar : bars.m_bars)
        EXPECT_FLOAT_EQ(bar.box.right - bar.box.left, 15);
    EXPECT_FLOAT_EQ(bars.m_bars[0].box.left, 35);
    EXPECT_FLOAT_EQ(bars.m_bars[1].box.left, 75);
    EXPECT_FLOAT_EQ(bars.m_bars[10].box.left, 50);
    EXPECT_FLOAT_EQ(bars.m_bars[0].box.bottom, 30);
    EXPECT_FLOAT_EQ(bars.m_bars[0].box.top, 130);

    // Without gradient, a bar above the base runs from color2 on its left to
    // color1 on its right.
    EXPECT_GT(Red(At(36, 100)), 180);
    EXPECT_GT(Blue(At(49, 100)), 180);
    // Gradient 1: from its first colour (color2, here none: transparent)
    // at the base to color1 at the top.
    const uint32_t top = At(57, 78);
    const uint32_t base = At(57, 32);
    EXPECT_GT(Alpha(top), 200);
    EXPECT_GT(Green(top), 150);
    EXPECT_LT(Alpha(base), 60);

    // The X axis is a category axis: 11 ticks, the first series' X values
    // centred in the slots.
    const CD3DGAxis& x = bars.m_xAxis;
    EXPECT_EQ(x.m_category, 1);
    EXPECT_EQ(x.m_ticks.m_majorTicks, 11u);
    EXPECT_FLOAT_EQ(x.m_ticks.m_majorStep, 40);
    const auto labels = x.PlaceLabels();
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels[3].text, "103");
    EXPECT_FLOAT_EQ(labels[3].x, 30 + 3 * 40 + 20);

    // The threshold inside the range is drawn at 15 (y 180), the one at 21
    // (y 240, above the plotting area) not.
    EXPECT_EQ(At(200, 180), 0xFF202020u);
    Ink ink;
    EXPECT_FALSE(InkBounds(
        ink, [](uint32_t c) { return c == 0xFF202020u; }, 0, 232, 479, 260));
}

TEST_F(PlotTest, BarsBelowTheBaseAndMarkers) {
    Load(BarGraph("<rain axisbind=\"y1axis\" color1=\"FF0000FF\" color2=\"FFFF0000\"/>"
                  "<wind axisbind=\"y1axis\" pattern=\"0\" thick=\"6\"/>",
                  "y-base=\"2\""),
         480, 261);
    CD3DGBarGraph& bars = Bars();
    bars.m_series[0].x = {0, 1};
    bars.m_series[0].y = {-6, 12};
    bars.m_series[1].x = {0, 1};
    bars.m_series[1].y = {4, NAN};
    Render();
    const CD3DGAxis& y = *bars.m_yAxes[0];
    EXPECT_LE(y.m_scaleMin, -6);
    EXPECT_GE(y.m_scaleMax, 12);
    ASSERT_EQ(bars.m_bars.size(), 3u);
    // Below the base: from the value up to the base, plain color1.
    const D3DGBar& below = bars.m_bars[0];
    EXPECT_FLOAT_EQ(below.box.bottom, y.ValueToPixel(-6));
    EXPECT_FLOAT_EQ(below.box.top, y.ValueToPixel(2));
    EXPECT_EQ(below.colourA, 0xFF0000FFu);
    EXPECT_EQ(below.colourB, 0xFF0000FFu);
    EXPECT_EQ(bars.m_bars[1].colourA, 0xFFFF0000u);
    // Pattern 0: a square of the series' thickness centred in the slot.
    const D3DGBar& marker = bars.m_bars[2];
    EXPECT_FLOAT_EQ(marker.box.left, 30 + 100 - 3);
    EXPECT_FLOAT_EQ(marker.box.right, 30 + 100 + 3);
    EXPECT_FLOAT_EQ(marker.box.top - marker.box.bottom, 6);
    EXPECT_FLOAT_EQ((marker.box.top + marker.box.bottom) / 2, y.ValueToPixel(4));
    EXPECT_TRUE(Reddish(At(132, static_cast<int>(std::lround(y.ValueToPixel(4))))));
}

TEST_F(PlotTest, BarGraphScalesIncludeTheBase) {
    Load(BarGraph("<rain axisbind=\"y1axis\"/>", ""), 480, 261);
    CD3DGBarGraph& bars = Bars();
    bars.m_series[0].x = {0, 1, 2};
    bars.m_series[0].y = {0, 0, 0};
    Render();
    const CD3DGAxis& y = *bars.m_yAxes[0];
    EXPECT_DOUBLE_EQ(y.m_scaleMin, 0);  // a collapsed range is 0..1, not widened
    EXPECT_DOUBLE_EQ(y.m_scaleMax, 1);
    bars.m_series[0].y = {10, 10, 10};
    Render();
    EXPECT_DOUBLE_EQ(y.m_scaleMin, 0);
    EXPECT_GE(y.m_scaleMax, 10);
    // No values at all: nothing to draw, and no failure.
    bars.m_series[0].x.clear();
    bars.m_series[0].y.clear();
    Render();
    EXPECT_TRUE(bars.m_bars.empty());
}

}  // namespace
