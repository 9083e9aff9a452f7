#include "DataView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Probes.h"
#include "Units.h"

namespace {

constexpr float NA = kNoValue;
constexpr uint32_t kDay = 86400;
// 2024-03-10 00:00 UTC: the start of the periods below.
constexpr uint32_t kMidnight = 1710028800;

uint32_t Code(uint32_t kind) {
    return kind << 24;
}

// One delivered probe: its identifier and one value per record.
struct Column {
    int probe;
    std::vector<float> values;
};

// A station's buffer filled as a plugin fills it: one time and one value of
// every delivered probe per record, on the plugin's own time base.
CData Source(const std::vector<uint32_t>& times, const std::vector<Column>& columns,
             uint32_t units = 0, int base = 0) {
    CData data;
    data.SetUnits(units);
    data.SetTimeBase(base);
    for (size_t i = 0; i < times.size(); ++i) {
        data.AppendTime(times[i]);
        for (const Column& c : columns)
            data.AppendValue(c.probe, c.values.at(i));
    }
    return data;
}

std::vector<uint32_t> Every(uint32_t step, size_t count, uint32_t start = kMidnight) {
    std::vector<uint32_t> times;
    for (size_t i = 0; i < count; ++i)
        times.push_back(start + uint32_t(i) * step);
    return times;
}

// A view for the day starting at kMidnight, filled from the given sources.
class View : public CDataView {
  public:
    explicit View(uint32_t units = 0) {
        SetUnits(units);
        SetPeriod(kMidnight, kMidnight + kDay - 1);
    }
    void Add(CData source) { Merge(source); }

    float Stat(int probe, uint32_t kind) {
        float value = 0;
        EXPECT_TRUE(GetStatValue(probe, Code(kind), &value));
        return value;
    }
    uint32_t StatTime(int probe, uint32_t kind) {
        uint32_t time = 0;
        EXPECT_TRUE(GetStatTime(probe, Code(kind), &time));
        return time;
    }
};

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

TEST(DataView, FirstSourceKeepsAProbeLaterSourcesAddTheirOthers) {
    View view;
    // The first source measures temperature and humidity every 10 minutes,
    // the second temperature and wind at other times.
    view.Add(Source(Every(600, 3),
                    {{kOutdoorTemperature, {10, 11, 12}}, {kOutdoorHumidity, {80, 81, 82}}}));
    view.Add(Source(Every(300, 5, kMidnight + 60),
                    {{kOutdoorTemperature, {-5, -5, -5, -5, -5}}, {kWindSpeed, {1, 2, 3, 4, 5}}}));

    EXPECT_EQ(view.GetTimeBase(kOutdoorTemperature), 0);
    EXPECT_EQ(view.GetTimeBase(kOutdoorHumidity), 0);
    EXPECT_EQ(view.GetTimeBase(kWindSpeed), 1);
    ExpectSeries(view.GetPeriodValues(kOutdoorTemperature), {10, 11, 12});
    ExpectSeries(view.GetPeriodValues(kWindSpeed), {1, 2, 3, 4, 5});
    EXPECT_EQ(view.GetPeriodTimes(kOutdoorTemperature), Every(600, 3));
    EXPECT_EQ(view.GetPeriodTimes(kWindSpeed), Every(300, 5, kMidnight + 60));

    // Each source keeps its own time axis: the view spans both.
    EXPECT_EQ(view.GetFirstTime(), kMidnight);
    EXPECT_EQ(view.GetLastTime(), kMidnight + 60 + 1200);
}

TEST(DataView, TheFirstMergedSourceGetsTimeBaseZeroWhateverItsOwnBase) {
    // A plugin in the third slot that fills its buffer on its own series 2.
    View view;
    view.Add(Source(Every(600, 2), {{kOutdoorTemperature, {1, 2}}}, 0, 2));
    EXPECT_EQ(view.GetTimeBase(kOutdoorTemperature), 0);
    EXPECT_EQ(view.GetTimes(kOutdoorTemperature), Every(600, 2));

    // A source that contributes nothing still takes its turn: the next one
    // gets series 2.
    view.Add(Source(Every(600, 2), {{kOutdoorTemperature, {5, 6}}}));
    view.Add(Source(Every(600, 2), {{kIndoorTemperature, {20, 21}}}));
    EXPECT_EQ(view.GetTimeBase(kIndoorTemperature), 2);

    // Only three series carry records: a fourth source is left out.
    view.Add(Source(Every(600, 2), {{kUvIndex, {1, 2}}}));
    EXPECT_TRUE(view.GetPeriodValues(kUvIndex).empty());
    EXPECT_EQ(view.GetTimeBase(kUvIndex), kNoTimeBase);
}

TEST(DataView, SortsOutOfOrderRecordsAndKeepsTheFirstOfARepeatedTime) {
    const uint32_t t0 = kMidnight;
    CData source = Source(
        {t0 + 1200, t0 + 600, t0 + 1800, t0 + 600, t0},
        {{kOutdoorTemperature, {12, 6, 18, 99, 0}}, {kOutdoorHumidity, {50, 40, 60, 1, 30}}});
    ASSERT_TRUE(source.NeedsSorting());
    View view;
    view.Add(source);

    EXPECT_EQ(view.GetTimes(kOutdoorTemperature), Every(600, 4));
    ExpectSeries(view.GetPeriodValues(kOutdoorTemperature), {0, 6, 12, 18});
    ExpectSeries(view.GetPeriodValues(kOutdoorHumidity), {30, 40, 50, 60});
    EXPECT_FALSE(view.NeedsSorting());
}

// The merge reaches into buffers as delivered; a faulty plugin may have
// written them inconsistently.
class RawBuffer : public CData {
  public:
    void SetProbeBase(int probe, int base) { m_timeBase[probe] = base; }
    void SetSortingFlag(int flag) { m_needsSorting = flag; }
};

TEST(DataView, LinesUpProbesWithMoreOrFewerValuesThanTimes) {
    for (bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "ordered" : "out of order");
        const std::vector<uint32_t> times =
            ordered ? Every(600, 3)
                    : std::vector<uint32_t>{kMidnight + 1200, kMidnight, kMidnight + 600};
        CData source = Source(times, {});
        // Temperature runs one value over, humidity stops one short.
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f})
            source.AppendValue(kOutdoorTemperature, v);
        for (float v : {70.0f, 80.0f})
            source.AppendValue(kOutdoorHumidity, v);
        View view;
        view.Add(source);

        EXPECT_EQ(view.GetPeriodTimes(kOutdoorTemperature), Every(600, 3));
        if (ordered) {
            ExpectSeries(view.GetPeriodValues(kOutdoorTemperature), {1, 2, 3});
            ExpectSeries(view.GetPeriodValues(kOutdoorHumidity), {70, 80, NA});
        } else {
            ExpectSeries(view.GetPeriodValues(kOutdoorTemperature), {2, 3, 1});
            ExpectSeries(view.GetPeriodValues(kOutdoorHumidity), {80, NA, 70});
        }
        // Derivations and statistics see series of one length.
        EXPECT_EQ(view.GetPeriodValues(kDewPoint).size(), 3u);
        EXPECT_EQ(view.Stat(kOutdoorHumidity, kStatMax), 80.0f);
    }
}

TEST(DataView, SortsTimesOutOfOrderEvenWithoutTheFlagAndSkipsUnplaceableProbes) {
    RawBuffer source;
    source.SetTimeBase(0);
    for (uint32_t t : {kMidnight + 600, kMidnight})
        source.AppendTime(t);
    source.SetSortingFlag(0);
    source.AppendValue(kOutdoorTemperature, 2);
    source.AppendValue(kOutdoorTemperature, 1);
    // A probe on a series without times, and one on a series out of range.
    source.AppendValue(kIndoorTemperature, 20);
    source.SetProbeBase(kIndoorTemperature, kNoTimeBase);
    source.AppendValue(kUvIndex, 3);
    source.SetProbeBase(kUvIndex, 9);

    View view;
    view.Add(source);
    EXPECT_EQ(view.GetTimes(kOutdoorTemperature), Every(600, 2));
    ExpectSeries(view.GetPeriodValues(kOutdoorTemperature), {1, 2});
    EXPECT_TRUE(view.GetPeriodValues(kIndoorTemperature).empty());
    EXPECT_TRUE(view.GetPeriodValues(kUvIndex).empty());
}

TEST(DataView, ConvertsEachSourceToTheViewUnits) {
    View view;  // °C, km/h, mm, hPa
    const uint32_t imperial = kFahrenheit | kMph | kInch | kInHg;
    CData source = Source(Every(600, 2),
                          {{kOutdoorTemperature, {50, NA}},
                           {kWindSpeed, {10, 0}},
                           {kRelativeRainfall, {0.1f, 0}},
                           {kRelativePressure, {30, 29.5f}}},
                          imperial);
    view.Merge(source);

    ExpectSeries(view.GetPeriodValues(kOutdoorTemperature), {10, NA});
    ExpectSeries(view.GetPeriodValues(kWindSpeed), {16.09f, 0});
    ExpectSeries(view.GetPeriodValues(kRelativeRainfall), {2.54f, 0});
    ExpectSeries(view.GetPeriodValues(kRelativePressure), {1015.908f, 998.976f}, 0.01f);
    // The plugin's buffer itself was converted; it is cleared before its next use.
    EXPECT_EQ(source.GetUnits(), 0u);
}

TEST(DataView, PeriodStartingAtMidnightLeavesThePreviousDayToDerivations) {
    // Hourly rainfall from 22:00 the day before: 1 mm at 23:00, 2 mm at 01:00.
    const std::vector<uint32_t> times = Every(3600, 4, kMidnight - 7200);
    View view;
    view.Add(
        Source(times, {{kRelativeRainfall, {0, 1, 0, 2}}, {kOutdoorTemperature, {-3, -1, 4, 2}}}));

    ASSERT_EQ(view.GetTimes(kRelativeRainfall).size(), 4u);
    EXPECT_EQ(view.GetPeriodTimes(kRelativeRainfall), Every(3600, 2));
    ExpectSeries(view.GetPeriodValues(kRelativeRainfall), {0, 2});
    // The day total counts the rain of the evening before.
    ExpectSeries(view.GetPeriodValues(kRainfall24h), {1, 3});
    // Extremes and totals are the period's only.
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMin), 2.0f);
    EXPECT_EQ(view.StatTime(kOutdoorTemperature, kStatMinTime), kMidnight + 3600);
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMean), 3.0f);
    EXPECT_EQ(view.Stat(kWindSpeed, kStatTotalRainfall), 2.0f);
    EXPECT_EQ(view.GetFirstTime(), kMidnight);
    EXPECT_EQ(view.GetLastValue(kOutdoorTemperature), 2.0f);
}

TEST(DataView, PeriodVariationAndRateAreTheTailsOfTheWholeSeries) {
    // Temperature every 15 minutes from 3 h before the period on, rising 1 °C
    // per hour; records before the period give the first period records their
    // three-hour and one-hour history.
    const std::vector<uint32_t> times = Every(900, 20, kMidnight - 3 * 3600);
    std::vector<float> temps;
    for (size_t i = 0; i < times.size(); ++i)
        temps.push_back(float(i) * 0.25f);
    View view;
    view.Add(Source(times, {{kOutdoorTemperature, temps}}));

    const std::vector<float>* variation = nullptr;
    const std::vector<float>* rate = nullptr;
    ASSERT_TRUE(view.GetVariation(kOutdoorTemperature, &variation));
    ASSERT_TRUE(view.GetRate(kOutdoorTemperature, &rate));
    const std::vector<float> variationTail(variation->begin() + 12, variation->end());
    const std::vector<float> rateTail(rate->begin() + 12, rate->end());
    EXPECT_EQ(view.GetPeriodVariation(kOutdoorTemperature), variationTail);
    EXPECT_EQ(view.GetPeriodRate(kOutdoorTemperature), rateTail);
    EXPECT_FLOAT_EQ(view.GetLastVariation(kOutdoorTemperature), 1.0f);
    EXPECT_FLOAT_EQ(view.GetLastRate(kOutdoorTemperature), 1.0f);
    // The first period record already has a variation.
    EXPECT_FLOAT_EQ(view.GetPeriodVariation(kOutdoorTemperature).front(), 1.0f);

    // A probe without those series answers with empty arrays.
    EXPECT_TRUE(view.GetPeriodVariation(kWindDirection).empty());
    EXPECT_EQ(view.GetLastRate(kWindDirection), NA);
}

TEST(DataView, PeriodValuesAreCalibratedAndDerived) {
    const View defaults;
    ProbeCalibration table[kProbeCount];
    for (int p = 0; p < kProbeCount; ++p)
        table[p] = defaults.GetCalibration(p);
    table[kOutdoorTemperature].on = 1;
    table[kOutdoorTemperature].offset = -1;
    View view;
    view.SetCalibration(table);
    view.Add(Source(Every(600, 2),
                    {{kRelativePressure, {1000, 1010}}, {kOutdoorTemperature, {11, 21}}}));
    ExpectSeries(view.GetPeriodValues(kOutdoorTemperature), {10, 20});
    // Absolute pressure at altitude 0 equals relative pressure.
    ExpectSeries(view.GetPeriodValues(kAbsolutePressure), {1000, 1010});
    EXPECT_EQ(view.GetPeriodTimes(kAbsolutePressure), Every(600, 2));
}

TEST(DataView, ExtremesTakeTheTimeOfTheirFirstOccurrence) {
    View view;
    view.Add(Source(Every(600, 6), {{kOutdoorTemperature, {3, 1, 1, NA, 7, 7}},
                                    {kOutdoorHumidity, {NA, NA, NA, NA, NA, NA}}}));
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMin), 1.0f);
    EXPECT_EQ(view.StatTime(kOutdoorTemperature, kStatMinTime), kMidnight + 600);
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMax), 7.0f);
    EXPECT_EQ(view.StatTime(kOutdoorTemperature, kStatMaxTime), kMidnight + 2400);

    // Nothing valid, or nothing at all: no value and no time, not a failure.
    for (int probe : {int(kOutdoorHumidity), int(kIndoorTemperature), -1, kProbeCount}) {
        SCOPED_TRACE(probe);
        EXPECT_EQ(view.Stat(probe, kStatMin), NA);
        EXPECT_EQ(view.Stat(probe, kStatMax), NA);
        EXPECT_EQ(view.Stat(probe, kStatMean), NA);
        EXPECT_EQ(view.StatTime(probe, kStatMinTime), kNoTime);
        EXPECT_EQ(view.StatTime(probe, kStatMaxTime), kNoTime);
    }
}

TEST(DataView, VariationAndRateExtremes) {
    // Pressure every 15 minutes for 5 hours: steady, then 3 hPa up in the
    // 4th hour, then 2 hPa down in the 5th.
    const std::vector<uint32_t> times = Every(900, 21);
    std::vector<float> pressure;
    for (size_t i = 0; i < times.size(); ++i) {
        const float hour = float(i) / 4;
        pressure.push_back(hour <= 3   ? 1000
                           : hour <= 4 ? 1000 + 3 * (hour - 3)
                                       : 1003 - 2 * (hour - 4));
    }
    View view;
    view.Add(Source(times, {{kRelativePressure, pressure}}));

    const std::vector<float>& rate = view.GetPeriodRate(kRelativePressure);
    const std::vector<float>& variation = view.GetPeriodVariation(kRelativePressure);
    // Rate: +3 hPa/h at 04:00, -2 hPa/h at 05:00; before 01:00 there is none.
    EXPECT_FLOAT_EQ(view.Stat(kRelativePressure, kStatMaxRate), 3.0f);
    EXPECT_EQ(view.StatTime(kRelativePressure, kStatMaxRateTime), kMidnight + 4 * 3600);
    EXPECT_FLOAT_EQ(view.Stat(kRelativePressure, kStatMinRate), -2.0f);
    EXPECT_EQ(view.StatTime(kRelativePressure, kStatMinRateTime), kMidnight + 5 * 3600);
    EXPECT_EQ(rate.front(), NA);
    // Variation over three hours: at most 1 hPa/h at 04:00; its minimum 0
    // first at 02:15, the first record with 8100 s of history.
    EXPECT_FLOAT_EQ(view.Stat(kRelativePressure, kStatMaxVariation), 1.0f);
    EXPECT_EQ(view.StatTime(kRelativePressure, kStatMaxVariationTime), kMidnight + 4 * 3600);
    EXPECT_FLOAT_EQ(view.Stat(kRelativePressure, kStatMinVariation), 0.0f);
    EXPECT_EQ(view.StatTime(kRelativePressure, kStatMinVariationTime), kMidnight + 8100);
    EXPECT_EQ(variation.front(), NA);
    EXPECT_EQ(variation.size(), times.size());
}

TEST(DataView, MeanWindDirectionIsTheVectorMean) {
    struct Case {
        std::vector<float> directions;
        float mean;
    };
    // The conversion factors of the mean are 0.01745 and 57.29582, whose
    // product is 0.99981: means land within 0.02° of the exact ones.
    const Case cases[] = {
        {{350, 20}, 5}, {{80, 100}, 90}, {{170, 190}, 180}, {{200, 250, NA}, 225}, {{NA, NA}, NA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.directions));
        View view;
        view.Add(Source(Every(600, c.directions.size()), {{kWindDirection, c.directions}}));
        const float mean = view.Stat(kWindDirection, kStatMean);
        if (c.mean == NA)
            EXPECT_EQ(mean, NA);
        else
            EXPECT_NEAR(mean, c.mean, 0.05f);
    }
}

TEST(DataView, MeanWindDirectionLeavesOutCalmRecords) {
    {
        // Calm records are dropped; a record of unknown speed is not.
        View view;
        view.Add(
            Source(Every(600, 3), {{kWindDirection, {350, 180, 20}}, {kWindSpeed, {5, 0, 3}}}));
        EXPECT_NEAR(view.Stat(kWindDirection, kStatMean), 5, 0.05f);
        View unknown;
        unknown.Add(Source(Every(600, 2), {{kWindDirection, {90, 180}}, {kWindSpeed, {NA, 0}}}));
        EXPECT_NEAR(unknown.Stat(kWindDirection, kStatMean), 90, 0.05f);
    }
    {
        // Wind speed from another source, on another time series, filters
        // nothing: 0, 90 and 90 average to atan(2), not to 45.
        View view;
        view.Add(Source(Every(600, 3), {{kWindDirection, {0, 90, 90}}}));
        view.Add(Source(Every(600, 3), {{kWindSpeed, {5, 0, 3}}}));
        EXPECT_NEAR(view.Stat(kWindDirection, kStatMean), 63.43f, 0.05f);
    }
}

TEST(DataView, ArithmeticMeanSkipsMissingValues) {
    View view;
    // A large value beside which a float sum would lose the small ones
    // (the float sum gives 5592405.5).
    view.Add(Source(Every(600, 3),
                    {{kOutdoorTemperature, {1, NA, 5}}, {kSolarRadiation, {16777216, 1, 1}}}));
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMean), 3.0f);
    EXPECT_EQ(view.Stat(kSolarRadiation, kStatMean), 5592406.0f);
}

// A view holding two relative pressure records three hours apart whose
// difference makes the given change per hour (the last record's variation).
int TrendOf(float changePerHour, uint32_t units = 0) {
    View view(units);
    const float base = (units & kUnitPressure) == kInHg ? 30.0f : 1000.0f;
    view.Add(
        Source(Every(10800, 2), {{kRelativePressure, {base, base + 3 * changePerHour}}}, units));
    return view.GetPressureTrend();
}

TEST(DataView, PressureTrendClasses) {
    struct Case {
        float change;
        int trend;
    };
    const Case cases[] = {
        {0, 3},    {0.5f, 3},  {-0.5f, 3}, {0.51f, 4}, {-0.51f, 2},
        {3.5f, 5}, {-3.5f, 1}, {6.5f, 6},  {-6.5f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrendOf(c.change), c.trend) << c.change << " hPa/h";

    // Changes in other units are classed in hPa: 0.02 inHg/h is 0.68 hPa/h,
    // 0.45 mmHg/h is 0.6 hPa/h, both rising; -0.2 inHg/h is -6.8 hPa/h and
    // -2.5 mmHg/h -3.3 hPa/h.
    EXPECT_EQ(TrendOf(0.02f, kInHg), 4);
    EXPECT_EQ(TrendOf(-0.2f, kInHg), 0);
    EXPECT_EQ(TrendOf(0.45f, kMmHg), 4);
    EXPECT_EQ(TrendOf(-2.5f, kMmHg), 1);
}

TEST(DataView, PressureTrendIsUnknownWithoutAVariation) {
    View empty;
    EXPECT_EQ(empty.GetPressureTrend(), 7);
    // Records one hour apart: the last record has no three-hour change.
    View shortRun;
    shortRun.Add(Source(Every(3600, 2), {{kRelativePressure, {1000, 1005}}}));
    EXPECT_EQ(shortRun.GetPressureTrend(), 7);
}

TEST(DataView, TotalRainfallSumsTheRelativeRainfallOfThePeriod) {
    View view;
    // Relative rainfall is derived from the station's rain counter.
    view.Add(
        Source(Every(600, 5, kMidnight - 600), {{kAbsoluteRainfall, {10, 10.5f, NA, 11, 12.25f}}}));
    // Whatever the probe asked about: 0 + 0 + 1.25 after midnight; the 0.5
    // stamped at midnight fell in the ten minutes before it.
    for (int probe : {kRelativeRainfall, kOutdoorTemperature, kSolarRadiation})
        EXPECT_FLOAT_EQ(view.Stat(probe, kStatTotalRainfall), 1.25f) << probe;

    View dry;
    dry.Add(Source(Every(600, 2), {{kOutdoorTemperature, {1, 2}}}));
    float total = 0;
    EXPECT_FALSE(dry.GetStatValue(kRelativeRainfall, Code(kStatTotalRainfall), &total));
    EXPECT_EQ(total, NA);
}

TEST(DataView, ARainyMidnightCountsInTheRainTotalOfTheDayItEnds) {
    // Rain in the last ten minutes of two days. Each view gets what a context
    // loads for its day: the records from a day before its start to its end.
    const uint32_t next = kMidnight + kDay, after = next + kDay;
    const std::vector<uint32_t> times = {
        kMidnight - 600, kMidnight, kMidnight + 600, next - 600, next, next + 600, after};
    const std::vector<float> rain = {1.0f, 0.8f, 0.2f, 0.1f, 0.4f, 0.3f, 0.6f};
    const auto day = [&](uint32_t start) {
        auto view = std::make_unique<View>();
        view->SetPeriod(start, start + kDay);
        std::vector<uint32_t> loaded;
        std::vector<float> values;
        for (size_t i = 0; i < times.size(); ++i) {
            if (times[i] + kDay >= start && times[i] <= start + kDay) {
                loaded.push_back(times[i]);
                values.push_back(rain[i]);
            }
        }
        view->Add(Source(loaded, {{kRelativeRainfall, values}}));
        return view;
    };
    const auto first = day(kMidnight);
    const auto second = day(next);
    // The first day's rain is what fell after its midnight up to and with
    // the next one; the 0.8 stamped at its start fell the day before.
    EXPECT_FLOAT_EQ(first->Stat(kRelativeRainfall, kStatTotalRainfall), 0.2f + 0.1f + 0.4f);
    EXPECT_FLOAT_EQ(second->Stat(kRelativeRainfall, kStatTotalRainfall), 0.3f + 0.6f);
    // Extremes, mean and last value keep both ends of the period.
    EXPECT_FLOAT_EQ(first->Stat(kRelativeRainfall, kStatMax), 0.8f);
    EXPECT_EQ(first->StatTime(kRelativeRainfall, kStatMaxTime), kMidnight);
    EXPECT_FLOAT_EQ(first->Stat(kRelativeRainfall, kStatMean), (0.8f + 0.2f + 0.1f + 0.4f) / 4);
    EXPECT_FLOAT_EQ(first->GetLastValue(kRelativeRainfall), 0.4f);
    EXPECT_FLOAT_EQ(second->Stat(kRelativeRainfall, kStatMin), 0.3f);
    EXPECT_FLOAT_EQ(second->Stat(kRelativeRainfall, kStatMax), 0.6f);

    // A period whose records run past its end (a plugin that delivers more)
    // still stops at the end.
    View longer;
    longer.SetPeriod(kMidnight, next);
    longer.Add(Source(times, {{kRelativeRainfall, rain}}));
    EXPECT_FLOAT_EQ(longer.Stat(kRelativeRainfall, kStatTotalRainfall), 0.7f);
}

TEST(DataView, SolarEnergyIntegratesValidPairs) {
    View view;
    view.Add(Source(Every(60, 6), {{kSolarRadiation, {0, 100, NA, 200, 300, 300}}}));
    // (0+100)/2*60 + (200+300)/2*60 + (300+300)/2*60; pairs with NA add nothing.
    EXPECT_FLOAT_EQ(view.Stat(kOutdoorTemperature, kStatSolarEnergy), 3000 + 15000 + 18000);

    View dark;
    dark.Add(Source(Every(60, 2), {{kOutdoorTemperature, {1, 2}}}));
    float energy = 0;
    EXPECT_FALSE(dark.GetStatValue(kSolarRadiation, Code(kStatSolarEnergy), &energy));
    EXPECT_EQ(energy, NA);

    // Solar radiation whose records all lie before the period has no period values.
    View before;
    before.Add(Source(Every(60, 2, kMidnight - 600), {{kSolarRadiation, {100, 100}}}));
    EXPECT_FALSE(before.GetStatValue(kSolarRadiation, Code(kStatSolarEnergy), &energy));
}

TEST(DataView, KindsWithoutAnAnswer) {
    View view;
    view.Add(Source(Every(600, 2), {{kOutdoorTemperature, {1, 2}}}));
    float value = 0;
    EXPECT_TRUE(view.GetStatValue(kOutdoorTemperature, Code(0x02), &value));
    EXPECT_EQ(value, NA);
    uint32_t time = 0;
    for (uint32_t kind :
         std::vector<uint32_t>{kStatMean, kStatMin, kStatMax, kStatTotalRainfall, 0x55}) {
        time = 0;
        EXPECT_FALSE(view.GetStatTime(kOutdoorTemperature, Code(kind), &time)) << kind;
        EXPECT_EQ(time, kNoTime);
    }
    // The low bytes of a code are not read.
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMax), 2.0f);
    EXPECT_TRUE(view.GetStatValue(kOutdoorTemperature, Code(kStatMin) | 0x0512, &value));
    EXPECT_EQ(value, 1.0f);
}

TEST(DataView, FirstAndLastTimes) {
    View empty;
    EXPECT_EQ(empty.GetFirstTime(), kNoTime);
    EXPECT_EQ(empty.GetLastTime(), kNoTime);

    // A period from time 0 whose only record is at time 0.
    View epoch;
    epoch.SetPeriod(0, 100);
    epoch.Add(Source({0}, {{kOutdoorTemperature, {1}}}));
    EXPECT_EQ(epoch.GetFirstTime(), 0u);
    EXPECT_EQ(epoch.GetLastTime(), kNoTime);

    // Records only before the period.
    View before;
    before.Add(Source(Every(600, 2, kMidnight - 3600), {{kOutdoorTemperature, {1, 2}}}));
    EXPECT_EQ(before.GetFirstTime(), kNoTime);
    EXPECT_EQ(before.GetLastValue(kOutdoorTemperature), NA);

    // A record exactly at the period start belongs to the period.
    View sources;
    sources.Add(Source({kMidnight - 1, kMidnight, kMidnight + 500}, {{kWindSpeed, {1, 2, 3}}}));
    sources.Add(Source({kMidnight + 10, kMidnight + 900}, {{kUvIndex, {1, 2}}}));
    EXPECT_EQ(sources.GetFirstTime(), kMidnight);
    EXPECT_EQ(sources.GetLastTime(), kMidnight + 900);
}

TEST(DataView, ClearForgetsRecordsAndEveryAnswer) {
    View view;
    view.Add(Source(Every(600, 3), {{kOutdoorTemperature, {5, 1, 9}},
                                    {kRelativeRainfall, {1, 1, 1}},
                                    {kSolarRadiation, {10, 10, 10}},
                                    {kRelativePressure, {1000, 1000, 1000}}}));
    view.Add(Source(Every(600, 3), {{kWindDirection, {10, 10, 10}}}));
    float value = 0;
    ASSERT_EQ(view.Stat(kOutdoorTemperature, kStatMin), 1.0f);
    ASSERT_EQ(view.Stat(kOutdoorTemperature, kStatMean), 5.0f);
    ASSERT_EQ(view.Stat(kRelativeRainfall, kStatTotalRainfall), 2.0f);
    ASSERT_EQ(view.Stat(kSolarRadiation, kStatSolarEnergy), 12000.0f);
    ASSERT_EQ(view.GetPeriodValues(kOutdoorTemperature).size(), 3u);
    ASSERT_EQ(view.GetLastTime(), kMidnight + 1200);

    view.Clear();
    EXPECT_EQ(view.GetPeriodStart(), 0u);
    EXPECT_EQ(view.GetPeriodEnd(), 0u);
    EXPECT_TRUE(view.GetPeriodValues(kOutdoorTemperature).empty());
    EXPECT_TRUE(view.GetPeriodTimes(kOutdoorTemperature).empty());
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMin), NA);
    EXPECT_EQ(view.StatTime(kOutdoorTemperature, kStatMinTime), kNoTime);
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMean), NA);
    EXPECT_FALSE(view.GetStatValue(0, Code(kStatTotalRainfall), &value));
    EXPECT_FALSE(view.GetStatValue(0, Code(kStatSolarEnergy), &value));
    EXPECT_EQ(view.GetFirstTime(), kNoTime);
    EXPECT_EQ(view.GetPressureTrend(), 7);

    // Refilled for a later day: new answers, and the merge count starts over.
    const uint32_t next = kMidnight + kDay;
    view.SetPeriod(next, next + kDay - 1);
    view.Add(Source(Every(600, 2, next), {{kOutdoorTemperature, {-4, -2}},
                                          {kRelativeRainfall, {0, 0.5f}},
                                          {kSolarRadiation, {0, 20}}}));
    EXPECT_EQ(view.GetTimeBase(kOutdoorTemperature), 0);
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMin), -4.0f);
    EXPECT_EQ(view.StatTime(kOutdoorTemperature, kStatMinTime), next);
    EXPECT_EQ(view.Stat(kOutdoorTemperature, kStatMean), -3.0f);
    EXPECT_EQ(view.Stat(kRelativeRainfall, kStatTotalRainfall), 0.5f);
    EXPECT_EQ(view.Stat(kSolarRadiation, kStatSolarEnergy), 6000.0f);
    EXPECT_TRUE(view.GetPeriodValues(kWindDirection).empty());
    EXPECT_EQ(view.GetFirstTime(), next);
}

TEST(DataView, AMergeAfterAQueryIsSeenByLaterQueries) {
    View view;
    view.Add(Source(Every(600, 2), {{kOutdoorTemperature, {1, 2}}}));
    ASSERT_EQ(view.Stat(kWindSpeed, kStatMax), NA);
    ASSERT_EQ(view.GetLastTime(), kMidnight + 600);
    view.Add(Source(Every(600, 3), {{kWindSpeed, {4, 8, 6}}}));
    EXPECT_EQ(view.Stat(kWindSpeed, kStatMax), 8.0f);
    EXPECT_EQ(view.GetLastTime(), kMidnight + 1200);
}

TEST(DataView, FormatsTemperaturesWithOneDecimalAndTheUnit) {
    View celsius;
    EXPECT_EQ(celsius.FormatTemperature(21.46f),
              "21.5 \xB0"
              "C");
    EXPECT_EQ(celsius.FormatTemperature(-3),
              "-3.0 \xB0"
              "C");
    EXPECT_EQ(celsius.FormatTemperature(NA),
              "NA \xB0"
              "C");
    View fahrenheit(kFahrenheit);
    EXPECT_EQ(fahrenheit.FormatTemperature(70.44f),
              "70.4 \xB0"
              "F");
}

TEST(DataView, AYearOfFiveMinuteRecordsDeliveredBackwards) {
    // 105,120 records from the newest to the oldest, with every tenth record
    // sent twice: merged sorted, each time once.
    constexpr uint32_t kCount = 365 * 288;
    const uint32_t start = kMidnight - 365 * kDay;
    CData source;
    source.SetTimeBase(0);
    for (uint32_t k = kCount; k-- > 0;) {
        const uint32_t copies = k % 10 == 0 ? 2 : 1;
        for (uint32_t c = 0; c < copies; ++c) {
            source.AppendTime(start + k * 300);
            source.AppendValue(kOutdoorTemperature, c == 0 ? float(k % 1000) : -100.0f);
        }
    }
    CDataView view;
    view.SetPeriod(start, kMidnight);
    view.Merge(source);
    const std::vector<uint32_t>& times = view.GetPeriodTimes(kOutdoorTemperature);
    ASSERT_EQ(times.size(), kCount);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(times.front(), start);
    EXPECT_EQ(times.back(), start + (kCount - 1) * 300);
    float minimum = 0;
    ASSERT_TRUE(view.GetStatValue(kOutdoorTemperature, Code(kStatMin), &minimum));
    EXPECT_EQ(minimum, 0.0f);
    uint32_t time = 0;
    ASSERT_TRUE(view.GetStatTime(kOutdoorTemperature, Code(kStatMaxTime), &time));
    EXPECT_EQ(time, start + 999 * 300);
    EXPECT_EQ(view.GetPeriodVariation(kOutdoorTemperature).size(), kCount);
}

}  // namespace
