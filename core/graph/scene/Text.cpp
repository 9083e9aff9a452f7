#include "graph/scene/Text.h"

int CD3DGText::Draw(CRenderPass&) {
    return 1;
}
