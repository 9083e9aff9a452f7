// Readers of the graphic elements of a stylesheet (the children of its root):
// frame, lineplot, bargraph, radarplot, circulargauge, lineargauge, textbox.
// Each reads the current element into an object of its kind and leaves the
// reader on that element.
#pragma once

#include "graph/scene/SceneObject.h"
#include "graph/stylesheet/PartReaders.h"
#include "graph/stylesheet/XmlReader.h"

// The scene kind of a graphic element's name; 0 for any other name.
int SceneKindOfElement(const std::string& name);

// Reads the current element into `object`, which must be of `kind`.
void ReadGraphicElement(CXmlReader& reader, int kind, CD3DGObject& object,
                        StylesheetReading reading);
