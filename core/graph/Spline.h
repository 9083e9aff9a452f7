// Spline smoothing of line-plot series: the points are replaced by a cubic
// spline through them (flat at both ends), sampled at evenly spaced times of
// the graph's period.
#pragma once

#include <cstdint>
#include <vector>

// Sample times: start + i * (end - start) / samples, i = 0 .. samples - 1.
//
// Plain smoothing, for quantities that vary smoothly (temperatures): one
// spline through all the points, sampled between the first and the last
// point's time. Appends nothing for fewer than 3 points.
void SmoothPlain(const std::vector<double>& x, const std::vector<double>& y, uint32_t start,
                 uint32_t end, int64_t samples, std::vector<double>& outX,
                 std::vector<double>& outY);

// Zero-aware smoothing, for quantities that rest at zero for long stretches
// (rain, radiation, wind): a run of three or more zeros (two at the end of
// the series) stays exactly zero, and each stretch between such runs is
// splined on its own together with the zero before and after it, negative
// results cut to zero, so that the curve neither ripples along a dry night
// nor dips below zero. Appends nothing for fewer than 10 points.
void SmoothZeroAware(const std::vector<double>& x, const std::vector<double>& y, uint32_t start,
                     uint32_t end, int64_t samples, std::vector<double>& outX,
                     std::vector<double>& outY);
