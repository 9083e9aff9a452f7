// Radar plots (wind roses) rendered from stylesheets: the dial square, the
// scale, filled and outlined series, sector titles and scale labels.
#include <cmath>
#include <vector>

#include "GaugeScene.h"

namespace {

constexpr uint32_t kGreen = 0xFF00A000;

// A 201 x 201 radar filling its image: centre (100, 100), radius 70.
std::string Radar(const std::string& axis, const std::string& data, const std::string& extra = "") {
    return "<radarplot width=\"201\" height=\"201\" position-x=\"0\" position-y=\"0\">" + axis +
           "<data>" + data + "</data>" + extra + "</radarplot>";
}

// Scale 0..10 (7 pixels per unit), invisible spokes, no ticks or labels.
const std::string kQuietAxis =
    "<axis color=\"00000000\" autoscale=\"0\" min=\"0\" max=\"10\">"
    "<labels hide=\"1\"/><ticks hide=\"1\"/></axis>";

class RadarPlot : public GaugeScene {
  protected:
    CD3DGRadarPlot& ThePlot() { return *m_sheet.m_radarPlots.at(0); }
};

TEST_F(RadarPlot, DialSquareTakesTheShorterSideOfThePlottingArea) {
    Load(300, 200, "<radarplot width=\"300\" height=\"200\" position-x=\"0\" position-y=\"0\"/>");
    ThePlot().Layout(200);
    const CD3DGRadarPlot& plot = ThePlot();
    EXPECT_FLOAT_EQ(plot.m_plotBox.right - plot.m_plotBox.left, 239);
    EXPECT_FLOAT_EQ(plot.m_plotBox.top - plot.m_plotBox.bottom, 139);
    EXPECT_FLOAT_EQ(plot.m_dialBox.right - plot.m_dialBox.left, 139);
    EXPECT_FLOAT_EQ(plot.m_dialBox.right, plot.m_plotBox.left + 139);  // right edge moved in
    EXPECT_FLOAT_EQ(plot.m_dialBox.bottom, plot.m_plotBox.bottom);
    EXPECT_FLOAT_EQ(plot.m_radius, 69.5f);
    EXPECT_FLOAT_EQ(plot.m_centerX, 30 + 69.5f);
}

TEST_F(RadarPlot, FilledSeriesFillsTheSectorsBetweenItsPoints) {
    Load(201, 201,
         Radar(kQuietAxis, "<wind_direction filled=\"1\" color1=\"FF00A000\" color2=\"FF00A000\"/>",
               "<graphbackground color=\"FFFFFFFF\"/>"));
    // Four sectors: east and north at 10, west and south at 0.
    ThePlot().m_series[0].y = {10, 10, 0, 0};
    Render();
    EXPECT_EQ(ThePlot().m_axis.m_sectorCount, 4);
    EXPECT_EQ(At(120, 120), kGreen);  // between the east and north points
    EXPECT_EQ(At(165, 101), kGreen);
    EXPECT_EQ(At(140, 140), 0xFFFFFFFFu) << "beyond the line from (170,100) to (100,170)";
    EXPECT_EQ(At(80, 80), 0xFFFFFFFFu);
    // The graph background fills the dial square only.
    EXPECT_EQ(At(20, 100), kBlank);
}

TEST_F(RadarPlot, FilledSeriesShadesFromTheCentreToTheOutline) {
    Load(201, 201,
         Radar(kQuietAxis,
               "<wind_direction filled=\"1\" color1=\"FF0000FF\" color2=\"FFFF0000\"/>"));
    ThePlot().m_series[0].y = {10, 10, 10, 10};
    Render();
    const uint32_t inner = At(104, 104);
    const uint32_t outer = At(132, 132);
    EXPECT_GT(Blue(inner), 200);
    EXPECT_GT(Red(outer), 200);
}

TEST_F(RadarPlot, OutlinedSeriesIsClosed) {
    Load(201, 201, Radar(kQuietAxis, "<wind_direction color1=\"FF00A000\" thick=\"3\"/>"));
    ThePlot().m_series[0].y = {10, 10, 10, 10};
    Render();
    EXPECT_EQ(At(135, 135), kGreen);  // first to second point
    EXPECT_EQ(At(135, 65), kGreen);   // last point back to the first
    EXPECT_EQ(At(120, 100), kBlank);
}

TEST_F(RadarPlot, SixteenSectorsStartEastWithTitlesClearOfTheDial) {
    const std::string axis =
        "<axis color=\"00000000\" autoscale=\"0\" min=\"0\" max=\"10\">"
        "<titles text=\"%\"/><labels hide=\"1\"/><ticks hide=\"1\"/></axis>";
    auto titleInk = [&](const std::string& titles) {
        std::string text = axis;
        text.replace(text.find('%'), 1, titles);
        Load(201, 201, Radar(text, "<wind_direction color1=\"00000000\"/>"));
        ThePlot().m_series[0].y = std::vector<double>(16, 5.0);
        Render();
        Ink ink;
        EXPECT_TRUE(InkOf(ink, 128));
        return ink;
    };
    // East: left middle on the point 5 pixels beyond the radius.
    const Ink east = titleInk("E");
    EXPECT_GE(east.left, 175);
    EXPECT_LE(east.left, 178);
    EXPECT_NEAR((east.bottom + east.top) / 2.0, 100, 2);
    // Sector 4 is north: bottom centre on its point.
    const Ink north = titleInk(";;;;N");
    EXPECT_GE(north.bottom, 175);
    EXPECT_LE(north.bottom, 181);
    EXPECT_NEAR((north.left + north.right) / 2.0, 100, 1.5);
    // Sector 6 (135 degrees) is on the west half: right middle on its point.
    const Ink northWest = titleInk(";;;;;;W");
    EXPECT_LE(northWest.right, 100 - 75 * std::sqrt(0.5) + 0.5);
    EXPECT_GE(northWest.right, 100 - 75 * std::sqrt(0.5) - 3);
}

TEST_F(RadarPlot, ScaleLabelsHangBelowTheEastSpoke) {
    Load(201, 201,
         Radar("<axis color=\"00000000\" autoscale=\"0\" min=\"0\" max=\"10\">"
               "<labels labels=\";;WWW\"/><ticks hide=\"1\" majorticks=\"3\"/></axis>",
               "<wind_direction color1=\"00000000\"/>"));
    ThePlot().m_series[0].y = {1, 2, 3, 4};
    Render();
    Ink ink;
    ASSERT_TRUE(InkOf(ink, 128));
    // The third major tick is at the radius: top centre 5 pixels below it.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 170, 1.5);
    EXPECT_LE(ink.top, 95);
    EXPECT_GE(ink.top, 89);
}

TEST_F(RadarPlot, AutomaticScaleCoversTheDataOrTakesTheScaleRange) {
    Load(201, 201, Radar("<axis/>", "<wind_direction/><wind_direction_2/>"));
    ThePlot().m_series[0].y = {3.7, 12, NAN, 5};
    ThePlot().m_series[1].y = {4, 8};
    Render();
    const CD3DGRadarAxis& axis = ThePlot().m_axis;
    EXPECT_LE(axis.m_scaleMin, 3.7);
    EXPECT_GE(axis.m_scaleMax, 12);
    EXPECT_DOUBLE_EQ(axis.m_scaleFactor, 70 / (axis.m_scaleMax - axis.m_scaleMin));
    EXPECT_EQ(axis.m_ticks.m_minorTicks, 1u);
    EXPECT_GE(axis.m_ticks.m_majorTicks, 2u);

    Load(201, 201, Radar("<axis scalerange=\"20\"/>", "<wind_direction/>"));
    ThePlot().m_series[0].y = {3.7, 12, 6};
    Render();
    EXPECT_DOUBLE_EQ(ThePlot().m_axis.m_scaleMin, 3);
    EXPECT_DOUBLE_EQ(ThePlot().m_axis.m_scaleMax, 23);

    // A manual scale whose ends are equal puts everything at the centre.
    Load(201, 201, Radar("<axis autoscale=\"0\" min=\"5\" max=\"5\"/>", "<wind_direction/>"));
    ThePlot().m_series[0].y = {3, 4};
    Render();
    EXPECT_EQ(ThePlot().m_axis.m_scaleFactor, 0);
}

TEST_F(RadarPlot, WithoutSeriesOnlyTheFrameIsDrawn) {
    Load(201, 201,
         "<radarplot width=\"201\" height=\"201\" position-x=\"0\" position-y=\"0\">"
         "<border thick=\"1\"/></radarplot>");
    Render();
    EXPECT_EQ(ThePlot().m_axis.m_sectorCount, 0);
    EXPECT_EQ(At(150, 100), kBlank);
}

}  // namespace
