#include "Data.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Units.h"

namespace {

// Pressure thresholds after construction, in hPa: above 1030 fair, above 1015
// changeable, above 1000 unsettled, above 985 stormy, below that a storm.
constexpr float kDefaultThresholds[4] = {1030, 1015, 1000, 985};

// Look-back windows, in seconds.
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int64_t kTenMinutes = 600;
constexpr int64_t kVariationLookBack = 10800;  // three hours, accepted from 8100 to 13500
constexpr int64_t kVariationMin = 8100;
constexpr int64_t kVariationMax = 13500;
constexpr int64_t kRateMin = 2700;  // one hour, accepted from 2700 to 4500
constexpr int64_t kRateMax = 4500;

// Weather icon and forecast codes used by the rules below; 13 is unknown.
constexpr float kUnknownWeather = 13;
constexpr float kHumidHumidity = 75;  // % above which cold weather means snow

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const std::vector<float>& EmptyValues() {
    static const std::vector<float> empty;
    return empty;
}

const std::vector<uint32_t>& EmptyTimes() {
    static const std::vector<uint32_t> empty;
    return empty;
}

// Seconds from `earlier` to `later`; negative when a series is out of order.
int64_t Span(uint32_t later, uint32_t earlier) {
    return int64_t(later) - int64_t(earlier);
}

// A computed value as stored: a result without a value (NaN, infinite, or
// beyond the float range, from inputs far outside real weather) is missing.
float Result(double value) {
    return std::fabs(value) <= FLT_MAX ? float(value) : kNoValue;
}

// Ratio of absolute to relative pressure at an altitude in metres.
double PressureFactor(float altitude) {
    return std::pow(1.0 - 2.2557699e-5 * double(altitude), 5.255879878997803);
}

// Dew point of a temperature and a relative humidity (%); no value (NaN) when
// the humidity is 0 or below, where the logarithm has none.
double DewPoint(double t, double rh) {
    const double c = 6.11 * std::pow(10.0, 7.5 * t / (t + 237.7)) * rh / 611.0;
    if (!(c > 0))
        return kNaN;
    const double l = std::log10(c);
    return 237.7 * l / (7.5 - l);
}

// Applies `rule` value by value to two series of the same length; a missing
// input gives a missing result.
template <class Rule>
void Combine(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out,
             Rule rule) {
    out.resize(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = IsMissing(a[i]) || IsMissing(b[i]) ? kNoValue : Result(rule(a[i], b[i]));
}

// For each record, the sum of the values of the records less than `span`
// seconds older (the record included). The window's start only moves forward,
// so the whole series costs one pass. Missing values add nothing; a record
// whose own value is missing gets missing. The running sum is kept in double,
// where sums of float rainfall amounts are exact, so an amount added and later
// removed leaves no residue (no "-0.0" after a shower); it also restarts from
// zero whenever the window empties.
void WindowSum(const std::vector<float>& v, const std::vector<uint32_t>& t, int64_t span,
               std::vector<float>& out) {
    out.resize(v.size());
    double sum = 0;
    size_t start = 0;
    for (size_t k = 0; k < v.size(); ++k) {
        while (start < k && Span(t[k], t[start]) >= span) {
            if (!IsMissing(v[start]))
                sum -= v[start];
            ++start;
        }
        if (start == k)
            sum = 0;
        if (IsMissing(v[k])) {
            out[k] = kNoValue;
        } else {
            sum += v[k];
            out[k] = Result(sum);
        }
    }
}

// For each record, the mean of the present values of the records at most
// `span` seconds older (the record included); missing when there is none.
void WindowMean(const std::vector<float>& v, const std::vector<uint32_t>& t, int64_t span,
                std::vector<float>& out) {
    out.resize(v.size());
    double sum = 0;
    size_t count = 0;
    size_t start = 0;
    for (size_t k = 0; k < v.size(); ++k) {
        while (start < k && Span(t[k], t[start]) > span) {
            if (!IsMissing(v[start])) {
                sum -= v[start];
                --count;
            }
            ++start;
        }
        if (count == 0)
            sum = 0;
        if (!IsMissing(v[k])) {
            sum += v[k];
            ++count;
        }
        out[k] = count ? Result(sum / double(count)) : kNoValue;
    }
}

// The change of a series per hour, one value per record: compared with the
// latest record at least `lookBack` seconds older (the first record when none
// is), provided that one lies `minSpan` to `maxSpan` seconds back and both
// values are present. On sorted times the latest such record only moves
// forward, so it is tracked with one index instead of a scan per record.
void ChangeSeries(const std::vector<float>& v, const std::vector<uint32_t>& t, int64_t lookBack,
                  int64_t minSpan, int64_t maxSpan, std::vector<float>& out) {
    out.assign(v.size(), kNoValue);
    if (t.size() != v.size())
        return;
    // A sensor the station does not have holds only missing values: nothing to compute.
    if (std::all_of(v.begin(), v.end(), [](float x) { return IsMissing(x); }))
        return;
    size_t j = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        while (j + 1 <= i && Span(t[i], t[j + 1]) >= lookBack)
            ++j;
        const int64_t d = Span(t[i], t[j]);
        if (d >= minSpan && d <= maxSpan && !IsMissing(v[i]) && !IsMissing(v[j]))
            out[i] = Result((double(v[i]) - double(v[j])) * 3600.0 / double(d));
    }
}

// Rain per hour of each record: its relative rainfall over the interval since
// the previous record; the first record uses the interval to the second. A
// record without a positive interval (a buffer of one record, two records at
// the same time) or without rainfall gets missing rather than a division by 0.
void RainIntensity(const std::vector<float>& rain, const std::vector<uint32_t>& t,
                   std::vector<float>& out) {
    out.assign(rain.size(), kNoValue);
    if (t.size() != rain.size() || rain.size() < 2)
        return;
    for (size_t i = 0; i < rain.size(); ++i) {
        const int64_t d = i == 0 ? Span(t[1], t[0]) : Span(t[i], t[i - 1]);
        if (d > 0 && !IsMissing(rain[i]))
            out[i] = Result(double(rain[i]) * 3600.0 / double(d));
    }
}

// The limits of the weather icon and forecast rules, in the buffer's units.
struct WeatherThresholds {
    float freezing = 0;     // °C
    float fogSpread = 0.5;  // °C between temperature and dew point
    float calmWind = 2;     // km/h
    float heavyRain = 20;   // mm/h
    float fair = 0, changeable = 0, unsettled = 0, stormy = 0;
};

WeatherThresholds ThresholdsFor(uint32_t units, const float hectopascals[4]) {
    WeatherThresholds th;
    if ((units & kUnitTemperature) == kFahrenheit) {
        th.freezing = 32;
        th.fogSpread = 0.5f * 1.8f;  // a difference: no offset
    }
    switch (units & kUnitSpeed) {
        case kMetresPerSecond: th.calmWind = 0.5556f; break;
        case kKnot: th.calmWind = 1.08f; break;
        case kMph: th.calmWind = 1.2428f; break;
    }
    if ((units & kUnitRainfall) == kInch)
        th.heavyRain = 0.7874f;
    float factor = 1;
    switch (units & kUnitPressure) {
        case kMmHg: factor = 0.75028f; break;
        case kInHg: factor = 0.02953f; break;
    }
    th.fair = hectopascals[0] * factor;
    th.changeable = hectopascals[1] * factor;
    th.unsettled = hectopascals[2] * factor;
    th.stormy = hectopascals[3] * factor;
    return th;
}

// The value of a series at a record, missing beyond its end.
float At(const std::vector<float>& series, size_t i) {
    return i < series.size() ? series[i] : kNoValue;
}

uint32_t ReadLe32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteLe32(uint8_t* b, uint32_t v) {
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// Marks a probe as being derived for the length of a scope.
class DerivingMark {
  public:
    explicit DerivingMark(bool& flag) : m_flag(flag) { m_flag = true; }
    ~DerivingMark() { m_flag = false; }
    DerivingMark(const DerivingMark&) = delete;
    DerivingMark& operator=(const DerivingMark&) = delete;

  private:
    bool& m_flag;
};

}  // namespace

void DecodeCalibrationBlock(const uint8_t* bytes, ProbeCalibration out[kProbeCount]) {
    for (int p = 0; p < kProbeCount; ++p) {
        const uint8_t* e = bytes + p * kCalibrationEntrySize;
        ProbeCalibration& c = out[p];
        c.reserved = int32_t(ReadLe32(e));
        c.on = int32_t(ReadLe32(e + 4));
        c.factor = std::bit_cast<float>(ReadLe32(e + 8));
        c.offset = std::bit_cast<float>(ReadLe32(e + 12));
        c.maximum = std::bit_cast<float>(ReadLe32(e + 16));
        c.minimum = std::bit_cast<float>(ReadLe32(e + 20));
        c.replacement = std::bit_cast<float>(ReadLe32(e + 24));
    }
}

void EncodeCalibrationBlock(const ProbeCalibration table[kProbeCount], uint8_t* bytes) {
    for (int p = 0; p < kProbeCount; ++p) {
        uint8_t* e = bytes + p * kCalibrationEntrySize;
        const ProbeCalibration& c = table[p];
        WriteLe32(e, uint32_t(c.reserved));
        WriteLe32(e + 4, uint32_t(c.on));
        WriteLe32(e + 8, std::bit_cast<uint32_t>(c.factor));
        WriteLe32(e + 12, std::bit_cast<uint32_t>(c.offset));
        WriteLe32(e + 16, std::bit_cast<uint32_t>(c.maximum));
        WriteLe32(e + 20, std::bit_cast<uint32_t>(c.minimum));
        WriteLe32(e + 24, std::bit_cast<uint32_t>(c.replacement));
    }
}

CData::CData() {
    CData::Clear();
    std::copy(std::begin(kDefaultThresholds), std::end(kDefaultThresholds), m_thresholds);
    for (int p = 0; p < kProbeCount; ++p) {
        const ProbeInfo& info = GetProbeInfo(p);
        ProbeCalibration& c = m_calibration[p];
        c = ProbeCalibration{};
        c.maximum = info.validMax;
        c.minimum = info.validMin;
        c.replacement = info.replacement;
    }
}

CData::~CData() = default;

void CData::Clear() {
    for (int p = 0; p < kProbeCount; ++p) {
        m_values[p].clear();
        m_variation[p].clear();
        m_rate[p].clear();
        m_variationComputed[p] = false;
        m_rateComputed[p] = false;
        m_calibrationApplied[p] = false;
        m_filtered[p] = false;
        m_timeBase[p] = kNoTimeBase;
    }
    for (std::vector<uint32_t>& times : m_times)
        times.clear();
    m_needsSorting = 0;
    m_mergeCount = 0;
}

void CData::SetTimeBase(int base) {
    // A base outside 0..3 would index past the time series: it is ignored.
    if (base < 0 || base >= kTimeBases)
        return;
    m_currentTimeBase = base;
    std::fill(std::begin(m_timeBase), std::end(m_timeBase), base);
}

void CData::AppendTime(uint32_t t) {
    // Time series 3 stands for "no time series" and stays empty.
    if (m_currentTimeBase < 0 || m_currentTimeBase >= kNoTimeBase)
        return;
    std::vector<uint32_t>& times = m_times[m_currentTimeBase];
    if (!times.empty() && times.back() >= t)
        m_needsSorting = 1;
    times.push_back(t);
}

void CData::AppendTimes(const uint32_t* times, size_t count) {
    if (m_currentTimeBase < 0 || m_currentTimeBase >= kNoTimeBase || count == 0)
        return;
    std::vector<uint32_t>& series = m_times[m_currentTimeBase];
    bool ordered = series.empty() || series.back() < times[0];
    for (size_t i = 1; i < count && ordered; ++i)
        ordered = times[i - 1] < times[i];
    if (!ordered)
        m_needsSorting = 1;
    series.insert(series.end(), times, times + count);
}

float* CData::AppendValueSlots(int probe, size_t count) {
    if (!IsProbe(probe))
        return nullptr;
    std::vector<float>& values = m_values[probe];
    const size_t old = values.size();
    values.resize(old + count);
    return values.data() + old;
}

void CData::AppendValue(int probe, float value) {
    if (IsProbe(probe))
        m_values[probe].push_back(value);
}

const std::vector<float>& CData::GetValues(int probe, bool compute) {
    if (!IsProbe(probe))
        return EmptyValues();
    std::vector<float>& values = m_values[probe];

    // Only an empty probe is derived, so what the source delivered is kept; a
    // probe already being derived further up the call chain is left alone.
    if (compute && values.empty() && !m_deriving[probe]) {
        const DerivingMark mark(m_deriving[probe]);
        std::vector<float> derived;
        int base = kNoTimeBase;
        if (Derive(probe, derived, base) && values.empty()) {
            values = std::move(derived);
            m_timeBase[probe] = base;
        }
    }

    // Calibration and range filtering run once per probe, and only once the
    // probe has values, so a probe read before it was derived is still
    // calibrated when it is. Missing values are skipped by both: a missing
    // value stays missing instead of being turned into a number (or into the
    // replacement, which for some probes is a plausible 0).
    const ProbeCalibration& c = m_calibration[probe];
    if (c.on && !m_calibrationApplied[probe] && !values.empty()) {
        for (float& v : values) {
            if (!IsMissing(v))
                v = v * c.factor + c.offset;
        }
        m_calibrationApplied[probe] = true;
    }
    if (m_rangeFilter && !m_filtered[probe] && !values.empty()) {
        for (float& v : values) {
            if (!IsMissing(v) && (v > c.maximum || v < c.minimum))
                v = c.replacement;
        }
        m_filtered[probe] = true;
    }
    return values;
}

bool CData::ComputeProbe(int probe) {
    return !GetValues(probe, true).empty();
}

int CData::GetTimeBase(int probe) {
    if (!IsProbe(probe))
        return kNoTimeBase;
    ComputeProbe(probe);
    return m_timeBase[probe];
}

const std::vector<uint32_t>& CData::GetTimes(int probe) {
    if (!IsProbe(probe))
        return EmptyTimes();
    const int base = GetTimeBase(probe);
    return base >= 0 && base < kTimeBases ? m_times[base] : EmptyTimes();
}

bool CData::GetVariation(int probe, const std::vector<float>** series) {
    if (!(GetProbeCapabilities(probe) & kCapVariation)) {
        *series = &EmptyValues();
        return false;
    }
    if (!m_variationComputed[probe]) {
        const std::vector<float>& values = GetValues(probe, true);
        // Absolute rainfall only grows: its change is relative rainfall, so it
        // has no variation series of its own.
        if (!values.empty() && probe != kAbsoluteRainfall) {
            ChangeSeries(values, TimesOf(probe), kVariationLookBack, kVariationMin, kVariationMax,
                         m_variation[probe]);
        }
        m_variationComputed[probe] = !values.empty();
    }
    *series = &m_variation[probe];
    return true;
}

bool CData::GetRate(int probe, const std::vector<float>** series) {
    if (!(GetProbeCapabilities(probe) & kCapRate)) {
        *series = &EmptyValues();
        return false;
    }
    if (!m_rateComputed[probe]) {
        const std::vector<float>& values = GetValues(probe, true);
        if (!values.empty()) {
            if (probe == kAbsoluteRainfall) {
                // The rate of absolute rainfall is the rain intensity, from the
                // relative rainfall of the same records.
                const std::vector<float>& rain = GetValues(kRelativeRainfall, true);
                if (LinedUp(probe, kRelativeRainfall))
                    RainIntensity(rain, TimesOf(probe), m_rate[probe]);
                else
                    m_rate[probe].assign(values.size(), kNoValue);
            } else {
                ChangeSeries(values, TimesOf(probe), kHour, kRateMin, kRateMax, m_rate[probe]);
            }
            m_rateComputed[probe] = true;
        }
    }
    *series = &m_rate[probe];
    return true;
}

void CData::ConvertUnits(uint32_t newFlags) {
    for (int p = 0; p < kProbeCount; ++p) {
        if (!m_values[p].empty())
            ConvertSeries(p, m_units, newFlags, m_values[p].data(), m_values[p].size());
        // Variation and rate series already computed are in the old units, and
        // a change per hour does not convert like the value itself (no +32 for
        // a temperature change): they are dropped and recomputed on next use.
        m_variation[p].clear();
        m_rate[p].clear();
        m_variationComputed[p] = false;
        m_rateComputed[p] = false;
    }
    m_units = newFlags;
}

void CData::SetPressureThresholds(const float thresholds[4]) {
    std::copy(thresholds, thresholds + 4, m_thresholds);
}

void CData::SetCalibration(const ProbeCalibration table[kProbeCount]) {
    std::copy(table, table + kProbeCount, m_calibration);
}

bool CData::LinedUp(int a, int b) const {
    return m_timeBase[a] == m_timeBase[b] && m_values[a].size() == m_values[b].size();
}

// The units the dew point, humidex, wind chill and cloud base formulas are
// written for: °C, km/h and metres, the buffer's other units unchanged.
uint32_t CData::FormulaUnits() const {
    return (m_units & ~uint32_t{kUnitTemperature | kUnitSpeed | kUnitAltitude}) | kMetre;
}

// A copy of a probe's values in the formulas' units.
std::vector<float> CData::FormulaInput(int probe) {
    std::vector<float> values = GetValues(probe, true);
    ConvertSeries(probe, m_units, FormulaUnits(), values.data(), values.size());
    return values;
}

// A result of the formulas brought back into the buffer's units.
void CData::FromFormulaUnits(int probe, std::vector<float>& values) const {
    ConvertSeries(probe, FormulaUnits(), m_units, values.data(), values.size());
}

// The formulas work in °C, km/h and metres: in other units their inputs are
// converted first and their results back (fed degrees Fahrenheit, the
// humidex of a 59 F day came out at 139 F). The limits of the weather icon and
// forecast follow the buffer's units instead.
bool CData::Derive(int probe, std::vector<float>& out, int& base) {
    switch (probe) {
        case kAbsolutePressure:
        case kRelativePressure: {
            const int from = probe == kAbsolutePressure ? kRelativePressure : kAbsolutePressure;
            const std::vector<float>& in = GetValues(from, true);
            const double f = PressureFactor(m_altitude);
            // Beyond about 44 km the factor has no value.
            if (in.empty() || !(f > 0))
                return false;
            out.resize(in.size());
            for (size_t i = 0; i < in.size(); ++i) {
                if (IsMissing(in[i]))
                    out[i] = kNoValue;
                else
                    out[i] = Result(probe == kAbsolutePressure ? in[i] * f : in[i] / f);
            }
            base = m_timeBase[from];
            return true;
        }

        case kRelativeRainfall: {
            const std::vector<float>& total = GetValues(kAbsoluteRainfall, true);
            if (total.empty())
                return false;
            // A gap in the total counts as no rain; a drop (a counter reset) is
            // kept as the negative difference it is.
            out.assign(total.size(), 0.0f);
            for (size_t i = 1; i < total.size(); ++i) {
                if (!IsMissing(total[i]) && !IsMissing(total[i - 1]))
                    out[i] = Result(double(total[i]) - double(total[i - 1]));
            }
            base = m_timeBase[kAbsoluteRainfall];
            return true;
        }

        case kDewPoint:
        case kHeatIndex: {
            const std::vector<float> t = FormulaInput(kOutdoorTemperature);
            const std::vector<float>& rh = GetValues(kOutdoorHumidity, true);
            if (t.empty() || rh.empty() || !LinedUp(kOutdoorTemperature, kOutdoorHumidity))
                return false;
            if (probe == kDewPoint) {
                Combine(t, rh, out, DewPoint);
            } else {
                const bool restricted = m_humidexRestricted != 0;
                Combine(t, rh, out, [restricted](double temp, double humidity) {
                    const double td = DewPoint(temp, humidity);
                    if (std::isnan(td))
                        return kNaN;
                    if (restricted && temp < 25)
                        return temp;
                    const double e = 6.11 * std::exp(5417.753 * (0.0036608 - 1.0 / (td + 273.16)));
                    return std::max(temp, temp + 0.5555 * (e - 10.0));
                });
            }
            FromFormulaUnits(probe, out);
            base = m_timeBase[kOutdoorTemperature];
            return true;
        }

        case kWindChill: {
            const std::vector<float> t = FormulaInput(kOutdoorTemperature);
            const std::vector<float> wind = FormulaInput(kWindSpeed);
            if (t.empty() || wind.empty() || !LinedUp(kOutdoorTemperature, kWindSpeed))
                return false;
            const bool restricted = m_windChillRestricted != 0;
            Combine(t, wind, out, [restricted](double temp, double speed) {
                const double v = speed / 3.6;  // m/s
                if (restricted && (temp > 5 || v < 1.39))
                    return temp;
                const double v16 = std::pow(v, 0.16);
                const double w = 13.13 + 0.62 * temp - 13.95 * v16 + 0.486 * temp * v16;
                return std::min(temp, w);
            });
            FromFormulaUnits(probe, out);
            base = m_timeBase[kOutdoorTemperature];
            return true;
        }

        case kSolarRadiation: return DeriveSolarEstimate(out, base);

        case kCloudBase: {
            const std::vector<float> t = FormulaInput(kOutdoorTemperature);
            const std::vector<float> td = FormulaInput(kDewPoint);
            if (t.empty() || td.empty() || !LinedUp(kOutdoorTemperature, kDewPoint))
                return false;
            Combine(t, td, out, [](double temp, double dew) { return (temp - dew) * 154.0; });
            FromFormulaUnits(probe, out);
            base = m_timeBase[kOutdoorTemperature];
            return true;
        }

        case kRainfall1h:
        case kRainfall24h: {
            const std::vector<float>& rain = GetValues(kRelativeRainfall, true);
            const std::vector<uint32_t>& times = TimesOf(kRelativeRainfall);
            if (rain.empty() || times.size() != rain.size())
                return false;
            WindowSum(rain, times, probe == kRainfall1h ? kHour : kDay, out);
            base = m_timeBase[kRelativeRainfall];
            return true;
        }

        case kWindSpeed10: {
            const std::vector<float>& wind = GetValues(kWindSpeed, true);
            const std::vector<uint32_t>& times = TimesOf(kWindSpeed);
            if (wind.empty() || times.size() != wind.size())
                return false;
            WindowMean(wind, times, kTenMinutes, out);
            base = m_timeBase[kWindSpeed];
            return true;
        }

        case kWeatherIcon: return DeriveWeatherIcon(out, base);
        case kWeatherForecast: return DeriveWeatherForecast(out, base);
        default: return false;
    }
}

bool CData::DeriveSolarEstimate(std::vector<float>& out, int& base) {
    const SolarEstimate& s = m_solarEstimate;
    if (!s.on || !IsProbe(s.referenceProbe) || !IsProbe(s.measuringProbe) ||
        s.differenceAtFull == s.differenceAtZero)
        return false;
    const std::vector<float>& reference = GetValues(s.referenceProbe, true);
    const std::vector<float>& measuring = GetValues(s.measuringProbe, true);
    if (reference.empty() || measuring.empty() || !LinedUp(s.referenceProbe, s.measuringProbe))
        return false;
    const std::vector<uint32_t>& times = TimesOf(s.measuringProbe);
    if (times.size() != measuring.size())
        return false;

    const double full = s.fullRadiation;
    const double dMax = s.differenceAtFull;
    const double dMin = s.differenceAtZero;
    const double k = full / (dMax - dMin);
    out.resize(measuring.size());
    for (size_t i = 0; i < measuring.size(); ++i) {
        if (times[i] < s.startTime || IsMissing(measuring[i]) || IsMissing(reference[i])) {
            out[i] = kNoValue;
            continue;
        }
        const double d = double(measuring[i]) - double(reference[i]);
        if (d <= dMin)
            out[i] = 0;
        else if (d >= dMax)
            out[i] = Result(full);
        else
            out[i] = Result((d - dMin) * k);
    }
    base = m_timeBase[s.measuringProbe];
    return true;
}

bool CData::DeriveWeatherIcon(std::vector<float>& out, int& base) {
    const std::vector<float>& p = GetValues(kRelativePressure, true);
    const std::vector<float>& rain = GetValues(kRelativeRainfall, true);
    const std::vector<float>& t = GetValues(kOutdoorTemperature, true);
    const std::vector<float>& rh = GetValues(kOutdoorHumidity, true);
    const std::vector<float>& td = GetValues(kDewPoint, true);
    const std::vector<float>& wind = GetValues(kWindSpeed, true);
    const std::vector<float>& solar = GetValues(kSolarRadiation, true);
    if (p.empty() || t.empty() || rh.empty() || td.empty())
        return false;
    if (!LinedUp(kRelativePressure, kOutdoorTemperature) ||
        !LinedUp(kRelativePressure, kOutdoorHumidity) || !LinedUp(kRelativePressure, kDewPoint))
        return false;
    const bool hasRain = !rain.empty();
    const bool hasWind = !wind.empty();
    const bool hasSolar = !solar.empty();
    if ((hasRain && !LinedUp(kRelativePressure, kRelativeRainfall)) ||
        (hasWind && !LinedUp(kRelativePressure, kWindSpeed)) ||
        (hasSolar && !LinedUp(kRelativePressure, kSolarRadiation)))
        return false;
    const std::vector<uint32_t>& times = TimesOf(kRelativePressure);
    if (hasRain && times.size() != p.size())
        return false;

    const WeatherThresholds th = ThresholdsFor(m_units, m_thresholds);
    out.resize(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        const float pressure = p[i];
        const float temp = t[i];
        const float humidity = rh[i];
        float code;
        if (IsMissing(pressure) || IsMissing(temp) || IsMissing(humidity)) {
            code = kUnknownWeather;
        } else if (!hasRain || rain[i] != 0) {
            // Raining, or no way to tell.
            if (temp <= th.freezing) {
                code = pressure > th.unsettled && humidity < kHumidHumidity ? 3 : 7;
            } else if (hasRain) {
                const float r = rain[i];
                const bool known = !IsMissing(r);
                double intensity = 0;
                if (i > 0 && known) {
                    const int64_t d = Span(times[i], times[i - 1]);
                    if (d > 0)
                        intensity = 3600.0 * double(r) / double(d);
                }
                if (known && r > 0 && intensity < th.heavyRain)
                    code = 4;
                else if (intensity >= th.heavyRain)
                    code = 5;
                else
                    code = 3;
            } else {
                code = pressure > th.unsettled ? 3 : pressure > th.stormy ? 4 : 5;
            }
        } else {
            // Dry.
            if (hasSolar && !IsMissing(solar[i]) && solar[i] > m_solarThreshold)
                code = 0;
            else if (hasWind && !IsMissing(wind[i]) && !IsMissing(td[i]) && wind[i] < th.calmWind &&
                     td[i] > temp - th.fogSpread)
                code = 6;
            else
                code = pressure > th.fair ? 0 : pressure > th.changeable ? 2 : 3;
        }
        out[i] = code;
    }
    base = m_timeBase[kRelativePressure];
    return true;
}

bool CData::DeriveWeatherForecast(std::vector<float>& out, int& base) {
    const std::vector<float>& p = GetValues(kRelativePressure, true);
    const std::vector<float>& t = GetValues(kOutdoorTemperature, true);
    const std::vector<float>& rh = GetValues(kOutdoorHumidity, true);
    if (p.empty() || t.empty() || rh.empty() || !LinedUp(kRelativePressure, kOutdoorTemperature) ||
        !LinedUp(kRelativePressure, kOutdoorHumidity))
        return false;
    const std::vector<float>* dp = nullptr;
    const std::vector<float>* dt = nullptr;
    const std::vector<float>* drh = nullptr;
    GetVariation(kRelativePressure, &dp);
    GetVariation(kOutdoorTemperature, &dt);
    GetVariation(kOutdoorHumidity, &drh);

    // Each quantity is carried forward over the horizon at its variation per
    // hour (the variation is a three-hour change expressed per hour).
    const double horizon = m_forecastHorizon;
    auto project = [horizon](float v, float dv) { return v + horizon * dv / 3.0; };
    const WeatherThresholds th = ThresholdsFor(m_units, m_thresholds);
    out.resize(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const float temp = t[i], tempChange = At(*dt, i);
        float code;
        if (IsMissing(temp) || IsMissing(tempChange)) {
            code = kUnknownWeather;
        } else if (project(temp, tempChange) < th.freezing) {
            const float humidity = rh[i], humidityChange = At(*drh, i);
            if (IsMissing(humidity) || IsMissing(humidityChange))
                code = kUnknownWeather;
            else
                code = project(humidity, humidityChange) > kHumidHumidity ? 7 : 3;
        } else {
            const float pressure = p[i], pressureChange = At(*dp, i);
            if (IsMissing(pressure) || IsMissing(pressureChange)) {
                code = kUnknownWeather;
            } else {
                const double pp = project(pressure, pressureChange);
                code = pp > th.fair         ? 0
                       : pp > th.changeable ? 2
                       : pp > th.unsettled  ? 3
                       : pp > th.stormy     ? 4
                                            : 5;
            }
        }
        out[i] = code;
    }
    base = m_timeBase[kRelativePressure];
    return true;
}
