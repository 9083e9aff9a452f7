// The options dialog on a synthetic station, under Qt's offscreen platform:
// the real application object, core, archive reader and render job behind
// the real main window, with the options command run as a user runs it.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <set>
#include <sstream>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "GuiTestSupport.h"
#include "Units.h"
#include "options/OptionsDialog.h"
#include "options/OptionsSequence.h"
#include "options/OptionsValues.h"
#include "options/PluginsPage.h"

namespace fs = std::filesystem;

namespace {

// Drives the options dialog end to end through the real main window. Each test builds a station
// home with chosen settings, starts the program and opens the dialog with OpenOptions. It then
// edits widgets found by object name on a page, confirms or cancels, and checks the options
// object, the settings file, the core's answers and its call log. OpenOptions waits for any
// earlier dialog and sequence to disappear first, so one program can open the dialog several times
// in a row. kQuietSettings sets Confirm=0 and StatsAutoUpdate=0, and most tests append their own
// sections to it.
const std::string kQuietSettings =
    "[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n";

// The options command, opened as the user opens it; waits until the plugins
// page has its sources from the core. Messages and the Yes/No warnings are
// answered by the test.
struct OpenOptions {
    // Opens the dialog and installs callbacks that record messages and questions instead of
    // showing them; each question gets the current value of answer. If either object is not found
    // it returns early with plugins left null, so callers check dialog before anything else.
    explicit OpenOptions(CMainWindow& window) {
        // The sequence before has gone.
        gone = QTest::qWaitFor([&] {
            return window.findChild<COptionsDialog*>() == nullptr &&
                   window.findChild<COptionsSequence*>() == nullptr;
        });
        window.RunCommand(CMainWindow::kOptions);
        sequence = window.findChild<COptionsSequence*>();
        dialog = window.findChild<COptionsDialog*>();
        if (dialog == nullptr || sequence == nullptr)
            return;
        plugins = dynamic_cast<CPluginsPage*>(dialog->Page(kPagePlugins));
        dialog->SetMessage([this](const QString& text) { messages << text; });
        dialog->SetQuestion([this](const QString& text) {
            questions << text;
            return answer;
        });
        plugins->SetMessageSink([this](const QString& text) { messages << text; });
        WaitForPlugins();
    }
    // True once the plugins page stops asking the core, false after 30 s; tests call it after each
    // plugin edit because the page answers asynchronously.
    bool WaitForPlugins() const {
        return QTest::qWaitFor([&] { return !plugins->IsBusy(); }, 30000);
    }
    // OK, then (when the dialog closed) the end of the sequence.
    bool Confirm() {
        // The spy is made before accept so that a Finished emitted during accept itself is
        // counted; a dialog still visible after accept means a page refused a value, and false is
        // returned at once.
        QSignalSpy finished(sequence, &COptionsSequence::Finished);
        dialog->accept();
        if (dialog->isVisible())
            return false;
        return finished.count() > 0 || finished.wait(30000);
    }
    template <typename T>
    T* Find(int page, const char* name) const {
        return dialog->Page(page)->findChild<T*>(QString::fromLatin1(name));
    }

    bool gone = false;
    // These QPointers turn null when the objects are deleted, which the warnings test uses to tell
    // a deleted dialog from a hidden one.
    QPointer<COptionsSequence> sequence;
    QPointer<COptionsDialog> dialog;
    CPluginsPage* plugins = nullptr;
    QStringList messages;
    QStringList questions;
    // Value returned to every question; true stands for Yes.
    bool answer = true;
};

// Keeps the text after "Core call: " on each log line, in file order, with any trailing carriage
// return removed; lines without the marker are skipped.
std::vector<std::string> CoreCalls(const std::string& log) {
    std::vector<std::string> calls;
    std::istringstream in(log);
    std::string line;
    const std::string marker = "Core call: ";
    while (std::getline(in, line)) {
        const size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        std::string call = line.substr(at + marker.size());
        if (!call.empty() && call.back() == '\r')
            call.pop_back();
        calls.push_back(call);
    }
    return calls;
}

// Reads a file as a set of lines without carriage returns, so duplicate lines collapse and order
// is lost; the sorted set is what std::set_difference needs.
std::set<std::string> Lines(const std::string& path) {
    std::set<std::string> lines;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.insert(line);
    }
    return lines;
}

// Asks the core for one float of the given context; the value stays 0 if Inquire writes nothing.
float InquireFloat(CNimbuloApp& app, int kind, int command) {
    float value = 0;
    app.GetCore()->Inquire(app.GetContextId(kind), command, 0, &value);
    return value;
}

// The archives of the station home, in month order.
std::vector<std::string> Archives(const StationHome& station) {
    // Directory iteration order is unspecified, so the paths are sorted; month order then depends
    // on the file names sorting that way.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(station.Archives()))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Each slot is one test function, and every one builds its own station home and program, so no
// state carries from one test to the next.
class OptionsTest : public QObject {
    Q_OBJECT

  private slots:
    void ConfirmingWithoutEditsRewritesTheSettingsAndSendsTheBroadcast();
    void ChecksKeepTheDialogOpenOnTheirPage();
    void WarningsAnsweredNoKeepTheDialogOpen();
    void LocationSplitsAnglesAndShowsTheTimeZone();
    void ProbesConvertLimitsWithTheUnitsAndReset();
    void RendererBoundsAndChoices();
    void PluginSourcesByFirstRecordAndFolders();
    void ClearingASlotUnloadsItsPluginAtOnce();
    void PluginButtonsFollowThePlugin();
    void ApplyingReachesTheCoreAndRestartsTheServices();
    void ADefaultFileShowsEveryChoiceFilled();
};

void OptionsTest::ConfirmingWithoutEditsRewritesTheSettingsAndSendsTheBroadcast() {
    StationHome station;
    station.WriteSettings(
        "[GENERAL]\r\nConfirm=0\r\nAutoUpdateTime=7\r\nDateLanguage=Klingon\r\n"
        "Units=4129\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n[LOCATION]\r\nLongitude=-2.352200\r\n"
        "Latitude=48.856613\r\nAltitude=35.5\r\nTimezone=-5\r\n"
        "Station=Paris\r\nCountry=France\r\n[DIRECTX]\r\nInterpolation=0\r\n"
        "[CALIBRATION_5]\r\nUsed=1\r\nSlope=1.01\r\nIntercept=-0.3\r\n"
        "[CUSTOM_SOLAR_RADIATION]\r\nUsed=1\r\nWhiteProbe=5\r\n"
        "BlackProbe=19\r\n"
        // The real-time page always stores its export's type, 3.
        "[FTP_REALTIME_EXPORT]\r\nType=3\r\n");
    Program program(station);
    // Set before Start; the broadcast check below reads the Core call lines of the log.
    program.traceLevel = 10;
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    CNBOptions& o = program.App().GetOptions();
    // The settings as the program writes them, before the dialog.
    QVERIFY(o.WriteSettings(false));
    const std::string path = station.Home() + "config.cfg";
    const std::set<std::string> before = Lines(path);

    OpenOptions options(window);
    QVERIFY(options.dialog != nullptr);
    QVERIFY(options.Confirm());
    QVERIFY2(options.messages.isEmpty(), qPrintable(options.messages.join('\n')));
    QVERIFY(options.questions.isEmpty());

    // Every key as it was, but the automatic update period.
    std::set<std::string> after = Lines(path);
    std::vector<std::string> gone, added;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    const auto join = [](const std::vector<std::string>& lines) {
        QStringList all;
        for (const std::string& line : lines)
            all << QString::fromStdString(line);
        return all.join(QLatin1Char('|'));
    };
    QCOMPARE(join(gone), QStringLiteral("AutoUpdateTime=7"));
    QCOMPARE(join(added), QStringLiteral("AutoUpdateTime=30"));

    // The whole broadcast, in order, then the stylesheet to the graphs.
    const std::vector<std::string> calls =
        CoreCalls(ReadWholeFile(station.File("Logs/Nimbulo.log")));
    // The broadcast is located by its first call, the locale with the stored DateLanguage;
    // everything from there to the end of the log must equal the expected list exactly, so an
    // extra, missing or reordered call fails.
    const auto from = std::find(calls.begin(), calls.end(), "SetLocale (5, Klingon)");
    QVERIFY(from != calls.end());
    std::vector<std::string> expected = {"SetLocale (5, Klingon)"};
    // Each number becomes one Control call on 1024, in this order, and the list ends with a single
    // Control call on 2.
    for (int command : {271,  264, 265, 266, 267, 268, 258, 272, 296, 1032, 261,  262,
                        1025, 273, 274, 275, 276, 305, 522, 523, 304, 263,  4359, 8455})
        expected.push_back("Control (1024, " + std::to_string(command) + ")");
    expected.push_back("Control (2, 1030)");
    QCOMPARE(std::vector<std::string>(from, calls.end()), expected);
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());
}

// Each page that refuses a value keeps the dialog open on that page with its
// message, and nothing is committed.
void OptionsTest::ChecksKeepTheDialogOpenOnTheirPage() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    // One field per page that refuses its text, with a fragment of the message expected.
    struct Case {
        int page;
        const char* field;
        const char* text;
        const char* message;  // a part of it
    };
    const Case cases[] = {
        {kPageLocation, "altitude", "high", "altitude"},
        {kPageProbes, "slope", "1,2.3", "Absolute pressure"},
        {kPageStatistics, "windyThreshold", "500", "0 to 400"},
        {kPageStatistics, "statsInterval", "0", "1 to 1440"},
        {kPageStatistics, "sunshineThreshold", "-1", "0 to 100"},
        {kPageCustomProbes, "radiationMax", "lots", "full radiation"},
        {kPageDisplay, "dxWidth", "wide", "whole numbers"},
    };
    const std::string settings = ReadWholeFile(station.Home() + "config.cfg");
    // Each case opens a fresh dialog; the previous one is rejected at the end of the loop and its
    // Finished awaited, so the next OpenOptions cannot find it.
    for (const Case& c : cases) {
        OpenOptions options(window);
        QVERIFY(options.dialog != nullptr);
        auto* field = options.Find<QLineEdit>(c.page, c.field);
        QVERIFY2(field != nullptr, c.field);
        field->setText(QString::fromLatin1(c.text));
        options.dialog->accept();
        QVERIFY2(options.dialog->isVisible(), c.field);
        QCOMPARE(options.messages.size(), 1);
        QVERIFY2(options.messages[0].contains(QLatin1String(c.message)),
                 qPrintable(options.messages[0]));
        QCOMPARE(options.dialog->CurrentPage(), options.dialog->Page(c.page));
        // The file read before the loop must be unchanged byte for byte, so a refused value wrote
        // nothing.
        QCOMPARE(ReadWholeFile(station.Home() + "config.cfg"), settings);
        QSignalSpy finished(options.sequence, &COptionsSequence::Finished);
        options.dialog->reject();
        QVERIFY(finished.count() > 0 || finished.wait(10000));
    }

    // A second slot in use with no source.
    OpenOptions options(window);
    // Slot 1 is the second slot; in use with no source, accept refuses it and selects the plugins
    // page in the program category.
    options.plugins->SetSlotUsed(1, true);
    QVERIFY(options.WaitForPlugins());
    options.dialog->accept();
    QVERIFY(options.dialog->isVisible());
    QVERIFY2(options.messages.last().contains(QLatin1String("has no source")),
             qPrintable(options.messages.last()));
    QCOMPARE(options.dialog->CurrentCategory(), static_cast<int>(kCategoryProgram));
    QCOMPARE(options.dialog->CurrentPage(), options.plugins);
    options.dialog->reject();
}

// Strings 29 and 30 answered No: the dialog stays, the settings are already
// committed and written; Yes closes it.
void OptionsTest::WarningsAnsweredNoKeepTheDialogOpen() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;

    OpenOptions options(window);
    options.plugins->RemoveSource(0, 0);
    options.Find<QLineEdit>(kPageStylesheets, "stylesheet")->clear();
    options.answer = false;
    options.dialog->accept();
    QVERIFY(options.dialog->isVisible());
    QCOMPARE(options.questions, QStringList{gui::Text(29, "")});
    QCOMPARE(program.Setting("PLUGIN_1", "Source00"), std::string("<none>"));
    options.questions.clear();
    // With Yes, accept asks both questions again in order and closes; the dialog may be hidden or
    // already deleted, which the QPointer shows as null.
    options.answer = true;
    options.dialog->accept();
    QVERIFY(!options.dialog->isVisible() || QTest::qWaitFor([&] {
        return options.dialog == nullptr || !options.dialog->isVisible();
    }));
    QCOMPARE(options.questions, (QStringList{gui::Text(29, ""), gui::Text(30, "")}));
    QCOMPARE(program.App().GetOptions().stylesheet, std::string());
}

void OptionsTest::LocationSplitsAnglesAndShowsTheTimeZone() {
    StationHome station;
    station.WriteSettings(kQuietSettings +
                          "[LOCATION]\r\nLongitude=-1.5\r\nLatitude=45.7625\r\nTimezone=0\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    CNBOptions& o = program.App().GetOptions();
    {
        OpenOptions options(window);
        const auto field = [&](const char* name) {
            return options.Find<QLineEdit>(kPageLocation, name)->text();
        };
        // -1.5 splits into 1 degree, 30 minutes, 0 seconds, with the sign kept on the buttons;
        // 45.7625 gives 45 degrees, 0.7625 × 60 = 45.75 so 45 minutes, and 0.75 × 60 = 45 seconds.
        QCOMPARE(field("longitudeDegrees"), QStringLiteral("1"));
        QCOMPARE(field("longitudeMinutes"), QStringLiteral("30"));
        QCOMPARE(field("longitudeSeconds"), QStringLiteral("0"));
        // Longitudes count positive to the west: the first button (east)
        // holds the negative ones.
        QVERIFY(options.Find<QAbstractButton>(kPageLocation, "longitudeNegative")->isChecked());
        QCOMPARE(field("latitudeDegrees"), QStringLiteral("45"));
        QCOMPARE(field("latitudeMinutes"), QStringLiteral("45"));
        QCOMPARE(field("latitudeSeconds"), QStringLiteral("45"));
        QVERIFY(options.Find<QAbstractButton>(kPageLocation, "latitudePositive")->isChecked());
        // The spin box shows a sign and an h suffix: from +0, five steps down give -5, then eight
        // up give +3, which Confirm stores as the timezone.
        auto* zone = options.Find<QSpinBox>(kPageLocation, "timezone");
        QCOMPARE(zone->text(), QStringLiteral("+0 h"));
        zone->stepBy(-5);
        QCOMPARE(zone->text(), QStringLiteral("-5 h"));
        zone->stepBy(8);
        QCOMPARE(zone->text(), QStringLiteral("+3 h"));
        QVERIFY(options.Confirm());
    }
    QCOMPARE(o.longitude, -1.5f);
    QCOMPARE(o.latitude, 45.7625f);
    QCOMPARE(o.timezone, 3);
    {
        OpenOptions options(window);
        // Seconds 36 with the existing 1 degree 30 minutes gives 1 + 0.5 + 0.01 = 1.51, and the
        // positive button makes it +1.51; the settings file stores it with six decimals.
        options.Find<QLineEdit>(kPageLocation, "longitudeSeconds")->setText(QStringLiteral("36"));
        options.Find<QAbstractButton>(kPageLocation, "longitudePositive")->click();
        QVERIFY(options.Confirm());
    }
    QCOMPARE(o.longitude, 1.51f);
    QCOMPARE(program.Setting("LOCATION", "Longitude"), std::string("1.510000"));
}

void OptionsTest::ProbesConvertLimitsWithTheUnitsAndReset() {
    StationHome station;
    station.WriteSettings(kQuietSettings + "[CALIBRATION_9]\r\nUsed=1\r\nSlope=1.1\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    CNBOptions& o = program.App().GetOptions();
    OpenOptions options(window);
    auto* probe = options.Find<QComboBox>(kPageProbes, "probe");
    auto* temperature = options.Find<QComboBox>(kPageProbes, "temperatureUnit");
    auto* wind = options.Find<QComboBox>(kPageProbes, "windUnit");
    const auto low = [&] { return options.Find<QLineEdit>(kPageProbes, "lowLimit")->text(); };
    const auto high = [&] { return options.Find<QLineEdit>(kPageProbes, "highLimit")->text(); };
    // The probe list starts at index 0; choosing outdoor temperature shows its default low limit
    // in Celsius.
    QCOMPARE(probe->currentIndex(), 0);
    probe->setCurrentIndex(probe->findData(kOutdoorTemperature));
    QCOMPARE(low(), QStringLiteral("-60"));
    // Switching to °F converts the shown limits: -60 × 9/5 + 32 = -76 and 60 × 9/5 + 32 = 140, and
    // switching back to °C gives -60 and 60 again.
    temperature->setCurrentIndex(1);  // °F
    QCOMPARE(low(), QStringLiteral("-76"));
    QCOMPARE(high(), QStringLiteral("140"));
    temperature->setCurrentIndex(0);  // °C again
    QCOMPARE(low(), QStringLiteral("-60"));
    QCOMPARE(high(), QStringLiteral("60"));
    // An edited limit follows the unit too; choosing the same unit again
    // changes nothing.
    options.Find<QLineEdit>(kPageProbes, "highLimit")->setText(QStringLiteral("50"));
    temperature->setCurrentIndex(1);
    temperature->setCurrentIndex(1);
    QCOMPARE(high(), QStringLiteral("122"));
    // Wind speed in m/s: the wind probes' limits, not the temperatures'.
    wind->setCurrentIndex(wind->findData(kMetresPerSecond));
    QCOMPARE(high(), QStringLiteral("122"));
    probe->setCurrentIndex(probe->findData(kWindSpeed));
    QCOMPARE(high(), options::FloatText(static_cast<float>(183 * 0.2778)));
    QVERIFY(options.Find<QCheckBox>(kPageProbes, "calibrationUsed")->isChecked());
    QCOMPARE(options.Find<QLineEdit>(kPageProbes, "slope")->text(), QStringLiteral("1.1"));
    // The resets: corrections off, limits the defaults in the units chosen.
    options.Find<QPushButton>(kPageProbes, "resetCalibration")->click();
    QVERIFY(!options.Find<QCheckBox>(kPageProbes, "calibrationUsed")->isChecked());
    QCOMPARE(options.Find<QLineEdit>(kPageProbes, "slope")->text(), QStringLiteral("1"));
    options.Find<QLineEdit>(kPageProbes, "highLimit")->setText(QStringLiteral("99"));
    options.Find<QPushButton>(kPageProbes, "resetLimits")->click();
    QCOMPARE(high(), options::FloatText(static_cast<float>(183 * 0.2778)));
    QVERIFY(options.Confirm());
    // The stored units combine the chosen temperature and wind flags, the temperature limits are
    // stored as their °F values, and the Hi key of CALIBRATION_5 holds 140 with six decimals.
    QCOMPARE(o.units, static_cast<int>(kFahrenheit | kMetresPerSecond));
    QCOMPARE(o.calibration[kOutdoorTemperature].minimum, -76.0f);
    QCOMPARE(o.calibration[kOutdoorTemperature].maximum, 140.0f);
    QCOMPARE(o.calibration[kWindSpeed].on, 0);
    QCOMPARE(o.calibration[kWindSpeed].factor, 1.0f);
    QCOMPARE(program.Setting("CALIBRATION_5", "Hi"), std::string("140.000000"));
}

void OptionsTest::RendererBoundsAndChoices() {
    StationHome station;
    station.WriteSettings(kQuietSettings +
                          "[DIRECTX]\r\nDXWidth=3000\r\nDXHeight=10\r\nMaxPoints=5\r\n"
                          "DeviceType=3\r\nMultiSampleType=2\r\nInterpolation=1028\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    CNBOptions& o = program.App().GetOptions();
    {
        OpenOptions options(window);
        // Stored values outside the page's bounds are brought into them: width 3000 shows as 2048,
        // height 10 as 64 and MaxPoints 5 as 10, and Confirm stores those.
        QCOMPARE(options.Find<QLineEdit>(kPageDisplay, "dxWidth")->text(), QStringLiteral("2048"));
        QCOMPARE(options.Find<QLineEdit>(kPageDisplay, "dxHeight")->text(), QStringLiteral("64"));
        QCOMPARE(options.Find<QLineEdit>(kPageDisplay, "maxPoints")->text(), QStringLiteral("10"));
        // The core offers the three device types (all drawn in software)
        // and antialiasing off or on.
        auto* device = options.Find<QComboBox>(kPageDisplay, "deviceType");
        // Item data carries the device type and the text comes from the string table; the stored
        // type 3 is the current item.
        QCOMPARE(device->count(), 3);
        QCOMPARE(device->itemText(0), gui::Text(46, ""));
        QCOMPARE(device->itemText(1), gui::Text(47, ""));
        QCOMPARE(device->itemText(2), gui::Text(48, ""));
        QCOMPARE(device->currentData().toInt(), 3);
        auto* antialiasing = options.Find<QComboBox>(kPageDisplay, "antialiasing");
        QCOMPARE(antialiasing->count(), 2);
        QCOMPARE(antialiasing->currentData().toInt(), 2);
        // Choosing another device refills the antialiasing list and selects its first entry, whose
        // data is 0; the data of device item 0 is 1, as the stored deviceType shows.
        device->setCurrentIndex(0);
        QCOMPARE(antialiasing->currentData().toInt(), 0);  // refilled, first chosen
        QVERIFY(options.Confirm());
    }
    QCOMPARE(o.dxWidth, 2048);
    QCOMPARE(o.dxHeight, 64);
    QCOMPARE(o.maxPoints, 10);
    QCOMPARE(o.deviceType, 1);
    QCOMPARE(o.multiSampleType, 0);
    // A smoothing mode that draws like straight lines stays as stored
    // unless the user chooses.
    QCOMPARE(o.interpolation, 1028);
    {
        OpenOptions options(window);
        auto* smoothing = options.Find<QComboBox>(kPageDisplay, "interpolation");
        // Only an explicit choice replaces the stored 1028.
        smoothing->setCurrentIndex(smoothing->findData(kSmoothingSpline));
        QVERIFY(options.Confirm());
    }
    QCOMPARE(o.interpolation, static_cast<int>(kSmoothingSpline));
    // The point limit reaches the graphic context of the core, which answers the clamped 10 and
    // not the stored 5.
    int32_t points = 0;
    program.App().GetCore()->Inquire(program.App().GetContextId(kContextGraphic), kGraphPointLimit,
                                     0, &points);
    QCOMPARE(points, 10);
}

// Sources are ordered by their first record; one starting with a listed one
// is not added; a folder replaces the files and disables Add until removed.
void OptionsTest::PluginSourcesByFirstRecordAndFolders() {
    StationHome station(3);
    const std::vector<std::string> months = Archives(station);
    QCOMPARE(months.size(), size_t(3));
    // A copy of January elsewhere starts with the same record.
    const std::string copies = station.Home() + "copies";
    fs::create_directories(copies);
    // The copy keeps the file name in another folder, so only its first record ties it to January.
    const std::string copy = copies + "/" + fs::path(months[0]).filename().string();
    fs::copy_file(months[0], copy);
    // The first slot on March and January, listed the wrong way round.
    station.WriteText("config.cfg", "[VERSION]\r\nVersion=3.0.35\r\n" + kQuietSettings +
                                        "[PLUGIN_1]\r\nPlugin=WlkReader.dll\r\nSource00=" +
                                        months[2] + "\r\nSource01=" + months[0] + "\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    OpenOptions options(window);
    CPluginsPage* page = options.plugins;
    // A ".dll" name is matched as the settings reader matches it.
    QCOMPARE(page->PluginList(0)->currentText(), QStringLiteral("WlkReader.so"));
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    // The settings list March then January, the page shows January then March, and adding February
    // places it between them.
    QCOMPARE(page->Sources(0), (QStringList{text(months[0]), text(months[2])}));
    page->AddSource(0, text(months[1]));
    QVERIFY(options.WaitForPlugins());
    QCOMPARE(page->Sources(0), (QStringList{text(months[0]), text(months[1]), text(months[2])}));
    // The copy is refused with one message naming it, and the list stays at three.
    page->AddSource(0, text(copy));
    QVERIFY(options.WaitForPlugins());
    QCOMPARE(page->Sources(0).size(), 3);
    QCOMPARE(options.messages.size(), 1);
    QVERIFY(options.messages[0].contains(text(copy)));
    // A file the plugin cannot read: its message, nothing added.
    station.WriteText("notes.wlk", "not an archive");
    page->AddSource(0, text(station.File("notes.wlk")));
    QVERIFY(options.WaitForPlugins());
    QCOMPARE(options.messages.size(), 2);
    QCOMPARE(page->Sources(0).size(), 3);

    page->AddFolder(0, text(station.Archives()));
    QCOMPARE(page->Sources(0), QStringList{text(station.Archives() + "/*.*")});
    QVERIFY(!page->AddButton(0)->isEnabled());
    QVERIFY(!page->AddFolderButton(0)->isEnabled());
    page->RemoveSource(0, 0);
    QVERIFY(page->Sources(0).isEmpty());
    QVERIFY(page->AddButton(0)->isEnabled());
    QVERIFY(page->AddFolderButton(0)->isEnabled());
    QVERIFY(!page->RemoveButton(0)->isEnabled());
    page->AddSource(0, text(months[1]));
    QVERIFY(options.WaitForPlugins());
    QVERIFY(options.Confirm());
    QCOMPARE(program.Setting("PLUGIN_1", "Plugin"), std::string("WlkReader.so"));
    QCOMPARE(program.Setting("PLUGIN_1", "Source00"), months[1]);
    QCOMPARE(program.Setting("PLUGIN_1", "Source01"), std::string("<none>"));
}

// Clearing the second slot's use unloads its plugin at once; confirmed, the
// slot keeps its sources with no plugin; cancelled, nothing loads it again.
// The real-time export keeps running throughout.
void OptionsTest::ClearingASlotUnloadsItsPluginAtOnce() {
    StationHome station;
    // The second slot lists February before January.
    const std::vector<std::string> months = Archives(station);
    const std::string second = "[PLUGIN_2]\r\nPlugin=WlkReader.so\r\nSource00=" + months[1] +
                               "\r\nSource01=" + months[0] + "\r\n";
    station.WriteSettings(kQuietSettings + second);
    // Each pass starts a new program on the same station home; the cancelled pass runs first, and
    // the confirmed one rewrites PLUGIN_2.
    for (bool confirm : {false, true}) {
        Program program(station);
        QVERIFY(program.Start());
        CMainWindow& window = *program.window;
        CCoreInterface* core = program.App().GetCore();
        QVERIFY(core->IsPluginLoaded(kSource1));
        window.RunCommand(32807);  // the real-time export runs
        QVERIFY(window.Service(kRealTimeMessage)->IsRunning());
        OpenOptions options(window);
        QVERIFY(window.Service(kRealTimeMessage)->IsRunning());
        CPluginsPage* page = options.plugins;
        QVERIFY(page->UseCheck(1)->isChecked());
        QCOMPARE(page->Sources(1).size(), 2);
        // Unticking use unloads the plugin before any confirmation while the real-time export
        // keeps running; the page then shows no sources and disables Add.
        page->UseCheck(1)->click();
        QVERIFY(options.WaitForPlugins());
        QVERIFY(window.Service(kRealTimeMessage)->IsRunning());
        QVERIFY(!core->IsPluginLoaded(kSource1));
        QVERIFY(page->Sources(1).isEmpty());
        QVERIFY(!page->AddButton(1)->isEnabled());
        QSignalSpy finished(options.sequence, &COptionsSequence::Finished);
        if (confirm) {
            QVERIFY(options.Confirm());
            // Confirmed, the slot has no plugin but keeps both sources, now in first-record order,
            // January then February.
            QCOMPARE(program.Setting("PLUGIN_2", "Plugin"), std::string(""));
            QCOMPARE(program.Setting("PLUGIN_2", "Source00"), months[0]);
            QCOMPARE(program.Setting("PLUGIN_2", "Source01"), months[1]);
        } else {
            options.dialog->reject();
            QVERIFY(finished.count() > 0 || finished.wait(10000));
            // Cancelled, the options still name the plugin, yet it is not loaded again.
            QCOMPARE(program.App().GetOptions().plugins[1].plugin, std::string("WlkReader.so"));
        }
        QVERIFY(!core->IsPluginLoaded(kSource1));
        QVERIFY(window.Service(kRealTimeMessage)->IsRunning());
        QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());
    }
}

// Add and Add folder by plugin and slot: the database reader takes one table
// and no folder; the CSV reader takes no folder in the second and third
// slots. (Copies of the archive reader stand for them.)
void OptionsTest::PluginButtonsFollowThePlugin() {
    StationHome station;
    fs::create_directories(station.Home() + "Plugins");
    // Copies of the archive reader under the names the page handles differently, so the button
    // rules can be checked without those readers.
    for (const char* name : {"CSV.so", "ODBC.so"})
        fs::copy_file(std::string(NB_BIN_DIR) + "/Plugins/WlkReader.so",
                      station.Home() + "Plugins/" + name);
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    OpenOptions options(*program.window);
    CPluginsPage* page = options.plugins;
    QVERIFY(page->PluginList(0)->findText(QStringLiteral("CSV.so")) >= 0);
    struct Case {
        int slot;
        const char* plugin;
        bool add;
        bool addFolder;
    };
    const Case cases[] = {
        {0, "CSV.so", true, true},   {1, "CSV.so", true, false},  {2, "CSV.so", true, false},
        {1, "ODBC.so", true, false}, {0, "ODBC.so", true, false}, {2, "WlkReader.so", true, true},
    };
    for (const Case& c : cases) {
        // Slots after the first are put in use before a plugin is chosen for them.
        if (c.slot > 0)
            page->SetSlotUsed(c.slot, true);
        page->ChoosePlugin(c.slot, QString::fromLatin1(c.plugin));
        QVERIFY(options.WaitForPlugins());
        // The core's plugin for the slot must be the path FindPlugin resolves for the chosen name,
        // and choosing a plugin clears the slot's sources.
        QCOMPARE(QString::fromStdString(program.App().GetCore()->GetPluginName(
                     c.slot == 0 ? kSource0 : (c.slot == 1 ? kSource1 : kSource2))),
                 QString::fromStdString(program.App().FindPlugin(c.plugin)));
        QVERIFY2(page->Sources(c.slot).isEmpty(), c.plugin);
        QCOMPARE(page->AddButton(c.slot)->isEnabled(), c.add);
        QCOMPARE(page->AddFolderButton(c.slot)->isEnabled(), c.addFolder);
    }
    options.dialog->reject();
}

// A confirmed change reaches every context of the core; the services that
// ran before the dialog run again after it, confirmed or not, and the
// statistics timer is back.
void OptionsTest::ApplyingReachesTheCoreAndRestartsTheServices() {
    StationHome station;
    // StatsAutoUpdate is on here, so the statistics timer runs before the dialog opens.
    station.WriteSettings("[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=1\r\n");
    Program program(station);
    QVERIFY(program.Start());
    CMainWindow& window = *program.window;
    // A tab with one finished render gives the baseline for the redraw expected after each closing
    // of the dialog.
    window.RunCommand(CMainWindow::kNewTab);
    QVERIFY(WaitForRenders(window.Tab(0), 1));
    window.RunCommand(32809);  // HTTP server
    window.RunCommand(32806);  // FTP exports
    QVERIFY(window.StatisticsTimerRunning());
    for (bool confirm : {false, true}) {
        CScriptedService* http = program.services[kHttpServerMessage];
        CScriptedService* exports = program.services[kFtpExportsMessage];
        OpenOptions options(window);
        // Opening the dialog stops the HTTP server, the exports and the statistics timer.
        QVERIFY(!http->IsRunning());
        QVERIFY(!exports->IsRunning());
        QVERIFY(!window.StatisticsTimerRunning());
        options.Find<QLineEdit>(kPageLocation, "altitude")->setText(QStringLiteral("321.5"));
        const int renders = window.Tab(0)->RenderCount();
        if (confirm) {
            QVERIFY(options.Confirm());
            for (int kind : {kContextPlain, kContextGraphic, kContextStatistics})
                QCOMPARE(InquireFloat(program.App(), kind, kCmdAltitude), 321.5f);
        } else {
            QSignalSpy finished(options.sequence, &COptionsSequence::Finished);
            options.dialog->reject();
            QVERIFY(finished.count() > 0 || finished.wait(10000));
            // The settings name no altitude, so after cancelling the plain context still answers
            // 0.
            QCOMPARE(InquireFloat(program.App(), kContextPlain, kCmdAltitude), 0.0f);
        }
        // Made afresh with the settings of now.
        QVERIFY(program.services[kHttpServerMessage]->IsRunning());
        QVERIFY(program.services[kFtpExportsMessage]->IsRunning());
        QVERIFY(window.StatisticsTimerRunning());
        // The tab renders at least once more after the dialog closes, whether confirmed or
        // cancelled.
        QVERIFY(WaitForRenders(window.Tab(0), renders + 1));
    }
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());
}

// On settings that name no altitude unit and no custom probe start, the
// pages show the metric unit and "Not set", and confirming stores nothing
// new; every category's icon has the same size, so the labels line up.
void OptionsTest::ADefaultFileShowsEveryChoiceFilled() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY(program.Start());
    CNBOptions& o = program.App().GetOptions();
    // With no altitude flag in the units and a zero start time, the pages must show metres and Not
    // set.
    QCOMPARE(o.units & kUnitAltitude, 0);
    QCOMPARE(o.customSolar.startTime, 0u);
    OpenOptions options(*program.window);
    QVERIFY(options.dialog != nullptr);
    auto* altitude = options.Find<QComboBox>(kPageProbes, "altitudeUnit");
    QCOMPARE(altitude->currentText(), QStringLiteral("m"));
    QCOMPARE(options.Find<QDateEdit>(kPageCustomProbes, "customSolarStart")->text(),
             QStringLiteral("Not set"));

    QListWidget* categories = options.dialog->Categories();
    const QSize iconSize = categories->iconSize();
    // Every category icon must render at the list's full icon size when asked for that size.
    for (int row = 0; row < categories->count(); ++row) {
        const QIcon icon = categories->item(row)->icon();
        QVERIFY2(icon.actualSize(iconSize) == iconSize, qPrintable(categories->item(row)->text()));
    }

    QVERIFY(options.Confirm());
    QCOMPARE(o.units & kUnitAltitude, 0);
    QCOMPARE(o.customSolar.startTime, 0u);

    // Feet chosen: the altitude limits follow from metres.
    OpenOptions again(*program.window);
    QVERIFY(again.dialog != nullptr);
    auto* probe = again.Find<QComboBox>(kPageProbes, "probe");
    // Data 16 in the probe list; its high limit is read in metres, choosing feet multiplies it by
    // 3.281 formatted as the page formats it, and Confirm stores the foot flag in the altitude
    // bits.
    probe->setCurrentIndex(probe->findData(16));
    const float high = again.Find<QLineEdit>(kPageProbes, "highLimit")->text().toFloat();
    again.Find<QComboBox>(kPageProbes, "altitudeUnit")->setCurrentIndex(1);
    QCOMPARE(again.Find<QLineEdit>(kPageProbes, "highLimit")->text(),
             options::FloatText(static_cast<float>(high * 3.281)));
    QVERIFY(again.Confirm());
    QCOMPARE(static_cast<uint32_t>(o.units) & kUnitAltitude, static_cast<uint32_t>(kFoot));
}

int main(int argc, char** argv) {
    // The platform must be set before QApplication is constructed, since it is chosen then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    OptionsTest test;
    // qExec runs each private slot as a test function, in declaration order.
    return QTest::qExec(&test, argc, argv);
}

#include "OptionsTest.moc"
