/*
 * Derives tick spacing from tick counts and a length, and decides, for each major tick, whether it
 * has a label and what the label says. ComputeTickGeometry writes m_length, m_minorPerMajor,
 * m_majorStep, m_minorStep and m_positionCount into the ticks for the drawing code to read.
 * IsLabelledTick and TickLabelText are asked once per major tick index.
 */
#include "graph/scene/AxisTicks.h"

#include <algorithm>
#include <cstdint>

#include "graph/scene/NumericLabel.h"

namespace {

// More tick positions than pixels on any image; keeps a stylesheet asking
// for billions of ticks from stalling the rendering.
constexpr int64_t kMaxTickPositions = 1'000'000;

}  // namespace

void ComputeTickGeometry(CD3DGTicks& ticks, float length) {
    // Counts are capped at a million before they are multiplied, so the product stays within int64
    // and the cap keeps it within the stored int.
    const int64_t major = std::min<int64_t>(ticks.m_majorTicks, kMaxTickPositions);
    const int64_t perMajor =
        std::min<int64_t>(static_cast<int64_t>(ticks.m_minorTicks) + 1, kMaxTickPositions);
    ticks.m_length = length;
    ticks.m_minorPerMajor = static_cast<int>(std::min<int64_t>(perMajor, kMaxTickPositions));
    if (major < 2) {
        ticks.m_majorStep = length;
        ticks.m_positionCount = static_cast<int>(major);
    } else {
        // Six major ticks and one minor tick over 400 pixels give a major step of 80, a minor step
        // of 40 and 5 * 2 + 1 = 11 positions.
        ticks.m_majorStep = length / static_cast<float>(major - 1);
        ticks.m_positionCount =
            static_cast<int>(std::min((major - 1) * perMajor + 1, kMaxTickPositions));
    }
    ticks.m_minorStep = ticks.m_majorStep / static_cast<float>(perMajor);
}

bool IsLabelledTick(const CD3DGLabels& labels, int i, int count) {
    // An interval of 2 labels ticks 0, 2, 4 and so on.
    if (labels.m_interval == 0 || i % static_cast<int64_t>(labels.m_interval) != 0)
        return false;
    if (i == 0 && labels.m_hideFirst)
        return false;
    if (i == count - 1 && labels.m_hideLast)
        return false;
    return true;
}

std::string FormatTickValue(const CD3DGLabels& labels, double value,
                            const D3DGLabelFormatter& formatter) {
    if (formatter)
        return formatter(value, labels.m_format);
    return FormatNumericLabel(value, labels.m_numberWidth, labels.m_numberPrecision);
}

std::string TickLabelText(const CD3DGLabels& labels, int i, double value,
                          const D3DGLabelFormatter& formatter) {
    if (!labels.m_fixedLabels.empty()) {
        // A negative or out-of-range index gives an empty label rather than reading past the list.
        if (i >= 0 && static_cast<size_t>(i) < labels.m_fixedLabels.size())
            return labels.m_fixedLabels[static_cast<size_t>(i)];
        return std::string();
    }
    return FormatTickValue(labels, value, formatter);
}
