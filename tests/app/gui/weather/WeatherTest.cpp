// The weather windows of the desktop program on a synthetic station, under
// Qt's offscreen platform: the conditions the user declares (menu, dialog,
// journal, what the core then reports), the options dialog's forecast page,
// the station plugin's options through the program's form, and the
// new-version advisory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "GuiTestSupport.h"
#include "IniFile.h"
#include "NBOptions.h"
#include "options/OptionsPage.h"
#include "weather/ForecastPage.h"
#include "weather/NewVersionAdvisory.h"
#include "weather/PluginOptionsDialog.h"
#include "weather/WeatherConditions.h"

namespace {

// Turns off confirmation and automatic statistics updates. Tests append their own sections to it,
// with the same CRLF line ends.
const std::string kQuietSettings =
    "[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n";

// What the core holds as the declared condition, and what it reports.
int DeclaredCode(CNimbuloApp& app) {
    // The code starts at -1, so a value that was never written shows up as -1 rather than as a
    // real code.
    int32_t code = -1;
    app.GetCore()->Inquire(app.GetContextId(kContextGraphic), kCmdConditions, 0, &code);
    return code;
}
int ReportedCode(CNimbuloApp& app) {
    int32_t code = -1;
    // GetResult gives what the core reports after computing, while Inquire in DeclaredCode gives
    // the declared value that was sent.
    app.GetCore()->GetResult(app.GetContextId(kContextGraphic), kCmdConditions, 0, &code);
    return code;
}

// The check marks of the fourteen commands, as the commands that are checked.
QList<int> Checked(CMainWindow& window) {
    // Walks every command from kFirstCommand to kAutomaticCommand and returns the checked ones in
    // command order. An empty list therefore means nothing is checked.
    QList<int> checked;
    for (int command = weather::kFirstCommand; command <= weather::kAutomaticCommand; ++command) {
        if (window.Action(command)->isChecked())
            checked << command;
    }
    return checked;
}

template <typename T>
T* TopLevel() {
    // Hidden top-level widgets are skipped, so a dialog that was rejected earlier, and is still
    // alive, is not found again.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found != nullptr && found->isVisible())
            return found;
    }
    return nullptr;
}

// Answers the next plugin options form: ticks its box as told, then OK or
// Cancel.
void AnswerPluginForm(bool tick, bool ok, bool* seen) {
    // The zero-delay timer runs only when an event loop turns. That happens inside the modal loop
    // that ShowPluginOptions opens, after the caller has made its call. `seen` is captured by
    // pointer, so the flag must outlive that call.
    QTimer::singleShot(0, [=] {
        auto* dialog = TopLevel<CPluginOptionsDialog>();
        *seen = dialog != nullptr;
        if (dialog == nullptr)
            return;
        // Assumes the form has at least one check box, which holds for the single-check forms
        // these tests build.
        dialog->Checks().at(0)->setChecked(tick);
        if (ok)
            dialog->accept();
        else
            dialog->reject();
    });
}

// One HTTP answer on 127.0.0.1 for the new-version check.
class RevisionServer {
  public:
    // The zero port in `address` lets the system pick a free port, and getsockname reads that port
    // back. The thread is started last, after m_port and the listener are set. Because m_thread is
    // declared after every member that Serve uses, all of them are built before the thread runs.
    explicit RevisionServer(std::string body) : m_body(std::move(body)) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 4);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // Serve checks m_stop at least every 50 ms between polls, so join waits for that at most, plus
    // any answer already being sent.
    ~RevisionServer() {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    std::string Address() const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/LastRevision.txt";
    }

  private:
    // Serves the same answer to every connection until stopped. It reads only until the blank line
    // that ends the headers, or until the peer closes or fails, and it ignores what was asked.
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int client = accept(m_listener, nullptr, nullptr);
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // Content-Length and "Connection: close" let the client know where the body ends
            // without waiting on the socket.
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
                "\r\nConnection: close\r\n\r\n" + m_body;
            // MSG_NOSIGNAL stops a client that has already closed from raising SIGPIPE and killing
            // the test process.
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    std::string m_body;
    int m_listener = -1;
    int m_port = 0;
    // Atomic because the destructor writes it on the test thread while Serve reads it on the
    // server thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

// Each slot builds its own station and program, so no state carries from one test to the next.
class WeatherTest : public QObject {
    Q_OBJECT

  private slots:
    void DeclaredConditionReachesTheCoreAndTheJournal();
    void CancelAndAutomaticWriteNoLine();
    void JournalThatCannotBeWrittenKeepsTheDialogOpen();
    void JournalLines();
    void ForecastPageWorksOnACopy();
    void PluginOptionsThroughTheProgramsForm();
    void NewVersionAdvisoryShowsOnce();
};

void WeatherTest::DeclaredConditionReachesTheCoreAndTheJournal() {
    StationHome station;
    station.WriteSettings(kQuietSettings + "[FORECAST]\r\nfog_comment=Thick fog\r\n");
    station.WriteText("reports.csv", "earlier line\r\n");
    Program program(station);
    QVERIFY2(program.Start(), program.messages.Errors().c_str());
    CMainWindow& window = *program.window;
    CWeatherConditions& conditions = *window.WeatherConditions();
    // At startup only the automatic command is checked.
    QCOMPARE(Checked(window), QList<int>{weather::kAutomaticCommand});

    // Fog: the dialog starts from the settings' comment; the comment typed
    // goes into the journal on one line, not into the settings.
    window.Action(33108)->trigger();
    CWeatherConditionsDlg* dialog = conditions.Dialog();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    // The dialog opened by command 33108 carries condition code 6.
    QCOMPARE(dialog->Code(), 6);
    QCOMPARE(dialog->Comment(), QStringLiteral("Thick fog"));
    QCOMPARE(DeclaredCode(program.App()), 13);  // nothing is sent while the dialog is open
    // The comment has a line break, which the journal turns into one space, giving "a b".
    dialog->Editor()->setPlainText(QStringLiteral("a\nb"));
    dialog->accept();
    // The confirmation time is kept from the dialog so the expected journal line can be built with
    // the same timestamp.
    const std::time_t confirmed = dialog->ConfirmedAt();
    QVERIFY(confirmed != 0);
    QVERIFY(WaitForIdle(window));
    // QTRY_VERIFY polls until the conditions object has dropped its dialog after the accept.
    QTRY_VERIFY(conditions.Dialog() == nullptr);

    QCOMPARE(ReportedCode(program.App()), 6);
    QCOMPARE(Checked(window), QList<int>{33108});
    // The new line is appended after the existing content, and the earlier line is not rewritten.
    QCOMPARE(ReadWholeFile(station.File("reports.csv")),
             "earlier line\r\n" + weather::JournalLine(confirmed, "a b"));
    // The typed comment did not replace the settings' comment for code 6.
    QCOMPARE(program.App().GetOptions().conditionComments[6], std::string("Thick fog"));

    // The next fog dialog starts from the settings' comment again.
    window.RunCommand(33108);
    QVERIFY(conditions.Dialog() != nullptr);
    QCOMPARE(conditions.Dialog()->Comment(), QStringLiteral("Thick fog"));
    conditions.Dialog()->reject();
    QVERIFY(WaitForIdle(window));
}

// Cancelling a condition's dialog and choosing automatic must both leave the journal file
// uncreated.
void WeatherTest::CancelAndAutomaticWriteNoLine() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    Program program(station);
    QVERIFY2(program.Start(), program.messages.Errors().c_str());
    CMainWindow& window = *program.window;
    CWeatherConditions& conditions = *window.WeatherConditions();

    // Cancel still declares the condition, without a comment.
    window.RunCommand(33106);
    QVERIFY(conditions.Dialog() != nullptr);
    conditions.Dialog()->reject();
    QVERIFY(WaitForIdle(window));
    // After a cancelled dialog for command 33106, the core reports code 7.
    QCOMPARE(ReportedCode(program.App()), 7);
    QCOMPARE(Checked(window), QList<int>{33106});

    // Automatic: code 13 at once, no dialog; the core computes again.
    window.RunCommand(weather::kAutomaticCommand);
    QVERIFY(conditions.Dialog() == nullptr);
    QVERIFY(WaitForIdle(window));
    QCOMPARE(DeclaredCode(program.App()), 13);
    QCOMPARE(Checked(window), QList<int>{weather::kAutomaticCommand});
    // IsAutomatic agrees with the declared code 13 and with the check mark.
    QVERIFY(conditions.IsAutomatic());

    QVERIFY(!std::filesystem::exists(station.File("reports.csv")));
    QVERIFY2(program.messages.Errors().empty(), program.messages.Errors().c_str());
}

// Puts a directory where the journal file should be, so appending to it fails.
void WeatherTest::JournalThatCannotBeWrittenKeepsTheDialogOpen() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    std::filesystem::create_directory(station.File("reports.csv"));
    Program program(station);
    QVERIFY2(program.Start(), program.messages.Errors().c_str());
    CMainWindow& window = *program.window;
    CWeatherConditions& conditions = *window.WeatherConditions();

    window.RunCommand(33100);
    CWeatherConditionsDlg* dialog = conditions.Dialog();
    QVERIFY(dialog != nullptr);
    dialog->accept();
    // Waits up to one second for the failure to be reported through the program's messages.
    QVERIFY(QTest::qWaitFor([&] { return !program.messages.Errors().empty(); }, 1000));
    QVERIFY2(program.messages.Errors().find("reports.csv") != std::string::npos,
             program.messages.Errors().c_str());
    // The same dialog object stays open, so the user can retry or cancel.
    QVERIFY(conditions.Dialog() == dialog && dialog->isVisible());
    QVERIFY(WaitForIdle(window));
    // Nothing was sent to the core: the declared code is still the automatic 13.
    QCOMPARE(DeclaredCode(program.App()), 13);

    // Cancel then declares the condition without a comment.
    dialog->reject();
    QVERIFY(WaitForIdle(window));
    // Cancelling after the failure declares the condition of command 33100, reported as code 0.
    QCOMPARE(ReportedCode(program.App()), 0);
    QCOMPARE(Checked(window), QList<int>{33100});
}

// Each "\r\n", lone "\n" or lone "\r" becomes one space, so two line breaks in a row give two
// spaces. Tabs and non-ASCII bytes pass through unchanged.
void WeatherTest::JournalLines() {
    // Every line break of the comment becomes one space.
    const struct {
        const char* comment;
        const char* line;
    } cases[] = {
        {"a\r\nb", "a b"},
        {"a\nb", "a b"},
        {"a\rb", "a b"},
        {"a\r\n\r\nb", "a  b"},
        {"ends\r\n", "ends "},
        {"", ""},
        {"tab\tkept", "tab\tkept"},
        {"été\nneige", "été neige"},
    };
    for (const auto& c : cases)
        QCOMPARE(weather::OneLine(c.comment), std::string(c.line));

    // The time as the C library's "%c" gives it in the local zone.
    const std::time_t t = 1719835200;  // 2024-07-01 12:00 UTC, 14:00 in Paris
    std::tm local{};
    localtime_r(&t, &local);
    // Checking the hour first makes the test fail plainly if the process runs in a zone other than
    // the one the expected hour assumes.
    QCOMPARE(local.tm_hour, 14);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%c", &local);
    // The expected format is the "%c" stamp, a tab, the comment on one line, then CRLF.
    QCOMPARE(weather::JournalLine(t, "x\ny"), std::string(stamp) + "\tx y\r\n");

    // Appending creates the file, then only adds to it.
    TempDir dir;
    const std::string path = dir.File("reports.csv");
    std::string error;
    QVERIFY(weather::AppendToJournal(path, "one\r\n", &error));
    QVERIFY(weather::AppendToJournal(path, "two\r\n", &error));
    QCOMPARE(ReadWholeFile(path), std::string("one\r\ntwo\r\n"));
    // A missing parent folder is not created: the append fails and the error carries the system's
    // message.
    QVERIFY(!weather::AppendToJournal(dir.File("missing/reports.csv"), "x\r\n", &error));
    QVERIFY2(error.find("No such file") != std::string::npos, error.c_str());
}

// The page edits a copy and writes into `options` only on Commit. These checks cover its list
// order, round-trips and field mapping.
void WeatherTest::ForecastPageWorksOnACopy() {
    CNBOptions options(CNBOptions::Folders{std::string(NB_BIN_DIR) + "/", "", ""});
    for (int c = 0; c < kWeatherCodes; ++c)
        options.conditionComments[c] = "comment " + std::to_string(c);
    options.sunnyLowPressure = 1026.37f;  // finer than the field shows
    options.heavyCloudyHighPressure = 1013.25f;
    options.heavyCloudyLowPressure = 1000;
    options.heavyRainHighPressure = 973;
    options.delta = 24;
    CRecordedMessages messages;
    CNimbuloApp app(messages);
    QWidget parent;
    // The page gets the app and a reference to `options`. Load copies the values into the fields.
    std::unique_ptr<COptionsPage> page(MakeForecastPage({app, options}, &parent));
    page->Load();
    auto* list = page->findChild<QComboBox*>(QStringLiteral("conditions"));
    auto* comment = page->findChild<QPlainTextEdit*>(QStringLiteral("comment"));
    auto* delta = page->findChild<QComboBox*>(QStringLiteral("delta"));
    QList<QDoubleSpinBox*> thresholds;
    for (const char* name : {"fair", "changeable", "unsettled", "stormy"})
        thresholds << page->findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
    QVERIFY(list && comment && delta && !thresholds.contains(nullptr));

    // Day and night conditions in pairs, unknown last.
    QList<int> order;
    for (int i = 0; i < list->count(); ++i)
        order << list->itemData(i).toInt();
    // Each pair is a daytime code and its night code (0 and 10, 1 and 11, 2 and 12), followed by
    // the other codes, with 13 last.
    QCOMPARE(order, (QList<int>{0, 10, 1, 11, 2, 12, 3, 4, 5, 7, 8, 6, 9, 13}));

    // Untouched, a commit gives back exactly what was loaded.
    const CNBOptions before = options;
    QCOMPARE(delta->currentData().toInt(), 24);
    page->Commit();
    QCOMPARE(options.sunnyLowPressure, before.sunnyLowPressure);
    QCOMPARE(options.heavyCloudyHighPressure, before.heavyCloudyHighPressure);
    QCOMPARE(options.delta, 24);
    for (int c = 0; c < kWeatherCodes; ++c) {
        QCOMPARE(options.conditionComments[c], before.conditionComments[c]);
        QCOMPARE(options.conditionPictures[c], before.conditionPictures[c]);
    }

    // Comments are edited per condition on the page's copy.
    QCOMPARE(comment->toPlainText(), QStringLiteral("comment 0"));
    // Switching the list saves the edited text into the page's copy for the previous condition and
    // shows the next one's text. `options` itself stays untouched until Commit.
    comment->setPlainText(QStringLiteral("bright"));
    list->setCurrentIndex(list->findData(6));
    QCOMPARE(comment->toPlainText(), QStringLiteral("comment 6"));
    comment->setPlainText(QStringLiteral("murky"));
    list->setCurrentIndex(0);
    QCOMPARE(comment->toPlainText(), QStringLiteral("bright"));
    QCOMPARE(options.conditionComments[0], std::string("comment 0"));

    // Each field to its own threshold.
    const double values[4] = {1030, 1010, 995, 970};
    // The four fields, in the order fair, changeable, unsettled, stormy, feed sunnyLowPressure,
    // heavyCloudyHighPressure, heavyCloudyLowPressure and heavyRainHighPressure.
    for (int i = 0; i < 4; ++i)
        thresholds[i]->setValue(values[i]);
    // The first entry of the horizon list stores 6.
    delta->setCurrentIndex(0);
    page->Commit();
    QCOMPARE(options.conditionComments[0], std::string("bright"));
    QCOMPARE(options.conditionComments[6], std::string("murky"));
    QCOMPARE(options.conditionComments[1], std::string("comment 1"));
    QCOMPARE(options.sunnyLowPressure, 1030.0f);
    QCOMPARE(options.heavyCloudyHighPressure, 1010.0f);
    QCOMPARE(options.heavyCloudyLowPressure, 995.0f);
    QCOMPARE(options.heavyRainHighPressure, 970.0f);
    QCOMPARE(options.delta, 6);

    // A horizon the list does not offer shows, and is stored, as 12 hours.
    options.delta = 7;
    // A value of 7 is not in the list, so Load selects 12. Commit then writes 12 back, replacing
    // the 7.
    page->Load();
    QCOMPARE(delta->currentData().toInt(), 12);
    page->Commit();
    QCOMPARE(options.delta, 12);
}

void WeatherTest::PluginOptionsThroughTheProgramsForm() {
    StationHome station;
    station.WriteSettings(kQuietSettings);
    const std::string configuration = station.File("Plugins/Tarnlink_Plugin_1.cfg");
    // Reads the plugin's own configuration file, giving "absent" when the key is not there.
    const auto setting = [&] {
        return CIniFile(configuration).GetString("GENERAL", "StationUseDST", "absent");
    };
    bool seen = false;

    // Without the desktop program's window nothing is offered: the plugin
    // changes nothing and asks nobody.
    {
        CRecordedMessages messages;
        CNimbuloApp app(messages);
        QVERIFY(app.InitInstance(LineForHome(station.Home()), TestStartMode()));
        AnswerPluginForm(true, true, &seen);
        // Without the window, no form opens and the call returns 0. The queued answer then finds
        // no dialog during the wait, so `seen` stays false.
        QCOMPARE(app.GetCore()->ShowPluginOptions(kSource0), 0);
        QTest::qWait(10);
        QVERIFY(!seen);
        QCOMPARE(setting(), std::string("absent"));
        app.ExitInstance();
    }

    // With the window, from its thread: OK stores the box, Cancel does not.
    Program program(station);
    QVERIFY2(program.Start(), program.messages.Errors().c_str());
    CCoreInterface* core = program.App().GetCore();
    AnswerPluginForm(true, true, &seen);
    // The return value follows the stored setting in these three calls: tick and OK store "1" and
    // return 1. Cancel keeps "1" and returns 1. Untick and OK store "0" and return 0.
    QCOMPARE(core->ShowPluginOptions(kSource0), 1);
    QVERIFY(seen);
    QCOMPARE(setting(), std::string("1"));
    seen = false;
    AnswerPluginForm(false, false, &seen);
    QCOMPARE(core->ShowPluginOptions(kSource0), 1);
    QVERIFY(seen);
    QCOMPARE(setting(), std::string("1"));
    AnswerPluginForm(false, true, &seen);
    QCOMPARE(core->ShowPluginOptions(kSource0), 0);
    QCOMPARE(setting(), std::string("0"));

    // The form shows the plugin's caption, group and text.
    const char* text = "The station takes account of daylight saving time";
    // These checks run inside the form's modal loop, opened by the ShowPluginOptions call that
    // follows. The box starts unticked because the last OK stored "0".
    QTimer::singleShot(0, [&] {
        auto* dialog = TopLevel<CPluginOptionsDialog>();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Nimbulo - Plugin options"));
        QCOMPARE(dialog->Checks().size(), 1);
        QCOMPARE(dialog->Checks().at(0)->text(), QString::fromLatin1(text));
        QVERIFY(!dialog->Checks().at(0)->isChecked());
        dialog->reject();
    });
    core->ShowPluginOptions(kSource0);

    // A plugin asking from another thread gets no form.
    NbOptionsCheck check{text, 0};
    NbOptionsForm form{"caption", "group", &check, 1};
    int answer = 0;
    // The form handler is called from a new thread and answers -1 without opening a dialog.
    std::thread([&] { answer = FindOptionsForm()(&form); }).join();
    QCOMPARE(answer, -1);
}

void WeatherTest::NewVersionAdvisoryShowsOnce() {
    // The announced version compares as 3036 against our 3035.
    RevisionServer server("3.0.36\r\n");
    StationHome station;
    // Points the new-version address at the local server, with the advisory setting at 1 and a
    // plugin source under the station's archives.
    station.WriteText("config.cfg",
                      "[VERSION]\r\nVersion=3.0.35\r\nNewVersionAdvisory=1\r\nNewVersionAddress=" +
                          server.Address() +
                          "\r\nDownloadAddress=https://example.org/nimbulo-{0}.tar.gz\r\n"
                          "[PLUGIN_1]\r\nPlugin=WlkReader.so\r\nSource00=" +
                          station.Archives() + "/*.*\r\n" + kQuietSettings);
    Program program(station);
    QVERIFY2(program.Start(), program.messages.Errors().c_str());
    auto* advisory = TopLevel<CNewVersionAdvisoryDlg>();
    QVERIFY(advisory != nullptr);
    QVERIFY(advisory->findChild<QLabel*>(QStringLiteral("advisory"))
                ->text()
                .contains(QStringLiteral("Nimbulo 3.0.36 is available")));
    QCOMPARE(advisory->DownloadUrl(),
             QUrl(QStringLiteral("https://example.org/nimbulo-3.0.36.tar.gz")));
    QVERIFY(advisory->DownloadButton()->isVisible());
    // After the advisory is shown, the program has rewritten its setting to "2".
    QCOMPARE(program.Setting("VERSION", "NewVersionAdvisory"), std::string("2"));
    advisory->reject();

    // Without a download address there is no button.
    CNewVersionAdvisoryDlg bare(QStringLiteral("3.1.0"), QString());
    bare.show();
    QVERIFY(!bare.DownloadButton()->isVisible());
}

int main(int argc, char** argv) {
    // The platform is picked when QApplication is constructed, so the variable must be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    WeatherTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WeatherTest.moc"
