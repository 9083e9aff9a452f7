#include "Aggregator.h"

#include <algorithm>
#include <cmath>

namespace push {

namespace {

int16_t Scaled16(const std::optional<double>& value, double scale) {
    if (!value)
        return wdat::kNoData16;
    const double v = std::round(*value * scale);
    return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
}

uint8_t Byte(const std::optional<double>& value, double offset) {
    if (!value)
        return wdat::kNoSensor;
    return static_cast<uint8_t>(std::clamp(std::round(*value + offset), 0.0, 254.0));
}

// Sizes of a reset counter's new value still counted as rain: a reset in
// the middle of a shower keeps what fell since.
int64_t SmallCounter(RainUnit unit) {
    return unit == RainUnit::kHundredthInch ? 20 : 50;  // 0.2 in, 5 mm
}

const char* UnitName(RainUnit unit) {
    return unit == RainUnit::kHundredthInch ? "hundredths of an inch" : "tenths of a millimetre";
}

}  // namespace

int CompassPoint(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360.0;
    return static_cast<int>(std::floor((d + 11.25) / 22.5)) % 16;
}

CAggregator::CAggregator(AggregatorSettings settings, std::function<void(const std::string&)> log)
    : m_settings(settings), m_log(std::move(log)) {
    if (m_settings.intervalMinutes < 1)
        m_settings.intervalMinutes = 1;
    if (m_settings.gapIntervals < 1)
        m_settings.gapIntervals = 1;
}

int64_t CAggregator::IntervalEnd(int64_t second) const {
    const int64_t minute = second >= 0 ? second / 60 : (second - 59) / 60;
    const int64_t length = m_settings.intervalMinutes;
    const int64_t start =
        minute >= 0 ? minute / length * length : (minute - length + 1) / length * length;
    return start + length;
}

std::optional<int64_t> CAggregator::OpenInterval() const {
    return m_open ? std::optional<int64_t>(m_open->end) : std::nullopt;
}

uint16_t CAggregator::Collector() const {
    return m_unit == RainUnit::kHundredthInch ? wdat::kCollector0_254mm : wdat::kCollector0_1mm;
}

int64_t CAggregator::RainOf(const Reading& r, int64_t second, double* computedRate) {
    std::optional<int64_t> counter;
    if (m_settings.piezoRain)
        counter = r.piezoYearlyRain;
    else
        counter = r.totalRain ? r.totalRain : r.yearlyRain;
    if (!counter)
        return 0;
    if (m_counter && r.rainUnit != m_unit) {
        m_log("The rain counter's unit changed: it is taken as a new base");
        m_counter.reset();
    }
    m_unit = r.rainUnit;
    const int64_t gap =
        static_cast<int64_t>(m_settings.gapIntervals) * m_settings.intervalMinutes * 60;
    int64_t rain = 0;
    if (!m_counter) {
        // The first counter gives the base only.
    } else if (second - m_counterSecond > gap) {
        m_log("No rain counter for " + std::to_string((second - m_counterSecond) / 60) +
              " minutes: the counter is taken as a new base and no rain is recorded for the gap");
    } else if (*counter < *m_counter) {
        if (*counter <= SmallCounter(m_unit)) {
            rain = *counter;
            m_log("The rain counter went down from " + std::to_string(*m_counter) + " to " +
                  std::to_string(*counter) + " " + UnitName(m_unit) +
                  " (a reset): counting on from zero");
        } else {
            m_log("The rain counter went down from " + std::to_string(*m_counter) + " to " +
                  std::to_string(*counter) + " " + UnitName(m_unit) +
                  ": it is taken as a new base, no rain recorded");
        }
    } else {
        rain = *counter - *m_counter;
        const int64_t seconds = second - m_counterSecond;
        if (rain > 0 && seconds > 0)
            *computedRate = static_cast<double>(rain) * 3600.0 / static_cast<double>(seconds);
    }
    m_counter = counter;
    m_counterSecond = second;
    return rain;
}

bool CAggregator::Add(const Reading& r, int64_t second,
                      std::optional<wdat::DownloadedRecord>* closed) {
    const int64_t end = IntervalEnd(second);
    if (end <= m_closedUntil || (m_open && end < m_open->end))
        return false;
    if (m_open && m_open->end != end)
        *closed = Flush();
    if (!m_open) {
        m_open.emplace();
        m_open->end = end;
    }
    Interval& i = *m_open;
    i.outsideTemp.Add(r.outsideTemp);
    if (r.outsideTemp) {
        i.highTemp = std::max(i.highTemp.value_or(*r.outsideTemp), *r.outsideTemp);
        i.lowTemp = std::min(i.lowTemp.value_or(*r.outsideTemp), *r.outsideTemp);
    }
    i.outsideHumidity.Add(r.outsideHumidity);
    i.insideTemp.Add(r.insideTemp);
    i.insideHumidity.Add(r.insideHumidity);
    i.barometer.Add(r.barometer ? r.barometer : r.stationBarometer);
    i.wind.Add(r.windSpeed);
    if (r.windSpeed && r.windDirection && *r.windSpeed > 0)
        ++i.directions[static_cast<size_t>(CompassPoint(*r.windDirection))];
    const std::optional<double> gust = r.windGust ? r.windGust : r.windSpeed;
    if (gust && (!i.highGust || *gust > *i.highGust)) {
        i.highGust = gust;
        i.highGustDirection = r.gustDirection ? r.gustDirection : r.windDirection;
    }
    i.solar.Add(r.solar);
    if (r.solar)
        i.highSolar = std::max(i.highSolar.value_or(*r.solar), *r.solar);
    i.uv.Add(r.uv);
    if (r.uv)
        i.highUv = std::max(i.highUv.value_or(*r.uv), *r.uv);
    double computedRate = 0;
    i.rainTicks += RainOf(r, second, &computedRate);
    const std::optional<double> rate = m_settings.piezoRain ? r.piezoRainRate : r.rainRate;
    i.highRainRate = std::max(i.highRainRate, rate ? *rate : computedRate);
    for (size_t n = 0; n < 8; ++n) {
        i.extraTemps[n].Add(r.extraTemps[n]);
        i.extraHumidities[n].Add(r.extraHumidities[n]);
        i.leafWetness[n].Add(r.leafWetness[n]);
    }
    for (size_t n = 0; n < 6; ++n) {
        i.soilTemps[n].Add(r.soilTemps[n]);
        i.soilMoistures[n].Add(r.soilMoistures[n]);
    }
    return true;
}

wdat::DownloadedRecord CAggregator::Record(const Interval& i) const {
    wdat::ArchiveRecord a;
    a.interval = static_cast<uint8_t>(std::min(m_settings.intervalMinutes, 255));
    a.outsideTemp = Scaled16(i.outsideTemp.Value(), 10);
    a.highOutsideTemp = Scaled16(i.highTemp, 10);
    a.lowOutsideTemp = Scaled16(i.lowTemp, 10);
    a.insideTemp = Scaled16(i.insideTemp.Value(), 10);
    a.barometer = Scaled16(i.barometer.Value(), 1000);
    a.outsideHumidity = Scaled16(i.outsideHumidity.Value(), 10);
    a.insideHumidity = Scaled16(i.insideHumidity.Value(), 10);
    a.rain = wdat::RainField(
        Collector(), static_cast<int>(std::clamp<int64_t>(i.rainTicks, 0, wdat::kRainClicksMask)));
    a.highRainRate = Scaled16(i.highRainRate, 1);
    a.averageWind = Scaled16(i.wind.Value(), 10);
    a.highWind = Scaled16(i.highGust, 10);
    const auto prevailing = std::max_element(i.directions.begin(), i.directions.end());
    a.windDirection =
        *prevailing > 0 ? static_cast<uint8_t>(prevailing - i.directions.begin()) : wdat::kCalm;
    a.highWindDirection = i.highGust && *i.highGust > 0 && i.highGustDirection
                              ? static_cast<uint8_t>(CompassPoint(*i.highGustDirection))
                              : wdat::kCalm;
    a.windSamples = static_cast<int16_t>(std::min(i.wind.count, 32767));
    a.solar = Scaled16(i.solar.Value(), 1);
    a.highSolar = Scaled16(i.highSolar, 1);
    a.uv = i.uv.count > 0 ? Byte(*i.uv.Value() * 10, 0) : wdat::kNoSensor;
    a.highUv = i.highUv ? Byte(*i.highUv * 10, 0) : wdat::kNoSensor;
    for (size_t n = 0; n < a.extraTemps.size(); ++n) {
        a.extraTemps[n] = Byte(i.extraTemps[n].Value(), wdat::kTemperatureByteOffset);
        a.extraHumidities[n] = Byte(i.extraHumidities[n].Value(), 0);
    }
    for (size_t n = 0; n < a.soilTemps.size(); ++n) {
        a.soilTemps[n] = Byte(i.soilTemps[n].Value(), wdat::kTemperatureByteOffset);
        a.soilMoistures[n] = Byte(i.soilMoistures[n].Value(), 0);
    }
    // Leaf wetness is kept on the 0..15 scale of the archive.
    for (size_t n = 0; n < a.leafWetness.size(); ++n) {
        const std::optional<double> percent = i.leafWetness[n].Value();
        a.leafWetness[n] =
            percent ? Byte(std::clamp(*percent, 0.0, 100.0) * 15.0 / 100.0, 0) : wdat::kNoSensor;
    }
    return {i.end, a};
}

std::optional<wdat::DownloadedRecord> CAggregator::CloseBefore(int64_t second) {
    if (!m_open || m_open->end * 60 > second)
        return std::nullopt;
    return Flush();
}

std::optional<wdat::DownloadedRecord> CAggregator::Flush() {
    if (!m_open)
        return std::nullopt;
    wdat::DownloadedRecord record = Record(*m_open);
    m_closedUntil = m_open->end;
    m_open.reset();
    return record;
}

}  // namespace push
