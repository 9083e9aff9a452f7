#include "Data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Probes.h"
#include "Units.h"

namespace {

constexpr float NA = kNoValue;

// One delivered probe: its identifier and one value per record.
struct Column {
    int probe;
    std::vector<float> values;
};

// Fills the buffer as a station plugin does: one time, and one value of every
// delivered probe, per record.
void Fill(CData& data, const std::vector<uint32_t>& times, const std::vector<Column>& columns,
          int base = 0) {
    data.SetTimeBase(base);
    for (size_t i = 0; i < times.size(); ++i) {
        data.AppendTime(times[i]);
        for (const Column& c : columns)
            data.AppendValue(c.probe, c.values.at(i));
    }
}

std::vector<uint32_t> Every(uint32_t step, size_t count, uint32_t start = 0) {
    std::vector<uint32_t> times;
    for (size_t i = 0; i < count; ++i)
        times.push_back(start + uint32_t(i) * step);
    return times;
}

void ExpectSeries(const std::vector<float>& actual, const std::vector<float>& expected,
                  float tolerance = 1e-3f) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == NA)
            EXPECT_EQ(actual[i], NA) << "record " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "record " << i;
    }
}

// The core's record view merges sources by giving probes their own time base;
// tests reach the same protected table to build such buffers.
class MergedData : public CData {
  public:
    void MoveProbe(int probe, int base) { m_timeBase[probe] = base; }
};

TEST(Data, ConstructionDefaults) {
    CData data;
    for (int p = 0; p < kProbeCount; ++p) {
        const ProbeCalibration& c = data.GetCalibration(p);
        const ProbeInfo& info = GetProbeInfo(p);
        EXPECT_EQ(c.on, 0) << p;
        EXPECT_EQ(c.factor, 1.0f) << p;
        EXPECT_EQ(c.offset, 0.0f) << p;
        EXPECT_EQ(c.maximum, info.validMax) << p;
        EXPECT_EQ(c.minimum, info.validMin) << p;
        EXPECT_EQ(c.replacement, info.replacement) << p;
        EXPECT_EQ(data.GetTimeBase(p), kNoTimeBase) << p;
        EXPECT_TRUE(data.GetValues(p).empty()) << p;
    }
    EXPECT_EQ(data.GetTimeBase(kProbeCount), kNoTimeBase);
    EXPECT_TRUE(data.GetValues(-1).empty());
    EXPECT_TRUE(data.GetTimes(200).empty());
    EXPECT_FALSE(data.NeedsSorting());
    EXPECT_EQ(data.GetUnits(), 0u);
}

TEST(Data, FillingSortingFlagAndClear) {
    CData data;
    data.SetTimeBase(1);
    data.AppendTime(100);
    data.AppendValue(kOutdoorTemperature, 12);
    data.AppendTime(200);
    data.AppendValue(kOutdoorTemperature, 13);
    EXPECT_FALSE(data.NeedsSorting());
    EXPECT_EQ(data.GetTimeBase(kOutdoorTemperature), 1);
    EXPECT_EQ(data.GetTimes(kOutdoorTemperature), (std::vector<uint32_t>{100, 200}));

    data.AppendTime(200);  // not later than the previous time
    data.AppendValue(kOutdoorTemperature, 14);
    EXPECT_TRUE(data.NeedsSorting());

    data.Clear();
    EXPECT_FALSE(data.NeedsSorting());
    EXPECT_TRUE(data.GetValues(kOutdoorTemperature).empty());
    EXPECT_EQ(data.GetTimeBase(kOutdoorTemperature), kNoTimeBase);
    EXPECT_TRUE(data.GetTimes(kOutdoorTemperature).empty());

    // An earlier time in another series does not count against this one.
    data.SetTimeBase(0);
    data.AppendTime(300);
    data.SetTimeBase(2);
    data.AppendTime(100);
    EXPECT_FALSE(data.NeedsSorting());
}

TEST(Data, PressureFromTheOtherPressureAtAltitude) {
    {
        CData data;
        Fill(data, {0, 600}, {{kRelativePressure, {1013.25f, NA}}}, 2);
        ExpectSeries(data.GetValues(kAbsolutePressure), {1013.25f, NA}, 0);
        EXPECT_EQ(data.GetTimeBase(kAbsolutePressure), 2);
        EXPECT_EQ(data.GetTimes(kAbsolutePressure).size(), 2u);
    }
    {
        CData data;
        data.SetAltitude(500);
        Fill(data, {0}, {{kRelativePressure, {1013.25f}}});
        ExpectSeries(data.GetValues(kAbsolutePressure), {954.608f}, 0.01f);  // factor 0.94213
    }
    {
        CData data;
        data.SetAltitude(500);
        Fill(data, {0}, {{kAbsolutePressure, {954.608f}}});
        ExpectSeries(data.GetValues(kRelativePressure), {1013.25f}, 0.01f);
    }
}

TEST(Data, DerivationCyclesEndWithoutValues) {
    CData data;
    Fill(data, {0}, {{kOutdoorTemperature, {10}}});
    // Absolute pressure comes from relative and relative from absolute.
    EXPECT_FALSE(data.ComputeProbe(kAbsolutePressure));
    EXPECT_FALSE(data.ComputeProbe(kRelativePressure));
    EXPECT_EQ(data.GetTimeBase(kAbsolutePressure), 0);
    // The solar estimate reading itself.
    SolarEstimate s;
    s.on = 1;
    s.referenceProbe = kSolarRadiation;
    s.measuringProbe = kOutdoorTemperature;
    s.differenceAtFull = 10;
    data.SetSolarEstimate(s);
    EXPECT_FALSE(data.ComputeProbe(kSolarRadiation));
    EXPECT_FALSE(data.ComputeProbe(kWeatherIcon));
    EXPECT_FALSE(data.ComputeProbe(kWeatherForecast));
    // Probes without a derivation stay empty.
    EXPECT_FALSE(data.ComputeProbe(kUvIndex));
}

TEST(Data, RelativeRainfallFromTotals) {
    CData data;
    Fill(data, Every(600, 5), {{kAbsoluteRainfall, {10.0f, 10.2f, NA, 10.6f, 3.0f}}});
    // A gap counts as no rain; a counter reset stays negative.
    ExpectSeries(data.GetValues(kRelativeRainfall), {0, 0.2f, 0, 0, -7.6f}, 1e-5f);
}

TEST(Data, TemperatureDerivationsWithWorkedNumbers) {
    struct Case {
        float t, rh, wind;
        float dew, chill, humidex, cloud;
    };
    const Case cases[] = {
        {20, 50, 10, 9.2539f, 20, 20, 1654.89f},
        {0, 50, 36, -9.1725f, -7.0339f, 0, 1412.56f},  // chill below 5 °C, windy
        {3, 50, 3, -6.4009f, 3, 3, 1447.74f},          // calm: no chill
        {30, 70, 0, 23.9148f, 30, 41.1942f, 937.13f},  // humidex above 25 °C
        {20, 0, 10, NA, 20, NA, NA},                   // no humidity: no dew point
        {NA, 50, 10, NA, NA, NA, NA},
    };
    std::vector<Column> columns = {
        {kOutdoorTemperature, {}}, {kOutdoorHumidity, {}}, {kWindSpeed, {}}};
    std::vector<float> dew, chill, humidex, cloud;
    for (const Case& c : cases) {
        columns[0].values.push_back(c.t);
        columns[1].values.push_back(c.rh);
        columns[2].values.push_back(c.wind);
        dew.push_back(c.dew);
        chill.push_back(c.chill);
        humidex.push_back(c.humidex);
        cloud.push_back(c.cloud);
    }
    CData data;
    Fill(data, Every(600, std::size(cases)), columns);
    ExpectSeries(data.GetValues(kDewPoint), dew);
    ExpectSeries(data.GetValues(kWindChill), chill);
    ExpectSeries(data.GetValues(kHeatIndex), humidex);
    ExpectSeries(data.GetValues(kCloudBase), cloud, 0.05f);
}

TEST(Data, TemperatureDerivationsAgreeInEveryUnitSystem) {
    // A station delivering Fahrenheit and miles per hour gets the dew point,
    // humidex, wind chill and cloud base of the same weather in Celsius and
    // kilometres per hour, in its own units.
    const std::vector<Column> metricColumns = {{kOutdoorTemperature, {20, 0, 30, -10}},
                                               {kOutdoorHumidity, {50, 50, 70, 80}},
                                               {kWindSpeed, {10, 36, 0, 25}}};
    CData metric;
    metric.SetUnits(kMetre);
    Fill(metric, Every(600, 4), metricColumns);
    for (const uint32_t units :
         {uint32_t{kFahrenheit | kMph | kFoot}, uint32_t{kFahrenheit | kKnot | kMetre},
          uint32_t{kCelsius | kMetresPerSecond | kFoot}}) {
        SCOPED_TRACE(units);
        std::vector<Column> columns = metricColumns;
        for (Column& c : columns)
            ConvertSeries(c.probe, kMetre, units, c.values.data(), c.values.size());
        CData other;
        other.SetUnits(units);
        Fill(other, Every(600, 4), columns);
        for (const int probe : {kDewPoint, kHeatIndex, kWindChill, kCloudBase}) {
            SCOPED_TRACE(probe);
            std::vector<float> back = other.GetValues(probe);
            ConvertSeries(probe, units, kMetre, back.data(), back.size());
            // The unit factors are 32-bit and not exact inverses (feet).
            ExpectSeries(back, metric.GetValues(probe), probe == kCloudBase ? 3.0f : 0.01f);
        }
    }
}

TEST(Data, RestrictionsOfHumidexAndWindChill) {
    const std::vector<Column> columns = {
        {kOutdoorTemperature, {24.9f, 6.0f}}, {kOutdoorHumidity, {80, 50}}, {kWindSpeed, {30, 30}}};
    CData restricted;
    Fill(restricted, {0, 600}, columns);
    EXPECT_EQ(restricted.GetValues(kHeatIndex)[0], 24.9f);
    EXPECT_EQ(restricted.GetValues(kWindChill)[1], 6.0f);

    CData open;
    open.SetHumidexRestricted(false);
    open.SetWindChillRestricted(false);
    Fill(open, {0, 600}, columns);
    EXPECT_NEAR(open.GetValues(kHeatIndex)[0], 33.505f, 1e-3f);
    EXPECT_NEAR(open.GetValues(kWindChill)[1], 1.3596f, 1e-3f);
}

TEST(Data, InputsOnDifferentTimeBasesAreNotCombined) {
    MergedData data;
    Fill(data, {0, 600}, {{kOutdoorTemperature, {10, 11}}}, 0);
    Fill(data, {0, 600}, {{kOutdoorHumidity, {50, 60}}, {kWindSpeed, {10, 10}}}, 1);
    data.MoveProbe(kOutdoorTemperature, 0);
    EXPECT_FALSE(data.ComputeProbe(kDewPoint));
    EXPECT_FALSE(data.ComputeProbe(kHeatIndex));
    EXPECT_FALSE(data.ComputeProbe(kWindChill));
    EXPECT_FALSE(data.ComputeProbe(kCloudBase));
    EXPECT_FALSE(data.ComputeProbe(kWeatherForecast));
    // A single-input derivation follows its input's time base.
    EXPECT_TRUE(data.ComputeProbe(kWindSpeed10));
    EXPECT_EQ(data.GetTimeBase(kWindSpeed10), 1);
}

TEST(Data, DeliveredProbesAreNeverOverwritten) {
    CData data;
    Fill(data, {0, 600},
         {{kOutdoorTemperature, {20, 20}},
          {kOutdoorHumidity, {50, 50}},
          {kDewPoint, {7, NA}},
          {kRelativePressure, {1000, 1000}},
          {kAbsolutePressure, {990, 991}}});
    ExpectSeries(data.GetValues(kDewPoint), {7, NA}, 0);
    ExpectSeries(data.GetValues(kAbsolutePressure), {990, 991}, 0);
    // Derivations read the delivered dew point.
    ExpectSeries(data.GetValues(kCloudBase), {2002, NA});
}

TEST(Data, RainfallOverTheLastHourAndDay) {
    CData data;
    // Amounts of distinct bits show which records each sum took in.
    Fill(data, {0, 600, 3000, 3599, 3600, 7200}, {{kRelativeRainfall, {1, 2, 4, 8, 16, 32}}});
    // A record exactly 3600 s older is left out.
    ExpectSeries(data.GetValues(kRainfall1h), {1, 3, 7, 15, 30, 32}, 0);
    ExpectSeries(data.GetValues(kRainfall24h), {1, 3, 7, 15, 31, 63}, 0);

    CData day;
    Fill(day, {0, 86399, 86400}, {{kRelativeRainfall, {1, 2, 4}}});
    ExpectSeries(day.GetValues(kRainfall24h), {1, 3, 6}, 0);

    // A missing amount adds nothing; the record holding it has no total.
    CData gaps;
    Fill(gaps, Every(600, 3), {{kRelativeRainfall, {1, NA, 2}}});
    ExpectSeries(gaps.GetValues(kRainfall1h), {1, NA, 3}, 0);
}

TEST(Data, RainfallTotalReturnsToExactZeroAfterAShower) {
    // Records every 10 minutes: a shower, then an hour and a half of dry
    // records; the window never empties, so amounts leave it one by one.
    std::vector<float> rain = {0.1f, 0.3f, 0.2f};
    rain.resize(rain.size() + 10, 0.0f);
    CData data;
    Fill(data, Every(600, rain.size()), {{kRelativeRainfall, rain}});
    const std::vector<float>& hour = data.GetValues(kRainfall1h);
    ASSERT_EQ(hour.size(), rain.size());
    EXPECT_NEAR(hour[2], 0.6f, 1e-6f);
    for (size_t i = 8; i < hour.size(); ++i)
        EXPECT_EQ(hour[i], 0.0f) << "record " << i;
    EXPECT_EQ(FormatValue(0, hour.back(), kUnitNoKind, kRainfall1h, false, false), "0.0");
}

TEST(Data, RainfallTotalsFromAStationCounter) {
    CData data;
    Fill(data, {0, 1800, 3600, 5400}, {{kAbsoluteRainfall, {100.0f, 100.5f, 101.5f, 101.5f}}});
    ExpectSeries(data.GetValues(kRainfall1h), {0, 0.5f, 1.5f, 1.0f}, 1e-5f);
    EXPECT_EQ(data.GetTimeBase(kRainfall1h), 0);
}

TEST(Data, WindSpeedOverTenMinutes) {
    CData data;
    Fill(data, {0, 300, 600, 700, 1300, 5000}, {{kWindSpeed, {10, NA, 20, 30, 40, NA}}});
    // Records at most 600 s older count; missing speeds are left out.
    ExpectSeries(data.GetValues(kWindSpeed10), {10, 10, 15, 25, 35, NA}, 1e-5f);
}

TEST(Data, VariationUsesTheRecordThreeHoursEarlier) {
    // Ten-minute records for four hours, a four-hour gap, four more hours.
    std::vector<uint32_t> times = Every(600, 25);
    const std::vector<uint32_t> after = Every(600, 25, 28800);
    times.insert(times.end(), after.begin(), after.end());
    std::vector<float> values;
    for (size_t i = 0; i < times.size(); ++i)
        values.push_back(float(i * i) / 100.0f);
    CData data;
    Fill(data, times, {{kOutdoorTemperature, values}});
    const std::vector<float>* variation = nullptr;
    ASSERT_TRUE(data.GetVariation(kOutdoorTemperature, &variation));
    ASSERT_EQ(variation->size(), times.size());
    auto expected = [&](size_t i, size_t j) {
        return (values[i] - values[j]) * 3600.0f / float(times[i] - times[j]);
    };
    EXPECT_EQ((*variation)[13], NA);                        // 2 h 10 min of history
    EXPECT_NEAR((*variation)[14], expected(14, 0), 1e-4f);  // 2 h 20 min: first record
    EXPECT_NEAR((*variation)[20], expected(20, 2), 1e-4f);
    EXPECT_NEAR((*variation)[24], expected(24, 6), 1e-4f);
    // After the gap the record three hours back is four hours back.
    for (size_t i = 25; i < 25 + 18; ++i)
        EXPECT_EQ((*variation)[i], NA) << "record " << i;
    EXPECT_NEAR((*variation)[43], expected(43, 25), 1e-4f);

    const std::vector<float>* rate = nullptr;
    ASSERT_TRUE(data.GetRate(kOutdoorTemperature, &rate));
    ASSERT_EQ(rate->size(), times.size());
    EXPECT_EQ((*rate)[4], NA);
    EXPECT_NEAR((*rate)[10], expected(10, 4), 1e-4f);
    EXPECT_EQ((*rate)[25], NA);  // first record after the gap
    EXPECT_NEAR((*rate)[31], expected(31, 25), 1e-4f);
}

TEST(Data, VariationAndRateAcceptedSpans) {
    struct Case {
        uint32_t span;
        bool variation, rate;
    };
    const Case cases[] = {
        {2699, false, false}, {2700, false, true}, {4500, false, true},  {4501, false, false},
        {8099, false, false}, {8100, true, false}, {13500, true, false}, {13501, false, false},
    };
    for (const Case& c : cases) {
        CData data;
        Fill(data, {1000, 1000 + c.span}, {{kRelativePressure, {1000, 1003}}});
        const std::vector<float>* variation = nullptr;
        const std::vector<float>* rate = nullptr;
        ASSERT_TRUE(data.GetVariation(kRelativePressure, &variation));
        ASSERT_TRUE(data.GetRate(kRelativePressure, &rate));
        const float perHour = 3.0f * 3600.0f / float(c.span);
        EXPECT_EQ((*variation)[0], NA);
        EXPECT_EQ((*rate)[0], NA);
        if (c.variation)
            EXPECT_NEAR((*variation)[1], perHour, 1e-4f) << c.span;
        else
            EXPECT_EQ((*variation)[1], NA) << c.span;
        if (c.rate)
            EXPECT_NEAR((*rate)[1], perHour, 1e-4f) << c.span;
        else
            EXPECT_EQ((*rate)[1], NA) << c.span;
    }
}

TEST(Data, SeriesFollowTheCapabilityTable) {
    CData data;
    Fill(data, Every(600, 3), {{kWindSpeed, {1, 2, 3}}, {kAbsoluteRainfall, {0, 1, 2}}});
    const std::vector<float>* series = nullptr;
    EXPECT_FALSE(data.GetVariation(kWindSpeed, &series));
    EXPECT_TRUE(series->empty());
    EXPECT_FALSE(data.GetRate(kWindSpeed, &series));
    EXPECT_TRUE(series->empty());
    EXPECT_FALSE(data.GetRate(kRelativeRainfall, &series));
    EXPECT_FALSE(data.GetVariation(kProbeCount, &series));
    // Absolute rainfall has the capability but no variation series.
    EXPECT_TRUE(data.GetVariation(kAbsoluteRainfall, &series));
    EXPECT_TRUE(series->empty());
}

TEST(Data, RateOfAbsoluteRainfallIsTheRainIntensity) {
    CData data;
    Fill(data, {0, 600, 1200, 1200, 2400}, {{kAbsoluteRainfall, {0, 0.5f, 1.5f, 1.5f, NA}}});
    const std::vector<float>* rate = nullptr;
    ASSERT_TRUE(data.GetRate(kAbsoluteRainfall, &rate));
    // The first record uses the interval to the second; two records at the
    // same time give no intensity.
    ExpectSeries(*rate, {0, 3, 6, NA, 0}, 1e-4f);

    CData single;
    Fill(single, {0}, {{kAbsoluteRainfall, {5}}});
    ASSERT_TRUE(single.GetRate(kAbsoluteRainfall, &rate));
    ExpectSeries(*rate, {NA}, 0);
}

TEST(Data, SolarRadiationEstimate) {
    SolarEstimate s;
    s.on = 1;
    s.startTime = 1000;
    s.referenceProbe = kTemperature1;
    s.measuringProbe = kTemperature1 + 1;
    s.differenceAtFull = 10;
    s.differenceAtZero = 2;
    s.fullRadiation = 1000;
    const std::vector<Column> columns = {{kTemperature1, {10, 10, 10, 10, 10, NA}},
                                         {kTemperature1 + 1, {15, 11, 12, 16, 22, 16}}};
    const std::vector<uint32_t> times = {500, 1000, 2000, 3000, 4000, 5000};

    CData data;
    data.SetSolarEstimate(s);
    Fill(data, times, columns, 1);
    ExpectSeries(data.GetValues(kSolarRadiation), {NA, 0, 0, 500, 1000, NA});
    EXPECT_EQ(data.GetTimeBase(kSolarRadiation), 1);

    s.differenceAtZero = s.differenceAtFull;
    CData same;
    same.SetSolarEstimate(s);
    Fill(same, times, columns);
    EXPECT_FALSE(same.ComputeProbe(kSolarRadiation));

    CData off;
    Fill(off, times, columns);
    EXPECT_FALSE(off.ComputeProbe(kSolarRadiation));
}

constexpr float kAbsent = -999;  // no such series in the buffer

struct IconCase {
    const char* what;
    uint32_t units;
    float p, t, rh, td;
    float rain;  // relative rainfall of the second record, 600 s after the first
    float wind, solar;
    int code;
};

TEST(Data, WeatherIcon) {
    const IconCase cases[] = {
        {"fog", 0, 1020, 5, 98.6f, 4.8f, 0, 1, kAbsent, 6},
        {"breeze, no fog", 0, 1020, 5, 98.6f, 4.8f, 0, 5, kAbsent, 2},
        {"spread too wide", 0, 1020, 5, 90, 4.5f, 0, 1, kAbsent, 2},
        {"sun first", 0, 1020, 5, 98.6f, 4.8f, 0, 1, 500, 0},
        {"dull sensor", 0, 1020, 10, 60, 2, 0, kAbsent, 50, 2},
        {"dry changeable", 0, 1020, 10, 60, 2, 0, kAbsent, kAbsent, 2},
        {"dry unsettled", 0, 1010, 10, 60, 2, 0, kAbsent, kAbsent, 3},
        {"no pressure", 0, NA, 10, 60, 2, 0, kAbsent, kAbsent, 13},
        {"no humidity", 0, 1020, 10, NA, 2, 0, kAbsent, kAbsent, 13},
        {"no gauge, unsettled", 0, 1005, 10, 60, 2, kAbsent, kAbsent, kAbsent, 3},
        {"no gauge, stormy", 0, 990, 10, 60, 2, kAbsent, kAbsent, kAbsent, 4},
        {"no gauge, storm", 0, 980, 10, 60, 2, kAbsent, kAbsent, kAbsent, 5},
        {"no gauge, frost, dry air", 0, 1005, 0, 60, -5, kAbsent, kAbsent, kAbsent, 3},
        {"no gauge, frost, humid", 0, 1005, 0, 80, -1, kAbsent, kAbsent, kAbsent, 7},
        {"no gauge, frost, low", 0, 995, 0, 60, -5, kAbsent, kAbsent, kAbsent, 7},
        {"light rain", 0, 1020, 10, 90, 8, 1, kAbsent, kAbsent, 4},
        {"heavy rain", 0, 1020, 10, 90, 8, 4, kAbsent, kAbsent, 5},
        {"rain unknown", 0, 1020, 10, 90, 8, NA, kAbsent, kAbsent, 3},
        {"snow", 0, 1020, -2, 90, -3, 1, kAbsent, kAbsent, 7},
        {"fog in F", kFahrenheit, 1020, 40, 98, 39.5f, 0, 1, kAbsent, 6},
        {"no fog in C", 0, 1020, 40, 98, 39.5f, 0, 1, kAbsent, 2},
        {"frost in F", kFahrenheit, 1020, 31, 80, 28, kAbsent, kAbsent, kAbsent, 7},
        {"mild in C", 0, 1020, 31, 80, 28, kAbsent, kAbsent, kAbsent, 3},
        {"calm in m/s", kMetresPerSecond, 1020, 5, 98.6f, 4.8f, 0, 0.5f, kAbsent, 6},
        {"breeze in m/s", kMetresPerSecond, 1020, 5, 98.6f, 4.8f, 0, 1, kAbsent, 2},
        {"changeable in mmHg", kMmHg, 765, 10, 60, 2, 0, kAbsent, kAbsent, 2},
        {"fair in mmHg", kMmHg, 775, 10, 60, 2, 0, kAbsent, kAbsent, 0},
        {"heavy rain in inches", kInch, 1020, 10, 90, 8, 0.2f, kAbsent, kAbsent, 5},
        {"light rain in mm", 0, 1020, 10, 90, 8, 0.2f, kAbsent, kAbsent, 4},
    };
    for (const IconCase& c : cases) {
        std::vector<Column> columns = {{kRelativePressure, {c.p, c.p}},
                                       {kOutdoorTemperature, {c.t, c.t}},
                                       {kOutdoorHumidity, {c.rh, c.rh}},
                                       {kDewPoint, {c.td, c.td}}};
        if (c.rain != kAbsent)
            columns.push_back({kRelativeRainfall, {0, c.rain}});
        if (c.wind != kAbsent)
            columns.push_back({kWindSpeed, {c.wind, c.wind}});
        if (c.solar != kAbsent)
            columns.push_back({kSolarRadiation, {c.solar, c.solar}});
        CData data;
        data.SetUnits(c.units);
        Fill(data, {0, 600}, columns);
        const std::vector<float>& icon = data.GetValues(kWeatherIcon);
        ASSERT_EQ(icon.size(), 2u) << c.what;
        EXPECT_EQ(icon[1], float(c.code)) << c.what;
    }
}

TEST(Data, WeatherIconNeedsItsInputsOnOneTimeBase) {
    MergedData data;
    Fill(data, {0, 600},
         {{kRelativePressure, {1020, 1020}},
          {kOutdoorTemperature, {10, 10}},
          {kOutdoorHumidity, {60, 60}}});
    Fill(data, {0, 600}, {{kWindSpeed, {1, 1}}}, 1);
    for (int p : {kRelativePressure, kOutdoorTemperature, kOutdoorHumidity})
        data.MoveProbe(p, 0);
    EXPECT_FALSE(data.ComputeProbe(kWeatherIcon));
}

struct ForecastCase {
    const char* what;
    uint32_t units;
    int horizon;
    float p, dp, t, dt, rh, drh;  // values at the last record and change per hour
    int code;
};

TEST(Data, WeatherForecast) {
    const ForecastCase cases[] = {
        {"high", 0, 12, 1040, 0, 10, 0, 60, 0, 0},
        {"at the fair threshold", 0, 12, 1030, 0, 10, 0, 60, 0, 2},
        {"falling to unsettled", 0, 12, 1020, -2, 10, 0, 60, 0, 3},
        {"falling to stormy", 0, 12, 1000, -3, 10, 0, 60, 0, 4},
        {"falling to storm", 0, 12, 990, -3, 10, 0, 60, 0, 5},
        {"rising to fair", 0, 12, 1010, 6, 10, 0, 60, 0, 0},
        {"no horizon", 0, 0, 1020, -2, 10, 0, 60, 0, 2},
        {"cooling, humid", 0, 12, 1020, 0, 1, -0.5f, 70, 2, 7},
        {"cooling, drying", 0, 12, 1020, 0, 1, -0.5f, 80, -2, 3},
        {"at freezing", 0, 12, 1040, 0, 0, 0, 80, 0, 0},
        {"cooling in F", kFahrenheit, 12, 1040, 0, 35, -1, 80, 0, 7},
        {"same numbers in C", 0, 12, 1040, 0, 35, -1, 80, 0, 0},
        {"changeable in inHg", kInHg, 12, 30.0f, 0, 10, 0, 60, 0, 2},
        {"same numbers in hPa", 0, 12, 30.0f, 0, 10, 0, 60, 0, 5},
    };
    for (const ForecastCase& c : cases) {
        // Three hours of ten-minute records along straight lines.
        std::vector<Column> columns = {
            {kRelativePressure, {}}, {kOutdoorTemperature, {}}, {kOutdoorHumidity, {}}};
        for (int i = 0; i <= 18; ++i) {
            const float hoursBefore = float(18 - i) / 6.0f;
            columns[0].values.push_back(c.p - c.dp * hoursBefore);
            columns[1].values.push_back(c.t - c.dt * hoursBefore);
            columns[2].values.push_back(c.rh - c.drh * hoursBefore);
        }
        CData data;
        data.SetUnits(c.units);
        data.SetForecastHorizon(c.horizon);
        Fill(data, Every(600, 19), columns);
        const std::vector<float>& forecast = data.GetValues(kWeatherForecast);
        ASSERT_EQ(forecast.size(), 19u) << c.what;
        EXPECT_EQ(forecast[0], 13.0f) << c.what;  // no variation yet
        EXPECT_EQ(forecast[18], float(c.code)) << c.what;
    }
}

TEST(Data, WeatherForecastWithMissingInputs) {
    // Twenty steady records; at the last one the pressure three hours back
    // and the humidity itself are missing.
    const std::vector<uint32_t> times = Every(600, 20);
    std::vector<float> humidity(20, 80);
    humidity[19] = NA;
    std::vector<float> pressure(20, 1020);
    pressure[1] = NA;

    CData cold;
    Fill(cold, times,
         {{kRelativePressure, pressure},
          {kOutdoorTemperature, std::vector<float>(20, -1)},
          {kOutdoorHumidity, humidity}});
    const std::vector<float>& frost = cold.GetValues(kWeatherForecast);
    ASSERT_EQ(frost.size(), 20u);
    EXPECT_EQ(frost[18], 7.0f);
    EXPECT_EQ(frost[19], 13.0f);  // frost, humidity unknown

    CData mild;
    Fill(mild, times,
         {{kRelativePressure, pressure},
          {kOutdoorTemperature, std::vector<float>(20, 10)},
          {kOutdoorHumidity, humidity}});
    // Above freezing the humidity is not needed, the pressure is.
    const std::vector<float>& forecast = mild.GetValues(kWeatherForecast);
    ASSERT_EQ(forecast.size(), 20u);
    EXPECT_EQ(forecast[18], 2.0f);
    EXPECT_EQ(forecast[19], 13.0f);
}

TEST(Data, CalibrationAndRangeFilterApplyOnce) {
    ProbeCalibration table[kProbeCount];
    for (int p = 0; p < kProbeCount; ++p)
        table[p] = CData().GetCalibration(p);
    table[kOutdoorTemperature].on = 1;
    table[kOutdoorTemperature].factor = 2;
    table[kOutdoorTemperature].offset = 1;
    table[kWindSpeed].on = 1;
    table[kWindSpeed].factor = 2;
    table[kRelativePressure].on = 1;
    table[kRelativePressure].offset = 10;

    CData data;
    data.SetCalibration(table);
    data.SetRangeFilter(true);
    Fill(data, Every(600, 4),
         {{kOutdoorTemperature, {10, NA, 20, 40}},
          {kWindSpeed, {50, 100, NA, -1}},
          {kRelativePressure, {1000, 1001, 1002, 1003}}});
    // 40 °C calibrates to 81, above the valid 60: no value. Wind beyond 183
    // or below 0 becomes 0; a missing value stays missing.
    ExpectSeries(data.GetValues(kOutdoorTemperature), {21, NA, 41, NA}, 0);
    ExpectSeries(data.GetValues(kOutdoorTemperature), {21, NA, 41, NA}, 0);
    EXPECT_TRUE(data.ComputeProbe(kOutdoorTemperature));
    ExpectSeries(data.GetValues(kOutdoorTemperature), {21, NA, 41, NA}, 0);
    ExpectSeries(data.GetValues(kWindSpeed), {100, 0, NA, 0}, 0);
    ExpectSeries(data.GetValues(kWindSpeed), {100, 0, NA, 0}, 0);
    // Derived from the calibrated input, and not calibrated twice.
    ExpectSeries(data.GetValues(kAbsolutePressure), {1010, 1011, 1012, 1013}, 0);

    data.Clear();
    Fill(data, {0}, {{kOutdoorTemperature, {10}}});
    ExpectSeries(data.GetValues(kOutdoorTemperature), {21}, 0);
}

TEST(Data, CalibrationReachesAProbeDerivedAfterAnEmptyRead) {
    ProbeCalibration table[kProbeCount];
    for (int p = 0; p < kProbeCount; ++p)
        table[p] = CData().GetCalibration(p);
    table[kAbsolutePressure].on = 1;
    table[kAbsolutePressure].offset = -5;
    CData data;
    data.SetCalibration(table);
    Fill(data, {0}, {{kRelativePressure, {1000}}});
    EXPECT_TRUE(data.GetValues(kAbsolutePressure, false).empty());
    ExpectSeries(data.GetValues(kAbsolutePressure), {995}, 0);
}

TEST(Data, ConvertUnitsConvertsEverySeriesAndRecomputesChanges) {
    CData data;
    Fill(data, {0, 3600},
         {{kOutdoorTemperature, {20, 23}},
          {kWindSpeed, {10, NA}},
          {kRelativePressure, {1000, 1000}},
          {kAbsoluteRainfall, {1, 2}},
          {kOutdoorHumidity, {50, 60}}});
    const std::vector<float>* rate = nullptr;
    ASSERT_TRUE(data.GetRate(kOutdoorTemperature, &rate));
    EXPECT_NEAR((*rate)[1], 3, 1e-5f);

    const uint32_t units = kFahrenheit | kMetresPerSecond | kMmHg | kInch;
    data.ConvertUnits(units);
    EXPECT_EQ(data.GetUnits(), units);
    ExpectSeries(data.GetValues(kOutdoorTemperature), {68, 73.4f}, 1e-4f);
    ExpectSeries(data.GetValues(kWindSpeed), {2.778f, NA}, 1e-4f);
    ExpectSeries(data.GetValues(kRelativePressure), {750.28f, 750.28f}, 1e-2f);
    ExpectSeries(data.GetValues(kAbsoluteRainfall), {0.03937f, 0.07874f}, 1e-6f);
    ExpectSeries(data.GetValues(kOutdoorHumidity), {50, 60}, 0);
    EXPECT_TRUE(data.GetValues(kDewPoint, false).empty());
    // A change of 3 °C per hour is 5.4 °F per hour, with no offset.
    ASSERT_TRUE(data.GetRate(kOutdoorTemperature, &rate));
    EXPECT_NEAR((*rate)[1], 5.4f, 1e-4f);
}

TEST(Data, CalibrationBlockRoundTrip) {
    ProbeCalibration table[kProbeCount];
    for (int p = 0; p < kProbeCount; ++p) {
        table[p].reserved = -p;
        table[p].on = p % 2;
        table[p].factor = 1.0f + float(p) / 8;
        table[p].offset = -float(p);
        table[p].maximum = 100.0f * float(p);
        table[p].minimum = -0.5f * float(p);
        table[p].replacement = p == 3 ? NA : float(p);
    }
    uint8_t block[kCalibrationBlockSize];
    std::memset(block, 0xAA, sizeof block);
    EncodeCalibrationBlock(table, block);

    // Entry 1 starts at byte 28: reserved -1, on 1, factor 1.125 (0x3F900000),
    // all little-endian.
    const uint8_t entry1[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x90, 0x3F};
    EXPECT_EQ(std::memcmp(block + 28, entry1, sizeof entry1), 0);
    // The replacement of entry 3 is the no-value marker, bits 0x4F800000.
    const uint8_t marker[4] = {0x00, 0x00, 0x80, 0x4F};
    EXPECT_EQ(std::memcmp(block + 3 * 28 + 24, marker, sizeof marker), 0);

    ProbeCalibration decoded[kProbeCount];
    DecodeCalibrationBlock(block, decoded);
    for (int p = 0; p < kProbeCount; ++p) {
        EXPECT_EQ(decoded[p].reserved, table[p].reserved) << p;
        EXPECT_EQ(decoded[p].on, table[p].on) << p;
        EXPECT_EQ(decoded[p].factor, table[p].factor) << p;
        EXPECT_EQ(decoded[p].offset, table[p].offset) << p;
        EXPECT_EQ(decoded[p].maximum, table[p].maximum) << p;
        EXPECT_EQ(decoded[p].minimum, table[p].minimum) << p;
        EXPECT_EQ(decoded[p].replacement, table[p].replacement) << p;
    }

    // A decoded block drives the buffer's calibration.
    CData data;
    data.SetCalibration(decoded);
    Fill(data, {0}, {{kOutdoorTemperature, {8}}});  // probe 5: on, factor 1.625, offset -5
    ExpectSeries(data.GetValues(kOutdoorTemperature), {8.0f}, 0);
}

}  // namespace
