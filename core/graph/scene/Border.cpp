#include "graph/scene/Border.h"

int CD3DGBorder::Draw(CRenderPass&) {
    return 1;
}
