#include "graph/scene/Background.h"

int CD3DGBackground::Draw(CRenderPass&) {
    return 1;
}
