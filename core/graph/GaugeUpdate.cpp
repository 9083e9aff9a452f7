// Setting gauge needles: the last value, variation or rate of the period, or
// a statistic.
#include <limits>

#include "OperationTrace.h"
#include "Probes.h"
#include "Units.h"
#include "graph/GraphicContext.h"
#include "stats/StatCodes.h"
#include "stats/StatsContext.h"

void CGraphicContext::UpdateCircularGauges() {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::UpdateCircularGauges");
    for (CD3DGCircularGauge* gauge : m_stylesheet.m_circularGauges) {
        for (auto& needle : gauge->m_needles)
            UpdateNeedle(*needle);
    }
    trace.Return();
}

void CGraphicContext::UpdateLinearGauges() {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::UpdateLinearGauges");
    for (CD3DGLinearGauge* gauge : m_stylesheet.m_linearGauges) {
        for (auto& needle : gauge->m_needles)
            UpdateNeedle(*needle);
    }
    trace.Return();
}

void CGraphicContext::UpdateNeedle(CD3DGGaugeIndex& needle) {
    const std::string& name = needle.m_binding;
    if (name.rfind("current_", 0) == 0) {
        SetNeedleToLast(needle, name.substr(8));
    } else if (name.rfind("stats", 0) == 0) {
        CStatsContext* stats = LinkedStats();
        if (stats == nullptr)
            return;
        const GraphStatKeyword keyword =
            ParseGraphStatKeyword(name, GetPeriodStart(), GetPeriodEnd());
        const float v = stats->GetStats(keyword.code, keyword.year, keyword.month, keyword.day);
        // Without a statistic the needle is hidden: a needle pinned at the
        // end of its dial would read as a value.
        needle.m_value = IsMissing(v) ? std::numeric_limits<double>::quiet_NaN() : v;
    } else if (name.find("last_") != std::string::npos) {
        SetNeedleToLast(needle, name.substr(5));
    }
}

void CGraphicContext::SetNeedleToLast(CD3DGGaugeIndex& needle, const std::string& name) {
    const std::vector<float>* series = nullptr;
    if (name.rfind("var_", 0) == 0) {
        const int probe = FindProbe(name.c_str() + 4);
        if (IsProbe(probe))
            series = &Records().GetPeriodVariation(probe);
    } else if (name.rfind("rate_", 0) == 0) {
        const int probe = FindProbe(name.c_str() + 5);
        if (IsProbe(probe))
            series = &Records().GetPeriodRate(probe);
    } else {
        const int probe = FindProbe(name.c_str());
        if (IsProbe(probe))
            series = &Records().GetPeriodValues(probe);
    }
    // A missing last reading leaves the needle where it was.
    if (series != nullptr && !series->empty() && !IsMissing(series->back()))
        needle.m_value = series->back();
}
