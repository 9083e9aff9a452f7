// Resampling of a long record series into equal time bins, so that a line
// plot never receives more points than it can show.
#pragma once

#include <cstdint>
#include <vector>

// Splits [start, end] into `count` bins of equal length and appends one point
// per bin that received a value: X is the bin's centre, Y the mean of its
// values, or for some probes the total (relative rainfall), the maximum
// (wind speed and gust) or the mean direction from the sum of unit vectors
// (wind direction, so that 350 and 10 degrees average to 0, not 180).
// A bin holds the records from its start up to, not including, its end;
// relative rainfall, an amount for the interval that ends at the record's
// time, takes instead the records after its start up to its end included, so
// that a record at the period start is left out and its bins add up to the
// period's total. `times` must ascend; missing values are skipped; empty
// bins and bins after the last record are left out. Nothing for a count
// below 1.
void ResampleSeries(int probe, const std::vector<float>& values, const std::vector<uint32_t>& times,
                    uint32_t start, uint32_t end, int count, std::vector<double>& x,
                    std::vector<double>& y);
