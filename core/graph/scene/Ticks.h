// Tick marks of an axis or a gauge scale. A data holder: the owner draws
// them from these counts and the geometry it computes here.
#pragma once

#include <cstdint>

#include "graph/scene/SceneObject.h"

class CD3DGTicks : public CD3DGObject {
  public:
    int Draw(CRenderPass&) override { return 1; }

    uint32_t m_majorTicks = 7;  // both ends included
    uint32_t m_minorTicks = 3;  // between two major ticks
    uint32_t m_majorSize = 5;
    uint32_t m_minorSize = 3;
    uint32_t m_side = 32;
    int m_hideFirst = 0;
    int m_hideLast = 0;
    int m_hideMinor = 0;
    int m_hide = 0;
    int m_autoTicks = 0;
    // Computed by the owner.
    float m_length = 0;
    float m_minorStep = 0;
    float m_majorStep = 0;
    int m_minorPerMajor = 0;
    int m_positionCount = 0;
};
