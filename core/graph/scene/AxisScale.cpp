/*
 * Pure arithmetic for automatic scales. NiceStep rounds a raw step up, LabelRoom sizes the space a
 * label needs, ComputeAutoScale combines them into whole steps covering the data, and
 * WidenCollapsedRange gives a single value some extent.
 */
#include "graph/scene/AxisScale.h"

#include <algorithm>
#include <cmath>

namespace {

// Tolerance on comparisons of computed steps, so that 0.2 computed as
// 0.2000000000000001 still counts as 0.2.
constexpr double kSlack = 1e-9;

}  // namespace

double NiceStep(double rawStep) {
    if (!(rawStep > 0) || !std::isfinite(rawStep))
        return 1;
    // A raw step of 10.8 gives power 100 and fraction 0.108, raised to 0.2, for a step of 20; a
    // raw step of 3 gives power 10 and fraction 0.3, for a step of 5.
    const double power = std::pow(10.0, std::floor(std::log10(rawStep)) + 1);
    double fraction = rawStep / power;
    for (double nice : {0.1, 0.2, 0.5, 1.0}) {
        if (nice >= fraction * (1 - kSlack)) {
            fraction = nice;
            break;
        }
    }
    return fraction * power;
}

double LabelRoom(bool vertical, int textWidth, int textHeight) {
    const double room = vertical ? 3.0 * textHeight : 2.0 * (textWidth + 2);
    return room > 0 ? room : 30;
}

AutoScale ComputeAutoScale(double dataMin, double dataMax, double length, double room) {
    AutoScale scale;
    // Data 0..97 over 400 pixels at 50 pixels per label gives 9 labels, a raw step of 10.8, a step
    // of 20, k = 5, and a scale of 0..100 with 6 major ticks.
    const double labels = std::floor(length / room + 1);
    double raw = dataMax - dataMin;
    raw = labels > 0 ? raw / labels : raw / 2;
    scale.step = NiceStep(raw);
    // The slack keeps a minimum of 0.6 with step 0.2, computed as 2.9999999, from flooring down to
    // 0.4.
    scale.minimum = std::floor(dataMin / scale.step + kSlack) * scale.step;
    int k = 1;
    // Steps are added until the maximum reaches the data, but never past kMaxScaleSteps, so a tiny
    // step on a wide range stops at 100 steps.
    while (k < kMaxScaleSteps && scale.minimum + k * scale.step < dataMax - kSlack * scale.step)
        ++k;
    scale.steps = k;
    scale.maximum = scale.minimum + k * scale.step;
    scale.majorTicks = std::min<uint32_t>(static_cast<uint32_t>(k) + 1, kMaxAutoMajorTicks);
    return scale;
}

void WidenCollapsedRange(double& minimum, double& maximum) {
    if (minimum != maximum)
        return;
    if (minimum > 0) {
        minimum *= 0.9;
        maximum *= 1.1;
    } else if (minimum < 0) {
        minimum *= 1.1;
        maximum *= 0.9;
    } else {
        minimum = 0;
        maximum = 1;
    }
}
