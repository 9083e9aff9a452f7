// Filling wind roses: the distribution of wind directions over 16 sectors,
// from the statistics or from the records of the period.
#include <cmath>

#include "OperationTrace.h"
#include "Probes.h"
#include "Units.h"
#include "graph/GraphicContext.h"
#include "graph/WindRose.h"
#include "stats/StatsContext.h"

void CGraphicContext::UpdateRadarPlots() {
    COperationTrace trace(GetTraceLog(), "CGraphicContext::UpdateRadarPlots");
    const std::string directionKey = GetProbeInfo(kWindDirection).key;
    for (CD3DGRadarPlot* plot : m_stylesheet.m_radarPlots) {
        for (D3DGSeries& series : plot->m_series) {
            series.x.clear();
            series.y.clear();
            const std::string& name = series.binding;
            if (name.rfind("stats", 0) == 0 || GetPeriodType() == kPeriodYear) {
                CStatsContext* stats = LinkedStats();
                if (stats == nullptr)
                    continue;
                // Over a year the rose of the records' directions gives way
                // to the year's distribution.
                const std::string keyword =
                    name == directionKey ? "stats_year_winddirectiondistribution" : name;
                std::vector<float> x, y;
                stats->GetStatsSeries(GetPeriodStart(), GetPeriodEnd(), keyword, &x, &y);
                if (x.size() == kWindSectors && y.size() == kWindSectors)
                    FillWindRose(SectorPercentages(y), series);
            } else if (name == directionKey) {
                FillWindRose(DirectionHistogram(Records().GetPeriodValues(kWindDirection)), series);
            }
        }
    }
    trace.Return();
}
