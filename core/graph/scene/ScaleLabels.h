// Which major ticks of a radar or gauge scale carry a label, and its text:
// every n-th tick by the label interval, the first and last left out by the
// hide flags, fixed texts in place of the numbers when the list is given.
#pragma once

#include <optional>
#include <string>

#include "graph/scene/Axis.h"
#include "graph/scene/Labels.h"

// The label of major tick `index` of `count` showing `value`; none when the
// tick carries no label. A fixed list shorter than the ticks gives empty
// texts to the ticks past its end. `formatter` (may be empty) replaces the
// numeric format.
std::optional<std::string> ScaleLabelText(const CD3DGLabels& labels, int index, int count,
                                          double value, const D3DGLabelFormatter& formatter = {});

// Prepares the labels' text object to draw in the labels' font and colour.
void UseLabelFont(CD3DGLabels& labels);
