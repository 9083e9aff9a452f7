#include "HeadlessService.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "IniFile.h"
#include "StatisticsUpdate.h"

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void LogInformation(CNimbuloApp& app, const std::string& text) {
    TraceMessage(&app.GetMainLog(), kTraceInformation, 1, "%s", text.c_str());
}

}  // namespace

void CHeadlessService::BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool CHeadlessService::UpdateStatistics() {
    const StatisticsUpdateResult result = RunStatisticsUpdate(
        m_app.GetCore(), m_app.GetContextId(kContextStatistics), &m_app.GetMainLog());
    if (result.ok)
        LogInformation(m_app, result.rebuilt ? "Statistics rebuilt from the records and saved"
                                             : "Statistics updated and saved");
    return result.ok;
}

int CHeadlessService::Run() {
    CNBOptions& options = m_app.GetOptions();
    // Services set to start with the program.
    struct Wanted {
        bool on;
        const char* what;
    };
    const bool networks = options.awekas.enabled || options.previMeteo.enabled ||
                          options.wunderground.enabled || options.pwsWeather.enabled ||
                          options.asmer.enabled;
    for (const Wanted& wanted :
         {Wanted{options.exportsAtStartup != 0, "the FTP exports (FTP ExportsAtStartup)"},
          Wanted{options.realTimeAtStartup != 0, "the real-time export (FTP RealTimeAtStartup)"},
          Wanted{networks, "the weather network uploads (an Enabled network)"},
          Wanted{options.httpAtStartup != 0, "the HTTP server (HTTP AtStartup)"}}) {
        if (wanted.on)
            LogInformation(m_app, std::string("Not started: ") + wanted.what +
                                      " is not part of this build yet.");
    }

    const bool autoUpdate = options.statsAutoUpdate != 0;
    const int minutes = options.statsUpdateInterval > 0 ? options.statsUpdateInterval : 1;
    const auto interval = std::chrono::minutes(minutes);
    auto next = std::chrono::steady_clock::now();
    LogInformation(m_app,
                   "Running headless" + (autoUpdate ? ": statistics updated every " +
                                                          std::to_string(minutes) + " minute(s)"
                                                    : std::string(": statistics updates are off")));
    const sigset_t signals = StopSignals();
    for (;;) {
        if (autoUpdate && std::chrono::steady_clock::now() >= next) {
            UpdateStatistics();
            next = std::chrono::steady_clock::now() + interval;
        }
        const auto wait = autoUpdate ? next - std::chrono::steady_clock::now()
                                     : std::chrono::steady_clock::duration(std::chrono::hours(1));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timespec timeout{};
        timeout.tv_sec = ns > 0 ? static_cast<time_t>(ns / 1000000000) : 0;
        timeout.tv_nsec = ns > 0 ? static_cast<long>(ns % 1000000000) : 0;
        siginfo_t info{};
        const int signal = sigtimedwait(&signals, &info, &timeout);
        if (signal == SIGTERM || signal == SIGINT) {
            LogInformation(m_app, signal == SIGTERM ? "SIGTERM received: closing"
                                                    : "SIGINT received: closing");
            break;
        }
        if (signal == SIGHUP)
            LogInformation(m_app, "SIGHUP received: nothing to reload; still running");
    }
    Close();
    return 0;
}

// The close sequence of a program without windows. The settings are written
// without starting from an empty file: the window position and graph tabs a
// desktop program may have stored in the same file are not this program's to
// drop.
void CHeadlessService::Close() {
    CNBOptions& options = m_app.GetOptions();
    if (!options.WriteSettings(false)) {
        TraceMessage(&m_app.GetMainLog(), kTraceError, 1, "The settings could not be written to %s",
                     options.GetSettingsPath().c_str());
    } else {
        CIniFile(options.GetSettingsPath(), 0600)
            .WriteString("GENERAL", "MsnDisplay", options.msnDisplay ? "1" : "0");
    }
    LogInformation(m_app, "Closed");
}
