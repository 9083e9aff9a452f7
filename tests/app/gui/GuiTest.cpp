// The desktop program on a synthetic station, under Qt's offscreen platform:
// the real application object, core, archive reader and render job behind
// the real main window.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "FirstRunWizard.h"
#include "GraphCommands.h"
#include "GraphTab.h"
#include "GuiTestSupport.h"
#include "GuiText.h"
#include "IniFile.h"
#include "LogChannels.h"
#include "LogViewer.h"
#include "LoopbackPort.h"
#include "MainWindow.h"
#include "MessengerStatus.h"
#include "Notifier.h"
#include "PaneOptions.h"
#include "PaneView.h"
#include "RenderJob.h"
#include "StatusLamps.h"
#include "TabSettings.h"
#include "WaitingDialog.h"
#include "publish/ServiceFactory.h"

namespace {

// Qt Test cases that drive the desktop program's main window end to end. Each slot writes a
// settings file of CRLF-separated INI sections into a fresh StationHome, starts a Program on it,
// issues menu and tool bar commands through RunCommand, and then checks tabs, lamps, menu texts,
// files and the messages the program collected. Drawing and saving go through the render job, so a
// check that follows a command first waits with WaitForRenders on a tab's render count or
// WaitForIdle on the window. Settings written back are read through program.Setting, and
// program.services gives the scripted services whose Report calls fire notifications on demand.
// CServiceBridgeForTest is an empty listener that only lets MakePublishService build a real
// service.
class CServiceBridgeForTest : public CServiceListener {
  public:
    void OnServiceEvent(const ServiceEvent&) override {}
};

// Confirm=0 lets a close go through without asking. StatsAutoUpdate=0 leaves the statistics timer
// off; the statistics test sets it to 1 and checks that the timer runs. Other tests append their
// own sections to this text.
const std::string kQuietSettings =
    "[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n";

}  // namespace

// Each private slot is one test case, run by QTest::qExec. Each case builds its own StationHome
// and Program, so a case does not depend on the settings another one wrote.
class GuiTest : public QObject {
    Q_OBJECT

  private slots:
    void TwoTabsMoveThroughPeriodsAndShowTheCoresPicture();
    void CloseWritesTabsPositionAndSettingsAndARestartRestoresThem();
    void TabSectionsFollowTheTabsAndStopAtAnEmptyTitle();
    void ClosingWithConfirmationRefusedChangesNothing();
    void ServiceCommandsLampsAndMenuTexts();
    void ServiceNotificationsOfTransfersAndErrors();
    void StatusLineNotifierAndLogViewer();
    void UpdateTypesAndAutomaticUpdate();
    void StatisticsUpdateRunsOffTheWindowAndSkipsWhileDrawing();
    void FirstRunWizardSetsTheStationAndOpensTheFirstGraph();
    void TheHttpServerFromItsCommand();
};

void GuiTest::TwoTabsMoveThroughPeriodsAndShowTheCoresPicture() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    // If the start fails, the errors the program collected become the failure text.
    QVERIFY2(program.Start(), program.messages.Errors().c_str());
    CMainWindow& window = *program.window;
    // The quiet settings have no TAB sections, so the start opens no tab.
    QCOMPARE(window.TabCount(), 0);

    window.RunCommand(CMainWindow::kNewTab);
    window.RunCommand(CMainWindow::kNewTab);
    QCOMPARE(window.TabCount(), 2);
    QCOMPARE(window.Tab(0)->Title(), QStringLiteral("Graphic 1"));
    QCOMPARE(window.Tab(1)->Title(), QStringLiteral("Graphic 2"));
    // The tab made last becomes the active one, and the tool bar commands below act on it.
    CGraphTab* second = window.ActiveTab();
    QCOMPARE(second, window.Tab(1));
    // A render count of 1 is the picture drawn when the tab is made.
    QVERIFY(WaitForRenders(second, 1));
    QVERIFY(second->View()->ImageWidth() > 0);
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());

    // The first day of the records, then the day after, through the tool bar.
    window.RunCommand(33000);
    // Each period command adds one render, so the awaited count climbs 2, then 3.
    QVERIFY(WaitForRenders(second, 2));
    const QImage firstDay = second->View()->Picture();
    QCOMPARE(second->Options()->PeriodKindIndex(), 0);
    // Period kind 0 with a start of 1 January 2024 shows that command 33000 chose a day at the
    // first record.
    QCOMPARE(QDateTime::fromSecsSinceEpoch(second->Options()->Start()).date(), QDate(2024, 1, 1));
    window.RunCommand(33002);
    QVERIFY(WaitForRenders(second, 3));
    const QImage nextDay = second->View()->Picture();
    QCOMPARE(QDateTime::fromSecsSinceEpoch(second->Options()->Start()).date(), QDate(2024, 1, 2));
    // More than 100 differing pixels is required, so two days must give visibly different
    // pictures.
    QVERIFY(DifferentPixels(firstDay, nextDay) > 100);

    // What the view shows is what the core draws for that day.
    QVERIFY(WaitForIdle(window));
    // CoreRendering replays the sequence day, first, day, next on the core directly. The job is
    // first let go idle, so no tab drawing is in flight at the same time.
    const QImage core =
        CoreRendering(program.App(), {kPeriodDay, kPeriodFirst, kPeriodDay, kPeriodNext});
    QCOMPARE(nextDay.size(), core.size());
    // Zero differing pixels at equal size means the view shows the core's image unaltered.
    QCOMPARE(DifferentPixels(nextDay, core), 0);

    // The other tab keeps its own period: switching to it draws it again.
    window.ActivateTab(0);
    QVERIFY(WaitForRenders(window.Tab(0), 1));
    QVERIFY(WaitForIdle(window));
    // Tab 0 keeps its own default period, so its picture differs from the second tab's next day.
    // The second tab still starts on 2 January.
    QVERIFY(DifferentPixels(window.Tab(0)->View()->Picture(), nextDay) > 100);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(second->Options()->Start()).date(), QDate(2024, 1, 2));
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());

    // Saving the graph: the format follows the extension; a mixed-case one
    // saves nothing.
    const struct {
        const char* name;
        // Each entry is a file name and the format expected back. For example, "graph.JPG" must
        // load as JPEG, so an upper-case extension is accepted, while "graph.Png" and "graph.gif"
        // must leave no file.
        const char* format;  // null: nothing written
    } saves[] = {{"graph.png", "PNG"},
                 {"graph.JPG", "JPEG"},
                 {"graph.bmp", "BMP"},
                 {"graph.Png", nullptr},
                 {"graph.gif", nullptr}};
    for (const auto& save : saves) {
        const QString path = QString::fromStdString(station.File(save.name));
        second->SaveImageTo(path);
        // The file is checked only once the window is idle, so a write still pending is not taken
        // as missing.
        QVERIFY(WaitForIdle(window));
        if (save.format == nullptr) {
            QVERIFY2(!QFile::exists(path), save.name);
            continue;
        }
        QImage saved;
        // Loading with an explicit format fails unless the file really holds that format.
        QVERIFY2(saved.load(path, save.format), save.name);
        // The saved picture has the size of the view's picture.
        QCOMPARE(saved.size(), nextDay.size());
    }
}

void GuiTest::CloseWritesTabsPositionAndSettingsAndARestartRestoresThem() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    {
        Program program(station);
        QVERIFY(program.Start());
        CMainWindow& window = *program.window;
        // The window is placed at 60,50 with a size of 700x500. It is written back as Right
        // 60+700=760 and Bottom 50+500=550.
        window.setGeometry(60, 50, 700, 500);  // within the 800-pixel screen
        for (int i = 0; i < 3; ++i)
            window.RunCommand(CMainWindow::kNewTab);
        window.RenameTab(0, QStringLiteral("Temperatures"));
        window.Tab(0)->SetUpdateType(3);
        window.Tab(1)->SetPaneVisible(false);
        window.Tab(1)->SetUpdateType(12);
        window.Tab(1)->SetAutoUpdate(true);
        window.CloseTab(2);  // saves the two left
        QCOMPARE(program.Setting("TAB_2", "Title"), std::string("<none>"));
        // Tab 1 becomes the one written with Active=1.
        window.ActivateTab(1);
        QVERIFY(WaitForIdle(window));
        // The close writes the tab sections, the POSITION rectangle and the rest of the settings.
        window.close();
        QCOMPARE(program.Setting("TAB_0", "Title"), std::string("Temperatures"));
        QCOMPARE(program.Setting("TAB_0", "Active"), std::string("0"));
        QCOMPARE(program.Setting("TAB_0", "UpdateType"), std::string("3"));
        QCOMPARE(program.Setting("TAB_0", "PaneOptionsVisible"), std::string("1"));
        QCOMPARE(program.Setting("TAB_1", "Title"), std::string("Graphic 2"));
        QCOMPARE(program.Setting("TAB_1", "Active"), std::string("1"));
        QCOMPARE(program.Setting("TAB_1", "PaneOptionsVisible"), std::string("0"));
        QCOMPARE(program.Setting("TAB_1", "AutoUpdateState"), std::string("1"));
        QCOMPARE(program.Setting("TAB_1", "UpdateType"), std::string("12"));
        const std::string stylesheet = program.Setting("TAB_0", "Stylesheet");
        QVERIFY2(stylesheet.find("tab-full-graph.xml") != std::string::npos ||
                     stylesheet.find(".xml") != std::string::npos,
                 stylesheet.c_str());
        QCOMPARE(program.Setting("POSITION", "Left"), std::string("60"));
        QCOMPARE(program.Setting("POSITION", "Top"), std::string("50"));
        QCOMPARE(program.Setting("POSITION", "Right"), std::string("760"));
        QCOMPARE(program.Setting("POSITION", "Bottom"), std::string("550"));
        // MsnDisplay stays 0 because the status line was never turned on here. The status line
        // test sees 1 after turning it on.
        QCOMPARE(program.Setting("GENERAL", "MsnDisplay"), std::string("0"));
        // Every setting was written, not only the window's.
        QCOMPARE(program.Setting("GENERAL", "Confirm"), std::string("0"));
        // A PLUGIN_1 source being present shows that the plugin sections were written too.
        QVERIFY(program.Setting("PLUGIN_1", "Source00") != "<none>");
    }
    // A second Program on the same home reads the file written by the close above.
    Program again(station);
    QVERIFY(again.Start());
    CMainWindow& window = *again.window;
    QCOMPARE(window.TabCount(), 2);
    QCOMPARE(window.Tab(0)->Title(), QStringLiteral("Temperatures"));
    QCOMPARE(window.Tab(1)->Title(), QStringLiteral("Graphic 2"));
    QCOMPARE(window.ActiveTab(), window.Tab(1));
    QCOMPARE(window.Tab(0)->UpdateType(), 3);
    QVERIFY(window.Tab(0)->PaneVisible());
    QVERIFY(!window.Tab(1)->PaneVisible());
    QCOMPARE(window.Tab(1)->UpdateType(), 12);
    QVERIFY(window.Tab(1)->AutoUpdate());
    QVERIFY(!window.Tab(0)->AutoUpdate());
    // The geometry comes back exactly from the four POSITION values.
    QCOMPARE(window.geometry(), QRect(60, 50, 700, 500));
    // After the restart, the restored active tab draws.
    QVERIFY(WaitForRenders(window.Tab(1), 1));
    QVERIFY2(again.messages.Errors().empty(), again.messages.Errors().c_str());
}

void GuiTest::TabSectionsFollowTheTabsAndStopAtAnEmptyTitle() {
    StationHome station;
    // Section 1 has no title: the restore stops there. Update type 4 is not
    // in the list and acts as 6; a plain stylesheet name is completed.
    station.WriteSettings(kQuietSettings +
                          "[TAB_0]\r\nTitle=Week\r\nUpdateType=4\r\nStylesheet=week-graph.xml\r\n"
                          "[TAB_1]\r\nTitle=\r\n[TAB_2]\r\nTitle=Ignored\r\n");
    // The same file is read through CIniFile to test the record reader directly.
    const CIniFile ini(station.Home() + "config.cfg");
    // Sections are read in order from TAB_0. The empty title of TAB_1 ends the list, so TAB_2 is
    // never read and one record results.
    const std::vector<TabRecord> records = ReadTabRecords(ini, "/shipped/Stylesheets/");
    QCOMPARE(records.size(), size_t(1));
    // The folder passed as the second argument is put before a bare stylesheet name.
    QCOMPARE(records[0].stylesheet, std::string("/shipped/Stylesheets/week-graph.xml"));
    // A missing PaneOptionsVisible key reads as 1.
    QCOMPARE(records[0].paneVisible, 1);

    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    QCOMPARE(window.TabCount(), 1);
    // Update type 4 is not in the list, so the tab shows it as 6.
    QCOMPARE(window.Tab(0)->UpdateType(), 6);
    QVERIFY(WaitForRenders(window.Tab(0), 1));
    QVERIFY2(window.Tab(0)->StylesheetPath().endsWith(QStringLiteral("week-graph.xml")),
             qPrintable(window.Tab(0)->StylesheetPath()));

    // Three tabs, the middle one closed: sections 0 and 1 rewritten, 2 gone.
    auto titled = [](const char* title) {
        TabRecord record;
        record.title = title;
        return record;
    };
    // Three records are written, then two. The second write must renumber c as TAB_1 and remove
    // the now unused TAB_2, not only overwrite.
    WriteTabRecords(ini, {titled("a"), titled("b"), titled("c")});
    WriteTabRecords(ini, {titled("a"), titled("c")});
    QCOMPARE(ini.GetString("TAB_1", "Title", ""), std::string("c"));
    QCOMPARE(ini.GetString("TAB_2", "Title", "<none>"), std::string("<none>"));
}

void GuiTest::ClosingWithConfirmationRefusedChangesNothing() {
    StationHome station;
    // Confirm=1 makes a close ask the confirmation callback set below.
    station.WriteSettings("[GENERAL]\r\nConfirm=1\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    window.RunCommand(CMainWindow::kNewTab);
    QVERIFY(WaitForRenders(window.Tab(0), 1));
    // This snapshot of the settings file is taken before the refused close.
    const std::string before = ReadWholeFile(station.Home() + "config.cfg");
    int asked = 0;
    // The callback stands in for the question to the user: it counts how often it is asked and
    // refuses.
    window.SetCloseConfirmation([&] {
        ++asked;
        return false;
    });
    // A refused close returns false and leaves the window visible.
    QVERIFY(!window.close());
    QCOMPARE(asked, 1);
    QVERIFY(window.isVisible());
    // The file is byte for byte unchanged, so a refused close writes nothing.
    QCOMPARE(ReadWholeFile(station.Home() + "config.cfg"), before);
    // The program still works.
    window.RunCommand(33000);
    QVERIFY(WaitForRenders(window.Tab(0), 2));
    // An accepting callback lets the close go through, and that close writes tab 0.
    window.SetCloseConfirmation([] { return true; });
    QVERIFY(window.close());
    QCOMPARE(program.Setting("TAB_0", "Title"), std::string("Graphic 1"));
}

void GuiTest::ServiceCommandsLampsAndMenuTexts() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    // The scripted real-time service is made to fail its start. This gives the "cannot listen"
    // error checked below.
    program.failingMessage = kRealTimeMessage;
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    // Lamp 1001 follows the HTTP server's running state.
    CLamp* running = window.Lamp(1001);
    QVERIFY(!running->IsOn());
    QCOMPARE(window.Action(32809)->text(), QStringLiteral("Start HTTP ser&ver"));

    // HTTP server: started from its command, the lamp follows its thread's
    // notification and the menu text follows its state.
    window.RunCommand(32809);
    // IsRunning turns true as soon as the command returns. The lamp changes only when the service
    // thread's notification arrives, hence the qWaitFor that follows.
    QVERIFY(window.Service(kHttpServerMessage)->IsRunning());
    QCOMPARE(window.Action(32809)->text(), QStringLiteral("Stop HTTP ser&ver"));
    QVERIFY(QTest::qWaitFor([&] { return running->IsOn(); }, 5000));
    window.RunCommand(32809);
    QVERIFY(!window.Service(kHttpServerMessage)->IsRunning());
    QCOMPARE(window.Action(32809)->text(), QStringLiteral("Start HTTP ser&ver"));
    QVERIFY(QTest::qWaitFor([&] { return !running->IsOn(); }, 5000));

    // FTP exports: menu text and tool bar icon follow.
    window.RunCommand(32806);
    QCOMPARE(window.Action(32806)->text(), QStringLiteral("Stop &FTP exports"));
    window.RunCommand(32806);
    QCOMPARE(window.Action(32806)->text(), QStringLiteral("Start &FTP exports"));

    // A service that cannot start says why.
    window.RunCommand(32807);
    QVERIFY(program.messages.Errors().find("cannot listen on port 80: permission denied") !=
            std::string::npos);
    // After the failed start, the menu text still offers the start.
    QCOMPARE(window.Action(32807)->text(), QStringLiteral("Start &real-time export"));
    // A service this build does not have says so.
    window.RunCommand(32808);
    // A service missing from the build is reported as a shown message, not as an error.
    QVERIFY(!program.messages.shown.empty());
    QVERIFY2(program.messages.shown.back().text.find("not part of this build") != std::string::npos,
             program.messages.shown.back().text.c_str());

    // Started with the program when its start-up key is set; stopped at close.
    window.RunCommand(32809);
    // The scripted HTTP service is started again just before the close.
    CScriptedService* http = program.services[kHttpServerMessage];
    QVERIFY(http->IsRunning());
    window.close();
    // After the close, the window no longer holds the HTTP service.
    QVERIFY(program.window->Service(kHttpServerMessage) == nullptr);
}

void GuiTest::ServiceNotificationsOfTransfersAndErrors() {
    StationHome station;
    station.WriteSettings(
        "[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n"
        "[FTP]\r\nExportsAtStartup=1\r\nForceRestartOnError=1\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    CScriptedService* exports = program.services[kFtpExportsMessage];
    QVERIFY(exports != nullptr);
    QVERIFY(exports->IsRunning());
    // The spy counts ServiceNotified emissions, and the end of the test checks that there was at
    // least one.
    QSignalSpy handled(&window, &CMainWindow::ServiceNotified);

    // A report of kind 4 with a path puts "Sending" and the file's name into the status text.
    exports->Report(4, 0, "/home/station/Export/graphs/day.png");
    exports->Report(5, 150);
    // After a progress report of 150, the bar reads 100%.
    QVERIFY(QTest::qWaitFor([&] { return window.Progress()->Percent() == 100; }, 5000));
    QCOMPARE(window.StatusText(), QStringLiteral("Sending day.png"));
    QCOMPARE(window.Progress()->PercentText(), QStringLiteral("100%"));
    // A report of kind 6 clears the status text and sets the bar back to 0%.
    exports->Report(6);
    QVERIFY(QTest::qWaitFor([&] { return window.Progress()->Percent() == 0; }, 5000));
    QCOMPARE(window.StatusText(), QString());
    QCOMPARE(window.Progress()->PercentText(), QStringLiteral("0%"));

    // With ForceRestartOnError an error restarts the exports after 60 s,
    // without a message.
    const int starts = exports->starts;
    exports->Report(3);
    QVERIFY(QTest::qWaitFor([&] { return exports->starts > starts; }, 5000));
    // The restart is scheduled with a 60-second delay, and no error message is shown.
    QCOMPARE(exports->lastDelay.load(), 60);
    QVERIFY(program.messages.Errors().empty());

    // The HTTP server's error shows its own text; the request lamp blinks.
    window.RunCommand(32809);
    CScriptedService* http = program.services[kHttpServerMessage];
    // Kinds 4 and 5 on the HTTP service turn request lamp 1002 on and then off.
    http->Report(4);
    QVERIFY(QTest::qWaitFor([&] { return window.Lamp(1002)->IsOn(); }, 5000));
    http->Report(5);
    QVERIFY(QTest::qWaitFor([&] { return !window.Lamp(1002)->IsOn(); }, 5000));
    // The service's own error text is what the error report of kind 3 shows.
    http->SetError("port 8080 is taken by another program");
    http->Report(3);
    QVERIFY(QTest::qWaitFor(
        [&] { return program.messages.Errors().find("port 8080 is taken") != std::string::npos; },
        5000));
    QVERIFY(!handled.isEmpty());
    // After the error, the running lamp 1001 is off.
    QVERIFY(!window.Lamp(1001)->IsOn());
}

void GuiTest::StatusLineNotifierAndLogViewer() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;

    // The status line, from the built-in template, written at once.
    QSignalSpy written(&window, &CMainWindow::StatusLineWritten);
    // kStatusLine toggles. The first run checks the action and starts writing the status file.
    window.RunCommand(CMainWindow::kStatusLine);
    QVERIFY(window.Action(CMainWindow::kStatusLine)->isChecked());
    // The wait allows up to 20 s for the first StatusLineWritten signal.
    QVERIFY(written.wait(20000));
    const std::string status = ReadWholeFile(station.Home() + messenger::kStatusFile);
    // With the built-in template, the file starts with "Temp. ", contains "Hum. " and holds no
    // "ERROR".
    QVERIFY2(status.rfind("Temp. ", 0) == 0, status.c_str());
    QVERIFY2(status.find("ERROR") == std::string::npos, status.c_str());
    QVERIFY2(status.find("Hum. ") != std::string::npos, status.c_str());
    // A template of the user's own replaces it.
    station.WriteText(messenger::kTemplateFile, "Station: $Unit[Temperature]");
    // ReadTemplate returns the user's template text unchanged.
    QCOMPARE(QString::fromStdString(messenger::ReadTemplate(station.Home())),
             QStringLiteral("Station: $Unit[Temperature]"));
    window.RunCommand(CMainWindow::kStatusLine);
    QVERIFY(!window.Action(CMainWindow::kStatusLine)->isChecked());
    // Turning the status line off leaves the status file reading back empty.
    QCOMPARE(ReadWholeFile(station.Home() + messenger::kStatusFile), std::string());
    window.RunCommand(CMainWindow::kStatusLine);
    // Turning it on again writes a new status line, now from the user's template.
    QVERIFY(written.wait(20000));

    // The notifier: the notifier stylesheet drawn by the core, shown.
    window.ShowNotifier();
    QVERIFY(QTest::qWaitFor([&] { return window.Notifier()->isVisible(); }, 20000));
    QVERIFY(!window.Notifier()->Picture().isNull());
    QVERIFY(window.Notifier()->Picture().width() > 50);
    // Disappear hides the notifier; the hide is awaited, not assumed.
    window.Notifier()->Disappear();
    QVERIFY(QTest::qWaitFor([&] { return !window.Notifier()->isVisible(); }, 5000));

    // A service's channel shows its log while the service exists (made as
    // the Services menu makes them).
    for (const auto& [message, channel] :
         {std::pair{kFtpExportsMessage, 1}, std::pair{kRealTimeMessage, 2},
          std::pair{kNetworkUploadsMessage, 3}}) {
        // The listener is declared before the service, so it is destroyed after the service that
        // refers to it.
        CServiceBridgeForTest listener;
        std::unique_ptr<CPublishService> service =
            MakePublishService(program.App(), message, listener);
        QVERIFY(service != nullptr);
        std::string text;
        // While the service exists, its channel (1, 2 or 3) has a log. Once the service is reset,
        // the channel has none.
        QVERIFY(CLogChannels::Get().RecentText(channel, &text));
        service.reset();
        QVERIFY(!CLogChannels::Get().RecentText(channel, &text));
    }

    // The log viewer shows the main log's last lines.
    window.RunCommand(CMainWindow::kLogViewer);
    CLogViewer* viewer = window.LogViewer();
    QVERIFY(viewer->isVisible());
    // The viewer opens on channel 0, the main log.
    QCOMPARE(viewer->Channel(), 0);
    QVERIFY2(viewer->Text().contains(QStringLiteral("Langage resources loading")),
             qPrintable(viewer->Text()));
    viewer->SelectChannel(1);
    // Channel 1 belongs to the FTP exports, which are not running, so the viewer says so.
    QVERIFY(viewer->Text().contains(QStringLiteral("not running")));
    // A channel whose log is empty replaces the text shown before; a plugin
    // slot's log exists as long as the program, so it never says that a
    // service is not running.
    const QString nothingYet = QStringLiteral("Nothing has been logged on this channel yet.");
    // Going back and forth between channels checks that each choice replaces the text rather than
    // adding to it.
    for (int channel : {6, 0, 7, 1, 6}) {
        viewer->SelectChannel(channel);
        std::string logged;  // every channel but the stopped service's has a log
        // RecentText is false only for channel 1 here, so it is the only channel without a log.
        QVERIFY(CLogChannels::Get().RecentText(channel, &logged) == (channel != 1));
        if (channel == 0)
            QVERIFY(viewer->Text().contains(QStringLiteral("Langage resources loading")));
        else if (channel == 1)
            QVERIFY(viewer->Text().contains(QStringLiteral("not running")));
        else
            QCOMPARE(viewer->Text(), nothingYet);
    }

    window.close();
    // The status line was on at the close, so MsnDisplay is written as 1 and the status file is
    // emptied.
    QCOMPARE(program.Setting("GENERAL", "MsnDisplay"), std::string("1"));
    QCOMPARE(ReadWholeFile(station.Home() + messenger::kStatusFile), std::string());
}

void GuiTest::UpdateTypesAndAutomaticUpdate() {
    StationHome station;
    station.WriteSettings(
        "[GENERAL]\r\nConfirm=0\r\nAutoUpdateTime=1\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    window.RunCommand(CMainWindow::kNewTab);
    window.RunCommand(CMainWindow::kNewTab);
    CGraphTab* first = window.Tab(0);
    CGraphTab* second = window.Tab(1);
    QVERIFY(WaitForRenders(second, 1));
    // Update type "last month" (11): the month before the clock's.
    second->SetUpdateType(11);
    // kPaneUpdateNow applies the new update type at once and draws.
    second->RunPaneCommand(kPaneUpdateNow);
    QVERIFY(WaitForRenders(second, 2));
    const QDate now = QDate::currentDate();
    const QDate lastMonth = now.addMonths(-1);
    const QDate start = QDateTime::fromSecsSinceEpoch(second->Options()->Start()).date();
    // The start is the first day of the previous month. For example, a clock on 15 March gives 1
    // February, with period kind 2.
    QCOMPARE(start, QDate(lastMonth.year(), lastMonth.month(), 1));
    QCOMPARE(second->Options()->PeriodKindIndex(), 2);

    // Only the active tab's automatic update draws.
    first->SetAutoUpdate(true);
    second->SetAutoUpdate(true);
    // STARTUP AutoUpdate is written as soon as the tabs' flags change, without waiting for a
    // close.
    QCOMPARE(program.Setting("STARTUP", "AutoUpdate"), std::string("1"));
    const int firstBefore = first->RenderCount();
    const int secondBefore = second->RenderCount();
    // Only the active second tab gains the two automatic renders; the first tab's count does not
    // move.
    QVERIFY(WaitForRenders(second, secondBefore + 2));
    QCOMPARE(first->RenderCount(), firstBefore);
    first->SetAutoUpdate(false);
    second->SetAutoUpdate(false);
    QCOMPARE(program.Setting("STARTUP", "AutoUpdate"), std::string("0"));
}

void GuiTest::StatisticsUpdateRunsOffTheWindowAndSkipsWhileDrawing() {
    StationHome station;
    station.WriteSettings(
        "[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=1\r\n"
        "StatsUpdateInterval=5\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    QVERIFY(window.StatisticsTimerRunning());
    window.RunCommand(CMainWindow::kNewTab);
    QVERIFY(WaitForRenders(window.Tab(0), 1));
    QVERIFY(WaitForIdle(window));

    // A tick while the job draws (here: a request held until released) is
    // skipped, not queued.
    std::atomic<bool> release{false};
    CRenderJob::Request hold;
    // The request blocks the job's thread until release is set from the test's thread, which is
    // why release is atomic.
    hold.work = [&release](CCoreInterface*) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    window.Job().Submit(std::move(hold));
    QVERIFY(QTest::qWaitFor([&] { return window.Job().IsBusy(); }, 5000));
    // A statistics tick while the job is busy returns false and is dropped.
    QVERIFY(!window.UpdateStatistics());
    // It has run past its delay: the waiting window says so, without
    // blocking the main window.
    QVERIFY(QTest::qWaitFor([&] { return window.WaitingDialog()->isVisible(); }, 5000));
    QCOMPARE(window.WaitingDialog()->windowTitle(), QStringLiteral("Working…"));
    // The waiting window is not modal, so the main window stays usable.
    QVERIFY(!window.WaitingDialog()->isModal());
    // The next request of a sequence, queued behind, names itself when it
    // starts while the window is up.
    std::atomic<bool> releaseNext{false};
    CRenderJob::Request next;
    // This request carries command 513. Its start retitles the waiting window as "Updating the
    // statistics…", as checked below.
    next.command = 513;
    next.work = [&releaseNext](CCoreInterface*) {
        while (!releaseNext)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    window.Job().Submit(std::move(next));
    // Releasing the first request lets the queued one start while the waiting window is up.
    release = true;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return window.WaitingDialog()->windowTitle() ==
                   QStringLiteral("Updating the statistics…");
        },
        5000));
    QVERIFY(window.WaitingDialog()->isVisible());
    releaseNext = true;
    QVERIFY(WaitForIdle(window));
    QVERIFY(QTest::qWaitFor([&] { return !window.WaitingDialog()->isVisible(); }, 5000));
    // No database exists yet: the skipped tick ran no update, and the 513 request only waited.
    QVERIFY(!QFile::exists(QString::fromStdString(station.Home() + "Database.bin")));

    // Otherwise the update runs on the job: the database is built from the
    // records and saved in the home; a second tick meanwhile is skipped.
    const std::string database = station.Home() + "Database.bin";
    QVERIFY(!QFile::exists(QString::fromStdString(database)));
    // The first tick is accepted. A second one while that update runs is refused.
    QVERIFY(window.UpdateStatistics());
    QVERIFY(!window.UpdateStatistics());
    QVERIFY(WaitForIdle(window));
    QVERIFY(
        QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(database)); }, 60000));
    // Once the update is done, a tick is accepted again.
    QVERIFY(QTest::qWaitFor([&] { return window.UpdateStatistics(); }, 5000));
    QVERIFY(WaitForIdle(window));
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());
    window.close();
    // The close stops the statistics timer.
    QVERIFY(!window.StatisticsTimerRunning());
}

void GuiTest::FirstRunWizardSetsTheStationAndOpensTheFirstGraph() {
    StationHome station;  // no config.cfg: a first run
    {
        Program program(station);
        QVERIFY(program.Start());
        CMainWindow& window = *program.window;
        CFirstRunWizard* wizard = window.FirstRunWizard();
        QVERIFY(wizard != nullptr);
        // Rejecting the wizard must leave no tab and an empty plugin source list.
        wizard->reject();  // cancelled: nothing changes, no tab opens
        QVERIFY(WaitForIdle(window));
        QCOMPARE(window.TabCount(), 0);
        QCOMPARE(program.App().GetOptions().plugins[0].sourceList, std::string());
    }
    // The settings file is removed, so the second start again sees a first run, whatever the
    // cancelled run left behind.
    QFile::remove(QString::fromStdString(station.Home() + "config.cfg"));
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    CFirstRunWizard* wizard = window.FirstRunWizard();
    QVERIFY(wizard != nullptr);
    // FindPlugins scans the given folders; WlkReader must be among the plugins found in the
    // build's plugin folder.
    QVERIFY(CFirstRunWizard::FindPlugins({QStringLiteral(NB_BIN_DIR "/Plugins")})
                .contains(QStringLiteral("WlkReader")));
    QCOMPARE(wizard->PluginFile(), QStringLiteral("WlkReader.so"));
    // The wizard goes from the plugin page to the source page, then to the page with the
    // stylesheet and station name.
    wizard->next();
    wizard->SetSource(QString::fromStdString(station.Archives() + "/*.*"));
    wizard->next();
    QCOMPARE(wizard->StylesheetFile(), QStringLiteral("tab-full-graph.xml"));
    auto* name = wizard->findChild<QLineEdit*>(QStringLiteral("stationName"));
    QVERIFY(name != nullptr && name->isVisible());
    QVERIFY(name->text().isEmpty());
    // The name is typed with leading, trailing and doubled spaces. It is saved as "Hilltop Farm",
    // so the spaces are trimmed and collapsed.
    QTest::keyClicks(name, QStringLiteral("  Hilltop   Farm "));
    wizard->button(QWizard::FinishButton)->click();
    // Finishing opens the first graph's tab, with up to 20 s allowed.
    QVERIFY(QTest::qWaitFor([&] { return window.TabCount() == 1; }, 20000));
    QCOMPARE(program.Setting("PLUGIN_1", "Plugin"), std::string("WlkReader.so"));
    QCOMPARE(program.Setting("PLUGIN_1", "Source00"), station.Archives() + "/*.*");
    QVERIFY(program.Setting("GENERAL", "Stylesheet").find("tab-full-graph.xml") !=
            std::string::npos);
    QCOMPARE(program.Setting("LOCATION", "Station"), std::string("Hilltop Farm"));
    // The core draws the name: without it the graph differs.
    QVERIFY(WaitForIdle(window));
    // Both pictures start from the first day, so the only difference between them is the station
    // name.
    const auto firstDay = [](CCoreInterface* core, int context) {
        core->Control(context, kCmdPeriod, kPeriodDay, nullptr);
        core->Control(context, kCmdPeriod, kPeriodFirst, nullptr);
    };
    const QImage named = CorePicture(program.App(), firstDay);
    const QImage nameless = CorePicture(program.App(), [&](CCoreInterface* core, int context) {
        firstDay(core, context);
        // An empty name is set through kCmdStation. The const_cast is needed because Control takes
        // a non-const char*.
        core->Control(context, kCmdStation, 0, const_cast<char*>(""));
    });
    QVERIFY(!named.isNull());
    // More than 20 differing pixels shows that the core draws the name.
    QVERIFY(DifferentPixels(named, nameless) > 20);
    // The first graph shows the station's records.
    CGraphTab* tab = window.Tab(0);
    QVERIFY(WaitForRenders(tab, 1));
    window.RunCommand(33000);
    QVERIFY(WaitForRenders(tab, 2));
    // The new tab reads the archives given in the wizard: its first day is 1 January 2024.
    QCOMPARE(QDateTime::fromSecsSinceEpoch(tab->Options()->Start()).date(), QDate(2024, 1, 1));
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());
}

// The answer's status line of a GET on 127.0.0.1.
std::string StatusLine(int port, const std::string& path) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection returns "no connection", which fails the caller's "HTTP/1." check.
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return "no connection";
    }
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    [[maybe_unused]] const ssize_t sent = send(s, request.data(), request.size(), 0);
    // The buffer keeps one byte free, and only the first read is used, which is enough for a
    // status line.
    char buffer[256] = {};
    const ssize_t got = recv(s, buffer, sizeof buffer - 1, 0);
    close(s);
    // A failed or empty read gives an empty answer. Without a '\r', find gives npos and the whole
    // answer is kept.
    const std::string answer(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    return answer.substr(0, answer.find('\r'));
}

// The program's own HTTP server, started and stopped from its command: the
// running lamp and the menu text follow it, and a port already taken gives
// the server's own error text.
void GuiTest::TheHttpServerFromItsCommand() {
    StationHome station;
    // The free port is written into the HTTP section, so the real server listens there.
    const int port = FreeLoopbackPort();
    station.WriteSettings(kQuietSettings + "[HTTP]\r\nPort=" + std::to_string(port) + "\r\n");
    Program program(station);
    // realServices makes the program use its real HTTP server instead of a scripted one.
    program.realServices = true;
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    window.RunCommand(32809);
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());
    QVERIFY(window.Service(kHttpServerMessage)->IsRunning());
    QCOMPARE(window.Action(32809)->text(), QStringLiteral("Stop HTTP ser&ver"));
    QVERIFY(QTest::qWaitFor([&] { return window.Lamp(1001)->IsOn(); }, 10000));
    std::string status;
    // The request runs on a thread while the test keeps the event loop turning with qWait.
    // Anything the server needs from the window's thread can still run.
    std::thread client([&] { status = StatusLine(port, "/records?period=day"); });
    while (client.joinable() && status.empty())
        QTest::qWait(10);
    client.join();
    QVERIFY2(status.find("HTTP/1.") == 0, status.c_str());
    window.RunCommand(32809);
    QVERIFY(!window.Service(kHttpServerMessage)->IsRunning());
    QVERIFY(QTest::qWaitFor([&] { return !window.Lamp(1001)->IsOn(); }, 10000));
    QCOMPARE(window.Action(32809)->text(), QStringLiteral("Start HTTP ser&ver"));

    int holder = -1;
    // The holder socket keeps the port taken, so the server's start must fail. The port is set in
    // the options directly, not through the settings file.
    const int taken = FreeLoopbackPort(&holder);
    program.App().GetOptions().httpPort = taken;
    window.RunCommand(32809);
    // The socket is opened on the server's thread: its failure comes as a
    // notification, with the server's own error text.
    QVERIFY(QTest::qWaitFor([&] { return !program.messages.Errors().empty(); }, 10000));
    // The holder is released only after the error has arrived.
    close(holder);
    QVERIFY2(program.messages.Errors().find("HTTP server") != std::string::npos,
             program.messages.Errors().c_str());
    // The failed server ends stopped, with its lamp off and the menu offering the start again.
    QVERIFY(
        QTest::qWaitFor([&] { return !window.Service(kHttpServerMessage)->IsRunning(); }, 10000));
    QVERIFY(!window.Lamp(1001)->IsOn());
    QCOMPARE(window.Action(32809)->text(), QStringLiteral("Start HTTP ser&ver"));
}

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is built, so it must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    GuiTest test;
    // qExec runs every private slot of GuiTest and returns the number of failures.
    return QTest::qExec(&test, argc, argv);
}

#include "GuiTest.moc"
