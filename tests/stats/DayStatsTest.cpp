// The computation of a day from its records.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "PinnedTimeZone.h"
#include "StatsTestHost.h"
#include "Units.h"
#include "stats/StatsNode.h"

namespace {

constexpr uint32_t kHour = 3600;

class DayStatsTest : public ::testing::Test {
  protected:
    // Records of one probe, at local hours of a date.
    void AddHours(int probe, int year, int month, int day, const std::vector<int>& hours,
                  const std::vector<float>& values) {
        for (size_t i = 0; i < hours.size(); ++i)
            host.samples.push_back({probe, LocalTime(year, month, day, hours[i]), values[i]});
    }
    // Loads the day's window and updates the tree down to it.
    CDayStats& Compute(int year, int month, int day) {
        host.LoadDay(year, month, day);
        root.UpdateStatsTree(year, month, day);
        CDayStats* node = root.FindDay(year, month, day);
        EXPECT_NE(node, nullptr);
        return *node;
    }

    PinnedTimeZone zone{"Europe/Paris"};
    TestStatsHost host;
    CFullStats root{&host};
};

TEST_F(DayStatsTest, BothDayBoundsAreIncluded) {
    const uint32_t start = LocalTime(2009, 3, 15);
    const uint32_t end = LocalTime(2009, 3, 16);
    host.samples = {{kOutdoorTemperature, start - 60, -20},  // the day before
                    {kOutdoorTemperature, start, 5},
                    {kOutdoorTemperature, start + 12 * kHour, 10},
                    {kOutdoorTemperature, end, 15}};
    const CDayStats& day = Compute(2009, 3, 15);
    const ProbeStats& t = day.Figures().probes[kOutdoorTemperature];
    EXPECT_EQ(t.hasData, 1);
    EXPECT_EQ(t.count, 3u);
    EXPECT_FLOAT_EQ(t.mean, 10);
    EXPECT_FLOAT_EQ(t.min, 5);
    EXPECT_FLOAT_EQ(t.maxmin, 5);
    EXPECT_EQ(t.minTime, int32_t(start));
    EXPECT_FLOAT_EQ(t.max, 15);
    EXPECT_FLOAT_EQ(t.minmax, 15);
    EXPECT_EQ(t.maxTime, int32_t(end));
    EXPECT_FLOAT_EQ(day.Figures().summary.tMinMean, 5);
    EXPECT_FLOAT_EQ(day.Figures().summary.tMaxMean, 15);
    EXPECT_EQ(day.Figures().summary.daysOfFreeze, 0);  // -20 was the day before

    // The record at midnight opens the next day too.
    const ProbeStats& next = Compute(2009, 3, 16).Figures().probes[kOutdoorTemperature];
    EXPECT_EQ(next.count, 1u);
    EXPECT_EQ(next.minTime, int32_t(end));
}

TEST_F(DayStatsTest, EqualExtremesKeepTheEarlierTimeAndMaxOnlyProbesKeepNoMin) {
    AddHours(kOutdoorTemperature, 2009, 3, 15, {3, 9, 14, 20}, {4, 11, 11, 4});
    AddHours(kRainfall1h, 2009, 3, 15, {3, 9}, {0.4f, 1.2f});
    const CDayStats& day = Compute(2009, 3, 15);
    const ProbeStats& t = day.Figures().probes[kOutdoorTemperature];
    EXPECT_EQ(t.minTime, int32_t(LocalTime(2009, 3, 15, 3)));
    EXPECT_EQ(t.maxTime, int32_t(LocalTime(2009, 3, 15, 9)));
    const ProbeStats& rain1h = day.Figures().probes[kRainfall1h];
    EXPECT_FLOAT_EQ(rain1h.max, 1.2f);
    EXPECT_EQ(rain1h.min, kUnsetLow);
    EXPECT_EQ(rain1h.count, 0u);
    // A probe without records stays at its reset values.
    const ProbeStats& uv = day.Figures().probes[kUvIndex];
    EXPECT_EQ(uv.hasData, 0);
    EXPECT_EQ(uv.max, kUnsetHigh);
}

TEST_F(DayStatsTest, RainfallIsProratedAtBothEdgesOfTheDay) {
    const uint32_t start = LocalTime(2009, 3, 15);
    const uint32_t end = LocalTime(2009, 3, 16);
    host.samples = {{kRelativeRainfall, start - 1800, 1.0f},  // before the day
                    {kRelativeRainfall, start + 1800, 2.0f},  // half of it after midnight
                    {kRelativeRainfall, start + 5400, 0.5f},
                    {kRelativeRainfall, end - 1800, 0.4f},  // last of the day
                    {kRelativeRainfall, end + 1800, 3.0f}};
    // The window reaches past the day so that the last record has a successor.
    host.Load(start - 86400, end + 3600, start, end);
    root.UpdateStatsTree(2009, 3, 15);
    const CDayStats& day = *root.FindDay(2009, 3, 15);
    const PeriodSummary& s = day.Figures().summary;
    // 2.0 × 1800/3600 + 0.5 + 0.4 × (E − t)/(t[i+1] − t) = 1.0 + 0.5 + 0.2
    EXPECT_NEAR(s.totalRainfall, 1.7f, 1e-5);
    EXPECT_EQ(s.maxDailyRainfall, s.totalRainfall);
    EXPECT_EQ(s.maxDailyRainfallDay, int32_t(start));
    EXPECT_EQ(s.daysOfRainfall, 1);
    // The plain sum of the day's records.
    EXPECT_NEAR(day.Figures().probes[kRelativeRainfall].cumul, 2.9, 1e-6);
    EXPECT_FLOAT_EQ(day.Figures().probes[kRelativeRainfall].max, 2.0f);
}

TEST_F(DayStatsTest, ARainyMidnightCountsOnceInTheDayItEnds) {
    // Hourly rainfall; each record holds the hour before it. The 0.8 stamped
    // at midnight of the 15th fell on the 14th, the 0.4 stamped at midnight
    // of the 16th on the 15th.
    const uint32_t start = LocalTime(2009, 3, 15);
    const uint32_t end = LocalTime(2009, 3, 16);
    host.samples = {
        {kRelativeRainfall, start - kHour, 1.0f}, {kRelativeRainfall, start, 0.8f},
        {kRelativeRainfall, start + kHour, 0.2f}, {kRelativeRainfall, end - kHour, 0.1f},
        {kRelativeRainfall, end, 0.4f},           {kRelativeRainfall, end + kHour, 0.3f}};
    const CDayStats& first = Compute(2009, 3, 15);
    const CDayStats& second = Compute(2009, 3, 16);
    for (const auto& [day, rain] : {std::pair{&first, 0.2 + 0.1 + 0.4}, std::pair{&second, 0.3}}) {
        const ProbeStats& st = day->Figures().probes[kRelativeRainfall];
        EXPECT_NEAR(day->Figures().summary.totalRainfall, rain, 1e-6);
        EXPECT_NEAR(st.cumul, rain, 1e-6);
    }
    // The maximum keeps both bounds: the midnight record is the 15th's highest.
    EXPECT_FLOAT_EQ(first.Figures().probes[kRelativeRainfall].max, 0.8f);
    EXPECT_EQ(first.Figures().probes[kRelativeRainfall].maxTime, int32_t(start));

    // The month's sum and its total rainfall agree.
    root.UpdateDatabase();
    const CBaseStats* month = root.FindMonth(2009, 3);
    ASSERT_NE(month, nullptr);
    EXPECT_NEAR(month->Figures().summary.totalRainfall, 1.0, 1e-6);
    EXPECT_NEAR(month->Figures().probes[kRelativeRainfall].cumul, 1.0, 1e-6);

    // The first record of the history at midnight: nothing before it, and
    // its rain still fell before the day.
    host.samples = {{kRelativeRainfall, start, 0.8f}, {kRelativeRainfall, start + kHour, 0.2f}};
    const CDayStats& alone = Compute(2009, 3, 15);
    EXPECT_NEAR(alone.Figures().summary.totalRainfall, 0.2, 1e-6);
    EXPECT_NEAR(alone.Figures().probes[kRelativeRainfall].cumul, 0.2, 1e-6);
}

TEST_F(DayStatsTest, RainDayLimitDependsOnTheRainfallUnit) {
    struct Case {
        uint32_t units;
        float rain;
        int rainDay;
    };
    const Case cases[] = {
        {kMillimetre, 1.0f, 1}, {kMillimetre, 0.99f, 0}, {kLitrePerSquareMetre, 0.5f, 1},
        {kInch, 0.039f, 1},     {kInch, 0.038f, 0},      {kInch, 0.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << " rain " << c.rain);
        host.units = c.units;
        // The first record of the history counts whole.
        host.samples = {{kRelativeRainfall, LocalTime(2009, 3, 15, 10), c.rain}};
        EXPECT_EQ(Compute(2009, 3, 15).Figures().summary.daysOfRainfall, c.rainDay);
    }
}

TEST_F(DayStatsTest, FrostHeatAndHeatIndexDays) {
    struct Case {
        uint32_t units;
        float temperature;
        int freeze, freeze5, freeze10, heat25, heat30, heat35;
    };
    const Case cases[] = {
        {kCelsius, 0, 0, 0, 0, 0, 0, 0},        {kCelsius, -0.1f, 1, 0, 0, 0, 0, 0},
        {kCelsius, -5, 1, 0, 0, 0, 0, 0},       {kCelsius, -10.5f, 1, 1, 1, 0, 0, 0},
        {kCelsius, 25, 0, 0, 0, 0, 0, 0},       {kCelsius, 30.5f, 0, 0, 0, 1, 1, 0},
        {kCelsius, 35.1f, 0, 0, 0, 1, 1, 1},    {kFahrenheit, 32, 0, 0, 0, 0, 0, 0},
        {kFahrenheit, 22.9f, 1, 1, 0, 0, 0, 0}, {kFahrenheit, 86.5f, 0, 0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "temperature " << c.temperature);
        host.units = c.units;
        host.samples = {{kOutdoorTemperature, LocalTime(2009, 3, 15, 12), c.temperature}};
        const PeriodSummary& s = Compute(2009, 3, 15).Figures().summary;
        EXPECT_EQ(s.daysOfFreeze, c.freeze);
        EXPECT_EQ(s.daysOf5Freeze, c.freeze5);
        EXPECT_EQ(s.daysOf10Freeze, c.freeze10);
        EXPECT_EQ(s.daysOf25Heat, c.heat25);
        EXPECT_EQ(s.daysOf30Heat, c.heat30);
        EXPECT_EQ(s.daysOf35Heat, c.heat35);
    }

    struct HeatIndexCase {
        float value;
        int heat30, heat35;
    };
    const HeatIndexCase heat[] = {{29.9f, 0, 0}, {30, 1, 0}, {34.9f, 1, 0}, {35, 1, 1}, {40, 0, 1}};
    host.units = kCelsius;
    for (const HeatIndexCase& c : heat) {
        SCOPED_TRACE(testing::Message() << "heat index " << c.value);
        host.samples = {{kHeatIndex, LocalTime(2009, 3, 15, 12), c.value}};
        const PeriodSummary& s = Compute(2009, 3, 15).Figures().summary;
        EXPECT_EQ(s.daysOf30HeatIndex, c.heat30);
        EXPECT_EQ(s.daysOf35HeatIndex, c.heat35);
    }
}

TEST_F(DayStatsTest, TnAndTxSpanFromTheEveningBeforeAndIntoTheNextMorning) {
    // Day 1: 12 before 6 h, 20 after; 7 before 18 h, 5 after.
    AddHours(kOutdoorTemperature, 2009, 3, 14, {3, 12, 15, 19, 23}, {12, 20, 7, 5, 9});
    // Day 2: 22 before 6 h raises day 1's TX; its own minimum before 18 h is 6.
    AddHours(kOutdoorTemperature, 2009, 3, 15, {2, 4, 10, 20}, {22, 6, 8, 1});

    const CDayStats& first = Compute(2009, 3, 14);
    const int32_t firstKey = int32_t(LocalTime(2009, 3, 14));
    // Without a day before: the morning's maximum and the minimum to 18 h.
    EXPECT_FLOAT_EQ(first.Extras()->tn, 7);
    EXPECT_FLOAT_EQ(first.Extras()->tx, 12);
    EXPECT_FLOAT_EQ(first.Figures().summary.tn, 7);
    EXPECT_FLOAT_EQ(first.Figures().summary.tx, 12);
    EXPECT_EQ(first.Figures().summary.txTime, firstKey);
    EXPECT_FLOAT_EQ(first.Extras()->minFrom18h, 5);
    EXPECT_FLOAT_EQ(first.Extras()->maxFrom6h, 20);
    EXPECT_EQ(first.Extras()->tnTxMean, kNoValue);

    root.UpdateContent();
    EXPECT_FALSE(first.IsDirty());
    const CDayStats& second = Compute(2009, 3, 15);
    // TN of day 2: min(5 from 18 h of day 1, 6 before 18 h of day 2).
    EXPECT_FLOAT_EQ(second.Extras()->tn, 5);
    EXPECT_FLOAT_EQ(second.Figures().summary.tn, 5);
    EXPECT_EQ(second.Figures().summary.tnTime, int32_t(LocalTime(2009, 3, 15)));
    // Day 2's TX waits for day 3.
    EXPECT_EQ(second.Extras()->tx, kNoValue);
    EXPECT_EQ(second.Figures().summary.tx, kUnsetHigh);
    // TX of day 1: max(20 from 6 h of day 1, 22 before 6 h of day 2).
    EXPECT_FLOAT_EQ(first.Extras()->tx, 22);
    EXPECT_FLOAT_EQ(first.Figures().summary.tx, 22);
    EXPECT_EQ(first.Figures().summary.txTime, firstKey);
    EXPECT_FLOAT_EQ(first.Extras()->tnTxMean, (7 + 22) / 2.0f);
    EXPECT_TRUE(first.IsDirty());
}

TEST_F(DayStatsTest, TnAndTxOfADayWithoutTemperaturesAreMissing) {
    AddHours(kOutdoorHumidity, 2009, 3, 15, {12}, {80});
    const CDayStats& day = Compute(2009, 3, 15);
    EXPECT_EQ(day.Extras()->tn, kNoValue);
    EXPECT_EQ(day.Extras()->tx, kNoValue);
    EXPECT_EQ(day.Figures().summary.tn, kNoValue);
    EXPECT_EQ(day.Figures().probes[kOutdoorTemperature].hasData, 0);
}

TEST_F(DayStatsTest, TropicalNightIsCompletedByTheNextMorning) {
    struct Case {
        float nextMorning;
        int tropical;
    };
    for (const Case& c : {Case{20.5f, 1}, Case{19.5f, 0}}) {
        SCOPED_TRACE(testing::Message() << "next morning " << c.nextMorning);
        // A July day at Paris: the Sun sets after 21 h and rises before 7 h.
        host.samples.clear();
        AddHours(kOutdoorTemperature, 2015, 7, 10, {5, 12, 23}, {15, 30, 21});
        AddHours(kOutdoorTemperature, 2015, 7, 11, {4, 12}, {c.nextMorning, 31});
        const CDayStats& first = Compute(2015, 7, 10);
        // The morning of the day itself belongs to the night before.
        EXPECT_FLOAT_EQ(first.Extras()->nightMinimum, 21);
        EXPECT_EQ(first.Figures().summary.tropicalNights, 1);
        const CDayStats& second = Compute(2015, 7, 11);
        EXPECT_FLOAT_EQ(first.Extras()->nightMinimum, std::min(21.0f, c.nextMorning));
        EXPECT_EQ(first.Figures().summary.tropicalNights, c.tropical);
        EXPECT_EQ(second.Figures().summary.tropicalNights, 0);  // no evening yet
    }
}

TEST_F(DayStatsTest, SunshineHoursSolarEnergyAndSunshineDay) {
    // Hourly records; 300 W/m² from 9 h to 14 h, and a large value at the
    // next midnight, which ends the walk before it counts.
    for (int h = 0; h <= 24; ++h) {
        const float v = h == 24 ? 1000.0f : (h >= 9 && h <= 14 ? 300.0f : 0.0f);
        host.samples.push_back({kSolarRadiation, LocalTime(2009, 3, 15, h), v});
    }
    const SunTimes sun = GetSunTimes(LocalTime(2009, 3, 15), host.where);
    // About 11 h 47 min of day at Paris on 15 March.
    ASSERT_NEAR(double(sun.set - sun.rise) / 3600, 11.78, 0.1);

    struct Case {
        int percent;  // of the day length: 5, 6 and 7 whole hours needed
        int sunshineDay;
    };
    for (const Case& c : {Case{50, 1}, Case{55, 1}, Case{60, 0}}) {
        SCOPED_TRACE(testing::Message() << "percent " << c.percent);
        host.sunshinePercent = c.percent;
        const PeriodSummary& s = Compute(2009, 3, 15).Figures().summary;
        // Pairs ending at 9 h ... 14 h are sunny.
        EXPECT_FLOAT_EQ(s.sunshineHours, 6);
        // Trapezes: 150 + 5 × 300 + 150 Wh/m².
        EXPECT_FLOAT_EQ(s.solarEnergy, 1800);
        EXPECT_EQ(s.daysOfSunshine, c.sunshineDay);
    }
}

TEST_F(DayStatsTest, WindyDayThresholdIsConvertedToTheSpeedUnit) {
    struct Case {
        uint32_t units;
        float meanSpeed;
        int windy;
    };
    // 20 km/h: 5.556 m/s, 10.8 knots, 12.43 mph.
    const Case cases[] = {{kKmh, 20, 1},
                          {kKmh, 19.9f, 0},
                          {kMetresPerSecond, 5.56f, 1},
                          {kMetresPerSecond, 5.55f, 0},
                          {kKnot, 10.81f, 1},
                          {kKnot, 10.79f, 0},
                          {kMph, 12.43f, 1},
                          {kMph, 12.42f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << " speed " << c.meanSpeed);
        host.units = c.units;
        host.samples.clear();
        AddHours(kWindSpeed, 2009, 3, 15, {6, 18}, {c.meanSpeed - 1, c.meanSpeed + 1});
        const CDayStats& day = Compute(2009, 3, 15);
        EXPECT_NEAR(day.Figures().probes[kWindSpeed].mean, c.meanSpeed, 1e-4);
        EXPECT_EQ(day.Figures().summary.daysOfWind, c.windy);
    }
}

TEST_F(DayStatsTest, DegreeDaysIntegrateAroundTheBases) {
    struct Case {
        uint32_t units;
        float temperature;
        double heating, cooling;
    };
    const Case cases[] = {{kCelsius, 10, 8.3, 0},
                          {kCelsius, 28.3f, 0, 10},
                          {kCelsius, 18.3f, 0, 0},
                          {kFahrenheit, 50, 64.94 - 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "temperature " << c.temperature);
        host.units = c.units;
        host.samples.clear();
        // Hourly over the whole day, midnight to midnight.
        for (int h = 0; h <= 24; ++h)
            host.samples.push_back({kOutdoorTemperature, LocalTime(2009, 3, 15, h), c.temperature});
        const PeriodSummary& s = Compute(2009, 3, 15).Figures().summary;
        EXPECT_NEAR(s.heatingDegreeDays, c.heating, 1e-3);
        EXPECT_NEAR(s.coolingDegreeDays, c.cooling, 1e-3);
    }
}

TEST_F(DayStatsTest, WindDirectionSectorsAndMean) {
    const uint32_t noon = LocalTime(2009, 3, 15, 12);
    const float directions[] = {348.75f, 11.25f, 350, 0, 180, 337.5f, 359.99f, 20};
    const float speeds[] = {3, 3, 3, 0, 0, 3, 0, 3};
    for (int i = 0; i < 8; ++i) {
        host.samples.push_back({kWindDirection, noon + uint32_t(i) * 600, directions[i]});
        host.samples.push_back({kWindSpeed, noon + uint32_t(i) * 600, speeds[i]});
    }
    const CDayStats& day = Compute(2009, 3, 15);
    const uint32_t* sectors = day.Figures().summary.windDirections;
    EXPECT_EQ(sectors[0], 4u);   // 348.75, 350, 0, 359.99
    EXPECT_EQ(sectors[1], 2u);   // 11.25, 20
    EXPECT_EQ(sectors[8], 1u);   // 180
    EXPECT_EQ(sectors[15], 1u);  // 337.5
    // Calm records are left out of the mean: 348.75, 11.25, 350, 337.5, 20.
    const ProbeStats& dir = day.Figures().probes[kWindDirection];
    EXPECT_EQ(dir.count, 5u);
    const double x = std::cos(348.75 * 0.01745) + std::cos(11.25 * 0.01745) +
                     std::cos(350 * 0.01745) + std::cos(337.5 * 0.01745) + std::cos(20 * 0.01745);
    const double y = std::sin(348.75 * 0.01745) + std::sin(11.25 * 0.01745) +
                     std::sin(350 * 0.01745) + std::sin(337.5 * 0.01745) + std::sin(20 * 0.01745);
    EXPECT_NEAR(dir.mean, std::atan2(y, x) * 57.29582 + 360, 1e-3);
    EXPECT_GT(dir.mean, 350);
}

TEST_F(DayStatsTest, VariationAndRateExtremesWithinTheDay) {
    // Steady 1000 hPa, a step to 1003 at 11 h, a fall to 997 at 16 h. A
    // larger jump the evening before stays out.
    AddHours(kRelativePressure, 2009, 3, 14, {18, 19, 20, 21, 22, 23},
             {980, 1000, 1000, 1000, 1000, 1000});
    std::vector<int> hours;
    std::vector<float> values;
    for (int h = 0; h <= 23; ++h) {
        hours.push_back(h);
        values.push_back(h < 11 ? 1000.0f : (h < 16 ? 1003.0f : 997.0f));
    }
    AddHours(kRelativePressure, 2009, 3, 15, hours, values);
    const ProbeStats& p = Compute(2009, 3, 15).Figures().probes[kRelativePressure];
    const int32_t at11 = int32_t(LocalTime(2009, 3, 15, 11));
    const int32_t at16 = int32_t(LocalTime(2009, 3, 15, 16));
    // Changes per hour: +3 over the hour and +1 over three hours at 11 h
    // (the same three-hour value at 12 h and 13 h keeps 11 h).
    EXPECT_FLOAT_EQ(p.maxPosRate, 3);
    EXPECT_EQ(p.maxPosRateTime, at11);
    EXPECT_FLOAT_EQ(p.maxPosVar, 1);
    EXPECT_EQ(p.maxPosVarTime, at11);
    EXPECT_FLOAT_EQ(p.maxNegRate, -6);
    EXPECT_EQ(p.maxNegRateTime, at16);
    EXPECT_FLOAT_EQ(p.maxNegVar, -2);
    EXPECT_EQ(p.maxNegVarTime, at16);
}

TEST_F(DayStatsTest, RecomputingADayStartsAfresh) {
    AddHours(kOutdoorTemperature, 2009, 3, 15, {3, 12}, {-3, 8});
    AddHours(kWindDirection, 2009, 3, 15, {3, 12}, {90, 90});
    Compute(2009, 3, 15);
    const CDayStats& again = Compute(2009, 3, 15);
    EXPECT_EQ(again.Figures().probes[kOutdoorTemperature].count, 2u);
    EXPECT_EQ(again.Figures().summary.windDirections[4], 2u);
    EXPECT_EQ(again.Figures().summary.daysOfFreeze, 1);
}

}  // namespace
