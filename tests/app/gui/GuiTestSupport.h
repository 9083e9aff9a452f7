// The desktop program on a station home for tests, screenshots and
// measurements: the real application object, core, archive reader and render
// job behind the real main window; the services are scripted ones that
// report from threads of their own as a publishing service does.
#pragma once

#include <QPainter>
#include <QTest>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "AppTestSupport.h"
#include "ContextCommands.h"
#include "CoreInterface.h"
#include "DesktopProgram.h"
#include "GraphCommands.h"
#include "GraphTab.h"
#include "GuiText.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "RenderJob.h"

// A service that reports the way a publishing service does, from a thread
// of its own: started, then per-message codes given by the test.
class CScriptedService : public CPublishService {
  public:
    CScriptedService(int message, CServiceListener& listener, bool failStart,
                     bool holdStart = false)
        : m_message(message),
          m_listener(listener),
          m_failStart(failStart),
          m_holdStart(holdStart) {}
    ~CScriptedService() override { Stop(); }
    const char* GetName() const override { return "scripted service"; }
    int GetMessageNumber() const override { return m_message; }
    bool Start(int delaySeconds) override {
        ++starts;
        lastDelay = delaySeconds;
        if (m_failStart) {
            m_error = "cannot listen on port 80: permission denied";
            return false;
        }
        m_running = true;
        if (m_holdStart) {
            m_starting = true;  // until FinishStart
            return true;
        }
        // The HTTP server reports its thread (0), then its socket (1); the
        // others report started (1).
        if (m_message == kHttpServerMessage)
            Report(0);
        Report(1);
        return true;
    }
    void Stop() override {
        if (!m_running.exchange(false))
            return;
        Report(2);
    }
    bool IsRunning() const override { return m_running; }
    bool IsStarting() const override { return m_starting; }
    // Ends a start held by the test: the thread reports started.
    void FinishStart() {
        m_starting = false;
        Report(1);
    }
    std::string GetError() const override { return m_error; }
    // Sends a notification from another thread, as a service thread would.
    void Report(int code, int value = 0, const std::string& text = {}) {
        std::thread([this, code, value, text] {
            m_listener.OnServiceEvent(ServiceEvent{m_message, code, value, text});
        }).join();
    }
    void SetError(const std::string& error) { m_error = error; }

    std::atomic<int> starts{0};
    std::atomic<int> lastDelay{-1};

  private:
    int m_message;
    CServiceListener& m_listener;
    bool m_failStart;
    bool m_holdStart;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_starting{false};
    std::string m_error;
};

// The program on a station home: the application object started as the
// desktop program starts it, and its main window.
class Program {
  public:
    explicit Program(StationHome& station) : m_station(station), m_app(messages) {}
    ~Program() { Stop(); }

    bool Start() {
        CNimbuloApp::StartMode mode = TestStartMode();
        mode.presentTarget = &m_target;
        mode.onStep = onStep;
        if (!m_app.InitInstance(LineForHome(m_station.Home(), traceLevel), mode))
            return false;
        PrepareDesktopApplication();
        gui::SetStrings(&m_app.GetStrings());
        window = std::make_unique<CMainWindow>(m_app, m_target);
        if (!realServices)
            window->SetServiceFactory([this](int message, CServiceListener& listener) {
                std::unique_ptr<CPublishService> service;
                if (message == kNetworkUploadsMessage)
                    return service;  // not in this build
                auto scripted = std::make_unique<CScriptedService>(
                    message, listener, message == failingMessage, message == heldMessage);
                services[message] = scripted.get();
                service = std::move(scripted);
                return service;
            });
        // A test never waits on a message box: closing is confirmed.
        window->SetCloseConfirmation([] { return true; });
        window->SetStartSteps(onStep);
        window->Start();
        return true;
    }
    void Stop() {
        if (window)
            window->close();
        window.reset();
        gui::SetStrings(nullptr);
        m_app.ExitInstance();
    }
    CNimbuloApp& App() { return m_app; }
    std::string Setting(const std::string& section, const std::string& key) const {
        return CIniFile(m_station.Home() + "config.cfg").GetString(section, key, "<none>");
    }

    CRecordedMessages messages;
    std::unique_ptr<CMainWindow> window;
    std::map<int, CScriptedService*> services;
    int failingMessage = 0;
    // The scripted service of this message starts only at FinishStart.
    int heldMessage = 0;
    // Told the start's steps.
    std::function<void(int text)> onStep;
    bool realServices = false;  // the program's own services instead
    int traceLevel = 3;         // of the main log (10: every core call)

  private:
    StationHome& m_station;
    CNimbuloApp m_app;
    CMainPresentTarget m_target;
};

// Waits until the tab has finished `count` renderings in all.
inline bool WaitForRenders(CGraphTab* tab, int count) {
    return QTest::qWaitFor([&] { return tab->RenderCount() >= count; }, 60000);
}

inline bool WaitForIdle(CMainWindow& window) {
    QTest::qWait(20);
    return QTest::qWaitFor([&] { return !window.Job().IsBusy(); }, 60000);
}

// The PNG the core itself draws on a context of its own, cloned from the
// program's graphic context and set up by `setup` (period, stylesheet...).
inline QImage CorePicture(CNimbuloApp& app,
                          const std::function<void(CCoreInterface*, int context)>& setup) {
    CCoreInterface* core = app.GetCore();
    const int context = core->CloneContext(app.GetContextId(kContextGraphic), kContextGraphic);
    setup(core, context);
    core->Process(context, static_cast<int>(kGraphPng | kGraphImageBytes), 0);
    int32_t size = 0;
    core->GetResult(context, kGraphImageBytes, kSizeQuery, &size);
    std::vector<char> bytes(static_cast<size_t>(size));
    core->GetResult(context, kGraphImageBytes, 0, bytes.data());
    core->FreeContext(context);
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), size);
}

// The notifier's picture of today (`period`: kPeriodFirst or kPeriodLast of
// the day) with `station` as the station's name.
inline QImage CoreNotifierPicture(CNimbuloApp& app, const std::string& station, int period) {
    return CorePicture(app, [&](CCoreInterface* core, int context) {
        core->Control(context, kCmdStation, 0, const_cast<char*>(station.c_str()));
        core->Control(context, kCmdPeriod, kPeriodDay, nullptr);
        core->Control(context, kCmdPeriod, period, nullptr);
        const std::string stylesheet = app.GetOptions().defaultNotifier;
        core->Control(context, kGraphStylesheet, 0, const_cast<char*>(stylesheet.c_str()));
    });
}

// What the core itself draws for the same period on a context of its own,
// encoded as PNG, laid over white as the screen shows it.
inline QImage CoreRendering(CNimbuloApp& app, const std::vector<int>& periodCommands) {
    const QImage png = CorePicture(app, [&](CCoreInterface* core, int context) {
        for (int sub : periodCommands)
            core->Control(context, kCmdPeriod, sub, nullptr);
    });
    QImage screen(png.size(), QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    painter.drawImage(0, 0, png);
    return screen;
}

// Pixels that differ by more than rounding in any channel.
inline int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2)
                ++different;
        }
    }
    return different;
}
