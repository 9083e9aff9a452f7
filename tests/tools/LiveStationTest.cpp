// The synthetic station run live, on a clock the tests move: the archives
// grow a record per interval, readers (the archive reader plugin and the
// byte checks) see each new record, and every file holds what the bulk
// writer writes for the same records.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveBytes.h"
#include "LiveStation.h"
#include "SyntheticStation.h"
#include "WlkTestSupport.h"

namespace {

using namespace archive_bytes;

// The file's bytes, nothing when there is no such file.
std::optional<Bytes> ReadIfPresent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The files a logger that starts afresh writes up to `until` in one go.
Bytes LoggedInOneGo(const nbsynth::StationOptions& options, int year, int month, int64_t until,
                    const std::string& folder) {
    nbsynth::ArchiveLogger logger(options, year, month, folder);
    const std::vector<nbsynth::LoggedFile> files = logger.LogUntil(until);
    return files.empty() ? Bytes{} : ReadBytes(files.back().path);
}

// A clock that stands still until the station waits, lets a reader look,
// then moves to the time waited for, `late` seconds after it when told to.
class ScriptedClock : public nbsynth::LiveClock {
  public:
    ScriptedClock(int64_t now, std::vector<int64_t> lateness, std::function<void(int)> look)
        : m_now(now), m_lateness(std::move(lateness)), m_look(std::move(look)) {}

    int64_t Now() override { return m_now; }
    bool WaitUntil(int64_t utcSeconds) override {
        m_targets.push_back(utcSeconds);
        m_look(static_cast<int>(m_targets.size()));
        const size_t step = m_targets.size() - 1;
        if (step >= m_lateness.size()) {
            return false;  // asked to stop
        }
        m_now = std::max(m_now, utcSeconds) + m_lateness[step];
        return true;
    }
    const std::vector<int64_t>& Targets() const { return m_targets; }

  private:
    int64_t m_now;
    std::vector<int64_t> m_lateness;
    std::function<void(int)> m_look;
    std::vector<int64_t> m_targets;
};

// A station on standard time in Paris, live in summer (station clock UTC+1
// while the computer shows UTC+2) across the end of July.
class LiveStation : public WlkTest {
  protected:
    void SetUp() override {
        WlkTest::SetUp();
        m_options.intervalMinutes = 10;
        m_options.seed = 7;
    }

    // The true time of a record stamped `minutes` after midnight of a day
    // of the station clock (UTC+1 all year).
    static uint32_t RecordTime(int month, int day, int minutes) {
        return UtcTime(2024, month, day, 0, 0) + 60u * static_cast<uint32_t>(minutes) - 3600u;
    }

    nbsynth::StationOptions m_options;
    TempDir m_other;
};

TEST_F(LiveStation, EachIntervalAddsARecordThatReadersSee) {
    const std::string july = m_data.File("2024-07.wlk");
    const std::string august = m_data.File("2024-08.wlk");
    const Bytes bulkJuly =
        ReadBytes(nbsynth::GenerateMonths(m_options, 2024, 7, 1, m_other.File("bulk"))[0]);

    // What a reader finds at each wait, in order: the newest record's month,
    // day and time of day, and the records in its file.
    struct Expected {
        const std::string* path;
        int month, day, minutes;
        int records;
    };
    const Expected looks[] = {
        {&july, 7, 31, 23 * 60 + 30, 31 * 146 - 3},  // caught up to 23:30 at 23:35
        {&july, 7, 31, 23 * 60 + 40, 31 * 146 - 2},
        {&july, 7, 31, 23 * 60 + 50, 31 * 146 - 1},
        {&july, 7, 31, 24 * 60, 31 * 146},  // the month's last record: July is complete
        {&august, 8, 1, 30, 2 + 3},         // 25 minutes late: three records at once
    };
    int looked = 0;
    auto look = [&](int n) {
        looked = n;
        ASSERT_LE(n, 5);
        const Expected& e = looks[n - 1];
        SCOPED_TRACE("look " + std::to_string(n));
        const Bytes bytes = ReadBytes(*e.path);
        ASSERT_EQ(ArchiveFault(bytes), "");
        ASSERT_EQ(U32(bytes, 16), static_cast<uint32_t>(e.records));
        const std::vector<size_t> day = ArchiveRecords(bytes, e.day);
        ASSERT_FALSE(day.empty());
        EXPECT_EQ(Read(bytes, day.back()).timeOfDay, e.minutes);
        for (int later = e.day + 1; later <= 31; ++later) {
            EXPECT_EQ(Entry(bytes, later).count, 0) << "day " << later;
        }

        // The same bytes as a logger writing the same records in one go.
        const int64_t close = nbsynth::StationMinute(2024, e.month, e.day, e.minutes);
        EXPECT_EQ(bytes, LoggedInOneGo(m_options, 2024, 7, close,
                                       m_other.File("at-" + std::to_string(n))));
        if (e.path == &july) {
            // Record for record, the bulk month's records.
            for (size_t at : day) {
                ASSERT_TRUE(
                    std::equal(bytes.begin() + at, bytes.begin() + at + 88, bulkJuly.begin() + at));
            }
            EXPECT_FALSE(std::filesystem::exists(august));
        }

        // Only archives in the folder: the files being written live elsewhere.
        for (const auto& item : std::filesystem::directory_iterator(m_data.Path())) {
            EXPECT_TRUE(item.is_directory() || item.path().extension() == ".wlk") << item.path();
            if (item.is_directory()) {
                EXPECT_TRUE(std::filesystem::is_empty(item.path())) << item.path();
            }
        }

        // The reader plugin, as a program polling the folder would use it.
        LoadedPlugin plugin(0);
        ASSERT_NE(plugin.Get(), nullptr);
        const std::string source = m_data.Path() + "/*.*;";
        plugin->SetSource(source.c_str());
        uint32_t first = 0, last = 0;
        ASSERT_EQ(plugin->GetTimeRange(&first, &last), 1);
        EXPECT_EQ(first, RecordTime(7, 1, 10));
        EXPECT_EQ(last, RecordTime(e.month, e.day, e.minutes));
        CData* records = nullptr;
        plugin->GetRecords(last - 3600, last, &records);
        ASSERT_NE(records, nullptr);
        const std::vector<uint32_t>& times = records->GetTimes(kOutdoorTemperature);
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.back(), last);
        const std::vector<float>& temperature = records->GetValues(kOutdoorTemperature, false);
        EXPECT_FLOAT_EQ(temperature.back(), Read(bytes, day.back()).outsideTemp * 0.1f);
    };

    // Started at 23:35 of 31 July on the station clock (22:35 UTC).
    ScriptedClock clock(UtcTime(2024, 7, 31, 22, 35), {0, 0, 0, 25 * 60}, look);
    nbsynth::ArchiveLogger logger(m_options, 2024, 7, m_data.Path());
    std::vector<std::string> logged;
    nbsynth::RunLive(logger, clock, [&](const nbsynth::LoggedFile& file) {
        const nbsynth::StationDate date = nbsynth::DateOfStationMinute(file.lastClose - 1);
        logged.push_back(std::filesystem::path(file.path).filename().string() + " " +
                         std::to_string(date.day) + " " + std::to_string(date.minutes + 1));
    });
    EXPECT_EQ(looked, 5);
    EXPECT_EQ(logged, (std::vector<std::string>{"2024-07.wlk 31 1410", "2024-07.wlk 31 1420",
                                                "2024-07.wlk 31 1430", "2024-07.wlk 31 1440",
                                                "2024-08.wlk 1 30"}));
    // Each wait ends when the next record closes.
    EXPECT_EQ(clock.Targets(),
              (std::vector<int64_t>{UtcTime(2024, 7, 31, 22, 40), UtcTime(2024, 7, 31, 22, 50),
                                    UtcTime(2024, 7, 31, 23, 0), UtcTime(2024, 7, 31, 23, 10),
                                    UtcTime(2024, 7, 31, 23, 40)}));
    EXPECT_EQ(ReadBytes(july), bulkJuly);
}

// Station minutes of true times: standard time all year, whatever the zone
// shows in summer, in either hemisphere and at half hours.
TEST(LiveStationClock, StandardTimeOfTheZone) {
    struct Case {
        const char* zone;
        int month;
        int stationMinutes;  // of a day whose noon UTC is asked for
        int dayShift;
    };
    const Case cases[] = {
        {"UTC", 7, 12 * 60, 0},
        {"Europe/Paris", 1, 13 * 60, 0},
        {"Europe/Paris", 7, 13 * 60, 0},  // summer time shows 14:00
        {"America/New_York", 7, 7 * 60, 0},
        {"Australia/Sydney", 1, 22 * 60, 0},  // southern summer shows 23:00
        {"Asia/Kolkata", 7, 17 * 60 + 30, 0},
        {"Pacific/Auckland", 1, 0, 1},  // noon UTC is 00:00 of the next day, 01:00 shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " month " + std::to_string(c.month));
        PinnedTimeZone zone(c.zone);
        const int64_t noon = UtcTime(2024, c.month, 10, 12, 0);
        const int64_t minute = nbsynth::StationMinuteAt(noon + 59);
        EXPECT_EQ(minute, nbsynth::StationMinute(2024, c.month, 10 + c.dayShift, c.stationMinutes));
        EXPECT_EQ(nbsynth::TimeOfStationMinute(minute), noon);
        const nbsynth::StationDate date = nbsynth::DateOfStationMinute(minute);
        EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day,
                  20240000 + c.month * 100 + 10 + c.dayShift);
        EXPECT_EQ(date.minutes, c.stationMinutes);
    }
}

// A reader that opens the files over and over while the station logs many
// intervals never finds one half written, across a month change.
TEST(LiveStationFiles, AReaderNeverFindsAFileHalfWritten) {
    TempDir dir;
    nbsynth::StationOptions options;
    options.intervalMinutes = 5;
    options.seed = 3;
    const std::string paths[] = {dir.File("2024-03.wlk"), dir.File("2024-04.wlk")};
    std::atomic<bool> done{false};
    std::atomic<int> looks{0};
    std::string fault;
    std::thread reader([&] {
        do {
            for (const std::string& path : paths) {
                const std::optional<Bytes> bytes = ReadIfPresent(path);
                if (!bytes) {
                    continue;
                }
                ++looks;
                const std::string found = ArchiveFault(*bytes);
                if (!found.empty()) {
                    fault = path + ": " + found;
                    return;
                }
            }
        } while (!done);
    });
    {
        nbsynth::ArchiveLogger logger(options, 2024, 3, dir.Path());
        const int64_t from = nbsynth::StationMinute(2024, 3, 31, 20 * 60);
        for (int64_t minute = from; minute <= from + 8 * 60; minute += 5) {
            logger.LogUntil(minute);
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(fault, "");
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(ArchiveFault(ReadBytes(paths[1])), "");
    EXPECT_EQ(Entry(ReadBytes(paths[1]), 1).count, 48 + 2);
    // The folder of files being written goes when the logger does.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

// A file that cannot be replaced is reported, and the records it missed are
// written with the next change.
TEST(LiveStationFiles, AFailedWriteIsReportedAndMadeUpFor) {
    TempDir dir;
    nbsynth::StationOptions options;
    options.intervalMinutes = 30;
    nbsynth::ArchiveLogger logger(options, 2024, 5, dir.Path());
    const int64_t day = nbsynth::StationMinute(2024, 5, 1, 0);
    ASSERT_EQ(logger.LogUntil(day + 60).size(), 1u);
    // A folder where the file should be: the rename cannot replace it.
    const std::string path = dir.File("2024-05.wlk");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_THROW(logger.LogUntil(day + 90), std::runtime_error);
    std::filesystem::remove(path);
    const std::vector<nbsynth::LoggedFile> files = logger.LogUntil(day + 120);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].records, 2u + 4);
    const Bytes bytes = ReadBytes(path);
    EXPECT_EQ(ArchiveFault(bytes), "");
    EXPECT_EQ(Read(bytes, ArchiveRecords(bytes, 1).back()).timeOfDay, 120);
}

}  // namespace
