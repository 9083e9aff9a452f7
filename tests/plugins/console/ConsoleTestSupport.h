// What the console reader's tests share: a simulator on a pseudo-terminal or
// a TCP port, and the check that an archive folder holds exactly a list of
// console records, read back by the archive reader plugin and by offset.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "ConsoleProtocol.h"
#include "ConsoleSimulator.h"
#include "ConsoleTransport.h"
#include "Probes.h"
#include "WdatWriter.h"
#include "WlkTestSupport.h"

namespace consoletest {

using console::ConsoleRecord;

// A simulator serving on a pseudo-terminal or on TCP, and the console
// address that reaches it.
struct ServedSimulator {
    ServedSimulator(const consolesim::SimulatorOptions& options, bool tcp) : simulator(options) {
        if (tcp) {
            address.kind = console::ConsoleAddress::kTcp;
            address.host = "127.0.0.1";
            address.port = simulator.ServeTcp(0);
            address.text = "tcp:127.0.0.1:" + std::to_string(address.port);
        } else {
            address.kind = console::ConsoleAddress::kSerial;
            address.device = simulator.ServePty();
            address.text = "serial:" + address.device;
        }
    }
    consolesim::CConsoleSimulator simulator;
    console::ConsoleAddress address;
};

// Simulator options for a console whose clock reads `stamp` now (the
// process's time zone must be UTC).
inline consolesim::SimulatorOptions OptionsAt(const console::Stamp& stamp, int records) {
    consolesim::SimulatorOptions options;
    options.records = records;
    options.station.seed = 7;
    options.lpsPeriod = std::chrono::milliseconds(100);
    options.loopPeriod = std::chrono::milliseconds(100);
    options.clockOffsetSeconds =
        console::MinuteOf(stamp) * 60 + 30 - static_cast<int64_t>(std::time(nullptr));
    return options;
}

// Simulator options for a console whose standard-time clock is at the
// instant `instant` (seconds since 1970 UTC) now, in the process's zone: on
// automatic daylight saving it shows that instant's wall time.
inline consolesim::SimulatorOptions OptionsAtInstant(int64_t instant, int records) {
    auto standardOffset = [](int64_t t) {
        const std::time_t time = static_cast<std::time_t>(t);
        std::tm local{};
        localtime_r(&time, &local);
        if (local.tm_isdst <= 0)
            return static_cast<int64_t>(local.tm_gmtoff);
        std::tm standard = local;
        standard.tm_isdst = 0;
        return static_cast<int64_t>(local.tm_gmtoff) -
               (static_cast<int64_t>(std::mktime(&standard)) - t);
    };
    consolesim::SimulatorOptions options = OptionsAt({2000, 1, 1, 0, 0}, records);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    options.clockOffsetSeconds = instant + standardOffset(instant) - (now + standardOffset(now));
    return options;
}

// The instant of a local wall time in the process's zone (the earlier one
// of a repeated hour), seconds since 1970 UTC.
inline int64_t InstantOfWall(int year, int month, int day, int hour, int minute) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_isdst = 1;  // the summer reading first: the earlier instant in autumn
    std::tm copy = fields;
    const int64_t summer = static_cast<int64_t>(std::mktime(&copy));
    copy = fields;
    copy.tm_isdst = 0;
    const int64_t winter = static_cast<int64_t>(std::mktime(&copy));
    // Keep the reading that round-trips, the earlier when both do.
    auto shows = [&](int64_t t) {
        const std::time_t time = static_cast<std::time_t>(t);
        std::tm local{};
        localtime_r(&time, &local);
        return local.tm_hour == hour && local.tm_min == minute && local.tm_mday == day;
    };
    if (shows(summer) && shows(winter))
        return std::min(summer, winter);
    return shows(summer) ? summer : winter;
}

// The time the archive reader gives a record of a console on UTC.
inline uint32_t TimeOf(const ConsoleRecord& r) {
    return static_cast<uint32_t>(console::MinuteOf(*console::DecodeStamp(r.date, r.time)) * 60);
}

// The records a download must store from a memory: the records in memory
// order whose stamps increase, the first of repeated stamps; damaged ones
// left out.
inline std::vector<ConsoleRecord> Storable(const std::vector<ConsoleRecord>& memory,
                                           int64_t after = std::numeric_limits<int64_t>::min()) {
    std::vector<ConsoleRecord> kept;
    int64_t last = after;
    for (const ConsoleRecord& r : memory) {
        if (console::ClassifySlot(r) != console::SlotKind::kRecord)
            continue;
        const int64_t minute = console::MinuteOf(*console::DecodeStamp(r.date, r.time));
        if (minute <= last)
            continue;
        last = minute;
        kept.push_back(r);
    }
    return kept;
}

inline float Byte(uint8_t raw, int shift = 0) {
    return raw == 255 ? kNoValue : static_cast<float>(raw - shift);
}

// The folder's archives hold exactly `expected`, in order: as the archive
// reader plugin reads them (time and every probe it delivers) and by offset
// (the fields it does not read); and every file's index agrees with its
// records.
// `times`, when given, are the records' times (else the stamps read as UTC);
// `interval` the archive interval every record carries.
inline void ExpectFolderHolds(const std::string& folder, const std::vector<ConsoleRecord>& expected,
                              const std::vector<uint32_t>* expectedTimes = nullptr,
                              int interval = 5) {
    LoadedPlugin plugin(0);
    ASSERT_NE(plugin.Get(), nullptr);
    plugin->SetSource((folder + "/*.*;").c_str());
    CData* data = nullptr;
    plugin->GetRecords(0, 0xFFFFFFFFu, &data);
    ASSERT_NE(data, nullptr);
    const std::vector<uint32_t>& times = data->GetTimes(kOutdoorTemperature);
    ASSERT_EQ(times.size(), expected.size());
    std::vector<std::vector<float>> columns(kEvapotranspiration + 1);
    for (int probe = 0; probe <= kEvapotranspiration; ++probe)
        columns[static_cast<size_t>(probe)] = data->GetValues(probe, false);
    auto values = [&](int probe) -> const std::vector<float>& {
        return columns[static_cast<size_t>(probe)];
    };
    const auto& outside = values(kOutdoorTemperature);
    const auto& inside = values(kIndoorTemperature);
    const auto& outHum = values(kOutdoorHumidity);
    const auto& inHum = values(kIndoorHumidity);
    const auto& pressure = values(kRelativePressure);
    const auto& rain = values(kRelativeRainfall);
    const auto& wind = values(kWindSpeed);
    const auto& gust = values(kWindGust);
    const auto& direction = values(kWindDirection);
    const auto& solar = values(kSolarRadiation);
    const auto& uv = values(kUvIndex);
    const auto& et = values(kEvapotranspiration);
    for (size_t i = 0; i < expected.size(); ++i) {
        const ConsoleRecord& r = expected[i];
        SCOPED_TRACE("record " + std::to_string(i) + " time " + std::to_string(r.time));
        ASSERT_EQ(times[i], expectedTimes != nullptr ? (*expectedTimes)[i] : TimeOf(r));
        EXPECT_FLOAT_EQ(outside[i], static_cast<float>(r.outsideTemp * 0.1));
        EXPECT_FLOAT_EQ(inside[i], static_cast<float>(r.insideTemp * 0.1));
        EXPECT_FLOAT_EQ(outHum[i], static_cast<float>(r.outsideHumidity * 10 * 0.1));
        EXPECT_FLOAT_EQ(inHum[i], static_cast<float>(r.insideHumidity * 10 * 0.1));
        EXPECT_FLOAT_EQ(pressure[i], static_cast<float>(r.barometer * 0.001));
        EXPECT_FLOAT_EQ(rain[i], static_cast<float>(r.rainClicks) * 0.254f);
        EXPECT_FLOAT_EQ(wind[i], static_cast<float>(r.averageWind * 10 * 0.1));
        EXPECT_FLOAT_EQ(gust[i], static_cast<float>(r.highWind * 10 * 0.1));
        EXPECT_FLOAT_EQ(direction[i], r.prevailingDirection <= 15
                                          ? static_cast<float>(r.prevailingDirection * 22.5)
                                          : kNoValue);
        EXPECT_FLOAT_EQ(solar[i], static_cast<float>(r.solar));
        EXPECT_FLOAT_EQ(uv[i], r.uv == 255 ? kNoValue : static_cast<float>(r.uv * 0.1));
        EXPECT_FLOAT_EQ(et[i], static_cast<float>(r.et * 0.0254));
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(values(kTemperature1 + k)[i], k < 3 ? Byte(r.extraTemps[k], 90) : kNoValue);
            EXPECT_EQ(values(kHumidity1 + k)[i], k < 2 ? Byte(r.extraHumidities[k]) : kNoValue);
        }
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(values(kSoilTemperature1 + k)[i],
                      k < 4 ? Byte(r.soilTemps[k], 90) : kNoValue);
            EXPECT_EQ(values(kSoilMoisture1 + k)[i], k < 4 ? Byte(r.soilMoistures[k]) : kNoValue);
        }
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(values(kLeafWetness1 + k)[i], k < 2 ? Byte(r.leafWetness[k]) : kNoValue);
            EXPECT_EQ(values(kLeafTemperature1 + k)[i],
                      k < 2 ? Byte(r.leafTemps[k], 90) : kNoValue);
        }
    }

    // By offset, file after file.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    size_t next = 0;
    for (const std::string& path : files) {
        const archive_bytes::Bytes bytes = archive_bytes::ReadBytes(path);
        EXPECT_EQ(archive_bytes::ArchiveFault(bytes), "") << path;
        for (int day = 1; day <= 31; ++day) {
            for (size_t at : archive_bytes::ArchiveRecords(bytes, day)) {
                ASSERT_LT(next, expected.size()) << path;
                const ConsoleRecord& r = expected[next++];
                const wdat::ArchiveRecord a = wdat::DecodeArchiveRecord(bytes.data() + at);
                SCOPED_TRACE(path + " day " + std::to_string(day));
                if (interval > 0) {
                    EXPECT_EQ(a.interval, interval);
                }
                EXPECT_EQ(a.highOutsideTemp, r.highOutsideTemp);
                EXPECT_EQ(a.lowOutsideTemp, r.lowOutsideTemp);
                EXPECT_EQ(a.highRainRate, r.highRainRate);
                EXPECT_EQ(a.highWindDirection, r.highWindDirection);
                EXPECT_EQ(a.windSamples, r.windSamples);
                EXPECT_EQ(a.highSolar, r.highSolar);
                EXPECT_EQ(a.highUv, r.highUv);
                EXPECT_EQ(a.forecast, r.forecastRule);
                EXPECT_EQ(a.rain, 0x1000 | r.rainClicks);
            }
        }
    }
    EXPECT_EQ(next, expected.size());
}

}  // namespace consoletest
