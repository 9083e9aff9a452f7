// Filling the series of line plots: record values (resampled when there are
// more than the plot can show, optionally smoothed), daily statistics over a
// year, variations, rates and statistics series.
#include <cmath>
#include <ctime>
#include <limits>

#include "OperationTrace.h"
#include "Probes.h"
#include "Units.h"
#include "graph/GraphicContext.h"
#include "graph/Resample.h"
#include "graph/Spline.h"
#include "graph/TimeTicks.h"
#include "stats/StatsContext.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Quantities that vary smoothly: one spline through all their points.
bool SmoothPlainly(int probe) {
    switch (probe) {
        case kIndoorTemperature:
        case kOutdoorTemperature:
        case kDewPoint:
        case kWindChill:
        case kHeatIndex: return true;
        default: return probe >= kTemperature1 && probe < kTemperature1 + 7;
    }
}

// Appends the points whose value is not missing.
void AppendPresent(D3DGSeries& series, const std::vector<float>& values,
                   const std::vector<uint32_t>& times) {
    const size_t n = std::min(values.size(), times.size());
    for (size_t i = 0; i < n; ++i) {
        if (IsMissing(values[i]))
            continue;
        series.x.push_back(times[i]);
        series.y.push_back(values[i]);
    }
}

}  // namespace

void CGraphicContext::UpdateLineplots() {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::UpdateLineplots");
    const uint32_t start = GetPeriodStart();
    const uint32_t end = GetPeriodEnd();
    // Variation series are worth drawing only when one variation window
    // spans a few pixels.
    const int32_t variationWindow = GetVariationWindow();
    for (CD3DGLinePlot* plot : m_stylesheet.m_linePlots) {
        CD3DGAxis& xAxis = plot->m_xAxis;
        xAxis.m_manualMin = start;
        xAxis.m_manualMax = end;
        xAxis.m_labelFormatter = FormatTimeLabel;
        // The period's length is taken in whole seconds first: as floats the
        // two dates would each be rounded to 128 s.
        const float hours = static_cast<float>(int64_t{end} - int64_t{start}) / 3600.0f;
        const float pixelsPerHour = hours > 0 ? static_cast<float>(plot->m_width) / hours : 0;
        if (!plot->m_series.empty() && xAxis.m_ticks.m_autoTicks != 0)
            ApplyTimeTicks(xAxis, start, end);
        for (D3DGSeries& series : plot->m_series) {
            const std::string& name = series.binding;
            // Threshold lines keep the levels their attributes give.
            if (name != "threshold") {
                series.x.clear();
                series.y.clear();
            }
            if (StartsWith(name, "var_")) {
                const int probe = FindProbe(name.c_str() + 4);
                if (IsProbe(probe) && (variationWindow / 3600.0f) * pixelsPerHour > 5)
                    FillLineplotVariations(*plot, series, probe);
            } else if (StartsWith(name, "rate_")) {
                const int probe = FindProbe(name.c_str() + 5);
                if (IsProbe(probe) && pixelsPerHour > 5)
                    FillLineplotRates(*plot, series, probe);
            } else if (StartsWith(name, "stats_")) {
                xAxis.m_labels.m_fixedLabels.clear();
                FillStatsSeries(series);
            } else {
                const int probe = FindProbe(name.c_str());
                if (IsProbe(probe))
                    FillLineplotValues(*plot, series, probe);
            }
        }
    }
    trace.Return();
}

void CGraphicContext::FillLineplotValues(CD3DGLinePlot& /*plot*/, D3DGSeries& series, int probe) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::FillLineplotValues");
    const uint32_t start = GetPeriodStart();
    const uint32_t end = GetPeriodEnd();
    // Daily statistics of a year, or the records of the period.
    std::vector<float> dailyValues;
    std::vector<uint32_t> dailyTimes;
    const std::vector<float>* values = &dailyValues;
    const std::vector<uint32_t>* times = &dailyTimes;
    if (GetPeriodType() == kPeriodYear) {
        // A year shows the mean (for rain the total) of each day, placed at
        // noon, from the statistics.
        if (CStatsContext* stats = LinkedStats()) {
            const uint32_t kind = probe == kRelativeRainfall ? 0x0F : 0x00;
            const uint32_t code = MakeStatCode(kind, probe);
            const std::time_t first = start;
            std::tm day{};
            localtime_r(&first, &day);
            day.tm_hour = 12;
            day.tm_min = 0;
            day.tm_sec = 0;
            for (;;) {
                day.tm_isdst = -1;
                std::tm normalised = day;
                const std::time_t noon = std::mktime(&normalised);
                if (noon == static_cast<std::time_t>(-1) || noon > static_cast<std::time_t>(end))
                    break;
                dailyValues.push_back(stats->GetStats(code, normalised.tm_year + 1900,
                                                      normalised.tm_mon + 1, normalised.tm_mday));
                dailyTimes.push_back(static_cast<uint32_t>(noon));
                day = normalised;
                ++day.tm_mday;
            }
        }
    } else {
        CDataView& records = Records();
        values = &records.GetPeriodValues(probe);
        times = &records.GetPeriodTimes(probe);
    }
    if (values->empty()) {
        trace.Return();
        return;
    }
    if (static_cast<int64_t>(values->size()) > m_pointLimit)
        Resample(probe, series, m_pointLimit);
    else
        AppendPresent(series, *values, *times);

    if (m_smoothing == kSmoothingSpline) {
        const std::vector<double> x = std::move(series.x);
        const std::vector<double> y = std::move(series.y);
        series.x.clear();
        series.y.clear();
        const int64_t samples = 2 * static_cast<int64_t>(m_pointLimit);
        // Wind direction jumps between 0 and 360 degrees: a curve through it
        // would draw swings that never happened, so the series stays empty.
        if (SmoothPlainly(probe))
            SmoothPlain(x, y, start, end, samples, series.x, series.y);
        else if (probe != kWindDirection)
            SmoothZeroAware(x, y, start, end, samples, series.x, series.y);
    }
    trace.Return();
}

void CGraphicContext::Resample(int probe, D3DGSeries& series, int count) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::Resample");
    // The bins are always made from the records, also for a year whose
    // points came from the statistics: they are the finer source.
    CDataView& records = Records();
    ResampleSeries(probe, records.GetPeriodValues(probe), records.GetPeriodTimes(probe),
                   GetPeriodStart(), GetPeriodEnd(), count, series.x, series.y);
    trace.Return();
}

void CGraphicContext::FillLineplotVariations(CD3DGLinePlot& /*plot*/, D3DGSeries& series,
                                             int probe) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::FillLineplotVariations");
    const int type = GetPeriodType();
    if (type != kPeriodWeek && type != kPeriodMonth && type != kPeriodYear) {
        CDataView& records = Records();
        AppendPresent(series, records.GetPeriodVariation(probe), records.GetPeriodTimes(probe));
    }
    trace.Return();
}

void CGraphicContext::FillLineplotRates(CD3DGLinePlot& /*plot*/, D3DGSeries& series, int probe) {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::FillLineplotRates");
    const int type = GetPeriodType();
    if (type != kPeriodWeek && type != kPeriodMonth && type != kPeriodYear) {
        CDataView& records = Records();
        AppendPresent(series, records.GetPeriodRate(probe), records.GetPeriodTimes(probe));
    }
    trace.Return();
}

void CGraphicContext::FillStatsSeries(D3DGSeries& series) {
    CStatsContext* stats = LinkedStats();
    if (stats == nullptr)
        return;
    std::vector<float> x, y;
    stats->GetStatsSeries(GetPeriodStart(), GetPeriodEnd(), series.binding, &x, &y);
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        series.x.push_back(x[i]);
        series.y.push_back(IsMissing(y[i]) ? std::numeric_limits<double>::quiet_NaN() : y[i]);
    }
}
