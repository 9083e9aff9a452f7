#include "graph/scene/Frame.h"

int CD3DGFrame::Draw(CRenderPass&) {
    return 1;
}
