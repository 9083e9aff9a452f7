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

namespace nbsynth {

// Sizes and offsets of the file.
constexpr size_t kHeaderSize = 212;
constexpr size_t kRecordSize = 88;
constexpr size_t kDayIndexOffset = 20;
constexpr size_t kDayIndexEntrySize = 6;
constexpr int kMaxDay = 31;

// Record types in byte 0 of a record.
constexpr uint8_t kArchiveRecordType = 1;
constexpr uint8_t kFirstSummaryType = 2;
constexpr uint8_t kSecondSummaryType = 3;

// "No reading" in a two-byte field and "no sensor" in a one-byte field.
constexpr int16_t kNoData16 = -32768;
constexpr uint8_t kNoSensor = 255;
// Wind direction code when the wind is calm.
constexpr uint8_t kCalm = 255;
// Offset of one-byte temperature fields: the byte holds °F + 90.
constexpr int kTemperatureByteOffset = 90;

// Rain collector types: the high four bits of the rain field.
enum RainCollector : uint16_t {
    kCollector2_54mm = 0x0000,  // 0.01 in per click
    kCollector0_254mm = 0x1000,
    kCollector0_2mm = 0x2000,
    kCollector1mm = 0x3000,
    kCollector0_1mm = 0x6000,
};
constexpr uint16_t kRainClicksMask = 0x0FFF;
constexpr uint16_t kRainCollectorMask = 0xF000;

// True for the five collector types above.
bool IsRainCollector(uint16_t type);
// Millimetres per click of a collector type; throws std::invalid_argument for
// any other value.
double MillimetresPerClick(uint16_t type);
// The rain field for `clicks` (0..4095) of a collector type.
uint16_t RainField(uint16_t collector, int clicks);

// One 88-byte archive record as raw field values, in file units: tenths of °F,
// thousandths of inHg, tenths of %, tenths of mph, W/m², tenths of UV index,
// one-byte temperatures as °F + 90. A default record is a record of a console
// without any sensor: every reading holds its "no data" value.
struct ArchiveRecord {
    uint8_t interval = 5;                 // 1: archive interval, minutes
    int16_t timeOfDay = 0;                // 4: minutes after midnight, end of the interval
    int16_t outsideTemp = kNoData16;      // 6
    int16_t highOutsideTemp = kNoData16;  // 8
    int16_t lowOutsideTemp = kNoData16;   // 10
    int16_t insideTemp = kNoData16;       // 12
    int16_t barometer = kNoData16;        // 14
    int16_t outsideHumidity = kNoData16;  // 16
    int16_t insideHumidity = kNoData16;   // 18
    uint16_t rain = kCollector0_254mm;    // 20: clicks | collector type
    int16_t highRainRate = 0;             // 22: clicks per hour
    int16_t averageWind = kNoData16;      // 24
    int16_t highWind = kNoData16;         // 26
    uint8_t windDirection = kCalm;        // 28: compass point 0..15
    uint8_t highWindDirection = kCalm;    // 29
    int16_t windSamples = 0;              // 30: wind readings taken in the interval
    int16_t solar = kNoData16;            // 32
    int16_t highSolar = kNoData16;        // 34
    uint8_t uv = kNoSensor;               // 36
    uint8_t highUv = kNoSensor;           // 37
    std::array<uint8_t, 4> leafTemps{kNoSensor, kNoSensor, kNoSensor, kNoSensor};  // 38..41
    // 42..55 hold seven further two-byte readings this station never has:
    // they are written as kNoData16.
    uint8_t forecast = 0;  // 56: the console's forecast code, not interpreted here
    uint8_t et = 0;        // 57: evapotranspiration, thousandths of an inch
    std::array<uint8_t, 6> soilTemps{kNoSensor, kNoSensor, kNoSensor,
                                     kNoSensor, kNoSensor, kNoSensor};  // 58..63
    std::array<uint8_t, 6> soilMoistures{kNoSensor, kNoSensor, kNoSensor,
                                         kNoSensor, kNoSensor, kNoSensor};  // 64..69, centibars
    std::array<uint8_t, 4> leafWetness{kNoSensor, kNoSensor, kNoSensor, kNoSensor};  // 70..73
    std::array<uint8_t, 7> extraTemps{kNoSensor, kNoSensor, kNoSensor, kNoSensor,
                                      kNoSensor, kNoSensor, kNoSensor};  // 74..80
    std::array<uint8_t, 7> extraHumidities{kNoSensor, kNoSensor, kNoSensor, kNoSensor,
                                           kNoSensor, kNoSensor, kNoSensor};  // 81..87, %
};

// The 88 bytes of an archive record; bytes 2 and 3 are zero.
std::array<uint8_t, kRecordSize> EncodeArchiveRecord(const ArchiveRecord& record);

// The content of one monthly archive file: for each day of the month (1..31)
// whether it has data and its archive records in file order. A day with data
// is written as two daily summary records followed by its archive records; a
// day without data has a zero index entry and no records. The summaries hold
// the record type, the minutes of data and the day's outside and inside
// temperature extremes and means; the other statistics a console keeps there
// are left zero (readers skip the summaries).
class MonthArchive {
  public:
    // Appends an archive record to `day` (1..31) and marks the day as having
    // data. Throws std::out_of_range for another day.
    void AddRecord(int day, const ArchiveRecord& record);
    // Marks `day` as having data even without archive records: it is written
    // with its two summaries only. Throws std::out_of_range for another day.
    void AddDay(int day);
    // Whether `day` has data and its archive records (empty for a day of
    // 0 or above 31).
    bool HasDay(int day) const;
    const std::vector<ArchiveRecord>& Records(int day) const;
    // Records of the whole file, summaries included.
    size_t TotalRecords() const;

    // The file's bytes. Throws std::length_error when a day holds more
    // records than its signed 16-bit count can say.
    std::vector<uint8_t> Serialize() const;
    // Writes the bytes to `path`, replacing the file. Throws
    // std::runtime_error naming the path when it cannot be written.
    void WriteFile(const std::string& path) const;

  private:
    struct Day {
        bool present = false;
        std::vector<ArchiveRecord> records;
    };
    std::array<Day, kMaxDay + 1> m_days;  // index 0 unused
};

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

// "YYYY-MM.wlk", the file name a monthly archive has.
std::string MonthFileName(int year, int month);

// Writes `months` (>= 1) consecutive monthly archives starting at
// startYear-startMonth into `folder` (created when missing) and returns the
// paths written, in order. Throws std::invalid_argument for bad arguments
// (years outside 1000..9999 included) and std::runtime_error when a file
// cannot be written.
std::vector<std::string> GenerateMonths(const StationOptions& options, int startYear,
                                        int startMonth, int months, const std::string& folder);

}  // namespace nbsynth
