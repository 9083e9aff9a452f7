#include "graph/scene/Legend.h"

int CD3DGLegend::Draw(CRenderPass&) {
    return 1;
}
