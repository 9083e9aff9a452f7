#include "DataView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "Units.h"

namespace {

// Degrees to radians and back, with the factors the wind direction mean has
// always used (their product is not exactly 1: 350° and 20° average to 4.999°).
constexpr double kRadiansPerDegree = 0.01745;
constexpr double kDegreesPerRadian = 57.29582;

// Pressure changes in mmHg or inHg are classed in hPa.
constexpr double kHectopascalsPerMmHg = 1.3328;
constexpr double kHectopascalsPerInHg = 33.8636;

// Trend class of a pressure change in hPa per hour.
int TrendClass(double change) {
    if (change < -6)
        return 0;
    if (change < -3)
        return 1;
    if (change < -0.5)
        return 2;
    if (change > 6)
        return 6;
    if (change > 3)
        return 5;
    if (change > 0.5)
        return 4;
    return 3;
}
constexpr int kTrendUnknown = 7;

const std::vector<float>& NoValues() {
    static const std::vector<float> empty;
    return empty;
}

const std::vector<uint32_t>& NoTimes() {
    static const std::vector<uint32_t> empty;
    return empty;
}

// A float result of a double sum; beyond the float range it is no value.
float ToFloat(double value) {
    return std::fabs(value) <= FLT_MAX ? float(value) : kNoValue;
}

bool StrictlyAscending(const std::vector<uint32_t>& times) {
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i - 1] >= times[i])
            return false;
    }
    return true;
}

// Element `i` of a series, or no value beyond its end.
float ValueAt(const std::vector<float>& series, size_t i) {
    return i < series.size() ? series[i] : kNoValue;
}

}  // namespace

CDataView::CDataView() {
    CDataView::Clear();
}

CDataView::~CDataView() = default;

void CDataView::Clear() {
    CData::Clear();
    m_periodStart = 0;
    m_periodEnd = 0;
    ResetQueries();
}

void CDataView::ResetQueries() {
    for (int p = 0; p < kProbeCount; ++p) {
        m_periodValues[p].clear();
        m_periodVariation[p].clear();
        m_periodRate[p].clear();
        m_periodValuesReady[p] = false;
        m_periodVariationReady[p] = false;
        m_periodRateReady[p] = false;
        m_valueExtremes[p] = Extremes{};
        m_variationExtremes[p] = Extremes{};
        m_rateExtremes[p] = Extremes{};
        m_means[p] = Mean{};
    }
    for (int b = 0; b < kTimeBases; ++b) {
        m_periodTimes[b].clear();
        m_periodTimesReady[b] = false;
    }
    std::fill(std::begin(m_firstIndex), std::end(m_firstIndex), -1L);
    m_totalRainfall = kNoValue;
    m_solarEnergy = kNoValue;
}

void CDataView::SetPeriod(uint32_t start, uint32_t end) {
    m_periodStart = start;
    m_periodEnd = end;
    // Every period answer depends on where the period starts.
    ResetQueries();
}

// The buffer's series are read as delivered (m_values, m_times), so nothing is
// derived in the plugin's buffer: derivation happens in the view, where the
// probes of all sources meet.
//
// A hostile or faulty buffer may hold a probe with more or fewer values than
// its time series has times. Each contributing probe is made to line up with
// the source's times by position: values beyond the last time are dropped (they
// belong to no record) and records past a short probe's last value get the
// no-value marker. Every probe of the view thus has exactly one value per time
// of its time base, and no later query can read past either series.
void CDataView::Merge(CData& incoming) {
    incoming.ConvertUnits(m_units);
    const int n = m_mergeCount;
    ++m_mergeCount;
    // Answers given before this merge would miss its probes.
    ResetQueries();

    // Only three time series carry records; a fourth source has none left.
    if (n < 0 || n >= kNoTimeBase)
        return;

    // The probes this source delivers first. They must share one time series
    // in the buffer, the one of the first of them: a probe on another series
    // of the same buffer cannot be placed on the single series the source gets
    // here, nor can a probe without times; both are left out.
    int sourceBase = -1;
    std::vector<int> contributors;
    for (int p = 0; p < kProbeCount; ++p) {
        if (incoming.m_values[p].empty() || !m_values[p].empty())
            continue;
        const int base = incoming.m_timeBase[p];
        if (base < 0 || base >= kNoTimeBase || incoming.m_times[base].empty())
            continue;
        if (sourceBase < 0)
            sourceBase = base;
        if (base == sourceBase)
            contributors.push_back(p);
    }
    if (contributors.empty())
        return;

    const std::vector<uint32_t>& times = incoming.m_times[sourceBase];
    std::vector<uint32_t>& viewTimes = m_times[n];
    // The values of the contributing probes start at position 0, so the times
    // of series n must too.
    viewTimes.clear();

    // The flag is set whenever a time did not follow the one before it; a
    // series that is not strictly ascending is sorted even without the flag,
    // since every later query relies on sorted, distinct times.
    if (!incoming.m_needsSorting && StrictlyAscending(times)) {
        viewTimes = times;
        for (int p : contributors) {
            m_values[p] = incoming.m_values[p];
            m_values[p].resize(times.size(), kNoValue);
            m_timeBase[p] = n;
        }
        return;
    }

    // Record positions in time order; among records of the same time the
    // stable sort keeps the first delivered in front, and only it is kept.
    std::vector<size_t> order(times.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&times](size_t a, size_t b) { return times[a] < times[b]; });
    order.erase(std::unique(order.begin(), order.end(),
                            [&times](size_t a, size_t b) { return times[a] == times[b]; }),
                order.end());

    viewTimes.reserve(order.size());
    for (size_t position : order)
        viewTimes.push_back(times[position]);
    for (int p : contributors) {
        const std::vector<float>& source = incoming.m_values[p];
        std::vector<float>& values = m_values[p];
        values.reserve(order.size());
        for (size_t position : order)
            values.push_back(ValueAt(source, position));
        m_timeBase[p] = n;
    }
}

size_t CDataView::FirstIndex(int base) {
    if (base < 0 || base >= kNoTimeBase)
        return 0;
    long& index = m_firstIndex[base];
    if (index < 0) {
        const std::vector<uint32_t>& times = m_times[base];
        index = std::lower_bound(times.begin(), times.end(), m_periodStart) - times.begin();
    }
    return size_t(index);
}

namespace {

// The part of `series` from `first` on.
template <class T>
void CopyTail(const std::vector<T>& series, size_t first, std::vector<T>& out) {
    out.assign(series.begin() + std::ptrdiff_t(std::min(first, series.size())), series.end());
}

}  // namespace

const std::vector<float>& CDataView::GetPeriodValues(int probe) {
    if (!IsProbe(probe))
        return NoValues();
    if (!m_periodValuesReady[probe]) {
        const std::vector<float>& values = GetValues(probe, true);
        CopyTail(values, FirstIndex(m_timeBase[probe]), m_periodValues[probe]);
        m_periodValuesReady[probe] = true;
    }
    return m_periodValues[probe];
}

const std::vector<float>& CDataView::GetPeriodVariation(int probe) {
    if (!IsProbe(probe))
        return NoValues();
    if (!m_periodVariationReady[probe]) {
        const std::vector<float>* series = nullptr;
        GetVariation(probe, &series);
        CopyTail(*series, FirstIndex(m_timeBase[probe]), m_periodVariation[probe]);
        m_periodVariationReady[probe] = true;
    }
    return m_periodVariation[probe];
}

const std::vector<float>& CDataView::GetPeriodRate(int probe) {
    if (!IsProbe(probe))
        return NoValues();
    if (!m_periodRateReady[probe]) {
        const std::vector<float>* series = nullptr;
        GetRate(probe, &series);
        CopyTail(*series, FirstIndex(m_timeBase[probe]), m_periodRate[probe]);
        m_periodRateReady[probe] = true;
    }
    return m_periodRate[probe];
}

const std::vector<uint32_t>& CDataView::PeriodTimesOf(int base) {
    if (base < 0 || base >= kNoTimeBase)
        return NoTimes();
    if (!m_periodTimesReady[base]) {
        CopyTail(m_times[base], FirstIndex(base), m_periodTimes[base]);
        m_periodTimesReady[base] = true;
    }
    return m_periodTimes[base];
}

const std::vector<uint32_t>& CDataView::GetPeriodTimes(int probe) {
    if (!IsProbe(probe))
        return NoTimes();
    return PeriodTimesOf(GetTimeBase(probe));
}

namespace {

float LastOf(const std::vector<float>& series) {
    return series.empty() ? kNoValue : series.back();
}

}  // namespace

float CDataView::GetLastValue(int probe) {
    return LastOf(GetPeriodValues(probe));
}

float CDataView::GetLastVariation(int probe) {
    return LastOf(GetPeriodVariation(probe));
}

float CDataView::GetLastRate(int probe) {
    return LastOf(GetPeriodRate(probe));
}

uint32_t CDataView::GetFirstTime() {
    uint32_t first = kNoTime;
    for (int b = 0; b < kNoTimeBase; ++b) {
        const std::vector<uint32_t>& times = PeriodTimesOf(b);
        if (!times.empty())
            first = std::min(first, times.front());
    }
    return first;
}

uint32_t CDataView::GetLastTime() {
    uint32_t last = 0;
    for (int b = 0; b < kNoTimeBase; ++b) {
        const std::vector<uint32_t>& times = PeriodTimesOf(b);
        if (!times.empty())
            last = std::max(last, times.back());
    }
    return last == 0 ? kNoTime : last;
}

int CDataView::GetPressureTrend() {
    const float change = GetLastVariation(kRelativePressure);
    if (IsMissing(change))
        return kTrendUnknown;
    double hectopascals = change;
    switch (m_units & kUnitPressure) {
        case kMmHg: hectopascals *= kHectopascalsPerMmHg; break;
        case kInHg: hectopascals *= kHectopascalsPerInHg; break;
    }
    return TrendClass(hectopascals);
}

const CDataView::Extremes& CDataView::ExtremesOf(Extremes table[], int probe,
                                                 const std::vector<float>& series) {
    static const Extremes kNone;
    if (!IsProbe(probe))
        return kNone;
    Extremes& e = table[probe];
    if (e.computed)
        return e;
    const std::vector<uint32_t>& times = GetPeriodTimes(probe);
    // Strict comparisons keep the first of equal extremes, and with it its time.
    for (size_t i = 0; i < series.size(); ++i) {
        const float v = series[i];
        if (IsMissing(v))
            continue;
        const uint32_t t = i < times.size() ? times[i] : kNoTime;
        if (IsMissing(e.minimum) || v < e.minimum) {
            e.minimum = v;
            e.minimumTime = t;
        }
        if (IsMissing(e.maximum) || v > e.maximum) {
            e.maximum = v;
            e.maximumTime = t;
        }
    }
    e.computed = true;
    return e;
}

float CDataView::MeanOf(int probe) {
    if (!IsProbe(probe))
        return kNoValue;
    Mean& mean = m_means[probe];
    if (mean.computed)
        return mean.value;
    const std::vector<float>& values = GetPeriodValues(probe);

    if (probe == kWindDirection) {
        // Directions average as unit vectors (350° and 20° give 5°, not 185°).
        // Calm records, where the vane points anywhere, are left out when the
        // wind speed of the same records is known.
        const std::vector<float>& speed = GetPeriodValues(kWindSpeed);
        const bool calmKnown =
            !speed.empty() && GetTimeBase(kWindSpeed) == GetTimeBase(kWindDirection);
        double sines = 0, cosines = 0;
        size_t count = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            if (IsMissing(values[i]))
                continue;
            if (calmKnown && i < speed.size() && speed[i] == 0)
                continue;
            const double angle = double(values[i]) * kRadiansPerDegree;
            sines += std::sin(angle);
            cosines += std::cos(angle);
            ++count;
        }
        if (count > 0) {
            double degrees = std::atan2(sines, cosines) * kDegreesPerRadian;
            if (degrees < 0)
                degrees += 360;
            mean.value = float(degrees);
        }
    } else {
        double sum = 0;
        size_t count = 0;
        for (float v : values) {
            if (!IsMissing(v)) {
                sum += v;
                ++count;
            }
        }
        if (count > 0)
            mean.value = ToFloat(sum / double(count));
    }
    mean.computed = true;
    return mean.value;
}

bool CDataView::TotalRainfall(float* value) {
    const std::vector<float>& rain = GetPeriodValues(kRelativeRainfall);
    if (rain.empty()) {
        *value = kNoValue;
        return false;
    }
    if (IsMissing(m_totalRainfall)) {
        // A rainfall record holds the rain of the interval that ends at its
        // time: one stamped at the period start holds rain that fell before
        // the period, one stamped at its end rain of the period's last
        // interval. So the total takes start < t <= end, and a record at
        // midnight counts in one day only.
        const std::vector<uint32_t>& times = GetPeriodTimes(kRelativeRainfall);
        const size_t n = std::min(rain.size(), times.size());
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            if (times[i] <= m_periodStart)
                continue;
            if (times[i] > m_periodEnd)
                break;
            if (!IsMissing(rain[i]))
                sum += rain[i];
        }
        m_totalRainfall = ToFloat(sum);
    }
    *value = m_totalRainfall;
    return true;
}

// Energy of the period's solar radiation by the trapezoid rule over each pair
// of consecutive records whose two values are present.
bool CDataView::SolarEnergy(float* value) {
    const std::vector<float>& solar = GetPeriodValues(kSolarRadiation);
    const std::vector<uint32_t>& times = GetPeriodTimes(kSolarRadiation);
    if (solar.empty() || times.empty()) {
        *value = kNoValue;
        return false;
    }
    if (IsMissing(m_solarEnergy)) {
        const size_t count = std::min(solar.size(), times.size());
        double sum = 0;
        for (size_t i = 1; i < count; ++i) {
            if (IsMissing(solar[i - 1]) || IsMissing(solar[i]))
                continue;
            const double seconds = double(int64_t(times[i]) - int64_t(times[i - 1]));
            sum += seconds * (double(solar[i - 1]) + double(solar[i])) * 0.5;
        }
        m_solarEnergy = ToFloat(sum);
    }
    *value = m_solarEnergy;
    return true;
}

bool CDataView::GetStatValue(int probe, uint32_t code, float* value) {
    switch (StatKindOf(code)) {
        case kStatMean: *value = MeanOf(probe); return true;
        case kStatMin:
            *value = ExtremesOf(m_valueExtremes, probe, GetPeriodValues(probe)).minimum;
            return true;
        case kStatMax:
            *value = ExtremesOf(m_valueExtremes, probe, GetPeriodValues(probe)).maximum;
            return true;
        case kStatMaxVariation:
            *value = ExtremesOf(m_variationExtremes, probe, GetPeriodVariation(probe)).maximum;
            return true;
        case kStatMinVariation:
            *value = ExtremesOf(m_variationExtremes, probe, GetPeriodVariation(probe)).minimum;
            return true;
        case kStatMaxRate:
            *value = ExtremesOf(m_rateExtremes, probe, GetPeriodRate(probe)).maximum;
            return true;
        case kStatMinRate:
            *value = ExtremesOf(m_rateExtremes, probe, GetPeriodRate(probe)).minimum;
            return true;
        // The probe argument does not matter for these two: each has its own.
        case kStatTotalRainfall: return TotalRainfall(value);
        case kStatSolarEnergy: return SolarEnergy(value);
        default: *value = kNoValue; return true;
    }
}

bool CDataView::GetStatTime(int probe, uint32_t code, uint32_t* time) {
    switch (StatKindOf(code)) {
        case kStatMinTime:
            *time = ExtremesOf(m_valueExtremes, probe, GetPeriodValues(probe)).minimumTime;
            return true;
        case kStatMaxTime:
            *time = ExtremesOf(m_valueExtremes, probe, GetPeriodValues(probe)).maximumTime;
            return true;
        case kStatMaxVariationTime:
            *time = ExtremesOf(m_variationExtremes, probe, GetPeriodVariation(probe)).maximumTime;
            return true;
        case kStatMinVariationTime:
            *time = ExtremesOf(m_variationExtremes, probe, GetPeriodVariation(probe)).minimumTime;
            return true;
        case kStatMaxRateTime:
            *time = ExtremesOf(m_rateExtremes, probe, GetPeriodRate(probe)).maximumTime;
            return true;
        case kStatMinRateTime:
            *time = ExtremesOf(m_rateExtremes, probe, GetPeriodRate(probe)).minimumTime;
            return true;
        default: *time = kNoTime; return false;
    }
}

std::string CDataView::FormatTemperature(float value) const {
    // Temperatures always carry one decimal; a missing one reads "NA" and
    // keeps its unit.
    return FormatValue(m_units, value, kUnitTemperature, -1, true, false);
}
