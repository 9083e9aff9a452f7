#include "graph/scene/Axis.h"

int CD3DGAxis::Draw(CRenderPass&) {
    return 1;
}
