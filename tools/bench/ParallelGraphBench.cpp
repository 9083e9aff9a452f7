// Graphs drawn by one and by two threads at once through the core library
// loaded by path: each thread clones a graphic context of its own and draws
// the stylesheet for day after day, encoded as JPEG, for a fixed time. Prints
// the graphs per second with one thread and with two, and the processor
// seconds the process spent per graph.
// Usage: nimbulo-bench-parallel-graphs CORE PLUGIN ARCHIVES STYLESHEET YEAR SECONDS
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ContextCommands.h"
#include "GraphCommands.h"

namespace {

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Outcome {
    int graphs = 0;
    double seconds = 0;
    double processor = 0;
};

Outcome Draw(CCoreInterface* core, int common, const std::string& stylesheet, int year,
             int threads, double seconds) {
    std::vector<int> contexts;
    for (int i = 0; i < threads; ++i) {
        const int id = core->CloneContext(common, kContextGraphic);
        core->Control(id, kGraphStylesheet, 0, const_cast<char*>(stylesheet.c_str()));
        contexts.push_back(id);
    }
    std::atomic<int> graphs{0};
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    const double processorBefore = ProcessorSeconds();
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            int day = 1 + 7 * i;
            try {
                while (std::chrono::steady_clock::now() < until) {
                    uint32_t from = LocalMidnight(year, 1, day);
                    uint32_t to = LocalMidnight(year, 1, day + 1);
                    core->Control(contexts[i], kCmdPeriod, kCmdPeriodStart, &from);
                    core->Control(contexts[i], kCmdPeriod, kCmdPeriodEnd, &to);
                    core->Process(contexts[i], static_cast<int>(kGraphImageBytes | kGraphJpeg), 0);
                    int32_t size = 0;
                    core->GetResult(contexts[i], kGraphImageBytes, kSizeQuery, &size);
                    std::vector<unsigned char> bytes(static_cast<size_t>(size));
                    core->GetResult(contexts[i], kGraphImageBytes, 0, bytes.data());
                    ++graphs;
                    day = day % 360 + 1;
                }
            } catch (...) {
                failed = true;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    Outcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.processor = ProcessorSeconds() - processorBefore;
    outcome.graphs = failed ? -1 : graphs.load();
    for (int id : contexts)
        core->FreeContext(id);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: %s CORE PLUGIN ARCHIVES STYLESHEET YEAR SECONDS\n", argv[0]);
        return 2;
    }
    CBoundCore bound(argv[1]);
    CCoreInterface* core = bound.Get();
    if (core == nullptr)
        return 1;
    core->InitD3DGraph(nullptr, 1, 2, 1024, 1024);
    if (core->LoadPlugin(kSource0, argv[2], nullptr) != 1) {
        std::fprintf(stderr, "cannot load the plugin %s\n", argv[2]);
        return 1;
    }
    const int common = core->AllocateContext(kContextPlain);
    const std::string source = std::string(argv[3]) + "/*.*;";
    core->Control(common, kCmdSource | kSource0, 0, const_cast<char*>(source.c_str()));
    const std::string stylesheet = argv[4];
    const int year = std::atoi(argv[5]);
    const double seconds = std::atof(argv[6]);
    Draw(core, common, stylesheet, year, 1, 0.5);  // fonts, files and caches warm
    for (int threads : {1, 2}) {
        const Outcome o = Draw(core, common, stylesheet, year, threads, seconds);
        if (o.graphs < 0) {
            std::fprintf(stderr, "a graph failed\n");
            return 1;
        }
        std::printf("%d\t%.2f\t%.2f\n", threads, o.graphs / o.seconds,
                    o.graphs > 0 ? o.processor / o.graphs * 1000 : 0.0);
    }
    return 0;
}
