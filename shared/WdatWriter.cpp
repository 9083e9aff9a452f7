// Serialisation of monthly WDAT5 archives, field by field in little-endian
// order.
#include "WdatWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace wdat {

namespace {

// Identification as the console software writes it: "WDAT5.3", zeros, and
// two bytes 5 and 3 at the end.
constexpr uint8_t kIdentification[16] = {'W', 'D', 'A', 'T', '5', '.', '3', 0,
                                         0,   0,   0,   0,   0,   0,   5,   3};

class ByteWriter {
  public:
    explicit ByteWriter(uint8_t* at) : m_at(at) {}
    void U8(size_t offset, uint8_t value) { m_at[offset] = value; }
    void U16(size_t offset, uint16_t value) {
        m_at[offset] = static_cast<uint8_t>(value & 0xFF);
        m_at[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    void I16(size_t offset, int16_t value) { U16(offset, static_cast<uint16_t>(value)); }
    void U32(size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            m_at[offset + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
        }
    }
    template <size_t N>
    void Bytes(size_t offset, const std::array<uint8_t, N>& values) {
        std::copy(values.begin(), values.end(), m_at + offset);
    }

  private:
    uint8_t* m_at;
};

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int16_t ReadI16(const uint8_t* p) {
    return static_cast<int16_t>(ReadU16(p));
}
template <size_t N>
std::array<uint8_t, N> ReadBytes(const uint8_t* p) {
    std::array<uint8_t, N> values{};
    std::copy(p, p + N, values.begin());
    return values;
}

void CheckDay(int day) {
    if (day < 1 || day > kMaxDay) {
        throw std::out_of_range("day of month " + std::to_string(day) + " is not within 1..31");
    }
}

// Mean, high and low of one temperature over the day's records, skipping
// records without the reading; all "no data" when none has it.
struct DayTemperature {
    int16_t high = kNoData16, low = kNoData16, mean = kNoData16;
};

template <typename Field>
DayTemperature Summarise(const std::vector<ArchiveRecord>& records, Field field) {
    DayTemperature result;
    long sum = 0;
    long count = 0;
    for (const ArchiveRecord& record : records) {
        const int16_t value = field(record);
        if (value == kNoData16) {
            continue;
        }
        if (count == 0 || value > result.high) {
            result.high = value;
        }
        if (count == 0 || value < result.low) {
            result.low = value;
        }
        sum += value;
        ++count;
    }
    if (count > 0) {
        result.mean = static_cast<int16_t>(sum / count);
    }
    return result;
}

}  // namespace

bool IsRainCollector(uint16_t type) {
    switch (type) {
        case kCollector2_54mm:
        case kCollector0_254mm:
        case kCollector0_2mm:
        case kCollector1mm:
        case kCollector0_1mm: return true;
        default: return false;
    }
}

double MillimetresPerClick(uint16_t type) {
    switch (type) {
        case kCollector2_54mm: return 2.54;
        case kCollector0_254mm: return 0.254;
        case kCollector0_2mm: return 0.2;
        case kCollector1mm: return 1.0;
        case kCollector0_1mm: return 0.1;
        default: throw std::invalid_argument("unknown rain collector type " + std::to_string(type));
    }
}

uint16_t RainField(uint16_t collector, int clicks) {
    if (clicks < 0 || clicks > kRainClicksMask) {
        throw std::out_of_range("rain clicks " + std::to_string(clicks) +
                                " do not fit the 12 bits of the rain field");
    }
    return static_cast<uint16_t>((collector & kRainCollectorMask) | clicks);
}

RecordBytes EncodeArchiveRecord(const ArchiveRecord& record) {
    RecordBytes bytes{};
    ByteWriter out(bytes.data());
    out.U8(0, kArchiveRecordType);
    out.U8(1, record.interval);
    out.I16(4, record.timeOfDay);
    out.I16(6, record.outsideTemp);
    out.I16(8, record.highOutsideTemp);
    out.I16(10, record.lowOutsideTemp);
    out.I16(12, record.insideTemp);
    out.I16(14, record.barometer);
    out.I16(16, record.outsideHumidity);
    out.I16(18, record.insideHumidity);
    out.U16(20, record.rain);
    out.I16(22, record.highRainRate);
    out.I16(24, record.averageWind);
    out.I16(26, record.highWind);
    out.U8(28, record.windDirection);
    out.U8(29, record.highWindDirection);
    out.I16(30, record.windSamples);
    out.I16(32, record.solar);
    out.I16(34, record.highSolar);
    out.U8(36, record.uv);
    out.U8(37, record.highUv);
    out.Bytes(38, record.leafTemps);
    for (size_t offset = 42; offset < 56; offset += 2) {
        out.I16(offset, kNoData16);
    }
    out.U8(56, record.forecast);
    out.U8(57, record.et);
    out.Bytes(58, record.soilTemps);
    out.Bytes(64, record.soilMoistures);
    out.Bytes(70, record.leafWetness);
    out.Bytes(74, record.extraTemps);
    out.Bytes(81, record.extraHumidities);
    return bytes;
}

ArchiveRecord DecodeArchiveRecord(const uint8_t* bytes) {
    ArchiveRecord r;
    r.interval = bytes[1];
    r.timeOfDay = ReadI16(bytes + 4);
    r.outsideTemp = ReadI16(bytes + 6);
    r.highOutsideTemp = ReadI16(bytes + 8);
    r.lowOutsideTemp = ReadI16(bytes + 10);
    r.insideTemp = ReadI16(bytes + 12);
    r.barometer = ReadI16(bytes + 14);
    r.outsideHumidity = ReadI16(bytes + 16);
    r.insideHumidity = ReadI16(bytes + 18);
    r.rain = ReadU16(bytes + 20);
    r.highRainRate = ReadI16(bytes + 22);
    r.averageWind = ReadI16(bytes + 24);
    r.highWind = ReadI16(bytes + 26);
    r.windDirection = bytes[28];
    r.highWindDirection = bytes[29];
    r.windSamples = ReadI16(bytes + 30);
    r.solar = ReadI16(bytes + 32);
    r.highSolar = ReadI16(bytes + 34);
    r.uv = bytes[36];
    r.highUv = bytes[37];
    r.leafTemps = ReadBytes<4>(bytes + 38);
    r.forecast = bytes[56];
    r.et = bytes[57];
    r.soilTemps = ReadBytes<6>(bytes + 58);
    r.soilMoistures = ReadBytes<6>(bytes + 64);
    r.leafWetness = ReadBytes<4>(bytes + 70);
    r.extraTemps = ReadBytes<7>(bytes + 74);
    r.extraHumidities = ReadBytes<7>(bytes + 81);
    return r;
}

std::pair<RecordBytes, RecordBytes> DaySummaries(const std::vector<ArchiveRecord>& records) {
    long minutes = 0;
    for (const ArchiveRecord& record : records) {
        minutes += record.interval;
    }
    const DayTemperature outside =
        Summarise(records, [](const ArchiveRecord& r) { return r.outsideTemp; });
    const DayTemperature inside =
        Summarise(records, [](const ArchiveRecord& r) { return r.insideTemp; });

    std::pair<RecordBytes, RecordBytes> summaries{};
    ByteWriter one(summaries.first.data());
    one.U8(0, kFirstSummaryType);
    one.I16(2, static_cast<int16_t>(std::min<long>(minutes, std::numeric_limits<int16_t>::max())));
    one.I16(4, outside.high);
    one.I16(6, outside.low);
    one.I16(8, inside.high);
    one.I16(10, inside.low);
    one.I16(12, outside.mean);
    one.I16(14, inside.mean);

    ByteWriter two(summaries.second.data());
    two.U8(0, kSecondSummaryType);
    two.U8(1, 0xFF);
    return summaries;
}

std::vector<uint8_t> SerializeMonth(const StoredMonth& days) {
    size_t total = 0;
    for (int day = 1; day <= kMaxDay; ++day) {
        if (!days[day]) {
            continue;
        }
        const size_t held = days[day]->records.size() + 2;
        if (held > static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
            throw std::length_error("day " + std::to_string(day) + " holds " +
                                    std::to_string(held - 2) +
                                    " records, more than a day's count can hold");
        }
        total += held;
    }
    std::vector<uint8_t> bytes(kHeaderSize + kRecordSize * total, 0);
    ByteWriter header(bytes.data());
    std::copy(std::begin(kIdentification), std::end(kIdentification), bytes.begin());
    header.U32(16, static_cast<uint32_t>(total));

    uint32_t next = 0;  // record number of the next record
    for (int day = 1; day <= kMaxDay; ++day) {
        if (!days[day]) {
            continue;
        }
        const StoredDay& content = *days[day];
        const size_t entry = kDayIndexOffset + kDayIndexEntrySize * day;
        header.I16(entry, static_cast<int16_t>(content.records.size() + 2));
        header.U32(entry + 2, next);

        uint8_t* at = bytes.data() + kHeaderSize + kRecordSize * next;
        at = std::copy(content.firstSummary.begin(), content.firstSummary.end(), at);
        at = std::copy(content.secondSummary.begin(), content.secondSummary.end(), at);
        for (const RecordBytes& record : content.records) {
            at = std::copy(record.begin(), record.end(), at);
        }
        next += static_cast<uint32_t>(content.records.size() + 2);
    }
    return bytes;
}

void MonthArchive::AddRecord(int day, const ArchiveRecord& record) {
    CheckDay(day);
    m_days[day].present = true;
    m_days[day].records.push_back(record);
}

void MonthArchive::AddDay(int day) {
    CheckDay(day);
    m_days[day].present = true;
}

bool MonthArchive::HasDay(int day) const {
    return day >= 1 && day <= kMaxDay && m_days[day].present;
}

const std::vector<ArchiveRecord>& MonthArchive::Records(int day) const {
    static const std::vector<ArchiveRecord> kNone;
    return HasDay(day) ? m_days[day].records : kNone;
}

size_t MonthArchive::TotalRecords() const {
    size_t total = 0;
    for (int day = 1; day <= kMaxDay; ++day) {
        if (m_days[day].present) {
            total += 2 + m_days[day].records.size();
        }
    }
    return total;
}

std::vector<uint8_t> MonthArchive::Serialize() const {
    for (int day = 1; day <= kMaxDay; ++day) {
        if (m_days[day].records.size() + 2 >
            static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
            throw std::length_error("day " + std::to_string(day) + " holds " +
                                    std::to_string(m_days[day].records.size()) +
                                    " records, more than a day's count can hold");
        }
    }
    StoredMonth stored;
    for (int day = 1; day <= kMaxDay; ++day) {
        const Day& content = m_days[day];
        if (!content.present) {
            continue;
        }
        StoredDay& out = stored[day].emplace();
        std::tie(out.firstSummary, out.secondSummary) = DaySummaries(content.records);
        out.records.reserve(content.records.size());
        for (const ArchiveRecord& record : content.records) {
            out.records.push_back(EncodeArchiveRecord(record));
        }
    }
    return SerializeMonth(stored);
}

void MonthArchive::WriteFile(const std::string& path) const {
    const std::vector<uint8_t> bytes = Serialize();
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
    }
    if (!out) {
        const int error = errno;
        throw std::runtime_error("cannot write " + path +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

std::string MonthFileName(int year, int month) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02d.wlk", year, month);
    return name;
}

}  // namespace wdat
