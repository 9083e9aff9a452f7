// The options dialog's publishing pages and the export entry dialogs, on a
// hand-written settings file, under Qt's offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "ExportPeriodFields.h"
#include "FtpDataProperty.h"
#include "FtpDirectoryProperty.h"
#include "FtpGraphicProperty.h"
#include "PageControls.h"
#include "PublishingFixture.h"
#include "PublishingPages.h"
#include "TabFtpExports.h"
#include "TabWebsite.h"

namespace {

// findChild searches the whole subtree by objectName. A missing widget stops the run with its
// name, rather than letting the test go on with a null pointer.
template <typename T>
T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// Load fills the page's widgets from the settings. The pages are made without a parent, so the
// returned pointer is their only owner.
std::unique_ptr<COptionsPage> Loaded(COptionsPage* page) {
    page->Load();
    return std::unique_ptr<COptionsPage>(page);
}

// The cast reaches List, Add, Edit and Remove. The caller owns the result and wraps it in a
// unique_ptr.
CTabFTPExports* ExportsPage(SettingsHome& home) {
    auto* page = static_cast<CTabFTPExports*>(MakeFtpExportsPage(home.Context(), nullptr));
    page->Load();
    return page;
}

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// Type 4 entries are shown by their local directory and every other entry by its remote file. With
// the default settings this gives "graph-day.png", "records-%Y%m%d.txt", "/srv/station/site",
// "unused.jpg", "/var/www/week.bmp".
std::vector<std::string> RemoteFiles(const CNBOptions& options) {
    std::vector<std::string> files;
    for (const ExportEntry& e : options.exports)
        files.push_back(e.type == 4 ? e.localDirectory : e.remoteFile);
    return files;
}

}  // namespace

class PublishingPagesTest : public QObject {
    Q_OBJECT

  private slots:
    // Opening every page and confirming without a change writes the same
    // file as before, key for key.
    void LoadThenCommitChangesNothing() {
        // The file is written once before any page runs, so the comparison is between two files
        // the program itself wrote, not against the hand-written text.
        SettingsHome home;
        QVERIFY(home.options.WriteSettings(false));
        const std::string before = ReadWholeFile(home.SettingsPath());
        QVERIFY(before.find("Address=127.0.0.1") != std::string::npos);

        std::vector<std::unique_ptr<COptionsPage>> pages;
        pages.push_back(Loaded(MakeFtpPage(home.Context(), nullptr)));
        pages.push_back(Loaded(MakeFtpExportsPage(home.Context(), nullptr)));
        pages.push_back(Loaded(MakeFtpRealTimePage(home.Context(), nullptr)));
        pages.push_back(Loaded(MakeHttpPage(home.Context(), nullptr)));
        pages.push_back(Loaded(MakeWebsitePage(home.Context(), nullptr)));
        // Each page must pass Check with no message before its Commit is applied.
        for (auto& page : pages) {
            QCOMPARE(page->Check(), QString());
            page->Commit();
        }
        QVERIFY(home.options.WriteSettings(false));
        QCOMPARE(QString::fromStdString(ReadWholeFile(home.SettingsPath())),
                 QString::fromStdString(before));
        // Passwords went through the pages in clear and came back the same.
        QCOMPARE(home.options.ftpPassword, std::string("ftp secret"));
        QCOMPARE(home.options.mqtt.password, std::string("mqtt pass"));
    }

    // The lists show the entries of their kind; an entry of another type
    // stays in the settings unseen.
    void ListsShowEntriesByKind() {
        // Of the five entries, FTP_EXPORT_1 and 5 (Type 0) are graphs, 2 (Type 1) is data and 3
        // (Type 4) is a folder. FTP_EXPORT_4 (Type 2) appears in no list, yet it still counts in
        // the size.
        SettingsHome home;
        std::unique_ptr<CTabFTPExports> page(ExportsPage(home));
        QCOMPARE(Texts(page->List(CTabFTPExports::kGraph)),
                 QStringList({"graph-day.png", "/var/www/week.bmp"}));
        QCOMPARE(Texts(page->List(CTabFTPExports::kData)), QStringList({"records-%Y%m%d.txt"}));
        QCOMPARE(Texts(page->List(CTabFTPExports::kFolder)), QStringList({"/srv/station/site"}));
        QCOMPARE(home.options.exports.size(), size_t{5});
    }

    void NewEntriesGetTheirDefaults() {
        SettingsHome home;
        std::unique_ptr<CTabFTPExports> page(ExportsPage(home));
        // Confirm every dialog as it opens.
        page->SetDialogRunner([](QDialog&) { return true; });

        page->Add(CTabFTPExports::kGraph);
        page->Add(CTabFTPExports::kData);
        page->Add(CTabFTPExports::kFolder);
        // Add appends to the settings' list, so the three new entries land at indexes 5, 6 and 7
        // after the five read from the file.
        QCOMPARE(home.options.exports.size(), size_t{8});

        const ExportEntry& graph = home.options.exports[5];
        QCOMPARE(graph.type, 0);
        QCOMPARE(graph.format, 0);
        QCOMPARE(graph.range, 30);
        // The number is one more than the entries of that kind: two graph entries give
        // "graph3.jpg", and one data entry gives "data2.txt" below.
        QCOMPARE(graph.remoteFile, std::string("graph3.jpg"));  // two graph entries exist
        // A new graph takes the general Stylesheet, which was read as "tab-day.xml" and is held as
        // a full path in the Stylesheets folder.
        QCOMPARE(graph.stylesheet, home.options.stylesheet);
        QCOMPARE(graph.stylesheet, home.StylesheetsFolder() + "tab-day.xml");
        QCOMPARE(graph.updateInterval, 30);
        QCOMPARE(graph.lastRun, 0u);
        QCOMPARE(graph.nextRun, 0u);

        const ExportEntry& data = home.options.exports[6];
        QCOMPARE(data.type, 1);
        QCOMPARE(data.format, 16);
        QCOMPARE(data.range, 30);
        QCOMPARE(data.remoteFile, std::string("data2.txt"));
        QCOMPARE(data.templateFile, std::string());
        QCOMPARE(data.updateInterval, 30);
        QCOMPARE(data.probesToExport, std::string());

        const ExportEntry& folder = home.options.exports[7];
        QCOMPARE(folder.type, 4);
        QCOMPARE(folder.format, 0);
        QCOMPARE(folder.range, 0);
        QCOMPARE(folder.updateInterval, 30);

        QCOMPARE(Texts(page->List(CTabFTPExports::kGraph)).last(), QStringLiteral("graph3.jpg"));
        QCOMPARE(Texts(page->List(CTabFTPExports::kData)).last(), QStringLiteral("data2.txt"));
    }

    // Numbers count the entries of the kind only; a cancelled dialog adds
    // nothing.
    void NewEntryNumbersAndCancel() {
        // One graph entry and no data entry, so confirmed adds number the data entry 1 and the
        // graph entry 2, whatever the order of the adds.
        SettingsHome home("[VERSION]\nVersion=3.0.35\n[FTP_EXPORT_1]\nType=0\nRemoteFile=a.jpg\n");
        std::unique_ptr<CTabFTPExports> page(ExportsPage(home));
        // Both dialogs are cancelled, so the list keeps its single entry.
        page->SetDialogRunner([](QDialog&) { return false; });
        page->Add(CTabFTPExports::kGraph);
        page->Add(CTabFTPExports::kData);
        QCOMPARE(home.options.exports.size(), size_t{1});

        page->SetDialogRunner([](QDialog&) { return true; });
        page->Add(CTabFTPExports::kData);
        page->Add(CTabFTPExports::kGraph);
        QCOMPARE(RemoteFiles(home.options),
                 (std::vector<std::string>{"a.jpg", "data1.txt", "graph2.jpg"}));
    }

    // Without a runner of its own the page runs the dialog modally; the
    // user's OK appends the entry.
    void AddThroughTheModalDialog() {
        // With no runner set, Add runs the dialog modally. The single-shot timer fires inside that
        // dialog's event loop, fills it in and presses OK.
        SettingsHome home;
        std::unique_ptr<CTabFTPExports> page(ExportsPage(home));
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // If no modal dialog is open, answered stays false and the QVERIFY below fails.
            if (!dialog)
                return;
            Child<QLineEdit>(dialog, "remoteFile")->setText("station.png");
            QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
            answered = true;
        });
        // The click blocks until the modal dialog closes, so the timer has run by the next line.
        QTest::mouseClick(Child<QPushButton>(page.get(), "graphAdd"), Qt::LeftButton);
        QVERIFY(answered);
        QCOMPARE(home.options.exports.size(), size_t{6});
        QCOMPARE(home.options.exports.back().remoteFile, std::string("station.png"));
        // Format 1 follows from ".png", as the rows of GraphFormatFollowsTheExtension show.
        QCOMPARE(home.options.exports.back().format, 1);
        QCOMPARE(Texts(page->List(CTabFTPExports::kGraph)).last(), QStringLiteral("station.png"));
    }

    // The extension of the file's last part decides the format, in any letter case: png gives 1,
    // bmp gives 2, anything else gives 0. "png" with no dot and "png.d/graph" both give 0.
    void GraphFormatFollowsTheExtension_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::newRow("png") << "graph.png" << 1;
        QTest::newRow("PNG") << "GRAPH.PNG" << 1;
        QTest::newRow("bmp") << "graph.bmp" << 2;
        QTest::newRow("BMP") << "graph.BMP" << 2;
        QTest::newRow("jpg") << "graph.jpg" << 0;
        QTest::newRow("gif") << "graph.gif" << 0;
        QTest::newRow("no extension") << "png" << 0;
        QTest::newRow("png in the folder only") << "png.d/graph" << 0;
        QTest::newRow("local target") << "/var/www/graph-%H%M.png" << 1;
    }
    void GraphFormatFollowsTheExtension() {
        QFETCH(QString, file);
        QFETCH(int, format);
        SettingsHome home;
        std::unique_ptr<CTabFTPExports> page(ExportsPage(home));
        // The runner types the name before confirming, so Add derives the format from this text.
        page->SetDialogRunner([&](QDialog& dialog) {
            Child<QLineEdit>(&dialog, "remoteFile")->setText(file);
            return true;
        });
        page->Add(CTabFTPExports::kGraph);
        QCOMPARE(home.options.exports.back().format, format);
        QCOMPARE(QString::fromStdString(home.options.exports.back().remoteFile), file);
    }

    // Remove takes the selected entry out of the settings' list; the later
    // entries move up and the lists still point at the right ones.
    void RemoveMovesLaterEntriesUp() {
        // Graph row 0 is FTP_EXPORT_1 at exports[0]. Removing it moves the folder entry from index
        // 2 to index 1, and the Type 2 entry "unused.jpg" stays.
        SettingsHome home;
        std::unique_ptr<CTabFTPExports> page(ExportsPage(home));
        page->List(CTabFTPExports::kGraph)->setCurrentRow(0);
        QVERIFY(Child<QPushButton>(page.get(), "graphRemove")->isEnabled());
        QTest::mouseClick(Child<QPushButton>(page.get(), "graphRemove"), Qt::LeftButton);
        QCOMPARE(RemoteFiles(home.options),
                 (std::vector<std::string>{"records-%Y%m%d.txt", "/srv/station/site", "unused.jpg",
                                           "/var/www/week.bmp"}));
        QCOMPARE(Texts(page->List(CTabFTPExports::kGraph)), QStringList({"/var/www/week.bmp"}));

        // The folder entry is now the second: editing it changes that one.
        page->List(CTabFTPExports::kFolder)->setCurrentRow(0);
        page->SetDialogRunner([](QDialog& dialog) {
            Child<publishing::CPathField>(&dialog, "localDirectory")->SetText("/srv/other");
            return true;
        });
        page->Edit(CTabFTPExports::kFolder);
        QCOMPARE(home.options.exports[1].localDirectory, std::string("/srv/other"));
        // RemoteDirectory and UpdateInterval still hold FTP_EXPORT_3's values, which shows the
        // edit reached the moved entry and kept the fields it did not change.
        QCOMPARE(home.options.exports[1].remoteDirectory, std::string("www/station"));
        QCOMPARE(home.options.exports[1].updateInterval, 60);
    }

    // Right after Load no row is selected, so Edit and Remove open no dialog and change nothing,
    // and the data buttons stay disabled.
    void EditAndRemoveWithoutSelectionDoNothing() {
        SettingsHome home;
        std::unique_ptr<CTabFTPExports> page(ExportsPage(home));
        int dialogs = 0;
        page->SetDialogRunner([&](QDialog&) {
            ++dialogs;
            return true;
        });
        const std::vector<std::string> before = RemoteFiles(home.options);
        for (auto kind : {CTabFTPExports::kGraph, CTabFTPExports::kData, CTabFTPExports::kFolder}) {
            page->Edit(kind);
            page->Remove(kind);
        }
        QCOMPARE(dialogs, 0);
        QCOMPARE(RemoteFiles(home.options), before);
        QVERIFY(!Child<QPushButton>(page.get(), "dataEdit")->isEnabled());
        QVERIFY(!Child<QPushButton>(page.get(), "dataRemove")->isEnabled());
    }

    // Edit opens the dialog on the entry's own values and keeps what the
    // dialog does not show; a cancelled dialog changes nothing.
    void EditKeepsTheEntrysOtherFields() {
        SettingsHome home;
        std::unique_ptr<CTabFTPExports> page(ExportsPage(home));
        // Data row 0 is FTP_EXPORT_2, held at exports[1].
        page->List(CTabFTPExports::kData)->setCurrentRow(0);
        const ExportEntry before = home.options.exports[1];
        // The name is changed but the dialog is cancelled, so the stored remote file must stay as
        // before.
        page->SetDialogRunner([](QDialog& dialog) {
            Child<QLineEdit>(&dialog, "remoteFile")->setText("changed.txt");
            return false;
        });
        page->Edit(CTabFTPExports::kData);
        QCOMPARE(home.options.exports[1].remoteFile, before.remoteFile);

        // A mismatch returns false, which cancels and leaves the format at 17, so the later checks
        // fail.
        page->SetDialogRunner([&](QDialog& dialog) {
            // The dialog shows the entry: template by name, probes 5 and 7.
            auto* templateChoice = Child<QComboBox>(&dialog, "template");
            if (templateChoice->currentText() != QLatin1String("day.txt"))
                return false;
            auto* probes = Child<QListWidget>(&dialog, "probes");
            // Row n stands for probe n: ProbesToExport=5;7; checks rows 5 and 7 and leaves row 4
            // unchecked.
            if (probes->item(5)->checkState() != Qt::Checked ||
                probes->item(7)->checkState() != Qt::Checked ||
                probes->item(4)->checkState() != Qt::Unchecked)
                return false;
            auto* format = Child<QComboBox>(&dialog, "format");
            format->setCurrentIndex(format->findData(kDataFormatXml));
            probes->item(1)->setCheckState(Qt::Checked);
            probes->item(7)->setCheckState(Qt::Unchecked);
            return true;
        });
        page->Edit(CTabFTPExports::kData);
        const ExportEntry& after = home.options.exports[1];
        // Choosing kDataFormatXml in the combo stores format 18.
        QCOMPARE(after.format, 18);
        // Checked probes {1, 5} are stored in ascending order, each followed by ';', giving
        // "1;5;".
        QCOMPARE(after.probesToExport, std::string("1;5;"));
        // The file stored only "day.txt"; the edited entry holds the full path in the Templates
        // folder.
        QCOMPARE(after.templateFile, home.TemplatesFolder() + "day.txt");
        QCOMPARE(after.range, before.range);
        QCOMPARE(after.updateInterval, 15);
        QCOMPARE(Texts(page->List(CTabFTPExports::kData)), QStringList({"records-%Y%m%d.txt"}));
    }

    // A stylesheet or template of the program's folders is chosen by name
    // and stored in full; one elsewhere keeps its path.
    void EntryDialogsStoreFullPaths() {
        // exports[4] is FTP_EXPORT_5. Its stylesheet lies outside the Stylesheets folder, so the
        // combo shows the full path while still offering the folder's names.
        SettingsHome home;
        const CNBOptions::Folders& folders = home.options.GetFolders();
        CFTPGraphicProperty graph(home.options.exports[4], folders);
        auto* stylesheet = Child<QComboBox>(&graph, "stylesheet");
        QCOMPARE(stylesheet->currentText(), QStringLiteral("/opt/styles/week.xml"));
        QVERIFY(stylesheet->findText("tab-week.xml") >= 0);
        // Entry() reads the dialog's current fields without OK being pressed.
        QCOMPARE(graph.Entry().stylesheet, std::string("/opt/styles/week.xml"));
        stylesheet->setEditText("tab-week.xml");
        QCOMPARE(graph.Entry().stylesheet, home.StylesheetsFolder() + "tab-week.xml");
        // Without a stylesheet the graph cannot be drawn: OK waits for one.
        stylesheet->setEditText("");
        QVERIFY(!graph.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());

        CFTPDataProperty data(home.options.exports[1], folders);
        Child<QComboBox>(&data, "template")->setEditText("live-template.txt");
        QCOMPARE(data.Entry().templateFile, home.TemplatesFolder() + "live-template.txt");

        // A records export needs a probe, a template export its template.
        QPushButton* ok = data.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        auto* format = Child<QComboBox>(&data, "format");
        auto* probes = Child<QListWidget>(&data, "probes");
        // With the text format and probes 5 and 7 checked, OK is enabled. Unchecking both leaves
        // no probe and disables it. The template format then enables it again, since
        // "live-template.txt" is set, until the template is cleared.
        format->setCurrentIndex(format->findData(kDataFormatText));
        QVERIFY(ok->isEnabled());
        probes->item(5)->setCheckState(Qt::Unchecked);
        probes->item(7)->setCheckState(Qt::Unchecked);
        QVERIFY(!ok->isEnabled());
        format->setCurrentIndex(format->findData(kDataFormatTemplate));
        QVERIFY(ok->isEnabled());
        Child<QComboBox>(&data, "template")->setEditText("");
        QVERIFY(!ok->isEnabled());
    }

    // The period: minutes within 1..2^28-1, or one of the named periods
    // stored as its code in the top four bits.
    void PeriodFieldsRange_data() {
        // minutes and period are -1 when the row leaves the widgets as SetRange filled them.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("minutes");  // -1: a named period
        QTest::addColumn<int>("period");   // position, or -1
        QTest::addColumn<int>("confirmed");
        QTest::newRow("60 minutes") << 60 << -1 << -1 << 60;
        // Zero minutes comes back as 1, the lowest value allowed.
        QTest::newRow("0 minutes") << 0 << -1 << -1 << 1;
        QTest::newRow("last 24 hours") << 0x10000000 << -1 << -1 << 0x10000000;
        // As a 32-bit int this is -1610612736, the same value FTP_EXPORT_5 stores as Range.
        QTest::newRow("last year") << int(0xA0000000u) << -1 << -1 << int(0xA0000000u);
        // A stored top code of 0xB is read back as 0x30000000.
        QTest::newRow("code B is today") << int(0xB0000000u) << -1 << -1 << 0x30000000;
        // In these rows the stored code is the combo position plus one: position 3 gives
        // 0x40000000 and position 9 gives 0xA0000000.
        QTest::newRow("choose yesterday") << 60 << -1 << 3 << 0x40000000;
        QTest::newRow("choose last year") << 60 << -1 << 9 << int(0xA0000000u);
        // 300000000 is more than 2^28-1 = 268435455, so the typed value comes back as
        // kMaxRangeMinutes.
        QTest::newRow("too many minutes") << 60 << 300000000 << -1 << kMaxRangeMinutes;
        QTest::newRow("most minutes") << 60 << kMaxRangeMinutes << -1 << kMaxRangeMinutes;
        // Choosing minutes overrides the stored named period: 0x50000000 with 90 typed gives 90.
        QTest::newRow("minutes typed") << 0x50000000 << 90 << -1 << 90;
    }
    void PeriodFieldsRange() {
        QFETCH(int, stored);
        QFETCH(int, minutes);
        QFETCH(int, period);
        QFETCH(int, confirmed);
        QWidget parent;
        // The fields add their rows to this layout, so Child finds them under parent.
        CExportPeriodFields fields(new QFormLayout(&parent), &parent);
        fields.SetRange(stored);
        if (minutes >= 0) {
            Child<QRadioButton>(&parent, "rangeMinutesChoice")->setChecked(true);
            Child<QSpinBox>(&parent, "rangeMinutes")->setValue(minutes);
        }
        if (period >= 0) {
            Child<QRadioButton>(&parent, "rangePeriodChoice")->setChecked(true);
            Child<QComboBox>(&parent, "rangePeriod")->setCurrentIndex(period);
        }
        QCOMPARE(fields.Range(), confirmed);
    }

    // An interval of 0 is shown as 1 by both the graph dialog (exports[0]) and the folder dialog
    // (exports[2]).
    void IntervalsOfZeroBecomeOne() {
        SettingsHome home;
        ExportEntry entry = home.options.exports[0];
        entry.updateInterval = 0;
        CFTPGraphicProperty graph(entry, home.options.GetFolders());
        QCOMPARE(graph.Entry().updateInterval, 1);
        entry = home.options.exports[2];
        entry.updateInterval = 0;
        CFTPDirectoryProperty folder(entry);
        QCOMPARE(folder.Entry().updateInterval, 1);
        // A folder export needs its local folder.
        Child<publishing::CPathField>(&folder, "localDirectory")->SetText("");
        QVERIFY(!folder.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
    }

    // The page works on a copy: the settings change only at commit, which
    // raises a short interval to 5 seconds and marks the entry as type 3.
    void RealTimeIntervalAndType_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("stored");
        QTest::newRow("3") << 3 << 5;
        QTest::newRow("0") << 0 << 5;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("7") << 7 << 7;
    }
    void RealTimeIntervalAndType() {
        QFETCH(int, interval);
        QFETCH(int, stored);
        // The real-time section sets only Type=0, so the page shows the defaults: 30 seconds and
        // realtime-default.txt, which the fixture writes into the Templates folder.
        SettingsHome home("[VERSION]\nVersion=3.0.35\n[FTP_REALTIME_EXPORT]\nType=0\n");
        std::unique_ptr<COptionsPage> page = Loaded(MakeFtpRealTimePage(home.Context(), nullptr));
        QCOMPARE(Child<QSpinBox>(page.get(), "interval")->value(), 30);
        QCOMPARE(Child<publishing::CPathField>(page.get(), "template")->Text(),
                 QString::fromStdString(home.TemplatesFolder() + "realtime-default.txt"));
        Child<QSpinBox>(page.get(), "interval")->setValue(interval);
        Child<QLineEdit>(page.get(), "remoteFile")->setText("now-%H.txt");
        // Before Commit the settings still hold the loaded values, because the page edits its own
        // copy.
        QCOMPARE(home.options.realTime.updateInterval, 30);
        QCOMPARE(home.options.realTime.type, 0);
        page->Commit();
        // Intervals under 5 (3 and 0) are stored as 5; 5 and 7 stay as typed.
        QCOMPARE(home.options.realTime.updateInterval, stored);
        QCOMPARE(home.options.realTime.type, 3);
        QCOMPARE(home.options.realTime.remoteFile, std::string("now-%H.txt"));
    }

    // A port is accepted only within 1..65535 after surrounding spaces are dropped. An empty
    // field, 0 and 65536 are refused.
    void PortsAreChecked_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("70000") << "70000" << false;
        QTest::newRow("65536") << "65536" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("65535") << "65535" << true;
        QTest::newRow("21 with spaces") << " 21 " << true;
    }
    void PortsAreChecked() {
        QFETCH(QString, port);
        QFETCH(bool, accepted);
        SettingsHome home;
        // Each case pairs a page with the field name its error message must contain and the
        // setting its commit must change.
        struct Case {
            COptionsPage* page;
            const char* field;
            int* setting;
        };
        for (const Case& c :
             {Case{MakeFtpPage(home.Context(), nullptr), "FTP port", &home.options.ftpPort},
              Case{MakeHttpPage(home.Context(), nullptr), "HTTP port", &home.options.httpPort}}) {
            std::unique_ptr<COptionsPage> page = Loaded(c.page);
            Child<QLineEdit>(page.get(), "port")->setText(port);
            const QString message = page->Check();
            if (accepted) {
                QCOMPARE(message, QString());
                page->Commit();
                // The stored value is the trimmed text as a number, so " 21 " stores 21.
                QCOMPARE(*c.setting, port.trimmed().toInt());
            } else {
                // A refused port must produce a message that names the field and gives the range 1
                // to 65535.
                QVERIFY2(message.contains(QLatin1String(c.field)) &&
                             message.contains(QLatin1String("1 to 65535")),
                         qPrintable(message));
            }
        }
    }

    // An accepted address is empty or four dot-separated decimal parts, each 0..255, without
    // leading zeros or signs. Surrounding spaces are trimmed, and host names and IPv6 are refused.
    void HttpAddressIsEmptyOrIPv4_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("any") << "0.0.0.0" << true;
        QTest::newRow("spaces") << " 192.168.1.20 " << true;
        QTest::newRow("300.1.1.1") << "300.1.1.1" << false;
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("three parts") << "10.0.1" << false;
        QTest::newRow("five parts") << "10.0.0.1.5" << false;
        QTest::newRow("empty part") << "10..0.1" << false;
        QTest::newRow("leading zero") << "10.0.0.01" << false;
        QTest::newRow("sign") << "10.0.0.+1" << false;
        QTest::newRow("host name") << "localhost" << false;
        QTest::newRow("IPv6") << "::1" << false;
    }
    void HttpAddressIsEmptyOrIPv4() {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        SettingsHome home;
        std::unique_ptr<COptionsPage> page = Loaded(MakeHttpPage(home.Context(), nullptr));
        Child<QLineEdit>(page.get(), "address")->setText(address);
        const QString message = page->Check();
        QCOMPARE(message.isEmpty(), accepted);
        if (accepted) {
            page->Commit();
            // The trimmed text is what gets stored.
            QCOMPARE(QString::fromStdString(home.options.httpAddress), address.trimmed());
        } else {
            QVERIFY(message.contains(QLatin1String("address")));
        }
    }

    // Only exact lower-case codes the page offers are kept. "it", an empty code and "FR" all fall
    // back to "en", which Commit then writes back.
    void AwekasLanguage_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nl") << "nl"
                            << "nl";
        QTest::newRow("de") << "de"
                            << "de";
        QTest::newRow("unknown") << "it"
                                 << "en";
        QTest::newRow("empty") << ""
                               << "en";
        QTest::newRow("upper case") << "FR"
                                    << "en";
    }
    void AwekasLanguage() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        SettingsHome home;
        // Set after the fixture has read the file and before Load, so the page starts from this
        // value.
        home.options.awekasLanguage = stored.toStdString();
        std::unique_ptr<COptionsPage> page = Loaded(MakeWebsitePage(home.Context(), nullptr));
        // Each language radio button is named "language_" followed by its code.
        const QString name = QStringLiteral("language_") + shown;
        QVERIFY(page->findChild<QRadioButton*>(name)->isChecked());
        page->Commit();
        QCOMPARE(QString::fromStdString(home.options.awekasLanguage), shown);
    }

    // Each network shows its own settings; the button opens the chosen
    // network's public page with the opener given.
    void WebsiteSubPagesAndButton() {
        SettingsHome home;
        auto* website = static_cast<CTabWebsite*>(MakeWebsitePage(home.Context(), nullptr));
        std::unique_ptr<COptionsPage> page(website);
        page->Load();
        std::vector<QUrl> opened;
        // The opener records each URL the button asks to open, so the clicks can be checked.
        website->SetUrlOpener([&](const QUrl& url) { opened.push_back(url); });
        auto* network = Child<QComboBox>(page.get(), "network");
        auto* stack = page->findChild<QStackedWidget*>();
        auto* open = Child<QPushButton>(page.get(), "openWebPage");
        QCOMPARE(network->currentIndex(), 0);

        struct Expected {
            const char* name;
            const char* address;  // nullptr: none
            const char* user;
        };
        // Listed in combo order, 0 to 6. MQTT has no public page, so its button is disabled and
        // opens nothing.
        const Expected expected[] = {
            {"ASMER", "https://www.asmer.fr/", "asmer-user"},
            {"Awekas", "https://www.awekas.at/", "awekas-user"},
            {"PréviMétéo", "https://www.previmeteo.com/", "prevuser"},
            {"PWS Weather", "https://www.pwsweather.com/", "pws-station"},
            {"Wunderground", "https://www.wunderground.com/", "KPARIS12"},
            {"Windy", "https://stations.windy.com/", "windy-station"},
            {"MQTT", nullptr, "broker-user"},
        };
        QCOMPARE(network->count(), int(std::size(expected)));
        for (int i = 0; i < network->count(); ++i) {
            const Expected& e = expected[i];
            network->setCurrentIndex(i);
            // fromUtf8 keeps the accented letters of "PréviMétéo" intact for the comparison.
            QCOMPARE(network->currentText(), QString::fromUtf8(e.name));
            QCOMPARE(Child<QLineEdit>(stack->currentWidget(), "username")->text(),
                     QString::fromLatin1(e.user));
            opened.clear();
            QTest::mouseClick(open, Qt::LeftButton);
            if (e.address) {
                QCOMPARE(opened.size(), size_t{1});
                QCOMPARE(opened[0], QUrl(QString::fromLatin1(e.address)));
            } else {
                QVERIFY(!open->isEnabled());
                QVERIFY(opened.empty());
            }
        }
    }

    // A network's server left empty is its own public one; another stays.
    void NetworkServers() {
        // The Wunderground server is cleared and stored as kWundergroundHost, while its CA file is
        // kept. PWS Weather's empty server gets a value, which is stored as typed.
        SettingsHome home;
        std::unique_ptr<COptionsPage> page = Loaded(MakeWebsitePage(home.Context(), nullptr));
        auto* network = Child<QComboBox>(page.get(), "network");
        auto* stack = page->findChild<QStackedWidget*>();
        network->setCurrentIndex(CTabWebsite::kWunderground);
        auto* host = Child<QLineEdit>(stack->currentWidget(), "host");
        QCOMPARE(host->text(), QStringLiteral("http://127.0.0.1:8081"));
        // The cleared text stays in the hidden sub-page after switching networks and is applied
        // only at Commit.
        host->clear();
        network->setCurrentIndex(CTabWebsite::kPwsWeather);
        QCOMPARE(Child<QLineEdit>(stack->currentWidget(), "host")->text(), QString());
        Child<QLineEdit>(stack->currentWidget(), "host")->setText("pws.example:8443");
        page->Commit();
        QCOMPARE(home.options.wunderground.host, std::string(kWundergroundHost));
        QCOMPARE(home.options.wunderground.caFile, std::string("/etc/ssl/wu.pem"));
        QCOMPARE(home.options.pwsWeather.host, std::string("pws.example:8443"));
    }
};

int main(int argc, char** argv) {
    // The platform has to be set before QApplication is built, because it is chosen then;
    // offscreen runs the widgets without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PublishingPagesTest test;
    // qExec receives the command line, so QTest options such as choosing single test functions
    // still work.
    return QTest::qExec(&test, argc, argv);
}

#include "PublishingPagesTest.moc"
