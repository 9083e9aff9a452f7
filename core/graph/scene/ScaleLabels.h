// The labels of a radar or gauge scale: whether major tick i carries one and
// its text, by the rules shared with plot axes (label interval, hide flags,
// fixed texts in place of the numbers).
#pragma once

#include <optional>
#include <string>

#include "graph/scene/Axis.h"
#include "graph/scene/Labels.h"
#include "graph/scene/Ticks.h"

// The label of major tick `index` of `count` showing `value`; none when the
// tick carries no label. A fixed list shorter than the ticks gives empty
// texts to the ticks past its end; hidden labels give none. `formatter` (may be empty) replaces the
// numeric format.
std::optional<std::string> ScaleLabelText(const CD3DGLabels& labels, int index, int count,
                                          double value, const D3DGLabelFormatter& formatter = {});

// Number of major ticks the computed tick geometry holds (the stylesheet's
// count, bounded as the geometry bounds it).
int MajorTickCount(const CD3DGTicks& ticks);

// Prepares the labels' text object to draw in the labels' font and colour.
void UseLabelFont(CD3DGLabels& labels);
