// Legend boxes: their size and bands from the entries' text sizes, and real
// legends of radar plots with hidden series, samples and the hide flag.
#include <vector>

#include "GaugeScene.h"
#include "graph/scene/LegendLayout.h"

namespace {

TEST(LegendLayout, VerticalBoxGrowsWithItsEntries) {
    LegendSettings settings;
    settings.positionX = 40;
    settings.positionY = 10;
    const LegendBoxLayout layout = LayoutLegend(settings, {{50, 14}, {70, 14}}, 200);
    EXPECT_FLOAT_EQ(layout.box.left, 40);
    EXPECT_FLOAT_EQ(layout.box.top, 189);
    EXPECT_FLOAT_EQ(layout.box.right, 40 + 120);   // 70 + 30 + 2 x 10
    EXPECT_FLOAT_EQ(layout.box.bottom, 189 - 60);  // 20 + 20 + 2 x 10
    ASSERT_EQ(layout.bands.size(), 2u);
    EXPECT_FLOAT_EQ(layout.bands[0].left, 80);  // margin and sample room
    EXPECT_FLOAT_EQ(layout.bands[0].right, 150);
    EXPECT_FLOAT_EQ(layout.bands[0].top, 179);
    EXPECT_FLOAT_EQ(layout.bands[0].bottom, 159);
    EXPECT_FLOAT_EQ(layout.bands[1].top, 159);
    EXPECT_FLOAT_EQ(layout.bands[1].bottom, 139);
    // A tall entry keeps its own height.
    const LegendBoxLayout tall = LayoutLegend(settings, {{50, 34}}, 200);
    EXPECT_FLOAT_EQ(tall.box.bottom, 189 - 54);
}

TEST(LegendLayout, HorizontalBoxPutsEntriesSideBySide) {
    LegendSettings settings;
    settings.orientation = 0;
    settings.margin = 5;
    const LegendBoxLayout layout = LayoutLegend(settings, {{50, 14}, {70, 24}}, 100);
    EXPECT_FLOAT_EQ(layout.box.right, 0 + (90 + 110) + 10);
    EXPECT_FLOAT_EQ(layout.box.bottom, 99 - 24 - 10);
    ASSERT_EQ(layout.bands.size(), 2u);
    EXPECT_FLOAT_EQ(layout.bands[0].left, 35);
    EXPECT_FLOAT_EQ(layout.bands[0].right, 85);
    EXPECT_FLOAT_EQ(layout.bands[1].left, 125);  // 40 after the first
    EXPECT_FLOAT_EQ(layout.bands[1].right, 195);
    EXPECT_FLOAT_EQ(layout.bands[1].top, 94);
    EXPECT_FLOAT_EQ(layout.bands[1].bottom, 70);
}

TEST(LegendLayout, GivenSizeWinsOverTheContent) {
    LegendSettings settings;
    settings.width = 100;
    settings.height = 50;
    const LegendBoxLayout layout = LayoutLegend(settings, {{50, 14}}, 200);
    EXPECT_FLOAT_EQ(layout.box.right, 99);
    EXPECT_FLOAT_EQ(layout.box.bottom, 199 - 49);
    const LegendBoxLayout empty = LayoutLegend({}, {}, 200);
    EXPECT_FLOAT_EQ(empty.box.right, 20);
    EXPECT_TRUE(empty.bands.empty());
}

// A radar plot whose legend stands at (10, 10) from the top-left corner.
class Legend : public GaugeScene {
  protected:
    void LoadLegend(const std::string& legend, const std::string& data) {
        Load(201, 201,
             "<radarplot width=\"201\" height=\"201\" position-x=\"0\" position-y=\"0\">"
             "<axis color=\"00000000\"><labels hide=\"1\"/><ticks hide=\"1\"/></axis>" +
                 legend + "<data>" + data + "</data></radarplot>");
    }
    CD3DGLegend& TheLegend() { return m_sheet.m_radarPlots.at(0)->m_legend; }
};

TEST_F(Legend, HiddenSeriesHaveNoEntryAndAHiddenLegendDrawsNothing) {
    const std::string data =
        "<a legend=\"Gusts\" color1=\"FF00A000\"/><b legend=\"Hidden\" hidelegend=\"1\"/>"
        "<c legend=\"Mean\" filled=\"1\" color1=\"FF0000FF\" color2=\"FFFF0000\"/>";
    LoadLegend(
        "<legend position-x=\"10\" position-y=\"10\"><background color=\"FFFFFF00\"/>"
        "</legend>",
        data);
    Render();
    ASSERT_NE(TheLegend().m_series, nullptr);
    // Two entries of 20 pixels and the margins: the box runs from y 190
    // down to 130; a third entry would take it down to 110.
    EXPECT_EQ(At(12, 188), 0xFFFFFF00u);
    EXPECT_EQ(At(12, 131), 0xFFFFFF00u);
    EXPECT_EQ(At(12, 128), kBlank);

    LoadLegend(
        "<legend position-x=\"10\" position-y=\"10\" hide=\"1\">"
        "<background color=\"FFFFFF00\"/></legend>",
        data);
    Render();
    EXPECT_EQ(At(12, 188), kBlank);
}

TEST_F(Legend, SamplesShowLinesAndShadedBoxes) {
    LoadLegend("<legend position-x=\"10\" position-y=\"10\"/>",
               "<a legend=\"Gusts\" color1=\"FF00A000\" thick=\"2\"/>"
               "<b legend=\"Hidden\" hidelegend=\"1\"/>"
               "<c legend=\"Mean\" filled=\"1\" color1=\"FF0000FF\" color2=\"FFFF0000\"/>");
    Render();
    // Box top 190, margin 10: band 1 from 180 down to 160, band 2 from 160
    // to 140; samples from x 20 to 45.
    EXPECT_EQ(At(32, 170), 0xFF00A000u);  // 10 above the first band's bottom
    EXPECT_EQ(At(32, 175), kBlank);
    const uint32_t low = At(32, 146);
    const uint32_t high = At(32, 154);
    EXPECT_GT(Blue(low), Red(low)) << "color1 at the bottom";
    EXPECT_GT(Red(high), Blue(high));
    EXPECT_EQ(At(32, 143), kBlank) << "5 pixels inside the band";
    EXPECT_EQ(At(48, 150), kBlank) << "the sample ends 5 pixels left of the band";
}

}  // namespace
