/*
 * Reads one stylesheet element into the scene object of its kind. SceneKindOfElement maps the
 * element name to a kind, and ReadGraphicElement dispatches on that kind to a per-kind reader.
 * Each reader fills placement, margins, shadow and identifier from the element's attributes, then
 * hands title, border, axes, legend, backgrounds and data to child readers. On a refresh the
 * readers write into the objects built by the first reading: absent attributes keep their values,
 * and no Y axes are added.
 */
#include "graph/stylesheet/ElementReaders.h"

#include <memory>
#include <string>

#include "graph/scene/BarGraph.h"
#include "graph/scene/CircularGauge.h"
#include "graph/scene/Frame.h"
#include "graph/scene/LinePlot.h"
#include "graph/scene/LinearGauge.h"
#include "graph/scene/RadarPlot.h"
#include "graph/scene/TextBox.h"
#include "graph/stylesheet/AttributeReaders.h"

namespace {

// Size and place, common to every graphic element.
template <class Element>
void ReadPlacement(CXmlReader& reader, Element& element) {
    // A template over any element type with these four fields, so one body serves frames, plots,
    // gauges and text boxes.
    ReadUnsigned(reader, "width", element.m_width);
    ReadUnsigned(reader, "height", element.m_height);
    ReadNumber(reader, "position-x", element.m_positionX);
    ReadNumber(reader, "position-y", element.m_positionY);
}

template <class Element>
void ReadMargins(CXmlReader& reader, Element& element) {
    ReadNumber(reader, "margin-top", element.m_marginTop);
    ReadNumber(reader, "margin-right", element.m_marginRight);
    ReadNumber(reader, "margin-bottom", element.m_marginBottom);
    ReadNumber(reader, "margin-left", element.m_marginLeft);
}

void ReadFrame(CXmlReader& reader, CD3DGFrame& frame) {
    // When the element has no attribute list, its attributes are skipped but its children are
    // still read.
    if (reader.GetAttributes()) {
        ReadPlacement(reader, frame);
        ReadUnsigned(reader, "shadow", frame.m_shadow);
        // The frame and the XY plots read the identifier from "Identifier". The other elements
        // read it from "identifier".
        ReadText(reader, "Identifier", frame.m_identifier);
    }
    ReadTextElement(reader, frame.m_title);
    ReadBorder(reader, frame.m_border);
    ReadBackground(reader, frame.m_background);
}

// y1axis, y2axis, ... up to the first missing number. A refresh reads into
// the axes of the first reading and adds none.
void ReadYAxes(CXmlReader& reader, CD3DGXYPlot& plot, StylesheetReading reading) {
    // The loop has no fixed bound and ends at the first axis that ReadAxis does not read. With
    // y1axis and y2axis present and y3axis absent, two axes result, and a y4axis is never looked
    // at.
    for (size_t number = 1;; ++number) {
        std::string name = "y" + std::to_string(number) + "axis";
        if (reading == StylesheetReading::kFirst) {
            // A new axis takes the name that series bind to through axisBind. It is discarded if
            // reading fails.
            auto axis = std::make_unique<CD3DGAxis>(name);
            if (!ReadAxis(reader, *axis))
                return;
            plot.m_yAxes.push_back(std::move(axis));
        } else {
            // Axes are numbered from 1 while the list index starts at 0. Axes beyond those of the
            // first reading are ignored, and axes not found keep their old values.
            if (number > plot.m_yAxes.size() || !ReadAxis(reader, *plot.m_yAxes[number - 1]))
                return;
        }
    }
}

void ReadXYPlot(CXmlReader& reader, CD3DGXYPlot& plot, StylesheetReading reading) {
    if (reader.GetAttributes()) {
        ReadPlacement(reader, plot);
        ReadMargins(reader, plot);
        ReadUnsigned(reader, "shadow", plot.m_shadow);
        ReadText(reader, "Identifier", plot.m_identifier);
    }
    ReadTextElement(reader, plot.m_title);
    ReadBorder(reader, plot.m_border);
    // The X axis reads under the name "xaxis" that its constructor gave it.
    ReadAxis(reader, plot.m_xAxis);
    ReadYAxes(reader, plot, reading);
    ReadLegend(reader, plot.m_legend);
    ReadBackground(reader, plot.m_background);
    ReadBackground(reader, plot.m_graphBackground);
    // Data gets the reading kind, so that a refresh can handle the existing series differently
    // from the first reading.
    ReadData(reader, plot.m_series, reading);
}

void ReadRadarPlot(CXmlReader& reader, CD3DGRadarPlot& plot, StylesheetReading reading) {
    if (reader.GetAttributes()) {
        ReadPlacement(reader, plot);
        ReadMargins(reader, plot);
        ReadUnsigned(reader, "shadow", plot.m_shadow);
        ReadText(reader, "identifier", plot.m_identifier);
    }
    ReadTextElement(reader, plot.m_title);
    ReadBorder(reader, plot.m_border);
    // A radar plot has one polar axis, read by its own reader instead of X and Y axes.
    ReadRadarAxis(reader, plot.m_axis);
    ReadLegend(reader, plot.m_legend);
    ReadBackground(reader, plot.m_background);
    ReadBackground(reader, plot.m_graphBackground);
    ReadData(reader, plot.m_series, reading);
}

// Gauges take no reading kind: the first reading and a refresh read them the same way.
void ReadCircularGauge(CXmlReader& reader, CD3DGCircularGauge& gauge) {
    if (reader.GetAttributes()) {
        ReadPlacement(reader, gauge);
        ReadMargins(reader, gauge);
        ReadUnsigned(reader, "shadow", gauge.m_shadow);
        ReadText(reader, "identifier", gauge.m_identifier);
    }
    ReadIndex(reader, gauge.m_needles);
    ReadTextElement(reader, gauge.m_title);
    ReadBorder(reader, gauge.m_border);
    ReadCircularGaugeAxis(reader, gauge.m_axis);
    ReadBackground(reader, gauge.m_background);
    ReadBackground(reader, gauge.m_gaugeBackground);
}

void ReadLinearGauge(CXmlReader& reader, CD3DGLinearGauge& gauge) {
    if (reader.GetAttributes()) {
        ReadPlacement(reader, gauge);
        ReadMargins(reader, gauge);
        // Only the linear gauge reads an orientation, as flags.
        ReadOrientationFlags(reader, "orientation", gauge.m_orientation);
        ReadUnsigned(reader, "shadow", gauge.m_shadow);
        ReadText(reader, "identifier", gauge.m_identifier);
    }
    ReadIndex(reader, gauge.m_needles);
    ReadTextElement(reader, gauge.m_title);
    ReadBorder(reader, gauge.m_border);
    ReadLinearGaugeAxis(reader, gauge.m_axis);
    ReadBackground(reader, gauge.m_background);
    ReadBackground(reader, gauge.m_graphBackground);
}

void ReadTextBox(CXmlReader& reader, CD3DGTextBox& box) {
    if (reader.GetAttributes()) {
        ReadPlacement(reader, box);
        // A text box has one margin for all sides instead of the four margin attributes.
        ReadUnsigned(reader, "margin", box.m_margin);
        ReadUnsigned(reader, "shadow", box.m_shadow);
        ReadText(reader, "identifier", box.m_identifier);
    }
    ReadBorder(reader, box.m_border);
    ReadBackground(reader, box.m_background);
    // The text is read last here, whereas the other elements read their title before the border.
    ReadTextElement(reader, box.m_text);
}

}  // namespace

// Names are matched exactly and with case. Any other name gives 0, which no reader handles and
// CreateSceneObject turns into null.
int SceneKindOfElement(const std::string& name) {
    if (name == "frame")
        return kSceneFrame;
    if (name == "lineplot")
        return kSceneLinePlot;
    if (name == "radarplot")
        return kSceneRadarPlot;
    if (name == "textbox")
        return kSceneTextBox;
    if (name == "circulargauge")
        return kSceneCircularGauge;
    if (name == "lineargauge")
        return kSceneLinearGauge;
    if (name == "bargraph")
        return kSceneBarGraph;
    return 0;
}

void ReadGraphicElement(CXmlReader& reader, int kind, CD3DGObject& object,
                        StylesheetReading reading) {
    // The casts assume that `object` was made for this kind, as CreateSceneObject makes it.
    switch (kind) {
        case kSceneFrame: ReadFrame(reader, static_cast<CD3DGFrame&>(object)); break;
        case kSceneLinePlot:
        // A line plot and a bar graph share one reader through their common XY plot part.
        case kSceneBarGraph: ReadXYPlot(reader, static_cast<CD3DGXYPlot&>(object), reading); break;
        case kSceneRadarPlot:
            ReadRadarPlot(reader, static_cast<CD3DGRadarPlot&>(object), reading);
            break;
        case kSceneTextBox: ReadTextBox(reader, static_cast<CD3DGTextBox&>(object)); break;
        case kSceneCircularGauge:
            ReadCircularGauge(reader, static_cast<CD3DGCircularGauge&>(object));
            break;
        case kSceneLinearGauge:
            ReadLinearGauge(reader, static_cast<CD3DGLinearGauge&>(object));
            break;
        // Unknown kinds read nothing and leave the object unchanged.
        default: break;
    }
}
