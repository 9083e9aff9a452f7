// Measures graph rendering through the graphic context: a stylesheet drawn
// for a day, a month and a year of records, with the time split into the
// data update (records loaded, template fields re-read, series and needles
// filled), the drawing and the JPEG and PNG encodings.
//
// Usage: nimbulo-bench-graph PLUGIN FOLDER YEAR STYLESHEET
// Prints one line per period: name, points in the line plots, Process (data
// update + drawing) seconds, drawing seconds, JPEG seconds, PNG seconds,
// JPEG bytes, PNG bytes; each time the best of 5 runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "Core.h"
#include "CoreLocale.h"
#include "TraceLog.h"
#include "graph/GraphicContext.h"
#include "graph/raster/Rasterizer.h"
#include "stats/StatsContext.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr int kRuns = 5;

template <typename F>
double Best(F&& f) {
    double best = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, Since(t0));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PLUGIN FOLDER YEAR STYLESHEET\n", argv[0]);
        return 2;
    }
    const std::string plugin = argv[1], folder = argv[2], stylesheet = argv[4];
    const int year = std::atoi(argv[3]);
    CTraceLog log;
    CCore core(&log);
    if (core.LoadPlugin(kSource0, plugin.c_str(), nullptr) != 1) {
        std::fprintf(stderr, "cannot load the plugin %s\n", plugin.c_str());
        return 1;
    }
    core.InitD3DGraph(nullptr, 1, 2, 1024, 1024);
    const int common = core.AllocateContext(kContextPlain);
    const std::string source = folder + "/*.*;";
    core.Control(common, kCmdSource | kSource0, 0, const_cast<char*>(source.c_str()));
    core.Control(common, kCmdStation, 0, const_cast<char*>("Bench station"));
    const int stats = core.CloneContext(common, kContextStatistics);
    int32_t off = 0;
    core.Control(stats, kStatsFilesSwitch, 0, &off);
    core.Control(stats, kStatsNoaaSwitch, 0, &off);
    core.Control(stats, kStatsOutputFolder, 0, const_cast<char*>("/tmp"));
    core.Process(stats, kStatsRebuild, 0);
    int32_t statsId = stats;
    core.Control(common, kCmdStatsContext, 0, &statsId);

    struct Period {
        const char* name;
        uint32_t start, end;
        int type;
    };
    // The year is a custom period over the same dates: its line plots are
    // resampled from every record, the heaviest case (a year period takes
    // daily statistics instead).
    const Period periods[] = {
        {"day", LocalMidnight(year, 6, 15), LocalMidnight(year, 6, 16), kPeriodDay},
        {"month", LocalMidnight(year, 6, 1), LocalMidnight(year, 7, 1), kPeriodMonth},
        {"year (records)", LocalMidnight(year, 1, 1), LocalMidnight(year + 1, 1, 1), kPeriodCustom},
        {"year (statistics)", LocalMidnight(year, 1, 1), LocalMidnight(year + 1, 1, 1),
         kPeriodYear},
    };
    CRasterizer& rasterizer = *core.Rasterizer();
    for (const Period& p : periods) {
        const int id = core.CloneContext(common, kContextGraphic);
        uint32_t start = p.start, end = p.end;
        core.Control(id, kCmdPeriod, kCmdPeriodStart, &start);
        core.Control(id, kCmdPeriod, kCmdPeriodEnd, &end);
        if (p.type != kPeriodCustom)
            core.Control(id, kCmdPeriod, p.type, nullptr);
        core.Control(id, kGraphStylesheet, 0, const_cast<char*>(stylesheet.c_str()));
        core.Process(id, 0, 0);  // loads the stylesheet
        const double process = Best([&] { core.Process(id, 0, 0); });
        int32_t image = 0;
        core.Inquire(id, kGraphImageId, 0, &image);
        const double draw = Best([&] { rasterizer.Render(image); });
        size_t jpegBytes = 0, pngBytes = 0;
        auto encode = [&](int format, size_t& bytes) {
            const unsigned char* data = nullptr;
            rasterizer.Encode(format, image, &data, &bytes);
            rasterizer.CloseOutput();
        };
        const double jpeg = Best([&] { encode(1, jpegBytes); });
        const double png = Best([&] { encode(3, pngBytes); });
        size_t points = 0;
        auto& graph = *dynamic_cast<CGraphicContext*>(core.FindContextOrNull(id));
        for (const CD3DGLinePlot* plot : graph.Stylesheet().m_linePlots) {
            for (const D3DGSeries& series : plot->m_series)
                points += series.x.size();
        }
        const size_t records = graph.Records().GetPeriodValues(kOutdoorTemperature).size();
        std::printf("%s\t%zu\t%zu\t%.6f\t%.6f\t%.6f\t%.6f\t%zu\t%zu\n", p.name, records, points,
                    process, draw, jpeg, png, jpegBytes, pngBytes);
        core.FreeContext(id);
    }
    return 0;
}
