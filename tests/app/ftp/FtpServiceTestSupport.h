// What the FTP service tests share: a listener that records the services'
// notifications, and a running program (the real core and archive reader) on
// a synthetic station whose archives hold this month and the month before,
// with its `FTP` settings pointing at a test server.
#pragma once

#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "AppTestSupport.h"
#include "FtpTestServer.h"
#include "NimbuloApp.h"
#include "publish/PublishService.h"

class CRecordingListener : public CServiceListener {
  public:
    void OnServiceEvent(const ServiceEvent& event) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }
    int Count(int message, int code) const {
        std::lock_guard<std::mutex> guard(m_lock);
        int n = 0;
        for (const ServiceEvent& e : m_events)
            n += e.message == message && e.code == code;
        return n;
    }
    // Waits until (message, code) came `times` times; false after 60 s.
    bool WaitFor(int message, int code, int times = 1) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(60), [&] {
            int n = 0;
            for (const ServiceEvent& e : m_events)
                n += e.message == message && e.code == code;
            return n >= times;
        });
    }
    std::vector<ServiceEvent> Events() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    std::vector<std::string> Texts(int message, int code) const {
        std::vector<std::string> texts;
        for (const ServiceEvent& e : Events())
            if (e.message == message && e.code == code)
                texts.push_back(e.text);
        return texts;
    }

  private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<ServiceEvent> m_events;
};

// The running program on a station with records up to the end of this month.
class ServiceStation {
  public:
    // The `FTP` settings name `server` (none: a port nothing listens on).
    explicit ServiceStation(const FtpTestServer* server, const std::string& password = "")
        : ServiceStation(server != nullptr ? server->Port() : FreeLoopbackPort(),
                         server != nullptr ? server->User() : std::string("station"),
                         !password.empty()   ? password
                         : server != nullptr ? server->Password()
                                             : std::string("Pw-none-1")) {}
    // The `FTP` settings name 127.0.0.1:`port` with this account.
    ServiceStation(int port, const std::string& user, const std::string& password) {
        const time_t now = time(nullptr);
        struct tm today {};
        localtime_r(&now, &today);
        int year = today.tm_year + 1900;
        int month = today.tm_mon;  // the month before, 1-based
        if (month == 0) {
            month = 12;
            --year;
        }
        m_archives =
            nbsynth::GenerateMonths(nbsynth::StationOptions(), year, month, 2, m_home.Archives());
        m_password = password;
        m_home.WriteSettings("[FTP]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(port) +
                             "\r\nLogin=" + user +
                             "\r\nPassword=" + CNBOptions::ScramblePassword(password) + "\r\n");
        m_app = std::make_unique<CNimbuloApp>(m_messages);
        m_started = m_app->InitInstance(LineForHome(m_home.Home(), 1), TestStartMode());
    }
    ~ServiceStation() { m_app->ExitInstance(); }

    bool Started() const { return m_started; }
    std::string StartErrors() const { return m_messages.Errors(); }
    CNimbuloApp& App() { return *m_app; }
    CNBOptions& Options() { return m_app->GetOptions(); }
    const std::string& Password() const { return m_password; }
    std::string Home() const { return m_home.Home(); }
    std::string File(const std::string& name) const { return m_home.File(name); }
    std::string Log(const std::string& name) const { return ReadWholeFile(File("Logs/" + name)); }
    std::string Shipped(const std::string& name) const { return m_app->GetPaths().Find(name); }
    // The archive files of the station, oldest month first.
    const std::vector<std::string>& Archives() const { return m_archives; }

  private:
    StationHome m_home{1};
    CRecordedMessages m_messages;
    std::unique_ptr<CNimbuloApp> m_app;
    std::string m_password;
    std::vector<std::string> m_archives;
    bool m_started = false;
};

// Polls `condition` every 50 ms for up to 60 s.
template <typename Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}
