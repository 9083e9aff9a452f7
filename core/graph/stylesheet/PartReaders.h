// Readers of the parts of graphic elements: texts, fonts, borders,
// backgrounds, axes with their labels and ticks, legends, data series and
// gauge needles. Each starts on its owner's element, selects its own element
// by name (the first child of that name), reads it into the object and goes
// back to the owner. An absent element leaves the object unchanged.
#pragma once

#include <memory>
#include <vector>

#include "graph/scene/Axis.h"
#include "graph/scene/Background.h"
#include "graph/scene/Border.h"
#include "graph/scene/CircularGauge.h"
#include "graph/scene/Font.h"
#include "graph/scene/GaugeIndex.h"
#include "graph/scene/Labels.h"
#include "graph/scene/Legend.h"
#include "graph/scene/LinearGauge.h"
#include "graph/scene/RadarPlot.h"
#include "graph/scene/Series.h"
#include "graph/scene/Text.h"
#include "graph/scene/Ticks.h"
#include "graph/stylesheet/XmlReader.h"

// The first reading builds the lists of an element (series, Y axes); later
// readings refill the entries built then, by position.
enum class StylesheetReading { kFirst, kRefresh };

void ReadFont(CXmlReader& reader, CD3DGFont& font);
// Reads the element named by the text's element name ("title", "text").
void ReadTextElement(CXmlReader& reader, CD3DGText& text);
void ReadBorder(CXmlReader& reader, CD3DGBorder& border);
// Reads the element named by the background's element name.
void ReadBackground(CXmlReader& reader, CD3DGBackground& background);
void ReadTicks(CXmlReader& reader, CD3DGTicks& ticks);
void ReadLabels(CXmlReader& reader, CD3DGLabels& labels);
// Reads the element named by the axis's element name; false when absent.
bool ReadAxis(CXmlReader& reader, CD3DGAxis& axis);
void ReadLegend(CXmlReader& reader, CD3DGLegend& legend);
// The series of a `data` element, in document order.
void ReadData(CXmlReader& reader, std::vector<D3DGSeries>& series, StylesheetReading reading);
// The needles of an `index` element, rebuilt from scratch.
void ReadIndex(CXmlReader& reader, std::vector<std::unique_ptr<CD3DGGaugeIndex>>& needles);
void ReadRadarAxis(CXmlReader& reader, CD3DGRadarAxis& axis);
void ReadCircularGaugeAxis(CXmlReader& reader, CD3DGCircularGaugeAxis& axis);
void ReadLinearGaugeAxis(CXmlReader& reader, CD3DGLinearGaugeAxis& axis);
