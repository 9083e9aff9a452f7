// The 16 sectors of a wind rose: from direction readings or sector counts to
// the percentages a radar plot draws.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

struct D3DGSeries;

constexpr size_t kWindSectors = 16;

// Percentages per compass sector (N, NNE, ... NNW) of the readings in
// degrees; missing readings are skipped. A reading within half a sector of
// north, or outside 0..360, counts for north. All zeros without readings.
std::array<double, kWindSectors> DirectionHistogram(const std::vector<float>& directions);

// The counts per compass sector as percentages of their total (missing
// counts as 0); the counts themselves when the total is not positive.
std::array<double, kWindSectors> SectorPercentages(const std::vector<float>& counts);

// Sets the series to the 16 values in the radar plot's order: the plot's
// position p lies p x 22.5 degrees counter-clockwise from east, so compass
// sector k (clockwise from north) goes to position (4 - k) mod 16.
void FillWindRose(const std::array<double, kWindSectors>& compass, D3DGSeries& series);
