#include "graph/scene/TextBox.h"

int CD3DGTextBox::Draw(CRenderPass&) {
    return 1;
}
