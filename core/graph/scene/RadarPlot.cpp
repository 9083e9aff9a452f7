#include "graph/scene/RadarPlot.h"

int CD3DGRadarAxis::Draw(CRenderPass&) {
    return 1;
}

int CD3DGRadarPlot::Draw(CRenderPass&) {
    return 1;
}
