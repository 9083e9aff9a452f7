// Tick positions and labels along a scale, shared by the axes of plots and
// the scales of gauges: where the ticks fall, which major ticks carry a
// label and what the label says.
#pragma once

#include <string>

#include "graph/scene/Axis.h"
#include "graph/scene/Labels.h"
#include "graph/scene/Ticks.h"

// Fills the computed geometry of `ticks` for a scale `length` pixels long:
// with M major and m minor ticks, major step = length / (M - 1), minor step =
// major step / (m + 1), (M - 1) x (m + 1) + 1 tick positions. Fewer than two
// major ticks give one position (none for 0) and a major step of the length.
void ComputeTickGeometry(CD3DGTicks& ticks, float length);

// Whether major tick i of `count` carries a label: the label interval
// divides i (an interval of 0 labels nothing), and the first and last are
// left out when the labels say so.
bool IsLabelledTick(const CD3DGLabels& labels, int i, int count);

// The label of major tick i: fixed label i when the labels have a fixed list
// (empty beyond its end), else `value` through the formatter when there is
// one, else through the numeric rule with the labels' width and precision.
std::string TickLabelText(const CD3DGLabels& labels, int i, double value,
                          const D3DGLabelFormatter& formatter);

// `value` through the formatter when there is one, else the numeric rule.
std::string FormatTickValue(const CD3DGLabels& labels, double value,
                            const D3DGLabelFormatter& formatter);
