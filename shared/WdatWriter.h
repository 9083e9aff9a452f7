// Writing WDAT5 monthly archives (the files a WeatherLink console download
// produces): one 88-byte archive record from its raw field values, and a
// whole month file from its days. The synthetic station writes its fixtures
// with it and the console reader its downloads, so both write the same bytes
// for the same records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wdat {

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
    kCollector2_54mm = 0x0000,  // 0.1 in per click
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

    bool operator==(const ArchiveRecord&) const = default;
};

using RecordBytes = std::array<uint8_t, kRecordSize>;

// The 88 bytes of an archive record; bytes 2 and 3 are zero.
RecordBytes EncodeArchiveRecord(const ArchiveRecord& record);
// The field values of the 88 bytes at `bytes`: the inverse of
// EncodeArchiveRecord for the fields a record holds.
ArchiveRecord DecodeArchiveRecord(const uint8_t* bytes);

// The two daily summary records of a day made of `records`: the record type,
// the minutes of data and the day's outside and inside temperature extremes
// and means; the other statistics a console keeps there are left zero
// (readers skip the summaries).
std::pair<RecordBytes, RecordBytes> DaySummaries(const std::vector<ArchiveRecord>& records);

// One day of a monthly file as it is stored: its two summaries, then its
// archive records in file order.
struct StoredDay {
    RecordBytes firstSummary{};
    RecordBytes secondSummary{};
    std::vector<RecordBytes> records;
};
using StoredMonth = std::array<std::optional<StoredDay>, kMaxDay + 1>;  // index 0 unused

// The bytes of a monthly file: the header with the total and the day index,
// then the days with data in day order. Throws std::length_error when a day
// holds more records than its signed 16-bit count can say.
std::vector<uint8_t> SerializeMonth(const StoredMonth& days);

// The content of one monthly archive file: for each day of the month (1..31)
// whether it has data and its archive records in file order. A day with data
// is written as two daily summary records followed by its archive records; a
// day without data has a zero index entry and no records.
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

// "YYYY-MM.wlk", the file name a monthly archive has.
std::string MonthFileName(int year, int month);

}  // namespace wdat
