// Screenshots of the options dialog, one per category, run by hand under a
// real X server:
//   xvfb-run -a -s "-screen 0 1600x1000x24" options_shots DIR
#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

#include "GuiTestSupport.h"
#include "options/OptionsDialog.h"
#include "options/PluginsPage.h"

// Starts the real program on a station home with fixed location settings and opens the options
// dialog through the main window's command. It then saves one PNG per tab of every category into
// the folder named by the first argument, or the current folder when there is none. Finally it
// cancels the dialog.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    StationHome station(2);
    station.WriteSettings(
        "[GENERAL]\r\nConfirm=0\r\n[LOCATION]\r\nStation=Demo station\r\nCountry=France\r\n"
        "Longitude=-2.3522\r\nLatitude=48.8566\r\nAltitude=35\r\nTimezone=1\r\n"
        "[STATISTICS]\r\nStatsAutoUpdate=0\r\n");
    Program program(station);
    if (!program.Start()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    CMainWindow& window = *program.window;
    window.RunCommand(CMainWindow::kOptions);
    auto* dialog = window.findChild<COptionsDialog*>();
    auto* plugins = dynamic_cast<CPluginsPage*>(dialog->Page(kPagePlugins));
    // Waits up to 30 s for the plugins page to finish with the core; on timeout it only warns, and
    // the screenshots are still taken.
    if (!QTest::qWaitFor([&] { return !plugins->IsBusy(); }, 30000))
        std::fprintf(stderr, "the plugins page is still asking the core\n");
    int shots = 0;
    for (int category = 0; category < kOptionsCategories; ++category) {
        dialog->SelectCategory(category);
        for (int tab = 0; tab < dialog->Tabs()->count(); ++tab) {
            dialog->Tabs()->setCurrentIndex(tab);
            // The pause lets the newly shown tab lay out and paint before it is grabbed; a
            // category with three tabs gives options-C-0.png to options-C-2.png.
            QTest::qWait(200);
            const QString name =
                QStringLiteral("%1/options-%2-%3.png").arg(folder).arg(category).arg(tab);
            dialog->grab().save(name);
            ++shots;
        }
    }
    std::printf("%d screenshots in %s\n", shots, qPrintable(folder));
    dialog->reject();
    QTest::qWait(200);
    return 0;
}
