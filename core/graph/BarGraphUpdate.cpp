// Filling bar graphs: one bar per record value of the period, or a
// statistics series.
#include <limits>

#include "OperationTrace.h"
#include "Probes.h"
#include "Units.h"
#include "graph/GraphicContext.h"

void CGraphicContext::UpdateBarGraph() {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::UpdateBarGraph");
    for (CD3DGBarGraph* graph : m_stylesheet.m_barGraphs) {
        graph->m_xAxis.m_manualMin = 0;
        graph->m_xAxis.m_manualMax = 0;
        for (D3DGSeries& series : graph->m_series) {
            const std::string& name = series.binding;
            if (name != "threshold") {
                series.x.clear();
                series.y.clear();
            }
            if (name.rfind("stats", 0) == 0) {
                graph->m_xAxis.m_labels.m_fixedLabels.clear();
                FillStatsSeries(series);
                continue;
            }
            const int probe = FindProbe(name.c_str());
            if (!IsProbe(probe))
                continue;
            // A missing value keeps its slot but draws no bar.
            for (float v : Records().GetPeriodValues(probe)) {
                series.x.push_back(0);
                series.y.push_back(IsMissing(v) ? std::numeric_limits<double>::quiet_NaN() : v);
            }
        }
    }
    trace.Return();
}
