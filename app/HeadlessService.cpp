#include "HeadlessService.h"

#include <cerrno>
#include <ctime>

#include "IniFile.h"
#include "StatisticsUpdate.h"
#include "publish/StartupServices.h"

namespace {

// Sent to the loop's thread by a service thread that has news.
constexpr int kWakeSignal = SIGUSR1;

// Codes of the service notifications the loop acts on.
constexpr int kEventStarted = 1;
constexpr int kEventStopped = 2;
constexpr int kEventError = 3;

sigset_t LoopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, kWakeSignal);
    return set;
}

void LogInformation(CNimbuloApp& app, const std::string& text) {
    TraceMessage(&app.GetMainLog(), kTraceInformation, 1, "%s", text.c_str());
}

void LogError(CNimbuloApp& app, const std::string& text) {
    TraceMessage(&app.GetMainLog(), kTraceError, 1, "%s", text.c_str());
    app.GetMessages().Show(CUserMessages::kError, text);
}

}  // namespace

CHeadlessService::CHeadlessService(CNimbuloApp& app) : m_app(app), m_loopThread(pthread_self()) {}

CHeadlessService::~CHeadlessService() {
    for (auto& service : m_services)
        service->Stop();
}

void CHeadlessService::BlockStopSignals() {
    const sigset_t set = LoopSignals();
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

void CHeadlessService::OnServiceEvent(const ServiceEvent& event) {
    {
        std::lock_guard<std::mutex> guard(m_eventsLock);
        m_events.push_back(event);
    }
    pthread_kill(m_loopThread, kWakeSignal);
}

CPublishService* CHeadlessService::ServiceOf(int message) {
    for (auto& service : m_services)
        if (service->GetMessageNumber() == message)
            return service.get();
    return nullptr;
}

void CHeadlessService::StartServices() {
    m_services = MakeStartupServices(m_app, *this);
    for (auto& service : m_services) {
        if (service->Start(0)) {
            LogInformation(m_app, std::string(service->GetName()) + " started");
        } else {
            LogError(m_app,
                     std::string(service->GetName()) + " did not start: " + service->GetError());
        }
    }
}

// What the main window does with the services' notifications, for a program
// without one: errors are logged and shown on standard error; the FTP exports
// and the real-time export start again after an error when
// `ForceRestartOnError` is set (their start waits 60 s).
void CHeadlessService::HandleEvents() {
    std::deque<ServiceEvent> events;
    {
        std::lock_guard<std::mutex> guard(m_eventsLock);
        events.swap(m_events);
    }
    for (const ServiceEvent& event : events) {
        CPublishService* service = ServiceOf(event.message);
        const std::string name = service != nullptr ? service->GetName() : "A service";
        if (event.code == kEventStopped && event.message != kHttpServerMessage) {
            LogInformation(m_app, name + " stopped");
        } else if (event.code == kEventError) {
            const bool restart =
                m_app.GetOptions().forceRestartOnError != 0 &&
                (event.message == kFtpExportsMessage || event.message == kRealTimeMessage);
            const std::string error = service != nullptr ? service->GetError() : event.text;
            if (restart && service != nullptr) {
                LogInformation(m_app, name + " stopped on an error (" + error +
                                          "); starting again in 60 s (ForceRestartOnError)");
                service->Stop();
                if (!service->Start(60))
                    LogError(m_app, name + " did not start again: " + service->GetError());
            } else {
                LogError(m_app, name + " stopped on an error: " + error);
            }
        } else if (event.code == kEventStarted) {
            TraceMessage(&m_app.GetMainLog(), kTraceInformation, 2, "%s running", name.c_str());
        }
    }
}

int CHeadlessService::Run() {
    CNBOptions& options = m_app.GetOptions();
    m_loopThread = pthread_self();
    StartServices();

    const bool autoUpdate = options.statsAutoUpdate != 0;
    const int minutes = options.statsUpdateInterval > 0 ? options.statsUpdateInterval : 1;
    const auto interval = std::chrono::minutes(minutes);
    auto next = Clock::now();
    LogInformation(m_app,
                   "Running headless" + (autoUpdate ? ": statistics updated every " +
                                                          std::to_string(minutes) + " minute(s)"
                                                    : std::string(": statistics updates are off")));
    const sigset_t signals = LoopSignals();
    for (;;) {
        if (autoUpdate && Clock::now() >= next) {
            UpdateStatistics();
            next = Clock::now() + interval;
        }
        const auto wait = autoUpdate ? next - Clock::now() : Clock::duration(std::chrono::hours(1));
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
        HandleEvents();
    }
    Close();
    return 0;
}

// The close sequence of a program without windows: the settings, then the
// services stopped (each returns once its threads have ended). The settings
// are written without starting from an empty file: the window position and
// graph tabs a desktop program may have stored in the same file are not this
// program's to drop.
void CHeadlessService::Close() {
    CNBOptions& options = m_app.GetOptions();
    if (!options.WriteSettings(false)) {
        TraceMessage(&m_app.GetMainLog(), kTraceError, 1, "The settings could not be written to %s",
                     options.GetSettingsPath().c_str());
    } else {
        CIniFile(options.GetSettingsPath(), 0600)
            .WriteString("GENERAL", "MsnDisplay", options.msnDisplay ? "1" : "0");
    }
    for (auto& service : m_services) {
        if (service->IsRunning()) {
            service->Stop();
            LogInformation(m_app, std::string(service->GetName()) + " stopped");
        }
    }
    m_services.clear();
    HandleEvents();  // what the services said while stopping
    LogInformation(m_app, "Closed");
}
