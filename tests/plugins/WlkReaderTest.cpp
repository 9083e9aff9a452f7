#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "CoreInterface.h"
#include "IniFile.h"
#include "RecordClock.h"
#include "SyntheticStation.h"
#include "TraceLog.h"
#include "Units.h"
#include "WlkReader.h"
#include "WlkTestSupport.h"

namespace {

using nbsynth::ArchiveRecord;
using nbsynth::MonthArchive;

// A record with every sensor of the field table at a known value.
ArchiveRecord FullRecord(int minutes) {
    ArchiveRecord r;
    r.timeOfDay = static_cast<int16_t>(minutes);
    r.outsideTemp = 496;
    r.insideTemp = 670;
    r.barometer = 29941;
    r.outsideHumidity = 940;
    r.insideHumidity = 550;
    r.rain = 0x2003;
    r.averageWind = 25;
    r.highWind = 80;
    r.windDirection = 4;
    r.solar = 512;
    r.uv = 35;
    r.et = 1;  // a thousandth of an inch
    r.leafTemps = {150, 255, 255, 255};
    r.soilTemps = {140, 255, 255, 255, 255, 90};
    r.soilMoistures = {20, 255, 255, 255, 255, 255};
    r.leafWetness = {3, 255, 255, 255};
    r.extraTemps = {162, 255, 255, 255, 255, 255, 255};
    r.extraHumidities = {65, 255, 255, 255, 255, 255, 255};
    return r;
}

// The records of the plugin for [start, end].
CData* Records(CInterface* plugin, uint32_t start, uint32_t end) {
    CData* records = nullptr;
    plugin->GetRecords(start, end, &records);
    return records;
}

class WlkReader : public WlkTest {};

TEST_F(WlkReader, LoadsIntoACoreSlot) {
    void* core = dlopen(NB_BIN_DIR "/libnbcore.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(core, nullptr) << dlerror();
    auto init = reinterpret_cast<InitCoreFunc>(dlsym(core, "_InitCore"));
    auto kill = reinterpret_cast<KillCoreFunc>(dlsym(core, "_KillCore"));
    CTraceLog log, pluginLog(6);
    CCoreInterface* nb = init(&log);
    EXPECT_EQ(nb->LoadPlugin(kSource1, kWlkReaderPath.c_str(), &pluginLog), 1);
    EXPECT_EQ(nb->IsPluginLoaded(kSource1), 1);
    EXPECT_EQ(nb->ShowPluginOptions(kSource1), 0);
    kill(nb);
    dlclose(core);

    LoadedPlugin plugin(0);
    ASSERT_NE(plugin.Get(), nullptr);
    EXPECT_STREQ(plugin->GetStationName(), "Vantage Pro 1&2");
    void* library = dlopen(kWlkReaderPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(dlsym(library, "Create"), dlsym(library, "_Create"));
    EXPECT_EQ(dlsym(library, "Destroy"), dlsym(library, "_Destroy"));
    dlclose(library);
}

TEST_F(WlkReader, ReadsSyntheticMonthsAsTheCoreWill) {
    nbsynth::StationOptions options;
    options.intervalMinutes = 10;
    options.seed = 7;
    const std::vector<std::string> files =
        nbsynth::GenerateMonths(options, 2014, 1, 2, m_data.Path());
    const MonthArchive january = nbsynth::WeatherModel(options).GenerateMonth(2014, 1);

    LoadedPlugin plugin(0x1000);
    ASSERT_NE(plugin.Get(), nullptr);
    for (const std::string& source : {m_data.Path() + "/*.*;", files[1] + ";" + files[0]}) {
        SCOPED_TRACE(source);
        plugin->SetTimeZone(1);
        plugin->SetSource(source.c_str());
        uint32_t first = 0, last = 0;
        ASSERT_EQ(plugin->GetTimeRange(&first, &last), 1);
        EXPECT_EQ(first, LocalTime(2014, 1, 1, 0, 10));
        EXPECT_EQ(last, LocalTime(2014, 3, 1));  // the 24:00 record of 28 February

        // A day as the core asks for it: from one day before.
        const uint32_t start = LocalTime(2014, 1, 15), end = LocalTime(2014, 1, 16);
        CData* records = Records(plugin.Get(), start - 86400, end);
        ASSERT_NE(records, nullptr);
        EXPECT_EQ(records->GetUnits(), 0x12031u);
        const std::vector<uint32_t>& times = records->GetTimes(kOutdoorTemperature);
        ASSERT_EQ(times.size(), 2u * 144 + 1);
        EXPECT_EQ(records->GetTimeBase(kOutdoorTemperature), 1);
        EXPECT_EQ(times.front(), start - 86400);
        for (size_t i = 1; i < times.size(); ++i)
            ASSERT_EQ(times[i] - times[i - 1], 600u);

        // Values are the file's, scaled: day 14 starts with its 00:10 record.
        const std::vector<float>& temperature = records->GetValues(kOutdoorTemperature, false);
        const std::vector<float>& pressure = records->GetValues(kRelativePressure, false);
        const std::vector<ArchiveRecord>& day14 = january.Records(14);
        for (size_t i = 0; i < day14.size(); ++i) {
            ASSERT_FLOAT_EQ(temperature[i + 1], day14[i].outsideTemp * 0.1f);
            ASSERT_FLOAT_EQ(pressure[i + 1], day14[i].barometer * 0.001f);
        }

        // The core derives what the station does not deliver.
        const std::vector<float>& dewPoint = records->GetValues(kDewPoint, true);
        ASSERT_EQ(dewPoint.size(), times.size());
        for (size_t i = 0; i < dewPoint.size(); ++i) {
            ASSERT_LE(dewPoint[i], temperature[i] + 0.01f) << "dew point above the temperature";
        }
        EXPECT_EQ(records->GetValues(kAbsolutePressure, true).size(), times.size());
    }
}

// Winter months in these tests: a station on standard time (the default) and
// the local calendar agree.
TEST_F(WlkReader, FieldsMapToProbesAndUnits) {
    MonthArchive month;
    month.AddRecord(3, FullRecord(600));
    ArchiveRecord absent;  // a console without sensors: every field holds its no-data value
    absent.timeOfDay = 610;
    absent.rain = 0x4005;  // a collector type the station does not define
    month.AddRecord(3, absent);
    ArchiveRecord other = FullRecord(620);
    other.rain = 0x0001;
    other.et = 255;  // the one-byte "no sensor" value
    month.AddRecord(3, other);
    month.WriteFile(m_data.File("2015-01.wlk"));

    LoadedPlugin plugin(0);
    plugin->SetSource(m_data.File("2015-01.wlk").c_str());
    CData* records = Records(plugin.Get(), 0, 0xFFFFFFFF);
    ASSERT_EQ(records->GetTimes(kOutdoorTemperature),
              (std::vector<uint32_t>{LocalTime(2015, 1, 3, 10), LocalTime(2015, 1, 3, 10, 10),
                                     LocalTime(2015, 1, 3, 10, 20)}));
    struct Case {
        int probe;
        float full, absent;
    };
    const Case cases[] = {
        {kOutdoorTemperature, 49.6f, kNoValue},
        {kIndoorTemperature, 67.0f, kNoValue},
        {kRelativePressure, 29.941f, kNoValue},
        {kOutdoorHumidity, 94.0f, kNoValue},
        {kIndoorHumidity, 55.0f, kNoValue},
        {kRelativeRainfall, 0.6f, kNoValue},
        {kWindSpeed, 2.5f, kNoValue},
        {kWindGust, 8.0f, kNoValue},
        {kWindDirection, 90.0f, kNoValue},
        {kSolarRadiation, 512.0f, kNoValue},
        {kUvIndex, 3.5f, kNoValue},
        {kEvapotranspiration, 0.0254f, 0.0f},
        {kLeafTemperature1, 60.0f, kNoValue},
        {kLeafTemperature1 + 1, kNoValue, kNoValue},
        {kSoilTemperature1, 50.0f, kNoValue},
        {kSoilTemperature1 + 5, 0.0f, kNoValue},
        {kSoilMoisture1, 20.0f, kNoValue},
        {kLeafWetness1, 3.0f, kNoValue},
        {kTemperature1, 72.0f, kNoValue},
        {kTemperature1 + 6, kNoValue, kNoValue},
        {kHumidity1, 65.0f, kNoValue},
        {kHumidity1 + 3, kNoValue, kNoValue},
    };
    for (const Case& c : cases) {
        const std::vector<float>& v = records->GetValues(c.probe, false);
        ASSERT_EQ(v.size(), 3u) << c.probe;
        EXPECT_FLOAT_EQ(v[0], c.full) << GetProbeInfo(c.probe).key;
        EXPECT_FLOAT_EQ(v[1], c.absent) << GetProbeInfo(c.probe).key;
    }
    EXPECT_FLOAT_EQ(records->GetValues(kRelativeRainfall, false)[2], 2.54f);
    EXPECT_EQ(records->GetValues(kEvapotranspiration, false)[2], kNoValue);
    for (int probe :
         {kAbsolutePressure, kAbsoluteRainfall, kDewPoint, kWindChill, kHeatIndex, kCloudBase,
          kRainfall1h, kRainfall24h, kWindSpeed10, kWeatherIcon, kWeatherForecast}) {
        EXPECT_TRUE(records->GetValues(probe, false).empty()) << "not delivered: " << probe;
    }
}

TEST_F(WlkReader, DaysWithoutArchiveRecordsAndPeriodsInsideAMonth) {
    MonthArchive month;
    month.AddDay(2);  // summaries only
    for (int day : {1, 14, 15, 16}) {
        for (int m = 0; m < 1440; m += 360)
            month.AddRecord(day, FullRecord(m + 60));
    }
    month.WriteFile(m_data.File("2015-02.wlk"));
    LoadedPlugin plugin(0);
    plugin->SetSource(m_data.File("2015-02.wlk").c_str());

    EXPECT_EQ(Records(plugin.Get(), LocalTime(2015, 2, 2), LocalTime(2015, 2, 3) - 1)
                  ->GetTimes(kOutdoorTemperature)
                  .size(),
              0u);
    const uint32_t start = LocalTime(2015, 2, 15, 7);
    const std::vector<uint32_t>& times =
        Records(plugin.Get(), start, LocalTime(2015, 2, 16, 12))->GetTimes(kOutdoorTemperature);
    EXPECT_EQ(times, (std::vector<uint32_t>{LocalTime(2015, 2, 15, 7), LocalTime(2015, 2, 15, 13),
                                            LocalTime(2015, 2, 15, 19), LocalTime(2015, 2, 16, 1),
                                            LocalTime(2015, 2, 16, 7)}));
    uint32_t first = 0, last = 0;
    plugin->GetTimeRange(&first, &last);
    EXPECT_EQ(first, LocalTime(2015, 2, 1, 1));
    EXPECT_EQ(last, LocalTime(2015, 2, 16, 19));
}

// A day of records every ten minutes as a station clock shows them.
MonthArchive ChangeDay(int day, const std::vector<int>& stamps) {
    MonthArchive month;
    for (int minutes : stamps)
        month.AddRecord(day, FullRecord(minutes));
    return month;
}

std::vector<int> Stamps(int from, int to) {
    std::vector<int> stamps;
    for (int m = from; m <= to; m += 10)
        stamps.push_back(m);
    return stamps;
}

void SetStationUsesDst(const TempDir& home, int slot, bool on) {
    const std::string path =
        home.Path() + "/Plugins/Tarnlink_Plugin_" + std::to_string(slot) + ".cfg";
    std::filesystem::create_directories(home.Path() + "/Plugins");
    ASSERT_TRUE(CIniFile(path).WriteString("GENERAL", "StationUseDST", on ? "1" : "0"));
}

TEST_F(WlkReader, StandardTimeStationGivesEveryRecordOneTime) {
    // 2014-03-30 and 2014-10-26 are the change days in Paris (UTC+1, +2 in summer).
    SetStationUsesDst(m_home, 1, false);
    struct Case {
        int month, day;
    };
    for (Case c : {Case{3, 30}, Case{10, 26}, Case{7, 14}}) {
        const std::string file = m_data.File("2014-" + std::string(c.month < 10 ? "0" : "") +
                                             std::to_string(c.month) + ".wlk");
        ChangeDay(c.day, Stamps(10, 1440)).WriteFile(file);
        LoadedPlugin plugin(0);
        plugin->SetSource(file.c_str());
        const std::vector<uint32_t>& times =
            Records(plugin.Get(), 0, 0xFFFFFFFF)->GetTimes(kOutdoorTemperature);
        ASSERT_EQ(times.size(), 144u) << "no record lost";
        // Standard time all year: midnight is 23:00 UTC the day before.
        const uint32_t midnight = UtcTime(2014, c.month, c.day) - 3600;
        for (size_t i = 0; i < times.size(); ++i) {
            ASSERT_EQ(times[i], midnight + 600 * (i + 1)) << c.month << "/" << c.day << " #" << i;
        }
    }
}

// A wall-clock station on the computer's change days. The station changes
// its clock at `stationChange` minutes after midnight (read on the clock of
// the day's start), by one hour forward or back; the computer's rule may
// change at another hour. Whatever the two rules, the station's records come
// every ten minutes, so their times must too.
TEST_F(WlkReader, WallClockStationFollowsItsOwnChanges) {
    SetStationUsesDst(m_home, 1, true);
    struct Case {
        const char* zone;
        int year, month, day;
        int stationChange;  // minutes after midnight on the clock before the change
        int shift;          // +60: to summer time, -60: back to standard time
        int startOffset;    // the zone's UTC offset at the day's start, hours
    };
    const Case cases[] = {
        // Station and computer change together.
        {"Europe/Paris", 2014, 3, 30, 120, 60, 1},
        {"Europe/Paris", 2014, 10, 26, 180, -60, 2},
        {"America/New_York", 2014, 3, 9, 120, 60, -5},
        {"America/New_York", 2014, 11, 2, 120, -60, -4},
        {"Australia/Sydney", 2014, 10, 5, 120, 60, 10},
        {"Australia/Sydney", 2014, 4, 6, 180, -60, 11},
        // The station changes an hour before the computer (the computer's
        // clock goes from 03:00 to 04:00 in Athens, back from 04:00 to 03:00).
        {"Europe/Athens", 2014, 3, 30, 120, 60, 2},
        {"Europe/Athens", 2014, 10, 26, 180, -60, 3},
        // An hour after the computer (02:00 to 03:00 and 03:00 to 02:00 in Paris).
        {"Europe/Paris", 2014, 3, 30, 180, 60, 1},
        {"Europe/Paris", 2014, 10, 26, 240, -60, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month) + "/" +
                     std::to_string(c.day) + ", station changes at minute " +
                     std::to_string(c.stationChange));
        PinnedTimeZone zone(c.zone);
        std::vector<int> stamps = Stamps(10, c.stationChange - 10);
        for (int m : Stamps(c.stationChange + c.shift, 1440))
            stamps.push_back(m);
        MonthArchive month;
        for (size_t i = 0; i < stamps.size(); ++i) {
            ArchiveRecord r = FullRecord(stamps[i]);
            r.outsideTemp = static_cast<int16_t>(i);  // tells the records apart
            month.AddRecord(c.day, r);
        }
        const std::string file = m_data.File(nbsynth::MonthFileName(c.year, c.month));
        month.WriteFile(file);
        LoadedPlugin plugin(0);
        plugin->SetSource(file.c_str());
        CData* records = Records(plugin.Get(), 0, 0xFFFFFFFF);
        const std::vector<uint32_t>& times = records->GetTimes(kOutdoorTemperature);
        const std::vector<float>& temperature = records->GetValues(kOutdoorTemperature, false);
        ASSERT_EQ(times.size(), stamps.size()) << "no record lost";
        const uint32_t first = UtcTime(c.year, c.month, c.day, 0, 10) - 3600 * c.startOffset;
        for (size_t i = 0; i < times.size(); ++i) {
            ASSERT_EQ(times[i], first + 600 * i) << "#" << i << " stamped " << stamps[i];
            ASSERT_FLOAT_EQ(temperature[i], 0.1f * static_cast<float>(i)) << "#" << i;
        }
        EXPECT_EQ(times.back(), LocalTime(c.year, c.month, c.day + 1));
        uint32_t start = 0, end = 0;
        plugin->GetTimeRange(&start, &end);
        EXPECT_EQ(start, times.front());
        EXPECT_EQ(end, times.back());
    }
}

// Change days whose records do not show the station's change as expected:
// whatever the times of day, every record is kept and the day's times
// increase.
TEST_F(WlkReader, ChangeDaysKeepEveryRecordWhateverTheStamps) {
    SetStationUsesDst(m_home, 1, true);
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        int month, day;
        std::vector<int> stamps;
    };
    const Case cases[] = {
        {"spring, a clock that does not change", 3, 30, Stamps(10, 1440)},
        {"autumn, a clock that does not change", 10, 26, Stamps(10, 1440)},
        {"spring, records missing around the change", 3, 30,
         join(Stamps(10, 60), Stamps(300, 1440))},
        {"autumn, the repeated hour written once", 10, 26,
         join(Stamps(10, 110), Stamps(120, 1440))},
        {"spring, only the hour the computer skips", 3, 30, Stamps(120, 170)},
        {"autumn, a step back and a later gap", 10, 26,
         join(join(Stamps(10, 170), Stamps(120, 600)), Stamps(900, 1440))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = m_data.File(nbsynth::MonthFileName(2014, c.month));
        ChangeDay(c.day, c.stamps).WriteFile(file);
        LoadedPlugin plugin(0);
        plugin->SetSource(file.c_str());
        const std::vector<uint32_t>& times =
            Records(plugin.Get(), 0, 0xFFFFFFFF)->GetTimes(kOutdoorTemperature);
        ASSERT_EQ(times.size(), c.stamps.size());
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_GE(times[i], LocalTime(2014, c.month, c.day) - 3600) << i;
            EXPECT_LE(times[i], LocalTime(2014, c.month, c.day + 1) + 3600) << i;
            if (i > 0) {
                EXPECT_LT(times[i - 1], times[i]) << i;
            }
        }
    }
    // Where the records go straight from before the change to after it, the
    // gap is where the station changed.
    ChangeDay(30, join(Stamps(10, 60), Stamps(300, 1440))).WriteFile(m_data.File("2014-03.wlk"));
    LoadedPlugin plugin(0);
    plugin->SetSource(m_data.File("2014-03.wlk").c_str());
    const std::vector<uint32_t>& times =
        Records(plugin.Get(), 0, 0xFFFFFFFF)->GetTimes(kOutdoorTemperature);
    ASSERT_EQ(times.size(), 121u);
    EXPECT_EQ(times[5], UtcTime(2014, 3, 30, 0));
    EXPECT_EQ(times[6], UtcTime(2014, 3, 30, 3));
}

// station-a's clock goes to summer time at 02:00 (01:50 to 03:00) on 30 March
// 2014, while the rule of Athens goes from 03:00 to 04:00: every record of
// the month keeps its own time and its own values.
TEST_F(WlkReader, RealStationChangingBeforeTheComputer) {
    const std::string path = std::string(NB_REAL_ARCHIVES) + "/station-a/2014-03.wlk";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no real archive " << path;
    SetStationUsesDst(m_home, 1, true);
    PinnedTimeZone zone("Europe/Athens");
    // The outside temperatures of the file's archive records, in file order.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::vector<float> expected;
    for (size_t at = 212; at + 88 <= bytes.size(); at += 88) {
        if (bytes[at] != 1)
            continue;
        const int16_t raw = static_cast<int16_t>(bytes[at + 6] | (bytes[at + 7] << 8));
        expected.push_back(raw == -32768 ? kNoValue : static_cast<float>(raw * 0.1));
    }
    ASSERT_EQ(expected.size(), 4458u);

    LoadedPlugin plugin(0);
    plugin->SetSource(path.c_str());
    CData* records = Records(plugin.Get(), 0, 0xFFFFFFFF);
    const std::vector<uint32_t>& times = records->GetTimes(kOutdoorTemperature);
    const std::vector<float>& temperature = records->GetValues(kOutdoorTemperature, false);
    ASSERT_EQ(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i) {
        if (i > 0) {
            ASSERT_LT(times[i - 1], times[i]) << i;
        }
        ASSERT_FLOAT_EQ(temperature[i], expected[i]) << i;
    }
    // The change day, asked for as the statistics ask for a day: every ten
    // minutes from midnight (UTC+2, the previous day's last record) to
    // midnight (UTC+3).
    const uint32_t start = LocalTime(2014, 3, 30), end = LocalTime(2014, 3, 31);
    ASSERT_EQ(start, UtcTime(2014, 3, 29, 22));
    const std::vector<uint32_t>& day =
        Records(plugin.Get(), start, end)->GetTimes(kOutdoorTemperature);
    ASSERT_EQ(day.size(), 139u);
    for (size_t i = 0; i < day.size(); ++i)
        ASSERT_EQ(day[i], start + 600 * i) << i;
    EXPECT_EQ(day.back(), end);
}

// The last local day of a month, asked for as the statistics ask for a day:
// from one day before its midnight to the next month's midnight. A station
// on standard time writes that month's file until 01:00 of the next month in
// summer time, which once left the whole day out.
TEST_F(WlkReader, LastDayOfAMonthIsReadWhateverTheClock) {
    struct Case {
        const char* zone;
        int year, month;
    };
    const Case cases[] = {
        {"Europe/Paris", 2009, 1},       // winter: station and local calendar agree
        {"Europe/Paris", 2009, 3},       // the first month after the spring change
        {"Europe/Paris", 2009, 9},       // the last whole month of summer time
        {"Europe/Paris", 2009, 10},      // the autumn change, last Sunday of October
        {"America/New_York", 2009, 3},   // summer time from the second Sunday of March
        {"America/New_York", 2009, 10},  // the change is on 1 November
        {"Australia/Sydney", 2009, 1},   // southern summer time in January
        {"Australia/Sydney", 2009, 4},   // the change is on 5 April
        {"Australia/Sydney", 2009, 12},  // the next month is in the next year
    };
    constexpr int kInterval = 5;
    for (bool wallClock : {false, true}) {
        SetStationUsesDst(m_home, 1, wallClock);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" +
                         std::to_string(c.month) + (wallClock ? " wall clock" : " standard time"));
            PinnedTimeZone zone(c.zone);
            TempDir data;
            nbsynth::StationOptions options;
            options.intervalMinutes = kInterval;
            nbsynth::GenerateMonths(options, c.year, c.month, 2, data.Path());
            LoadedPlugin plugin(0);
            ASSERT_NE(plugin.Get(), nullptr);
            ASSERT_EQ(plugin->SetSource((data.Path() + "/*.*;").c_str()), 1);

            const int last = nbsynth::DaysInMonth(c.year, c.month);
            const uint32_t start = LocalTime(c.year, c.month, last);
            const uint32_t end = LocalTime(c.year, c.month + 1, 1);
            const std::vector<uint32_t>& times =
                Records(plugin.Get(), start - 86400, end)->GetTimes(kOutdoorTemperature);
            std::vector<uint32_t> day;
            for (uint32_t t : times) {
                if (t >= start && t <= end)
                    day.push_back(t);
            }
            // Every five minutes from midnight to midnight, both included.
            ASSERT_EQ(day.size(), (end - start) / (60 * kInterval) + 1);
            for (size_t i = 0; i < day.size(); ++i)
                ASSERT_EQ(day[i], start + 60 * kInterval * i) << "#" << i;
        }
    }
}

TEST_F(WlkReader, DaylightSavingSettingComesFromTheSlotFile) {
    LoadedPlugin before(0x1000);
    // No desktop offers the options form in this process: the options
    // answer the setting (absent reads 0) and write nothing.
    EXPECT_EQ(before->ShowOptions(), 0) << "absent setting reads 0";
    const std::string path = m_home.Path() + "/Plugins/Tarnlink_Plugin_2.cfg";
    EXPECT_EQ(CIniFile(path).GetString("GENERAL", "StationUseDST", "absent"), "absent");

    SetStationUsesDst(m_home, 2, true);
    CPlugin plugin(0x1000);
    EXPECT_TRUE(plugin.GetStationUsesDst());
    EXPECT_EQ(plugin.GetConfigurationPath(), path);
    EXPECT_TRUE(plugin.SetStationUsesDst(false));
    EXPECT_EQ(CIniFile(path).GetInt("GENERAL", "StationUseDST", 9), 0);
}

TEST_F(WlkReader, ForeignFilesAndNamesWithoutADate) {
    MonthArchive month;
    month.AddRecord(1, FullRecord(60));
    month.WriteFile(m_data.File("2014-05.wlk"));
    month.WriteFile(m_data.File("archive.wlk"));
    std::ofstream(m_data.File("2014-06.wlk")) << "WDAT4 not this format";
    std::ofstream(m_data.File("2014-07.txt")) << "notes";

    LoadedPlugin plugin(0);
    for (const char* name : {"archive.wlk", "2014-06.wlk", "2014-07.txt"}) {
        try {
            plugin->SetSource(m_data.File(name).c_str());
            ADD_FAILURE() << name << " accepted";
        } catch (const CCoreException& e) {
            EXPECT_EQ(e.GetCode(), 1);
            EXPECT_EQ(e.GetMessage(), "The source is not compatible with plugin.");
        }
    }
    // In a folder they are skipped and the archive is read.
    plugin->SetSource((m_data.Path() + "/*.*").c_str());
    EXPECT_EQ(Records(plugin.Get(), 0, 0xFFFFFFFF)->GetTimes(kOutdoorTemperature).size(), 1u);
}

// Damaged archives give the records they still hold, or the plugin's error;
// never a crash, a read past the file, or a record given another day's date.
TEST_F(WlkReader, DamagedArchivesGiveWhatTheyHold) {
    MonthArchive month;
    std::set<uint32_t> intact;
    for (int day = 1; day <= 3; ++day) {
        for (int hour = 1; hour <= 4; ++hour) {
            month.AddRecord(day, FullRecord(60 * hour));
            intact.insert(LocalTime(2015, 1, day, hour));
        }
    }
    // Days of 2 summaries and 4 records: day 1 holds records 0 to 5, day 2
    // 6 to 11, day 3 12 to 17.
    const std::vector<uint8_t> good = month.Serialize();
    auto setDay = [](std::vector<uint8_t>& bytes, int day, int count, uint32_t first) {
        uint8_t* p = bytes.data() + 20 + 6 * day;
        p[0] = static_cast<uint8_t>(count & 0xFF);
        p[1] = static_cast<uint8_t>((count >> 8) & 0xFF);
        for (int i = 0; i < 4; ++i)
            p[2 + i] = static_cast<uint8_t>(first >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int records;  // -1: not a source file
    };
    const Case cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, 12},
        {"cut inside day 1", [](std::vector<uint8_t>& b) { b.resize(212 + 88 * 5); }, 3},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(212); }, 0},
        {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(100); }, -1},
        {"negative count", [&](std::vector<uint8_t>& b) { setDay(b, 1, -5, 0); }, 8},
        // A count that runs past its day ends where the next day begins.
        {"count of day 1 past its day", [&](std::vector<uint8_t>& b) { setDay(b, 1, 32767, 0); },
         12},
        {"count of day 2 past its day", [&](std::vector<uint8_t>& b) { setDay(b, 2, 32767, 6); },
         12},
        {"count of the last day past the file",
         [&](std::vector<uint8_t>& b) { setDay(b, 3, 32767, 12); }, 12},
        {"count past its day, days listed out of order",
         [&](std::vector<uint8_t>& b) {
             setDay(b, 1, 6, 12);  // day 3's records under day 1, and the reverse
             setDay(b, 3, 32767, 0);
         },
         12},
        {"two days from one first record", [&](std::vector<uint8_t>& b) { setDay(b, 2, 6, 0); }, 8},
        // The type of the second archive record of day 1: a summary ends the day.
        {"summary among a day's records", [](std::vector<uint8_t>& b) { b[212 + 88 * 3] = 2; }, 9},
        {"start past the end", [&](std::vector<uint8_t>& b) { setDay(b, 2, 6, 60000); }, 8},
        {"time of day out of range",
         [](std::vector<uint8_t>& b) {
             b[212 + 88 * 2 + 4] = 0xFF;  // first record of day 1: -1 minutes
             b[212 + 88 * 2 + 5] = 0xFF;
         },
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const std::string path = m_data.File("2015-01.wlk");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        LoadedPlugin plugin(0);  // a new plugin: no cached header
        try {
            plugin->SetSource(path.c_str());
            uint32_t first = 0, last = 0;
            plugin->GetTimeRange(&first, &last);
            EXPECT_LE(first, last);
            CData* records = Records(plugin.Get(), 0, 0xFFFFFFFF);
            const std::vector<uint32_t>& times = records->GetTimes(kOutdoorTemperature);
            EXPECT_EQ(static_cast<int>(times.size()), c.records);
            for (size_t i = 0; i < times.size(); ++i) {
                EXPECT_TRUE(intact.contains(times[i]))
                    << "a time the file never held: " << times[i];
                if (i > 0) {
                    EXPECT_LT(times[i - 1], times[i]) << "a record read twice";
                }
            }
            double rain = 0;
            for (float v : records->GetValues(kRelativeRainfall, false))
                rain += v;
            EXPECT_NEAR(rain, 0.6 * static_cast<double>(times.size()), 1e-3);
        } catch (const CPluginException& e) {
            EXPECT_EQ(c.records, -1) << e.GetMessage();
            EXPECT_EQ(e.GetCode(), 1);
        }
    }
}

// Archives of real stations: every value is plausible or missing, and every
// record has its own time.
TEST_F(WlkReader, RealArchivesGivePlausibleValues) {
    const std::string folder = NB_REAL_ARCHIVES;
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no real archives in " << folder;
    // The stations' clocks follow summer time, with the changes of central Europe.
    SetStationUsesDst(m_home, 1, true);
    struct Range {
        int probe;
        float min, max;
    };
    const Range ranges[] = {
        {kOutdoorTemperature, -40, 130},
        {kIndoorTemperature, 30, 110},
        {kOutdoorHumidity, 0, 100},
        {kIndoorHumidity, 0, 100},
        {kRelativePressure, 25, 32.5},
        {kWindSpeed, 0, 150},
        {kWindGust, 0, 200},
        {kWindDirection, 0, 337.5},
        {kUvIndex, 0, 16},
        {kSolarRadiation, 0, 1800},
        {kRelativeRainfall, 0, 100},
        // Millimetres over one archive interval: a few millimetres make a whole day.
        {kEvapotranspiration, 0, 1},
    };
    int stations = 0;
    for (const auto& station : std::filesystem::directory_iterator(folder)) {
        if (!station.is_directory())
            continue;
        SCOPED_TRACE(station.path().string());
        ++stations;
        LoadedPlugin plugin(0);
        plugin->SetSource((station.path().string() + "/*.*").c_str());
        CData* records = Records(plugin.Get(), 0, 0xFFFFFFFF);
        const std::vector<uint32_t>& times = records->GetTimes(kOutdoorTemperature);
        ASSERT_GT(times.size(), 1000u);
        for (size_t i = 1; i < times.size(); ++i)
            ASSERT_LT(times[i - 1], times[i]) << i;
        for (const Range& r : ranges) {
            int present = 0;
            for (float v : records->GetValues(r.probe, false)) {
                if (v == kNoValue)
                    continue;
                ++present;
                ASSERT_GE(v, r.min) << GetProbeInfo(r.probe).key;
                ASSERT_LE(v, r.max) << GetProbeInfo(r.probe).key;
            }
            if (r.probe == kOutdoorTemperature || r.probe == kRelativePressure) {
                EXPECT_GT(present, 1000) << GetProbeInfo(r.probe).key;
            }
        }
    }
    EXPECT_GT(stations, 0);
}

TEST(WlkStrings, FrenchUsersReadFrenchMessages) {
    const char* previous = std::getenv("LANG");
    const std::string saved = previous != nullptr ? previous : "";
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "fr_FR.UTF-8", 1);
    CPlugin plugin(0);
    TempDir dir;
    const std::string path = dir.File("2014-01.wlk");
    std::ofstream(path) << std::string(300, 'x');
    try {
        plugin.CheckFile(path);
        ADD_FAILURE() << "accepted";
    } catch (const CPluginException& e) {
        EXPECT_EQ(e.GetMessage(), "La source n'est pas compatible avec le plugin.");
    }
    if (previous != nullptr) {
        setenv("LANG", saved.c_str(), 1);
    } else {
        unsetenv("LANG");
    }
}

TEST(WlkFileName, YearAndMonthComeFromTheEndOfTheName) {
    struct Case {
        const char* path;
        bool dated;
        int year, month;
    };
    const Case cases[] = {
        {"/data/2014-03.wlk", true, 2014, 3}, {"2016_12.WLK", true, 2016, 12},
        {"/data/2014-13.wlk", false, 0, 0},   {"/data/2014-00.wlk", false, 0, 0},
        {"/data/archive.wlk", false, 0, 0},   {"4-03.wlk", false, 0, 0},
        {"/x/2014-3a.wlk", false, 0, 0},
    };
    for (const Case& c : cases) {
        int year = 0, month = 0;
        EXPECT_EQ(CPlugin::MonthOfFile(c.path, &year, &month), c.dated) << c.path;
        if (c.dated) {
            EXPECT_EQ(year, c.year);
            EXPECT_EQ(month, c.month);
        }
    }
}

}  // namespace
