/*
 * Maps a scene kind number to a new top-level object of that kind with its member defaults, and
 * the caller owns it through the returned pointer.
 */
#include "graph/scene/BarGraph.h"
#include "graph/scene/CircularGauge.h"
#include "graph/scene/Frame.h"
#include "graph/scene/LinePlot.h"
#include "graph/scene/LinearGauge.h"
#include "graph/scene/RadarPlot.h"
#include "graph/scene/SceneObject.h"
#include "graph/scene/TextBox.h"

std::unique_ptr<CD3DGObject> CreateSceneObject(int kind) {
    switch (kind) {
        case kSceneFrame: return std::make_unique<CD3DGFrame>();
        case kSceneLinePlot: return std::make_unique<CD3DGLinePlot>();
        case kSceneRadarPlot: return std::make_unique<CD3DGRadarPlot>();
        case kSceneTextBox: return std::make_unique<CD3DGTextBox>();
        case kSceneCircularGauge: return std::make_unique<CD3DGCircularGauge>();
        case kSceneLinearGauge: return std::make_unique<CD3DGLinearGauge>();
        case kSceneBarGraph: return std::make_unique<CD3DGBarGraph>();
        // Kind 0, which SceneKindOfElement returns for an unknown element name, gives null here,
        // as does any other unlisted number, so callers must check before use.
        default: return nullptr;
    }
}
