/*
 * Turns wind data into the 16 sector percentages of a wind rose. Readings are binned, or given
 * counts are normalised, and FillWindRose then reorders the result from compass order into the
 * radar plot's order.
 */
#include "graph/WindRose.h"

#include <cmath>

#include "Units.h"
#include "graph/scene/Series.h"

std::array<double, kWindSectors> DirectionHistogram(const std::vector<float>& directions) {
    std::array<double, kWindSectors> counts{};
    int counted = 0;
    for (float direction : directions) {
        if (IsMissing(direction) || std::isnan(direction))
            continue;
        // Each sector spans 22.5 degrees centred on its direction, and adding 0.5 before the floor
        // rounds to the nearest centre. So 100 degrees gives 4.44, then 4 (east), while 350 gives
        // 15.56, which the 15.5 bound sends back to north.
        const double sectors = direction / 22.5;
        const int sector =
            (sectors < 0 || sectors >= 15.5) ? 0 : static_cast<int>(std::floor(sectors + 0.5));
        counts[static_cast<size_t>(sector)] += 1;
        ++counted;
    }
    const double total = counted > 0 ? counted : 100;
    for (double& c : counts)
        c = c * 100 / total;
    return counts;
}

std::array<double, kWindSectors> SectorPercentages(const std::vector<float>& counts) {
    std::array<double, kWindSectors> values{};
    double total = 0;
    for (size_t k = 0; k < kWindSectors && k < counts.size(); ++k) {
        values[k] = IsMissing(counts[k]) ? 0 : counts[k];
        total += values[k];
    }
    if (!(total > 0))
        total = 100;
    for (double& v : values)
        v = v * 100 / total;
    return values;
}

void FillWindRose(const std::array<double, kWindSectors>& compass, D3DGSeries& series) {
    series.x.clear();
    series.y.clear();
    for (size_t p = 0; p < kWindSectors; ++p) {
        // For example, p = 0 reads k = 4 (east) and p = 4 reads k = 0 (north).
        const size_t k = (4 + kWindSectors - p) % kWindSectors;
        series.x.push_back(static_cast<double>(p));
        series.y.push_back(compass[k]);
    }
}
