// Dial gauges rendered from stylesheets: needle angles, the dial's default
// range, labels round the arc and needle pictures.
#include <cmath>
#include <numbers>

#include "GaugeScene.h"
#include "TempDir.h"

namespace {

constexpr uint32_t kBlue = 0xFF0000FF;

// A 201 x 201 gauge filling its image: centre (100, 100), radius 70.
std::string Gauge(const std::string& axis, const std::string& needles = "") {
    return "<circulargauge width=\"201\" height=\"201\" position-x=\"0\" position-y=\"0\">"
           "<index>" +
           needles + "</index>" + axis + "</circulargauge>";
}

// An invisible arc without ticks, so that only what a test looks at is drawn.
const std::string kBareAxis =
    "<axis color=\"00000000\" fromangle=\"-45\" toangle=\"225\" min=\"0\" max=\"100\">"
    "<labels hide=\"1\"/><ticks hide=\"1\"/></axis>";

class CircularGauge : public GaugeScene {
  protected:
    CD3DGCircularGauge& TheGauge() { return *m_sheet.m_circularGauges.at(0); }
    // The pixel at `distance` from the centre along `degrees`.
    uint32_t AtAngle(double degrees, double distance) {
        const double radians = degrees * std::numbers::pi / 180;
        return At(static_cast<int>(std::lround(100 + distance * std::cos(radians))),
                  static_cast<int>(std::lround(100 + distance * std::sin(radians))));
    }
};

TEST_F(CircularGauge, NeedlePointsAtItsValueAndStopsAtTheDialEnds) {
    Load(201, 201, Gauge(kBareAxis, "<current_wind_speed color1=\"FF0000FF\"/>"));
    struct Case {
        double value;
        double degrees;
    };
    for (const Case& c : {Case{0, 225}, Case{50, 90}, Case{100, -45}, Case{130, -45}}) {
        TheGauge().m_needles[0]->m_value = c.value;
        Render();
        EXPECT_DOUBLE_EQ(TheGauge().NeedleAngle(c.value), c.degrees);
        EXPECT_EQ(AtAngle(c.degrees, 40), kBlue) << c.value;
        EXPECT_EQ(AtAngle(c.degrees, 50), kBlue) << c.value;       // tip 10 short of 70
        EXPECT_EQ(AtAngle(c.degrees + 180, 5), kBlue) << c.value;  // the tail behind the centre
        EXPECT_EQ(AtAngle(c.degrees, 64), kBlank) << c.value;
        EXPECT_EQ(AtAngle(c.degrees + 90, 40), kBlank) << c.value;
    }
    // No value yet: no needle, and the rest still draws.
    TheGauge().m_needles[0]->m_value = NAN;
    Render();
    EXPECT_EQ(AtAngle(90, 40), kBlank);
}

TEST_F(CircularGauge, EqualEndsGiveADialFromZeroToTen) {
    Load(201, 201,
         Gauge("<axis fromangle=\"0\" toangle=\"180\"><labels hide=\"1\"/></axis>",
               "<current_wind_speed/>"));
    CD3DGCircularGaugeAxis& axis = TheGauge().m_axis;
    EXPECT_EQ(axis.Range().min, 0);
    EXPECT_EQ(axis.Range().max, 10);
    EXPECT_DOUBLE_EQ(axis.MajorTickValue(0, 7), 10);  // the maximum at the from angle
    EXPECT_DOUBLE_EQ(axis.MajorTickValue(6, 7), 0);
    EXPECT_DOUBLE_EQ(TheGauge().NeedleAngle(5), 90);
    TheGauge().m_needles[0]->m_value = 5;
    Render();
    EXPECT_EQ(AtAngle(90, 40), 0xFF000000u);
    // The dial arc is drawn at the radius between the two angles only.
    EXPECT_GT(Alpha(AtAngle(45, 70)), 100);
    EXPECT_EQ(AtAngle(-90, 70), kBlank);
}

TEST_F(CircularGauge, TicksPointInwardOutwardOrStraddleTheArc) {
    // One major tick at the from angle (0 degrees): 10 pixels long.
    const std::string axis =
        "<axis color=\"FF000000\" thick=\"1\" fromangle=\"0\" toangle=\"180\">"
        "<labels hide=\"1\"/><ticks majorticks=\"2\" minorticks=\"0\" majorticksize=\"10\" "
        "side=\"%\"/></axis>";
    struct Case {
        const char* side;
        double inside, outside;  // inked distance from the centre, blank one
    };
    for (const Case& c : {Case{"bottom", 63, 73}, Case{"top", 76, 66}, Case{"center", 67, 77}}) {
        std::string text = axis;
        text.replace(text.find('%'), 1, c.side);
        Load(201, 201, Gauge(text));
        Render();
        EXPECT_GT(Alpha(AtAngle(0, c.inside)), 100) << c.side;
        EXPECT_EQ(AtAngle(0, c.outside), kBlank) << c.side;
    }
}

// The ink of the one label drawn (the middle of three, at 90 degrees).
class CircularGaugeLabels : public CircularGauge {
  protected:
    Ink LabelInk(const std::string& labels, const std::string& ticks = "") {
        Load(201, 201,
             Gauge("<axis color=\"00000000\" fromangle=\"0\" toangle=\"180\">" + labels +
                   "<ticks majorticks=\"3\" minorticks=\"0\" hide=\"1\" " + ticks + "/></axis>"));
        Render();
        Ink ink;
        EXPECT_TRUE(InkOf(ink, 128));
        return ink;
    }
};

TEST_F(CircularGaugeLabels, DefaultSideStandsUprightOnTopOfTheArc) {
    const Ink ink = LabelInk("<labels labels=\";WWW;\"/>");
    // Bottom centre on the point 3 pixels outside the arc (y 100 + 73).
    EXPECT_GE(ink.bottom, 173);
    EXPECT_LE(ink.bottom, 179);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 1.5);
    EXPECT_GT(ink.right - ink.left, ink.top - ink.bottom) << "upright: wider than high";
    // With the ticks outward (side 1) the label moves out by the tick size.
    const Ink moved = LabelInk("<labels labels=\";WWW;\"/>", "side=\"top\" majorticksize=\"9\"");
    EXPECT_EQ(moved.bottom - ink.bottom, 9);
    EXPECT_EQ(moved.left, ink.left);
}

TEST_F(CircularGaugeLabels, DefaultSideTurnsLabelsWithTheArc) {
    // Labels at 0 and 180 degrees lie along the radius: taller than wide.
    const Ink ink = LabelInk("<labels labels=\"WWWW\"/>");
    EXPECT_GT(ink.top - ink.bottom, ink.right - ink.left);
    EXPECT_GE(ink.left, 172);  // outside the arc at the east
}

TEST_F(CircularGaugeLabels, OutsideSideAtFortyFiveDegreesHangsByItsBottomLeftCorner) {
    // Three major ticks from -45 to 135: the middle one at 45 degrees.
    Load(201, 201,
         Gauge("<axis color=\"00000000\" fromangle=\"-45\" toangle=\"135\">"
               "<labels side=\"top\" labels=\";WWW;\"/><ticks majorticks=\"3\" minorticks=\"0\" "
               "hide=\"1\"/></axis>"));
    Render();
    Ink ink;
    ASSERT_TRUE(InkOf(ink, 128));
    const double px = 100 + 73 * std::cos(std::numbers::pi / 4);
    const double py = 100 + 73 * std::sin(std::numbers::pi / 4);
    EXPECT_GE(ink.left, px - 0.5);
    EXPECT_LE(ink.left, px + 3);
    EXPECT_GE(ink.bottom, py - 0.5);
    EXPECT_LE(ink.bottom, py + 6);
    EXPECT_GT(ink.right - ink.left, ink.top - ink.bottom) << "upright";
}

TEST_F(CircularGauge, NeedlePictureTurnsAboutAPointOneFifthAlong) {
    // A 40 x 10 picture: it turns about (8, 5) from its top-left corner.
    TempDir dir;
    const std::string picture = dir.File("needle.png");
    WritePicture(picture, 40, 10, false);

    Load(201, 201, Gauge(kBareAxis, "<current_wind_speed texture=\"" + picture + "\"/>"));
    TheGauge().m_needles[0]->m_value = 50;  // straight up
    Render();
    EXPECT_EQ(AtAngle(90, 30), kBlue);
    EXPECT_EQ(AtAngle(-90, 6), kBlue);  // 8 pixels behind the centre
    EXPECT_EQ(AtAngle(-90, 10), kBlank);
    EXPECT_EQ(AtAngle(90, 34), kBlank);  // 32 pixels ahead
    EXPECT_EQ(At(96, 120), kBlue);       // 5 pixels either side
    EXPECT_EQ(At(93, 120), kBlank);
}

TEST_F(CircularGauge, GaugeBackgroundIsADiscAndTheScaleTitleSitsByTheCentre) {
    auto titleInk = [&](const char* side) {
        Load(201, 201,
             Gauge(std::string("<axis color=\"00000000\" titlemargin=\"30\" titleside=\"") + side +
                   "\"><title text=\"WW\"/><labels hide=\"1\"/><ticks hide=\"1\"/>"
                   "</axis><gaugebackground color=\"4000A000\"/>"));
        Render();
        EXPECT_EQ(Alpha(At(100, 40)), 0x40);  // inside the disc
        EXPECT_EQ(At(35, 35), kBlank);        // the square's corner stays empty
        Ink ink;
        EXPECT_TRUE(InkOf(ink, 200));  // the text only: the disc is translucent
        return ink;
    };
    const Ink above = titleInk("top");
    EXPECT_NEAR((above.left + above.right) / 2.0, 100, 1.5);
    EXPECT_NEAR((above.bottom + above.top) / 2.0, 130, 3);
    const Ink below = titleInk("bottom");
    EXPECT_NEAR((below.bottom + below.top) / 2.0, 70, 3);
    EXPECT_EQ(above.bottom - below.bottom, 60);
}

TEST_F(CircularGauge, RelativeTitleIsCentredOnAFractionOfTheGauge) {
    Load(201, 201,
         "<circulargauge width=\"201\" height=\"201\" position-x=\"0\" position-y=\"0\">"
         "<title text=\"WW\" alignement=\"relative\" position-x=\"0.25\" position-y=\"0.75\"/>"
         "<axis color=\"00000000\"><labels hide=\"1\"/><ticks hide=\"1\"/></axis>"
         "</circulargauge>");
    Render();
    Ink ink;
    ASSERT_TRUE(InkOf(ink, 128));
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 50.25, 2);
    EXPECT_NEAR((ink.bottom + ink.top) / 2.0, 49.25, 3);
}

}  // namespace
