#include "ConsoleSimulator.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace consolesim {

namespace {

using Clock = std::chrono::steady_clock;
using console::ConsoleRecord;
using console::RecordBlock;

constexpr int kRing = console::kRecordsInMemory;
constexpr auto kAwakeFor = std::chrono::minutes(2);  // after the last byte received
constexpr auto kBinaryWait = std::chrono::seconds(2);
constexpr auto kPagingWait = std::chrono::seconds(10);  // the host paused: paging stops
constexpr auto kSilentFor = std::chrono::seconds(2);
constexpr size_t kEepromSize = 4096;

enum class State {
    kAsleep,
    kAwake,
    kWaitTime,   // SETTIME: 8 bytes to come
    kWaitStamp,  // DMPAFT: 6 bytes to come
    kWaitStart,  // DMPAFT header sent: ACK or ESC to come
    kPaging,     // a page sent: ACK, NAK or ESC to come
    kLooping,
    kSilent,  // a dropped connection on a pseudo-terminal
};

uint8_t SetupBitsOf(uint16_t collector) {
    switch (collector) {
        case nbsynth::kCollector0_254mm: return 0x00;
        case nbsynth::kCollector0_2mm: return 0x10;
        case nbsynth::kCollector0_1mm: return 0x20;
        default:
            throw std::invalid_argument(
                "the console's rain collector is 0.01 in, 0.2 mm or 0.1 mm per click");
    }
}

// The computer's offset from UTC at `t`, seconds east.
int64_t OffsetAt(int64_t t) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    return local.tm_gmtoff;
}

// The offset of the computer's standard time at `t` (the same as OffsetAt
// outside summer time).
int64_t StandardOffsetAt(int64_t t) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    if (local.tm_isdst <= 0)
        return local.tm_gmtoff;
    // The same reading taken as standard time lies the shift later.
    std::tm standard = local;
    standard.tm_isdst = 0;
    return local.tm_gmtoff - (static_cast<int64_t>(std::mktime(&standard)) - t);
}

// The instant at which a standard-time clock reads `standard` (seconds of a
// clock that reads as UTC).
int64_t InstantOfStandard(int64_t standard) {
    const std::time_t reading = static_cast<std::time_t>(standard);
    std::tm fields{};
    gmtime_r(&reading, &fields);
    fields.tm_isdst = 0;
    return static_cast<int64_t>(std::mktime(&fields));
}

// The first instant at which the computer's wall clock reads `wall` (it
// reads a time of the repeated autumn hour twice); for a time of the hour a
// spring change skips, the instant it stands for with the offset before.
int64_t FirstInstantOfWall(int64_t wall) {
    const int64_t before = OffsetAt(wall - 36 * 3600), after = OffsetAt(wall + 36 * 3600);
    int64_t best = std::numeric_limits<int64_t>::max();
    for (int64_t offset : {before, after, OffsetAt(wall)}) {
        const int64_t t = wall - offset;
        if (OffsetAt(t) == offset)
            best = std::min(best, t);
    }
    return best != std::numeric_limits<int64_t>::max() ? best : wall - before;
}

// The preset zones of the console's time-zone setting (index = position),
// as offsets in hours × 100 + minutes.
constexpr int kPresetZones[] = {-1200, -1100, -1000, -900, -800, -700, -600, -600, -600, -500,
                                -500,  -400,  -400,  -330, -300, -300, -200, -100, 0,    0,
                                100,   100,   100,   200,  200,  200,  200,  200,  300,  300,
                                330,   400,   430,   500,  530,  600,  700,  800,  800,  900,
                                930,   930,   1000,  1000, 1100, 1200, 1200};

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

uint8_t ByteOf(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

bool ParseHex(const std::string& text, int* value) {
    if (text.empty() || text.size() > 4)
        return false;
    int n = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        n = n * 16 + digit;
    }
    *value = n;
    return true;
}

bool ParseDecimal(const std::string& text, int* value) {
    if (text.empty() || text.size() > 5)
        return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *value = n;
    return true;
}

}  // namespace

ConsoleRecord ConsoleRecordOf(const nbsynth::ArchiveRecord& m, int64_t minute) {
    const console::Stamp stamp = console::StampOfMinute(minute);
    ConsoleRecord r;
    r.date = console::DateStamp(stamp);
    r.time = console::TimeStamp(stamp);
    r.outsideTemp = m.outsideTemp;
    r.highOutsideTemp = m.highOutsideTemp;
    r.lowOutsideTemp = m.lowOutsideTemp;
    r.rainClicks = static_cast<uint16_t>(m.rain & nbsynth::kRainClicksMask);
    r.highRainRate = static_cast<uint16_t>(std::max<int16_t>(m.highRainRate, 0));
    r.barometer = static_cast<uint16_t>(m.barometer);
    r.solar = static_cast<uint16_t>(m.solar);
    r.windSamples = static_cast<uint16_t>(m.windSamples);
    r.insideTemp = m.insideTemp;
    // The console keeps whole percents and whole miles per hour.
    r.insideHumidity = ByteOf(static_cast<int>(std::lround(m.insideHumidity / 10.0)));
    r.outsideHumidity = ByteOf(static_cast<int>(std::lround(m.outsideHumidity / 10.0)));
    r.averageWind = ByteOf(static_cast<int>(std::lround(m.averageWind / 10.0)));
    r.highWind = ByteOf(static_cast<int>(std::lround(m.highWind / 10.0)));
    r.highWindDirection = m.highWindDirection;
    r.prevailingDirection = m.windDirection;
    r.uv = m.uv;
    r.et = m.et;
    r.highSolar = static_cast<uint16_t>(m.highSolar);
    r.highUv = m.highUv;
    r.forecastRule = m.forecast;
    r.leafTemps = {m.leafTemps[0], m.leafTemps[1]};
    r.leafWetness = {m.leafWetness[0], m.leafWetness[1]};
    r.soilTemps = {m.soilTemps[0], m.soilTemps[1], m.soilTemps[2], m.soilTemps[3]};
    r.recordType = 0;
    r.extraHumidities = {m.extraHumidities[0], m.extraHumidities[1]};
    r.extraTemps = {m.extraTemps[0], m.extraTemps[1], m.extraTemps[2]};
    r.soilMoistures = {m.soilMoistures[0], m.soilMoistures[1], m.soilMoistures[2],
                       m.soilMoistures[3]};
    return r;
}

struct CConsoleSimulator::Impl {
    explicit Impl(const SimulatorOptions& o) : options(o), model(o.station) {
        if (o.stationType != 16 && o.stationType != 17)
            throw std::invalid_argument("the station type is 16 (Pro, Pro2) or 17 (Vue)");
        FillEeprom();
        interval = o.station.intervalMinutes;
        faults = o.faults;
        ring.assign(kRing, Unused());
        const int64_t host = static_cast<int64_t>(std::time(nullptr));
        clockBase = host + StandardOffsetAt(host) + o.clockOffsetSeconds;
        hostBase = Clock::now();
        if (o.records < 0)
            throw std::invalid_argument("the number of records cannot be negative");
        const int64_t now = FloorDiv(ConsoleSeconds(), 60);
        const int64_t newest = FloorDiv(now, interval) * interval;
        for (int64_t k = o.records - 1; k >= 0; --k)
            Archive(newest - k * interval);
        if (o.records == 0)
            lastArchived = newest;
    }

    // The configuration memory of a console set up for the model's station:
    // position and elevation, the computer's zone, an ISS on transmitter 1
    // and (Pro2) a temperature/humidity and a soil/leaf station, no
    // calibration offsets, US display units, no alarm set, no password.
    void FillEeprom() {
        eeprom.fill(0);
        auto put16 = [&](size_t at, int value) {
            eeprom[at] = static_cast<uint8_t>(value & 0xFF);
            eeprom[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        };
        put16(0x01, 1521);  // barometer factory gain and offset
        put16(0x03, 18240);
        put16(0x05, 0);     // barometer offset calibration
        put16(0x07, 4021);  // inside humidity factory points
        put16(0x09, 7963);
        put16(0x0B, 450);  // 45.0 N
        put16(0x0D, 50);   // 5.0 E
        put16(0x0F, options.elevationFeet);
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        const int64_t standard = StandardOffsetAt(now);
        const int hhmm = static_cast<int>(standard / 3600 * 100 + standard % 3600 / 60);
        const int* preset = std::find(std::begin(kPresetZones), std::end(kPresetZones), hhmm);
        const bool inTable = preset != std::end(kPresetZones);
        eeprom[0x11] = static_cast<uint8_t>(inTable ? preset - std::begin(kPresetZones) : 0);
        eeprom[0x12] = options.followsDst ? 0 : 1;  // automatic or manual daylight saving
        eeprom[0x13] = 0;                           // manual: standard time
        put16(0x14, hhmm);
        eeprom[0x16] = inTable ? 0 : 1;  // a preset zone, else the offset
        const bool vue = options.stationType == 17;
        eeprom[0x17] = vue ? 0x01 : 0x07;  // transmitters listened to
        eeprom[0x18] = 0;                  // no retransmission
        for (size_t id = 0; id < 8; ++id) {
            eeprom[0x19 + 2 * id] = 0x0A;  // off
            eeprom[0x1A + 2 * id] = 0xFF;
        }
        eeprom[0x19] = 0x10;  // ID 1: ISS
        if (!vue) {
            eeprom[0x1B] = 0x43;  // ID 2: temperature/humidity, extra humidity 1, temperature 0
            eeprom[0x1C] = 0x10;
            eeprom[0x1D] = 0x18;  // ID 3: soil/leaf
        }
        eeprom[0x29] = 0x00;  // display units: inHg, °F whole, feet, inches, mph
        eeprom[0x2A] = 0xFF;  // their complement
        eeprom[0x2B] = static_cast<uint8_t>(0x01 | 0x40 | 0x80 |  // 24 h, north, east
                                            SetupBitsOf(options.station.rainCollector));
        eeprom[0x2C] = 1;  // rain season from January
        eeprom[0x2D] = static_cast<uint8_t>(options.station.intervalMinutes);
        // Temperature and humidity calibration offsets: none. The inside
        // temperature's is checked by its complement.
        eeprom[0x33] = 0xFF;
        // Alarm thresholds: not set.
        std::fill(eeprom.begin() + 0x52, eeprom.begin() + 0xB0, 0xFF);
        put16(0x56, 0);        // complement of the unset time alarm
        eeprom[0xFFC] = 0;     // archive interval averages of the temperature
        put16(0xFFE, 0xFFFF);  // no password
    }

    static RecordBlock Unused() {
        RecordBlock block;
        block.fill(0xFF);
        return block;
    }

    // --- clock and memory (mutex held) ---
    // The console keeps standard time and shows wall time: archiving runs on
    // the standard clock, so that the spring hour is skipped and the autumn
    // hour archived twice under the same stamps.
    int64_t ConsoleSeconds() const {
        const double elapsed = std::chrono::duration<double>(Clock::now() - hostBase).count();
        return clockBase + static_cast<int64_t>(std::floor(elapsed * options.clockRate));
    }
    int64_t WallOfStandard(int64_t standard) const {
        if (!options.followsDst)
            return standard;
        const int64_t instant = InstantOfStandard(standard);
        return instant + OffsetAt(instant);
    }
    int64_t StandardOfWall(int64_t wall) const {
        if (!options.followsDst)
            return wall;
        const int64_t instant = FirstInstantOfWall(wall);
        return instant + StandardOffsetAt(instant);
    }

    nbsynth::ArchiveRecord ModelRecord(int64_t minute) {
        const nbsynth::StationDate inside = nbsynth::DateOfStationMinute(minute - 1);
        if (!cursor || cursorYear != inside.year || cursorMonth != inside.month ||
            cursor->NextClose() > minute) {
            cursor.emplace(model.Records(inside.year, inside.month));
            cursorYear = inside.year;
            cursorMonth = inside.month;
        }
        while (!cursor->Done() && cursor->NextClose() < minute)
            cursor->Next();
        if (cursor->Done() || cursor->NextClose() != minute)
            return nbsynth::ArchiveRecord{};  // off the model's grid: a console without sensors
        return cursor->Next();
    }

    void Archive(int64_t minute) {
        ConsoleRecord record =
            ConsoleRecordOf(ModelRecord(minute), FloorDiv(WallOfStandard(minute * 60), 60));
        if (minute <= repeatUntil)
            record.outsideTemp = static_cast<int16_t>(record.outsideTemp + 1);
        if (options.stationType == 17) {
            // A Vue has no extra sensors.
            record.leafTemps.fill(255);
            record.leafWetness.fill(255);
            record.soilTemps.fill(255);
            record.extraHumidities.fill(255);
            record.extraTemps.fill(255);
            record.soilMoistures.fill(255);
        }
        ring[static_cast<size_t>(next)] = console::EncodeRecord(record);
        next = (next + 1) % kRing;
        wrapped = wrapped || next == 0;
        lastArchived = minute;
    }

    void ArchiveDue() {
        const int64_t now = FloorDiv(ConsoleSeconds(), 60);
        // The first boundary of the interval grid after the newest record;
        // after a long jump of the clock only what the memory can hold.
        int64_t due = FloorDiv(lastArchived + interval, interval) * interval;
        if (now >= due && (now - due) / interval >= kRing)
            due = FloorDiv(now, interval) * interval - static_cast<int64_t>(kRing - 1) * interval;
        for (; due <= now; due += interval)
            Archive(due);
    }

    std::vector<ConsoleRecord> MemoryRecords() const {
        std::vector<ConsoleRecord> records;
        const int count = wrapped ? kRing : next;
        const int first = wrapped ? next : 0;
        for (int k = 0; k < count; ++k)
            records.push_back(
                console::DecodeRecord(ring[static_cast<size_t>((first + k) % kRing)].data()));
        return records;
    }

    // --- the protocol (mutex held); answers go to `out` ---
    void Queue(const void* data, size_t size, bool dropAfter = false) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.push_back({std::vector<uint8_t>(bytes, bytes + size), dropAfter});
    }
    void Queue(const std::string& text) { Queue(text.data(), text.size()); }
    void Ack() {
        if (faults.strayLineEnds)
            Queue("\n\r");
        const uint8_t ack = console::kAck;
        Queue(&ack, 1);
    }
    void Byte(uint8_t byte) { Queue(&byte, 1); }

    void OnConnect() {
        ++counters.connections;
        state = State::kAsleep;
        firstWakePending = true;
        line.clear();
    }

    void Receive(uint8_t byte) {
        lastByte = Clock::now();
        switch (state) {
            case State::kSilent: return;
            case State::kAsleep:
                if (byte == console::kLf || byte == console::kCr) {
                    if (faults.ignoreFirstWake && firstWakePending) {
                        firstWakePending = false;
                        return;
                    }
                    firstWakePending = false;
                    AnswerWake();
                }
                return;
            case State::kAwake: ReceiveCommandByte(byte); return;
            case State::kWaitTime:
            case State::kWaitStamp:
                binary.push_back(byte);
                if (binary.size() == (state == State::kWaitTime ? console::kTimeBlockSize
                                                                : console::kStampBlockSize))
                    state == State::kWaitTime ? FinishSetTime() : FinishStamp();
                return;
            case State::kWaitStart:
                if (byte == console::kAck) {
                    page = 0;
                    SendPage(false);
                } else if (byte == console::kEsc) {
                    state = State::kAwake;
                } else if (byte == console::kLf || byte == console::kCr) {
                    AnswerWake();
                }
                return;
            case State::kPaging: ReceivePagingByte(byte); return;
            case State::kLooping:
                if (byte == console::kLf || byte == console::kCr) {
                    loopLeft = 0;
                    AnswerWake();
                }
                return;
        }
    }

    void AnswerWake() {
        ++counters.wakeUps;
        state = State::kAwake;
        line.clear();
        Queue("\n\r");
    }

    void ReceiveCommandByte(uint8_t byte) {
        if (byte == console::kLf || byte == console::kCr) {
            if (line.empty()) {
                AnswerWake();
                return;
            }
            const std::string command = line;
            line.clear();
            Execute(command);
            return;
        }
        // "WRD" takes two binary bytes (the same sequence older stations
        // answered with their type).
        if ((line == "WRD" || line.size() == 4) && line.compare(0, 3, "WRD") == 0) {
            line.push_back(static_cast<char>(byte));
            return;
        }
        if (byte < 0x20 || byte > 0x7E || line.size() > 64)
            return;  // stray ACKs after a download, noise
        line.push_back(static_cast<char>(byte));
    }

    void Execute(const std::string& text) {
        if (text.size() == 5 && text.compare(0, 3, "WRD") == 0) {
            if (static_cast<uint8_t>(text[3]) == 0x12 && static_cast<uint8_t>(text[4]) == 0x4D) {
                Ack();
                Byte(static_cast<uint8_t>(options.stationType));
            } else {
                Byte(console::kNak);
            }
            return;
        }
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        if (words.empty())
            return;
        const std::string& name = words[0];
        auto reply = [&](const std::string& body) { Queue("\n\rOK\n\r" + body); };
        if (name == "TEST") {
            Queue("TEST\n\r");
        } else if (name == "VER") {
            reply(options.firmwareDate + "\n\r");
        } else if (name == "NVER") {
            if (!options.firmwareVersion.empty())  // older consoles do not know it
                reply(options.firmwareVersion + "\n\r");
        } else if (name == "RXCHECK") {
            reply(" 21629 15 0 3204 128\n\r");
        } else if (name == "BARDATA") {
            reply(BarData());
        } else if (name == "LAMPS" || name == "START" || name == "STOP") {
            reply("");
        } else if (name == "EEBRD") {
            int address = 0, count = 0;
            if (words.size() != 3 || !ParseHex(words[1], &address) || !ParseHex(words[2], &count) ||
                count < 1 || static_cast<size_t>(address + count) > kEepromSize) {
                Byte(console::kNak);
                return;
            }
            Ack();
            std::vector<uint8_t> block(eeprom.begin() + address, eeprom.begin() + address + count);
            console::AppendCrc(block);
            Queue(block.data(), block.size());
        } else if (name == "GETTIME") {
            Ack();
            const auto block = console::EncodeTime(ClockFields());
            Queue(block.data(), block.size());
        } else if (name == "SETTIME") {
            Ack();
            binary.clear();
            state = State::kWaitTime;
        } else if (name == "SETPER") {
            int minutes = 0;
            if (words.size() != 2 || !ParseDecimal(words[1], &minutes) ||
                !nbsynth::IsSupportedInterval(minutes)) {
                Byte(console::kNak);
                return;
            }
            const bool clears = options.intervalReply == IntervalReply::kAckAndClear;
            if (clears)
                Ack();
            else
                reply("");
            interval = minutes;
            eeprom[0x2D] = static_cast<uint8_t>(minutes);
            options.station.intervalMinutes = minutes;
            model = nbsynth::WeatherModel(options.station);
            cursor.reset();
            if (clears)
                ClearMemory();
        } else if (name == "CLRLOG") {
            Ack();
            ClearMemory();
        } else if (name == "LOOP" || name == "LPS") {
            int mask = 1, count = 0;
            const bool lps = name == "LPS";
            if (words.size() != (lps ? 3u : 2u) ||
                (lps && (!ParseDecimal(words[1], &mask) || mask < 1 || mask > 3)) ||
                !ParseDecimal(words.back(), &count) || count < 1) {
                Byte(console::kNak);
                return;
            }
            Ack();
            loopMask = mask;
            loopLeft = count;
            loopSent = 0;
            loopPeriod = lps ? options.lpsPeriod : options.loopPeriod;
            nextLoop = Clock::now();
            state = State::kLooping;
        } else if (name == "DMPAFT") {
            Ack();
            binary.clear();
            state = State::kWaitStamp;
        } else if (name == "DMP") {
            // The whole memory from its first physical page, which follows
            // the ACK at once; then a page for each ACK, as after DMPAFT.
            Ack();
            ++counters.downloads;
            pages = console::kPagesInMemory;
            page = 0;
            firstSlot = 0;
            SendPage(false);
        }
        // Other commands: the console's answer is not known; nothing is sent.
    }

    console::ConsoleTime ClockFields() const {
        const int64_t seconds = WallOfStandard(ConsoleSeconds());
        const console::Stamp stamp = console::StampOfMinute(FloorDiv(seconds, 60));
        console::ConsoleTime t;
        t.year = stamp.year;
        t.month = stamp.month;
        t.day = stamp.day;
        t.hour = stamp.hour;
        t.minute = stamp.minute;
        t.second = static_cast<int>(seconds - FloorDiv(seconds, 60) * 60);
        return t;
    }

    void FinishSetTime() {
        state = State::kAwake;
        const std::optional<console::ConsoleTime> time = console::DecodeTime(binary.data());
        if (!time) {
            Byte(console::kCancel);
            return;
        }
        const console::Stamp stamp{time->year, time->month, time->day, time->hour, time->minute};
        clockBase = StandardOfWall(console::MinuteOf(stamp) * 60 + time->second);
        hostBase = Clock::now();
        ++counters.clockSets;
        Ack();
    }

    void FinishStamp() {
        if (!console::HasValidCrc(binary.data(), binary.size())) {
            state = State::kAwake;
            Byte(console::kCancel);
            return;
        }
        const uint16_t date = static_cast<uint16_t>(binary[0] | (binary[1] << 8));
        const uint16_t time = static_cast<uint16_t>(binary[2] | (binary[3] << 8));
        std::optional<console::Stamp> asked;
        if (date != 0 || time != 0)
            asked = console::DecodeStamp(date, time);
        counters.dumpStamps.push_back(asked);
        ++counters.downloads;

        // The record after the stamp when the memory holds it exactly (the
        // newest such record), else the whole memory from its oldest record.
        const int held = wrapped ? kRing : next;
        int first = wrapped ? next : 0;
        int count = held;
        if (date != 0 || time != 0) {
            for (int k = 1; k <= held; ++k) {
                const int slot = (next - k + kRing) % kRing;
                const ConsoleRecord record =
                    console::DecodeRecord(ring[static_cast<size_t>(slot)].data());
                if (record.date == date && record.time == time) {
                    first = (slot + 1) % kRing;
                    count = k - 1;
                    break;
                }
            }
        }
        const int index = first % static_cast<int>(console::kRecordsPerPage);
        pages = count == 0 ? 0 : (index + count + 4) / 5;
        // The whole of a full memory is 513 pages whatever the write
        // pointer: the first page comes again at the end.
        if (count == kRing)
            pages = console::kPagesInMemory + 1;
        firstSlot = first - index;
        Ack();
        const auto header = console::EncodeDumpHeader({pages, index});
        Queue(header.data(), header.size());
        state = State::kWaitStart;  // even for no page the host answers ESC (or ACK)
    }

    console::DumpPage PageAt(int physical, int sequence) const {
        console::DumpPage p;
        p.sequence = sequence;
        for (size_t k = 0; k < console::kRecordsPerPage; ++k)
            p.slots[k] = ring[static_cast<size_t>(physical) * console::kRecordsPerPage + k];
        return p;
    }

    void SendPage(bool again) {
        if (pages == 0) {
            state = State::kAwake;
            return;
        }
        state = State::kPaging;
        if (faults.lostPage == page) {
            losingPage = true;
            return;
        }
        const int physical = (firstSlot / 5 + page) % console::kPagesInMemory;
        auto bytes = console::EncodePage(PageAt(physical, page & 0xFF));
        ++counters.pagesSent;
        if (again)
            ++counters.pagesResent;
        if (faults.garbageBeforePage == page) {
            faults.garbageBeforePage = -1;
            const uint8_t garbage[3] = {0x55, 0xAA, 0x00};
            Queue(garbage, sizeof garbage);
        }
        if (faults.badCrcPage == page) {
            faults.badCrcPage = -1;
            bytes[console::kPageSize - 1] ^= 0x5A;
        }
        bool drop = false;
        if (faults.dropAfterPage == page) {
            faults.dropAfterPage = -1;
            drop = true;
        }
        Queue(bytes.data(), bytes.size(), drop);
        state = State::kPaging;
    }

    void ReceivePagingByte(uint8_t byte) {
        if (byte == console::kAck) {
            if (page + 1 >= pages) {
                state = State::kAwake;
                return;
            }
            ++page;
            SendPage(false);
        } else if (byte == console::kNak || byte == console::kNakAlt) {
            const bool honoured =
                options.resend == ResendByte::kEither ||
                (options.resend == ResendByte::kOnly0x21 ? byte == console::kNak
                                                         : byte == console::kNakAlt);
            if (honoured && !losingPage)
                SendPage(true);
            else
                ++counters.resendsIgnored;
        } else if (byte == console::kEsc) {
            state = State::kAwake;
            if (losingPage)
                faults.lostPage = -1;
            losingPage = false;
        } else {
            // After the last page the host goes on with its next command.
            state = State::kAwake;
            ReceiveCommandByte(byte);
        }
    }

    void ClearMemory() {
        ring.assign(kRing, Unused());
        next = 0;
        wrapped = false;
    }

    // Sums over the memory's records stamped after wall minute `from` (and
    // not after `to`), walking back from the newest.
    struct Totals {
        int rain = 0, et = 0;
        double temperature = 0;  // °F/10, summed
        int temperatures = 0;
    };
    Totals TotalsSince(int64_t from, int64_t to) const {
        Totals t;
        const int held = wrapped ? kRing : next;
        for (int k = 1; k <= held; ++k) {
            const ConsoleRecord r =
                console::DecodeRecord(ring[static_cast<size_t>((next - k + kRing) % kRing)].data());
            if (console::ClassifySlot(r) != console::SlotKind::kRecord)
                continue;
            const int64_t minute = console::MinuteOf(*console::DecodeStamp(r.date, r.time));
            if (minute <= from - 120)  // an autumn hour's second pass may lie an hour back
                break;
            if (minute <= from || minute > to)
                continue;
            t.rain += r.rainClicks;
            t.et += r.et;
            if (r.outsideTemp != 32767) {
                t.temperature += r.outsideTemp;
                ++t.temperatures;
            }
        }
        return t;
    }

    // The current conditions: the model's weather at the console's clock,
    // the wind new at every packet, rain and evapotranspiration counted from
    // the memory's records of the day, month and year.
    console::LoopFields CurrentFields() const {
        console::LoopFields f;
        f.nextRecord = next;
        const int64_t standard = ConsoleSeconds();
        const int64_t wall = WallOfStandard(standard);
        const double minute = static_cast<double>(standard) / 60.0;
        const nbsynth::CurrentWeather w = model.Current(minute);
        auto fahrenheit = [](double c) { return c * 9.0 / 5.0 + 32.0; };
        const double outside = fahrenheit(w.temperature);
        f.outsideTemp = static_cast<int>(std::lround(outside * 10.0));
        f.insideTemp = static_cast<int>(std::lround(fahrenheit(w.insideTemp) * 10.0));
        f.outsideHumidity = std::clamp(static_cast<int>(std::lround(w.humidity)), 1, 100);
        f.insideHumidity = std::clamp(static_cast<int>(std::lround(w.insideHumidity)), 1, 100);
        f.barometer = static_cast<int>(std::lround(w.pressure * 29.530));
        const double before = model.Current(minute - 180.0).pressure;
        const double trend = (w.pressure - before) * 29.530;  // inHg/1000 in 3 hours
        f.barometerTrend = trend >= 60    ? 60
                           : trend >= 20  ? 20
                           : trend <= -60 ? -60
                           : trend <= -20 ? -20
                                          : 0;

        // Gusts around the average, a new speed in every packet.
        const uint64_t packet = static_cast<uint64_t>(counters.loopPackets) + 1;
        uint64_t bits = (options.station.seed + 0x9E3779B97F4A7C15ULL * packet) ^ (packet << 29);
        bits = (bits ^ (bits >> 31)) * 0xBF58476D1CE4E5B9ULL;
        const double gust = static_cast<double>(bits >> 11) / 9007199254740992.0;
        f.windAverage10 = static_cast<int>(std::lround(w.wind));
        f.windSpeed = w.wind > 0.0 ? static_cast<int>(std::lround(w.wind * (0.6 + 0.8 * gust))) : 0;
        f.windAverage2 = static_cast<int>(std::lround(w.wind * (0.8 + 0.4 * gust) * 10.0));
        f.windGust10 = static_cast<int>(std::lround(w.wind * 1.5));
        const int degrees = static_cast<int>(std::lround(w.direction + 20.0 * (gust - 0.5))) % 360;
        f.windDirection = degrees <= 0 ? degrees + 360 : degrees;
        f.gustDirection = f.windDirection;

        const double mmPerClick = nbsynth::MillimetresPerClick(options.station.rainCollector);
        f.rainRate = static_cast<int>(std::lround(w.rainRate / mmPerClick));
        const int64_t now = FloorDiv(wall, 60);
        const console::Stamp today = console::StampOfMinute(now);
        const Totals day = TotalsSince(FloorDiv(now, 1440) * 1440, now);
        const Totals month =
            TotalsSince(console::MinuteOf({today.year, today.month, 1, 0, 0}), now);
        const Totals year = TotalsSince(console::MinuteOf({today.year, 1, 1, 0, 0}), now);
        f.dayRain = day.rain;
        f.monthRain = month.rain;
        f.yearRain = year.rain;
        f.dayEt = day.et;
        f.monthEt = month.et / 10;
        f.yearEt = year.et / 10;
        f.solar = static_cast<int>(std::lround(w.solar));
        f.uv = static_cast<int>(std::min(std::lround(w.uv * 10.0), 254L));

        const int newest = (next - 1 + kRing) % kRing;
        const ConsoleRecord r = console::DecodeRecord(ring[static_cast<size_t>(newest)].data());
        if (console::ClassifySlot(r) == console::SlotKind::kRecord) {
            std::copy(r.extraTemps.begin(), r.extraTemps.end(), f.extraTemps.begin());
            std::copy(r.soilTemps.begin(), r.soilTemps.end(), f.soilTemps.begin());
            std::copy(r.extraHumidities.begin(), r.extraHumidities.end(),
                      f.extraHumidities.begin());
            std::copy(r.soilMoistures.begin(), r.soilMoistures.end(), f.soilMoistures.begin());
            std::copy(r.leafWetness.begin(), r.leafWetness.end(), f.leafWetnesses.begin());
            f.forecastRule = r.forecastRule;
        }
        f.forecastIcons = w.rainRate > 0.0 ? 0x03
                          : w.cloud > 0.7  ? 0x02
                          : w.cloud > 0.35 ? 0x06
                                           : 0x08;
        // Sunrise and sunset of the model's sun, on the clock the console shows.
        const double shift = static_cast<double>(wall - standard) / 3600.0;
        auto hhmm = [&](double hours) {
            const int minutes = static_cast<int>(std::lround((hours + shift) * 60.0)) % 1440;
            return minutes / 60 * 100 + minutes % 60;
        };
        f.sunrise = hhmm(w.sunrise);
        f.sunset = hhmm(w.sunset);

        // LOOP2's derived values, in whole degrees.
        const double gamma = std::log(std::max(w.humidity, 1.0) / 100.0) +
                             17.625 * w.temperature / (243.04 + w.temperature);
        f.dewPoint = static_cast<int>(std::lround(fahrenheit(243.04 * gamma / (17.625 - gamma))));
        const double rh = w.humidity;
        f.heatIndex = static_cast<int>(std::lround(
            outside < 80.0
                ? outside
                : -42.379 + 2.04901523 * outside + 10.14333127 * rh - 0.22475541 * outside * rh -
                      0.00683783 * outside * outside - 0.05481717 * rh * rh +
                      0.00122874 * outside * outside * rh + 0.00085282 * outside * rh * rh -
                      0.00000199 * outside * outside * rh * rh));
        const double v = std::pow(std::max(w.wind, 0.0), 0.16);
        f.windChill = static_cast<int>(
            std::lround(outside > 50.0 || w.wind < 3.0
                            ? outside
                            : 35.74 + 0.6215 * outside - 35.75 * v + 0.4275 * outside * v));
        f.absoluteBarometer = static_cast<int>(std::lround(f.barometer / ReductionRatio()));
        return f;
    }

    // The factor from station pressure to sea-level pressure at the
    // console's elevation, with the last 12 hours' mean temperature.
    double ReductionRatio() const {
        const double metres = options.elevationFeet * 0.3048;
        return std::exp(metres /
                        (29.263 * (VirtualTemperature() - 32.0) * 5.0 / 9.0 + 29.263 * 273.15));
    }
    double VirtualTemperature() const {  // °F
        const int64_t now = FloorDiv(WallOfStandard(ConsoleSeconds()), 60);
        const Totals t = TotalsSince(now - 720, now);
        return t.temperatures > 0 ? t.temperature / t.temperatures / 10.0 : 59.0;
    }

    // BARDATA's lines: the barometer and what its reduction uses.
    std::string BarData() const {
        const console::LoopFields f = CurrentFields();
        const double ratio = ReductionRatio();
        const double dewC = (f.dewPoint - 32.0) * 5.0 / 9.0;
        const double vapour = 6.112 * std::exp(17.62 * dewC / (243.12 + dewC));  // hPa
        auto u16 = [&](size_t at) { return eeprom[at] | (eeprom[at + 1] << 8); };
        std::ostringstream out;
        out << "BAR " << f.barometer << "\n\r"
            << "ELEVATION " << options.elevationFeet << "\n\r"
            << "DEW POINT " << f.dewPoint << "\n\r"
            << "VIRTUAL TEMP " << std::lround(VirtualTemperature()) << "\n\r"
            << "C " << std::lround(vapour * 2.0) << "\n\r"
            << "R " << std::lround(ratio * 1000.0) << "\n\r"
            << "BARCAL " << static_cast<int16_t>(u16(0x05)) << "\n\r"
            << "GAIN " << u16(0x01) << "\n\r"
            << "OFFSET " << u16(0x03) << "\n\r";
        return out.str();
    }

    // Timers: archiving, LOOP packets, the console falling asleep.
    void Tick() {
        ArchiveDue();
        const auto now = Clock::now();
        if (state == State::kLooping && loopLeft > 0 && now >= nextLoop) {
            const bool second = loopMask == 2 || (loopMask == 3 && loopSent % 2 == 1);
            const auto packet = second ? console::EncodeLoop2(CurrentFields())
                                       : console::EncodeLoop(CurrentFields());
            Queue(packet.data(), packet.size());
            ++counters.loopPackets;
            ++loopSent;
            --loopLeft;
            nextLoop = now + loopPeriod;
            if (loopLeft == 0)
                state = State::kAsleep;  // it sleeps after a LOOP: wake it again
        }
        if ((state == State::kWaitTime || state == State::kWaitStamp) &&
            now - lastByte > kBinaryWait)
            state = State::kAwake;
        if ((state == State::kPaging || state == State::kWaitStart) && now - lastByte > kPagingWait)
            state = State::kAsleep;
        if (state == State::kSilent && now - silentSince > kSilentFor)
            state = State::kAsleep;
        if (state == State::kAwake && now - lastByte > kAwakeFor)
            state = State::kAsleep;
    }

    // --- serving ---
    void Run();
    bool WriteOut(int fd, const std::vector<uint8_t>& bytes);
    void CloseClient() {
        if (clientFd >= 0)
            ::close(clientFd);
        clientFd = -1;
    }

    SimulatorOptions options;
    nbsynth::WeatherModel model;
    mutable std::mutex mutex;  // guards everything but the descriptors and the thread
    int interval = 5;
    int64_t clockBase = 0;
    Clock::time_point hostBase;
    std::vector<RecordBlock> ring;
    int next = 0;
    bool wrapped = false;
    int64_t lastArchived = std::numeric_limits<int64_t>::min() / 2;
    int64_t repeatUntil = std::numeric_limits<int64_t>::min();
    std::optional<nbsynth::MonthRecords> cursor;
    int cursorYear = 0, cursorMonth = 0;
    std::array<uint8_t, kEepromSize> eeprom{};
    Faults faults;
    Counters counters;

    State state = State::kAsleep;
    bool firstWakePending = true;
    std::string line;
    std::vector<uint8_t> binary;
    Clock::time_point lastByte = Clock::now();
    Clock::time_point silentSince;
    int pages = 0, page = 0, firstSlot = 0;
    bool losingPage = false;  // the lost-page fault is on: resend requests go unanswered
    int loopMask = 1, loopLeft = 0, loopSent = 0;
    std::chrono::milliseconds loopPeriod{2000};
    Clock::time_point nextLoop;

    struct Out {
        std::vector<uint8_t> bytes;
        bool dropAfter = false;
    };
    std::vector<Out> out;

    // Serving: set before the thread starts, then the thread's own.
    bool isPty = false;
    int listenFd = -1, clientFd = -1, masterFd = -1, slaveFd = -1;
    int wakePipe[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::thread thread;
    Clock::time_point lineFreeAt = Clock::now();
};

bool CConsoleSimulator::Impl::WriteOut(int fd, const std::vector<uint8_t>& bytes) {
    // With a simulated line rate the bytes leave in small chunks, each when
    // the line would have carried the ones before it.
    const size_t chunk = options.baud > 0 ? 16 : bytes.size();
    const double secondsPerByte = options.baud > 0 ? 10.0 / options.baud : 0.0;
    size_t done = 0;
    while (done < bytes.size()) {
        if (stop)
            return false;
        const size_t size = std::min(chunk, bytes.size() - done);
        if (options.baud > 0) {
            const auto now = Clock::now();
            if (lineFreeAt > now)
                std::this_thread::sleep_until(lineFreeAt);
            lineFreeAt = std::max(lineFreeAt, now) +
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                             secondsPerByte * static_cast<double>(size)));
        }
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::write(fd, bytes.data() + done + sent, size - sent);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 200) < 0 && errno != EINTR)
                    return false;
                if (stop)
                    return false;
                continue;
            }
            return false;
        }
        done += size;
    }
    return true;
}

void CConsoleSimulator::Impl::Run() {
    uint8_t buffer[1024];
    while (!stop) {
        pollfd fds[2];
        nfds_t count = 0;
        fds[count++] = {wakePipe[0], POLLIN, 0};
        int dataFd = isPty ? masterFd : clientFd;
        if (dataFd >= 0)
            fds[count++] = {dataFd, POLLIN, 0};
        else if (listenFd >= 0)
            fds[count++] = {listenFd, POLLIN, 0};
        ::poll(fds, count, 50);
        if (stop)
            break;
        if ((fds[0].revents & POLLIN) != 0) {
            while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
            }
        }
        if (dataFd < 0 && listenFd >= 0 && count > 1 && (fds[1].revents & POLLIN) != 0) {
            clientFd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (clientFd >= 0) {
                std::lock_guard<std::mutex> lock(mutex);
                OnConnect();
            }
            continue;
        }
        std::vector<Out> pending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (dataFd >= 0 && count > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = ::read(dataFd, buffer, sizeof buffer);
                if (n > 0) {
                    for (ssize_t i = 0; i < n; ++i)
                        Receive(buffer[i]);
                } else if (!isPty && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
                    CloseClient();
                    state = State::kAsleep;
                    out.clear();
                    continue;
                }
            }
            Tick();
            pending.swap(out);
        }
        for (const Out& item : pending) {
            const int fd = isPty ? masterFd : clientFd;
            if (fd < 0)
                break;
            if (!WriteOut(fd, item.bytes) && !isPty) {
                CloseClient();
                break;
            }
            if (item.dropAfter) {
                std::lock_guard<std::mutex> lock(mutex);
                if (isPty) {
                    state = State::kSilent;
                    silentSince = Clock::now();
                } else {
                    CloseClient();
                    state = State::kAsleep;
                }
                out.clear();
                break;
            }
        }
    }
}

CConsoleSimulator::CConsoleSimulator(const SimulatorOptions& options) : m_impl(new Impl(options)) {}

CConsoleSimulator::~CConsoleSimulator() {
    Stop();
    delete m_impl;
}

std::string CConsoleSimulator::ServePty() {
    termios raw{};
    cfmakeraw(&raw);
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
        throw std::runtime_error(std::string("cannot make a pseudo-terminal: ") +
                                 std::strerror(errno));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    const char* name = ::ttyname(slave);
    const std::string path = name != nullptr ? name : "";
    m_impl->isPty = true;
    m_impl->masterFd = master;
    m_impl->slaveFd = slave;  // kept open: the master reads no hang-up between readers
    if (::pipe2(m_impl->wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->OnConnect();
    }
    m_impl->thread = std::thread([this] { m_impl->Run(); });
    return path;
}

int CConsoleSimulator::ServeTcp(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw std::runtime_error("cannot make a socket");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(error));
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_impl->listenFd = fd;
    if (::pipe2(m_impl->wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    m_impl->thread = std::thread([this] { m_impl->Run(); });
    return ntohs(address.sin_port);
}

void CConsoleSimulator::Stop() {
    m_impl->stop = true;
    if (m_impl->wakePipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_impl->wakePipe[1], &byte, 1);
    }
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    for (int* fd : {&m_impl->listenFd, &m_impl->clientFd, &m_impl->masterFd, &m_impl->slaveFd,
                    &m_impl->wakePipe[0], &m_impl->wakePipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

std::vector<ConsoleRecord> CConsoleSimulator::Memory() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->MemoryRecords();
}

std::vector<uint8_t> CConsoleSimulator::Eeprom() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return std::vector<uint8_t>(m_impl->eeprom.begin(), m_impl->eeprom.end());
}

console::ConsoleTime CConsoleSimulator::Clock() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->ClockFields();
}

void CConsoleSimulator::AdvanceClock(int64_t seconds) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->clockBase += seconds;
    m_impl->ArchiveDue();
}

void CConsoleSimulator::PowerLoss(int intervals) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const int64_t back = static_cast<int64_t>(intervals) * m_impl->interval;
    m_impl->repeatUntil = m_impl->lastArchived;
    m_impl->clockBase -= back * 60;
    m_impl->lastArchived -= back;
}

void CConsoleSimulator::DamageRecord(int fromNewest) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const int slot = (m_impl->next - 1 - fromNewest + 2 * kRing) % kRing;
    m_impl->ring[static_cast<size_t>(slot)][42] = 0xB7;
}

void CConsoleSimulator::SetFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->faults = faults;
}

Counters CConsoleSimulator::GetCounters() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->counters;
}

}  // namespace consolesim
