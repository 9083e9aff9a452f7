// A minimal reading of WDAT5 bytes by offset, written apart from the archive
// writer so that the tests check its output against the layout and not
// against itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"

namespace archive_bytes {

using Bytes = std::vector<uint8_t>;

inline uint8_t U8(const Bytes& b, size_t at) {
    return b.at(at);
}
inline uint16_t U16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline int16_t I16(const Bytes& b, size_t at) {
    return static_cast<int16_t>(U16(b, at));
}
inline uint32_t U32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
           static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

inline Bytes ReadBytes(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    return Bytes(text.begin(), text.end());
}

struct DayEntry {
    int16_t count;
    uint32_t start;
};

inline DayEntry Entry(const Bytes& b, int day) {
    const size_t at = 20 + 6 * static_cast<size_t>(day);
    return {I16(b, at), U32(b, at + 2)};
}

inline size_t RecordOffset(uint32_t number) {
    return 212 + 88 * static_cast<size_t>(number);
}

// Byte offsets of the archive records of `day` (the records after its two
// summaries); empty for a day without data.
inline std::vector<size_t> ArchiveRecords(const Bytes& b, int day) {
    const DayEntry entry = Entry(b, day);
    std::vector<size_t> offsets;
    for (int i = 2; i < entry.count; ++i) {
        offsets.push_back(RecordOffset(entry.start + static_cast<uint32_t>(i)));
    }
    return offsets;
}

// The fields of one archive record the tests look at, in file units.
struct Reading {
    int type, interval, timeOfDay;
    int outsideTemp, highOutsideTemp, lowOutsideTemp, insideTemp, barometer;
    int outsideHumidity, insideHumidity;
    int rainClicks, rainCollector;
    int averageWind, highWind, windDirection;
    int solar, uv, et;
    uint8_t leafTemps[4], soilTemps[6], soilMoistures[6], leafWetness[4];
    uint8_t extraTemps[7], extraHumidities[7];
};

inline Reading Read(const Bytes& b, size_t at) {
    Reading r{};
    r.type = U8(b, at);
    r.interval = U8(b, at + 1);
    r.timeOfDay = I16(b, at + 4);
    r.outsideTemp = I16(b, at + 6);
    r.highOutsideTemp = I16(b, at + 8);
    r.lowOutsideTemp = I16(b, at + 10);
    r.insideTemp = I16(b, at + 12);
    r.barometer = I16(b, at + 14);
    r.outsideHumidity = I16(b, at + 16);
    r.insideHumidity = I16(b, at + 18);
    r.rainClicks = U16(b, at + 20) & 0x0FFF;
    r.rainCollector = U16(b, at + 20) & 0xF000;
    r.averageWind = I16(b, at + 24);
    r.highWind = I16(b, at + 26);
    r.windDirection = U8(b, at + 28);
    r.solar = I16(b, at + 32);
    r.uv = U8(b, at + 36);
    r.et = U8(b, at + 57);
    for (size_t i = 0; i < 4; ++i)
        r.leafTemps[i] = U8(b, at + 38 + i);
    for (size_t i = 0; i < 6; ++i)
        r.soilTemps[i] = U8(b, at + 58 + i);
    for (size_t i = 0; i < 6; ++i)
        r.soilMoistures[i] = U8(b, at + 64 + i);
    for (size_t i = 0; i < 4; ++i)
        r.leafWetness[i] = U8(b, at + 70 + i);
    for (size_t i = 0; i < 7; ++i)
        r.extraTemps[i] = U8(b, at + 74 + i);
    for (size_t i = 0; i < 7; ++i)
        r.extraHumidities[i] = U8(b, at + 81 + i);
    return r;
}

// Every archive record of the month's days with data, in file order.
inline std::vector<Reading> AllReadings(const Bytes& b) {
    std::vector<Reading> readings;
    for (int day = 1; day <= 31; ++day) {
        for (size_t at : ArchiveRecords(b, day)) {
            readings.push_back(Read(b, at));
        }
    }
    return readings;
}

// What is wrong with a whole archive file as a reader finds it: the header,
// the day index and the record types must agree with the file's length.
// Empty when nothing is.
inline std::string ArchiveFault(const Bytes& b) {
    if (b.size() < 212 || (b.size() - 212) % 88 != 0) {
        return "length " + std::to_string(b.size()) + " is not a header and whole records";
    }
    if (std::memcmp(b.data(), "WDAT5", 5) != 0) {
        return "no WDAT5 signature";
    }
    const uint32_t held = static_cast<uint32_t>((b.size() - 212) / 88);
    if (U32(b, 16) != held) {
        return "header counts " + std::to_string(U32(b, 16)) + " records, file holds " +
               std::to_string(held);
    }
    uint32_t next = 0;
    for (int day = 1; day <= 31; ++day) {
        const DayEntry e = Entry(b, day);
        if (e.count == 0) {
            continue;
        }
        if (e.start != next || e.count < 2 || e.start + e.count > held) {
            return "day " + std::to_string(day) + " index does not follow the records";
        }
        for (int i = 0; i < e.count; ++i) {
            const int expected = i == 0 ? 2 : i == 1 ? 3 : 1;
            if (U8(b, RecordOffset(e.start + i)) != expected) {
                return "day " + std::to_string(day) + " record " + std::to_string(i) +
                       " has type " + std::to_string(U8(b, RecordOffset(e.start + i)));
            }
        }
        next += static_cast<uint32_t>(e.count);
    }
    return next == held ? "" : "records after the last day";
}

}  // namespace archive_bytes
