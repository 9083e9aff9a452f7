// A synthetic weather station: writes WDAT5 monthly archives (the files a
// WeatherLink console download produces) either from hand-made records or
// from a small deterministic weather model. Tests use it to build fixtures
// with chosen raw values, benchmarks and the demo to get months of plausible
// data without a station.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "WdatWriter.h"

namespace nbsynth {

// The archive file's format and writer are shared with the console reader.
using wdat::ArchiveRecord;
using wdat::EncodeArchiveRecord;
using wdat::IsRainCollector;
using wdat::kArchiveRecordType;
using wdat::kCalm;
using wdat::kCollector0_1mm;
using wdat::kCollector0_254mm;
using wdat::kCollector0_2mm;
using wdat::kCollector1mm;
using wdat::kCollector2_54mm;
using wdat::kDayIndexEntrySize;
using wdat::kDayIndexOffset;
using wdat::kFirstSummaryType;
using wdat::kHeaderSize;
using wdat::kMaxDay;
using wdat::kNoData16;
using wdat::kNoSensor;
using wdat::kRainClicksMask;
using wdat::kRainCollectorMask;
using wdat::kRecordSize;
using wdat::kSecondSummaryType;
using wdat::kTemperatureByteOffset;
using wdat::MillimetresPerClick;
using wdat::MonthArchive;
using wdat::MonthFileName;
using wdat::RainCollector;
using wdat::RainField;

// Calendar helpers (proleptic Gregorian).
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Archive intervals the model produces: 1, 5, 10 and 30 minutes.
bool IsSupportedInterval(int minutes);

struct StationOptions {
    int intervalMinutes = 5;
    uint64_t seed = 1;
    uint16_t rainCollector = kCollector0_254mm;
};

// The station clock's time as minutes since 1970-01-01 00:00 on that clock.
// A record is stamped with the minute its interval closes, so the last record
// of a day (time of day 1440) closes at the next day's minute 0.
int64_t StationMinute(int year, int month, int day, int minutes);

// The calendar date and minute of the day (0..1439) of a station minute.
struct StationDate {
    int year = 0, month = 0, day = 0, minutes = 0;
};
StationDate DateOfStationMinute(int64_t minute);

class MonthRecords;

// The weather at one moment of the station clock, as a console's sensors
// read it between archive records.
struct CurrentWeather {
    double temperature = 0;           // °C
    double humidity = 0;              // %
    double pressure = 0;              // hPa, at sea level
    double wind = 0;                  // mph, the average of the last minutes
    double direction = 0;             // degrees
    double rainRate = 0;              // mm/h
    double cloud = 0;                 // 0 clear .. 1 overcast
    double solar = 0;                 // W/m²
    double uv = 0;                    // index
    double insideTemp = 0;            // °C
    double insideHumidity = 0;        // %
    double sunrise = 6, sunset = 18;  // hours of the station clock; equal: no sunrise
};

// A deterministic weather model of a mid-latitude northern station: seasonal
// and diurnal temperature cycles, humidity following the temperature inversely,
// pressure drifting over days, wind with gusts and a wandering direction,
// showers, and sunshine (solar radiation, UV, evapotranspiration) in daytime
// only. Sensors present: outside and inside temperature and humidity,
// barometer, rain, wind, solar, UV, extra temperature and humidity 1, soil
// temperature and moisture 1, leaf wetness 1; all others are absent.
//
// Every value is a function of the seed and the station clock's date and time,
// so a month comes out the same whichever run produced it. The station clock
// keeps one offset all year (no daylight-saving change): every day has
// 1440 / interval records, stamped interval, 2 × interval, ..., 1440.
class WeatherModel {
  public:
    // Throws std::invalid_argument for an unsupported interval or an unknown
    // rain collector type.
    explicit WeatherModel(const StationOptions& options);

    // The archive of one month (1..12); every day of the month has data.
    // Throws std::invalid_argument for a month outside 1..12.
    MonthArchive GenerateMonth(int year, int month) const;

    // The records of one month, to be taken one at a time as a station's
    // logger writes them; GenerateMonth is these records all taken. Throws
    // std::invalid_argument for a month outside 1..12.
    MonthRecords Records(int year, int month) const;

    // The weather at station minute `minute` (fractions allowed).
    CurrentWeather Current(double minute) const;

  private:
    StationOptions m_options;
};

// The records of one month in file order, made one at a time. Rain and
// evapotranspiration count from the month's first record, so a record
// depends on the month's earlier ones: taking them one by one gives the same
// records as generating the whole month.
class MonthRecords {
  public:
    // True once the month's last record (its last day at 1440) was taken.
    bool Done() const;
    // The day of month and the station minute of the next record's close;
    // the close is INT64_MAX once the month is done.
    int Day() const { return m_day; }
    int64_t NextClose() const;
    // The next record. Throws std::out_of_range once the month is done.
    ArchiveRecord Next();

  private:
    friend class WeatherModel;
    MonthRecords(const StationOptions& options, int year, int month);

    StationOptions m_options;
    int m_year, m_month, m_days;
    int m_day = 1;
    int m_time;  // time of day of the next record
    double m_mmPerClick;
    double m_rain = 0.0;  // mm since the start of the month
    double m_et = 0.0;    // thousandths of an inch since the start of the month
};

// Writes `months` (>= 1) consecutive monthly archives starting at
// startYear-startMonth into `folder` (created when missing) and returns the
// paths written, in order. Throws std::invalid_argument for bad arguments
// (years outside 1000..9999 included) and std::runtime_error when a file
// cannot be written.
std::vector<std::string> GenerateMonths(const StationOptions& options, int startYear,
                                        int startMonth, int months, const std::string& folder);

}  // namespace nbsynth
