// Bar gauges rendered from stylesheets: filled bars, markers and needle
// sides, and where labels stand from the line.
#include "GaugeScene.h"
#include "TempDir.h"

namespace {

// Opaque ARGB words that compare whole pixels. They match the color1 strings "FF0000FF" and
// "FFFF0000" used in the markup, so a single-colour needle or marker reads back exactly.
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kRed = 0xFFFF0000;

// Horizontal: 241 x 101, plotting area x 30..210, y 30..70; the line at y 30
// from x 30 (0) to 210 (100). Vertical: 101 x 241, the line at x 30 from
// y 30 (0) to 210 (100).
std::string Gauge(bool vertical, const std::string& axis, const std::string& needles = "") {
    // The needles go inside <index> and the axis follows it. Position 0,0 and a size equal to the
    // image make the gauge fill the whole picture.
    return std::string("<lineargauge position-x=\"0\" position-y=\"0\" ") +
           (vertical ? "width=\"101\" height=\"241\" orientation=\"vertical\">"
                     : "width=\"241\" height=\"101\" orientation=\"horizontal\">") +
           "<index>" + needles + "</index>" + axis + "</lineargauge>";
}

// The line is transparent and the labels and ticks are hidden, so only the needles leave ink. With
// 180 pixels for 0..100, each unit is 1.8 pixels, and value 50 lands 90 pixels along.
const std::string kQuietAxis =
    "<axis color=\"00000000\" min=\"0\" max=\"100\"><labels hide=\"1\"/><ticks hide=\"1\"/>"
    "</axis>";

class LinearGauge : public GaugeScene {
  protected:
    void LoadGauge(bool vertical, const std::string& axis, const std::string& needles = "") {
        // The image takes the gauge's own size, so the coordinates in the layout comment above are
        // image pixels.
        Load(vertical ? 101 : 241, vertical ? 241 : 101, Gauge(vertical, axis, needles));
    }
    // at(0) throws if the stylesheet produced no linear gauge, so a markup mistake fails the test
    // instead of reading garbage.
    CD3DGLinearGauge& TheGauge() { return *m_sheet.m_linearGauges.at(0); }
    // Pixel at `along` the scale and `across` it (positive: above a
    // horizontal scale, right of a vertical one).
    uint32_t AtScale(bool vertical, int along, int across) {
        // Image coordinates are y-up. A positive `across` therefore adds to y above a horizontal
        // line, and to x right of a vertical one, both measured from the line at 30.
        return vertical ? At(30 + across, 30 + along) : At(30 + along, 30 + across);
    }
};

TEST_F(LinearGauge, FilledBarShadesFromItsStartToTheValue) {
    for (bool vertical : {false, true}) {
        const std::string where = vertical ? "vertical" : "horizontal";
        LoadGauge(vertical, kQuietAxis,
                  "<current_rain filled=\"1\" color1=\"FF0000FF\" color2=\"FFFF0000\"/>");
        // The value is set on the loaded needle between Load and Render, so the next drawing uses
        // it. 50 gives a bar end 90 pixels along.
        TheGauge().m_needles[0]->m_value = 50;
        Render();
        // Along 1 sits at the bar's start and takes color1 (blue). Along 89 sits just before the
        // value and takes color2 (red). Across 2 is inside the bar.
        const uint32_t start = AtScale(vertical, 1, 2);
        const uint32_t end = AtScale(vertical, 89, 2);
        EXPECT_GT(Blue(start), 240) << where;
        EXPECT_LT(Red(start), 15) << where;
        EXPECT_GT(Red(end), 240) << where;
        EXPECT_LT(Blue(end), 15) << where;
        // Along 95 lies past the value's 90, so the bar must stop there.
        EXPECT_EQ(AtScale(vertical, 95, 2), kBlank) << where;
        EXPECT_EQ(AtScale(vertical, 45, 7), kBlank) << where << ": 10 wide, centred";

        // Reverse: from the end of the scale back to the value.
        TheGauge().m_needles[0]->m_reverse = 1;
        // With reverse set, the fill runs from 180 back to 90. Color1 is now at the scale's end
        // (179) and color2 next to the value (91). Along 85 is left empty.
        Render();
        EXPECT_GT(Blue(AtScale(vertical, 179, 2)), 240) << where;
        EXPECT_GT(Red(AtScale(vertical, 91, 2)), 240) << where;
        EXPECT_EQ(AtScale(vertical, 85, 2), kBlank) << where;
    }
}

TEST_F(LinearGauge, ValuesOutsideTheScaleStopAtItsEnds) {
    LoadGauge(false, kQuietAxis,
              "<current_rain filled=\"1\" color1=\"FF0000FF\" color2=\"FF0000FF\"/>");
    // Unclamped, 250 would put the end 450 pixels along, far beyond the image.
    TheGauge().m_needles[0]->m_value = 250;
    Render();
    // The bar is clamped to the scale's end at 180: it still has ink at 178 and none at 183.
    EXPECT_EQ(AtScale(false, 178, 0), kBlue);
    EXPECT_EQ(AtScale(false, 183, 0), kBlank);
}

TEST_F(LinearGauge, MarkersStandOnTheSideTheNeedleAsksFor) {
    struct Case {
        bool vertical;
        const char* side;
        // With the marker 4 pixels off the line and 10 thick, it spans 4..14 across on its side.
        // Side "0" centres it on the line over -5..5, which is why 8 falls outside.
        int inside, outside;  // distance across the line (see AtScale)
    };
    // Thickness 10, 4 pixels from the line.
    for (const Case& c :
         {Case{false, "top", 8, -8}, Case{false, "bottom", -8, 8}, Case{false, "0", 0, 8},
          Case{true, "right", 8, -8}, Case{true, "0", 0, 8}}) {
        LoadGauge(c.vertical, kQuietAxis,
                  std::string("<current_rain color1=\"FFFF0000\" axisdelta=\"4\" side=\"") +
                      c.side + "\"/>");
        TheGauge().m_needles[0]->m_value = 50;
        Render();
        // Along 90 is value 50.
        EXPECT_EQ(AtScale(c.vertical, 90, c.inside), kRed) << c.vertical << " " << c.side;
        EXPECT_EQ(AtScale(c.vertical, 90, c.outside), kBlank) << c.vertical << " " << c.side;
        EXPECT_EQ(AtScale(c.vertical, 94, c.inside), kBlank) << "2 pixels wide";
    }
}

TEST_F(LinearGauge, NeedlePictureIsCentredOnTheValueAndTurnedOnAVerticalScale) {
    TempDir dir;
    const std::string picture = dir.File("needle.png");
    // Width 20 and height 10 put the needle over along 80..100 and across -5..5 around value 50.
    WritePicture(picture, 20, 10, true);  // 20 wide, 10 high, top half red
    for (bool vertical : {false, true}) {
        const std::string where = vertical ? "vertical" : "horizontal";
        LoadGauge(vertical, kQuietAxis, "<current_rain texture=\"" + picture + "\"/>");
        TheGauge().m_needles[0]->m_value = 50;
        Render();
        // Its width runs along the scale: as it is on a horizontal scale,
        // turned by -90 degrees (clockwise) on a vertical one.
        EXPECT_EQ(AtScale(vertical, 82, -2), kBlue) << where;
        EXPECT_EQ(AtScale(vertical, 98, -2), kBlue) << where;
        EXPECT_EQ(AtScale(vertical, 102, -2), kBlank) << where;
        EXPECT_EQ(AtScale(vertical, 78, -2), kBlank) << where;
        // Across -7 is past the picture's lower edge at -5.
        EXPECT_EQ(AtScale(vertical, 90, -7), kBlank) << where;
        // The picture's top: above a horizontal scale, right of a vertical one.
        EXPECT_EQ(AtScale(vertical, 90, 2), kRed) << where;
        EXPECT_EQ(AtScale(vertical, 90, 7), kBlank) << where;
    }
}

TEST_F(LinearGauge, EqualEndsGiveAScaleFromZeroToOne) {
    // Min and max are both 4.
    LoadGauge(false, "<axis min=\"4\" max=\"4\"><ticks majorticks=\"3\"/></axis>",
              "<current_rain filled=\"1\" color1=\"FF0000FF\" color2=\"FF0000FF\"/>");
    TheGauge().m_needles[0]->m_value = 0.5;
    Render();
    // The axis falls back to 0..1.
    EXPECT_EQ(TheGauge().m_axis.Range().min, 0);
    EXPECT_EQ(TheGauge().m_axis.Range().max, 1);
    // The factor is 180 pixels per unit, so value 0.5 ends the bar at along 90: 85 is blue and 95
    // is empty.
    EXPECT_DOUBLE_EQ(TheGauge().m_axis.m_scaleFactor, 180);
    EXPECT_EQ(AtScale(false, 85, 3), kBlue);
    EXPECT_EQ(AtScale(false, 95, 3), kBlank);
}

TEST_F(LinearGauge, LabelsBelowAHorizontalScaleClearTheTicks) {
    // Ticks are hidden but keep their side and 5-pixel size. Labels stay visible and are the only
    // ink. The lambda returns the topmost inked row.
    auto labelTop = [&](const char* ticksSide) {
        LoadGauge(false, std::string("<axis color=\"00000000\" min=\"0\" max=\"100\">"
                                     "<ticks hide=\"1\" majorticks=\"3\" majorticksize=\"5\" "
                                     "side=\"") +
                             ticksSide + "\"/></axis>");
        Render();
        Ink ink;
        // Threshold 128 counts only pixels at least half opaque, which ignores faint antialiasing.
        EXPECT_TRUE(InkOf(ink, 128));
        return ink.top;
    };
    const int down = labelTop("bottom");
    const int up = labelTop("top");
    // Text tops 8 and 3 pixels below the line (y 30); the glyphs start a
    // little lower than the text's top.
    EXPECT_LE(down, 22);
    EXPECT_GE(down, 16);
    // The labels' top moves by exactly the tick size when the ticks go below the line. Hidden
    // ticks still take their room.
    EXPECT_EQ(up - down, 5);
}

TEST_F(LinearGauge, ATitleOfTwoLinesGetsABandOfTwoLinesOnTheFirstDrawing) {
    auto inkHeight = [&](const char* title) {
        LoadGauge(false, std::string("<axis color=\"00000000\" min=\"0\" max=\"100\" "
                                     "titleside=\"1\" titlemargin=\"12\"><title text=\"") +
                             title + "\"/><labels hide=\"1\"/><ticks hide=\"1\"/></axis>");
        Render();
        Ink ink;
        EXPECT_TRUE(InkOf(ink, 128)) << title;
        // Top and bottom are both inked rows, so the height counts them inclusively.
        return ink.top - ink.bottom + 1;
    };
    const int one = inkHeight("Hx");
    // The doubled backslash puts a backslash and an n into the markup, and the title splits its
    // text into two lines there.
    const int two = inkHeight("Hx\\nHx");
    // Two lines must be at least one and a half single-line heights plus 4. A band sized for one
    // line would cut the second line and fail this.
    EXPECT_GE(two, one * 3 / 2 + 4) << "the second line is cut off";
}

TEST_F(LinearGauge, LabelsLeftOfAVerticalScaleEndOnTheLineAndReadUpright) {
    // Three major ticks fall at 0, 50 and 100. Only the middle label has text, so its ink centres
    // on value 50, at y 30 + 90 = 120.
    LoadGauge(true,
              "<axis color=\"00000000\" min=\"0\" max=\"100\"><labels labels=\";WWW;\"/>"
              "<ticks hide=\"1\" majorticks=\"3\"/></axis>");
    Render();
    Ink ink;
    ASSERT_TRUE(InkOf(ink, 128));
    EXPECT_LE(ink.right, 30);
    EXPECT_GE(ink.right, 26);
    EXPECT_NEAR((ink.bottom + ink.top) / 2.0, 120, 3);
    // Ink wider than high means "WWW" was drawn horizontally, not turned along the scale.
    EXPECT_GT(ink.right - ink.left, ink.top - ink.bottom) << "upright";
}

TEST_F(LinearGauge, GraphBackgroundFollowsThePlottingAreaButIsNotDrawn) {
    Load(241, 101,
         "<lineargauge position-x=\"0\" position-y=\"0\" width=\"241\" height=\"101\" "
         "orientation=\"horizontal\"><graphbackground color=\"FF00FF00\"/>" +
             kQuietAxis + "</lineargauge>");
    Render();
    const CD3DGBackground& area = TheGauge().m_graphBackground;
    // The box matches the plotting area's x 30..210 even though nothing is painted: the pixel at
    // (120, 50) stays blank.
    EXPECT_FLOAT_EQ(area.m_box.left, 30);
    EXPECT_FLOAT_EQ(area.m_box.right, 210);
    EXPECT_EQ(area.m_cornerRadius, 80u);  // half of 180, less 10
    EXPECT_EQ(At(120, 50), kBlank);
}

}  // namespace
