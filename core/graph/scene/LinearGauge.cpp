#include "graph/scene/LinearGauge.h"

int CD3DGLinearGaugeAxis::Draw(CRenderPass&) {
    return 1;
}

int CD3DGLinearGauge::Draw(CRenderPass&) {
    return 1;
}
