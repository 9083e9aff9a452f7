// Stylesheets read into scene objects: every attribute, the defaults of
// absent ones, the lists of an element, the load errors and the refresh by
// position.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CoreException.h"
#include "StylesheetTestBase.h"
#include "graph/stylesheet/XmlReader.h"

namespace {

// Absolute folder of the fixture stylesheets, taken from a build-time macro. The tests build both
// the files they load and the texture paths they expect from it, so GetFolder must come out as
// this text plus "/".
const std::string kFixtures = NB_STYLESHEET_FIXTURES;

using StylesheetReaderTest = StylesheetTestBase;

// A numeric field as read and its documented default.
struct Expected {
    // The template turns any numeric field type and any documented literal into double, so one
    // table can mix unsigned, int and float fields. Comparison stays exact. A float field holding
    // a value with no exact binary form must therefore be listed with a float literal: 0.8f
    // widened to double equals the field, while 0.8 would not.
    template <class Actual, class Documented>
    Expected(const char* name, Actual value, Documented documented)
        : field(name),
          actual(static_cast<double>(value)),
          expected(static_cast<double>(documented)) {}

    // Streamed into the failure message, so a mismatch in a long table names its row.
    const char* field;
    double actual;
    double expected;
};

// Every row is a non-fatal EXPECT, so one run reports all wrong defaults instead of stopping at
// the first. An empty table checks nothing.
void ExpectAll(const std::vector<Expected>& table) {
    for (const Expected& e : table)
        EXPECT_EQ(e.actual, e.expected) << e.field;
}

// Each element kind appears once with empty children. Every reader therefore takes its
// no-attribute path, and the values below are what a maintainer must keep when changing a reader's
// defaults.
TEST_F(StylesheetReaderTest, ElementsWithoutAttributesKeepTheDocumentedDefaults) {
    LoadBody(
        "<frame><title/><border/><background/></frame>"
        "<lineplot><title><font/></title><border/>"
        "<xaxis><title/><labels><font/></labels><ticks/></xaxis><y1axis/>"
        "<legend><font/><border/><background/></legend><background/><graphbackground/>"
        "<data><outdoor_temperature/></data></lineplot>"
        "<bargraph/>"
        "<radarplot><axis><titles><font/></titles><labels/><ticks/></axis></radarplot>"
        "<circulargauge><index><current_outdoor_temperature/></index><axis><title/></axis>"
        "<gaugebackground/></circulargauge>"
        "<lineargauge><axis/></lineargauge>"
        "<textbox><text/></textbox>");
    // These ASSERTs stop the test before the indexing below could run past the end of a list that
    // came out empty.
    ASSERT_EQ(m_sheet.m_frames.size(), 1u);
    ASSERT_EQ(m_sheet.m_linePlots.size(), 1u);
    ASSERT_EQ(m_sheet.m_barGraphs.size(), 1u);
    ASSERT_EQ(m_sheet.m_radarPlots.size(), 1u);
    ASSERT_EQ(m_sheet.m_circularGauges.size(), 1u);
    ASSERT_EQ(m_sheet.m_linearGauges.size(), 1u);
    ASSERT_EQ(m_sheet.m_textBoxes.size(), 1u);
    const CD3DGFrame& frame = *m_sheet.m_frames[0];
    const CD3DGLinePlot& plot = *m_sheet.m_linePlots[0];
    // Only y1axis is present, so exactly one y axis is expected. The data element holds a single
    // child, so there is one series.
    ASSERT_EQ(plot.m_yAxes.size(), 1u);
    ASSERT_EQ(plot.m_series.size(), 1u);
    const CD3DGAxis& x = plot.m_xAxis;
    const CD3DGAxis& y = *plot.m_yAxes[0];
    const D3DGSeries& series = plot.m_series[0];
    const CD3DGLegend& legend = plot.m_legend;
    const CD3DGBackground& bg = plot.m_background;
    const CD3DGBarGraph& bars = *m_sheet.m_barGraphs[0];
    const CD3DGRadarPlot& radar = *m_sheet.m_radarPlots[0];
    const CD3DGCircularGauge& dial = *m_sheet.m_circularGauges[0];
    // The index element's single child gives one needle, read by the element name of that child.
    ASSERT_EQ(dial.m_needles.size(), 1u);
    const CD3DGGaugeIndex& needle = *dial.m_needles[0];
    const CD3DGLinearGauge& bar = *m_sheet.m_linearGauges[0];
    const CD3DGTextBox& box = *m_sheet.m_textBoxes[0];

    // The documented defaults, grouped by element. The x axis and y axis rows differ on purpose:
    // side and gridcolor are read from the x axis, ydelta and titleside from the y1axis element.
    // The bar graph rows show it shares the line plot's size and margin defaults.
    ExpectAll({
        {"frame width", frame.m_width, 100},
        {"frame height", frame.m_height, 100},
        {"frame x", frame.m_positionX, 0},
        {"frame y", frame.m_positionY, 0},
        {"frame shadow", frame.m_shadow, 0},
        {"title alignement", frame.m_title.m_alignment, 3},
        {"title angle", frame.m_title.m_angle, 0},
        {"title position-x", frame.m_title.m_positionX, 0},
        {"title position-y", frame.m_title.m_positionY, 0},
        {"font color", plot.m_title.m_font.m_color, 0xFF000000},
        {"font size", plot.m_title.m_font.m_size, 14},
        {"font weight", plot.m_title.m_font.m_weight, 400},
        {"font italic", plot.m_title.m_font.m_italic, 0},
        {"border cornerradius", frame.m_border.m_cornerRadius, 0},
        {"border color", frame.m_border.m_color, 0xFF000000},
        {"border thick", frame.m_border.m_thickness, 0},
        {"background color1", bg.m_color1, 0},
        {"background color2", bg.m_color2, 0},
        {"background gradient", bg.m_gradient, 0},
        {"background gradient-direction", bg.m_gradientDirection, 0},
        {"background gradient-size", bg.m_gradientSize, 128},
        {"background stretch", bg.m_stretch, 1},
        {"background reload-texture", bg.m_reloadInterval, 0},
        {"lineplot width", plot.m_width, 300},
        {"lineplot height", plot.m_height, 100},
        {"lineplot margin-top", plot.m_marginTop, 30},
        {"lineplot margin-right", plot.m_marginRight, 30},
        {"lineplot margin-bottom", plot.m_marginBottom, 30},
        {"lineplot margin-left", plot.m_marginLeft, 30},
        {"lineplot shadow", plot.m_shadow, 0},
        {"bargraph width", bars.m_width, 300},
        {"bargraph height", bars.m_height, 100},
        {"bargraph margin-left", bars.m_marginLeft, 30},
        {"axis side", x.m_side, 2},
        {"axis color", x.m_color, 0xFF000000},
        {"axis thick", x.m_thickness, 1},
        {"axis grid", x.m_grid, 0},
        {"axis gridcolor", x.m_gridColor, 0x20000000},
        {"axis autoscale", x.m_autoscale, 1},
        {"axis scalerange", x.m_scaleRange, -1},
        {"axis min", x.m_manualMin, 0},
        {"axis max", x.m_manualMax, 0},
        {"axis y-base", x.m_baseValue, 0},
        {"axis ydelta", y.m_yDelta, 50},
        {"axis titlemargin", y.m_titleMargin, 50},
        {"axis titleside", y.m_titleSide, 32},
        {"axis scaletype", y.m_logarithmic, 0},
        {"labels labelinterval", x.m_labels.m_interval, 1},
        {"labels angle", x.m_labels.m_angle, 0},
        {"labels side", x.m_labels.m_side, 2},
        {"labels hide", x.m_labels.m_hide, 0},
        {"labels hidefirst", x.m_labels.m_hideFirst, 0},
        {"labels hidelast", x.m_labels.m_hideLast, 0},
        {"labels count", static_cast<double>(x.m_labels.m_fixedLabels.size()), 0},
        {"labels font size", x.m_labels.m_size, 14},
        {"labels number width", x.m_labels.m_numberWidth, 0},
        {"ticks autoticks", x.m_ticks.m_autoTicks, 0},
        {"ticks majorticks", x.m_ticks.m_majorTicks, 7},
        {"ticks minorticks", x.m_ticks.m_minorTicks, 3},
        {"ticks majorticksize", x.m_ticks.m_majorSize, 5},
        {"ticks minorticksize", x.m_ticks.m_minorSize, 3},
        {"ticks side", x.m_ticks.m_side, 32},
        {"ticks hidefirst", x.m_ticks.m_hideFirst, 0},
        {"ticks hidelast", x.m_ticks.m_hideLast, 0},
        {"ticks hideminorticks", x.m_ticks.m_hideMinor, 0},
        {"ticks hide", x.m_ticks.m_hide, 0},
        {"legend width", legend.m_width, 0},
        {"legend height", legend.m_height, 0},
        {"legend margin", legend.m_margin, 10},
        {"legend orientation", legend.m_orientation, 1},
        {"legend position-x", legend.m_positionX, 0},
        {"legend position-y", legend.m_positionY, 0},
        {"legend hide", legend.m_hide, 0},
        {"legend shadow", legend.m_shadow, 0},
        {"series color1", series.color1, 0xFFFF0000},
        {"series color2", series.color2, 0},
        {"series pattern", series.pattern, 0xFFFFFFFF},
        {"series antialiasing", series.antialiasing, 0},
        {"series filled", series.filled, 0},
        {"series thick", series.thickness, 1},
        {"series hidelegend", series.hideLegend, 0},
        {"series values", static_cast<double>(series.y.size()), 0},
        {"series gradient", series.gradient, 0xFFFFFFFF},
        {"radarplot width", radar.m_width, 300},
        {"radarplot height", radar.m_height, 100},
        {"radarplot margin-top", radar.m_marginTop, 30},
        {"radar axis color", radar.m_axis.m_color, 0xFF000000},
        {"radar axis thick", radar.m_axis.m_thickness, 1},
        {"radar axis grid", radar.m_axis.m_grid, 0},
        {"radar axis gridcolor", radar.m_axis.m_gridColor, 0x20000000},
        {"radar axis autoscale", radar.m_axis.m_autoscale, 1},
        {"radar axis scalerange", radar.m_axis.m_scaleRange, -1},
        {"radar axis min", radar.m_axis.m_min, 0},
        {"radar axis max", radar.m_axis.m_max, 0},
        {"radar titles", static_cast<double>(radar.m_axis.m_titles.m_titles.size()), 0},
        {"circulargauge width", dial.m_width, 300},
        {"circulargauge height", dial.m_height, 300},
        {"circulargauge position-x", dial.m_positionX, 1},
        {"circulargauge position-y", dial.m_positionY, 300},
        {"circulargauge margin-bottom", dial.m_marginBottom, 30},
        {"circulargauge shadow", dial.m_shadow, 0},
        {"dial axis color", dial.m_axis.m_color, 0xFF000000},
        {"dial axis thick", dial.m_axis.m_thickness, 1},
        {"dial axis min", dial.m_axis.m_min, 0},
        {"dial axis max", dial.m_axis.m_max, 0},
        {"dial axis fromangle", dial.m_axis.m_fromAngle, 0},
        {"dial axis toangle", dial.m_axis.m_toAngle, 0},
        {"dial axis titlemargin", dial.m_axis.m_titleMargin, 20},
        {"dial axis titleside", dial.m_axis.m_titleSide, 32},
        {"needle color1", needle.m_color1, 0xFF000000},
        {"needle color2", needle.m_color2, 0xFF000000},
        {"needle filled", needle.m_filled, 0},
        {"needle reverse", needle.m_reverse, 0},
        {"needle side", needle.m_side, 0},
        {"needle thick", needle.m_thickness, 10},
        {"needle axisdelta", needle.m_axisDelta, 0},
        {"lineargauge width", bar.m_width, 300},
        {"lineargauge height", bar.m_height, 100},
        {"lineargauge orientation", bar.m_orientation, 1},
        {"lineargauge margin-right", bar.m_marginRight, 30},
        {"bar axis side", bar.m_axis.m_side, 2},
        {"bar axis color", bar.m_axis.m_color, 0xFF000000},
        {"bar axis thick", bar.m_axis.m_thickness, 1},
        {"bar axis min", bar.m_axis.m_min, 0},
        {"bar axis max", bar.m_axis.m_max, 1},
        {"bar axis titlemargin", bar.m_axis.m_titleMargin, 20},
        {"bar axis titleside", bar.m_axis.m_titleSide, 8},
        {"textbox width", box.m_width, 100},
        {"textbox height", box.m_height, 100},
        {"textbox margin", box.m_margin, 10},
        {"textbox shadow", box.m_shadow, 0},
    });
    // Strings are checked one by one because Expected only holds doubles.
    EXPECT_EQ(plot.m_title.m_font.m_faceName, "Arial");
    EXPECT_EQ(frame.m_title.m_text, "");
    EXPECT_EQ(frame.m_identifier, "");
    EXPECT_EQ(bg.m_texture, "");
    EXPECT_EQ(x.m_labels.m_format, "");
    // With no axis attribute on the series, its axis binding is the literal "axis", not the name
    // of any axis element.
    EXPECT_EQ(series.axisBind, "axis");
    EXPECT_EQ(series.legend, "");
    // A series takes its binding from the name of its child element inside data, with no attribute
    // involved. A needle does the same from its child inside index, two lines down.
    EXPECT_EQ(series.binding, "outdoor_temperature");
    EXPECT_EQ(needle.m_texture, "");
    EXPECT_EQ(needle.m_binding, "current_outdoor_temperature");
    EXPECT_EQ(bar.m_axis.m_identifier, "");
    // The element names the readers select.
    EXPECT_EQ(plot.m_title.m_elementName, "title");
    EXPECT_EQ(x.m_elementName, "xaxis");
    EXPECT_EQ(x.m_title.m_elementName, "title");
    EXPECT_EQ(y.m_elementName, "y1axis");
    EXPECT_EQ(plot.m_background.m_elementName, "background");
    EXPECT_EQ(plot.m_graphBackground.m_elementName, "graphbackground");
    EXPECT_EQ(dial.m_gaugeBackground.m_elementName, "gaugebackground");
    EXPECT_EQ(box.m_text.m_elementName, "text");
    EXPECT_EQ(radar.m_axis.m_elementName, "axis");
}

// rich.xml sets every attribute to a value unlike its default, so a reader that ignored an
// attribute would fail here.
TEST_F(StylesheetReaderTest, EveryAttributeIsRead) {
    const std::string path = kFixtures + "/rich.xml";
    m_sheet.LoadStylesheet(path, false, m_images, &m_log);
    EXPECT_EQ(m_sheet.GetPath(), path);
    // The folder is the path up to its last separator, with the separator kept. Relative textures
    // are resolved against it below.
    EXPECT_EQ(m_sheet.GetFolder(), kFixtures + "/");
    EXPECT_EQ(m_sheet.GetWidth(), 640);
    EXPECT_EQ(m_sheet.GetHeight(), 480);
    // Loading registers one image in m_images under the sheet's image id, sized from the image
    // element.
    GraphImage* image = m_images.Find(m_sheet.GetImageId());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    // Document order, each kind in the image with its object.
    ASSERT_EQ(image->objects.size(), 7u);
    const int kinds[] = {kSceneFrame,         kSceneLinePlot,    kSceneBarGraph, kSceneRadarPlot,
                         kSceneCircularGauge, kSceneLinearGauge, kSceneTextBox};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(image->objects[i].kind, kinds[i]) << i;
    // The image entry holds the very object the sheet lists, compared by address, so drawing the
    // image draws what the tests read.
    EXPECT_EQ(image->objects[1].object.get(), m_sheet.m_linePlots.at(0));

    const CD3DGFrame& frame = *m_sheet.m_frames.at(0);
    const CD3DGText& title = frame.m_title;
    const CD3DGBackground& sky = frame.m_background;
    // Fractional positions such as 3.5, and a border thickness of 2.5, show these fields are read
    // as floating point.
    ExpectAll({
        {"frame width", frame.m_width, 201},
        {"frame height", frame.m_height, 202},
        {"frame x", frame.m_positionX, 3.5},
        {"frame y", frame.m_positionY, 4.5},
        {"frame shadow", frame.m_shadow, 6},
        {"title alignement", title.m_alignment, 40},
        {"title angle", title.m_angle, 12.5},
        {"title position-x", title.m_positionX, 0.25},
        {"title position-y", title.m_positionY, 0.75},
        {"font color", title.m_font.m_color, 0xFF112233},
        {"font size", title.m_font.m_size, 18},
        {"font weight", title.m_font.m_weight, 700},
        {"font italic", title.m_font.m_italic, 1},
        {"border cornerradius", frame.m_border.m_cornerRadius, 7},
        {"border color", frame.m_border.m_color, 0xFF445566},
        {"border thick", frame.m_border.m_thickness, 2.5},
        {"background color1", sky.m_color1, 0xFF0000FF},
        {"background color2", sky.m_color2, 0xFF00FF00},
        {"background gradient", sky.m_gradient, 1},
        {"background gradient-direction", sky.m_gradientDirection, 45},
        {"background gradient-size", sky.m_gradientSize, 256},
        {"background stretch", sky.m_stretch, 0},
        {"background reload-texture", sky.m_reloadInterval, 60},
    });
    EXPECT_EQ(frame.m_identifier, "frame-1");
    EXPECT_EQ(title.m_text, "Frame title");
    EXPECT_EQ(title.m_font.m_faceName, "DejaVu Sans");
    // A relative texture name becomes folder plus name.
    EXPECT_EQ(sky.m_texture, kFixtures + "/sky.png");

    const CD3DGLinePlot& plot = *m_sheet.m_linePlots.at(0);
    const CD3DGAxis& x = plot.m_xAxis;
    const CD3DGLegend& legend = plot.m_legend;
    // Every line plot field differs from its default. The legend's font, border and background are
    // read through the same sub-readers the frame uses.
    ExpectAll({
        {"lineplot width", plot.m_width, 500},
        {"lineplot height", plot.m_height, 250},
        {"lineplot x", plot.m_positionX, 10},
        {"lineplot y", plot.m_positionY, 20},
        {"margin-top", plot.m_marginTop, 11},
        {"margin-right", plot.m_marginRight, 12},
        {"margin-bottom", plot.m_marginBottom, 13},
        {"margin-left", plot.m_marginLeft, 14},
        {"lineplot shadow", plot.m_shadow, 3},
        {"axis side", x.m_side, 32},
        {"axis color", x.m_color, 0xFF010203},
        {"axis thick", x.m_thickness, 2},
        {"axis grid", x.m_grid, 1},
        {"axis gridcolor", x.m_gridColor, 0x30000000},
        {"axis autoscale", x.m_autoscale, 0},
        {"axis scalerange", x.m_scaleRange, 24},
        {"axis min", x.m_manualMin, -5.5},
        {"axis max", x.m_manualMax, 35.25},
        {"axis y-base", x.m_baseValue, 2},
        {"axis ydelta", x.m_yDelta, 60},
        {"axis titlemargin", x.m_titleMargin, 40},
        {"axis titleside", x.m_titleSide, 1},
        {"axis scaletype", x.m_logarithmic, 1},
        {"labels labelinterval", x.m_labels.m_interval, 2},
        {"labels angle", x.m_labels.m_angle, 30},
        {"labels side", x.m_labels.m_side, 1},
        {"labels hide", x.m_labels.m_hide, 1},
        {"labels hidefirst", x.m_labels.m_hideFirst, 1},
        {"labels hidelast", x.m_labels.m_hideLast, 1},
        {"labels width", x.m_labels.m_numberWidth, 6},
        {"labels precision", x.m_labels.m_numberPrecision, 1},
        {"labels font size", x.m_labels.m_size, 10},
        {"ticks autoticks", x.m_ticks.m_autoTicks, 1},
        {"ticks majorticks", x.m_ticks.m_majorTicks, 9},
        {"ticks minorticks", x.m_ticks.m_minorTicks, 4},
        {"ticks majorticksize", x.m_ticks.m_majorSize, 8},
        {"ticks minorticksize", x.m_ticks.m_minorSize, 4},
        {"ticks side", x.m_ticks.m_side, 3},
        {"ticks hidefirst", x.m_ticks.m_hideFirst, 1},
        {"ticks hidelast", x.m_ticks.m_hideLast, 1},
        {"ticks hideminorticks", x.m_ticks.m_hideMinor, 1},
        {"ticks hide", x.m_ticks.m_hide, 1},
        {"legend width", legend.m_width, 120},
        {"legend height", legend.m_height, 40},
        {"legend margin", legend.m_margin, 4},
        {"legend orientation", legend.m_orientation, 0},
        {"legend position-x", legend.m_positionX, 300},
        {"legend position-y", legend.m_positionY, 30},
        {"legend hide", legend.m_hide, 1},
        {"legend shadow", legend.m_shadow, 2},
        {"legend font color", legend.m_font.m_color, 0xFF00AA00},
        {"legend font size", legend.m_font.m_size, 11},
        {"legend border color", legend.m_border.m_color, 0xFF0000AA},
        {"legend background", legend.m_background.m_color1, 0xFFEEEEEE},
        {"background", plot.m_background.m_color1, 0xFFFFFFFF},
        {"graphbackground", plot.m_graphBackground.m_color1, 0xFFF0F0F0},
    });
    EXPECT_EQ(plot.m_identifier, "plot-1");
    EXPECT_EQ(plot.m_title.m_text, "Temperature");
    EXPECT_EQ(x.m_title.m_text, "Time");
    // The format attribute is kept as written, next to the number width 6 and precision 1 checked
    // in the table.
    EXPECT_EQ(x.m_labels.m_format, "6.1");
    EXPECT_EQ(x.m_labels.m_faceName, "Liberation Serif");
    EXPECT_EQ(x.m_labels.m_fixedLabels, (std::vector<std::string>{"Mon", "Tue", "Wed"}));
    // A texture given as a URL is kept unchanged and is not prefixed with the folder.
    EXPECT_EQ(plot.m_graphBackground.m_texture, "http://example.org/sky.png");
    // The second y axis keeps its own element name and attributes, read separately from the first.
    ASSERT_EQ(plot.m_yAxes.size(), 2u);
    EXPECT_EQ(plot.m_yAxes[0]->m_elementName, "y1axis");
    EXPECT_EQ(plot.m_yAxes[0]->m_title.m_text, "C");
    EXPECT_EQ(plot.m_yAxes[1]->m_elementName, "y2axis");
    EXPECT_EQ(plot.m_yAxes[1]->m_side, 8u);
    EXPECT_EQ(plot.m_yAxes[1]->m_yDelta, 70);

    // The commented-out series between the two is skipped.
    ASSERT_EQ(plot.m_series.size(), 2u);
    const D3DGSeries& outside = plot.m_series[0];
    EXPECT_EQ(outside.binding, "outdoor_temperature");
    EXPECT_EQ(outside.axisBind, "y1axis");
    EXPECT_EQ(outside.legend, "Outside");
    EXPECT_EQ(outside.color1, 0xFF0000FFu);
    EXPECT_EQ(outside.color2, 0x800000FFu);
    EXPECT_EQ(outside.pattern, 0xF0F0F0F0u);
    EXPECT_EQ(outside.antialiasing, 1);
    EXPECT_EQ(outside.filled, 1);
    EXPECT_EQ(outside.thickness, 2.5f);
    EXPECT_EQ(outside.hideLegend, 1);
    EXPECT_EQ(outside.gradient, 1u);
    const D3DGSeries& threshold = plot.m_series[1];
    EXPECT_EQ(threshold.binding, "threshold");
    EXPECT_EQ(threshold.axisBind, "y2axis");
    // This series has a single fixed value, 25.5, instead of values from its binding.
    EXPECT_EQ(threshold.y, std::vector<double>{25.5});

    const CD3DGBarGraph& bars = *m_sheet.m_barGraphs.at(0);
    EXPECT_EQ(bars.m_width, 400u);
    EXPECT_EQ(bars.m_identifier, "bars");
    ASSERT_EQ(bars.m_series.size(), 1u);
    EXPECT_EQ(bars.m_series[0].binding, "rainfall");

    const CD3DGRadarPlot& radar = *m_sheet.m_radarPlots.at(0);
    const CD3DGRadarAxis& polar = radar.m_axis;
    EXPECT_EQ(radar.m_width, 250u);
    EXPECT_EQ(radar.m_height, 260u);
    EXPECT_EQ(radar.m_identifier, "rose");  // its own spelling only
    EXPECT_EQ(polar.m_color, 0xFF202020u);
    EXPECT_EQ(polar.m_thickness, 3);
    EXPECT_EQ(polar.m_grid, 1);
    EXPECT_EQ(polar.m_gridColor, 0x10000000u);
    EXPECT_EQ(polar.m_autoscale, 0);
    EXPECT_EQ(polar.m_scaleRange, 5);
    EXPECT_EQ(polar.m_min, 1);
    EXPECT_EQ(polar.m_max, 9);
    // The radar axis titles keep their order, and their font has its own size.
    EXPECT_EQ(polar.m_titles.m_titles, (std::vector<std::string>{"N", "E", "S", "W"}));
    EXPECT_EQ(polar.m_titles.m_font.m_size, 16u);
    EXPECT_EQ(polar.m_labels.m_numberPrecision, 2);
    EXPECT_EQ(polar.m_ticks.m_majorTicks, 5u);
    ASSERT_EQ(radar.m_series.size(), 1u);
    EXPECT_EQ(radar.m_series[0].color1, 0xFF008000u);

    const CD3DGCircularGauge& dial = *m_sheet.m_circularGauges.at(0);
    // The dial has its own margins and angles. The label and tick sub-elements of its axis are
    // read into nested objects.
    ExpectAll({
        {"dial width", dial.m_width, 220},
        {"dial height", dial.m_height, 230},
        {"dial x", dial.m_positionX, 5},
        {"dial y", dial.m_positionY, 240},
        {"dial margin-top", dial.m_marginTop, 21},
        {"dial margin-right", dial.m_marginRight, 22},
        {"dial margin-bottom", dial.m_marginBottom, 23},
        {"dial margin-left", dial.m_marginLeft, 24},
        {"dial shadow", dial.m_shadow, 4},
        {"dial title alignement", dial.m_title.m_alignment, 64},
        {"dial title position-y", dial.m_title.m_positionY, 0.8f},
        {"dial axis color", dial.m_axis.m_color, 0xFF303030},
        {"dial axis thick", dial.m_axis.m_thickness, 2},
        {"dial axis min", dial.m_axis.m_min, -20},
        {"dial axis max", dial.m_axis.m_max, 40},
        {"dial axis fromangle", dial.m_axis.m_fromAngle, 225},
        {"dial axis toangle", dial.m_axis.m_toAngle, -45},
        {"dial axis titlemargin", dial.m_axis.m_titleMargin, 15},
        {"dial axis titleside", dial.m_axis.m_titleSide, 1},
        {"dial labels side", dial.m_axis.m_labels.m_side, 32},
        {"dial ticks majorticksize", dial.m_axis.m_ticks.m_majorSize, 9},
        {"gaugebackground", dial.m_gaugeBackground.m_color1, 0xFF101010},
    });
    EXPECT_EQ(dial.m_identifier, "dial");
    EXPECT_EQ(dial.m_axis.m_title.m_text, "C");
    // Each child of index becomes one needle in document order. The second needle's binding is its
    // element name.
    ASSERT_EQ(dial.m_needles.size(), 2u);
    const CD3DGGaugeIndex& needle = *dial.m_needles[0];
    EXPECT_EQ(needle.m_binding, "current_outdoor_temperature");
    EXPECT_EQ(needle.m_color1, 0xFFFF0000u);
    EXPECT_EQ(needle.m_color2, 0xFF00FF00u);
    EXPECT_EQ(needle.m_filled, 1u);
    EXPECT_EQ(needle.m_reverse, 1);
    EXPECT_EQ(needle.m_side, 8u);
    EXPECT_EQ(needle.m_thickness, 6u);
    EXPECT_EQ(needle.m_axisDelta, 3u);
    EXPECT_EQ(needle.m_texture, kFixtures + "/needle.png");
    EXPECT_EQ(dial.m_needles[1]->m_binding, "stats_day_max_outdoor_temperature");

    // The linear gauge's needle reads filled as a number, so values other than 0 and 1, such as 2,
    // are kept.
    const CD3DGLinearGauge& bar = *m_sheet.m_linearGauges.at(0);
    EXPECT_EQ(bar.m_width, 80u);
    EXPECT_EQ(bar.m_height, 300u);
    EXPECT_EQ(bar.m_orientation, 3u);
    EXPECT_EQ(bar.m_identifier, "bar");
    ASSERT_EQ(bar.m_needles.size(), 1u);
    EXPECT_EQ(bar.m_needles[0]->m_filled, 2u);
    EXPECT_EQ(bar.m_axis.m_side, 4u);
    EXPECT_EQ(bar.m_axis.m_color, 0xFF404040u);
    EXPECT_EQ(bar.m_axis.m_thickness, 3);
    EXPECT_EQ(bar.m_axis.m_min, 950);
    EXPECT_EQ(bar.m_axis.m_max, 1050);
    EXPECT_EQ(bar.m_axis.m_titleMargin, 25);
    EXPECT_EQ(bar.m_axis.m_titleSide, 2u);
    EXPECT_EQ(bar.m_axis.m_identifier, "scale");
    EXPECT_EQ(bar.m_axis.m_title.m_text, "hPa");
    EXPECT_EQ(bar.m_graphBackground.m_color2, 0xFF123456u);

    // The text box's multi-line text keeps its newline. The alignment is stored as read.
    const CD3DGTextBox& box = *m_sheet.m_textBoxes.at(0);
    EXPECT_EQ(box.m_width, 150u);
    EXPECT_EQ(box.m_height, 60u);
    EXPECT_EQ(box.m_positionX, 400);
    EXPECT_EQ(box.m_positionY, 400);
    EXPECT_EQ(box.m_margin, 5u);
    EXPECT_EQ(box.m_shadow, 1u);
    EXPECT_EQ(box.m_identifier, "note");
    EXPECT_EQ(box.m_border.m_thickness, 3);
    EXPECT_EQ(box.m_background.m_color1, 0xFFFFFF00u);
    EXPECT_EQ(box.m_text.m_text, "Hello\nsecond");
    EXPECT_EQ(box.m_text.m_alignment, 20u);

    // Trace comes from the test base. The log passed to LoadStylesheet records entry and exit
    // lines of the load.
    EXPECT_NE(Trace().find("Starting CGraphicContext::LoadStylesheet"), std::string::npos)
        << Trace();
    EXPECT_NE(Trace().find("Returning CGraphicContext::LoadStylesheet"), std::string::npos);
}

// Three line plots cover how lists are built: y axes, fixed label texts split on ';', and title
// text joined from line children.
TEST_F(StylesheetReaderTest, ListsOfAnElement) {
    LoadBody(
        // y3axis without y2axis is not read.
        "<lineplot><y1axis side=\"left\"/><y3axis side=\"right\"/>"
        "<xaxis><labels labels=\"Mon;Tue;\"/></xaxis>"
        "<title text=\"Temp\"><line text=\"a\"/><font size=\"20\"/><line text=\"b\"/></title>"
        "</lineplot>"
        "<lineplot><xaxis><labels labels=\"Mon;;Tue\"/></xaxis>"
        "<title text=\"\"><line text=\"a\"/><line/><line text=\"b\"/></title></lineplot>"
        "<lineplot><xaxis><labels labels=\"\"/></xaxis><title/></lineplot>");
    // The first two plots carry the cases. The third only checks that an empty labels attribute
    // gives an empty list.
    ASSERT_EQ(m_sheet.m_linePlots.size(), 3u);
    const CD3DGLinePlot& first = *m_sheet.m_linePlots[0];
    const CD3DGLinePlot& second = *m_sheet.m_linePlots[1];
    // Only y1axis is read, because y3axis is skipped when y2axis is absent. Its side text "left"
    // is stored as 2.
    ASSERT_EQ(first.m_yAxes.size(), 1u);
    EXPECT_EQ(first.m_yAxes[0]->m_side, 2u);
    // The title's text attribute comes first, then each line child, joined by "\n". The font child
    // between the lines is still read, giving size 20.
    EXPECT_EQ(first.m_title.m_text, "Temp\na\nb");
    EXPECT_EQ(first.m_title.m_font.m_size, 20u);
    // An empty text attribute adds no leading newline, and a line child without text adds no empty
    // line.
    EXPECT_EQ(second.m_title.m_text, "a\nb");
    // A trailing empty entry after the last ';' is dropped, while an empty entry between two ';'
    // is kept as "".
    EXPECT_EQ(first.m_xAxis.m_labels.m_fixedLabels, (std::vector<std::string>{"Mon", "Tue"}));
    EXPECT_EQ(second.m_xAxis.m_labels.m_fixedLabels, (std::vector<std::string>{"Mon", "", "Tue"}));
    EXPECT_TRUE(m_sheet.m_linePlots[2]->m_xAxis.m_labels.m_fixedLabels.empty());
    // The second plot has no y axis element, so its list stays empty rather than getting a default
    // axis.
    EXPECT_TRUE(second.m_yAxes.empty());
}

// frame, lineplot and bargraph read the capitalised "Identifier"; the other four kinds read only
// "identifier".
TEST_F(StylesheetReaderTest, EachElementReadsItsOwnIdentifierSpelling) {
    const char* const upper[] = {"frame", "lineplot", "bargraph"};
    const char* const lower[] = {"radarplot", "circulargauge", "lineargauge", "textbox"};
    std::string body;
    // Each kind appears twice. The first copy has both spellings, to show which one wins; the
    // second has only the spelling that kind ignores, so its identifier must stay empty.
    for (const char* name : upper)
        body += std::string("<") + name + " Identifier=\"U\" identifier=\"l\"/><" + name +
                " identifier=\"l\"/>";
    for (const char* name : lower)
        body += std::string("<") + name + " Identifier=\"U\" identifier=\"l\"/><" + name +
                " Identifier=\"U\"/>";
    LoadBody(body);
    // Generic over the lists' element types. An ASSERT failing inside the lambda returns from the
    // lambda only, so the other kinds are still checked.
    auto check = [](const auto& list, const char* expected, const char* name) {
        ASSERT_EQ(list.size(), 2u) << name;
        EXPECT_EQ(list[0]->m_identifier, expected) << name;
        EXPECT_EQ(list[1]->m_identifier, "") << name << ": the other spelling is ignored";
    };
    check(m_sheet.m_frames, "U", "frame");
    check(m_sheet.m_linePlots, "U", "lineplot");
    check(m_sheet.m_barGraphs, "U", "bargraph");
    check(m_sheet.m_radarPlots, "l", "radarplot");
    check(m_sheet.m_circularGauges, "l", "circulargauge");
    check(m_sheet.m_linearGauges, "l", "lineargauge");
    check(m_sheet.m_textBoxes, "l", "textbox");
}

// The frame packs several odd inputs into one load; the text box adds the gradient size above the
// allowed range.
TEST_F(StylesheetReaderTest, OddValuesAndDuplicates) {
    LoadBody(
        // color1 wins over color; a number that does not parse keeps the
        // default; gradient sizes outside 16..1024 count as 128; the first
        // child of a name counts; unknown elements are skipped.
        "<unknown width=\"5\"/>"
        "<frame width=\"wide\" height=\" 120 \" position-x=\"1,5\">"
        "<background color1=\"FF000001\" color=\"FF000002\" gradient-size=\"8\"/>"
        "<background color=\"FF000003\"/><title text=\"first\"/><title text=\"second\"/>"
        "<border color=\"FF0000\"/></frame>"
        "<textbox><background gradient-size=\"2000\"/></textbox>");
    ASSERT_EQ(m_sheet.m_frames.size(), 1u);
    // The unknown element leaves no object, so the image holds just the frame and the text box.
    ASSERT_EQ(m_images.Find(m_sheet.GetImageId())->objects.size(), 2u);
    const CD3DGFrame& frame = *m_sheet.m_frames[0];
    // "wide" does not parse and keeps the default 100. " 120 " parses despite its spaces, and
    // "1,5" reads as 1 because parsing stops at the comma.
    EXPECT_EQ(frame.m_width, 100u);
    EXPECT_EQ(frame.m_height, 120u);
    EXPECT_EQ(frame.m_positionX, 1);
    // color1 is taken over color, and the second background element is ignored, so neither
    // 0xFF000002 nor 0xFF000003 appears.
    EXPECT_EQ(frame.m_background.m_color1, 0xFF000001u);
    // A gradient size of 8 is below 16 and becomes 128. On the text box, 2000 is above 1024 and
    // also becomes 128.
    EXPECT_EQ(frame.m_background.m_gradientSize, 128u);
    EXPECT_EQ(frame.m_title.m_text, "first");
    EXPECT_EQ(frame.m_border.m_color, 0u);  // six digits: transparent black
    EXPECT_EQ(m_sheet.m_textBoxes[0]->m_background.m_gradientSize, 128u);
}

// The stylesheet path decides how relative textures are resolved. This path uses backslashes and
// has a drive folder.
TEST_F(StylesheetReaderTest, TexturesOfAWindowsStylePathAndOfNoFolder) {
    const std::string body =
        "<stylesheet><image width=\"10\" height=\"10\"/>"
        "<frame><background texture=\"img\\sky.png\"/></frame>"
        "<circulargauge><index><current_wind_direction texture=\"needle.png\"/>"
        "<current_wind_speed texture=\"http://example.org/n.png\"/></index></circulargauge>"
        "</stylesheet>";
    // LoadStylesheetText takes the text directly. Its path argument only supplies the folder, here
    // "C:\graphs\" split at the last backslash.
    m_sheet.LoadStylesheetText(body, "C:\\graphs\\day.xml", m_images, &m_log);
    EXPECT_EQ(m_sheet.m_frames.at(0)->m_background.m_texture, "C:\\graphs\\img\\sky.png");
    const auto& needles = m_sheet.m_circularGauges.at(0)->m_needles;
    ASSERT_EQ(needles.size(), 2u);
    // A needle texture is resolved against the same folder as a background texture, while the URL
    // on the second needle stays as written.
    EXPECT_EQ(needles[0]->m_texture, "C:\\graphs\\needle.png");
    EXPECT_EQ(needles[1]->m_texture, "http://example.org/n.png");

    // A path with no separator gives no folder, so relative textures are kept exactly as written,
    // backslash included.
    m_sheet.LoadStylesheetText(body, "day.xml", m_images, &m_log);
    EXPECT_EQ(m_sheet.m_frames.at(0)->m_background.m_texture, "img\\sky.png");
    EXPECT_EQ(m_sheet.m_circularGauges.at(0)->m_needles.at(0)->m_texture, "needle.png");
}

// Each bad input must throw CCoreException with a fixed code and message, and must leave no part
// of the stylesheet loaded before it.
TEST_F(StylesheetReaderTest, LoadErrorsSayWhatIsWrong) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        int code;
        const char* message;  // "%s" stands for the path
        const char* trace;
    };
    // Code 2 is for text that cannot be read or parsed (no file, malformed XML, empty file). Code
    // 3 is for well-formed XML with a wrong structure or image size. A size is accepted from 1 to
    // 8192.
    const Case cases[] = {
        {"missing", nullptr, 2, "Unable to load stylsheet.\n%s", "Unable to open stylesheet"},
        {"not xml", "<stylesheet><image width=\"1\"", 2, "Unable to load stylsheet.\n%s",
         "Unable to open stylesheet"},
        {"empty", "", 2, "Unable to load stylsheet.\n%s", "Unable to open stylesheet"},
        {"wrong root", "<graph><image width=\"10\" height=\"10\"/></graph>", 3,
         "Stylesheet node missing.", "Stylesheet node missing"},
        {"no image", "<stylesheet><frame/></stylesheet>", 3, "Image node missing.",
         "Image node missing"},
        {"no height", "<stylesheet><image width=\"10\"/></stylesheet>", 3,
         "Image size missing: the image element needs width and height attributes, in pixels "
         "(1 to 8192).",
         "Image size missing"},
        {"zero", "<stylesheet><image width=\"0\" height=\"300\"/></stylesheet>", 3,
         "Image size 0 x 300 is out of range (1 to 8192 pixels).", "Image size out of range"},
        {"huge", "<stylesheet><image width=\"300\" height=\"9000\"/></stylesheet>", 3,
         "Image size 300 x 9000 is out of range (1 to 8192 pixels).", "Image size out of range"},
    };
    // SCOPED_TRACE names the case in every failure inside this loop iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good stylesheet first: a failed load leaves nothing of it.
        m_sheet.LoadStylesheet(kFixtures + "/rich.xml", false, m_images, &m_log);
        // Kept so the test can confirm that the failed load removed the earlier image from
        // m_images.
        const int oldImage = m_sheet.GetImageId();
        // Write comes from the test base and creates the file. For the missing case, the path
        // points into the test folder at a file that is never created.
        const std::string path =
            c.content ? Write("bad.xml", c.content) : m_dir.File("does-not-exist.xml");
        std::string expected = c.message;
        // Only the read errors carry the path. For those, the message's "%s" is replaced by the
        // actual path before comparing.
        if (size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, path);
        // A load that returns normally is a failure. An exception of another type than
        // CCoreException is not caught here, and gtest reports the test as failed.
        try {
            m_sheet.LoadStylesheet(path, false, m_images, &m_log);
            ADD_FAILURE() << "no exception";
        } catch (const CCoreException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetMessage(), expected);
        }
        // After the throw, the sheet is unloaded, the old image is gone, the object lists are
        // empty and the path is cleared.
        EXPECT_FALSE(m_sheet.IsLoaded());
        EXPECT_EQ(m_images.Find(oldImage), nullptr);
        EXPECT_TRUE(m_sheet.m_linePlots.empty());
        EXPECT_EQ(m_sheet.GetPath(), "");
        // Each error also goes to the log as a line ending in " : " plus a short text and "\r\n".
        EXPECT_NE(Trace().find(std::string(" : ") + c.trace + "\r\n"), std::string::npos)
            << Trace();
    }
}

// Loading the same path again with true as the second argument must not leave two images or
// duplicate objects.
TEST_F(StylesheetReaderTest, ReloadingReplacesTheImage) {
    const std::string path = kFixtures + "/rich.xml";
    m_sheet.LoadStylesheet(path, false, m_images, &m_log);
    const int first = m_sheet.GetImageId();
    m_sheet.LoadStylesheet(path, true, m_images, &m_log);
    EXPECT_EQ(m_sheet.m_linePlots.size(), 1u);
    // Only ids 1 and 2 are probed. Whichever of them is not the first id must be absent, and the
    // current id must exist.
    EXPECT_EQ(m_images.Find(first == 1 ? 2 : 1), nullptr);  // one image only
    ASSERT_NE(m_images.Find(m_sheet.GetImageId()), nullptr);
    const int id = m_sheet.GetImageId();
    // Unloading removes the image from m_images and clears the sheet's lists.
    m_sheet.UnloadStylesheet();
    EXPECT_EQ(m_images.Find(id), nullptr);
    EXPECT_FALSE(m_sheet.IsLoaded());
    EXPECT_TRUE(m_sheet.m_frames.empty());
}

// Refresh maps the nth element of a kind in the new text onto the nth existing object of that
// kind. It never creates or removes plots, axes or series.
TEST_F(StylesheetReaderTest, RefreshReadsIntoTheObjectsByPosition) {
    LoadBody(
        "<lineplot><title text=\"one\"/><y1axis/><data><a value=\"1\"/><b/></data></lineplot>"
        "<frame><title text=\"frame\"/></frame>"
        "<lineplot><title text=\"two\"/><data><c/></data></lineplot>"
        "<circulargauge><index><current_a/><current_b/></index></circulargauge>");
    ASSERT_EQ(m_sheet.m_linePlots.size(), 2u);
    CD3DGLinePlot& first = *m_sheet.m_linePlots[0];
    CD3DGLinePlot& second = *m_sheet.m_linePlots[1];
    // Data put into the second series beforehand, to show that a refresh clears it.
    first.m_series[1].x = {1, 2, 3};
    first.m_series[1].y = {4, 5, 6};

    // The new text has a third line plot with no object, an extra y2axis, a comment between series
    // and an extra series. All of them must be skipped rather than added.
    m_sheet.RefreshFromText(
        "<stylesheet><image width=\"100\" height=\"100\"/>"
        "<lineplot><title text=\"ONE\"/><y1axis side=\"right\"/><y2axis/>"
        "<data><a value=\"7\"/><!-- comment --><b color1=\"FF00FF00\"/><extra/></data></lineplot>"
        "<lineplot><title text=\"TWO\"/></lineplot>"
        "<lineplot><title text=\"THREE\"/></lineplot>"
        "<circulargauge><index><current_z/></index></circulargauge>"
        "</stylesheet>");
    // Each plot takes the title of the element at its own position. The frame, absent from the new
    // text, keeps its old title.
    EXPECT_EQ(first.m_title.m_text, "ONE");
    EXPECT_EQ(second.m_title.m_text, "TWO");  // the second element to the second object
    EXPECT_EQ(m_sheet.m_frames[0]->m_title.m_text, "frame");
    EXPECT_EQ(m_sheet.m_linePlots.size(), 2u);
    // Existing axes and series are refilled; none is added.
    ASSERT_EQ(first.m_yAxes.size(), 1u);
    // The existing y1axis is reread, so "right" gives side 8. The y2axis in the new text does not
    // add a second axis.
    EXPECT_EQ(first.m_yAxes[0]->m_side, 8u);
    ASSERT_EQ(first.m_series.size(), 2u);
    // The comment is not counted as a series, so b still maps to the second series. The value 7
    // replaces the old single value.
    EXPECT_EQ(first.m_series[0].y, std::vector<double>{7});
    // A refreshed series loses its data, here the three x and y values set above, and takes the
    // new color1.
    EXPECT_TRUE(first.m_series[1].x.empty());
    EXPECT_TRUE(first.m_series[1].y.empty());
    EXPECT_EQ(first.m_series[1].color1, 0xFF00FF00u);
    // The second plot's element has no data child, so its one series is left as it was.
    EXPECT_EQ(second.m_series.size(), 1u);  // no data element: untouched
    // Needles are rebuilt.
    const auto& needles = m_sheet.m_circularGauges[0]->m_needles;
    ASSERT_EQ(needles.size(), 1u);
    EXPECT_EQ(needles[0]->m_binding, "current_z");

    // A text that is no longer XML changes nothing.
    m_sheet.RefreshFromText("<stylesheet><lineplot><title text=\"broken\"/>");
    m_sheet.RefreshFromText("<graph><lineplot><title text=\"wrong root\"/></lineplot></graph>");
    EXPECT_EQ(first.m_title.m_text, "ONE");
}

// Texts from an ISO-8859-1 file come out as UTF-8: byte 0xB0 becomes the two bytes C2 B0. The
// literal is split after "\xB0" because a hex escape would otherwise swallow the following "C".
TEST_F(StylesheetReaderTest, Iso88591StylesheetGivesUtf8Texts) {
    const std::string path = Write("latin1.xml",
                                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                   "<stylesheet><image width=\"10\" height=\"10\"/>"
                                   "<frame><title text=\"Temp\xB0"
                                   "C\"/></frame></stylesheet>");
    m_sheet.LoadStylesheet(path, false, m_images, &m_log);
    EXPECT_EQ(m_sheet.m_frames.at(0)->m_title.m_text,
              "Temp\xC2\xB0"
              "C");
    // A UTF-8 file keeps its texts; a stray ISO-8859-1 byte is repaired.
    LoadBody(
        "<frame><title text=\"\xC2\xB0"
        "C \xB0"
        "F\"/></frame>");
    // The existing UTF-8 pair is kept, and only the lone 0xB0 byte is turned into its UTF-8 pair.
    EXPECT_EQ(m_sheet.m_frames.at(0)->m_title.m_text,
              "\xC2\xB0"
              "C \xC2\xB0"
              "F");
}

// Every .xml file in the shipped folder must load without an exception and produce a non-empty
// image. The count check fails the test if the folder holds no stylesheet at all.
TEST_F(StylesheetReaderTest, ShippedStylesheetsLoad) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(NB_SHIPPED_STYLESHEETS)) {
        // Other files in that folder are not stylesheets and are skipped.
        if (entry.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(entry.path().string());
        ++count;
        // ASSERT_NO_THROW stops at the first shipped file that fails, and SCOPED_TRACE names that
        // file.
        ASSERT_NO_THROW(m_sheet.LoadStylesheet(entry.path().string(), false, m_images, &m_log));
        GraphImage* image = m_images.Find(m_sheet.GetImageId());
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->objects.empty());
        EXPECT_GT(m_sheet.GetWidth(), 0);
    }
    EXPECT_GT(count, 0);
}

// Every reader call returns 1 on success or 0 on failure. A failure leaves a message for GetError
// and keeps the current node where it was.
TEST(XmlReaderTest, MovesAndTheirErrors) {
    CXmlReader reader;
    EXPECT_EQ(reader.LoadFile("/nonexistent/x.xml"), 0);
    EXPECT_EQ(reader.GetError(), "Unable to load /nonexistent/x.xml.");
    EXPECT_EQ(reader.LoadText("<a"), 0);
    EXPECT_EQ(reader.GetError(), "Unable to load XML.");
    // Under root, the nodes in order are a comment, a text node and two b elements. FirstChild and
    // NextSibling walk all of them, not only the elements.
    ASSERT_EQ(reader.LoadText("<root k=\"v\"><!--c-->text<b/><b x=\"2\"/></root>"), 1);
    EXPECT_EQ(reader.NodeName(), "root");
    EXPECT_EQ(reader.Parent(), 0);  // the root has no element above it
    EXPECT_EQ(reader.GetError(), "Unable to select child node.");
    EXPECT_EQ(reader.NodeName(), "root");
    EXPECT_EQ(reader.SelectChild("c"), 0);
    EXPECT_EQ(reader.GetError(), "Unable to select child node c.");
    EXPECT_EQ(reader.NodeName(), "root");  // a failed move stays
    // Each GetAttribute in this test follows a GetAttributes on the same node. Value then returns
    // the text of the attribute just found.
    ASSERT_EQ(reader.GetAttributes(), 1);
    ASSERT_EQ(reader.GetAttribute("k"), 1);
    EXPECT_EQ(reader.Value(), "v");
    EXPECT_EQ(reader.GetAttribute("z"), 0);
    EXPECT_EQ(reader.GetError(), "Unable get attribute z.");
    ASSERT_EQ(reader.FirstChild(), 1);
    EXPECT_EQ(reader.NodeName(), "#comment");
    ASSERT_EQ(reader.NextSibling(), 1);
    EXPECT_EQ(reader.NodeName(), "#text");
    // A text node has no attributes, so the call fails with its own message.
    EXPECT_EQ(reader.GetAttributes(), 0);
    EXPECT_EQ(reader.GetError(), "Unable get attributes of current node.");
    ASSERT_EQ(reader.NextSibling(), 1);
    ASSERT_EQ(reader.NextSibling(), 1);
    // The second b is the last node under root, so the move fails and the reader stays on it, as
    // the next calls show.
    EXPECT_EQ(reader.NextSibling(), 0);
    EXPECT_EQ(reader.GetError(), "Unable to select next sibling Node.");
    ASSERT_EQ(reader.GetAttributes(), 1);  // still on the second b
    ASSERT_EQ(reader.GetAttribute("x"), 1);
    EXPECT_EQ(reader.Value(), "2");
    // b has no children, so FirstChild fails. Parent then returns to root.
    EXPECT_EQ(reader.FirstChild(), 0);
    ASSERT_EQ(reader.Parent(), 1);
    // SelectChild picks the first child with that name, which has no x attribute.
    ASSERT_EQ(reader.SelectChild("b"), 1);  // the first of that name
    ASSERT_EQ(reader.GetAttributes(), 1);
    EXPECT_EQ(reader.GetAttribute("x"), 0);
    // GoToRoot returns to the root element from any depth.
    ASSERT_EQ(reader.GoToRoot(), 1);
    EXPECT_EQ(reader.NodeName(), "root");
}

}  // namespace
