// Templates through the core: a string context cloned from the common
// settings, its period and template set, Process, then GetResult 1281 (size,
// then text). Records come from the test plugin's text sources; statistics
// from a statistics context rebuilt from synthetic archives by the archive
// reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core.h"
#include "CoreException.h"
#include "PinnedTimeZone.h"
#include "SyntheticStation.h"
#include "TempDir.h"
#include "TraceLog.h"
#include "Units.h"
#include "astro/MoonTimes.h"
#include "platform/Clock.h"
#include "stats/StatCodes.h"
#include "stats/StatsContext.h"
#include "templates/StringContext.h"
#include "templates/TemplateFiller.h"

namespace {

const std::string kTestPlugin = NB_TEST_PLUGIN;
const std::string kWlkReader = NB_BIN_DIR "/Plugins/WlkReader.so";
const std::string kTemplates = NB_TEMPLATES_DIR;

class TemplateTestBase : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("NIMBULO_HOME", m_home.Path().c_str(), 1);
        m_log.Open(10, m_home.File("main.log"));
        m_common = m_core.AllocateContext(kContextPlain);
    }
    void TearDown() override {
        SetClockForTesting(nullptr);
        m_log.Close();
        unsetenv("NIMBULO_HOME");
    }

    void SetNow(uint32_t t) {
        m_now = t;
        SetClockForTesting([this] { return m_now; });
    }
    void SetInt(int id, int command, int32_t v) { m_core.Control(id, command, 0, &v); }
    void SetFloat(int id, int command, float v) { m_core.Control(id, command, 0, &v); }
    void SetText(int id, int command, const std::string& text) {
        m_core.Control(id, command, 0, const_cast<char*>(text.c_str()));
    }
    void SetPeriod(int id, uint32_t start, uint32_t end, int type = kPeriodCustom) {
        m_core.Control(id, kCmdPeriod, kCmdPeriodStart, &start);
        m_core.Control(id, kCmdPeriod, kCmdPeriodEnd, &end);
        if (type != kPeriodCustom)
            m_core.Control(id, kCmdPeriod, type, nullptr);
    }
    // The program's sequence: clone, period, template, Process, size, text.
    std::string Fill(const std::string& text, uint32_t start, uint32_t end,
                     int type = kPeriodCustom) {
        const int id = m_core.CloneContext(m_common, kContextString);
        SetPeriod(id, start, end, type);
        SetText(id, kStringTemplate, text);
        EXPECT_EQ(m_core.Process(id, 0, 0), 1);
        const std::string result = FilledText(id);
        m_core.FreeContext(id);
        return result;
    }
    std::string FilledText(int id) {
        int32_t size = -1;
        m_core.GetResult(id, kStringTemplate, kSizeQuery, &size);
        EXPECT_GE(size, 0);
        std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
        m_core.GetResult(id, kStringTemplate, 0, text.data());
        return text;
    }
    std::string Log() { return ReadWholeFile(m_home.File("main.log")); }

    TempDir m_home, m_data;
    PinnedTimeZone m_utc{"UTC"};
    CTraceLog m_log;
    CCore m_core{&m_log};
    int m_common = -1;
    uint32_t m_now = 0;
};

// Records from the test plugin: a small fixture of its own.
class TemplateTest : public TemplateTestBase {
  protected:
    static constexpr uint32_t kT0 = 1400000000;  // 2014-05-13 16:53:20 UTC

    void SetUp() override {
        TemplateTestBase::SetUp();
        ASSERT_EQ(m_core.LoadPlugin(kSource0, kTestPlugin.c_str(), nullptr), 1);
        // Outdoor temperature, relative pressure, wind direction, rainfall.
        std::ostringstream rows;
        // Half-hourly from four hours back; pressure rises 0.5 hPa each time.
        rows << "probes 5 1 10 3\n";
        for (int i = 8; i >= 0; --i) {
            const char* temperature = i == 4 ? "18.5" : i == 2 ? "25.25" : i == 0 ? "21.456" : "20";
            const char* rain = i == 4 ? "0.2" : i == 2 ? "0.4" : "0";
            rows << kT0 - 1800 * i << " " << temperature << " " << 1000 + 0.5 * (8 - i) << " "
                 << (i == 0 ? 200 : 90) << " " << rain << "\n";
        }
        const std::string path = m_data.File("records.txt");
        std::ofstream(path, std::ios::binary) << rows.str();
        SetText(m_common, kCmdSource | kSource0, path);
        SetText(m_common, kCmdStation, "Test");
        SetNow(kT0 + 60);
    }
    std::string Fill(const std::string& text) {
        return TemplateTestBase::Fill(text, kT0 - 10800, kT0 + 600);
    }
};

TEST_F(TemplateTest, TokensAreReadAndReplacedByTheGrammar) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Keywords in any case; "$" inside a keyword skipped.
        {"$CURRENTDATE[%T] $currentdate[%T]", "1400000060 1400000060"},
        {"$Ver$sion", "3.0.35"},
        // A blank, a quote and "&" end a token and stay; "]" ends it and goes.
        {"$Station is", "Test is"},
        {"\"$Station\"&x", "\"Test\"&x"},
        {"$Station\n$Version]x", "Test\n3.0.35x"},
        {"<b>$Station[]</b>", "<b>Test</b>"},
        // Arguments: trimmed, case-insensitive probes, "]" may be missing.
        {"$Current[ Outdoor_Temperature , 1.2 ]", "21.46"},
        {"$Current[outdoor_temperature,1.2", "21.46"},
        // Unknown keywords stay as written; scanning goes on after them.
        {"$NoSuchKeyword[x] $Station", "$NoSuchKeyword[x] Test"},
        {"$ $", "$ $"},
        // Errors and missing values.
        {"$Current[no_such_probe]", "ERROR"},
        {"$Current[]", "ERROR"},
        {"$Max", "ERROR"},
        {"$Current[indoor_temperature]", "NA"},
        {"$Cumul[outdoor_temperature]", "NA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.text), c.expected) << c.text;
}

TEST_F(TemplateTest, NumbersFollowTheirFormat) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"$Current[outdoor_temperature,1.2]", "21.46"},
        {"$Current[outdoor_temperature,%3.1]", "21.5"},  // the width reads as 0
        {"$Current[outdoor_temperature,7.2]", "  21.46"},
        {"$Current[outdoor_temperature,3]", " 21"},
        {"$Current[wind_direction,F1]", "SSW (200\xB0)"},
        {"$Current[wind_direction,1.1]", "200.0"},
        // No statistics context: the default is W 1, P 0.
        {"$Current[outdoor_temperature]", "21"},
        {"$Max[outdoor_temperature,1.2] $Min[outdoor_temperature,1.1]", "25.25 18.5"},
        {"$MaxDate[outdoor_temperature,%H:%M] $MinTime[outdoor_temperature,%H:%M]", "15:53 14:53"},
        {"$Cumul[relative_rainfall,1.1]", "0.6"},
        // Without a statistics context STATS has nothing to read.
        {"$Stats[Day,Max,wind_gust] $Stats[Year,TotalRainfall]", "NA NA"},
        {"[$Stats[Day]] $Stats[Day,NoSuchStatistic]", "[] ERROR"},
        {"$Stats[Day,Max,no_such_probe] $Stats[Yesterday,Max,wind_gust]", "ERROR ERROR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.text), c.expected) << c.text;
}

TEST_F(TemplateTest, VariationAndRateSeriesByPrefix) {
    // The core's own answer for the last variation of the period.
    const int id = m_core.CloneContext(m_common, kContextPlain);
    SetPeriod(id, kT0 - 10800, kT0 + 600);
    float variation = kNoValue, rate = kNoValue;
    m_core.GetResult(id, kCmdLastVariation, kRelativePressure, &variation);
    m_core.GetResult(id, kCmdLastRate, kRelativePressure, &rate);
    ASSERT_NE(variation, kNoValue);
    ASSERT_NE(rate, kNoValue);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.2f %.2f", variation, rate);
    EXPECT_EQ(Fill("$Current[VAR_relative_pressure,1.2] $Last[rate_relative_pressure,1.2]"),
              expected);
    EXPECT_NE(Fill("$Current[VAR_relative_pressure,1.2]"), Fill("$Current[relative_pressure,1.2]"));
}

TEST_F(TemplateTest, SettingsUnitsAndDates) {
    SetFloat(m_common, kCmdLongitude, -2.35f);  // east of Greenwich
    SetFloat(m_common, kCmdLatitude, -48.8566f);
    SetInt(m_common, kCmdTimeZone, -3);
    SetInt(m_common, kCmdRefreshRate, 300);
    SetText(m_common, kCmdCountry, "France");
    SetInt(m_common, kCmdUnits, 0x30);
    EXPECT_EQ(Fill("$Longitude"), "2\xB0 21' 0'' E");
    EXPECT_EQ(Fill("$Latitude"), "48\xB0 51' 24'' S");
    SetFloat(m_common, kCmdLongitude, 71.5f);
    EXPECT_EQ(Fill("$Longitude"), "71\xB0 30' 0'' W");
    EXPECT_EQ(Fill("$TimeZone $RefreshRate $Country"), "-3 300 France");
    EXPECT_EQ(Fill("$Unit[Speed] $Unit[temperature]|$Unit[Colour]|"),
              "mph \xB0"
              "C||");
    EXPECT_EQ(Fill("$Last[TIMESTAMP_UTC,%T] $Last[timestamp,%H:%M:%S]"), "1400000000 16:53:20");
    EXPECT_EQ(Fill("$StartDate $StopDate[%Y-%m-%d %H:%M]"), "1399989200 2014-05-13 17:03");
    EXPECT_EQ(Fill("$CurrentDateUtc[%d %B %Y]"), "13 May 2014");
    EXPECT_EQ(Fill("$Current[outdoor_temperature,1.2]"), "21.46");
}

TEST_F(TemplateTest, SunAndMoon) {
    SetFloat(m_common, kCmdLongitude, -2.35f);
    SetFloat(m_common, kCmdLatitude, 48.85f);
    SetInt(m_common, kCmdTimeZone, 0);
    const StationLocation where{-2.35f, 48.85f, 0, 0};
    const SunTimes sun = GetSunTimes(m_now, where);
    const MoonTimes moon = GetMoonTimes(m_now, where);
    auto clock = [](int32_t t, const char* format) {
        if (t == 0)
            return std::string("NA");
        char text[32];
        const std::time_t when = t;
        std::tm parts{};
        gmtime_r(&when, &parts);
        std::strftime(text, sizeof text, format, &parts);
        return std::string(text);
    };
    EXPECT_EQ(Fill("$SunRise $SunTransit[%H:%M] $SunSet"), clock(sun.rise, "%H:%M:%S") + " " +
                                                               clock(sun.transit, "%H:%M") + " " +
                                                               clock(sun.set, "%H:%M:%S"));
    EXPECT_EQ(Fill("$MoonRise $MoonTransit $MoonSet[%H.%M]"), clock(moon.rise, "%H:%M:%S") + " " +
                                                                  clock(moon.transit, "%H:%M:%S") +
                                                                  " " + clock(moon.set, "%H.%M"));
    char angles[64];
    std::snprintf(angles, sizeof angles, "%.2f %.1f", MoonPhaseAngle(m_now),
                  MoonMeanElongation(m_now));
    EXPECT_EQ(Fill("$MoonPhaseAngle[1.2] $MoonElongation[1.1]"), angles);

    // The picture whose range holds the elongation.
    const double elongation = MoonMeanElongation(m_now);
    const int low = static_cast<int>(elongation);
    std::filesystem::create_directory(m_data.File("moon"));
    for (const std::string& name : {"moon-" + std::to_string(low) + "-" + std::to_string(low + 1),
                                    std::string("moon-400-500"), std::string("moon")})
        std::ofstream(m_data.File("moon/" + name + ".jpg")) << "x";
    const std::string folder = m_data.File("moon") + "/";
    EXPECT_EQ(Fill("($MoonImage[])"), "()") << "no folder";
    SetText(m_common, kCmdMoonImageFolder, folder);
    EXPECT_EQ(Fill("$MoonImage"),
              folder + "moon-" + std::to_string(low) + "-" + std::to_string(low + 1) + ".jpg");
}

TEST_F(TemplateTest, WeatherTexts) {
    ForecastBlock block{};
    block.thresholds[0] = 1026;
    block.thresholds[1] = 1013;
    block.thresholds[2] = 1000;
    block.thresholds[3] = 973;
    std::string pictures[kWeatherCodes], comments[kWeatherCodes];
    for (int i = 0; i < kWeatherCodes; ++i) {
        pictures[i] = "C:\\Icons\\w" + std::to_string(i) + ".png";
        comments[i] = "weather " + std::to_string(i);
        block.pictures[i] = pictures[i].c_str();
        block.comments[i] = comments[i].c_str();
    }
    block.delta = 12;
    m_core.Control(m_common, kCmdWeatherSetup, 0, &block);
    // No condition series: the unknown code 13.
    // "|" does not end a keyword: "[]" does.
    EXPECT_EQ(Fill("$WeatherConditions[]|$WeatherForecast[Icon]|$WeatherConditions[IconFile]"),
              "weather 13|C:\\Icons\\w13.png|w13.png");
    EXPECT_EQ(Fill("$WeatherConditions|"), "$WeatherConditions|");
    int32_t manual = 4;
    m_core.Control(m_common, kCmdConditions, 0, &manual);
    EXPECT_EQ(Fill("$WeatherConditions[comment]"), "weather 4");
}

TEST_F(TemplateTest, HostileTemplatesStayBounded) {
    // Huge widths and precisions are capped.
    EXPECT_EQ(Fill("$Current[outdoor_temperature,99999999.1]").size(), 64u);
    EXPECT_EQ(Fill("$Current[outdoor_temperature,1.99999999]").size(), 2u + 1 + 64);
    // Thousands of commas: the extra arguments are empty and ignored.
    EXPECT_EQ(Fill("$Current[outdoor_temperature" + std::string(5000, ',') + "]"), "21");
    // A date longer than any fixed buffer.
    std::string format;
    for (int i = 0; i < 2000; ++i)
        format += "%A %B ";
    const std::string date = Fill("$CurrentDate[" + format + "]");
    EXPECT_GT(date.size(), 2000u * 10);
    EXPECT_EQ(date.substr(0, 14), "Tuesday May Tu");
    // A lone "$" at the end stays.
    EXPECT_EQ(Fill("[$CurrentDate[%p%p]]$"), "[PMPM]$");
    EXPECT_EQ(Fill("x$"), "x$");
    // Replacements are never scanned again.
    SetText(m_common, kCmdStation, "$Version");
    EXPECT_EQ(Fill("$Station $Version"), "$Version 3.0.35");
}

TEST_F(TemplateTest, StringContextKeepsItsTextsAndTraces) {
    const int id = m_core.CloneContext(m_common, kContextString);
    SetPeriod(id, kT0 - 3600, kT0);
    SetText(id, kStringTemplate, "T=$Current[outdoor_temperature,1.1]");
    int32_t size = -1;
    m_core.Inquire(id, kStringTemplate, kSizeQuery, &size);
    ASSERT_EQ(size, 35);
    std::string text(35, '\0');
    m_core.Inquire(id, kStringTemplate, 0, text.data());
    EXPECT_EQ(text, "T=$Current[outdoor_temperature,1.1]");
    EXPECT_EQ(FilledText(id), "") << "nothing filled before Process";
    ASSERT_EQ(m_core.Process(id, 0, 0), 1);
    EXPECT_EQ(FilledText(id), "T=21.5");

    // Records are read again at each Process.
    const std::string later = m_data.File("later.txt");
    std::ofstream(later, std::ios::binary) << "probes 5\n" << kT0 - 60 << " 3.26\n";
    SetText(id, kCmdSource | kSource0, later);
    m_core.Process(id, 0, 0);
    EXPECT_EQ(FilledText(id), "T=3.3");

    // A clone of a string context keeps both texts; one of another kind has none.
    const int copy = m_core.CloneContext(id, kContextString);
    EXPECT_EQ(FilledText(copy), "T=3.3");
    m_core.Inquire(copy, kStringTemplate, kSizeQuery, &size);
    EXPECT_EQ(size, 35);
    const int fresh = m_core.CloneContext(m_common, kContextString);
    m_core.Inquire(fresh, kStringTemplate, kSizeQuery, &size);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(FilledText(fresh), "");

    // Other commands go to the base set.
    int32_t zone = 7;
    m_core.Control(id, kCmdTimeZone, 0, &zone);
    zone = 0;
    m_core.Inquire(id, kCmdTimeZone, 0, &zone);
    EXPECT_EQ(zone, 7);
    const std::string log = Log();
    for (const char* name : {"CStringContext::Control", "CStringContext::Inquire",
                             "CStringContext::GetResult", "CStringContext::Process"})
        EXPECT_NE(log.find(name), std::string::npos) << name;
}

TEST_F(TemplateTest, InvertedPeriodReachesTheCaller) {
    const int id = m_core.CloneContext(m_common, kContextString);
    SetPeriod(id, kT0, kT0 - 3600);
    SetText(id, kStringTemplate, "$Station $Current[outdoor_temperature]");
    EXPECT_THROW(m_core.Process(id, 0, 0), CCoreException);
}

// A record holds the rain of the interval that ends at its time: the rain
// stamped at midnight fell the day before and is in that day's total only.
// Maximum and its time keep both ends of the period.
TEST_F(TemplateTestBase, RainTodayLeavesOutTheRainStampedAtItsMidnight) {
    ASSERT_EQ(m_core.LoadPlugin(kSource0, kTestPlugin.c_str(), nullptr), 1);
    const uint32_t midnight = UtcTime(2014, 5, 14);
    const std::string path = m_data.File("rain.txt");
    std::ofstream(path, std::ios::binary) << "probes 3\n"
                                          << midnight - 1800 << " 0.5\n"
                                          << midnight << " 0.6\n"
                                          << midnight + 1800 << " 0.2\n"
                                          << midnight + 3600 << " 0.1\n";
    SetText(m_common, kCmdSource | kSource0, path);
    SetNow(midnight + 3660);
    EXPECT_EQ(Fill("$Cumul[relative_rainfall,1.1] $Max[relative_rainfall,1.1] "
                   "$MaxTime[relative_rainfall,%H:%M]",
                   midnight, midnight + 86400, kPeriodDay),
              "0.3 0.6 00:00");
    EXPECT_EQ(Fill("$Cumul[relative_rainfall,1.1]", midnight - 86400, midnight, kPeriodDay), "1.1");
}

// Statistics from synthetic archives: January and February 2014.
class TemplateStatsTest : public TemplateTestBase {
  protected:
    void SetUp() override {
        TemplateTestBase::SetUp();
        ASSERT_EQ(m_core.LoadPlugin(kSource0, kWlkReader.c_str(), nullptr), 1);
        nbsynth::StationOptions options;
        options.intervalMinutes = 30;
        options.seed = 7;
        nbsynth::GenerateMonths(options, 2014, 1, 2, m_data.Path());
        SetText(m_common, kCmdSource | kSource0, m_data.Path() + "/*.*;");
        m_stats = m_core.CloneContext(m_common, kContextStatistics);
        SetText(m_stats, kStatsDatabaseFolder, m_home.Path());
        SetText(m_stats, kStatsOutputFolder, m_home.Path() + "/Statistics");
        SetInt(m_stats, kStatsFilesSwitch, 0);
        SetInt(m_stats, kStatsNoaaSwitch, 0);
        ASSERT_EQ(m_core.Process(m_stats, kStatsRebuild, 0), 1);
        SetInt(m_common, kCmdStatsContext, m_stats);
        SetNow(LocalTime(2014, 1, 20, 12));
    }
    float Query(uint32_t code, int year, int month = 0, int day = 0, int32_t* second = nullptr) {
        float v = kNoValue;
        m_core.GetResult(m_stats, StatsQueryCommand(year, month, day), static_cast<int>(code), &v);
        if (second != nullptr)
            std::memcpy(second, &v, sizeof *second);
        return v;
    }
    static std::string Fixed(float v, int precision) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", precision, v);
        return text;
    }
    std::string FillDay(const std::string& text) {
        return Fill(text, LocalTime(2014, 1, 15), LocalTime(2014, 1, 16), kPeriodDay);
    }

    int m_stats = -1;
};

TEST_F(TemplateStatsTest, StatsReadTheLinkedStatisticsContext) {
    const float gust = Query(MakeStatCode(0x04, kWindGust), 2014, 1, 15);
    const float rain = Query(MakeStatCode(0x0F, 0), 2014);
    const float janMax = Query(MakeStatCode(0x04, kOutdoorTemperature), 2014, 1);
    int32_t janMaxTime = 0;
    Query(MakeStatCode(0x06, kOutdoorTemperature), 2014, 1, 0, &janMaxTime);
    ASSERT_NE(gust, kNoValue);
    ASSERT_NE(rain, kNoValue);
    ASSERT_GT(janMaxTime, 0);
    char maxDate[64];
    const std::time_t when = janMaxTime;
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::strftime(maxDate, sizeof maxDate, "%d/%m/%Y %H:%M", &parts);

    // Default decimals: wind gust 1 (km/h), rainfall 1 (mm).
    EXPECT_EQ(FillDay("$Stats[Day,Max,wind_gust]"), Fixed(gust, 1));
    EXPECT_EQ(FillDay("$Stats[Year,TotalRainfall]"), Fixed(rain, 1));
    EXPECT_EQ(FillDay("$stats[201401, max, OUTDOOR_TEMPERATURE, 1.3]"), Fixed(janMax, 3));
    EXPECT_EQ(FillDay("$Stats[Month,MaxDate,outdoor_temperature]"), maxDate);
    EXPECT_EQ(FillDay("$Stats[201312,Max,outdoor_temperature]"), "NA") << "no such month";
    const std::string days = FillDay("$Stats[2014,NbDaysOfRainfall]");
    EXPECT_EQ(days, std::to_string(static_cast<int>(Query(MakeStatCode(0x10, 0), 2014))));
    // With statistics, the probes' default decimals apply to record values too.
    const std::string current = FillDay("$Current[outdoor_temperature]");
    ASSERT_NE(current.find('.'), std::string::npos) << current;
    EXPECT_EQ(current.size() - current.find('.'), 2u);
    // Inch rainfall takes three decimals.
    SetInt(m_common, kCmdUnits, static_cast<int32_t>(kInch));
    const std::string inches = FillDay("$Stats[Year,TotalRainfall]");
    EXPECT_EQ(inches.size() - inches.find('.'), 4u) << inches;
}

TEST_F(TemplateStatsTest, MonthPeriodReadsTheStatistics) {
    // The string context's records hold one reading of 99 degrees; the
    // statistics hold the archives.
    const uint32_t start = LocalTime(2014, 1, 1), end = LocalTime(2014, 2, 1) - 1;
    ASSERT_EQ(m_core.LoadPlugin(kSource1, kTestPlugin.c_str(), nullptr), 1);
    const std::string records = m_data.File("records.txt");
    std::ofstream(records, std::ios::binary) << "probes 5\n" << start + 86400 << " 99\n";
    SetText(m_common, kCmdSource | kSource0, "");
    SetText(m_common, kCmdSource | kSource1, records);
    const float janMax = Query(MakeStatCode(0x04, kOutdoorTemperature), 2014, 1);
    const float janMean = Query(MakeStatCode(0x00, kOutdoorTemperature), 2014, 1);
    const float yearMin = Query(MakeStatCode(0x01, kOutdoorTemperature), 2014);
    const float janVar = Query(MakeStatCode(0x07, kRelativePressure), 2014, 1);
    EXPECT_EQ(Fill("$Max[outdoor_temperature,1.2] $Mean[outdoor_temperature,1.2]", start, end,
                   kPeriodMonth),
              Fixed(janMax, 2) + " " + Fixed(janMean, 2));
    EXPECT_EQ(Fill("$Max[VAR_relative_pressure,1.2]", start, end, kPeriodMonth), Fixed(janVar, 2));
    EXPECT_EQ(Fill("$Min[outdoor_temperature,1.2]", start, LocalTime(2014, 12, 31), kPeriodYear),
              Fixed(yearMin, 2));
    // The same period as a custom one reads the records.
    EXPECT_EQ(Fill("$Max[outdoor_temperature,1.2]", start, end), "99.00");
}

// The rain total of a day's or a month's records and the statistics' total
// rainfall and sum count the same records, whatever rain the midnights hold.
TEST_F(TemplateStatsTest, RainTotalsOfRecordsAgreeWithTheStatistics) {
    int rainyMidnights = 0;
    for (int day = 1; day <= 31; ++day) {
        const uint32_t start = LocalTime(2014, 1, day), end = LocalTime(2014, 1, day + 1);
        SCOPED_TRACE(day);
        // Only the record stamped at this day's midnight.
        if (Fill("$Cumul[relative_rainfall,1.1]", start - 1, start) != "0.0")
            ++rainyMidnights;
        EXPECT_NEAR(std::stod(Fill("$Cumul[relative_rainfall,1.3]", start, end, kPeriodDay)),
                    Query(MakeStatCode(0x0F, 0), 2014, 1, day), 0.001);
    }
    ASSERT_GT(rainyMidnights, 0) << "the archives have no rain at a midnight";
    const uint32_t start = LocalTime(2014, 1, 1), end = LocalTime(2014, 2, 1);
    const float total = Query(MakeStatCode(0x0F, 0), 2014, 1);
    const float sum = Query(MakeStatCode(0x25, kRelativeRainfall), 2014, 1);
    EXPECT_NEAR(sum, total, 0.01);
    EXPECT_NEAR(std::stod(Fill("$Cumul[relative_rainfall,1.3]", start, end, kPeriodMonth)), total,
                0.001);
    EXPECT_NEAR(std::stod(Fill("$Cumul[relative_rainfall,1.3]", start, end)), total, 0.001);
}

TEST_F(TemplateStatsTest, ShippedTemplatesFillCompletely) {
    for (const char* name : {"realtime-default.txt", "example.html"}) {
        ASSERT_TRUE(std::ifstream(kTemplates + "/" + name)) << name;
        const std::string filled = FillDay(ReadWholeFile(kTemplates + "/" + name));
        EXPECT_EQ(filled.find("ERROR"), std::string::npos) << name << "\n" << filled;
        const size_t left = filled.find('$');
        EXPECT_EQ(left, std::string::npos) << name << ": " << filled.substr(left, 40);
    }
}

}  // namespace
