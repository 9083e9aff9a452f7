// Screenshots and measurements of the desktop program, run by hand under a
// real X server (xvfb-run) — see PERFORMANCE.md:
//   gui_shots shots DIR     the main window with two tabs, the notifier and
//                           the log viewer, as PNG files in DIR
//   gui_shots measure       the longest stall of the event loop while a year
//                           graph is drawn and the user switches tabs and
//                           opens menus; the time from a day tab's request to
//                           its picture; the memory with five tabs open
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FirstRunWizard.h"
#include "GuiTestSupport.h"
#include "LogViewer.h"
#include "Notifier.h"
#include "PaneOptions.h"
#include "PaneView.h"

namespace {

// Times every event the window's thread handles, to name the longest.
class CTimedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 took = clock.nsecsElapsed();
        --m_depth;
        if (recording && took > longest) {
            longest = took;
            what = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') +
                   QString::number(event->type());
        }
        return handled;
    }
    bool recording = false;
    qint64 longest = 0;
    QString what;

  private:
    int m_depth = 0;
};

const std::string kSettings =
    "[GENERAL]\r\nConfirm=0\r\n[LOCATION]\r\nStation=Demo station\r\nCountry=France\r\n"
    "[STATISTICS]\r\nStatsAutoUpdate=0\r\n";

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

int Shots(const std::string& folder) {
    StationHome station(2);
    // Records up to today too, for the notifier and the last days.
    const QDate previous = QDate::currentDate().addMonths(-1);
    nbsynth::GenerateMonths(nbsynth::StationOptions{}, previous.year(), previous.month(), 2,
                            station.Archives());
    station.WriteSettings(kSettings);
    Program program(station);
    if (!program.Start())
        return 1;
    CMainWindow& window = *program.window;
    window.resize(1280, 800);
    window.RunCommand(CMainWindow::kNewTab);
    window.RenameTab(0, QStringLiteral("Last days"));
    window.Tab(0)->SetUpdateType(6);
    window.RunCommand(CMainWindow::kNewTab);
    CGraphTab* second = window.Tab(1);
    WaitForRenders(second, 1);
    window.RunCommand(33000);
    WaitForRenders(second, 2);
    window.RunCommand(33002);
    WaitForRenders(second, 3);
    WaitForIdle(window);
    QTest::qWait(300);
    window.grab().save(QString::fromStdString(folder + "/main-window.png"));

    window.ShowNotifier();
    if (!QTest::qWaitFor([&] { return window.Notifier()->isVisible(); }, 20000))
        std::fprintf(stderr, "the notifier did not show\n");
    QTest::qWait(900);
    window.Notifier()->grab().save(QString::fromStdString(folder + "/notifier.png"));
    window.screen()->grabWindow(0).save(QString::fromStdString(folder + "/screen-notifier.png"));

    window.RunCommand(CMainWindow::kLogViewer);
    QTest::qWait(300);
    window.LogViewer()->grab().save(QString::fromStdString(folder + "/log-viewer.png"));
    window.LogViewer()->hide();

    window.OpenFirstRunWizard();
    QTest::qWait(300);
    window.FirstRunWizard()->grab().save(QString::fromStdString(folder + "/first-run.png"));
    // The last step: the first graph's stylesheet and the station's name.
    window.FirstRunWizard()->next();
    window.FirstRunWizard()->SetSource(QStringLiteral("/path/to/archives/*.*"));
    window.FirstRunWizard()->next();
    window.FirstRunWizard()->SetStationName(QStringLiteral("Hilltop Farm"));
    QTest::qWait(300);
    window.FirstRunWizard()->grab().save(
        QString::fromStdString(folder + "/first-run-last-step.png"));
    window.FirstRunWizard()->reject();
    std::printf("screenshots written to %s\n", folder.c_str());
    return 0;
}

int Measure() {
    StationHome station(13);
    station.WriteSettings(kSettings);
    Program program(station);
    if (!program.Start())
        return 1;
    CMainWindow& window = *program.window;
    window.show();

    // A day tab: from the request to the picture handed to the view.
    window.RunCommand(CMainWindow::kNewTab);
    CGraphTab* day = window.Tab(0);
    WaitForRenders(day, 1);
    window.RunCommand(33000);
    WaitForRenders(day, 2);
    std::vector<double> dayTimes;
    for (int i = 0; i < 10; ++i) {
        const int before = day->RenderCount();
        window.RunCommand(i % 2 == 0 ? 33002 : 33001);
        WaitForRenders(day, before + 1);
        dayTimes.push_back(day->LastRequestToPictureMs());
    }
    std::sort(dayTimes.begin(), dayTimes.end());

    // A year of the default graph (every 5-minute record of 2024) drawn
    // again and again while the user moves between tabs
    // and opens menus; a 1 ms timer measures the longest gap of the event
    // loop. The same actions without any drawing give the baseline.
    window.RunCommand(CMainWindow::kNewTab);
    CGraphTab* year = window.Tab(1);
    WaitForRenders(year, 1);
    year->Options()->SetPeriodKindIndex(3);
    year->RunPaneCommand(kPaneFirst);
    WaitForRenders(year, 2);
    WaitForIdle(window);
    const int yearMs = year->Options()->RenderTime();
    auto longestStall = [&](bool drawing, int* renders) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        QMetaObject::Connection again;
        const int before = year->RenderCount();
        if (drawing) {
            again = QObject::connect(year, &CGraphTab::Rendered, [&] {
                year->Options()->SetPeriodKindIndex(3);
                year->RunPaneCommand(kPaneFirst);
            });
            year->RunPaneCommand(kPaneFirst);
        }
        clock.start();
        tick.start(1);
        auto* timed = static_cast<CTimedApplication*>(QCoreApplication::instance());
        timed->recording = true;
        timed->longest = 0;
        // The actions are timed by the program's own event loop, as a
        // user's clicks would be (a test's wait loop sleeps between its
        // rounds, which the 1 ms timer would count as stalls).
        QEventLoop loop;
        QTimer step;
        int steps = 0;
        QMenu* open = nullptr;
        QObject::connect(&step, &QTimer::timeout, [&] {
            if (open != nullptr) {
                open->hide();
                open = nullptr;
            } else if (steps < 40) {
                window.ActivateTab(steps % 2);
                open = window.menuBar()->actions().value(steps % 4)->menu();
                open->popup(window.mapToGlobal(QPoint(10, 10)));
                ++steps;
            } else {
                loop.quit();
            }
        });
        step.start(25);
        loop.exec();
        step.stop();
        tick.stop();
        timed->recording = false;
        std::printf("%s: longest single event %.1f ms (%s, event type %s)\n",
                    drawing ? "drawing" : "nothing drawn", timed->longest / 1e6,
                    qPrintable(timed->what.section(QLatin1Char(' '), 0, 0)),
                    qPrintable(timed->what.section(QLatin1Char(' '), 1, 1)));
        QObject::disconnect(again);
        WaitForIdle(window);
        *renders = year->RenderCount() - before;
        return longest / 1e6;
    };
    // The first opening of each menu and the first switch to a tab build
    // their native windows and load fonts: a one-off cost, timed apart so
    // that it does not hide what the drawing does to the event loop.
    int warmRenders = 0;
    const double firstStall = longestStall(false, &warmRenders);
    int idleRenders = 0;
    int busyRenders = 0;
    const double idleStall = longestStall(false, &idleRenders);
    const double busyStall = longestStall(true, &busyRenders);

    // Memory with five tabs open and drawn.
    window.RunCommand(CMainWindow::kNewTab);
    window.RunCommand(CMainWindow::kNewTab);
    window.RunCommand(CMainWindow::kNewTab);
    for (int i = 0; i < window.TabCount(); ++i) {
        window.ActivateTab(i);
        WaitForIdle(window);
    }
    std::printf(
        "day tab, request to picture handed to the view: median %.1f ms, worst %.1f "
        "ms (10 requests)\n",
        dayTimes[dayTimes.size() / 2], dayTimes.back());
    std::printf("year of the default graph (5-minute records): drawn in %d ms\n", yearMs);
    std::printf(
        "40 tab switches and menus: longest event-loop stall %.1f ms while %d year "
        "graphs were drawn, %.1f ms with nothing drawn\n",
        busyStall, busyRenders, idleStall);
    std::printf("the same actions done for the first time: longest stall %.1f ms\n",
                firstStall);
    std::printf("resident memory with %d tabs: %.1f MB\n", window.TabCount(),
                ResidentKb() / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CTimedApplication application(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "shots")
        return Shots(argc > 2 ? argv[2] : ".");
    if (what == "measure")
        return Measure();
    std::fprintf(stderr, "usage: gui_shots shots DIR | gui_shots measure\n");
    return 2;
}
