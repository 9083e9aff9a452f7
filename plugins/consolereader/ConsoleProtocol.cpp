#include "ConsoleProtocol.h"

#include <cstdio>
#include <cstring>

namespace console {

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        table[byte] = crc;
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int16_t S16(const uint8_t* p) {
    return static_cast<int16_t>(U16(p));
}
void PutU16(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
void PutCrc(uint8_t* block, size_t size) {  // the last two bytes of `block`
    const uint16_t crc = Crc16(block, size - 2);
    block[size - 2] = static_cast<uint8_t>(crc >> 8);
    block[size - 1] = static_cast<uint8_t>(crc & 0xFF);
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
int DaysIn(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int year, int month, int day) {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

bool IsDate(int year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

template <size_t N>
void CopyOut(uint8_t* at, const std::array<uint8_t, N>& values) {
    std::memcpy(at, values.data(), N);
}
template <size_t N>
std::array<uint8_t, N> CopyIn(const uint8_t* at) {
    std::array<uint8_t, N> values{};
    std::memcpy(values.data(), at, N);
    return values;
}

std::optional<double> Tenths(int16_t raw, int16_t dash) {
    if (raw == dash)
        return std::nullopt;
    return raw / 10.0;
}
std::optional<int> Percent(uint8_t raw) {
    if (raw == 0xFF || raw > 100)
        return std::nullopt;
    return raw;
}
std::optional<int> Degrees(uint16_t raw) {
    if (raw == 0 || raw > 360)
        return std::nullopt;
    return raw;
}
// LOOP2's whole-degree temperatures: a low byte of 0xFF marks no value.
std::optional<double> WholeDegrees(const uint8_t* p) {
    if (p[0] == 0xFF)
        return std::nullopt;
    return S16(p);
}

std::array<uint8_t, kLoopSize> LoopFrame(int type, const LoopFields& f) {
    std::array<uint8_t, kLoopSize> p{};
    p[0] = 'L';
    p[1] = 'O';
    p[2] = 'O';
    p[3] = static_cast<uint8_t>(static_cast<int8_t>(f.barometerTrend));
    p[4] = static_cast<uint8_t>(type);
    PutU16(&p[7], static_cast<unsigned>(f.barometer));
    PutU16(&p[9], static_cast<unsigned>(f.insideTemp & 0xFFFF));
    p[11] = static_cast<uint8_t>(f.insideHumidity);
    PutU16(&p[12], static_cast<unsigned>(f.outsideTemp & 0xFFFF));
    p[14] = static_cast<uint8_t>(f.windSpeed);
    PutU16(&p[16], static_cast<unsigned>(f.windDirection));
    p[33] = static_cast<uint8_t>(f.outsideHumidity);
    PutU16(&p[41], static_cast<unsigned>(f.rainRate));
    p[43] = static_cast<uint8_t>(f.uv);
    PutU16(&p[44], static_cast<unsigned>(f.solar));
    PutU16(&p[46], 0);       // storm rain
    PutU16(&p[48], 0xFFFF);  // no storm
    PutU16(&p[50], static_cast<unsigned>(f.dayRain));
    PutU16(&p[56], static_cast<unsigned>(f.dayEt));
    p[95] = kLf;
    p[96] = kCr;
    return p;
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc) {
    for (size_t i = 0; i < size; ++i)
        crc = static_cast<uint16_t>(kCrcTable[((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

void AppendCrc(std::vector<uint8_t>& block) {
    const uint16_t crc = Crc16(block.data(), block.size());
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc & 0xFF));
}

bool HasValidCrc(const uint8_t* block, size_t size) {
    return size >= 2 && Crc16(block, size) == 0;
}

std::string CommandText(const std::string& command) {
    return command + "\n";
}

std::string EepromReadCommand(int address, int count) {
    char text[32];
    std::snprintf(text, sizeof text, "EEBRD %02X %02X\n", address & 0xFFF, count & 0xFF);
    return text;
}

std::string LoopCommand(int packets) {
    return "LOOP " + std::to_string(packets) + "\n";
}

std::string LpsCommand(int mask, int packets) {
    return "LPS " + std::to_string(mask) + " " + std::to_string(packets) + "\n";
}

std::string IntervalCommand(int minutes) {
    return "SETPER " + std::to_string(minutes) + "\n";
}

int64_t MinuteOf(const Stamp& s) {
    return DaysFromCivil(s.year, s.month, s.day) * 1440 + s.hour * 60 + s.minute;
}

Stamp StampOfMinute(int64_t minute) {
    const int64_t days = (minute >= 0 ? minute : minute - 1439) / 1440;
    const int64_t rest = minute - days * 1440;
    Stamp s;
    CivilFromDays(days, &s.year, &s.month, &s.day);
    s.hour = static_cast<int>(rest / 60);
    s.minute = static_cast<int>(rest % 60);
    return s;
}

uint16_t DateStamp(const Stamp& s) {
    return static_cast<uint16_t>(s.day + 32 * s.month + 512 * (s.year - 2000));
}

uint16_t TimeStamp(const Stamp& s) {
    return static_cast<uint16_t>(100 * s.hour + s.minute);
}

std::optional<Stamp> DecodeStamp(uint16_t date, uint16_t time) {
    Stamp s;
    s.day = date & 0x1F;
    s.month = (date >> 5) & 0x0F;
    s.year = 2000 + (date >> 9);
    s.hour = time / 100;
    s.minute = time % 100;
    if (!IsDate(s.year, s.month, s.day) || s.hour > 23 || s.minute > 59)
        return std::nullopt;
    return s;
}

std::array<uint8_t, kStampBlockSize> StampBlock(const std::optional<Stamp>& after) {
    std::array<uint8_t, kStampBlockSize> block{};
    if (after) {
        PutU16(&block[0], DateStamp(*after));
        PutU16(&block[2], TimeStamp(*after));
    }
    PutCrc(block.data(), block.size());
    return block;
}

std::array<uint8_t, kTimeBlockSize> EncodeTime(const ConsoleTime& t) {
    std::array<uint8_t, kTimeBlockSize> block{};
    block[0] = static_cast<uint8_t>(t.second);
    block[1] = static_cast<uint8_t>(t.minute);
    block[2] = static_cast<uint8_t>(t.hour);
    block[3] = static_cast<uint8_t>(t.day);
    block[4] = static_cast<uint8_t>(t.month);
    block[5] = static_cast<uint8_t>(t.year - 1900);
    PutCrc(block.data(), block.size());
    return block;
}

std::optional<ConsoleTime> DecodeTime(const uint8_t* block) {
    if (!HasValidCrc(block, kTimeBlockSize))
        return std::nullopt;
    ConsoleTime t;
    t.second = block[0];
    t.minute = block[1];
    t.hour = block[2];
    t.day = block[3];
    t.month = block[4];
    t.year = 1900 + block[5];
    if (t.second > 59 || t.minute > 59 || t.hour > 23 || !IsDate(t.year, t.month, t.day))
        return std::nullopt;
    return t;
}

std::array<uint8_t, kDumpHeaderSize> EncodeDumpHeader(const DumpHeader& header) {
    std::array<uint8_t, kDumpHeaderSize> block{};
    PutU16(&block[0], static_cast<unsigned>(header.pages));
    PutU16(&block[2], static_cast<unsigned>(header.firstIndex));
    PutCrc(block.data(), block.size());
    return block;
}

std::optional<DumpHeader> DecodeDumpHeader(const uint8_t* block) {
    if (!HasValidCrc(block, kDumpHeaderSize))
        return std::nullopt;
    DumpHeader header;
    header.pages = U16(block);
    header.firstIndex = U16(block + 2);
    if (header.firstIndex >= static_cast<int>(kRecordsPerPage) || header.pages > kPagesInMemory + 1)
        return std::nullopt;
    return header;
}

RecordBlock EncodeRecord(const ConsoleRecord& r) {
    RecordBlock b{};
    PutU16(&b[0], r.date);
    PutU16(&b[2], r.time);
    PutU16(&b[4], static_cast<uint16_t>(r.outsideTemp));
    PutU16(&b[6], static_cast<uint16_t>(r.highOutsideTemp));
    PutU16(&b[8], static_cast<uint16_t>(r.lowOutsideTemp));
    PutU16(&b[10], r.rainClicks);
    PutU16(&b[12], r.highRainRate);
    PutU16(&b[14], r.barometer);
    PutU16(&b[16], r.solar);
    PutU16(&b[18], r.windSamples);
    PutU16(&b[20], static_cast<uint16_t>(r.insideTemp));
    b[22] = r.insideHumidity;
    b[23] = r.outsideHumidity;
    b[24] = r.averageWind;
    b[25] = r.highWind;
    b[26] = r.highWindDirection;
    b[27] = r.prevailingDirection;
    b[28] = r.uv;
    b[29] = r.et;
    PutU16(&b[30], r.highSolar);
    b[32] = r.highUv;
    b[33] = r.forecastRule;
    CopyOut(&b[34], r.leafTemps);
    CopyOut(&b[36], r.leafWetness);
    CopyOut(&b[38], r.soilTemps);
    b[42] = r.recordType;
    CopyOut(&b[43], r.extraHumidities);
    CopyOut(&b[45], r.extraTemps);
    CopyOut(&b[48], r.soilMoistures);
    return b;
}

ConsoleRecord DecodeRecord(const uint8_t* b) {
    ConsoleRecord r;
    r.date = U16(b);
    r.time = U16(b + 2);
    r.outsideTemp = S16(b + 4);
    r.highOutsideTemp = S16(b + 6);
    r.lowOutsideTemp = S16(b + 8);
    r.rainClicks = U16(b + 10);
    r.highRainRate = U16(b + 12);
    r.barometer = U16(b + 14);
    r.solar = U16(b + 16);
    r.windSamples = U16(b + 18);
    r.insideTemp = S16(b + 20);
    r.insideHumidity = b[22];
    r.outsideHumidity = b[23];
    r.averageWind = b[24];
    r.highWind = b[25];
    r.highWindDirection = b[26];
    r.prevailingDirection = b[27];
    r.uv = b[28];
    r.et = b[29];
    r.highSolar = U16(b + 30);
    r.highUv = b[32];
    r.forecastRule = b[33];
    r.leafTemps = CopyIn<2>(b + 34);
    r.leafWetness = CopyIn<2>(b + 36);
    r.soilTemps = CopyIn<4>(b + 38);
    r.recordType = b[42];
    r.extraHumidities = CopyIn<2>(b + 43);
    r.extraTemps = CopyIn<3>(b + 45);
    r.soilMoistures = CopyIn<4>(b + 48);
    return r;
}

SlotKind ClassifySlot(const ConsoleRecord& r) {
    if ((r.date == 0xFFFF && r.time == 0xFFFF) || (r.date == 0 && r.time == 0))
        return SlotKind::kUnused;
    if (r.recordType != 0x00 || !DecodeStamp(r.date, r.time))
        return SlotKind::kInvalid;
    return SlotKind::kRecord;
}

std::array<uint8_t, kPageSize> EncodePage(const DumpPage& page) {
    std::array<uint8_t, kPageSize> block{};
    block[0] = static_cast<uint8_t>(page.sequence & 0xFF);
    for (size_t k = 0; k < kRecordsPerPage; ++k)
        std::memcpy(&block[1 + kRecordSize * k], page.slots[k].data(), kRecordSize);
    PutCrc(block.data(), block.size());
    return block;
}

std::optional<DumpPage> DecodePage(const uint8_t* block) {
    if (!HasValidCrc(block, kPageSize))
        return std::nullopt;
    DumpPage page;
    page.sequence = block[0];
    for (size_t k = 0; k < kRecordsPerPage; ++k)
        std::memcpy(page.slots[k].data(), block + 1 + kRecordSize * k, kRecordSize);
    return page;
}

std::optional<CurrentConditions> DecodeLoop(const uint8_t* p) {
    if (p[0] != 'L' || p[1] != 'O' || p[2] != 'O' || p[4] > 1 || p[95] != kLf || p[96] != kCr ||
        !HasValidCrc(p, kLoopSize)) {
        return std::nullopt;
    }
    CurrentConditions c;
    c.packetType = p[4];
    const auto trend = static_cast<int8_t>(p[3]);
    if (trend == -60 || trend == -20 || trend == 0 || trend == 20 || trend == 60)
        c.barometerTrend = trend;
    if (U16(p + 7) != 0)
        c.barometer = U16(p + 7) / 1000.0;
    c.insideTemp = Tenths(S16(p + 9), 0x7FFF);
    c.insideHumidity = Percent(p[11]);
    c.outsideTemp = Tenths(S16(p + 12), 0x7FFF);
    if (p[14] != 0xFF)
        c.windSpeed = p[14];
    c.windDirection = Degrees(U16(p + 16));
    c.outsideHumidity = Percent(p[33]);
    c.rainRateClicks = U16(p + 41);
    if (p[43] != 0xFF)
        c.uv = p[43] / 10.0;
    if (U16(p + 44) != 0x7FFF)
        c.solar = U16(p + 44);
    if (U16(p + 50) != 0xFFFF)
        c.dayRainClicks = U16(p + 50);
    if (c.packetType == 0) {
        c.nextRecord = U16(p + 5);
        if (p[15] != 0xFF)
            c.windAverage10 = p[15];
        c.consoleBattery = U16(p + 87) * 300.0 / 512.0 / 100.0;
    } else {
        if (U16(p + 18) != 0x7FFF)
            c.windAverage10 = U16(p + 18) / 10.0;
        if (U16(p + 22) != 0x7FFF)
            c.windGust10 = U16(p + 22);
        c.windGustDirection = Degrees(U16(p + 24));
        c.dewPoint = WholeDegrees(p + 30);
        c.heatIndex = WholeDegrees(p + 35);
        c.windChill = WholeDegrees(p + 37);
    }
    return c;
}

std::array<uint8_t, kLoopSize> EncodeLoop(const LoopFields& f) {
    std::array<uint8_t, kLoopSize> p = LoopFrame(0, f);
    PutU16(&p[5], static_cast<unsigned>(f.nextRecord));
    p[15] = static_cast<uint8_t>(f.windAverage10);
    std::memcpy(&p[18], f.extraTemps.data(), 7);
    std::memcpy(&p[25], f.soilTemps.data(), 4);
    std::memset(&p[29], 0xFF, 4);  // leaf temperatures
    std::memcpy(&p[34], f.extraHumidities.data(), 7);
    PutU16(&p[52], static_cast<unsigned>(f.monthRain));
    PutU16(&p[54], static_cast<unsigned>(f.yearRain));
    PutU16(&p[58], static_cast<unsigned>(f.monthEt));
    PutU16(&p[60], static_cast<unsigned>(f.yearEt));
    std::memcpy(&p[62], f.soilMoistures.data(), 4);
    std::memcpy(&p[66], f.leafWetnesses.data(), 4);
    PutU16(&p[87], static_cast<unsigned>(f.consoleBatteryRaw));
    p[89] = static_cast<uint8_t>(f.forecastIcons);
    p[90] = static_cast<uint8_t>(f.forecastRule);
    PutU16(&p[91], static_cast<unsigned>(f.sunrise));
    PutU16(&p[93], static_cast<unsigned>(f.sunset));
    PutCrc(p.data(), p.size());
    return p;
}

std::array<uint8_t, kLoopSize> EncodeLoop2(const LoopFields& f) {
    std::array<uint8_t, kLoopSize> p = LoopFrame(1, f);
    PutU16(&p[5], 0x7FFF);
    p[15] = 0xFF;
    PutU16(&p[18], static_cast<unsigned>(f.windAverage10 * 10));
    PutU16(&p[20], static_cast<unsigned>(f.windAverage2));
    PutU16(&p[22], static_cast<unsigned>(f.windGust10));
    PutU16(&p[24], static_cast<unsigned>(f.gustDirection));
    PutU16(&p[26], 0x7FFF);
    PutU16(&p[28], 0x7FFF);
    // Dew point, heat index, wind chill and THSW in whole degrees; a low
    // byte of 0xFF marks one not computed.
    PutU16(&p[30], static_cast<unsigned>(f.dewPoint & 0xFFFF));
    PutU16(&p[35], static_cast<unsigned>(f.heatIndex & 0xFFFF));
    PutU16(&p[37], static_cast<unsigned>(f.windChill & 0xFFFF));
    PutU16(&p[39], 0x00FF);
    p[32] = p[34] = 0xFF;
    PutU16(&p[52], 0);  // rain of the last 15 minutes, hour and day: not kept
    PutU16(&p[54], 0);
    PutU16(&p[58], 0);
    p[60] = 2;
    PutU16(&p[65], static_cast<unsigned>(f.absoluteBarometer));
    PutU16(&p[67], static_cast<unsigned>(f.absoluteBarometer));
    PutU16(&p[69], static_cast<unsigned>(f.barometer));
    p[71] = p[72] = 0xFF;
    for (size_t at = 83; at < 95; at += 2)
        PutU16(&p[at], 0x7FFF);
    PutCrc(p.data(), p.size());
    return p;
}

}  // namespace console
