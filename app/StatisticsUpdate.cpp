#include "StatisticsUpdate.h"

#include <atomic>
#include <cmath>

#include "ContextCommands.h"
#include "StatsCommands.h"
#include "TraceLog.h"

namespace {

constexpr int32_t kStepSeconds = 92 * 86400;

// The core calls a plain function: the log and the last tenth reported live
// here while one update runs (updates never overlap: the caller runs them one
// at a time).
std::atomic<CTraceLog*> g_progressLog{nullptr};
std::atomic<int> g_lastTenth{-1};

void ReportProgress(float percent) {
    const int tenth = static_cast<int>(std::floor(percent / 10.0f));
    if (tenth == g_lastTenth.exchange(tenth))
        return;
    TraceMessage(g_progressLog.load(), kTraceInformation, 1, "Statistics: %d %% done", tenth * 10);
}

}  // namespace

StatisticsUpdateResult RunStatisticsUpdate(CCoreInterface* core, int statsId, CTraceLog* log) {
    StatisticsUpdateResult result;
    g_progressLog = log;
    g_lastTenth = -1;
    auto run = [&](int command) {
        StatsProgressCallback callback =
            (command == kStatsUpdate || command == kStatsRebuild) ? ReportProgress : nullptr;
        core->Control(statsId, kCmdUserData, 0, reinterpret_cast<void*>(callback));
        try {
            core->Process(statsId, command, 0);
        } catch (...) {
            core->Control(statsId, kCmdUserData, 0, nullptr);
            throw;
        }
        core->Control(statsId, kCmdUserData, 0, nullptr);
    };
    try {
        try {
            run(kStatsLoad);
            result.loaded = true;
        } catch (const CCoreException& e) {
            TraceMessage(log, kTraceInformation, 1,
                         "Statistics database not loaded (%s): rebuilding it from the records",
                         e.GetMessage().c_str());
        }
        // A long run (a first start on years of archives, or months missed)
        // goes by steps of a season: between two steps the core serves the
        // web server, the exports and the window.
        int32_t step = kStepSeconds;
        core->Control(statsId, kStatsStep, 0, &step);
        int32_t remaining = 0;
        try {
            if (result.loaded) {
                run(kStatsUpdate);
            } else {
                result.rebuilt = true;
                run(kStatsRebuild);
            }
            core->Inquire(statsId, kStatsStep, 0, &remaining);
            while (remaining != 0) {
                run(kStatsUpdate);
                core->Inquire(statsId, kStatsStep, 0, &remaining);
            }
        } catch (...) {
            step = 0;
            core->Control(statsId, kStatsStep, 0, &step);
            throw;
        }
        step = 0;
        core->Control(statsId, kStatsStep, 0, &step);
        run(kStatsSave);
        result.ok = true;
    } catch (const CCoreException& e) {
        result.error = e.GetMessage();
        TraceMessage(log, kTraceError, 1, "Statistics update failed: %s", result.error.c_str());
    }
    g_progressLog = nullptr;
    return result;
}
