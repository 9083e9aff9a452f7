#include "FtpService.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "NimbuloApp.h"

bool IsLocalTarget(const std::string& target) {
    if (!target.empty() && target[0] == '/')
        return true;
    if (target.size() >= 3 && std::isalpha(static_cast<unsigned char>(target[0])) &&
        target[1] == ':' && (target[2] == '\\' || target[2] == '/'))
        return true;
    return target.find(":\\") != std::string::npos;
}

bool FtpOptionsFrom(const CNBOptions& options, FtpOptions* ftp, std::string* error) {
    *ftp = FtpOptions();
    ftp->caFile = options.ftpCaFile;
    if (options.ftpProtocol.empty() || ParseFtpProtocol(options.ftpProtocol, &ftp->protocol))
        return true;
    *error = "Unknown protocol \"" + options.ftpProtocol +
             "\" in the FTP settings (Protocol): use ftp, or ftps for FTP over TLS.";
    return false;
}

CFtpService::CFtpService(CNimbuloApp& app, CServiceListener& listener, int logNumber,
                         const char* logName)
    : m_app(app), m_listener(listener), m_log(logNumber), m_logName(logName) {
    m_ftp.SetStopFlag(&m_stop);
}

CFtpService::~CFtpService() {
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string CFtpService::GetError() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_error;
}

void CFtpService::SetError(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_error = text;
}

void CFtpService::Log(const std::string& text) {
    TraceMessage(&m_log, kTraceInformation, 1, "%s", OneLogLine(text).c_str());
}

void CFtpService::SetRetryDelays(std::chrono::milliseconds first,
                                 std::chrono::milliseconds longest) {
    m_firstRetry = first;
    m_longestRetry = std::max(first, longest);
}

bool CFtpService::RetryLater() {
    if (StopRequested() || !m_ftp.IsTransientFailure())
        return false;
    if (m_ftp.IsConnected())
        m_ftp.Disconnect();
    if (!m_outage.load()) {
        m_retryDelay = m_firstRetry;
        Log("The server cannot be reached or refused for now: publishing goes on, trying again "
            "in " +
            std::to_string((m_retryDelay.count() + 999) / 1000) +
            " s and then less often (up to every " +
            std::to_string((m_longestRetry.count() + 999) / 1000) + " s) until it answers.");
        m_outage = true;
    } else {
        m_retryDelay = std::min(m_retryDelay * 2, m_longestRetry);
    }
    m_retryAt = std::chrono::steady_clock::now() + m_retryDelay;
    return true;
}

bool CFtpService::ServerDue() const {
    return !m_outage.load() || std::chrono::steady_clock::now() >= m_retryAt;
}

int CFtpService::MillisecondsToServer() const {
    if (ServerDue())
        return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_retryAt - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 1));
}

void CFtpService::ServerAnswered() {
    if (!m_outage.load())
        return;
    m_outage = false;
    SetError(std::string());
    Log("The server answers again: publishing goes on.");
}

void CFtpService::Post(int code, int value, const std::string& text) {
    ServiceEvent event;
    event.message = GetMessageNumber();
    event.code = code;
    event.value = value;
    event.text = text;
    m_listener.OnServiceEvent(event);
}

bool CFtpService::WaitForStop(int milliseconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_stopEvent.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                [this] { return m_stop.load(); });
}

bool CFtpService::Start(int delaySeconds) {
    if (m_running.load()) {
        SetError("The service is already running.");
        return false;
    }
    if (m_thread.joinable())
        m_thread.join();  // the previous run ended on its own
    const CNBOptions& options = m_app.GetOptions();
    m_server = options.ftpServer;
    m_user = options.ftpLogin;
    m_password = options.ftpPassword;
    m_port = options.ftpPort;
    m_passive = options.activeMode == 0;
    FtpOptions ftpOptions;
    std::string error;
    if (!FtpOptionsFrom(options, &ftpOptions, &error)) {
        SetError(error);
        return false;
    }
    m_ftp.SetOptions(ftpOptions);
    m_delaySeconds = delaySeconds > 0 ? delaySeconds : 0;
    m_stop = false;
    m_outage = false;
    SetError(std::string());

    m_log.Close();
    m_log.Open(1, m_app.GetPaths().InHome("Logs/" + m_logName));
    Log("Process is starting...");
    if (!m_passive && ftpOptions.protocol == FtpProtocol::kFtps)
        Log("FTP over TLS uses passive data connections (ActiveMode is for plain FTP).");
    TakeSettings(options);
    Log("Starting main thread...");
    m_running = true;
    m_starting = true;
    try {
        m_thread = std::thread(&CFtpService::Thread, this);
    } catch (const std::system_error&) {
        m_running = false;
        m_starting = false;
        SetError("Unable to start main thread.");
        Log(Error());
        return false;
    }
    return true;
}

void CFtpService::Stop() {
    if (m_running.load() && !m_stop.load())
        Log("Main thread is stopping...");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_stopEvent.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CFtpService::EnsureConnected() {
    if (m_ftp.IsConnected())
        return true;
    if (m_ftp.Connect(m_server, m_port, m_user, m_password, m_passive))
        return true;
    SetError(m_ftp.GetError());
    // While the server is away, the failed tries are not logged again.
    if (!StopRequested() && !m_outage.load()) {
        Log(m_ftp.GetError());
        if (!m_ftp.GetErrorDetail().empty())
            Log("(" + m_ftp.GetErrorDetail() + ")");
    }
    return false;
}

void CFtpService::NoteRenameRefusal() {
    if (m_ftp.TakeRenameRefused())
        Log("The server refuses to rename files: uploads go straight to their names until the "
            "next connection, so a reader may see a file while it is written.");
}

void CFtpService::Thread() {
    // The lowest priority for this thread only (a thread's nice value).
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
    m_starting = false;
    Post(kFtpEventStarted);
    Log("Main thread started.");
    bool ok = true;
    if (!WaitForStop(m_delaySeconds * 1000))
        ok = Work();
    m_ftp.Disconnect();
    Finish();
    Log("Main thread stopped.");
    Post(kFtpEventStopped);
    if (!ok) {
        SetError("Main thread stopped due to an error. " + Error());
        Log(Error());
        Post(kFtpEventError);
    }
    m_running = false;
}
