// The weather network uploads: a background service that sends the station's
// current conditions to AWEKAS, PréviMétéo, Weather Underground, PWS Weather
// and Windy (one HTTPS request each), to an MQTT broker (the record as JSON)
// and to ASMER (a text file over FTP) whenever a new record has arrived. One
// thread polls the core every 30 s, logs to "Logs/Websites-Exports.log" of
// the home and reports its state with notification 1124: 1 started, 2
// stopped, 3 stopped on an error.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "NetworkUploads.h"
#include "PublishService.h"
#include "TraceLog.h"

class CNimbuloApp;
class CCoreInterface;

class CWebsiteExports : public CPublishService {
  public:
    // Notification codes.
    static constexpr int kStarted = 1;
    static constexpr int kStopped = 2;
    static constexpr int kStoppedOnError = 3;

    CWebsiteExports(CNimbuloApp& app, CServiceListener& listener);
    // Stops the thread.
    ~CWebsiteExports() override;

    const char* GetName() const override { return "Weather network uploads"; }
    int GetMessageNumber() const override { return kNetworkUploadsMessage; }
    // Takes the settings, opens the log, makes the service's own context
    // and starts the thread. False (GetError says why) when the context
    // cannot be made or the thread cannot start.
    bool Start(int delaySeconds) override;
    // Asks the thread to stop and waits for it: a request in progress ends
    // within about a second.
    void Stop() override;
    bool IsRunning() const override { return m_running.load(); }
    std::string GetError() const override;

    // The service's log (identifier 3), for a log viewer.
    CTraceLog& GetLog() { return m_log; }

    // The time between rounds and the bounds of each request; before Start.
    // The defaults are 30 s and HttpGetLimits' own.
    void SetTiming(std::chrono::milliseconds roundInterval, const HttpGetLimits& limits);
    // The uploader of the ASMER file (the FTP client unless replaced);
    // before Start. Without one an enabled ASMER is reported in the log and
    // skipped.
    void SetAsmerUploader(std::unique_ptr<CAsmerUploader> uploader);
    // Rounds run since the start (for tests and a status display).
    int GetRoundCount() const { return m_rounds.load(); }

  private:
    void Run(int delaySeconds);
    // One round; throws CCoreException.
    void Round();
    // The reading of the networks from the service's context.
    NetworkReading ReadValues(uint32_t time, int condition);
    float RainTotal(int year, int month, int day);
    // Waits on the stop event; true when it is set.
    bool WaitForStop(std::chrono::milliseconds time);
    void Notify(int code, const std::string& text = "");
    void Log(const std::string& text);
    void SetError(const std::string& text);
    void FreeContext();

    CNimbuloApp& m_app;
    CServiceListener& m_listener;
    CCoreInterface* m_core = nullptr;
    CTraceLog m_log{3};
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_rounds{0};
    std::mutex m_stopLock;  // guards the stop event
    std::condition_variable m_stopEvent;
    bool m_stopSet = false;
    mutable std::mutex m_errorLock;  // guards m_error
    std::string m_error;

    // Set at Start, then used by the thread only.
    int m_context = -1;
    int m_statsContext = -1;
    bool m_rainInInches = false;
    NetworkSettings m_settings;
    NetworkSentTimes m_sent;  // the record each network last took
    float m_longitude = 0;    // the station's place, from LOCATION
    float m_latitude = 0;
    uint32_t m_windySent = 0;  // the record Windy last took
    std::chrono::milliseconds m_roundInterval{30000};
    HttpGetLimits m_limits;
    std::unique_ptr<CAsmerUploader> m_asmer;
};
