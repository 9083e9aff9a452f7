// The NOAA-style climatological summaries: fixed-width text of a month (one
// line per day) and of a year (one line per month), in the units of the
// statistics. Month names and dates are written in English whatever the
// date language is.
#pragma once

#include <cstdint>
#include <string>

#include "astro/SunTimes.h"
#include "stats/StatsPublisher.h"

class CMonthStats;
class CYearStats;

namespace stats {

// What the summaries read besides the tree.
struct NoaaSetup {
    uint32_t units = 0;
    float heatBase = 18.3f;  // °C
    float coolBase = 18.3f;  // °C
    StationLocation location;
    StatsStationTexts station;
    // Fills the "$Unit[...]" tokens of the unit lines; null leaves them.
    CStatsPublisher* publisher = nullptr;
};

// The day counts of a month that the summaries show; they are counted from
// the month's days each time, so a month read from the database has them too.
struct NoaaDayCounts {
    int maxAtLeastHot = 0;   // max >= 32.0 °C (89.6 °F)
    int maxAtMostFrost = 0;  // max <= 0.0 °C (32.0 °F)
    int minAtMostFrost = 0;  // min <= 0.0 °C (32.0 °F)
    int minAtMostCold = 0;   // min <= -18.0 °C (-0.4 °F)
    int rainOver[3] = {};    // total rain > 0.2, 2 and 20 mm (0.0787, 0.787, 7.87 in)
};
NoaaDayCounts CountNoaaDays(const CMonthStats& month, uint32_t units);

// The summaries, lines ending with "\n". Never-set values are written as
// "NA" in the width of their field, times as "--:--".
std::string BuildMonthlyNoaa(const CMonthStats& month, const NoaaSetup& setup);
std::string BuildAnnualNoaa(const CYearStats& year, const NoaaSetup& setup);

}  // namespace stats
