// The monthly archive file: a 212-byte header with a day index, then 88-byte
// records. Each day with data starts with two daily summary records, followed
// by its archive records. The first byte of a record is its type. Integers
// are little-endian.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace wlk {

constexpr size_t kHeaderSize = 212;
constexpr size_t kRecordSize = 88;
constexpr size_t kDayIndexOffset = 20;
constexpr size_t kDayIndexEntrySize = 6;
constexpr int kDaysInIndex = 32;  // entry d for day d; entry 0 unused
constexpr int kSummaryRecords = 2;
constexpr char kSignature[] = "WDAT5";

// Record types: an archive record, and the two daily summaries (types 2 and
// 3) that open every day.
constexpr uint8_t kArchiveRecordType = 1;

// Fields of an archive record.
constexpr size_t kRecordType = 0;
constexpr size_t kTimeOfDay = 4;  // minutes after midnight
constexpr size_t kOutsideTemperature = 6;
constexpr size_t kInsideTemperature = 12;
constexpr size_t kBarometer = 14;
constexpr size_t kOutsideHumidity = 16;
constexpr size_t kInsideHumidity = 18;
constexpr size_t kRain = 20;
constexpr size_t kWindSpeed = 24;
constexpr size_t kWindGust = 26;
constexpr size_t kWindDirection = 28;
constexpr size_t kSolarRadiation = 32;
constexpr size_t kUvIndex = 36;
constexpr size_t kLeafTemperatures = 38;    // 4 bytes
constexpr size_t kEvapotranspiration = 57;  // thousandths of an inch
constexpr size_t kSoilTemperatures = 58;    // 6 bytes
constexpr size_t kSoilMoistures = 64;       // 6 bytes
constexpr size_t kLeafWetnesses = 70;       // 4 bytes
constexpr size_t kExtraTemperatures = 74;   // 7 bytes
constexpr size_t kExtraHumidities = 81;     // 7 bytes

// What the station writes in a field whose sensor is absent or whose reading failed.
constexpr int16_t kNoReading16 = -32768;
constexpr uint8_t kNoSensor8 = 255;
// Millimetres in a thousandth of an inch (the evapotranspiration's unit).
constexpr double kMillimetresPerMilliInch = 0.0254;
// One-byte temperatures are stored in °F plus this offset.
constexpr int kTemperatureOffset = 90;

inline int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline uint16_t ReadUint16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadUint32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One entry of the day index.
struct DayEntry {
    int records = 0;     // summaries included; 0 when the day has no data
    uint32_t first = 0;  // record number of the day's first record
};

// Entry `day` (1..31) of a header.
inline DayEntry ReadDayEntry(const uint8_t* header, int day) {
    const uint8_t* p = header + kDayIndexOffset + kDayIndexEntrySize * static_cast<size_t>(day);
    DayEntry e;
    e.records = ReadInt16(p);
    e.first = ReadUint16(p + 2);  // only the low 16 bits of the position are used
    return e;
}

// The record numbers [first, end) of a day, its summaries included: from the
// first record of its index entry for as many records as its count gives,
// but no further than where another day's records begin, nor than the
// `held` records of the file. A damaged count thus never gives a day the
// records of the days after it. A day whose first record is also the first
// record of an earlier day holds none, so that no record belongs to two
// days.
struct DaySpan {
    int64_t first = 0;
    int64_t end = 0;
};

inline DaySpan DayRecordSpan(const uint8_t* header, int day, int64_t held) {
    const DayEntry entry = ReadDayEntry(header, day);
    DaySpan span;
    span.first = entry.first;
    if (entry.records <= 0)
        return {span.first, span.first};
    span.end = std::min<int64_t>(span.first + entry.records, held);
    for (int other = 1; other < kDaysInIndex && span.end > span.first; ++other) {
        const DayEntry next = ReadDayEntry(header, other);
        if (other == day || next.records <= 0)
            continue;
        if (next.first > entry.first) {
            span.end = std::min<int64_t>(span.end, next.first);
        } else if (next.first == entry.first && other < day) {
            span.end = span.first;
        }
    }
    span.end = std::max(span.end, span.first);
    return span;
}

// Millimetres of rain per click of a rain collector type (the high 4 bits of
// the rain field); 0 for a type the station does not define.
inline float MillimetresPerClick(uint16_t rainField) {
    switch (rainField & 0xF000) {
        case 0x0000: return 2.54f;
        case 0x1000: return 0.254f;
        case 0x2000: return 0.2f;
        case 0x3000: return 1.0f;
        case 0x6000: return 0.1f;
        default: return 0.0f;
    }
}

}  // namespace wlk
