/*
 * Renders the monthly and annual climatological summaries as fixed-width text, from a month or
 * year node of the statistics tree and a NoaaSetup. Each builder switches the thread to an English
 * locale for its whole run. It then writes a header, column heads and one line per calendar day or
 * per month, and closes with a totals line built from the node's own aggregated figures. Small
 * formatters turn each figure into a right-aligned field, or into an "NA" placeholder of the same
 * width, so the columns stay aligned when data is absent. Day counts are recounted from a month's
 * children by CountNoaaDays, which the annual summary calls once per month and sums.
 */
#include "stats/StatsNoaa.h"

#include <locale.h>

#include <cmath>
#include <ctime>

#include "CoreLocale.h"
#include "Units.h"
#include "stats/StatsNode.h"
#include "stats/StatsText.h"
#include "stats/StatsXml.h"

namespace stats {

namespace {

// Makes English the calling thread's locale for a scope: the summaries'
// month names are English in every date language. The previous thread
// locale (the core's) comes back afterwards; the process locale is never
// touched.
class CEnglishLocaleScope {
  public:
    // The English locale name is resolved once per process through the function-local static. An
    // empty result falls back to the "C" locale. If newlocale fails, the thread keeps its locale
    // and the destructor does nothing.
    CEnglishLocaleScope() {
        static const std::string english = CCoreLocale::Resolve("English");
        m_locale = newlocale(LC_ALL_MASK, english.empty() ? "C" : english.c_str(), nullptr);
        if (m_locale != nullptr)
            m_previous = uselocale(m_locale);
    }
    // The saved thread locale is restored before the English one is freed, so the thread is never
    // left using a freed locale object.
    ~CEnglishLocaleScope() {
        if (m_locale != nullptr) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    // Copying is disabled, so two scopes never free the same locale or restore the previous one
    // twice.
    CEnglishLocaleScope(const CEnglishLocaleScope&) = delete;
    CEnglishLocaleScope& operator=(const CEnglishLocaleScope&) = delete;

  private:
    // Stays null when the English locale could not be made; m_previous then stays null and is
    // never used.
    locale_t m_locale = nullptr;
    locale_t m_previous = nullptr;
};

// Indexed by tm_mon, with 0 for January. The year totals lines use it to give the month of an
// extreme instead of its day.
const char* const kMonthAbbreviations[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// True only when the temperature bits of the unit flags equal kFahrenheit; every other setting is
// treated as Celsius here.
bool Fahrenheit(uint32_t units) {
    return (units & kUnitTemperature) == kFahrenheit;
}

// Any rainfall setting other than kMillimetre selects the inch limits and the inch headings below.
bool Millimetres(uint32_t units) {
    const uint32_t rain = units & kUnitRainfall;
    return rain == kMillimetre;
}

// A figure with one decimal in `width` columns, "NA" there when never set.
std::string Number(float value, int width, bool missing = false) {
    // Non-finite values are written as NA too. With width 5, 23.46 becomes " 23.5" and a missing
    // value becomes "   NA".
    if (missing || IsMissing(value) || !std::isfinite(value))
        return Format("%*s", width, "NA");
    return Format("%*.1f", width, double(value));
}

// A mean is never set while nothing was counted.
std::string Mean(const ProbeStats& p, int width) {
    // A node without data, or with zero counted records, gives NA whatever its mean field holds.
    return Number(p.mean, width, !p.hasData || p.count == 0);
}

// A missing time gives a five-column dash placeholder, the width of an hh:mm time, so the line
// keeps its layout.
std::string ClockText(int32_t t, bool missing) {
    return missing ? std::string("--:--") : LocalTimeText("%H:%M", t);
}

// Converts the epoch time to the local calendar day, so an extreme just after local midnight
// counts on the new day. The width pads the number: day 7 in width 3 becomes "  7".
std::string DayOfMonth(int32_t t, int width, bool missing) {
    if (missing)
        return Format("%*s", width, "NA");
    const std::time_t at = t;
    std::tm parts{};
    localtime_r(&at, &parts);
    return Format("%*d", width, parts.tm_mday);
}

std::string MonthAbbreviation(int32_t t, bool missing) {
    if (missing)
        return " NA";
    const std::time_t at = t;
    std::tm parts{};
    localtime_r(&at, &parts);
    return parts.tm_mon >= 0 && parts.tm_mon < 12 ? kMonthAbbreviations[parts.tm_mon] : "ERR";
}

// Maps the node's mean direction to a compass sector and writes it right-aligned. A node with no
// counted records gives " NA" in three columns.
std::string Direction(const ProbeStats& p) {
    if (!p.hasData || p.count == 0)
        return " NA";
    return GetCompassPointRightAligned(CompassSector(p.mean));
}

// The highest wind: the gust max, or the speed max when no gust was seen.
struct HighWind {
    float value;
    int32_t time;
    bool missing;
};
// Example: if the gust max was never set and the speed max is 40 at 14:10, the result is 40 with
// that time. If neither is set, missing is true and the callers print NA and dashes instead of
// value and time.
HighWind HighWindOf(const NodeFigures& f) {
    const ProbeStats& gust = f.probes[kWindGust];
    if (gust.hasData && !IsMissing(gust.max))
        return {gust.max, gust.maxTime, false};
    const ProbeStats& speed = f.probes[kWindSpeed];
    const bool missing = !speed.hasData || IsMissing(speed.max);
    return {speed.max, speed.maxTime, missing};
}

// The callers use the same test for an extreme and for its time, so a value and its time are
// always both shown or both NA.
bool MissingMax(const ProbeStats& p) {
    return !p.hasData || IsMissing(p.max);
}
bool MissingMin(const ProbeStats& p) {
    return !p.hasData || IsMissing(p.min);
}

// Heat and cool bases are kept in Celsius. In Fahrenheit units, 18.3 °C becomes 18.3 × 1.8 + 32 =
// 64.94, which prints as 64.9.
float BaseInUnits(float celsius, uint32_t units) {
    return Fahrenheit(units) ? celsius * 1.8f + 32 : celsius;
}

// A degree-minute-second field of the ELEV line.
struct Angle {
    int degrees, minutes, seconds;
};
// Split from the nearest whole second: the settings keep the angle as a
// float, and 48.85 stored as 48.8499985 must still read 48° 51' 00".
Angle AngleOf(double value) {
    // The sign is dropped here; the caller shows it with the hemisphere letter. For example, -2.35
    // gives 8460 seconds, which is 2° 21' 00".
    const long total = std::lround(std::fabs(value) * 3600);
    return {static_cast<int>(total / 3600), static_cast<int>(total / 60 % 60),
            static_cast<int>(total % 60)};
}

// Writes the title, a blank line, the station texts exactly as they are in setup, and the position
// line, then one more blank line.
std::string Header(const std::string& title, const NoaaSetup& setup) {
    std::string out = title + "\n\n";
    out += Format("NAME: %s   CITY: %s   STATE: %s\n", setup.station.name.c_str(),
                  setup.station.city.c_str(), setup.station.state.c_str());
    const Angle lat = AngleOf(setup.location.latitude);
    const Angle lon = AngleOf(setup.location.longitudeWest);
    // The altitude is truncated to whole metres. A negative latitude prints S. longitudeWest is
    // positive to the west, so a negative value prints E.
    out += Format("ELEV: %5d m  LAT: %3d\xB0 %02d' %02d\" %c  LONG: %3d\xB0 %02d' %02d\" %c\n",
                  static_cast<int>(setup.location.altitude), lat.degrees, lat.minutes, lat.seconds,
                  setup.location.latitude < 0 ? 'S' : 'N', lon.degrees, lon.minutes, lon.seconds,
                  setup.location.longitudeWest < 0 ? 'E' : 'W');
    out += "\n";
    return out;
}

// Lets the publisher replace the "$Unit[...]" tokens with unit names. Without a publisher, the
// line keeps its tokens as written.
std::string Filled(const char* text, const NoaaSetup& setup) {
    std::string line = text;
    if (setup.publisher != nullptr)
        setup.publisher->FillText(line);
    return line;
}

std::string Dashes(int n) {
    return std::string(static_cast<size_t>(n), '-') + "\n";
}

// The four limits of the temperature day counts.
struct Limits {
    float maxHot, maxFrost, minFrost, minCold;
};
// The Fahrenheit limits are the Celsius ones converted: 32 °C is 89.6 °F, 0 °C is 32 °F and -18 °C
// is -0.4 °F.
Limits LimitsFor(uint32_t units) {
    return Fahrenheit(units) ? Limits{89.6f, 32.0f, 32.0f, -0.4f}
                             : Limits{32.0f, 0.0f, 0.0f, -18.0f};
}

}  // namespace

// Each child of the month is one day. A day whose max or min is missing is left out of those two
// counts only; its rain still counts.
NoaaDayCounts CountNoaaDays(const CMonthStats& month, uint32_t units) {
    const Limits limits = LimitsFor(units);
    // The rain limits are in millimetres, or otherwise in their inch equivalents. Each test is a
    // strict greater-than, so a day of exactly 2.0 mm counts in the first class but not the
    // second.
    const float rain[3] = {Millimetres(units) ? 0.2f : 0.0787f, Millimetres(units) ? 2.0f : 0.787f,
                           Millimetres(units) ? 20.0f : 7.87f};
    NoaaDayCounts counts;
    for (const auto& entry : month.GetChildren()) {
        const NodeFigures& f = entry.second->Figures();
        const ProbeStats& outdoor = f.probes[kOutdoorTemperature];
        if (!MissingMax(outdoor)) {
            // Each comparison adds as 0 or 1, so each day adds at most one to each count.
            counts.maxAtLeastHot += outdoor.max >= limits.maxHot;
            counts.maxAtMostFrost += outdoor.max <= limits.maxFrost;
        }
        if (!MissingMin(outdoor)) {
            counts.minAtMostFrost += outdoor.min <= limits.minFrost;
            counts.minAtMostCold += outdoor.min <= limits.minCold;
        }
        for (int i = 0; i < 3; ++i)
            counts.rainOver[i] += f.summary.totalRainfall > rain[i];
    }
    return counts;
}

std::string BuildMonthlyNoaa(const CMonthStats& month, const NoaaSetup& setup) {
    // The scope must live for the whole build, because every date text below, including the month
    // name in the title, is formatted under the English locale.
    CEnglishLocaleScope english;
    const uint32_t units = setup.units;
    std::string out = Header("       MONTHLY CLIMATOLOGICAL SUMMARY for " +
                                 LocalDateText("%B %y", month.Year(), month.Month(), 1),
                             setup);
    out += Filled(
        "                   TEMPERATURE ($Unit[Temperature]), RAIN  ($Unit[Rainfall]), "
        "WIND SPEED  ($Unit[Speed])",
        setup);
    out += "\n\n";
    out += "                                      HEAT   COOL        AVG\n";
    out += "    MEAN                              DEG    DEG         WIND                 DOM\n";
    out += "DAY TEMP  HIGH   TIME   LOW    TIME   DAYS   DAYS  RAIN  SPEED HIGH   TIME    DIR\n";
    out += Dashes(84);

    // Every calendar day gets a line. A day with no node shows only its number, and the spacing
    // between fields matches the column widths of the heading.
    const int days = StatsDaysInMonth(month.Year(), month.Month());
    for (int d = 1; d <= days; ++d) {
        out += Format("%02d", d);
        const CBaseStats* day = month.FindChild(d);
        if (day != nullptr) {
            const NodeFigures& f = day->Figures();
            const ProbeStats& outdoor = f.probes[kOutdoorTemperature];
            const HighWind high = HighWindOf(f);
            out += " " + Mean(outdoor, 5) + " " + Number(outdoor.max, 5, MissingMax(outdoor)) +
                   "   " + ClockText(outdoor.maxTime, MissingMax(outdoor)) + " " +
                   Number(outdoor.min, 5, MissingMin(outdoor)) + "   " +
                   ClockText(outdoor.minTime, MissingMin(outdoor)) + " " +
                   Number(f.summary.heatingDegreeDays, 5) + "  " +
                   Number(f.summary.coolingDegreeDays, 5) + " " +
                   Number(f.summary.totalRainfall, 5) + " " + Mean(f.probes[kWindSpeed], 5) + " " +
                   Number(high.value, 5, high.missing) + "   " +
                   ClockText(high.time, high.missing) + "   " + Direction(f.probes[kWindDirection]);
        }
        out += "\n";
    }
    out += Dashes(85);

    // The totals line uses the month's aggregated figures. Its extremes show the day of the month
    // they fell on instead of a clock time.
    const NodeFigures& f = month.Figures();
    const ProbeStats& outdoor = f.probes[kOutdoorTemperature];
    const HighWind high = HighWindOf(f);
    out += "   " + Mean(outdoor, 5) + " " + Number(outdoor.max, 5, MissingMax(outdoor)) + "    " +
           DayOfMonth(outdoor.maxTime, 2, MissingMax(outdoor)) + "   " +
           Number(outdoor.min, 5, MissingMin(outdoor)) + "    " +
           DayOfMonth(outdoor.minTime, 2, MissingMin(outdoor)) + "   " +
           Number(f.summary.heatingDegreeDays, 5) + " " + Number(f.summary.coolingDegreeDays, 5) +
           " " + Number(f.summary.totalRainfall, 5) + " " + Mean(f.probes[kWindSpeed], 5) + " " +
           Number(high.value, 5, high.missing) + "    " + DayOfMonth(high.time, 2, high.missing) +
           "     " + Direction(f.probes[kWindDirection]) + "\n\n";

    const Limits limits = LimitsFor(units);
    // The printed limits are the same ones CountNoaaDays compared against, so each label matches
    // its count.
    const NoaaDayCounts counts = CountNoaaDays(month, units);
    out += Format("Max >=  %5.1f: %2d\n", double(limits.maxHot), counts.maxAtLeastHot);
    out += Format("Max <=  %5.1f: %2d\n", double(limits.maxFrost), counts.maxAtMostFrost);
    out += Format("Min <=  %5.1f: %2d\n", double(limits.minFrost), counts.minAtMostFrost);
    out += Format("Min <=  %5.1f: %2d\n", double(limits.minCold), counts.minAtMostCold);
    // Without any rainy day no date is printed, so a dry month never shows the date of a zero.
    if (f.summary.maxDailyRainfall > 0) {
        out += Format("Max Rain: %.2f ON %s\n", double(f.summary.maxDailyRainfall),
                      LocalTimeText("%d/%m/%y", f.summary.maxDailyRainfallDay).c_str());
    } else {
        out += "Max Rain: 0.0\n";
    }
    // The wording stays in millimetres whatever the unit; the limits follow it.
    out += Format("Days of Rain: %d (> .2 mm) %d (> 2 mm) %d (> 20 mm)\n", counts.rainOver[0],
                  counts.rainOver[1], counts.rainOver[2]);
    // Both bases are printed in the temperature unit of the statistics.
    out += Format("Heat Base:  %.1f  Cool Base:  %.1f  Method: Integration\n",
                  double(BaseInUnits(setup.heatBase, units)),
                  double(BaseInUnits(setup.coolBase, units)));
    return out;
}

std::string BuildAnnualNoaa(const CYearStats& year, const NoaaSetup& setup) {
    CEnglishLocaleScope english;
    const uint32_t units = setup.units;
    // Two-digit year for the YR column: 2024 gives 24.
    const int yr = year.Year() % 100;
    std::string out = Header("                            ANNUAL CLIMATOLOGICAL SUMMARY", setup);
    out += Filled("               TEMPERATURE ($Unit[Temperature])", setup);
    out +=
        Format(", HEAT BASE %.1f, COOL BASE %.1f\n\n", double(BaseInUnits(setup.heatBase, units)),
               double(BaseInUnits(setup.coolBase, units)));
    out +=
        "                          DEP.   HEAT  COOL                                          \n";
    out +=
        "        MEAN  MEAN        FROM   DEG   DEG                        MAX  MAX  MIN  MIN \n";
    const bool fahrenheit = Fahrenheit(units);
    // The headings name the day-count limits in the temperature unit of the statistics.
    out += Format(
        " YR MO  MAX   MIN   MEAN  NORM   DAYS  DAYS  HI  DATE  LOW  DATE  >=%d <=%d  "
        "<=%d  <=%d\n",
        fahrenheit ? 89 : 32, fahrenheit ? 32 : 0, fahrenheit ? 32 : 0, fahrenheit ? 0 : -18);
    out += Dashes(84);

    // total sums the monthly counts for the year line. byMonth keeps each month's counts, indexed
    // 1 to 12, so the precipitation table can reuse them without recounting.
    NoaaDayCounts total;
    NoaaDayCounts byMonth[13];
    for (int m = 1; m <= 12; ++m) {
        out += Format(" %02d  %02d", yr, m);
        const CBaseStats* node = year.FindChild(m);
        // Only a month node is counted and cast. Months without one keep zero counts in byMonth
        // and show only their YR MO prefix.
        if (node != nullptr && node->Kind() == kStatsMonth) {
            const NoaaDayCounts c = CountNoaaDays(static_cast<const CMonthStats&>(*node), units);
            byMonth[m] = c;
            total.maxAtLeastHot += c.maxAtLeastHot;
            total.maxAtMostFrost += c.maxAtMostFrost;
            total.minAtMostFrost += c.minAtMostFrost;
            total.minAtMostCold += c.minAtMostCold;
            for (int i = 0; i < 3; ++i)
                total.rainOver[i] += c.rainOver[i];
            const NodeFigures& f = node->Figures();
            const ProbeStats& outdoor = f.probes[kOutdoorTemperature];
            // MEAN MAX and MEAN MIN are NA when the month has no outdoor temperature, and the
            // departure column is always written as 0.0. Degree days are truncated to whole
            // numbers, so 123.7 gives 123.
            out += " " + Number(f.summary.tMaxMean, 5, !outdoor.hasData) + " " +
                   Number(f.summary.tMinMean, 5, !outdoor.hasData) + " " + Mean(outdoor, 5) + " " +
                   Number(0.0f, 5) +
                   Format("   %3d   %3d", static_cast<int>(f.summary.heatingDegreeDays),
                          static_cast<int>(f.summary.coolingDegreeDays)) +
                   " " + Number(outdoor.max, 5, MissingMax(outdoor)) + " " +
                   DayOfMonth(outdoor.maxTime, 3, MissingMax(outdoor)) + " " +
                   Number(outdoor.min, 5, MissingMin(outdoor)) + "  " +
                   DayOfMonth(outdoor.minTime, 3, MissingMin(outdoor)) +
                   Format("  %3d  %3d  %3d  %3d", c.maxAtLeastHot, c.maxAtMostFrost,
                          c.minAtMostFrost, c.minAtMostCold);
        }
        out += "\n";
    }
    out += Dashes(84);
    {
        // The year line shows the month of each extreme, through MonthAbbreviation, instead of its
        // day.
        const NodeFigures& f = year.Figures();
        const ProbeStats& outdoor = f.probes[kOutdoorTemperature];
        out += "        " + Number(f.summary.tMaxMean, 5, !outdoor.hasData) + " " +
               Number(f.summary.tMinMean, 5, !outdoor.hasData) + " " + Mean(outdoor, 5) + " " +
               Number(0.0f, 5) +
               Format("  %3d   %3d", static_cast<int>(f.summary.heatingDegreeDays),
                      static_cast<int>(f.summary.coolingDegreeDays)) +
               " " + Number(outdoor.max, 5, MissingMax(outdoor)) + " " +
               MonthAbbreviation(outdoor.maxTime, MissingMax(outdoor)) + " " +
               Number(outdoor.min, 5, MissingMin(outdoor)) + "  " +
               MonthAbbreviation(outdoor.minTime, MissingMin(outdoor)) +
               Format("  %3d  %3d  %3d  %3d\n\n", total.maxAtLeastHot, total.maxAtMostFrost,
                      total.minAtMostFrost, total.minAtMostCold);
    }

    out += Filled("                                PRECIPITATION ($Unit[Rainfall])", setup);
    out += "\n\n";
    out += "               DEP.   MAX        DAYS OF RAIN\n";
    out += "               FROM   OBS.          OVER\n";
    // The headings name the three rain classes in the rainfall unit of the statistics.
    out += Millimetres(units) ? " YR MO  TOTAL  NORM   DAY  DATE  .2   2   20\n"
                              : " YR MO  TOTAL  NORM   DAY  DATE  .08  .8   8\n";
    out += Dashes(45);
    for (int m = 1; m <= 12; ++m) {
        out += Format(" %02d  %02d", yr, m);
        const CBaseStats* node = year.FindChild(m);
        if (node != nullptr) {
            const PeriodSummary& s = node->Figures().summary;
            // A maxDailyRainfallDay of 0 marks that no rainiest day was recorded, so its date
            // column shows NA.
            const bool noRain = s.maxDailyRainfallDay == 0;
            out += " " + Number(s.totalRainfall, 5) + "  " + Number(0.0f, 5) + " " +
                   Number(s.maxDailyRainfall, 5) + "   " +
                   DayOfMonth(s.maxDailyRainfallDay, 2, noRain) +
                   Format("  %2d  %2d  %2d", byMonth[m].rainOver[0], byMonth[m].rainOver[1],
                          byMonth[m].rainOver[2]);
        }
        out += "\n";
    }
    {
        const PeriodSummary& s = year.Figures().summary;
        const bool noRain = s.maxDailyRainfallDay == 0;
        out += "        " + Number(s.totalRainfall, 5) + "  " + Number(0.0f, 5) + " " +
               Number(s.maxDailyRainfall, 5) + "  " +
               MonthAbbreviation(s.maxDailyRainfallDay, noRain) +
               Format(" %2d  %2d  %2d\n", total.rainOver[0], total.rainOver[1], total.rainOver[2]);
    }

    // Each wind line takes its high from gusts when any were seen and otherwise from speeds,
    // together with the day it happened.
    out += Filled("                                WIND SPEED ($Unit[Speed])", setup);
    out += "\n";
    out += "                          DOM\n";
    out += " YR MO   AVG.  HI   DATE  DIR\n";
    out += Dashes(33);
    for (int m = 1; m <= 12; ++m) {
        out += Format(" %02d  %02d", yr, m);
        const CBaseStats* node = year.FindChild(m);
        if (node != nullptr) {
            const NodeFigures& f = node->Figures();
            const HighWind high = HighWindOf(f);
            out += " " + Mean(f.probes[kWindSpeed], 5) + " " + Number(high.value, 5, high.missing) +
                   "   " + DayOfMonth(high.time, 2, high.missing) + "  " +
                   Direction(f.probes[kWindDirection]);
        }
        out += "\n";
    }
    {
        const NodeFigures& f = year.Figures();
        const HighWind high = HighWindOf(f);
        out += "        " + Mean(f.probes[kWindSpeed], 5) + " " +
               Number(high.value, 5, high.missing) + "  " +
               MonthAbbreviation(high.time, high.missing) + "  " +
               Direction(f.probes[kWindDirection]) + "\n";
    }
    return out;
}

}  // namespace stats
