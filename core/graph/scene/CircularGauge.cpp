#include "graph/scene/CircularGauge.h"

int CD3DGCircularGaugeAxis::Draw(CRenderPass&) {
    return 1;
}

int CD3DGCircularGauge::Draw(CRenderPass&) {
    return 1;
}
