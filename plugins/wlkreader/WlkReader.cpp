#include "WlkReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "IniFile.h"
#include "PluginOptionsForm.h"
#include "RecordClock.h"
#include "WlkFormat.h"
#include "WlkStrings.h"

namespace {

constexpr const char* kSection = "GENERAL";
constexpr const char* kUseDstKey = "StationUseDST";

// A value of a two-byte field, scaled; the no-value marker when the station
// wrote its no-reading value.
float Scaled16(const uint8_t* record, size_t offset, double scale) {
    const int16_t raw = wlk::ReadInt16(record + offset);
    return raw == wlk::kNoReading16 ? kNoValue : static_cast<float>(raw * scale);
}

// A one-byte sensor value; the no-value marker when there is no sensor.
float Byte(const uint8_t* record, size_t offset, int shift = 0) {
    const uint8_t raw = record[offset];
    return raw == wlk::kNoSensor8 ? kNoValue : static_cast<float>(raw - shift);
}

float Rain(const uint8_t* record) {
    const uint16_t field = wlk::ReadUint16(record + wlk::kRain);
    const float perClick = wlk::MillimetresPerClick(field);
    if (perClick == 0.0f)
        return kNoValue;
    return static_cast<float>(field & 0x0FFF) * perClick;
}

float WindDirection(const uint8_t* record) {
    const uint8_t code = record[wlk::kWindDirection];
    return code <= 15 ? static_cast<float>(code * 22.5) : kNoValue;  // 255: calm, no direction
}

// Evapotranspiration over the archive interval: the byte counts thousandths
// of an inch and is delivered in millimetres, like the rainfall.
float Evapotranspiration(const uint8_t* record) {
    const uint8_t thousandths = record[wlk::kEvapotranspiration];
    return thousandths == wlk::kNoSensor8
               ? kNoValue
               : static_cast<float>(thousandths * wlk::kMillimetresPerMilliInch);
}

float UvIndex(const uint8_t* record) {
    const uint8_t tenths = record[wlk::kUvIndex];
    return tenths == wlk::kNoSensor8 ? kNoValue : static_cast<float>(tenths * 0.1);
}

// The local day of month of a time within the month `year`-`month`: 0 when
// the time falls before that month, 32 when it falls after it.
int DayInMonth(uint32_t t, int year, int month) {
    const std::time_t time = t;
    std::tm local{};
    localtime_r(&time, &local);
    const int at = (local.tm_year + 1900) * 12 + local.tm_mon;
    const int file = year * 12 + (month - 1);
    if (at < file)
        return 0;
    if (at > file)
        return wlk::kDaysInIndex;
    return local.tm_mday;
}

int64_t FileSize(FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// A time of day the station can write: 0 to 24 hours after midnight.
bool IsTimeOfDay(int minutes) {
    return minutes >= 0 && minutes <= 1440;
}

}  // namespace

CPlugin::CPlugin(int slot) : CPluginBase(slot) {
    m_stationUsesDst = CIniFile(GetConfigurationPath()).GetInt(kSection, kUseDstKey, 0) != 0;
}

int CPlugin::ShowOptions() {
    const NbShowOptionsFormFunc show = FindOptionsForm();
    if (show == nullptr)
        return GetStationUsesDst() ? 1 : 0;
    NbOptionsCheck dst{"The station takes account of daylight saving time",
                       GetStationUsesDst() ? 1 : 0};
    NbOptionsForm form{"Nimbulo - Plugin options", "General", &dst, 1};
    if (show(&form) == 1)
        SetStationUsesDst(dst.checked != 0);
    return GetStationUsesDst() ? 1 : 0;
}

bool CPlugin::SetStationUsesDst(bool on) {
    m_stationUsesDst = on;
    return CIniFile(GetConfigurationPath()).WriteString(kSection, kUseDstKey, on ? "1" : "0");
}

bool CPlugin::MonthOfFile(const std::string& path, int* year, int* month) {
    if (path.size() < 11)
        return false;
    const char* tail = path.c_str() + path.size() - 11;
    for (int i : {0, 1, 2, 3, 5, 6}) {
        if (!std::isdigit(static_cast<unsigned char>(tail[i])))
            return false;
    }
    *year = (tail[0] - '0') * 1000 + (tail[1] - '0') * 100 + (tail[2] - '0') * 10 + (tail[3] - '0');
    *month = (tail[5] - '0') * 10 + (tail[6] - '0');
    return *month >= 1 && *month <= 12 && *year >= 1970;
}

bool CPlugin::CheckFile(const std::string& path) {
    std::unique_ptr<CSourceStream> file = OpenSourceFile(path);
    uint8_t header[wlk::kHeaderSize];
    const size_t n = std::fread(header, 1, sizeof header, file->Get());
    int year, month;
    if (n < sizeof header || std::memcmp(header, wlk::kSignature, 5) != 0 ||
        !MonthOfFile(path, &year, &month)) {
        throw CPluginException(1, WlkString(kStringNotCompatible));
    }
    return true;
}

std::unique_ptr<CSourceStream> CPlugin::OpenArchive(const std::string& path) {
    std::unique_ptr<CSourceStream> file = OpenSourceFile(path);
    m_bytes.clear();
    m_held = 0;
    if (std::fread(m_header, 1, sizeof m_header, file->Get()) != sizeof m_header)
        return nullptr;
    m_held = (FileSize(file->Get()) - static_cast<int64_t>(wlk::kHeaderSize)) /
             static_cast<int64_t>(wlk::kRecordSize);
    return file;
}

void CPlugin::LoadDays(FILE* file, int firstDay, int lastDay) {
    // Only the records of the days asked for are read: a statistics update
    // asks for one day at a time.
    m_bytes.clear();
    int64_t low = m_held, high = 0;
    for (int day = firstDay; day <= lastDay; ++day) {
        const wlk::DaySpan span = wlk::DayRecordSpan(m_header, day, m_held);
        if (span.end - span.first <= wlk::kSummaryRecords)
            continue;
        low = std::min(low, span.first);
        high = std::max(high, span.end);
    }
    m_windowFirst = low;
    if (high <= low)
        return;
    const int64_t offset =
        static_cast<int64_t>(wlk::kHeaderSize) + low * static_cast<int64_t>(wlk::kRecordSize);
    if (fseeko(file, offset, SEEK_SET) != 0)
        return;
    m_bytes.resize(static_cast<size_t>(high - low) * wlk::kRecordSize);
    m_bytes.resize(std::fread(m_bytes.data(), 1, m_bytes.size(), file));
}

const uint8_t* CPlugin::Record(int64_t number) const {
    if (number < m_windowFirst)
        return nullptr;
    const size_t offset = wlk::kRecordSize * static_cast<size_t>(number - m_windowFirst);
    if (offset + wlk::kRecordSize > m_bytes.size())
        return nullptr;
    return m_bytes.data() + offset;
}

void CPlugin::ReadDay(int year, int month, int day) {
    m_dayRecords.clear();
    m_dayMinutes.clear();
    m_dayTimes.clear();
    const CRecordClock clock(year, month, day, m_stationUsesDst.load());
    if (!clock.IsValidDay())
        return;
    // After the two summaries, the day's archive records run to the end of
    // its span or to the first record of another type.
    const wlk::DaySpan span = wlk::DayRecordSpan(m_header, day, m_held);
    for (int64_t number = span.first + wlk::kSummaryRecords; number < span.end; ++number) {
        const uint8_t* record = Record(number);
        if (record == nullptr || record[wlk::kRecordType] != wlk::kArchiveRecordType)
            break;
        const int minutes = wlk::ReadInt16(record + wlk::kTimeOfDay);
        if (!IsTimeOfDay(minutes))
            continue;
        m_dayRecords.push_back(record);
        m_dayMinutes.push_back(minutes);
    }
    clock.TimesOf(m_dayMinutes, m_dayTimes);
}

std::vector<uint32_t> CPlugin::TimesOfDay(const std::string& path, int day) {
    int year = 0, month = 0;
    if (day < 1 || day >= wlk::kDaysInIndex || !MonthOfFile(path, &year, &month))
        return {};
    std::unique_ptr<CSourceStream> file = OpenArchive(path);
    if (file == nullptr)
        return {};
    LoadDays(file->Get(), day, day);
    ReadDay(year, month, day);
    return m_dayTimes;
}

void CPlugin::ReadFileHeader(SourceFile& entry, int* reserved) {
    if (reserved != nullptr)
        *reserved = 0;
    const int64_t modified = ModificationTime(entry.path);
    if (modified == entry.modified)
        return;

    entry.startTime = entry.endTime = 0;
    entry.modified = modified;
    int year = 0, month = 0;
    if (!MonthOfFile(entry.path, &year, &month))
        return;
    std::unique_ptr<CSourceStream> file = OpenArchive(entry.path);
    if (file == nullptr)
        return;

    // The first record of the first day that holds one, and the last record
    // of the last such day. A day's times come from all its records: on a
    // change day they depend on where the station's clock changed.
    auto readDay = [&](int day) {
        LoadDays(file->Get(), day, day);
        ReadDay(year, month, day);
        return !m_dayTimes.empty();
    };
    int firstDay = 1;
    while (firstDay < wlk::kDaysInIndex && !readDay(firstDay))
        ++firstDay;
    if (firstDay == wlk::kDaysInIndex)
        return;
    entry.startTime = m_dayTimes.front();
    for (int day = wlk::kDaysInIndex - 1; day >= firstDay; --day) {
        if (readDay(day)) {
            entry.endTime = m_dayTimes.back();
            break;
        }
    }
}

void CPlugin::ReadFile(SourceFile& entry, uint32_t start, uint32_t end, CData* records) {
    records->SetUnits(kStationUnits);
    if (entry.endTime < start || entry.startTime > end)
        return;

    int year = 0, month = 0;
    if (!MonthOfFile(entry.path, &year, &month))
        return;

    // The days that can hold the period, one more on each side: a station on
    // standard time starts its days an hour apart from the local calendar.
    // The bounds are placed in the file's month: a period that ends after the
    // month (at the next month's midnight, say, while a standard-time file
    // runs until 01:00 of summer time) takes every day up to the last, not
    // the days up to the end's day of the next month.
    int firstDay = entry.startTime < start ? DayInMonth(start, year, month) - 1 : 1;
    int lastDay = entry.endTime > end ? DayInMonth(end, year, month) + 1 : wlk::kDaysInIndex - 1;
    if (firstDay < 1)
        firstDay = 1;
    if (lastDay > wlk::kDaysInIndex - 1)
        lastDay = wlk::kDaysInIndex - 1;
    std::unique_ptr<CSourceStream> file = OpenArchive(entry.path);
    if (file == nullptr)
        return;
    LoadDays(file->Get(), firstDay, lastDay);

    // Select the records of the period, then hand them over a column at a time.
    m_selectedRecords.clear();
    m_selectedTimes.clear();
    for (int day = firstDay; day <= lastDay; ++day) {
        ReadDay(year, month, day);
        for (size_t i = 0; i < m_dayTimes.size(); ++i) {
            const uint32_t t = m_dayTimes[i];
            if (t >= start && t <= end) {
                m_selectedRecords.push_back(m_dayRecords[i]);
                m_selectedTimes.push_back(t);
            }
        }
    }
    AppendRecords(records);
}

void CPlugin::AppendRecords(CData* records) const {
    const std::vector<const uint8_t*>& rows = m_selectedRecords;
    const size_t n = rows.size();
    records->AppendTimes(m_selectedTimes.data(), n);
    auto fill = [&](int probe, auto decode) {
        float* out = records->AppendValueSlots(probe, n);
        for (size_t i = 0; i < n; ++i)
            out[i] = decode(rows[i]);
    };
    auto scaled = [&](int probe, size_t offset, double scale) {
        fill(probe, [=](const uint8_t* r) { return Scaled16(r, offset, scale); });
    };
    auto bytes = [&](int firstProbe, size_t firstOffset, int count, int shift) {
        for (int k = 0; k < count; ++k) {
            const size_t offset = firstOffset + static_cast<size_t>(k);
            fill(firstProbe + k, [=](const uint8_t* r) { return Byte(r, offset, shift); });
        }
    };
    const int shift = wlk::kTemperatureOffset;
    scaled(kIndoorHumidity, wlk::kInsideHumidity, 0.1);
    scaled(kOutdoorHumidity, wlk::kOutsideHumidity, 0.1);
    bytes(kHumidity1, wlk::kExtraHumidities, 7, 0);
    scaled(kIndoorTemperature, wlk::kInsideTemperature, 0.1);
    scaled(kOutdoorTemperature, wlk::kOutsideTemperature, 0.1);
    bytes(kTemperature1, wlk::kExtraTemperatures, 7, shift);
    bytes(kSoilTemperature1, wlk::kSoilTemperatures, 6, shift);
    bytes(kSoilMoisture1, wlk::kSoilMoistures, 6, 0);
    bytes(kLeafWetness1, wlk::kLeafWetnesses, 4, 0);
    bytes(kLeafTemperature1, wlk::kLeafTemperatures, 4, shift);
    scaled(kRelativePressure, wlk::kBarometer, 0.001);
    fill(kRelativeRainfall, Rain);
    fill(kWindDirection, WindDirection);
    scaled(kWindSpeed, wlk::kWindSpeed, 0.1);
    scaled(kWindGust, wlk::kWindGust, 0.1);
    scaled(kSolarRadiation, wlk::kSolarRadiation, 1.0);
    fill(kUvIndex, UvIndex);
    fill(kEvapotranspiration, Evapotranspiration);
}
