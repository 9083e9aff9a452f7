// Readings into archive records: the readings of one archive interval make
// one record (means of temperatures, humidities, pressure and sunshine; wind
// as mean speed, prevailing direction and the highest gust with its
// direction; the interval's rain from a monotonic counter and its highest
// rate; the extra sensors). Times are seconds of the station's wall clock
// (see wdat::CArchiveFolder); an interval is [end - interval, end) and its
// record is stamped with its end.
//
// Rain comes from the counter that never goes down by itself (the total,
// else the yearly sum; the piezo gauge's yearly sum when the owner chose
// it). The first counter after a start gives no rain; a counter that goes
// down was reset (yearly reset, battery change, reboot) and counts from zero
// only when the new value is small; after a gap of more than `gapIntervals`
// intervals the counter is taken again as a new base, so no rain is made up
// for a time nobody saw. Not thread-safe: the receiver holds its lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PushFields.h"
#include "WdatFolder.h"

namespace push {

struct AggregatorSettings {
    int intervalMinutes = 5;
    bool piezoRain = false;  // rain from the piezo gauge instead of the tipping bucket
    int gapIntervals = 3;
};

// What an open interval has gathered so far: means, extremes, wind
// directions and rain.
struct IntervalMean {
    double sum = 0;
    int count = 0;
    void Add(const std::optional<double>& v) {
        if (v) {
            sum += *v;
            ++count;
        }
    }
    std::optional<double> Value() const {
        return count > 0 ? std::optional<double>(sum / count) : std::nullopt;
    }
};
struct IntervalSums {
    int64_t end = 0;
    IntervalMean outsideTemp, outsideHumidity, insideTemp, insideHumidity, barometer;
    std::optional<double> highTemp, lowTemp;
    IntervalMean wind, solar, uv;
    std::optional<double> highSolar, highUv;
    std::array<int, 16> directions{};
    std::optional<double> highGust;
    std::optional<double> highGustDirection;
    int64_t rainTicks = 0;
    double highRainRate = 0;
    std::array<IntervalMean, 8> extraTemps, extraHumidities, leafWetness;
    std::array<IntervalMean, 6> soilTemps, soilMoistures;
};

class CAggregator {
  public:
    // `log` receives the lines worth a log entry (resets, gaps).
    CAggregator(AggregatorSettings settings, std::function<void(const std::string&)> log);

    // Readings of intervals ending at or before `minute` are late: the
    // archive already holds them.
    void SetClosedUntil(int64_t minute) { m_closedUntil = minute; }
    int64_t ClosedUntil() const { return m_closedUntil; }

    // The minute the interval holding second `second` ends at.
    int64_t IntervalEnd(int64_t second) const;

    // Adds a reading taken at `second`. A reading of a later interval first
    // closes the open one, whose record goes to `closed`. False (and nothing
    // changes) when the reading belongs to an interval already closed.
    bool Add(const Reading& reading, int64_t second, std::optional<wdat::DownloadedRecord>* closed);

    // Closes the open interval when it ends at or before second `second`:
    // its record, or nothing.
    std::optional<wdat::DownloadedRecord> CloseBefore(int64_t second);
    // Closes the open interval whatever its end (the program stops).
    std::optional<wdat::DownloadedRecord> Flush();

    // The end minute of the open interval; nothing when none is open.
    std::optional<int64_t> OpenInterval() const;
    // The collector type of the records' rain field.
    uint16_t Collector() const;

  private:
    using Mean = IntervalMean;
    using Interval = IntervalSums;

    // The counter increase the reading brings; updates the rate too.
    int64_t RainOf(const Reading& reading, int64_t second, double* computedRate);
    wdat::DownloadedRecord Record(const Interval& interval) const;

    AggregatorSettings m_settings;
    std::function<void(const std::string&)> m_log;
    int64_t m_closedUntil = INT64_MIN;
    std::optional<Interval> m_open;
    // The rain counter as last seen.
    std::optional<int64_t> m_counter;
    int64_t m_counterSecond = 0;
    RainUnit m_unit = RainUnit::kHundredthInch;
};

// The compass point (0..15) of a direction in degrees.
int CompassPoint(double degrees);

}  // namespace push
