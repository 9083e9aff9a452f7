// The pure pieces of graph filling: resampling into time bins, the two
// spline smoothings, automatic time ticks, time labels and wind rose sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PinnedTimeZone.h"
#include "Probes.h"
#include "Units.h"
#include "graph/Resample.h"
#include "graph/Spline.h"
#include "graph/TimeTicks.h"
#include "graph/WindRose.h"
#include "graph/scene/Axis.h"
#include "graph/scene/Series.h"

namespace {

constexpr uint32_t kS = 1700000000;  // a period start

// Two days of 5-minute records (576) stamped at the end of their interval.
struct TwoDays {
    std::vector<float> values;
    std::vector<uint32_t> times;
    TwoDays() {
        for (int i = 1; i <= 576; ++i) {
            times.push_back(kS + 300 * i);
            values.push_back(static_cast<float>(i));
        }
    }
};

TEST(Resample, TwoDaysIntoFiveHundredBinsDropsEmptyBins) {
    TwoDays d;
    // No records from 10:00 to 12:00 of the first day.
    for (size_t i = 0; i < d.values.size(); ++i) {
        const uint32_t t = d.times[i] - kS;
        if (t >= 36000 && t < 43200)
            d.values[i] = kNoValue;
    }
    std::vector<double> x, y;
    ResampleSeries(kOutdoorTemperature, d.values, d.times, kS, kS + 172800, 500, x, y);
    ASSERT_EQ(x.size(), y.size());
    const double w = 345.6;
    // Every point is a bin centre; none lies in the gap.
    size_t expectedBins = 0;
    for (int i = 0; i < 500; ++i) {
        const double lo = kS + i * w, hi = lo + w;
        int n = 0;
        double sum = 0;
        for (size_t r = 0; r < d.times.size(); ++r) {
            if (d.times[r] >= lo && d.times[r] < hi && !IsMissing(d.values[r])) {
                ++n;
                sum += d.values[r];
            }
        }
        if (n == 0)
            continue;
        ASSERT_LT(expectedBins, x.size());
        EXPECT_NEAR(x[expectedBins], kS + (i + 0.5) * w, 1e-6);
        EXPECT_NEAR(y[expectedBins], sum / n, 1e-9);
        ++expectedBins;
    }
    EXPECT_EQ(x.size(), expectedBins);
    EXPECT_LT(x.size(), 500u);
    EXPECT_GT(x.size(), 450u);
    // The first bin [S, S + 345.6) holds the record at S + 300 alone.
    EXPECT_NEAR(x[0], kS + 172.8, 1e-6);
    EXPECT_DOUBLE_EQ(y[0], 1);
    for (double t : x)
        EXPECT_FALSE(t > kS + 36000 + w && t < kS + 43200 - w) << t - kS;
}

TEST(Resample, WindRainAndDirectionRules) {
    const std::vector<uint32_t> times = {kS + 10, kS + 20, kS + 30, kS + 110, kS + 120};
    struct Case {
        int probe;
        std::vector<float> values;
        double first, second;
    };
    const Case cases[] = {
        {kWindSpeed, {3, 9, 4, 2, 1}, 9, 2},
        {kWindGust, {3, 9, 4, 2, 1}, 9, 2},
        {kRelativeRainfall, {0.2f, 0.4f, 0, 0, 0.2f}, 0.6, 0.2},
        {kRelativePressure, {1000, 1002, 1004, 990, 992}, 1002, 991},
    };
    for (const Case& c : cases) {
        std::vector<double> x, y;
        ResampleSeries(c.probe, c.values, times, kS, kS + 200, 2, x, y);
        ASSERT_EQ(y.size(), 2u) << c.probe;
        EXPECT_NEAR(y[0], c.first, 1e-5) << c.probe;
        EXPECT_NEAR(y[1], c.second, 1e-5) << c.probe;
    }
    // 350 and 10 degrees average to north, not south; 80 and 100 to east.
    std::vector<double> x, y;
    ResampleSeries(kWindDirection, {350, 10, kNoValue, 80, 100}, times, kS, kS + 200, 2, x, y);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_LT(std::min(y[0], 360 - y[0]), 0.1);
    EXPECT_GE(y[0], 0);
    EXPECT_NEAR(y[1], 90, 0.1);
}

TEST(Resample, RainBinsEndAtTheirRecordsAndAddUpToThePeriodTotal) {
    // A rainfall record holds the rain since the record before: the one at the
    // period start fell before the period, the one at a bin's end in that bin.
    const std::vector<uint32_t> times = {kS, kS + 50, kS + 100, kS + 150, kS + 200};
    const std::vector<float> values = {0.8f, 0.2f, 0.3f, 0.1f, 0.4f};
    std::vector<double> x, y;
    ResampleSeries(kRelativeRainfall, values, times, kS, kS + 200, 2, x, y);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_DOUBLE_EQ(x[0], kS + 50);
    EXPECT_NEAR(y[0], 0.2 + 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(x[1], kS + 150);
    EXPECT_NEAR(y[1], 0.1 + 0.4, 1e-6);
    // Other probes keep bins that start at their first record.
    x.clear();
    y.clear();
    ResampleSeries(kOutdoorTemperature, {10, 20, 30, 40, 50}, times, kS, kS + 200, 2, x, y);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_DOUBLE_EQ(y[0], 15);
    EXPECT_DOUBLE_EQ(y[1], 35);
    // Rain stamped only at the start shows nothing.
    x.clear();
    y.clear();
    ResampleSeries(kRelativeRainfall, {0.8f}, {kS}, kS, kS + 200, 2, x, y);
    EXPECT_TRUE(y.empty());
}

TEST(Resample, BinsAfterTheLastRecordAndNoCountGiveNothing) {
    std::vector<double> x, y;
    ResampleSeries(kOutdoorTemperature, {1, 2}, {kS + 1, kS + 2}, kS, kS + 1000, 10, x, y);
    EXPECT_EQ(x.size(), 1u);
    x.clear();
    y.clear();
    ResampleSeries(kOutdoorTemperature, {1, 2}, {kS + 1, kS + 2}, kS, kS + 1000, 0, x, y);
    EXPECT_TRUE(x.empty());
}

TEST(Spline, PlainPassesThroughItsPointsWithinTheirSpan) {
    // Points every 100 s from S + 100 to S + 900; samples every 50 s.
    std::vector<double> x, y;
    for (int i = 1; i <= 9; ++i) {
        x.push_back(kS + 100 * i);
        y.push_back(std::sin(i) * 10);
    }
    std::vector<double> sx, sy;
    SmoothPlain(x, y, kS, kS + 1000, 20, sx, sy);
    ASSERT_EQ(sx.size(), 17u);  // S + 100 .. S + 900
    EXPECT_DOUBLE_EQ(sx.front(), kS + 100);
    EXPECT_DOUBLE_EQ(sx.back(), kS + 900);
    for (size_t i = 0; i < sx.size(); i += 2)
        EXPECT_NEAR(sy[i], y[i / 2], 1e-9) << i;

    sx.clear();
    sy.clear();
    SmoothPlain({kS + 1.0, kS + 2.0}, {1, 2}, kS, kS + 10, 10, sx, sy);
    EXPECT_TRUE(sx.empty());
}

TEST(Spline, ZeroAwareKeepsDryRunsFlatAndNeverNegative) {
    // A shower between two dry runs, then a final run of two zeros.
    const std::vector<double> y = {0, 0, 0, 0, 0.2, 2.0, 0.1, 0, 0, 0, 0.4, 0, 0};
    std::vector<double> x;
    for (size_t i = 0; i < y.size(); ++i)
        x.push_back(kS + 600.0 * i);
    std::vector<double> sx, sy;
    SmoothZeroAware(x, y, kS, kS + 7800, 130, sx, sy);
    ASSERT_FALSE(sx.empty());
    for (size_t i = 0; i < sx.size(); ++i) {
        EXPECT_GE(sy[i], 0) << i;
        if (i > 0) {
            EXPECT_GT(sx[i], sx[i - 1]);
        }
        const double t = sx[i] - kS;
        if (t <= 1800 || (t >= 4200 && t <= 5400) || t >= 6600) {
            EXPECT_NEAR(sy[i], 0, 1e-9) << t;  // inside a flat run
        }
    }
    // The spline goes through the shower's points.
    for (size_t i = 4; i <= 6; ++i) {
        const auto at = std::find(sx.begin(), sx.end(), x[i]);
        ASSERT_NE(at, sx.end());
        EXPECT_NEAR(sy[static_cast<size_t>(at - sx.begin())], y[i], 1e-9);
    }
    EXPECT_DOUBLE_EQ(sx.back(), x.back());

    // Fewer than 10 points: nothing.
    sx.clear();
    sy.clear();
    SmoothZeroAware(std::vector<double>(x.begin(), x.begin() + 9),
                    std::vector<double>(y.begin(), y.begin() + 9), kS, kS + 7800, 130, sx, sy);
    EXPECT_TRUE(sx.empty());
}

class TimeTicksTest : public ::testing::Test {
  protected:
    PinnedTimeZone m_zone{"Europe/Paris"};
};

TEST_F(TimeTicksTest, TicksAndLabelsByPeriodLength) {
    struct Case {
        uint32_t start, end;
        uint32_t major, minor;
        int centred;
        std::vector<std::string> firstAndLast;  // empty: no fixed labels
        size_t labels;
    };
    const Case cases[] = {
        {LocalTime(2024, 4, 1), LocalTime(2024, 5, 1), 31, 0, 1, {"1", "30"}, 30},
        {LocalTime(2024, 2, 1), LocalTime(2024, 3, 1), 30, 0, 1, {"1", "29"}, 29},
        {LocalTime(2023, 2, 1), LocalTime(2023, 3, 1), 29, 0, 1, {"1", "28"}, 28},
        {LocalTime(2024, 1, 1), LocalTime(2024, 2, 1), 32, 0, 1, {"1", "31"}, 31},
        // A year, leap or not, with the month names.
        {LocalTime(2024, 1, 1), LocalTime(2025, 1, 1), 13, 0, 1, {"January", "December"}, 12},
        {LocalTime(2023, 1, 1), LocalTime(2024, 1, 1), 13, 0, 1, {"January", "December"}, 12},
        {LocalTime(2024, 6, 10), LocalTime(2024, 6, 17), 8, 0, 1, {"Monday", "Sunday"}, 7},
        {LocalTime(2024, 6, 10), LocalTime(2024, 6, 12), 13, 2, 0, {}, 0},
        {LocalTime(2024, 6, 10), LocalTime(2024, 6, 11), 7, 2, 0, {}, 0},
        // The day the clocks go forward has 23 hours: no day ticks.
        {LocalTime(2024, 3, 31), LocalTime(2024, 4, 1), 7, 0, 0, {}, 0},
        {LocalTime(2024, 6, 10), LocalTime(2024, 6, 10, 12), 7, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        CD3DGAxis axis;
        axis.m_ticks.m_minorTicks = 5;
        axis.m_labels.m_fixedLabels = {"stale"};
        axis.m_labels.m_centred = 1;
        ApplyTimeTicks(axis, c.start, c.end);
        const uint32_t length = c.end - c.start;
        EXPECT_EQ(axis.m_ticks.m_majorTicks, c.major) << length;
        EXPECT_EQ(axis.m_ticks.m_minorTicks, c.minor) << length;
        EXPECT_EQ(axis.m_labels.m_centred, c.centred) << length;
        ASSERT_EQ(axis.m_labels.m_fixedLabels.size(), c.labels) << length;
        if (c.labels > 0) {
            EXPECT_EQ(axis.m_labels.m_fixedLabels.front(), c.firstAndLast[0]);
            EXPECT_EQ(axis.m_labels.m_fixedLabels.back(), c.firstAndLast[1]);
        }
    }
}

TEST_F(TimeTicksTest, TimeLabelsInLocalTime) {
    const uint32_t winter = LocalTime(2024, 1, 15, 13, 45);
    const uint32_t summer = LocalTime(2024, 7, 4, 6, 5);
    EXPECT_EQ(FormatTimeLabel(winter, ""), "13:45\n15/01");
    EXPECT_EQ(FormatTimeLabel(summer, ""), "06:05\n04/07");
    EXPECT_EQ(FormatTimeLabel(summer, "%Y-%m-%d %Hh"), "2024-07-04 06h");
    // Rounded to the nearest second, halves up.
    EXPECT_EQ(FormatTimeLabel(winter + 29.5, "%M:%S"), "45:30");
    EXPECT_EQ(FormatTimeLabel(winter + 29.4, "%M:%S"), "45:29");
    // Outside 0 .. 2^31 - 1, and NaN: the time 0 (01:00 in Paris).
    EXPECT_EQ(FormatTimeLabel(-5, ""), "01:00\n01/01");
    EXPECT_EQ(FormatTimeLabel(3e9, ""), "01:00\n01/01");
    EXPECT_EQ(FormatTimeLabel(std::nan(""), ""), "01:00\n01/01");
}

TEST(WindRose, SectorsTurnToThePlotsPositions) {
    // Compass sector k lands at position (4 - k) mod 16.
    for (size_t k = 0; k < kWindSectors; ++k) {
        std::array<double, kWindSectors> compass{};
        compass[k] = 1;
        D3DGSeries series;
        FillWindRose(compass, series);
        ASSERT_EQ(series.y.size(), 16u);
        const size_t p = (4 + 16 - k) % 16;
        EXPECT_EQ(series.y[p], 1) << k;
        EXPECT_EQ(series.x[p], static_cast<double>(p));
    }
    // Directions: 350, 5 and -3 count for north, 90 for east; 191.25 lies
    // on the border of S and SSW (sector 8.5) and rounds up to SSW.
    const auto histogram = DirectionHistogram({350, 5, 90, 90, kNoValue, 191.25f, -3});
    EXPECT_NEAR(histogram[0], 50, 1e-9);  // 350, 5, -3 of 6
    EXPECT_NEAR(histogram[4], 100.0 / 3, 1e-9);
    EXPECT_NEAR(histogram[9], 100.0 / 6, 1e-9);
    const auto none = DirectionHistogram({kNoValue});
    for (double v : none)
        EXPECT_EQ(v, 0);
    // Counts become percentages; missing counts as 0; no total keeps them.
    std::vector<float> counts(16, 0);
    counts[0] = 30;
    counts[8] = 10;
    counts[3] = kNoValue;
    const auto percent = SectorPercentages(counts);
    EXPECT_NEAR(percent[0], 75, 1e-9);
    EXPECT_NEAR(percent[8], 25, 1e-9);
    EXPECT_EQ(percent[3], 0);
    EXPECT_EQ(SectorPercentages(std::vector<float>(16, 0))[0], 0);
}

}  // namespace
