// The bytes of the station console's serial protocol: the CRC, the command
// texts, the date stamps, the download header and pages, the 52-byte archive
// record and the LOOP/LOOP2 packets. Pure functions over byte blocks, used by
// the console reader and by the console simulator; every parser checks its
// CRC and ranges and never reads past the block it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace console {

// Control bytes.
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x21;     // bad parameters; "send the page again" in a download
constexpr uint8_t kNakAlt = 0x15;  // the other "send again" some hosts use
constexpr uint8_t kCancel = 0x18;  // a block sent by the host failed its CRC
constexpr uint8_t kEsc = 0x1B;     // the host ends a download
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;

// Sizes.
constexpr size_t kRecordSize = 52;  // an archive record in the console's memory
constexpr size_t kRecordsPerPage = 5;
constexpr size_t kPageSize = 267;  // sequence byte, 5 records, 4 unused bytes, CRC
constexpr int kPagesInMemory = 512;
constexpr int kRecordsInMemory = kPagesInMemory * static_cast<int>(kRecordsPerPage);
constexpr size_t kLoopSize = 99;
constexpr size_t kTimeBlockSize = 8;   // GETTIME/SETTIME: 6 bytes and the CRC
constexpr size_t kDumpHeaderSize = 6;  // page count, first record index, CRC
constexpr size_t kStampBlockSize = 6;  // DMPAFT: date, time, CRC
constexpr int kDefaultTcpPort = 22222;
constexpr int kDefaultBaud = 19200;

// CRC-16-CCITT (polynomial 0x1021, initial value 0, no reflection), continued
// from `crc`. A block followed by its CRC (most significant byte first) gives 0.
uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc = 0);
// Appends the CRC of `block` to it, most significant byte first.
void AppendCrc(std::vector<uint8_t>& block);
// True when the last two bytes of `block` are the CRC of the others.
bool HasValidCrc(const uint8_t* block, size_t size);

// Command texts as sent, each ended by one LF.
std::string CommandText(const std::string& command);  // "TEST" -> "TEST\n"
// "EEBRD 2D 01\n": the address and the count in upper-case hexadecimal.
std::string EepromReadCommand(int address, int count);
std::string LoopCommand(int packets);           // "LOOP 1\n"
std::string LpsCommand(int mask, int packets);  // "LPS 3 2\n"
std::string IntervalCommand(int minutes);       // "SETPER 5\n"

// A console time to the minute: the local wall time of the console's clock.
struct Stamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const Stamp&) const = default;
};
// Minutes since 1970-01-01 00:00 of the same clock: stamps compare by it.
int64_t MinuteOf(const Stamp& stamp);
Stamp StampOfMinute(int64_t minute);
// The date stamp day + 32 × month + 512 × (year − 2000) and the time stamp
// 100 × hour + minute of the download protocol and the archive record.
uint16_t DateStamp(const Stamp& stamp);
uint16_t TimeStamp(const Stamp& stamp);
// The stamp of a date and a time stamp; nothing when either is not a valid
// date (2000..2127) or time of day.
std::optional<Stamp> DecodeStamp(uint16_t date, uint16_t time);
// The 6 bytes the host sends after DMPAFT: date and time stamps
// (little-endian) and the CRC. Without a stamp: zeros, "the whole memory".
std::array<uint8_t, kStampBlockSize> StampBlock(const std::optional<Stamp>& after);

// GETTIME / SETTIME block: second, minute, hour, day, month, year − 1900, CRC.
struct ConsoleTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const ConsoleTime&) const = default;
};
std::array<uint8_t, kTimeBlockSize> EncodeTime(const ConsoleTime& time);
// Nothing when the CRC is wrong or a field is out of range.
std::optional<ConsoleTime> DecodeTime(const uint8_t* block);

// The console's answer to the DMPAFT stamp: pages to come and the index of
// the first new record in the first page.
struct DumpHeader {
    int pages = 0;
    int firstIndex = 0;
};
std::array<uint8_t, kDumpHeaderSize> EncodeDumpHeader(const DumpHeader& header);
// Nothing when the CRC is wrong, the index is above 4 or more pages are
// announced than a full memory sends (513).
std::optional<DumpHeader> DecodeDumpHeader(const uint8_t* block);

// An archive record in the console's layout (Rev B), field by field in the
// console's units: °F/10, inHg/1000, clicks, mph, W/m², UV index/10,
// in/1000 of evapotranspiration, one-byte temperatures as °F + 90.
struct ConsoleRecord {
    uint16_t date = 0xFFFF, time = 0xFFFF;  // stamps; all ones in an unused slot
    int16_t outsideTemp = 32767, highOutsideTemp = -32768, lowOutsideTemp = 32767;
    uint16_t rainClicks = 0, highRainRate = 0;
    uint16_t barometer = 0;
    uint16_t solar = 32767;
    uint16_t windSamples = 0;
    int16_t insideTemp = 32767;
    uint8_t insideHumidity = 255, outsideHumidity = 255;
    uint8_t averageWind = 255, highWind = 0;
    uint8_t highWindDirection = 255, prevailingDirection = 255;
    uint8_t uv = 255, et = 0;
    uint16_t highSolar = 0;
    uint8_t highUv = 0;
    uint8_t forecastRule = 193;
    std::array<uint8_t, 2> leafTemps{255, 255};
    std::array<uint8_t, 2> leafWetness{255, 255};
    std::array<uint8_t, 4> soilTemps{255, 255, 255, 255};
    uint8_t recordType = 0;  // 0x00 Rev B, 0xFF Rev A
    std::array<uint8_t, 2> extraHumidities{255, 255};
    std::array<uint8_t, 3> extraTemps{255, 255, 255};
    std::array<uint8_t, 4> soilMoistures{255, 255, 255, 255};

    bool operator==(const ConsoleRecord&) const = default;
};
using RecordBlock = std::array<uint8_t, kRecordSize>;
RecordBlock EncodeRecord(const ConsoleRecord& record);
ConsoleRecord DecodeRecord(const uint8_t* block);

// What a slot of a download page holds.
enum class SlotKind {
    kRecord,   // a Rev B record with a valid stamp
    kUnused,   // never written: all 0xFF (or all 0x00) stamps
    kInvalid,  // a damaged record or another layout: skipped
};
SlotKind ClassifySlot(const ConsoleRecord& record);

// A download page: its sequence number and its five record slots.
struct DumpPage {
    int sequence = 0;
    std::array<RecordBlock, kRecordsPerPage> slots{};
};
std::array<uint8_t, kPageSize> EncodePage(const DumpPage& page);
// Nothing when the CRC is wrong.
std::optional<DumpPage> DecodePage(const uint8_t* block);

// Current conditions of a LOOP (type 0) or LOOP2 (type 1) packet, in the
// console's units; a field the packet marks as missing or does not carry is
// nothing.
struct CurrentConditions {
    int packetType = 0;
    std::optional<int> nextRecord;  // LOOP only: memory slot of the next archive record
    std::optional<int> barometerTrend;
    std::optional<double> barometer;                       // inHg
    std::optional<double> insideTemp, outsideTemp;         // °F
    std::optional<int> insideHumidity, outsideHumidity;    // %
    std::optional<double> windSpeed;                       // mph
    std::optional<double> windAverage10;                   // mph, 10-minute average
    std::optional<int> windDirection;                      // degrees 1..360
    std::optional<double> windGust10;                      // LOOP2: mph
    std::optional<int> windGustDirection;                  // LOOP2: degrees
    std::optional<double> dewPoint, heatIndex, windChill;  // LOOP2: °F
    int rainRateClicks = 0;                                // clicks per hour
    std::optional<int> dayRainClicks;
    std::optional<double> uv;              // index
    std::optional<int> solar;              // W/m²
    std::optional<double> consoleBattery;  // volts, LOOP only
};
// Nothing when the frame ("LOO", type, LF CR at 95-96) or the CRC is wrong.
std::optional<CurrentConditions> DecodeLoop(const uint8_t* packet);

// The fields a simulator fills in a LOOP or LOOP2 packet, in the packets'
// units; 255 (one byte) marks a sensor that is not there.
struct LoopFields {
    int nextRecord = 0;
    int barometerTrend = 0;                   // -60, -20, 0, 20, 60; other: not known yet
    int barometer = 29920;                    // inHg/1000
    int insideTemp = 700, outsideTemp = 600;  // °F/10
    int insideHumidity = 40, outsideHumidity = 60;
    int windSpeed = 0, windAverage10 = 0;  // mph
    int windDirection = 0;                 // degrees, 0 none
    int rainRate = 0, dayRain = 0;         // clicks per hour, clicks
    int monthRain = 0, yearRain = 0;       // clicks
    int dayEt = 0;                         // in/1000
    int monthEt = 0, yearEt = 0;           // in/100
    int uv = 255;                          // index/10
    int solar = 32767;
    std::array<uint8_t, 7> extraTemps{255, 255, 255, 255, 255, 255, 255};  // °F + 90
    std::array<uint8_t, 4> soilTemps{255, 255, 255, 255};                  // °F + 90
    std::array<uint8_t, 7> extraHumidities{255, 255, 255, 255, 255, 255, 255};
    std::array<uint8_t, 4> soilMoistures{255, 255, 255, 255};  // centibar
    std::array<uint8_t, 4> leafWetnesses{255, 255, 255, 255};  // 0..15
    int consoleBatteryRaw = 768;                               // volts × 512 / 3: 4.5 V
    int forecastIcons = 0x08;                                  // sun
    int forecastRule = 0;
    int sunrise = 600, sunset = 2000;  // hour × 100 + minute
    // LOOP2 only.
    int windAverage2 = 0;   // mph/10
    int windGust10 = 0;     // whole mph
    int gustDirection = 0;  // degrees, 0 none
    int dewPoint = 255;     // whole °F; 255: not computed
    int heatIndex = 255, windChill = 255;
    int absoluteBarometer = 0;  // inHg/1000, 0 not known
};
std::array<uint8_t, kLoopSize> EncodeLoop(const LoopFields& fields);
std::array<uint8_t, kLoopSize> EncodeLoop2(const LoopFields& fields);

}  // namespace console
