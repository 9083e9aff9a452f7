// The main window: the graph tabs, the two tool bars, the status bar with the
// transfer progress and the lamps, the notification-area icon, the notifier
// and the log viewer. It starts and stops the publishing services from its
// commands, turns their notifications into lamps, texts and messages, runs
// the statistics and status-line timers, and the close sequence that saves
// everything before the program ends.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "FirstRunWizard.h"
#include "GraphTab.h"
#include "PresentTarget.h"
#include "publish/PublishService.h"

class CLamp;
class CMenuCommands;
class CLogViewer;
class CNimbuloApp;
class CNotifier;
class CRenderJob;
class CServiceBridge;
class CTransferProgress;
class CTrayIcon;
class CWaitingDialog;
class CWeatherConditions;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;

// The main window's present target, given to the renderer at start: what is
// presented into it goes to the active tab's view.
class CMainPresentTarget : public CPresentTarget {
  public:
    void Present(const uint32_t* pixels, int width, int height, int stride, int x, int y) override;
    void SetTarget(std::shared_ptr<CPresentTarget> target);

  private:
    std::mutex m_lock;  // guards m_target
    std::shared_ptr<CPresentTarget> m_target;
};

class CMainWindow : public QMainWindow, public CTabHost {
    Q_OBJECT

  public:
    // Commands of the window, numbered as in the original menus.
    enum Command : int {
        kNewTab = 57600,
        kCloseTab = 57602,
        kPrint = 57608,
        kPrintPreview = 57609,
        kSave = 57603,  // saves the graph image, as 33115
        kAbout = 57664,
        kOptions = 32863,
        kSaveImage = 33115,
        kSaveImageAs = 33116,
        kMainToolBar = 32800,
        kPeriodToolBar = 32799,
        kStatusBar = 59393,
        kRestore = 33122,
        kHide = 33123,
        kStatusLine = 33127,
        kLogViewer = 33134,
        kRenameTab = 32793,
        kMoveTabRight = 32794,
        kMoveTabLeft = 32795,
        kQuit = 57665,
    };
    using ServiceFactory =
        std::function<std::unique_ptr<CPublishService>(int message, CServiceListener&)>;

    CMainWindow(CNimbuloApp& app, CMainPresentTarget& presentTarget);
    ~CMainWindow() override;

    // After the application object started: restores the tabs, starts the
    // services set to start with the program, places and shows the window.
    void Start();
    // The close sequence without the confirmation (a stop signal).
    void CloseNow();

    // The services are made by `factory` (tests give their own).
    void SetServiceFactory(ServiceFactory factory) { m_factory = std::move(factory); }
    // Answers the close confirmation; a message box unless set.
    void SetCloseConfirmation(std::function<bool()> confirm) { m_confirm = std::move(confirm); }
    // Chooses the printer of the print command; the print dialog unless set.
    void SetPrinterChooser(gui::PrinterChooser choose) { m_printerChooser = std::move(choose); }
    // Told the text number of each step of Start as it begins (405 to 409).
    void SetStartSteps(std::function<void(int text)> step) { m_startSteps = std::move(step); }
    CMenuCommands* MenuCommands() const { return m_menuCommands; }

    QAction* Action(int command) const;
    void RunCommand(int command);
    int TabCount() const;
    CGraphTab* Tab(int index) const;
    CGraphTab* ActiveTab() const;
    void ActivateTab(int index);
    CGraphTab* NewTab(const QString& title = QString());
    void CloseTab(int index);
    void MoveTab(int index, int offset);
    void RenameTab(int index, const QString& title);
    CPublishService* Service(int message) const;
    CLamp* Lamp(int id) const;
    CTransferProgress* Progress() const { return m_progress; }
    QString StatusText() const;
    CNotifier* Notifier() const { return m_notifier; }
    CLogViewer* LogViewer() const { return m_logViewer; }
    CWaitingDialog* WaitingDialog() const { return m_waiting; }
    CWeatherConditions* WeatherConditions() const { return m_weather; }
    bool StatusLineOn() const { return m_statusLineTimer != nullptr && IsStatusLineRunning(); }
    bool StatisticsTimerRunning() const;
    // The periodic jobs, paused and restarted by the options command.
    QTimer* StatisticsTimer() const { return m_statsTimer; }
    QTimer* StatusLineTimer() const { return m_statusLineTimer; }
    // The notifier's picture, rendered by the core then shown.
    void ShowNotifier();
    // The first-run wizard while it is open (null otherwise); its OK
    // applies the choices and opens the first graph tab.
    CFirstRunWizard* FirstRunWizard() const { return m_wizard; }
    void OpenFirstRunWizard();
    // The statistics timer's work: false when skipped (the program starts or
    // closes, or an update or a rendering runs: it is not queued).
    bool UpdateStatistics();

    // CTabHost
    CNimbuloApp& App() override { return m_app; }
    CRenderJob& Job() override { return *m_job; }
    bool IsActiveTab(const CGraphTab* tab) const override;
    bool IsStartingOrClosing() const override { return m_starting || m_closing; }
    void ShowError(const QString& text) override;

  signals:
    // A notification of a service was handled.
    void ServiceNotified(int message, int code);
    // The status line was written.
    void StatusLineWritten();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    void CreateTray();
    void RefreshServiceCommands();
    void ToggleService(int command);
    void OnServiceNotification(int message, int code, int value, const QString& text);
    void ServiceError(int message, const QString& error);
    void SwitchStatusLine(bool on);
    void WriteStatusLine();
    bool IsStatusLineRunning() const;
    void OnActiveTabChanged(int index);
    void UpdateTabActions();
    void RestoreTabs();
    void SaveTabs();
    void RestorePosition();
    void RunCloseSequence();
    void ShowTabMenu(const QPoint& position);
    void ShowAbout();
    void RunPeriodCommand(int command);
    void ApplyFirstRun();
    void ResetRasterizer();

    CNimbuloApp& m_app;
    CMainPresentTarget& m_presentTarget;
    std::unique_ptr<CRenderJob> m_job;
    CServiceBridge* m_bridge;
    ServiceFactory m_factory;
    std::function<bool()> m_confirm;
    gui::PrinterChooser m_printerChooser;
    std::function<void(int)> m_startSteps;
    CMenuCommands* m_menuCommands = nullptr;
    std::map<int, std::unique_ptr<CPublishService>> m_services;
    std::map<int, QAction*> m_actions;
    QStackedWidget* m_stack;
    QTabWidget* m_tabs;
    QToolBar* m_mainToolBar = nullptr;
    QToolBar* m_periodToolBar = nullptr;
    QMenu* m_trayMenu = nullptr;
    CTrayIcon* m_tray = nullptr;
    CNotifier* m_notifier;
    CLogViewer* m_logViewer;
    CWaitingDialog* m_waiting;
    CWeatherConditions* m_weather = nullptr;
    // Cleared by Qt when the wizard goes (it deletes itself on close, or
    // with the window).
    QPointer<CFirstRunWizard> m_wizard;
    QLabel* m_statusText;
    CTransferProgress* m_progress;
    std::map<int, CLamp*> m_lamps;
    QTimer* m_statsTimer;
    QTimer* m_statusLineTimer;
    int m_tabCounter = 0;
    bool m_starting = true;
    bool m_closing = false;
    bool m_closed = false;
    bool m_statsRunning = false;
};
