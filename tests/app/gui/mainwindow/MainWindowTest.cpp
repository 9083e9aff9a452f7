// The main window's printing, start window, help and tool commands, the
// stylesheet opened in a new tab, the services' starting state and logs, and
// the notifier's picture: the real program on a synthetic station under Qt's
// offscreen platform.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <vector>

#include "GuiTestSupport.h"
#include "LogChannels.h"
#include "LogViewer.h"
#include "LoopbackPort.h"
#include "MenuCommands.h"
#include "PaneOptions.h"
#include "PaneView.h"
#include "PrintGraph.h"
#include "SplashWindow.h"
#include "StatusLamps.h"
#include "options/OptionsDialog.h"
#include "publish/ServiceFactory.h"

namespace {

const std::string kQuietSettings =
    "[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n";
// The same with more keys of GENERAL.
std::string QuietSettingsWith(const std::string& general) {
    return "[GENERAL]\r\nConfirm=0\r\n" + general + "[STATISTICS]\r\nStatsAutoUpdate=0\r\n";
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The core's notifier picture for today with `station` as the station's
// name, on a context of its own.
QImage NotifierPicture(CNimbuloApp& app, const std::string& station) {
    return CoreNotifierPicture(app, station, kPeriodFirst).convertToFormat(QImage::Format_ARGB32);
}

// Notes that a service's thread reported its start.
class CServiceBridgeForStart : public CServiceListener {
  public:
    void OnServiceEvent(const ServiceEvent& event) override {
        if (event.code == 1)
            started = true;
    }
    std::atomic<bool> started{false};
};

template <typename T>
T* TopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found != nullptr && found->isVisible())
            return found;
    }
    return nullptr;
}

// Runs `open`, which shows a modal window and returns when it is closed;
// `inspect` sees the window first, then it is closed. False when none opened.
bool WithModalWindow(const std::function<void()>& open,
                     const std::function<void(QWidget*)>& inspect) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        poll.stop();
        seen = true;
        inspect(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll.start();
    open();
    return seen;
}

// The letter after the single "&" of a menu text, or a null character.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void PrintedPictureFitsInsideTheMarginsCentred();
    void PrintingWritesTheGraphAndThePreviewShowsOnePage();
    void StartStepsFollowTheServicesStartedWithTheProgram();
    void HelpAndToolCommandsFollowTheSettingsAndTheHome();
    void OpenStylesheetDrawsItInANewTab();
    void ExportsCommandWaitsWhileTheExportsStart();
    void HttpServerLogOnItsChannel();
    void NotifierRowsStayInLineWithoutAStationName();
    void MenusHaveDistinctMnemonicsAndCtrlCommaOpensTheOptions();
    void DialogTitlesShowNoMnemonic();
    void WindowsFitASmallOrScaledScreen();
    void CtrlPageKeysStepThroughTheTabs();
    void StatusBarAndPaneShowTheirStateWithoutJumpsOrCuts();
};

void MainWindowTest::PrintedPictureFitsInsideTheMarginsCentred() {
    const struct {
        QSize picture;
        QRect printable;
        QRect expected;
    } cases[] = {
        // Wider than the area: full width inside the margins, centred
        // vertically.
        {{800, 400}, {0, 0, 1000, 1000}, {50, 275, 900, 450}},
        // Taller: full height, centred horizontally.
        {{300, 600}, {0, 0, 1000, 1000}, {275, 50, 450, 900}},
        // A small picture is scaled up; the printable area's own offset is
        // kept, and the margins follow its width and height apart.
        {{100, 100}, {100, 200, 2000, 1000}, {650, 250, 900, 900}},
        // Same proportions as the area: it fills it exactly.
        {{400, 300}, {0, 0, 4000, 3000}, {200, 150, 3600, 2700}},
        // Nothing to lay out.
        {{0, 300}, {0, 0, 1000, 1000}, {}},
        {{400, 300}, {0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        const QRect rect = gui::PrintedRect(c.picture, c.printable);
        QVERIFY2(rect == c.expected,
                 qPrintable(QStringLiteral("%1x%2 in %3,%4 %5x%6: got %7,%8 %9x%10")
                                .arg(c.picture.width())
                                .arg(c.picture.height())
                                .arg(c.printable.x())
                                .arg(c.printable.y())
                                .arg(c.printable.width())
                                .arg(c.printable.height())
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height())));
    }

    // Painted on a page: white margins, the picture's own colours inside.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    QImage page(1000, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        gui::PaintPrintedPage(painter, picture);
    }
    QCOMPARE(page.pixelColor(500, 500), QColor(200, 30, 30));
    QCOMPARE(page.pixelColor(52, 500), QColor(200, 30, 30));
    QCOMPARE(page.pixelColor(48, 500), QColor(Qt::white));
    QCOMPARE(page.pixelColor(500, 270), QColor(Qt::white));  // above the centred band
    QCOMPARE(page.pixelColor(500, 280), QColor(200, 30, 30));
}

void MainWindowTest::PrintingWritesTheGraphAndThePreviewShowsOnePage() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    // Without a tab there is nothing to print.
    QVERIFY(!window.Action(CMainWindow::kPrint)->isEnabled());
    QVERIFY(!window.Action(CMainWindow::kPrintPreview)->isEnabled());
    window.RunCommand(CMainWindow::kNewTab);
    QVERIFY(window.Action(CMainWindow::kPrint)->isEnabled());
    QVERIFY(window.Action(CMainWindow::kPrintPreview)->isEnabled());
    CGraphTab* tab = window.ActiveTab();
    QVERIFY(WaitForRenders(tab, 1));
    QVERIFY(WaitForIdle(window));
    const QSize graph = tab->View()->Picture().size();

    // A cancelled print dialog prints nothing.
    int asked = 0;
    window.SetPrinterChooser([&](QPrinter&, QWidget*) {
        ++asked;
        return false;
    });
    window.RunCommand(CMainWindow::kPrint);
    QVERIFY(QTest::qWaitFor([&] { return asked == 1; }, 20000));

    // Printed to a PDF file: one page holding the graph's bitmap at its own
    // size, drawn by the core through the job.
    const QString pdf = QString::fromStdString(station.File("graph.pdf"));
    QString jobName;
    window.SetPrinterChooser([&](QPrinter& printer, QWidget*) {
        jobName = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    window.RunCommand(CMainWindow::kPrint);
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(pdf); }, 20000));
    QVERIFY(WaitForIdle(window));
    QTest::qWait(50);
    QCOMPARE(jobName, QStringLiteral("Graphic 1"));
    const QByteArray bytes = ReadBytes(pdf);
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    QCOMPARE(
        bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
        qsizetype(1));
    QVERIFY2(bytes.contains("/Width " + QByteArray::number(graph.width())),
             "the page holds the graph's bitmap");
    QVERIFY(bytes.contains("/Height " + QByteArray::number(graph.height())));
    const QImage bitmap(QString::fromStdString(station.File("print")), "BMP");
    QCOMPARE(bitmap.size(), graph);

    // The preview opens without blocking the window and shows one page.
    window.RunCommand(CMainWindow::kPrintPreview);
    QPrintPreviewDialog* preview = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (preview = TopLevel<QPrintPreviewDialog>()) != nullptr; },
                            20000));
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    QVERIFY(pages != nullptr);
    QVERIFY(QTest::qWaitFor([&] { return pages->pageCount() == 1; }, 5000));
    QPointer<QPrintPreviewDialog> guard(preview);
    preview->reject();
    QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());
}

void MainWindowTest::StartStepsFollowTheServicesStartedWithTheProgram() {
    const struct {
        std::string settings;
        std::vector<int> steps;
    } cases[] = {
        {kQuietSettings, {401, 400, 403, 404, 405, 409}},
        {QuietSettingsWith("MsnDisplay=1\r\n") +
             "[FTP]\r\nExportsAtStartup=1\r\nRealTimeAtStartup=1\r\n[HTTP]\r\nAtStartup=1\r\n",
         {401, 400, 403, 404, 405, 406, 406, 407, 408, 409}},
        // The networks beyond the original five start the uploads too.
        {kQuietSettings + "[MQTT]\r\nEnabled=1\r\n", {401, 400, 403, 404, 405, 406, 409}},
    };
    for (const auto& c : cases) {
        StationHome station;
        station.WriteSettings(c.settings);
        Program program(station);
        std::vector<int> steps;
        program.onStep = [&steps](int text) { steps.push_back(text); };
        QVERIFY(program.Start());
        QCOMPARE(steps, c.steps);
        // The start's window shows the texts of the strings file.
        CSplashWindow splash;
        for (int text : steps)
            splash.ShowStep(gui::Text(text, "?"));
        QVERIFY(splash.isVisible());
        QCOMPARE(splash.message(), QStringLiteral("Ready."));
        QVERIFY(!splash.Steps().contains(QStringLiteral("?")));
    }
}

void MainWindowTest::HelpAndToolCommandsFollowTheSettingsAndTheHome() {
    StationHome station;
    station.WriteSettings(QuietSettingsWith("ForumAddress=https://forum.example.org/\r\n"));
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    CMenuCommands& commands = *window.MenuCommands();
    std::vector<QUrl> opened;
    commands.SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    std::vector<QString> started;
    commands.SetProgramStarter([&](const QString& program, const QString& folder) {
        started.push_back(program + QLatin1Char('@') + folder);
        return true;
    });
    commands.Refresh();

    // The guide ships with the program.
    QVERIFY(window.Action(CMenuCommands::kUserGuide)->isEnabled());
    window.RunCommand(CMenuCommands::kUserGuide);
    QCOMPARE(opened.size(), size_t(1));
    QVERIFY(opened[0].isLocalFile());
    const QByteArray guide = ReadBytes(opened[0].toLocalFile());
    QVERIFY(guide.contains("<title>Nimbulo user guide</title>"));

    // Addresses: an item only for an address that is set.
    QVERIFY(!window.Action(CMenuCommands::kHelpAddress)->isVisible());
    QVERIFY(window.Action(CMenuCommands::kForumAddress)->isVisible());
    window.RunCommand(CMenuCommands::kHelpAddress);
    QCOMPARE(opened.size(), size_t(1));
    window.RunCommand(CMenuCommands::kForumAddress);
    QCOMPARE(opened.back(), QUrl(QStringLiteral("https://forum.example.org/")));
    program.App().GetOptions().helpAddress = "https://club.example.org/help";
    commands.Refresh();
    QVERIFY(window.Action(CMenuCommands::kHelpAddress)->isVisible());
    // A desktop that cannot open it says so.
    commands.SetUrlOpener([](const QUrl&) { return false; });
    window.RunCommand(CMenuCommands::kHelpAddress);
    QVERIFY2(program.messages.Errors().find("https://club.example.org/help") != std::string::npos,
             program.messages.Errors().c_str());

    // Field programs: only an executable file of that name in the home.
    const struct {
        int command;
        const char* name;
    } tools[] = {{CMenuCommands::kFieldtool, "Fieldtool"},
                 {CMenuCommands::kFieldtool2, "Fieldtool2"}};
    for (const auto& tool : tools) {
        QVERIFY(!window.Action(tool.command)->isEnabled());
        window.RunCommand(tool.command);
        QVERIFY(started.empty());
        station.WriteText(tool.name, "#!/bin/sh\nexit 0\n");
        commands.Refresh();
        QVERIFY2(!window.Action(tool.command)->isEnabled(), "not executable");
        chmod(station.File(tool.name).c_str(), 0755);
        commands.Refresh();
        QVERIFY(window.Action(tool.command)->isEnabled());
        window.RunCommand(tool.command);
        QCOMPARE(started.back(),
                 QString::fromStdString(station.Home() + tool.name + "@" + station.Home()));
        started.clear();
    }

    // The addresses are kept in the settings only when set.
    program.App().GetOptions().forumAddress.clear();
    window.close();
    QCOMPARE(program.Setting("GENERAL", "HelpAddress"),
             std::string("https://club.example.org/help"));
    QCOMPARE(program.Setting("GENERAL", "ForumAddress"), std::string("<none>"));
}

void MainWindowTest::OpenStylesheetDrawsItInANewTab() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    window.RunCommand(CMainWindow::kNewTab);
    QVERIFY(WaitForRenders(window.Tab(0), 1));
    QVERIFY(WaitForIdle(window));
    const QSize defaultSize = window.Tab(0)->View()->Picture().size();

    const QString gauges =
        QString::fromStdString(program.App().GetOptions().GetFolders().stylesheets + "gauges.xml");
    CGraphTab* tab = window.MenuCommands()->OpenStylesheet(gauges);
    QCOMPARE(window.TabCount(), 2);
    QCOMPARE(window.ActiveTab(), tab);
    QCOMPARE(tab->Title(), QStringLiteral("gauges"));
    QVERIFY(QTest::qWaitFor([&] { return tab->StylesheetPath() == gauges; }, 20000));
    QVERIFY(WaitForIdle(window));
    QVERIFY(tab->View()->Picture().size() != defaultSize);
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());

    // The framework's save is the graph's save.
    QCOMPARE(window.Action(CMainWindow::kSave), window.Action(CMainWindow::kSaveImage));
}

// While the exports start, their command says "start" and cannot be used;
// once their thread reports that it started, it stops them.
void MainWindowTest::ExportsCommandWaitsWhileTheExportsStart() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    program.heldMessage = kFtpExportsMessage;
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    QAction* exports = window.Action(32806);
    QVERIFY(exports->isEnabled());
    window.RunCommand(32806);
    CScriptedService* service = program.services[kFtpExportsMessage];
    QVERIFY(service->IsRunning());
    QVERIFY(!exports->isEnabled());
    QCOMPARE(exports->text(), QStringLiteral("Start &FTP exports"));
    QSignalSpy notified(&window, &CMainWindow::ServiceNotified);
    service->FinishStart();
    QVERIFY(notified.wait(5000));
    QVERIFY(exports->isEnabled());
    QCOMPARE(exports->text(), QStringLiteral("Stop &FTP exports"));
    window.RunCommand(32806);
    QVERIFY(!service->IsRunning());
    QVERIFY(exports->isEnabled());
    QCOMPARE(exports->text(), QStringLiteral("Start &FTP exports"));

    // The real exports are starting from their start until their thread
    // says it started.
    CServiceBridgeForStart listener;
    std::unique_ptr<CPublishService> real =
        MakePublishService(program.App(), kFtpExportsMessage, listener);
    QVERIFY(!real->IsStarting());
    QVERIFY(real->Start(60));
    QVERIFY(QTest::qWaitFor([&] { return listener.started.load(); }, 5000));
    QVERIFY(!real->IsStarting());
    QVERIFY(real->IsRunning());
    real->Stop();
    QVERIFY(!real->IsRunning());
}

// The HTTP server's log is the log viewer's channel 4 while the server
// exists, its last lines kept after it stopped.
void MainWindowTest::HttpServerLogOnItsChannel() {
    StationHome station;
    station.WriteSettings(kQuietSettings + "[HTTP]\r\nAddress=127.0.0.1\r\nPort=" +
                          std::to_string(FreeLoopbackPort()) + "\r\n");
    Program program(station);
    program.realServices = true;
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    std::string text;
    QVERIFY(!CLogChannels::Get().RecentText(4, &text));
    window.RunCommand(32809);
    QVERIFY(QTest::qWaitFor([&] { return window.Lamp(1001)->IsOn(); }, 10000));
    QVERIFY(CLogChannels::Get().RecentText(4, &text));
    QVERIFY2(text.find("HTTP server started.") != std::string::npos, text.c_str());
    window.RunCommand(CMainWindow::kLogViewer);
    window.LogViewer()->SelectChannel(4);
    QVERIFY2(window.LogViewer()->Text().contains(QStringLiteral("HTTP server started.")),
             qPrintable(window.LogViewer()->Text()));
    window.RunCommand(32809);
    QVERIFY(CLogChannels::Get().RecentText(4, &text));
    QVERIFY2(text.find("HTTP server stopped.") != std::string::npos, text.c_str());
    // The log file holds the same lines.
    std::ifstream file(station.Home() + "Logs/HTTP-Server.log");
    const std::string logged((std::istreambuf_iterator<char>(file)), {});
    QVERIFY2(logged.find("HTTP server stopped.") != std::string::npos, logged.c_str());
    window.close();
    QVERIFY(!CLogChannels::Get().RecentText(4, &text));
}

// The notifier's rows are drawn at the same place whether the station has
// a name or not; only the name's corner differs.
void MainWindowTest::NotifierRowsStayInLineWithoutAStationName() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    QVERIFY(WaitForIdle(*program.window));
    const QImage named = NotifierPicture(program.App(), "Hilltop Farm");
    const QImage nameless = NotifierPicture(program.App(), "");
    QCOMPARE(named.size(), nameless.size());
    QVERIFY(named.height() > 60);
    const int header = 32;  // the band of the name and the time
    const QRect rows(0, header, named.width(), named.height() - header);
    QCOMPARE(DifferentPixels(named.copy(rows), nameless.copy(rows)), 0);
    const QRect nameCorner(0, 0, named.width() / 2, header);
    QVERIFY(DifferentPixels(named.copy(nameCorner), nameless.copy(nameCorner)) > 20);
    // The time stays in its corner in both.
    const QRect timeCorner(named.width() * 2 / 3, 0, named.width() / 3, header);
    QCOMPARE(DifferentPixels(named.copy(timeCorner), nameless.copy(timeCorner)), 0);
}

// Every item of every menu can be reached with its own letter, and Ctrl+,
// opens the options whatever the desktop.
void MainWindowTest::MenusHaveDistinctMnemonicsAndCtrlCommaOpensTheOptions() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    QList<QMenu*> menus;
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() != nullptr)
            menus << top->menu();
    QVERIFY(menus.size() >= 7);
    for (QMenu* menu : menus) {
        emit menu->aboutToShow();  // items that depend on the settings
        QMap<QChar, QString> taken;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QChar letter = Mnemonic(action->text());
            QVERIFY2(!letter.isNull(), qPrintable(menu->title() + ": " + action->text()));
            QVERIFY2(!taken.contains(letter), qPrintable(menu->title() + ": " + action->text() +
                                                         " and " + taken.value(letter)));
            taken.insert(letter, action->text());
        }
    }

    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    COptionsDialog* options = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (options = window.findChild<COptionsDialog*>()) != nullptr; }, 5000));
    QVERIFY(options->isVisible());
    options->reject();
    QVERIFY(QTest::qWaitFor([&] { return window.findChild<COptionsDialog*>() == nullptr; }, 5000));
    QVERIFY(WaitForIdle(window));  // the plugins page's questions to the core
}

// Window titles made from menu captions show no "&" and no ellipsis, and
// the rename dialog is wide enough for its title.
void MainWindowTest::DialogTitlesShowNoMnemonic() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    if (window.TabCount() == 0)
        window.NewTab();
    QVERIFY(WaitForIdle(window));
    const struct {
        int command;
        const char* title;
    } cases[] = {
        {CMainWindow::kRenameTab, "Rename Tab"},
        {CMainWindow::kAbout, "About Nimbulo"},
        {CMainWindow::kSaveImageAs, "Save Graph Image As"},
    };
    for (const auto& c : cases) {
        QString title;
        int width = 0, titleWidth = 0;
        QString folder;
        QVERIFY(WithModalWindow([&] { window.RunCommand(c.command); },
                                [&](QWidget* modal) {
                                    title = modal->windowTitle();
                                    width = modal->width();
                                    titleWidth = modal->fontMetrics().horizontalAdvance(title);
                                    if (auto* files = qobject_cast<QFileDialog*>(modal))
                                        folder = files->directory().absolutePath();
                                }));
        QCOMPARE(title, QString::fromLatin1(c.title));
        if (c.command == CMainWindow::kRenameTab)
            QVERIFY2(width >= titleWidth + 150, qPrintable(QString::number(width)));
        if (c.command == CMainWindow::kSaveImageAs) {
            // Not the folder the program was started from.
            QVERIFY(folder != QDir::currentPath());
            const QString pictures =
                QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            QVERIFY2(folder == QDir(pictures).absolutePath() || folder == QDir::homePath(),
                     qPrintable(folder));
        }
    }
}

// The offscreen screen is 800 pixels wide, the room a 1600 x 1000 screen
// leaves at a scale factor of 2 (800 x 500): a place stored on a larger
// screen is brought onto it, the main window can be made as short as that
// screen, shorter than its option pane, and the options dialog opens with its
// buttons on the screen.
void MainWindowTest::WindowsFitASmallOrScaledScreen() {
    StationHome station;
    station.WriteSettings(kQuietSettings +
                          "[POSITION]\r\nLeft=120\r\nTop=90\r\nRight=2480\r\nBottom=1610\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    if (window.TabCount() == 0)
        window.NewTab();
    QVERIFY(WaitForIdle(window));
    const QRect area = window.screen()->availableGeometry();
    QVERIFY(area.width() <= 800);
    QVERIFY2(area.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(window.x())
                                                              .arg(window.y())
                                                              .arg(window.width())
                                                              .arg(window.height())));

    window.resize(700, 460);
    QTest::qWait(20);
    QCOMPARE(window.height(), 460);
    auto* pane = window.findChild<QScrollArea*>(QStringLiteral("paneOptionsScroller"));
    QVERIFY(pane != nullptr);
    QVERIFY(pane->verticalScrollBar()->maximum() > 0);  // the pane scrolls instead

    window.RunCommand(CMainWindow::kOptions);
    auto* options = window.findChild<COptionsDialog*>();
    QVERIFY(options != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(options));
    QVERIFY2(options->width() <= area.width() && options->height() <= area.height(),
             qPrintable(QStringLiteral("%1x%2").arg(options->width()).arg(options->height())));
    // It would fit the 800 x 500 of the scaled screen too: its pages scroll.
    QVERIFY2(
        options->minimumSizeHint().height() <= 500 && options->minimumSizeHint().width() <= 800,
        qPrintable(QStringLiteral("%1x%2")
                       .arg(options->minimumSizeHint().width())
                       .arg(options->minimumSizeHint().height())));
    auto* ok = options->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(options->rect().contains(QRect(ok->mapTo(options, QPoint(0, 0)), ok->size())));
    options->reject();
    QVERIFY(QTest::qWaitFor([&] { return window.findChild<COptionsDialog*>() == nullptr; }, 5000));
    QVERIFY(WaitForIdle(window));
}

void MainWindowTest::CtrlPageKeysStepThroughTheTabs() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    while (window.TabCount() < 3)
        window.NewTab();
    window.ActivateTab(0);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* tabs = window.findChild<QTabWidget*>();
    QVERIFY(tabs != nullptr);
    const struct {
        Qt::Key key;
        int expected;
    } steps[] = {
        {Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 0},  // round
        {Qt::Key_PageUp, 2},   {Qt::Key_PageUp, 1},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&window, step.key, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), step.expected);
    }
}

// The transfer progress stays where it is when a status tip replaces the
// status text; the drawing time is never cut by the Update Now button; a
// disabled tool button looks disabled.
void MainWindowTest::StatusBarAndPaneShowTheirStateWithoutJumpsOrCuts() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    if (window.TabCount() == 0)
        window.NewTab();
    QVERIFY(WaitForIdle(window));
    window.resize(1000, 700);
    QTest::qWait(20);

    auto* bar = window.Progress()->findChild<QProgressBar*>();
    QVERIFY(bar != nullptr);
    const QPoint before = bar->mapTo(&window, QPoint(0, 0));
    window.statusBar()->showMessage(QStringLiteral("Open a stylesheet in a new graph tab"));
    QTest::qWait(20);
    QCOMPARE(bar->mapTo(&window, QPoint(0, 0)), before);
    window.statusBar()->clearMessage();

    auto* time = window.ActiveTab()->Options()->findChild<QLabel*>(QStringLiteral("renderTime"));
    QVERIFY(time != nullptr);
    for (int milliseconds : {7, 999, 12345}) {
        window.ActiveTab()->Options()->SetRenderTime(milliseconds);
        QTest::qWait(20);
        QVERIFY2(time->width() >= time->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(time->text())
                                .arg(time->width())
                                .arg(time->sizeHint().width())));
    }

    // The ink of a picture: how much it covers, and how dark.
    const auto ink = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                sum += qAlpha(p) / 255.0 * (1.0 - qGray(p) / 255.0 * 0.5);
            }
        return sum;
    };
    for (int command : {CMainWindow::kSaveImageAs, CMainWindow::kPrint, CMainWindow::kLogViewer}) {
        const QIcon icon = window.Action(command)->icon();
        const double normal =
            ink(icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32));
        const double disabled = ink(icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled)
                                        .toImage()
                                        .convertToFormat(QImage::Format_ARGB32));
        QVERIFY(normal > 10);
        QVERIFY2(
            disabled < normal * 0.5,
            qPrintable(QStringLiteral("%1: %2 against %3").arg(command).arg(disabled).arg(normal)));
    }
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
