// Screenshots of the weather windows, run by hand under a real X server:
//   xvfb-run -a -s "-screen 0 1600x1000x24" gui_weather_shots DIR
// writes weather-menu.png, conditions-dialog.png, forecast-page.png,
// plugin-options.png and advisory.png into DIR.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "GuiTestSupport.h"
#include "options/OptionsPage.h"
#include "weather/ForecastPage.h"
#include "weather/NewVersionAdvisory.h"
#include "weather/PluginOptionsDialog.h"
#include "weather/WeatherConditions.h"

namespace {

// Waits 300 ms so pending events, including the first paint of a widget just shown, are handled
// before the grab. It prints one line per file to stdout and returns whether the save worked, so
// Shots can combine the results with &=.
bool Save(QWidget* widget, const QString& folder, const char* name) {
    QTest::qWait(300);
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Sets Confirm and StatsAutoUpdate to 0 in the station settings. Returns 1 if the program does not
// start or if any of the five shots fails to save, otherwise 0.
int Shots(const QString& folder) {
    StationHome station;
    station.WriteSettings("[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n");
    Program program(station);
    if (!program.Start()) {
        std::fprintf(stderr, "%s", program.messages.Errors().c_str());
        return 1;
    }
    CMainWindow& window = *program.window;
    window.RunCommand(33108);  // fog, as declared before
    // Rejecting the dialog still declares the condition, without a comment, so the menu shot shows
    // command 33108 checked.
    window.WeatherConditions()->Dialog()->reject();
    QTest::qWait(200);
    bool ok = true;

    QMenu* menu = window.WeatherConditions()->Menu();
    // The menu is only grabbed while it is popped up, so it is hidden right after its shot.
    menu->popup(window.mapToGlobal(QPoint(200, 30)));
    ok &= Save(menu, folder, "weather-menu.png");
    menu->hide();

    window.RunCommand(33104);
    CWeatherConditionsDlg* dialog = window.WeatherConditions()->Dialog();
    ok &= Save(dialog, folder, "conditions-dialog.png");
    dialog->reject();

    // The forecast page has no window of its own here, so a plain frame hosts it. Load fills the
    // fields from the running program's options.
    QWidget frame;
    frame.setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(&frame);
    COptionsPage* page = MakeForecastPage({program.App(), program.App().GetOptions()}, &frame);
    layout->addWidget(page);
    page->Load();
    frame.resize(680, 560);
    frame.show();
    ok &= Save(&frame, folder, "forecast-page.png");
    frame.hide();

    // A form with a single check box, built the way a plugin would pass it.
    NbOptionsCheck check{"The station takes account of daylight saving time", 1};
    NbOptionsForm form{"Nimbulo - Plugin options", "General", &check, 1};
    CPluginOptionsDialog options(form, &window);
    options.show();
    ok &= Save(&options, folder, "plugin-options.png");
    options.hide();

    // The advisory is given a download address, so its download button shows in the shot.
    CNewVersionAdvisoryDlg advisory(
        QStringLiteral("3.1.0"), QStringLiteral("https://example.org/nimbulo-{0}.tar.gz"), &window);
    advisory.show();
    ok &= Save(&advisory, folder, "advisory.png");
    advisory.hide();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Shots are written to the first argument's folder, or to the current folder when there is
    // none.
    return Shots(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
}
