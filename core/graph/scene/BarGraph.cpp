#include "graph/scene/BarGraph.h"

int CD3DGBarGraph::Draw(CRenderPass&) {
    return 1;
}
