// A day of the statistics tree, computed from the records the statistics
// context has loaded for it. The records start one day before the day (the
// context loads that much history): the first rainfall record of the day is
// prorated against the record before it, and otherwise only records within
// the day count, both bounds included. Rainfall is the amount of the interval
// that ends at a record's time, so its total and its sum leave out the record
// stamped at the day's first midnight (it holds the day before's last rain).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DataView.h"
#include "Units.h"
#include "stats/StatsCalendar.h"
#include "stats/StatsNode.h"

namespace {

constexpr double kRadiansPerDegree = 0.01745;
constexpr double kDegreesPerRadian = 57.29582;

// Outdoor temperature limits of the day counts, in the unit of the records.
struct TemperatureLimits {
    float freeze;
    float freeze5;
    float freeze10;
    float heat25;
    float heat30;
    float heat35;
    float tropical;  // lowest temperature of a tropical night
};

constexpr TemperatureLimits kCelsiusLimits = {0, -5, -10, 25, 30, 35, 20};
constexpr TemperatureLimits kFahrenheitLimits = {32, 23, 14, 77, 86, 95, 68};

// Sector 0..15 (N, NNE ... NNW) of a wind direction in degrees.
int WindSector(float degrees) {
    const double x = double(degrees) / 22.5;
    if (x < 0 || x >= 15.5)
        return 0;
    return int(std::floor(x + 0.5));
}

// The windy-day threshold in km/h converted to the speed unit.
float WindyThreshold(int kmh, uint32_t units) {
    switch (units & kUnitSpeed) {
        case kMetresPerSecond: return float(kmh) * 0.2778f;
        case kKnot: return float(kmh) * 0.54f;
        case kMph: return float(kmh) * 0.6214f;
        default: return float(kmh);
    }
}

bool InDay(int64_t t, int64_t start, int64_t end) {
    return start <= t && t <= end;
}

// The positions [first, last) of the sorted `times` that lie within the day,
// both bounds included. The records hold the day before as well.
struct DayRange {
    size_t first;
    size_t last;
};
DayRange RangeOfDay(const std::vector<uint32_t>& times, size_t n, int64_t start, int64_t end) {
    const auto begin = times.begin();
    const auto stop = begin + std::ptrdiff_t(n);
    const auto from = std::lower_bound(
        begin, stop, start, [](uint32_t t, int64_t bound) { return int64_t(t) < bound; });
    const auto to = std::upper_bound(from, stop, end,
                                     [](int64_t bound, uint32_t t) { return bound < int64_t(t); });
    return {size_t(from - begin), size_t(to - begin)};
}

}  // namespace

CDayStats::CDayStats(CStatsHost* host, CBaseStats* parent, int year, int month, int day)
    : CBaseStats(host, parent, kStatsDay, "%Hh%M", ""), m_year(year), m_month(month), m_day(day) {
    m_periodStart = stats::LocalMidnight(year, month, day);
    m_periodEnd = stats::LocalMidnight(year, month, day + 1);
}

std::string CDayStats::GetName() const {
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%d_%02d_%02d", m_year, m_month, m_year, m_month,
                  m_day);
    return text;
}

int32_t CDayStats::GetKeyTime() const {
    return m_periodStart;
}

void CDayStats::Reset() {
    m_extras = DayExtras{};
    m_figures = NodeFigures{};
}

void CDayStats::UpdateContent() {
    if (!m_dirty || !ReadyToPublish())
        return;
    PublishContent();
    // Every dirty day counts for the context's progress, files or not.
    m_host->DayWritten();
    m_dirty = false;
}

void CDayStats::UpdateStatsTree(int, int, int) {
    Reset();
    CDataView& records = m_host->DayRecords();

    // Sunrise and sunset split the day from the night. A day on which one of
    // them does not happen has its day from the start or to the end of the
    // day; a day on which the Sun stays down has no daylight, and its night
    // is split at midday between this day and the day before.
    const SunTimes sun = GetSunTimes(uint32_t(m_periodStart), m_host->Location());
    int32_t sunrise = sun.rise;
    int32_t sunset = sun.set;
    const bool noDaylight = sun.day == SunDay::DownAllDay;
    if (noDaylight) {
        sunrise = sunset = m_periodStart + (m_periodEnd - m_periodStart) / 2;
    } else {
        if (sunrise == 0)
            sunrise = m_periodStart;
        if (sunset == 0)
            sunset = m_periodEnd;
    }

    const stats::LocalDate before = stats::DateFrom(m_year, m_month, m_day, -1);
    CFullStats* root = Root();
    CDayStats* previous =
        root == nullptr ? nullptr : root->FindDay(before.year, before.month, before.day);

    ScanValues(records, sunrise, sunset, previous);
    ScanSeriesExtremes(records);

    PeriodSummary& summary = m_figures.summary;
    const bool millimetres = (m_host->Units() & kUnitRainfall) == kMillimetre;
    if (summary.totalRainfall >= (millimetres ? 1.0f : 0.039f))
        summary.daysOfRainfall = 1;

    ComputeSunshine(records, sunrise, sunset, noDaylight);
    summary.maxDailyRainfall = summary.totalRainfall;
    summary.maxDailyRainfallDay = GetKeyTime();
    ComputeWindyDay();
    ComputeDegreeDays(records);
    ComputeTnTx(records, previous);
    m_dirty = true;
}

void CDayStats::AddNightTemperature(float value, float tropical) {
    m_extras.nightMinimum = std::min(m_extras.nightMinimum, value);
    m_figures.summary.tropicalNights = m_extras.nightMinimum >= tropical ? 1 : 0;
}

void CDayStats::ScanValues(CDataView& records, int32_t sunrise, int32_t sunset,
                           CDayStats* previous) {
    const int64_t start = m_periodStart;
    const int64_t end = m_periodEnd;
    const TemperatureLimits& limits =
        (m_host->Units() & kUnitTemperature) == kFahrenheit ? kFahrenheitLimits : kCelsiusLimits;
    PeriodSummary& summary = m_figures.summary;

    // A calm record's direction means nothing; it is left out of the mean
    // when speed and direction come from the same records.
    const std::vector<float>& speeds = records.GetValues(kWindSpeed);
    const bool calmKnown =
        !speeds.empty() && records.GetTimeBase(kWindSpeed) == records.GetTimeBase(kWindDirection);

    for (int p = 0; p < kProbeCount; ++p) {
        const std::vector<float>& values = records.GetValues(p);
        if (values.empty())
            continue;
        const std::vector<uint32_t>& times = records.GetTimes(p);
        const size_t n = std::min(values.size(), times.size());
        const uint32_t caps = GetProbeCapabilities(p);
        ProbeStats& st = m_figures.probes[p];

        const DayRange day = RangeOfDay(times, n, start, end);
        for (size_t i = day.first; i < day.last; ++i) {
            const int64_t t = times[i];
            st.hasData = 1;
            const float v = values[i];
            if (v == kNoValue)
                continue;

            if (p == kOutdoorTemperature) {
                if (v < limits.freeze)
                    summary.daysOfFreeze = 1;
                if (v < limits.freeze5)
                    summary.daysOf5Freeze = 1;
                if (v < limits.freeze10)
                    summary.daysOf10Freeze = 1;
                if (v > limits.heat25)
                    summary.daysOf25Heat = 1;
                if (v > limits.heat30)
                    summary.daysOf30Heat = 1;
                if (v > limits.heat35)
                    summary.daysOf35Heat = 1;
            }
            if (p == kHeatIndex) {
                if (limits.heat30 <= v && v <= limits.heat35)
                    summary.daysOf30HeatIndex = 1;
                if (v >= limits.heat35)
                    summary.daysOf35HeatIndex = 1;
            }
            // Strict comparisons: of equal extremes the first keeps its time.
            if ((caps & kCapMin) && v < st.min) {
                st.min = st.maxmin = v;
                st.minTime = int32_t(t);
                if (p == kOutdoorTemperature)
                    summary.tMinMean = v;
            }
            if ((caps & kCapMax) && v > st.max) {
                st.max = st.minmax = v;
                st.maxTime = int32_t(t);
                if (p == kOutdoorTemperature)
                    summary.tMaxMean = v;
            }
            if (caps & kCapMean) {
                if (p != kWindDirection) {
                    st.sum += v;
                    st.count += 1;
                } else if (!(calmKnown && i < speeds.size() && speeds[i] == 0)) {
                    st.sum += float(std::cos(double(v) * kRadiansPerDegree));
                    st.sum2 += float(std::sin(double(v) * kRadiansPerDegree));
                    st.count += 1;
                }
            }
            // Rainfall stamped at the day's first midnight fell the day
            // before: the sum, like the day's total, leaves it out.
            if ((caps & kCapCumul) && !(p == kRelativeRainfall && t == start))
                st.cumul += double(v);

            if (p == kRelativeRainfall) {
                // Each record holds the rain since the one before: the
                // records on either side of midnight count for the part of
                // their interval inside the day.
                if (i == 0 || (times[i - 1] <= start && start <= t)) {
                    if (i == 0) {
                        // The archive's first record: nothing before it to
                        // prorate against; at midnight itself its rain fell
                        // the day before.
                        summary.totalRainfall = t == start ? 0.0f : v;
                    } else if (t != times[i - 1]) {
                        summary.totalRainfall =
                            float(double(v) * double(t - start) / double(t - times[i - 1]));
                    }
                } else if (i + 1 < n && t <= end && end <= times[i + 1]) {
                    if (times[i + 1] != t) {
                        summary.totalRainfall +=
                            float(double(v) * double(end - t) / double(times[i + 1] - t));
                    }
                } else {
                    summary.totalRainfall += v;
                }
            }

            if (p == kOutdoorTemperature) {
                if (t > sunset)
                    AddNightTemperature(v, limits.tropical);
                if (t < sunrise && previous != nullptr)
                    previous->AddNightTemperature(v, limits.tropical);
            }

            if (p == kWindDirection)
                summary.windDirections[WindSector(v)] += 1;
        }

        if (st.count != 0) {
            if (p == kWindDirection) {
                double degrees = std::atan2(double(st.sum2), double(st.sum)) * kDegreesPerRadian;
                if (degrees < 0)
                    degrees += 360;
                st.mean = float(degrees);
            } else {
                st.mean = st.sum / float(st.count);
            }
        }
    }
}

void CDayStats::ScanSeriesExtremes(CDataView& records) {
    const int64_t start = m_periodStart;
    const int64_t end = m_periodEnd;
    for (int p = 0; p < kProbeCount; ++p) {
        const uint32_t caps = GetProbeCapabilities(p);
        ProbeStats& st = m_figures.probes[p];
        for (const uint32_t cap : {uint32_t(kCapVariation), uint32_t(kCapRate)}) {
            if (!(caps & cap))
                continue;
            const std::vector<float>* series = nullptr;
            const bool known = cap == kCapVariation ? records.GetVariation(p, &series)
                                                    : records.GetRate(p, &series);
            if (!known || series == nullptr)
                continue;
            const std::vector<uint32_t>& times = records.GetTimes(p);
            float& high = cap == kCapVariation ? st.maxPosVar : st.maxPosRate;
            int32_t& highTime = cap == kCapVariation ? st.maxPosVarTime : st.maxPosRateTime;
            float& low = cap == kCapVariation ? st.maxNegVar : st.maxNegRate;
            int32_t& lowTime = cap == kCapVariation ? st.maxNegVarTime : st.maxNegRateTime;
            const size_t n = std::min(series->size(), times.size());
            const DayRange day = RangeOfDay(times, n, start, end);
            for (size_t i = day.first; i < day.last; ++i) {
                const float v = (*series)[i];
                if (v == kNoValue)
                    continue;
                if (v > high) {
                    high = v;
                    highTime = int32_t(times[i]);
                }
                if (v < low) {
                    low = v;
                    lowTime = int32_t(times[i]);
                }
            }
        }
    }
}

void CDayStats::ComputeSunshine(CDataView& records, int32_t sunrise, int32_t sunset,
                                bool noDaylight) {
    PeriodSummary& summary = m_figures.summary;
    const std::vector<float>& values = records.GetValues(kSolarRadiation);
    if (!values.empty()) {
        const std::vector<uint32_t>& times = records.GetTimes(kSolarRadiation);
        const size_t n = std::min(values.size(), times.size());
        const float threshold = float(m_host->SolarThreshold());
        // Pairs of consecutive records from the first of the day on; a pair
        // ending at or after the next midnight belongs to the next day.
        size_t k = size_t(std::lower_bound(times.begin(), times.begin() + std::ptrdiff_t(n),
                                           uint32_t(m_periodStart)) -
                          times.begin());
        for (++k; k < n; ++k) {
            if (int64_t(times[k]) >= int64_t(m_periodEnd))
                break;
            const float before = values[k - 1];
            const float now = values[k];
            if (before == kNoValue || now == kNoValue)
                continue;
            const double hours = double(times[k] - times[k - 1]) / 3600.0;
            if (now >= threshold)
                summary.sunshineHours += float(hours);
            summary.solarEnergy += float(hours * (double(now) + double(before)) * 0.5);
        }
    }

    // The day length in whole hours times the percentage; a day without
    // daylight is never a sunshine day.
    const int64_t required = int64_t(sunset - sunrise) * m_host->SunshinePercent() / 360000;
    if (!noDaylight && summary.sunshineHours >= float(required))
        summary.daysOfSunshine = 1;
}

void CDayStats::ComputeWindyDay() {
    const ProbeStats& wind = m_figures.probes[kWindSpeed];
    if (!wind.hasData || wind.count == 0)
        return;
    if (WindyThreshold(m_host->WindyThreshold(), m_host->Units()) <= wind.mean)
        m_figures.summary.daysOfWind = 1;
}

void CDayStats::ComputeDegreeDays(CDataView& records) {
    const std::vector<float>& values = records.GetValues(kOutdoorTemperature);
    const std::vector<uint32_t>& times = records.GetTimes(kOutdoorTemperature);
    const size_t n = std::min(values.size(), times.size());
    const bool fahrenheit = (m_host->Units() & kUnitTemperature) == kFahrenheit;
    float heatBase = m_host->HeatBase();
    float coolBase = m_host->CoolBase();
    if (fahrenheit) {
        heatBase = heatBase * 1.8f + 32;
        coolBase = coolBase * 1.8f + 32;
    }
    double heating = 0;
    double cooling = 0;
    for (size_t k = 0; k + 1 < n; ++k) {
        if (!InDay(times[k], m_periodStart, m_periodEnd))
            continue;
        if (values[k] == kNoValue || values[k + 1] == kNoValue)
            continue;
        const double mean = (double(values[k]) + double(values[k + 1])) / 2;
        const double days = double(int64_t(times[k + 1]) - int64_t(times[k])) / 86400.0;
        if (mean < heatBase && days > 0)
            heating += (heatBase - mean) * days;
        if (mean > coolBase && days > 0)
            cooling += (mean - coolBase) * days;
    }
    m_figures.summary.heatingDegreeDays = float(heating);
    m_figures.summary.coolingDegreeDays = float(cooling);
}

void CDayStats::ComputeTnTx(CDataView& records, CDayStats* previous) {
    // TN covers 18 h of the day before to 18 h; TX 6 h to 6 h of the day after.
    const std::vector<float>& values = records.GetValues(kOutdoorTemperature);
    const std::vector<uint32_t>& times = records.GetTimes(kOutdoorTemperature);
    const size_t n = std::min(values.size(), times.size());
    for (size_t k = 0; k < n; ++k) {
        const float v = values[k];
        if (!InDay(times[k], m_periodStart, m_periodEnd) || v == kNoValue)
            continue;
        const int hour = stats::LocalHour(times[k]);
        float& min = hour < 18 ? m_extras.minBefore18h : m_extras.minFrom18h;
        float& max = hour < 6 ? m_extras.maxBefore6h : m_extras.maxFrom6h;
        min = std::min(min, v);
        max = std::max(max, v);
    }

    PeriodSummary& summary = m_figures.summary;
    if (previous == nullptr) {
        m_extras.tn = m_extras.minBefore18h == kUnsetLow ? kNoValue : m_extras.minBefore18h;
        m_extras.tx = m_extras.maxBefore6h == kUnsetHigh ? kNoValue : m_extras.maxBefore6h;
        summary.tn = m_extras.tn;
        summary.tnTime = GetKeyTime();
        summary.tx = m_extras.tx;
        summary.txTime = GetKeyTime();
        return;
    }

    const float tn = std::min(previous->m_extras.minFrom18h, m_extras.minBefore18h);
    m_extras.tn = tn == kUnsetLow ? kNoValue : tn;
    summary.tn = m_extras.tn;
    summary.tnTime = GetKeyTime();

    DayExtras& before = previous->m_extras;
    const float tx = std::max(before.maxFrom6h, m_extras.maxBefore6h);
    before.tx = tx == kUnsetHigh ? kNoValue : tx;
    previous->m_figures.summary.tx = before.tx;
    previous->m_figures.summary.txTime = previous->GetKeyTime();
    before.tnTxMean =
        before.tn != kNoValue && before.tx != kNoValue ? (before.tn + before.tx) / 2 : kNoValue;
    // The previous day changed, and with it the periods above it.
    for (CBaseStats* node = previous; node != nullptr; node = node->Parent())
        node->SetDirty();
}
