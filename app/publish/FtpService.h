// What the FTP exports and the real-time export share: one worker thread at
// the lowest priority, a stop event that ends every wait at once, the
// service's own log in the home's Logs folder, the notifications to the
// listener, and the FTP connection made from the `FTP` settings.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "FtpClient.h"
#include "PublishService.h"
#include "TraceLog.h"

class CNimbuloApp;
class CNBOptions;

// Codes of the notifications both services send.
constexpr int kFtpEventStarted = 1;
constexpr int kFtpEventStopped = 2;
constexpr int kFtpEventError = 3;
constexpr int kFtpEventTransferBegins = 4;

// A target that is a path on this computer rather than on the server: an
// absolute path, or a path with a drive letter ("C:\\Web\\graph.png").
bool IsLocalTarget(const std::string& target);

// The transfer options of the `FTP` settings (protocol, certificates); false
// with `error` set for a protocol this program does not know.
bool FtpOptionsFrom(const CNBOptions& options, FtpOptions* ftp, std::string* error);

class CFtpService : public CPublishService {
  public:
    // `logNumber` and `logName` ("FTP-Exports.log") name the service's log.
    CFtpService(CNimbuloApp& app, CServiceListener& listener, int logNumber, const char* logName);
    // Stops the thread.
    ~CFtpService() override;

    // Takes the settings, opens the log and starts the thread, whose work
    // begins after `delaySeconds` (a stop during the wait ends it).
    bool Start(int delaySeconds) override;
    // Asks the thread to end and waits for it.
    void Stop() override;
    bool IsRunning() const override { return m_running.load(); }
    // From Start until the thread reports that it started.
    bool IsStarting() const override { return m_starting.load(); }
    std::string GetError() const override;

    CTraceLog& GetLog() { return m_log; }

    // The waits before trying the server again after a failure that may
    // pass by itself (an outage): `first`, doubled after each further
    // failure up to `longest`. Tests shorten them; set before Start.
    void SetRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // True while the service waits for the server to come back.
    bool IsWaitingForServer() const { return m_outage.load(); }

  protected:
    // Called by Start on the caller's thread, before the thread runs: the
    // service copies what it needs from the settings.
    virtual void TakeSettings(const CNBOptions& options) = 0;
    // The work after the start delay, until a stop or an error; false after
    // an error whose text is in SetError.
    virtual bool Work() = 0;
    // Called when the thread ends, after the connection is closed.
    virtual void Finish() {}

    // One information line in the service's log.
    void Log(const std::string& text);
    // A notification with the service's number.
    void Post(int code, int value = 0, const std::string& text = std::string());
    void PostEvent(const ServiceEvent& event) { m_listener.OnServiceEvent(event); }
    void SetError(const std::string& text);
    std::string Error() const { return GetError(); }
    // Waits up to `milliseconds` for the stop event: true when it is set.
    bool WaitForStop(int milliseconds);
    bool StopRequested() const { return m_stop.load(); }
    // Connects when not connected, with the stored settings (passive unless
    // `ActiveMode`). False with the client's error text, logged.
    bool EnsureConnected();
    // Logs once that the server refuses renames, when it just did.
    void NoteRenameRefusal();
    // After a failed connect or transfer whose text is in SetError: true
    // when the failure may pass by itself (refused or lost connection,
    // time-out, a 4xx answer). The service then goes on and tries the server
    // again after the back-off delay; the outage is logged once, when it
    // begins. False for any other failure, which ends the thread.
    bool RetryLater();
    // False while the back-off delay of an outage runs.
    bool ServerDue() const;
    // Milliseconds until the server is due again (0 when it is).
    int MillisecondsToServer() const;
    // After a transfer that worked: ends an outage (logged once).
    void ServerAnswered();

    CNimbuloApp& m_app;
    CFTP m_ftp;

  private:
    void Thread();

    CServiceListener& m_listener;
    CTraceLog m_log;
    std::string m_logName;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;  // guards m_error and the stop event's wait
    std::condition_variable m_stopEvent;
    std::string m_error;
    int m_delaySeconds = 0;
    // The outage state: the next try and the wait after it.
    std::atomic<bool> m_outage{false};
    std::chrono::steady_clock::time_point m_retryAt{};
    std::chrono::milliseconds m_retryDelay{0};
    std::chrono::milliseconds m_firstRetry{10000};
    std::chrono::milliseconds m_longestRetry{300000};
    // Connection settings taken at Start.
    std::string m_server;
    std::string m_user;
    std::string m_password;
    int m_port = 21;
    bool m_passive = true;
};
