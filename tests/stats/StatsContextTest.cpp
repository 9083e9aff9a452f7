// The statistics context through the core's interface, with the archive
// reader on synthetic archives: rebuild, save, load, incremental update,
// recompute, queries and series.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Core.h"
#include "PinnedTimeZone.h"
#include "SyntheticStation.h"
#include "TempDir.h"
#include "TraceLog.h"
#include "stats/StatCodes.h"
#include "stats/StatsContext.h"

namespace {

const std::string kWlkReader = NB_BIN_DIR "/Plugins/WlkReader.so";

std::vector<float> g_progress;
void RecordProgress(float percent) {
    g_progress.push_back(percent);
}

class StatsContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("NIMBULO_HOME", m_home.Path().c_str(), 1);
        ASSERT_EQ(m_core.LoadPlugin(kSource0, kWlkReader.c_str(), nullptr), 1);
        m_common = m_core.AllocateContext(kContextPlain);
        const std::string source = m_data.Path() + "/*.*;";
        m_core.Control(m_common, kCmdSource | kSource0, 0, const_cast<char*>(source.c_str()));
        int32_t units = 0;
        m_core.Control(m_common, kCmdUnits, 0, &units);
        m_stats = NewStatsContext();
    }
    void TearDown() override { unsetenv("NIMBULO_HOME"); }

    int NewStatsContext() {
        const int id = m_core.CloneContext(m_common, kContextStatistics);
        m_core.Control(id, kStatsDatabaseFolder, 0, const_cast<char*>(m_home.Path().c_str()));
        m_core.Control(id, kStatsOutputFolder, 0,
                       const_cast<char*>((m_home.Path() + "/Statistics").c_str()));
        return id;
    }
    void Generate(int year, int month, int months) {
        nbsynth::StationOptions options;
        options.intervalMinutes = 30;
        options.seed = 5;
        nbsynth::GenerateMonths(options, year, month, months, m_data.Path());
    }
    float Query(int id, uint32_t code, int year, int month = 0, int day = 0) {
        float v = 0;
        m_core.GetResult(id, StatsQueryCommand(year, month, day), static_cast<int>(code), &v);
        return v;
    }
    int32_t QueryTime(int id, uint32_t code, int year, int month = 0, int day = 0) {
        int32_t t = 0;
        m_core.GetResult(id, StatsQueryCommand(year, month, day), static_cast<int>(code), &t);
        return t;
    }
    // A rebuild by steps as the program runs it: the rebuild, then updates
    // while records remain (at most 100 Process calls); how many it took.
    int RebuildInSteps(int id) {
        m_core.Process(id, kStatsRebuild, 0);
        int processes = 1;
        int32_t remaining = 0;
        m_core.Inquire(id, kStatsStep, 0, &remaining);
        while (remaining != 0 && processes < 100) {
            m_core.Process(id, kStatsUpdate, 0);
            ++processes;
            m_core.Inquire(id, kStatsStep, 0, &remaining);
        }
        return processes;
    }

    std::string Database() const { return m_home.File("Database.bin"); }

    TempDir m_home, m_data;
    PinnedTimeZone m_utc{"UTC"};
    CTraceLog m_log;
    CCore m_core{&m_log};
    int m_common = -1, m_stats = -1;
};

TEST_F(StatsContextTest, RebuildAnswersEveryPeriodAndKind) {
    Generate(2014, 1, 2);
    g_progress.clear();
    m_core.Control(m_stats, kCmdUserData, 0, reinterpret_cast<void*>(&RecordProgress));
    m_core.Process(m_stats, kStatsRebuild, 0);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.front(), 0.0f);
    EXPECT_EQ(g_progress.back(), 100.0f);
    for (size_t i = 1; i < g_progress.size(); ++i)
        ASSERT_GE(g_progress[i], 0.0f);

    const uint32_t min = MakeStatCode(0x01, kOutdoorTemperature);
    const uint32_t minDate = MakeStatCode(0x03, kOutdoorTemperature);
    const uint32_t max = MakeStatCode(0x04, kOutdoorTemperature);
    // Each level's extreme is the most extreme of its children, at the same time.
    const float yearMin = Query(m_stats, min, 2014);
    const float janMin = Query(m_stats, min, 2014, 1);
    const float febMin = Query(m_stats, min, 2014, 2);
    EXPECT_EQ(yearMin, std::min(janMin, febMin));
    EXPECT_EQ(Query(m_stats, min, 0), yearMin) << "the whole history";
    const int32_t when = QueryTime(m_stats, minDate, 2014);
    const std::time_t t = when;
    std::tm date{};
    gmtime_r(&t, &date);
    EXPECT_EQ(date.tm_year + 1900, 2014);
    EXPECT_EQ(Query(m_stats, min, 2014, date.tm_mon + 1, date.tm_mday), yearMin);
    EXPECT_LT(yearMin, Query(m_stats, max, 2014));

    // Every kind answers something for a day, a month, a year and the whole history.
    for (uint32_t kind = 0; kind <= 0x2A; ++kind) {
        const StatKindInfo* info = FindStatKind(kind);
        if (info == nullptr || info->answer == StatAnswer::kSeries ||
            info->answer == StatAnswer::kNone)
            continue;
        for (auto [y, m, d] : {std::tuple{2014, 1, 15}, std::tuple{2014, 2, 0},
                               std::tuple{2014, 0, 0}, std::tuple{0, 0, 0}}) {
            const float v = Query(m_stats, MakeStatCode(kind, kOutdoorTemperature), y, m, d);
            if (info->answer == StatAnswer::kTime)
                continue;
            EXPECT_FALSE(std::isnan(v)) << std::hex << kind;
        }
    }
    // The last record, 00:00 on 1 March, makes a node for March; April has none.
    EXPECT_NE(Query(m_stats, min, 2014, 3), kNoValue);
    EXPECT_EQ(Query(m_stats, min, 2014, 4), kNoValue) << "no node for April";
    EXPECT_EQ(Query(m_stats, min, 2013), kNoValue);
    EXPECT_EQ(Query(m_stats, MakeStatCode(0x1D, 0), 2014, 1), kNoValue)
        << "TN of the day on a month";
    EXPECT_NE(Query(m_stats, MakeStatCode(0x1D, 0), 2014, 1, 15), kNoValue);
}

TEST_F(StatsContextTest, SaveLoadAndCorruptDatabases) {
    Generate(2014, 1, 1);
    m_core.Process(m_stats, kStatsRebuild, 0);
    m_core.Process(m_stats, kStatsSave, 0);
    ASSERT_TRUE(std::filesystem::exists(Database()));
    const float janMax = Query(m_stats, MakeStatCode(0x04, kOutdoorTemperature), 2014, 1);

    const int other = NewStatsContext();
    m_core.Process(other, kStatsLoad, 0);
    EXPECT_EQ(Query(other, MakeStatCode(0x04, kOutdoorTemperature), 2014, 1), janMax);
    EXPECT_EQ(QueryTime(other, MakeStatCode(0x06, kOutdoorTemperature), 2014, 1),
              QueryTime(m_stats, MakeStatCode(0x06, kOutdoorTemperature), 2014, 1));

    // The same folder, with or without its final separator, keeps the tree.
    m_core.Control(other, kStatsDatabaseFolder, 0,
                   const_cast<char*>((m_home.Path() + "/").c_str()));
    EXPECT_EQ(Query(other, MakeStatCode(0x04, kOutdoorTemperature), 2014, 1), janMax);
    m_core.Process(other, kStatsSaveAndClose, 0);
    EXPECT_EQ(Query(other, MakeStatCode(0x04, kOutdoorTemperature), 2014, 1), kNoValue);

    // A damaged database is error 4; a rebuild recovers.
    {
        std::fstream f(Database(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        f.put('\x7F');
    }
    try {
        m_core.Process(other, kStatsLoad, 0);
        FAIL() << "no exception";
    } catch (const CCoreException& e) {
        EXPECT_EQ(e.GetCode(), 4);
        EXPECT_EQ(e.GetMessage(), "Statistics database is corrupt or incompatible.");
    }
    m_core.Process(other, kStatsRebuild, 0);
    EXPECT_EQ(Query(other, MakeStatCode(0x04, kOutdoorTemperature), 2014, 1), janMax);
}

TEST_F(StatsContextTest, IncrementalUpdateAndRecompute) {
    Generate(2014, 1, 1);
    m_core.Process(m_stats, kStatsRebuild, 0);
    EXPECT_EQ(Query(m_stats, MakeStatCode(0x04, kOutdoorTemperature), 2014, 2, 15), kNoValue);
    const float janMax = Query(m_stats, MakeStatCode(0x04, kOutdoorTemperature), 2014, 1);
    m_core.Process(m_stats, kStatsSave, 0);
    struct stat before {};
    stat(Database().c_str(), &before);

    // Nothing new: no update, nothing to save.
    m_core.Process(m_stats, kStatsUpdate, 0);
    m_core.Process(m_stats, kStatsSave, 0);
    struct stat after {};
    stat(Database().c_str(), &after);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // February arrives.
    nbsynth::StationOptions options;
    options.intervalMinutes = 30;
    options.seed = 5;
    nbsynth::GenerateMonths(options, 2014, 2, 1, m_data.Path());
    m_core.Process(m_stats, kStatsUpdate, 0);
    const float febMax = Query(m_stats, MakeStatCode(0x04, kOutdoorTemperature), 2014, 2);
    EXPECT_NE(febMax, kNoValue);
    EXPECT_EQ(Query(m_stats, MakeStatCode(0x04, kOutdoorTemperature), 2014, 1), janMax);

    // The same figures as a rebuild of both months.
    const int fresh = NewStatsContext();
    m_core.Process(fresh, kStatsRebuild, 0);
    EXPECT_EQ(Query(fresh, MakeStatCode(0x04, kOutdoorTemperature), 2014, 2), febMax);
    EXPECT_EQ(Query(fresh, MakeStatCode(0x0F, 0), 2014),
              Query(m_stats, MakeStatCode(0x0F, 0), 2014));

    // Recompute from 10 February: the days from then on are computed again.
    std::tm tenth{};
    tenth.tm_year = 114;
    tenth.tm_mon = 1;
    tenth.tm_mday = 10;
    int32_t from = static_cast<int32_t>(timegm(&tenth));
    m_core.Control(m_stats, kStatsRecompute, 0, &from);
    m_core.Process(m_stats, kStatsRecompute, 0);
    EXPECT_EQ(Query(m_stats, MakeStatCode(0x04, kOutdoorTemperature), 2014, 2), febMax);
    EXPECT_NE(Query(m_stats, MakeStatCode(0x04, kOutdoorTemperature), 2014, 2, 20), kNoValue);
}

// A long rebuild can go by steps, leaving the core to other callers between
// them: the database and every statistics file must be the one rebuild's,
// byte for byte, and the progress must run once from 0 to 100 over all steps.
TEST_F(StatsContextTest, ASteppedRebuildIsTheRebuild) {
    Generate(2014, 1, 3);
    TempDir whole, stepped;
    auto make = [this](const TempDir& folder) {
        const int id = m_core.CloneContext(m_common, kContextStatistics);
        m_core.Control(id, kStatsDatabaseFolder, 0, const_cast<char*>(folder.Path().c_str()));
        m_core.Control(id, kStatsOutputFolder, 0,
                       const_cast<char*>((folder.Path() + "/Statistics").c_str()));
        return id;
    };
    const int once = make(whole);
    m_core.Process(once, kStatsRebuild, 0);
    m_core.Process(once, kStatsSave, 0);

    const int steps = make(stepped);
    int32_t step = 10 * 86400;
    m_core.Control(steps, kStatsStep, 0, &step);
    g_progress.clear();
    m_core.Control(steps, kCmdUserData, 0, reinterpret_cast<void*>(&RecordProgress));
    const int processes = RebuildInSteps(steps);
    m_core.Control(steps, kCmdUserData, 0, nullptr);
    m_core.Process(steps, kStatsSave, 0);

    EXPECT_GE(processes, 9);  // 90 days, 10 at a time
    EXPECT_LT(processes, 100);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.front(), 0.0f);
    EXPECT_EQ(g_progress.back(), 100.0f);
    EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
    EXPECT_TRUE(ReadWholeFile(whole.File("Database.bin")) ==
                ReadWholeFile(stepped.File("Database.bin")));
    int files = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(whole.Path() + "/Statistics")) {
        if (!entry.is_regular_file())
            continue;
        const std::string relative = std::filesystem::relative(entry.path(), whole.Path()).string();
        EXPECT_TRUE(ReadWholeFile(entry.path().string()) == ReadWholeFile(stepped.File(relative)))
            << relative;
        ++files;
    }
    EXPECT_GT(files, 90);
}

// A station silent for longer than a step: the steps go on through the gap
// (a step that finds no record must not start the next at the same place).
TEST_F(StatsContextTest, SteppedRebuildCrossesAGapLongerThanAStep) {
    Generate(2014, 1, 1);
    Generate(2014, 6, 1);
    TempDir whole, stepped;
    auto make = [this](const TempDir& folder) {
        const int id = m_core.CloneContext(m_common, kContextStatistics);
        m_core.Control(id, kStatsDatabaseFolder, 0, const_cast<char*>(folder.Path().c_str()));
        return id;
    };
    const int once = make(whole);
    m_core.Process(once, kStatsRebuild, 0);
    m_core.Process(once, kStatsSave, 0);

    const int steps = make(stepped);
    int32_t step = 10 * 86400;
    m_core.Control(steps, kStatsStep, 0, &step);
    const int processes = RebuildInSteps(steps);
    m_core.Process(steps, kStatsSave, 0);
    EXPECT_LT(processes, 100) << "the steps never passed the gap";
    EXPECT_TRUE(ReadWholeFile(whole.File("Database.bin")) ==
                ReadWholeFile(stepped.File("Database.bin")));
}

TEST_F(StatsContextTest, GraphSeriesAndTheGraphicContextLink) {
    Generate(2014, 1, 2);
    m_core.Process(m_stats, kStatsRebuild, 0);
    const int graphic = m_core.CloneContext(m_common, kContextGraphic);
    int32_t link = graphic;
    m_core.Control(m_stats, kStatsGraphicContext, 0, &link);
    int32_t statsOfGraphic = -2;
    m_core.Inquire(graphic, kCmdStatsContext, 0, &statsOfGraphic);
    EXPECT_EQ(statsOfGraphic, m_stats);

    auto* stats = dynamic_cast<CStatsContext*>(m_core.FindContextOrNull(m_stats));
    ASSERT_NE(stats, nullptr);
    const uint32_t start = 1388534400, end = start + 86400 * 30;  // January 2014
    std::vector<float> x, y;
    ASSERT_TRUE(
        stats->GetStatsSeries(start, end, "STATS_YEAR_TOTALRAINFALL_RELATIVE_RAINFALL", &x, &y));
    ASSERT_EQ(x.size(), 12u);
    EXPECT_EQ(x.front(), 1.0f);
    EXPECT_EQ(y[0], Query(m_stats, MakeStatCode(0x0F, 0), 2014, 1));
    for (int m = 3; m < 12; ++m)  // January, February and the first instant of March
        EXPECT_EQ(y[m], kNoValue) << "month " << m + 1;

    x.clear();
    y.clear();
    ASSERT_TRUE(stats->GetStatsSeries(start, end, "STATS_201402_MAX_OUTDOOR_TEMPERATURE", &x, &y));
    ASSERT_EQ(x.size(), 28u);
    EXPECT_EQ(y[14], Query(m_stats, MakeStatCode(0x04, kOutdoorTemperature), 2014, 2, 15));

    x.clear();
    y.clear();
    ASSERT_TRUE(stats->GetStatsSeries(start, end, "STATS_FULL_MIN_OUTDOOR_TEMPERATURE", &x, &y));
    EXPECT_EQ(x, std::vector<float>{2014.0f});

    x.clear();
    y.clear();
    ASSERT_TRUE(stats->GetStatsSeries(
        start, end, "STATS_MONTH_WINDDIRECTIONDISTRIBUTION_WIND_DIRECTION", &x, &y));
    ASSERT_EQ(y.size(), 16u);
    float records = 0;
    for (float count : y)
        records += count;
    EXPECT_GT(records, 0.0f);

    EXPECT_FALSE(stats->GetStatsSeries(start, end, "STATS_YEAR_NOSUCH_WIND_SPEED", &x, &y));
}

TEST(StatCodes, NamesAndGraphKeywords) {
    PinnedTimeZone utc("UTC");
    EXPECT_EQ(StatKindByName("min"), 0x01u);
    EXPECT_EQ(StatKindByName("NBDAYSOFFREEZE"), 0x11u);
    EXPECT_EQ(StatKindByName("NBDAYSOF0FREEZE"), 0x11u);
    EXPECT_EQ(StatKindByName("NBDAYSOFHEAT"), 0x12u);
    EXPECT_EQ(StatKindByName("NOSUCH"), kStatUnknownKeyword);
    EXPECT_EQ(StatKindByName("MINDATE", true), kStatUnknownKeyword) << "not a graph keyword";

    const uint32_t start = 1388534400;  // 2014-01-01 UTC
    const uint32_t end = start + 365 * 86400;
    struct Case {
        const char* text;
        uint32_t code;
        bool full;
        int year, month, day;
    };
    const Case cases[] = {
        {"STATS_YEAR_TOTALRAINFALL_RELATIVE_RAINFALL", 0x0F000000, false, 2014, -1, -1},
        {"stats_full_max_outdoor_temperature", 0x04000005, true, -1, -1, -1},
        {"STATS_201402_MIN_SOIL_TEMPERATURE_2", 0x01000022, false, 2014, 2, -1},
        {"STATS_20140215_TRUEMEAN_WIND_SPEED extra", 0x00000009, false, 2014, 2, 15},
        {"STATS_MONTH_WINDDIRECTIONDISTRIBUTION_WIND_DIRECTION", 0x1F000000, false, 2014, 7, -1},
        {"STATS_YEAR_MINDATE_OUTDOOR_TEMPERATURE", kStatUnknownKeyword, false, -1, -1, -1},
        {"STATS_YEAR_MIN_NOPROBE", kStatUnknownKeyword, false, -1, -1, -1},
        {"STATS_14_MIN_OUTDOOR_TEMPERATURE", kStatUnknownKeyword, false, -1, -1, -1},
        {"MIN_OUTDOOR_TEMPERATURE", kStatNotStats, false, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const GraphStatKeyword k = ParseGraphStatKeyword(c.text, start, end);
        EXPECT_EQ(k.code, c.code) << c.text;
        if (c.code >> 24 == 0xFF)
            continue;
        EXPECT_EQ(k.full, c.full) << c.text;
        EXPECT_EQ(k.year, c.year) << c.text;
        EXPECT_EQ(k.month, c.month) << c.text;
        EXPECT_EQ(k.day, c.day) << c.text;
    }
}

}  // namespace
