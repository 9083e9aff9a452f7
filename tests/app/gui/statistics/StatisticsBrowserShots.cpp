// Screenshots of the statistics browser, run by hand under a real X server:
//   xvfb-run -a -s "-screen 0 1600x1000x24" statistics_browser_shots DIR
// writes DIR/statistics-html.png (a day on the "HTML" page),
// DIR/statistics-month.png (a month's page, DIR/statistics-month-end.png
// its end with the month's graph), DIR/statistics-noaa.png (a
// month's NOAA summary) and DIR/statistics-small.png (the smallest size).
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QTreeWidget>

#include <cstdio>

#include "GuiTestSupport.h"
#include "StatisticsBrowser.h"
#include "StatisticsUpdate.h"

namespace {

// Save waits 300 ms so pending paints and layout changes reach the screen, then grabs the window
// from its screen; if that grab is null or narrower than 10 pixels it renders the widget itself
// instead. On a failed write it reports the path on stderr and returns false, otherwise it prints
// the path and returns true.
bool Save(QWidget& window, const QString& path) {
    QTest::qWait(300);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QPixmap picture = shot.isNull() || shot.width() < 10 ? window.grab() : shot;
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Without an argument the pictures go to the current folder; mkpath creates the folder, and
    // any missing parents, if needed.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    StationHome station(3);
    // Confirmations and the automatic statistics update are turned off, so only the explicit build
    // below touches the statistics.
    station.WriteSettings("[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n");
    Program program(station);
    if (!program.Start())
        return 1;
    CNimbuloApp& app = program.App();
    // The statistics are built before the browser opens so it finds a database to read and lists
    // the periods.
    const StatisticsUpdateResult built =
        RunStatisticsUpdate(app.GetCore(), app.GetContextId(kContextStatistics), &app.GetMainLog());
    if (!built.ok) {
        std::fprintf(stderr, "%s\n", built.error.c_str());
        return 1;
    }

    CStatisticsBrowser browser(app, program.window->Job(), program.window.get());
    browser.show();
    // The browser reads its tree once it is shown; the day and month items looked up next exist
    // only after that first read.
    if (!QTest::qWaitFor([&] { return browser.TreeReads() > 0; }, 10000))
        return 1;
    QTreeWidget* tree = browser.Tree();
    tree->setCurrentItem(browser.FindItem(periods::kDay, 2024, 2, 12));
    tree->scrollToItem(tree->currentItem());
    bool ok = Save(browser, folder + QStringLiteral("/statistics-html.png"));
    tree->setCurrentItem(browser.FindItem(periods::kMonth, 2024, 2));
    // Save is called before the && so every picture is attempted even after an earlier one failed.
    ok = Save(browser, folder + QStringLiteral("/statistics-month.png")) && ok;
    // Scrolling the month's page to its maximum brings the graph at its end into view.
    if (auto* view = browser.findChild<QTextBrowser*>())
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ok = Save(browser, folder + QStringLiteral("/statistics-month-end.png")) && ok;
    browser.Pages()->setCurrentIndex(1);
    ok = Save(browser, folder + QStringLiteral("/statistics-noaa.png")) && ok;
    // The size asked for is the smallest the browser accepts, 650 x 300.
    browser.resize(650, 300);
    ok = Save(browser, folder + QStringLiteral("/statistics-small.png")) && ok;
    browser.close();
    return ok ? 0 : 1;
}
