#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "FirstRunWizard.h"
#include "GraphCommands.h"
#include "GuiText.h"
#include "Icons.h"
#include "IniFile.h"
#include "LogChannels.h"
#include "LogViewer.h"
#include "MenuCommands.h"
#include "MessengerStatus.h"
#include "NimbuloApp.h"
#include "Notifier.h"
#include "PaneOptions.h"
#include "PaneView.h"
#include "RenderJob.h"
#include "ScreenFit.h"
#include "ServiceCommands.h"
#include "StatisticsUpdate.h"
#include "StatsCommands.h"
#include "StatusLamps.h"
#include "TabSettings.h"
#include "TrayIcon.h"
#include "WaitingDialog.h"
#include "options/OptionsSequence.h"
#include "publish/ServiceFactory.h"
#include "weather/NewVersionAdvisory.h"
#include "weather/PluginOptionsDialog.h"
#include "weather/WeatherConditions.h"
#include "statistics/StatisticsBrowser.h"

namespace {

// Codes of the service notifications.
constexpr int kStarted = 1;
constexpr int kStopped = 2;
constexpr int kError = 3;
constexpr int kFileStart = 4;
constexpr int kFileProgress = 5;
constexpr int kFileDone = 6;
// A service's rendering lost the rasterizer's device.
constexpr int kRasterizerLost = 1534;

// Lamps, numbered as their controls.
constexpr int kLampHttpRunning = 1001;
constexpr int kLampHttpRequest = 1002;
constexpr int kLampRealTime = 1003;

// The notifier's times, in milliseconds.
constexpr int kNotifierAppear = 500;
constexpr int kNotifierStay = 10000;
constexpr int kNotifierDisappear = 500;

constexpr int kStatusLinePeriodMs = 60000;

// Main tool bar button of the FTP exports: its icon follows the state.
QIcon ExportsIcon(bool running) {
    return gui::ThemeIcon(running ? QStringLiteral("media-playback-stop")
                                  : QStringLiteral("media-playback-start"));
}

}  // namespace

void CMainPresentTarget::Present(const uint32_t* pixels, int width, int height, int stride, int x,
                                 int y) {
    std::shared_ptr<CPresentTarget> target;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        target = m_target;
    }
    if (target)
        target->Present(pixels, width, height, stride, x, y);
}

void CMainPresentTarget::SetTarget(std::shared_ptr<CPresentTarget> target) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_target = std::move(target);
}

CMainWindow::CMainWindow(CNimbuloApp& app, CMainPresentTarget& presentTarget)
    : m_app(app),
      m_presentTarget(presentTarget),
      m_job(std::make_unique<CRenderJob>(app.GetCore())) {
    setWindowTitle(QStringLiteral("Nimbulo"));
    setWindowIcon(gui::AppIcon());
    m_bridge = new CServiceBridge(this);
    connect(m_bridge, &CServiceBridge::Notification, this, &CMainWindow::OnServiceNotification);
    m_factory = [this](int message, CServiceListener& listener) {
        return MakePublishService(m_app, message, listener);
    };

    // The document area: the tabs, or an invitation to open one.
    m_stack = new QStackedWidget(this);
    auto* empty = new QWidget(m_stack);
    auto* emptyLayout = new QVBoxLayout(empty);
    auto* emptyText = new QLabel(gui::Text(6001, "No graph is open."), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    auto* emptyButton = new QPushButton(gui::ThemeIcon(QStringLiteral("document-new")),
                                        gui::Caption(kNewTab, "New Tab"), empty);
    connect(emptyButton, &QPushButton::clicked, this, [this] { RunCommand(kNewTab); });
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptyText);
    emptyLayout->addWidget(emptyButton, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_tabs = new QTabWidget(m_stack);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tabs->tabBar()->setExpanding(false);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &CMainWindow::CloseTab);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CMainWindow::OnActiveTabChanged);
    connect(m_tabs->tabBar(), &QTabBar::customContextMenuRequested, this,
            &CMainWindow::ShowTabMenu);
    m_stack->addWidget(empty);
    m_stack->addWidget(m_tabs);
    setCentralWidget(m_stack);

    m_menuCommands = new CMenuCommands(
        m_app, [this](const QString& title) { return NewTab(title); }, this);
    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();
    m_notifier = new CNotifier(this);
    m_logViewer = new CLogViewer(this);
    m_waiting = new CWaitingDialog(*m_job, this);
    connect(m_job.get(), &CRenderJob::BusyChanged, m_waiting, &CWaitingDialog::OnBusyChanged);
    // The rasterizer lost its device while drawing: reset it.
    connect(m_job.get(), &CRenderJob::DeviceLost, this, &CMainWindow::ResetRasterizer);
    CreateTray();
    OfferPluginOptionsForm(this);

    // The program's own logs in the viewer.
    CLogChannels::Get().Register(0, &m_app.GetMainLog());
    for (int slot = 0; slot < 3; ++slot)
        CLogChannels::Get().Register(5 + slot, &m_app.GetPluginLog(slot));

    m_statsTimer = new QTimer(this);
    connect(m_statsTimer, &QTimer::timeout, this, [this] { UpdateStatistics(); });
    const CNBOptions& o = m_app.GetOptions();
    if (o.statsAutoUpdate)
        m_statsTimer->start((o.statsUpdateInterval > 0 ? o.statsUpdateInterval : 1) * 60000);
    m_statusLineTimer = new QTimer(this);
    connect(m_statusLineTimer, &QTimer::timeout, this, &CMainWindow::WriteStatusLine);
    gui::ResizeToFit(this, QSize(1180, 760));
    UpdateTabActions();
}

CMainWindow::~CMainWindow() {
    WithdrawPluginOptionsForm();
    RunCloseSequence();
    CLogChannels::Get().Unregister(0, &m_app.GetMainLog());
    for (int slot = 0; slot < 3; ++slot)
        CLogChannels::Get().Unregister(5 + slot, &m_app.GetPluginLog(slot));
}

// ---------------------------------------------------------------- commands

void CMainWindow::CreateActions() {
    struct Entry {
        int command;
        const char* icon;
        const char* text;
        QKeySequence keys;
    };
    const Entry entries[] = {
        {kNewTab, "document-new", "New Tab\nOpen a new graph tab with the default stylesheet",
         QKeySequence(Qt::CTRL | Qt::Key_T)},
        {kCloseTab, "window-close", "Close Tab\nClose the graph tab", QKeySequence::Close},
        {kSaveImage, "document-save", "Save Graph Image\nSave the graph as an image",
         QKeySequence::Save},
        {kSaveImageAs, "document-save-as",
         "Save Graph Image As…\nSave the graph as a JPEG, BMP or PNG file", QKeySequence::SaveAs},
        {kPrint, "document-print", "Print…\nPrint the graph", QKeySequence::Print},
        {kPrintPreview, "document-print-preview", "Print Preview…\nPreview the printed graph", {}},
        {kHide,
         "go-down",
         "Hide to Notification Area\nKeep Nimbulo running without its window",
         {}},
        {kQuit, "application-exit", "Quit\nClose Nimbulo", QKeySequence::Quit},
        {kMainToolBar, nullptr, "Main Tool Bar\nShow or hide the main tool bar", {}},
        {kPeriodToolBar, nullptr, "Period Tool Bar\nShow or hide the period tool bar", {}},
        {kStatusBar, nullptr, "Status Bar\nShow or hide the status bar", {}},
        {kLogViewer, "utilities-terminal", "Log Viewer\nShow the program's logs",
         QKeySequence(Qt::CTRL | Qt::Key_L)},
        {kStatusLine,
         nullptr,
         "Status Line File\nWrite the current weather to StatusLine.txt every minute",
         {}},
        {kRestore, "view-restore", "Show Nimbulo\nShow the main window", {}},
        {kRenameTab, "document-properties", "Rename Tab…\nGive the graph tab another title",
         QKeySequence(Qt::Key_F2)},
        {kMoveTabLeft, "go-previous", "Move Tab Left\nMove the tab one place to the left", {}},
        {kMoveTabRight, "go-next", "Move Tab Right\nMove the tab one place to the right", {}},
        {33004, "appointment-soon", "Last 12 Hours\nShow the last 12 hours", {}},
        {33005, "document-open-recent", "Last 24 Hours\nShow the last 24 hours", {}},
        {33000, "go-first", "First Period\nShow the first period of the records",
         QKeySequence(Qt::ALT | Qt::Key_Home)},
        {33001, "go-previous", "Previous Period\nShow the period before",
         QKeySequence(Qt::ALT | Qt::Key_Left)},
        {33002, "go-next", "Next Period\nShow the period after",
         QKeySequence(Qt::ALT | Qt::Key_Right)},
        {33003, "go-last", "Last Period\nShow the last period of the records",
         QKeySequence(Qt::ALT | Qt::Key_End)},
        {kAbout, "help-about", "About Nimbulo\nThe program's version", {}},
        {kOptions, "preferences-system", "Op&tions…\nEdit the settings of Nimbulo", {}},
        {32837, "x-office-spreadsheet",
         "Statistics…\nBrowse the statistics of every day, month and year, and update them",
         {}},
    };
    for (const Entry& e : entries) {
        auto* action = new QAction(gui::Caption(e.command, e.text), this);
        action->setToolTip(gui::Tip(e.command, e.text));
        action->setStatusTip(gui::Tip(e.command, e.text));
        if (e.icon != nullptr)
            action->setIcon(gui::ThemeIcon(QString::fromLatin1(e.icon)));
        if (!e.keys.isEmpty())
            action->setShortcut(e.keys);
        const int command = e.command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        m_actions[command] = action;
    }
    // Ctrl+, everywhere: Qt's standard key for the settings is empty outside
    // the desktops that define one; theirs is kept beside it.
    QList<QKeySequence> optionsKeys{QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Preferences))
        if (!optionsKeys.contains(keys))
            optionsKeys.append(keys);
    m_actions[kOptions]->setShortcuts(optionsKeys);
    // Ctrl+PgDown and Ctrl+PgUp step through the tabs, round, as elsewhere
    // on the desktop.
    for (const auto& [key, step] :
         {std::pair{Qt::Key_PageDown, 1}, std::pair{Qt::Key_PageUp, -1}}) {
        auto* shortcut = new QAction(this);
        shortcut->setShortcut(QKeySequence(Qt::CTRL | key));
        addAction(shortcut);
        connect(shortcut, &QAction::triggered, this, [this, step = step] {
            const int count = m_tabs->count();
            if (count > 1)
                m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
        });
    }
    for (int command : {kMainToolBar, kPeriodToolBar, kStatusBar, kStatusLine}) {
        m_actions[command]->setCheckable(true);
        m_actions[command]->setChecked(command != kStatusLine);
    }
    for (const ServiceCommand* s = ServiceCommandsBegin(); s != ServiceCommandsEnd(); ++s) {
        auto* action = new QAction(gui::Text(s->startText, s->startFallback), this);
        const int command = s->command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        m_actions[command] = action;
    }
    for (const auto& [command, action] : m_menuCommands->Actions())
        m_actions[command] = action;
    m_actions[kSave] = m_actions[kSaveImage];
    m_actions[32806]->setIcon(ExportsIcon(false));
    m_actions[32809]->setIcon(gui::ThemeIcon(QStringLiteral("network-server")));
    m_actions[32808]->setIcon(gui::ThemeIcon(QStringLiteral("network-transmit")));
    m_actions[32807]->setIcon(gui::ThemeIcon(QStringLiteral("network-transmit-receive")));
}

void CMainWindow::CreateMenus() {
    QMenu* file = menuBar()->addMenu(gui::Text(6002, "&File"));
    file->addActions({m_actions[kNewTab], m_actions[CMenuCommands::kOpen], m_actions[kCloseTab]});
    file->addSeparator();
    file->addActions({m_actions[kSaveImage], m_actions[kSaveImageAs]});
    file->addSeparator();
    file->addActions({m_actions[kPrint], m_actions[kPrintPreview]});
    file->addSeparator();
    file->addAction(m_actions[kOptions]);
    file->addSeparator();
    file->addActions({m_actions[kHide], m_actions[kQuit]});

    QMenu* view = menuBar()->addMenu(gui::Text(6003, "&View"));
    view->addActions({m_actions[kMainToolBar], m_actions[kPeriodToolBar], m_actions[kStatusBar]});
    view->addSeparator();
    view->addAction(m_actions[kLogViewer]);
    view->addAction(m_actions[32837]);
    QAction* notifier = view->addAction(gui::ThemeIcon(QStringLiteral("dialog-information")),
                                        gui::Text(6004, "Show Notifier"));
    connect(notifier, &QAction::triggered, this, &CMainWindow::ShowNotifier);

    QMenu* graph = menuBar()->addMenu(gui::Text(6005, "&Graph"));
    graph->addActions({m_actions[33000], m_actions[33001], m_actions[33002], m_actions[33003]});
    graph->addSeparator();
    graph->addActions({m_actions[33004], m_actions[33005]});
    graph->addSeparator();
    graph->addActions({m_actions[kRenameTab], m_actions[kMoveTabLeft], m_actions[kMoveTabRight]});

    QMenu* services = menuBar()->addMenu(gui::Text(6006, "&Services"));
    for (const ServiceCommand* s = ServiceCommandsBegin(); s != ServiceCommandsEnd(); ++s)
        services->addAction(m_actions[s->command]);
    services->addSeparator();
    services->addAction(m_actions[kStatusLine]);
    connect(services, &QMenu::aboutToShow, this, &CMainWindow::RefreshServiceCommands);

    m_weather = new CWeatherConditions(m_app, *m_job, this);
    menuBar()->addMenu(m_weather->Menu());
    m_actions.insert(m_weather->Actions().begin(), m_weather->Actions().end());
    connect(m_weather, &CWeatherConditions::Applied, this, [this] {
        if (CGraphTab* tab = ActiveTab())
            tab->Render(false);
    });

    QMenu* tools = menuBar()->addMenu(gui::Text(6405, "&Tools"));
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    m_menuCommands->AddToolItems(tools);

    QMenu* help = menuBar()->addMenu(gui::Text(6007, "&Help"));
    help->addAction(m_actions[kAbout]);
    m_menuCommands->AddHelpItems(help, m_actions[kAbout]);
}

void CMainWindow::CreateToolBars() {
    m_mainToolBar = addToolBar(gui::Caption(kMainToolBar, "Main Tool Bar"));
    m_mainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    m_mainToolBar->setIconSize(QSize(24, 24));
    m_mainToolBar->addAction(m_actions[kNewTab]);
    m_mainToolBar->addAction(m_actions[CMenuCommands::kOpen]);
    m_mainToolBar->addAction(m_actions[kSave]);
    m_mainToolBar->addAction(m_actions[kSaveImageAs]);
    m_mainToolBar->addAction(m_actions[kPrint]);
    m_mainToolBar->addSeparator();
    m_mainToolBar->addAction(m_actions[32837]);
    m_mainToolBar->addSeparator();
    m_mainToolBar->addAction(m_actions[32806]);
    m_mainToolBar->addSeparator();
    m_mainToolBar->addAction(m_actions[kLogViewer]);
    m_mainToolBar->addAction(m_actions[kOptions]);
    m_mainToolBar->addAction(m_actions[kAbout]);

    m_periodToolBar = addToolBar(gui::Caption(kPeriodToolBar, "Period Tool Bar"));
    m_periodToolBar->setObjectName(QStringLiteral("PeriodToolBar"));
    m_periodToolBar->setIconSize(QSize(24, 24));
    m_periodToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int command : {33004, 33005, 33000, 33001, 33002, 33003})
        m_periodToolBar->addAction(m_actions[command]);
    // The two spans say what they are beside their clocks.
    m_actions[33004]->setIconText(gui::Text(6043, "12 h"));
    m_actions[33005]->setIconText(gui::Text(6044, "24 h"));
    for (int command : {33004, 33005}) {
        if (auto* button =
                qobject_cast<QToolButton*>(m_periodToolBar->widgetForAction(m_actions[command])))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    connect(m_mainToolBar, &QToolBar::visibilityChanged, m_actions[kMainToolBar],
            &QAction::setChecked);
    connect(m_periodToolBar, &QToolBar::visibilityChanged, m_actions[kPeriodToolBar],
            &QAction::setChecked);
}

void CMainWindow::CreateStatusBar() {
    m_statusText = new QLabel(this);
    m_progress = new CTransferProgress(this);
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->addPermanentWidget(m_progress);
    m_lamps[kLampHttpRunning] =
        new CLamp(QColor(0x33, 0xd1, 0x7a), gui::Text(6008, "HTTP server running"), this);
    m_lamps[kLampRealTime] =
        new CLamp(QColor(0xf6, 0xd3, 0x2d), gui::Text(6009, "Real-time export sending"), this);
    m_lamps[kLampHttpRequest] =
        new CLamp(QColor(0x35, 0x84, 0xe4), gui::Text(6027, "HTTP request being served"), this);
    for (int id : {kLampHttpRunning, kLampRealTime, kLampHttpRequest})
        statusBar()->addPermanentWidget(m_lamps[id]);
}

void CMainWindow::CreateTray() {
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(m_actions[kRestore]);
    m_trayMenu->addAction(m_actions[kHide]);
    m_trayMenu->addSeparator();
    for (const ServiceCommand* s = ServiceCommandsBegin(); s != ServiceCommandsEnd(); ++s)
        m_trayMenu->addAction(m_actions[s->command]);
    m_trayMenu->addAction(m_actions[kStatusLine]);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_actions[kLogViewer]);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_actions[kQuit]);
    connect(m_trayMenu, &QMenu::aboutToShow, this, &CMainWindow::RefreshServiceCommands);
    m_tray = new CTrayIcon(m_trayMenu, this);
    connect(m_tray, &CTrayIcon::NotifierRequested, this, &CMainWindow::ShowNotifier);
    if (CTrayIcon::Available())
        m_tray->show();
}

QAction* CMainWindow::Action(int command) const {
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainWindow::RunCommand(int command) {
    if (ServiceCommandOf(command) != nullptr) {
        ToggleService(command);
        return;
    }
    if (m_menuCommands->Run(command))
        return;
    if (weather::CodeOfCommand(command) >= 0) {
        m_weather->Run(command);
        return;
    }
    CGraphTab* tab = ActiveTab();
    switch (command) {
        case kNewTab: NewTab(); break;
        case kCloseTab:
            if (tab != nullptr)
                CloseTab(m_tabs->currentIndex());
            break;
        case kSave:
        case kSaveImage:
        case kSaveImageAs:
            if (tab != nullptr)
                tab->SaveImage(command == kSaveImageAs);
            break;
        case kPrint:
        case kPrintPreview:
            if (tab != nullptr)
                tab->Print(command == kPrintPreview, m_printerChooser);
            break;
        case kMainToolBar: m_mainToolBar->setVisible(!m_mainToolBar->isVisible()); break;
        case kPeriodToolBar: m_periodToolBar->setVisible(!m_periodToolBar->isVisible()); break;
        case kStatusBar:
            statusBar()->setVisible(!statusBar()->isVisible());
            m_actions[kStatusBar]->setChecked(statusBar()->isVisible());
            break;
        case kLogViewer:
            m_logViewer->show();
            m_logViewer->raise();
            break;
        case kStatusLine: SwitchStatusLine(!IsStatusLineRunning()); break;
        case kRestore:
            showNormal();
            raise();
            activateWindow();
            break;
        case kHide:
            if (m_tray != nullptr && m_tray->isVisible())
                hide();
            else
                showMinimized();
            break;
        case kRenameTab:
            if (tab != nullptr) {
                QInputDialog dialog(this);
                dialog.setWindowTitle(gui::Title(kRenameTab, "Rename Tab"));
                dialog.setLabelText(gui::Text(6028, "Title:"));
                dialog.setTextValue(tab->Title());
                // Wide enough for its title and a long tab name (the dialog's
                // layout sets its least size from the text field's).
                if (auto* edit = dialog.findChild<QLineEdit*>())
                    edit->setMinimumWidth(
                        std::max(320, fontMetrics().horizontalAdvance(dialog.windowTitle()) + 160));
                const int index = m_tabs->currentIndex();
                if (dialog.exec() == QDialog::Accepted && !dialog.textValue().trimmed().isEmpty())
                    RenameTab(index, dialog.textValue().trimmed());
            }
            break;
        case kMoveTabLeft: MoveTab(m_tabs->currentIndex(), -1); break;
        case kMoveTabRight: MoveTab(m_tabs->currentIndex(), 1); break;
        case kAbout: ShowAbout(); break;
        case kOptions: COptionsSequence::Run(*this); break;
        case 32837: CStatisticsBrowser::Run(m_app, *m_job, this); break;
        case kQuit: close(); break;
        case 33000:
        case 33001:
        case 33002:
        case 33003:
        case 33004:
        case 33005: RunPeriodCommand(command); break;
        default: break;
    }
}

// The main window's period commands act on the active tab's pane.
void CMainWindow::RunPeriodCommand(int command) {
    static const std::map<int, int> kPaneCommands = {
        {33000, kPaneFirst}, {33001, kPanePrevious},    {33002, kPaneNext},
        {33003, kPaneLast},  {33004, kPaneLast12Hours}, {33005, kPaneLast24Hours}};
    if (CGraphTab* tab = ActiveTab())
        tab->RunPaneCommand(kPaneCommands.at(command));
}

void CMainWindow::ShowAbout() {
    QMessageBox box(this);
    box.setWindowTitle(gui::Title(kAbout, "About Nimbulo"));
    box.setIconPixmap(gui::AppIcon().pixmap(64, 64));
    box.setText(
        QStringLiteral("<b>Nimbulo Version %1</b>").arg(QString::fromLatin1(kProgramVersion)));
    box.setInformativeText(gui::Text(6029, "Weather station graphs, statistics and publishing."));
    box.exec();
}

void CMainWindow::ShowError(const QString& text) {
    m_app.GetMessages().Show(CUserMessages::kError, text.toStdString());
}

// ---------------------------------------------------------------- tabs

int CMainWindow::TabCount() const {
    return m_tabs->count();
}

CGraphTab* CMainWindow::Tab(int index) const {
    return qobject_cast<CGraphTab*>(m_tabs->widget(index));
}

CGraphTab* CMainWindow::ActiveTab() const {
    return qobject_cast<CGraphTab*>(m_tabs->currentWidget());
}

bool CMainWindow::IsActiveTab(const CGraphTab* tab) const {
    return tab != nullptr && tab == ActiveTab();
}

void CMainWindow::ActivateTab(int index) {
    m_tabs->setCurrentIndex(index);
}

CGraphTab* CMainWindow::NewTab(const QString& title) {
    ++m_tabCounter;
    auto* tab = new CGraphTab(
        *this, title.isEmpty() ? QStringLiteral("Graphic %1").arg(m_tabCounter) : title, m_tabs);
    connect(tab, &CGraphTab::TitleChanged, this, [this](CGraphTab* changed) {
        const int index = m_tabs->indexOf(changed);
        if (index >= 0)
            m_tabs->setTabText(index, changed->Title());
    });
    const int index =
        m_tabs->addTab(tab, gui::ThemeIcon(QStringLiteral("x-office-presentation")), tab->Title());
    m_stack->setCurrentWidget(m_tabs);
    m_tabs->setCurrentIndex(index);
    UpdateTabActions();
    return tab;
}

void CMainWindow::CloseTab(int index) {
    CGraphTab* tab = Tab(index);
    if (tab == nullptr)
        return;
    m_tabs->removeTab(index);
    delete tab;
    if (m_tabs->count() == 0) {
        m_stack->setCurrentIndex(0);
        m_presentTarget.SetTarget(nullptr);
    }
    UpdateTabActions();
    if (!m_closing)
        SaveTabs();
}

void CMainWindow::MoveTab(int index, int offset) {
    const int to = index + offset;
    if (index < 0 || to < 0 || to >= m_tabs->count())
        return;
    m_tabs->tabBar()->moveTab(index, to);
}

void CMainWindow::RenameTab(int index, const QString& title) {
    if (CGraphTab* tab = Tab(index))
        tab->SetTitle(title);
}

void CMainWindow::ShowTabMenu(const QPoint& position) {
    const int index = m_tabs->tabBar()->tabAt(position);
    if (index < 0)
        return;
    m_tabs->setCurrentIndex(index);
    QMenu menu(this);
    menu.addActions({m_actions[kRenameTab], m_actions[kMoveTabLeft], m_actions[kMoveTabRight]});
    menu.addSeparator();
    menu.addAction(m_actions[kCloseTab]);
    menu.exec(m_tabs->tabBar()->mapToGlobal(position));
}

void CMainWindow::UpdateTabActions() {
    const bool any = m_tabs->count() > 0;
    for (int command : {int(kCloseTab), int(kSaveImage), int(kSaveImageAs), int(kPrint),
                        int(kPrintPreview), int(kRenameTab), int(kMoveTabLeft), int(kMoveTabRight),
                        33000, 33001, 33002, 33003, 33004, 33005})
        m_actions[command]->setEnabled(any);
}

// A tab becomes active: presenting goes to its view, and (unless the program
// starts or closes) it draws with its update type.
void CMainWindow::OnActiveTabChanged(int index) {
    CGraphTab* tab = Tab(index);
    if (tab == nullptr)
        return;
    m_presentTarget.SetTarget(tab->View()->Buffer());
    if (!IsStartingOrClosing())
        tab->Render(true);
}

void CMainWindow::RestoreTabs() {
    const CNBOptions& o = m_app.GetOptions();
    const CIniFile ini(o.GetSettingsPath(), 0600);
    const std::vector<TabRecord> records = ReadTabRecords(ini, o.GetFolders().stylesheets);
    int active = 0;
    for (size_t n = 0; n < records.size(); ++n) {
        const TabRecord& record = records[n];
        CGraphTab* tab = NewTab(QString::fromStdString(record.title));
        if (record.active)
            active = static_cast<int>(n);
        if (!record.stylesheet.empty())
            tab->SetStylesheet(QString::fromStdString(record.stylesheet));
        tab->SetPaneVisible(record.paneVisible != 0);
        tab->SetUpdateType(record.updateType);
        if (record.autoUpdate != 0)
            tab->SetAutoUpdate(true);
    }
    if (!records.empty())
        m_tabs->setCurrentIndex(active);
}

void CMainWindow::SaveTabs() {
    std::vector<TabRecord> records;
    for (int i = 0; i < m_tabs->count(); ++i) {
        const CGraphTab* tab = Tab(i);
        TabRecord record;
        record.title = tab->Title().toStdString();
        record.active = i == m_tabs->currentIndex();
        record.stylesheet = tab->StylesheetPath().toStdString();
        record.paneVisible = tab->PaneVisible() ? 1 : 0;
        record.autoUpdate = tab->AutoUpdate() ? 1 : 0;
        record.updateType = tab->UpdateType();
        records.push_back(record);
    }
    WriteTabRecords(CIniFile(m_app.GetOptions().GetSettingsPath(), 0600), records);
}

// ---------------------------------------------------------------- start

void CMainWindow::Start() {
    m_starting = true;
    const CNBOptions& o = m_app.GetOptions();
    const auto step = [this](int text) {
        if (m_startSteps)
            m_startSteps(text);
    };
    step(405);
    RestoreTabs();
    // The services set to start with the program, through their commands.
    if (o.exportsAtStartup) {
        step(406);
        ToggleService(32806);
    }
    if (o.realTimeAtStartup) {
        step(406);
        ToggleService(32807);
    }
    // Every network the uploads serve, as the program without windows does.
    if (o.awekas.enabled || o.previMeteo.enabled || o.wunderground.enabled ||
        o.pwsWeather.enabled || o.asmer.enabled || o.windy.enabled || o.mqtt.enabled) {
        step(406);
        ToggleService(32808);
    }
    if (o.httpAtStartup) {
        step(407);
        ToggleService(32809);
    }
    if (o.msnDisplay) {
        step(408);
        SwitchStatusLine(true);
    }
    step(409);
    RestorePosition();
    const QString toolBars = QString::fromStdString(
        CIniFile(o.GetSettingsPath(), 0600).GetString("TOOLBAR", "State", ""));
    if (!toolBars.isEmpty())
        restoreState(QByteArray::fromBase64(toolBars.toLatin1()));
    show();
    if (o.minimize && m_tray != nullptr && m_tray->isVisible())
        hide();
    m_starting = false;
    if (CGraphTab* tab = ActiveTab())
        tab->Render(true);
    if (m_app.IsFirstRun())
        OpenFirstRunWizard();
    ShowNewVersionAdvisory(m_app, this);
}

void CMainWindow::OpenFirstRunWizard() {
    const AppPaths& paths = m_app.GetPaths();
    const QStringList plugins =
        CFirstRunWizard::FindPlugins({QString::fromStdString(m_app.GetPluginsFolder()),
                                      QString::fromStdString(paths.shipped + "Plugins/")});
    const QStringList stylesheets = CFirstRunWizard::FindStylesheets(
        QString::fromStdString(m_app.GetOptions().GetFolders().stylesheets));
    m_wizard = new CFirstRunWizard(plugins, stylesheets, this);
    m_wizard->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_wizard, &QWizard::accepted, this, &CMainWindow::ApplyFirstRun);
    m_wizard->open();
}

// The wizard's choices become the first plugin, its source and the default
// stylesheet, in the settings file and in the core; then the first graph
// tab opens. A cancelled wizard changes nothing.
void CMainWindow::ApplyFirstRun() {
    CNBOptions& o = m_app.GetOptions();
    const std::string source = m_wizard->Source().toStdString() + ";";
    o.plugins[0].sourceList = source;
    o.plugins[0].plugin = m_wizard->PluginFile().toStdString();
    o.stylesheet = o.GetFolders().stylesheets + m_wizard->StylesheetFile().toStdString();
    o.station = m_wizard->StationName().toStdString();
    if (!o.WriteSettings(false))
        ShowError(
            QString::fromStdString("The settings could not be written to " + o.GetSettingsPath()));
    const std::string plugin = m_app.FindPlugin(o.plugins[0].plugin);
    const std::string stylesheet = o.stylesheet;
    const std::string stationName = o.station;
    CTraceLog* log = &m_app.GetPluginLog(0);
    const int contexts[] = {m_app.GetContextId(kContextPlain), m_app.GetContextId(kContextGraphic),
                            m_app.GetContextId(kContextString),
                            m_app.GetContextId(kContextStatistics)};
    const int graphic = m_app.GetContextId(kContextGraphic);
    CRenderJob::Request request;
    request.work = [=](CCoreInterface* core) {
        if (core->LoadPlugin(kSource0, plugin.c_str(), log) == 0)
            throw CCoreException(0, "The station plugin " + plugin +
                                        " could not be loaded: the log viewer's Plugin 1 "
                                        "channel says why.");
        for (int context : contexts) {
            core->Control(context, kCmdSource | kSource0, 0, const_cast<char*>(source.c_str()));
            core->Control(context, kCmdStation, 0, const_cast<char*>(stationName.c_str()));
        }
        core->Control(graphic, kGraphStylesheet, 0, const_cast<char*>(stylesheet.c_str()));
    };
    request.done = [this](const CRenderJob::Outcome& outcome) {
        if (!outcome.ok)
            ShowError(QString::fromStdString(outcome.message));
        NewTab();
    };
    m_job->Submit(std::move(request));
}

// The stored place, only when it is large enough and not wholly above or
// left of the screen; made to fit the screen, which may be smaller or more
// scaled than the one it was stored on.
void CMainWindow::RestorePosition() {
    const CIniFile ini(m_app.GetOptions().GetSettingsPath(), 0600);
    const int top = ini.GetInt("POSITION", "Top", 0);
    const int left = ini.GetInt("POSITION", "Left", 0);
    const int bottom = ini.GetInt("POSITION", "Bottom", 0);
    const int right = ini.GetInt("POSITION", "Right", 0);
    const int width = right - left;
    const int height = bottom - top;
    if (width > 20 && height > 20 && top + height > 10 && left + width > 10)
        setGeometry(gui::FitInto(QRect(left, top, width, height), gui::AvailableArea(this)));
}

// ---------------------------------------------------------------- services

CPublishService* CMainWindow::Service(int message) const {
    auto it = m_services.find(message);
    return it == m_services.end() ? nullptr : it->second.get();
}

void CMainWindow::RefreshServiceCommands() {
    for (const ServiceCommand* s = ServiceCommandsBegin(); s != ServiceCommandsEnd(); ++s) {
        const CPublishService* service = Service(s->message);
        // While a service starts, its command says "start" and waits.
        const bool starting = service != nullptr && service->IsStarting();
        const bool running = service != nullptr && service->IsRunning() && !starting;
        m_actions[s->command]->setEnabled(!starting);
        m_actions[s->command]->setText(running ? gui::Text(s->stopText, s->stopFallback)
                                               : gui::Text(s->startText, s->startFallback));
        m_actions[s->command]->setToolTip(gui::WithoutMnemonic(m_actions[s->command]->text()));
    }
    const CPublishService* exports = Service(kFtpExportsMessage);
    m_actions[32806]->setIcon(ExportsIcon(exports != nullptr && exports->IsRunning()));
}

// Stops the service when it runs, else starts it with the current settings.
void CMainWindow::ToggleService(int command) {
    const ServiceCommand* s = ServiceCommandOf(command);
    std::unique_ptr<CPublishService>& service = m_services[s->message];
    if (service != nullptr && service->IsRunning()) {
        service->Stop();
    } else {
        // Made afresh, so that it starts with the settings of now.
        service.reset();
        service = m_factory(s->message, *m_bridge);
        if (service == nullptr) {
            m_app.GetMessages().Show(
                CUserMessages::kWarning,
                gui::Format(6030, "Nimbulo cannot start {0}: it is not part of this build.",
                            {QString::fromLatin1(PublishServiceName(s->message))})
                    .toStdString());
        } else if (!service->Start(0)) {
            m_app.GetMessages().Show(CUserMessages::kError,
                                     gui::Format(804, "The service stopped on an error:\n{0}",
                                                 {QString::fromStdString(service->GetError())})
                                         .toStdString());
        }
    }
    RefreshServiceCommands();
}

void CMainWindow::ServiceError(int message, const QString& error) {
    const int text = message == kHttpServerMessage ? 820 : 804;
    m_app.GetMessages().Show(
        CUserMessages::kError,
        gui::Format(text, "The service stopped on an error:\n{0}", {error}).toStdString());
}

void CMainWindow::ResetRasterizer() {
    CRenderJob::Request reset;
    reset.work = [](CCoreInterface* core) {
        try {
            core->ResetD3DGraph();
        } catch (const CCoreException&) {
        }
    };
    m_job->Submit(std::move(reset));
}

void CMainWindow::OnServiceNotification(int message, int code, int value, const QString& text) {
    CPublishService* service = Service(message);
    const QString error = service != nullptr && !service->GetError().empty()
                              ? QString::fromStdString(service->GetError())
                              : text;
    const bool restart = m_app.GetOptions().forceRestartOnError != 0;
    switch (message) {
        case kFtpExportsMessage:
            switch (code) {
                case kStarted: RefreshServiceCommands(); break;
                case kStopped:
                    RefreshServiceCommands();
                    m_statusText->clear();
                    m_progress->SetPercent(0);
                    break;
                case kError:
                    if (restart && service != nullptr) {
                        service->Stop();
                        if (!service->Start(60))
                            ServiceError(message, QString::fromStdString(service->GetError()));
                    } else {
                        RefreshServiceCommands();
                        ServiceError(message, error);
                    }
                    break;
                case kFileStart:
                    m_statusText->setText(gui::Format(
                        33118, "Sending {0}",
                        {text.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1)}));
                    m_progress->SetPercent(0);
                    break;
                case kFileProgress: m_progress->SetPercent(value); break;
                case kFileDone:
                    m_statusText->clear();
                    m_progress->SetPercent(0);
                    break;
                default: break;
            }
            break;
        case kRealTimeMessage:
            switch (code) {
                case kStarted: RefreshServiceCommands(); break;
                case kStopped:
                    m_lamps[kLampRealTime]->SetOn(false);
                    RefreshServiceCommands();
                    break;
                case kError:
                    if (restart && service != nullptr) {
                        service->Stop();
                        if (!service->Start(60))
                            ServiceError(message, QString::fromStdString(service->GetError()));
                    } else {
                        m_lamps[kLampRealTime]->SetOn(false);
                        RefreshServiceCommands();
                        ServiceError(message, error);
                    }
                    break;
                case 4: m_lamps[kLampRealTime]->SetOn(true); break;
                case 5: m_lamps[kLampRealTime]->SetOn(false); break;
                default: break;
            }
            break;
        case kHttpServerMessage:
            switch (code) {
                // The running lamp is lit from the accept thread's start (0)
                // and while the socket listens (1) until the thread stops (2)
                // or fails (3).
                case 0:
                case 1: m_lamps[kLampHttpRunning]->SetOn(true); break;
                case kStopped: m_lamps[kLampHttpRunning]->SetOn(false); break;
                case kError:
                    m_lamps[kLampHttpRunning]->SetOn(false);
                    RefreshServiceCommands();
                    ServiceError(message, error);
                    break;
                case 4: m_lamps[kLampHttpRequest]->SetOn(true); break;
                case 5: m_lamps[kLampHttpRequest]->SetOn(false); break;
                default: break;
            }
            RefreshServiceCommands();
            break;
        case kNetworkUploadsMessage:
            RefreshServiceCommands();
            if (code == kError)
                ServiceError(message, error);
            break;
        case kRasterizerLost:
            // A service drawing a graph lost the rasterizer's device.
            if (code == 1)
                ResetRasterizer();
            break;
        default: break;
    }
    emit ServiceNotified(message, code);
}

CLamp* CMainWindow::Lamp(int id) const {
    auto it = m_lamps.find(id);
    return it == m_lamps.end() ? nullptr : it->second;
}

QString CMainWindow::StatusText() const {
    return m_statusText->text();
}

// ---------------------------------------------------------------- timers

bool CMainWindow::StatisticsTimerRunning() const {
    return m_statsTimer->isActive();
}

// The statistics update: skipped while the program starts or closes, while
// an update runs, or while the render job is busy (not queued).
bool CMainWindow::UpdateStatistics() {
    if (IsStartingOrClosing() || m_statsRunning)
        return false;
    CRenderJob::Request request;
    request.command = kStatsUpdate;
    request.delayMs = 1000;
    const int stats = m_app.GetContextId(kContextStatistics);
    CTraceLog* log = &m_app.GetMainLog();
    request.work = [stats, log](CCoreInterface* core) {
        const StatisticsUpdateResult result = RunStatisticsUpdate(core, stats, log);
        if (!result.ok)
            throw CCoreException(0, result.error);
    };
    request.done = [this](const CRenderJob::Outcome& outcome) {
        m_statsRunning = false;
        if (!outcome.ok)
            TraceMessage(&m_app.GetMainLog(), kTraceError, 1, "Statistics update failed: %s",
                         outcome.message.c_str());
    };
    if (!m_job->TrySubmit(std::move(request)))
        return false;
    m_statsRunning = true;
    return true;
}

bool CMainWindow::IsStatusLineRunning() const {
    return m_statusLineTimer->isActive();
}

void CMainWindow::SwitchStatusLine(bool on) {
    m_actions[kStatusLine]->setChecked(on);
    if (on) {
        m_statusLineTimer->start(kStatusLinePeriodMs);
        WriteStatusLine();
    } else {
        m_statusLineTimer->stop();
        messenger::ClearStatus(m_app.GetPaths().home);
    }
}

// The status line through the render job: the template filled over the last
// 24 hours, written to the status file.
void CMainWindow::WriteStatusLine() {
    const std::string home = m_app.GetPaths().home;
    const int strings = m_app.GetContextId(kContextString);
    CRenderJob::Request request;
    request.key = -1;  // one waiting at most
    request.work = [home, strings](CCoreInterface* core) {
        const std::string text =
            messenger::FillStatus(core, strings, messenger::ReadTemplate(home));
        if (!messenger::WriteStatus(home, text))
            throw CCoreException(
                0, "The status line cannot be written to " + home + messenger::kStatusFile);
    };
    request.done = [this](const CRenderJob::Outcome& outcome) {
        if (!outcome.ok)
            ShowError(QString::fromStdString(outcome.message));
        emit StatusLineWritten();
    };
    m_job->Submit(std::move(request));
}

// The notifier: today's picture of the notifier stylesheet, drawn on a
// context of its own.
void CMainWindow::ShowNotifier() {
    const int graphic = m_app.GetContextId(kContextGraphic);
    const std::string stylesheet = m_app.GetOptions().defaultNotifier;
    auto bytes = std::make_shared<std::vector<char>>();
    CRenderJob::Request request;
    request.key = -2;
    request.work = [graphic, stylesheet, bytes](CCoreInterface* core) {
        const int context = core->CloneContext(graphic, kContextGraphic);
        try {
            core->Control(context, kCmdPeriod, kPeriodDay, nullptr);
            core->Control(context, kCmdPeriod, kPeriodNow, nullptr);
            core->Control(context, kGraphStylesheet, 0, const_cast<char*>(stylesheet.c_str()));
            // PNG keeps the picture's transparent corners: the notifier
            // takes its shape from them.
            core->Process(context, static_cast<int>(kGraphPng | kGraphImageBytes), 0);
            int32_t size = 0;
            core->GetResult(context, kGraphImageBytes, kSizeQuery, &size);
            bytes->resize(static_cast<size_t>(size > 0 ? size : 0));
            if (!bytes->empty())
                core->GetResult(context, kGraphImageBytes, 0, bytes->data());
        } catch (...) {
            core->FreeContext(context);
            throw;
        }
        core->FreeContext(context);
    };
    request.done = [this, bytes](const CRenderJob::Outcome& outcome) {
        if (!outcome.ok) {
            ShowError(QString::fromStdString(outcome.message));
            return;
        }
        const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()),
                                                static_cast<int>(bytes->size()));
        m_notifier->Show(picture, kNotifierAppear, kNotifierStay, kNotifierDisappear);
    };
    m_job->Submit(std::move(request));
}

// ---------------------------------------------------------------- closing

void CMainWindow::changeEvent(QEvent* event) {
    // Minimised, the program lives in the notification area.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray != nullptr &&
        m_tray->isVisible() && !m_closing)
        QTimer::singleShot(0, this, &QWidget::hide);
    QMainWindow::changeEvent(event);
}

void CMainWindow::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    m_closing = true;
    if (m_app.GetOptions().confirm) {
        const bool yes = m_confirm ? m_confirm()
                                   : QMessageBox::question(
                                         this, QStringLiteral("Nimbulo"),
                                         gui::Text(41, "Do you really want to quit Nimbulo?"),
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        if (!yes) {
            m_closing = false;
            event->ignore();
            return;
        }
    }
    RunCloseSequence();
    event->accept();
    QApplication::quit();
}

void CMainWindow::CloseNow() {
    m_closing = true;
    RunCloseSequence();
    close();
    QApplication::quit();
}

// Saves everything, then stops the services, in this order.
void CMainWindow::RunCloseSequence() {
    if (m_closed)
        return;
    m_closed = true;
    m_closing = true;
    CNBOptions& o = m_app.GetOptions();
    if (!o.WriteSettings(true))
        TraceMessage(&m_app.GetMainLog(), kTraceError, 1, "The settings could not be written to %s",
                     o.GetSettingsPath().c_str());
    m_statsTimer->stop();
    const CIniFile ini(o.GetSettingsPath(), 0600);
    if (IsStatusLineRunning()) {
        SwitchStatusLine(false);
        ini.WriteString("GENERAL", "MsnDisplay", "1");
    } else {
        ini.WriteString("GENERAL", "MsnDisplay", "0");
    }
    const QRect place = geometry();
    ini.WriteString("POSITION", "Top", std::to_string(place.top()));
    ini.WriteString("POSITION", "Left", std::to_string(place.left()));
    ini.WriteString("POSITION", "Bottom", std::to_string(place.top() + place.height()));
    ini.WriteString("POSITION", "Right", std::to_string(place.left() + place.width()));
    ini.WriteString("TOOLBAR", "State", saveState().toBase64().toStdString());
    SaveTabs();
    // Each service returns from Stop once its threads have ended.
    for (int message :
         {kHttpServerMessage, kFtpExportsMessage, kRealTimeMessage, kNetworkUploadsMessage}) {
        auto it = m_services.find(message);
        if (it == m_services.end() || it->second == nullptr)
            continue;
        if (it->second->IsRunning())
            it->second->Stop();
        m_services.erase(it);
    }
    if (m_tray != nullptr)
        m_tray->hide();
    m_logViewer->hide();
    m_notifier->hide();
    // The tabs free their contexts through the job, which then ends.
    while (m_tabs->count() > 0) {
        QWidget* tab = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete tab;
    }
    m_presentTarget.SetTarget(nullptr);
    m_job->Shutdown(true);
}
