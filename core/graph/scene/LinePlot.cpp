#include "graph/scene/LinePlot.h"

int CD3DGLinePlot::Draw(CRenderPass&) {
    return 1;
}
