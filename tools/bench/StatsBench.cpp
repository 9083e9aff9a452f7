// Measures the statistics context through the core library loaded by path,
// with the archive reader on a folder of monthly archives: a rebuild over
// every archive, saving and loading the database, and an incremental update
// after one new day of records.
//
// Usage: nimbulo-bench-stats CORE PLUGIN FOLDER WORKDIR [STATISTICS]
// FOLDER holds the archives (its last month is the last one with records);
// WORKDIR receives the database and the new day's archive. Prints one line
// per measurement: name, seconds; then the peak resident memory in MiB.
// With STATISTICS (the shipped data/Statistics folder) it also measures
// publishing the statistics files and graphs (BenchFiles).
#include <dlfcn.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "BenchSupport.h"
#include "ContextCommands.h"
#include "CoreInterface.h"
#include "SyntheticStation.h"
#include "TraceLog.h"
#include "stats/StatsContext.h"

namespace {

namespace fs = std::filesystem;

template <typename F>
double Seconds(F work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time used by the process so far (user and system), seconds.
double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

size_t CountFiles(const std::string& folder, const std::string& suffix) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++n;
    }
    return n;
}

// The cost of publishing: the same rebuild without files, with the XML and
// NOAA files, and with the graphs of the shipped graph stylesheets too, each
// into its own folder below `work`. The differences are the publishing time.
void BenchFiles(CCoreInterface* core, const std::string& folder, const std::string& work,
                const std::string& shipped) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    core->InitD3DGraph(nullptr, 1, 0, 1024, 1024);
    const std::string source = folder + "/*.*;";
    // One rebuild into its own output folder; graphs when `graphic` is set.
    auto rebuild = [&](const std::string& name, int files, bool graphs) {
        const std::string out = work + "/" + name;
        fs::create_directories(out);
        const int stats = core->AllocateContext(kContextStatistics);
        core->Control(stats, kCmdSource | kSource0, 0, const_cast<char*>(source.c_str()));
        core->Control(stats, kStatsDatabaseFolder, 0, const_cast<char*>(out.c_str()));
        if (files) {
            core->Control(stats, kStatsOutputFolder, 0, const_cast<char*>(out.c_str()));
            for (const auto& entry : fs::directory_iterator(shipped)) {
                const std::string file = entry.path().filename().string();
                if (file.ends_with(".xsl") || (graphs && file.starts_with("graph-")))
                    fs::copy_file(entry.path(), out + "/" + file);
            }
        }
        int32_t on = files;
        core->Control(stats, kStatsFilesSwitch, 0, &on);
        core->Control(stats, kStatsNoaaSwitch, 0, &on);
        int graphic = -1;
        if (graphs) {
            graphic = core->AllocateContext(kContextGraphic);
            core->Control(graphic, kCmdSource | kSource0, 0, const_cast<char*>(source.c_str()));
            core->Control(stats, kStatsGraphicContext, 0, &graphic);
        }
        const double seconds = Seconds([&] { core->Process(stats, kStatsRebuild, 0); });
        core->FreeContext(stats);
        if (graphic >= 0)
            core->FreeContext(graphic);
        return seconds;
    };
    const double plain = rebuild("plain", 0, false);
    const double files = rebuild("files", 1, false);
    const double graphs = rebuild("graphs", 1, true);
    const std::string out = work + "/graphs";
    std::printf("rebuild without files\t%.3f\n", plain);
    std::printf("rebuild with XML and NOAA files\t%.3f\n", files);
    std::printf("rebuild with files and graphs\t%.3f\n", graphs);
    std::printf("writing XML and NOAA files\t%.3f\n", files - plain);
    std::printf("rendering graphs\t%.3f\n", graphs - files);
    std::printf("XML files\t%zu\n", CountFiles(work + "/files", ".xml"));
    std::printf("NOAA files\t%zu\n", CountFiles(work + "/files", "_NOAA.txt"));
    std::printf("graph images\t%zu\n", CountFiles(out, ".jpg") + CountFiles(out, ".png"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s CORE PLUGIN FOLDER WORKDIR [STATISTICS]\n", argv[0]);
        return 2;
    }
    const std::string corePath = argv[1], pluginPath = argv[2], folder = argv[3], work = argv[4];
    std::filesystem::create_directories(work);

    CBoundCore bound(corePath);
    CCoreInterface* core = bound.Get();
    if (core == nullptr)
        return 1;
    if (core->LoadPlugin(kSource0, pluginPath.c_str(), nullptr) != 1) {
        std::fprintf(stderr, "cannot load the plugin %s\n", pluginPath.c_str());
        return 1;
    }
    try {
        const int stats = core->AllocateContext(kContextStatistics);
        const std::string source = folder + "/*.*;";
        core->Control(stats, kCmdSource | kSource0, 0, const_cast<char*>(source.c_str()));
        core->Control(stats, kStatsDatabaseFolder, 0, const_cast<char*>(work.c_str()));
        // On a shared machine the wall time also counts the waits for a core;
        // the processor time of the process is the work itself.
        const double cpuBefore = ProcessorSeconds();
        std::printf("rebuild\t%.3f\n", Seconds([&] { core->Process(stats, kStatsRebuild, 0); }));
        std::printf("rebuild, processor time\t%.3f\n", ProcessorSeconds() - cpuBefore);
        std::printf("save\t%.3f\n", Seconds([&] { core->Process(stats, kStatsSave, 0); }));
        std::printf("database MiB\t%.1f\n",
                    std::filesystem::file_size(work + "/Database.bin") / 1048576.0);
        core->Process(stats, kStatsSaveAndClose, 0);
        std::printf("load\t%.3f\n", Seconds([&] { core->Process(stats, kStatsLoad, 0); }));

        // One new day of records: the first day of the month after the last.
        int year = 0, month = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            int y = 0, m = 0;
            if (std::sscanf(entry.path().filename().c_str(), "%4d-%2d.wlk", &y, &m) == 2 &&
                y * 12 + m > year * 12 + month) {
                year = y;
                month = m;
            }
        }
        if (++month > 12) {
            month = 1;
            ++year;
        }
        nbsynth::StationOptions options;
        options.seed = 11;
        const nbsynth::MonthArchive full =
            nbsynth::WeatherModel(options).GenerateMonth(year, month);
        nbsynth::MonthArchive oneDay;
        for (const nbsynth::ArchiveRecord& r : full.Records(1))
            oneDay.AddRecord(1, r);
        const std::string newFile = folder + "/" + nbsynth::MonthFileName(year, month);
        oneDay.WriteFile(newFile);
        std::printf("update after one day\t%.3f\n",
                    Seconds([&] { core->Process(stats, kStatsUpdate, 0); }));
        std::filesystem::remove(newFile);
        core->FreeContext(stats);
        if (argc > 5)
            BenchFiles(core, folder, work + "/files", argv[5]);
    } catch (const CCoreException& e) {
        std::fprintf(stderr, "core error %d: %s\n", e.GetCode(), e.GetMessage().c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS MiB\t%.1f\n", usage.ru_maxrss / 1024.0);
    return 0;
}
