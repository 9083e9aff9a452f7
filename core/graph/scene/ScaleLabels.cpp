/*
 * Decides whether a scale tick carries a label and what its text is, counts the major ticks in the
 * computed geometry, and copies the labels' own font into their text object.
 */
#include "graph/scene/ScaleLabels.h"

#include <algorithm>

#include "graph/scene/AxisTicks.h"

std::optional<std::string> ScaleLabelText(const CD3DGLabels& labels, int index, int count,
                                          double value, const D3DGLabelFormatter& formatter) {
    if (labels.m_hide || !IsLabelledTick(labels, index, count))
        return std::nullopt;
    return TickLabelText(labels, index, value, formatter);
}

int MajorTickCount(const CD3DGTicks& ticks) {
    if (ticks.m_positionCount <= 0)
        return 0;
    // Major ticks fall every m_minorPerMajor positions, with both ends included: 13 positions at 4
    // per major give 12/4+1 = 4. A step of 0 counts as 1.
    return (ticks.m_positionCount - 1) / std::max(ticks.m_minorPerMajor, 1) + 1;
}

void UseLabelFont(CD3DGLabels& labels) {
    labels.m_text.m_font = static_cast<const CD3DGFont&>(labels);
}
