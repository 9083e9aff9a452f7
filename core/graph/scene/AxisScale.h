// The automatic scale of an axis: a round step (1, 2 or 5 times a power of
// ten) chosen so that labels do not crowd, and a range of whole steps that
// covers the data. Pure functions, shared by the axes of line plots, bar
// graphs and radar plots.
#pragma once

#include <cstdint>

// The step a raw step is rounded up to: with e = floor(log10(raw)), the
// fraction raw / 10^(e+1) is raised to 0.1, 0.2, 0.5 or 1. A raw step that
// is not a positive finite number gives 1.
double NiceStep(double rawStep);

// Room one label needs along an axis from the measured size of the widest
// label: 3 text heights on a vertical axis, 2 x (width + 2) on a horizontal
// one, 30 pixels when that is not positive.
double LabelRoom(bool vertical, int textWidth, int textHeight);

struct AutoScale {
    double minimum = 0;
    double maximum = 1;
    double step = 1;
    int steps = 1;            // k: whole steps from minimum to maximum
    uint32_t majorTicks = 2;  // min(k + 1, 30)
};

// The scale over `length` pixels for data from `dataMin` to `dataMax`
// (dataMin < dataMax) with `room` pixels per label.
AutoScale ComputeAutoScale(double dataMin, double dataMax, double length, double room);

// Makes a collapsed range (minimum == maximum) usable: positive values go to
// 0.9 and 1.1 times the value, negative ones to 1.1 and 0.9 times it, zero to
// 0..1. A range that is not collapsed is left alone.
void WidenCollapsedRange(double& minimum, double& maximum);

// Largest number of whole steps a scale may take and of major ticks it draws.
constexpr int kMaxScaleSteps = 100;
constexpr uint32_t kMaxAutoMajorTicks = 30;
