// The statistics browser in the real program on a synthetic station of three
// months (January to March 2024, New York time: summer time starts on 10
// March): the real core, archive reader and render job, statistics built by
// the program's own update, pages turned into HTML by the shipped XSL files.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "StatisticsBrowser.h"
#include "StatisticsUpdate.h"
#include "StatsCommands.h"
#include "WaitingDialog.h"

namespace {

// Confirmations and the automatic statistics update are turned off so that only the commands a
// test starts run through the core.
const std::string kQuietSettings =
    "[GENERAL]\r\nConfirm=0\r\n[STATISTICS]\r\nStatsAutoUpdate=0\r\n";

// A file that cannot be opened reads as an empty array rather than failing, so callers can compare
// or test its size directly.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is truncated before writing, so shorter contents replace longer ones completely. A
// failed QVERIFY here only returns from this helper; the failure is still recorded against the
// calling test.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A null item, or one without children, gives an empty list, which makes missing tree levels show
// up as a plain comparison failure.
QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; item != nullptr && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// What a browser asked and told, and how its questions are answered.
struct Dialogue {
    // The answer returned to every question the browser asks; false by default, so nothing is
    // rebuilt unless a test says yes.
    bool answer = false;
    QStringList questions;
    // Each notice keeps its icon and text, in the order the browser gave them.
    QList<QPair<QMessageBox::Icon, QString>> notices;
};

// Both texts are compared exactly, so any change in the browser's wording must be made here too.
const QString kBusyText = QStringLiteral(
    "Another graph or statistics job is running. Please try again when it has finished.");
const QString kMissingText = QStringLiteral(
    "The statistics database is missing or cannot be read.\nRebuild it from the station's "
    "records now?");

}  // namespace

class StatisticsBrowserTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void TheTreeListsThePeriodsOfTheDatabase();
    void PagesShowTheFilesOfTheSelectedPeriod();
    void MissingFilesAndPagesThatCannotBeShown();
    void NoDatabaseAsksToRebuildIt();
    void DamagedDatabasesAreTreatedAsMissing();
    void UpdateAndRebuildRunThroughTheJobAndReadTheTreeAgain();
    void AFailingCommandStopsTheSequence();
    void RecomputeFromADaySendsItsLocalMidnight();
    void WhileTheJobIsBusyTheButtonsOnlySaySo();
    void TheMainWindowOpensTheBrowserModally();
    void TheWaitingWindowShowsOverTheBrowser();

  private:
    // Open creates a browser over the running program's main window, sends its questions and
    // notices to the dialogue instead of message boxes, and returns null if the tree is not read
    // within 10 seconds.
    std::unique_ptr<CStatisticsBrowser> Open(Dialogue& dialogue);
    QString Folder() const {
        return QString::fromStdString(m_program->App().GetStatisticsFolder());
    }
    QString Database() const { return QString::fromStdString(m_station->Home() + "Database.bin"); }
    CRenderJob& Job() { return m_program->window->Job(); }

    // The station must outlive the program that runs on it; cleanupTestCase resets them in that
    // order.
    std::unique_ptr<StationHome> m_station;
    std::unique_ptr<Program> m_program;
    // The database as the first statistics build wrote it.
    QByteArray m_goodDatabase;
};

// The statistics are built once for all tests, through the same update the program runs. Tests
// that damage or delete the database put a good one back, because Qt runs these slots in the order
// they are declared and each later test expects a readable database.
void StatisticsBrowserTest::initTestCase() {
    m_station = std::make_unique<StationHome>(3);
    m_station->WriteSettings(kQuietSettings);
    m_program = std::make_unique<Program>(*m_station);
    QVERIFY2(m_program->Start(), m_program->messages.Errors().c_str());
    CNimbuloApp& app = m_program->App();
    const StatisticsUpdateResult built =
        RunStatisticsUpdate(app.GetCore(), app.GetContextId(kContextStatistics), &app.GetMainLog());
    QVERIFY2(built.ok, built.error.c_str());
    m_goodDatabase = ReadAll(Database());
    // A database of more than 100000 bytes shows that the build wrote real content for the three
    // months.
    QVERIFY(m_goodDatabase.size() > 100000);
}

void StatisticsBrowserTest::cleanupTestCase() {
    m_program.reset();
    m_station.reset();
}

std::unique_ptr<CStatisticsBrowser> StatisticsBrowserTest::Open(Dialogue& dialogue) {
    auto browser =
        std::make_unique<CStatisticsBrowser>(m_program->App(), Job(), m_program->window.get());
    // The lambdas hold the dialogue by reference, so each test declares its dialogue before its
    // browser; the browser is then destroyed first and never calls into a dead dialogue.
    browser->SetQuestion([&dialogue](const QString& text) {
        dialogue.questions << text;
        return dialogue.answer;
    });
    browser->SetNotice([&dialogue](QMessageBox::Icon icon, const QString& text) {
        dialogue.notices.append({icon, text});
    });
    browser->show();
    // Waiting up to 10 seconds gives a slow first read of the database time to finish.
    if (!QTest::qWaitFor([&] { return browser->TreeReads() > 0; }, 10000))
        return nullptr;
    return browser;
}

void StatisticsBrowserTest::TheTreeListsThePeriodsOfTheDatabase() {
    Dialogue dialogue;
    auto browser = Open(dialogue);
    // Open gives null when the tree was never read, so every test checks it before using the
    // browser.
    QVERIFY(browser);
    QVERIFY(dialogue.questions.isEmpty());
    QTreeWidget* tree = browser->Tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* full = tree->topLevelItem(0);
    QCOMPARE(full->text(0), QStringLiteral("Full"));
    QCOMPARE(ChildTexts(full), QStringList{"2024"});
    // The months and days are those the core's year and month pages mark as
    // present (the last record, at midnight, opens 1 April).
    const QString yearPage =
        QString::fromLatin1(ReadAll(Folder() + QStringLiteral("2024/2024.xml")));
    QStringList months;
    // The year page marks each month present with an attribute such as month-02="1"; toInt turns
    // "02" into 2 so it matches the tree's text "2".
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("month-(\\d\\d)=\"1\"")).globalMatch(yearPage))
        months << QString::number(m.captured(1).toInt());
    QVERIFY(months.size() >= 3);
    QCOMPARE(ChildTexts(full->child(0)), months);
    const QRegularExpression present(QStringLiteral("day-(\\d\\d)=\"1\""));
    for (int month = 1; month <= 3; ++month) {
        const QString page = QString::fromLatin1(ReadAll(
            Folder() + QStringLiteral("2024/%1/2024_%1.xml").arg(month, 2, 10, QLatin1Char('0'))));
        QStringList days;
        for (const QRegularExpressionMatch& m : present.globalMatch(page))
            days << QString::number(m.captured(1).toInt());
        QVERIFY(days.size() >= 28);
        // Child month - 1 assumes the months appear in calendar order, January first.
        QCOMPARE(ChildTexts(full->child(0)->child(month - 1)), days);
    }
    // January 2024 has 31 days, all of them present in the synthetic records.
    QCOMPARE(ChildTexts(full->child(0)->child(0)).size(), 31);
    // The whole history is selected at first, and its page is shown.
    QCOMPARE(tree->currentItem(), full);
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{full});
    QCOMPARE(browser->Location(), Folder() + QStringLiteral("Full.xml"));
    QVERIFY(!browser->ViewText().trimmed().isEmpty());
    // The window cannot be made smaller than 650 x 300.
    browser->resize(500, 200);
    QVERIFY(browser->width() >= 650 && browser->height() >= 300);
}

void StatisticsBrowserTest::PagesShowTheFilesOfTheSelectedPeriod() {
    Dialogue dialogue;
    auto browser = Open(dialogue);
    QVERIFY(browser);
    QTreeWidget* tree = browser->Tree();
    QTabBar* pages = browser->Pages();
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(0), QStringLiteral("HTML"));
    QCOMPARE(pages->tabText(1), QStringLiteral("NOAA"));

    // A day on "HTML": its page, made from its XML file by the day's XSL,
    // with the day's highest temperature and its unit (ISO-8859-1 in the file).
    const QString dayFile = Folder() + QStringLiteral("2024/01/2024_01_15.xml");
    const QString dayXml = QString::fromLatin1(ReadAll(dayFile));
    // The day's highest temperature is taken from the XML itself, so the check does not depend on
    // the synthetic values.
    const QRegularExpressionMatch tx =
        QRegularExpression(QStringLiteral("<tx value=\"([^\"]+)\"")).match(dayXml);
    QVERIFY2(tx.hasMatch(), qPrintable(dayXml.left(400)));
    // The unit is read with fromLatin1 because the file is ISO-8859-1; decoding it as UTF-8 would
    // garble the degree sign.
    QVERIFY(tx.captured(1).endsWith(QStringLiteral("°C")));
    tree->setCurrentItem(browser->FindItem(periods::kDay, 2024, 1, 15));
    QCOMPARE(browser->Location(), dayFile);
    QVERIFY2(browser->ViewText().contains(tx.captured(1)), qPrintable(browser->ViewText()));
    // The stylesheet instruction appears only in the raw XML, so its absence shows the view holds
    // the transformed page.
    QVERIFY(!browser->ViewText().contains(QStringLiteral("xml-stylesheet")));

    // The same day on "NOAA": no summary, an empty view.
    pages->setCurrentIndex(1);
    // A day has no NOAA summary, so the browser shows about:blank with an empty text.
    QCOMPARE(browser->Location(), QStringLiteral("about:blank"));
    QVERIFY(browser->ViewText().isEmpty());

    // A month on "NOAA": its summary as it is in the file, in a fixed-width
    // font.
    tree->setCurrentItem(browser->FindItem(periods::kMonth, 2024, 2));
    const QString monthNoaa = Folder() + QStringLiteral("2024/02/2024_02_NOAA.txt");
    QCOMPARE(browser->Location(), monthNoaa);
    QString expected = QString::fromLatin1(ReadAll(monthNoaa));
    // The file has CRLF line ends; the view's text holds plain line feeds, so the carriage returns
    // are dropped before comparing.
    expected.remove(QLatin1Char('\r'));
    QVERIFY(expected.contains(QStringLiteral("MONTHLY CLIMATOLOGICAL SUMMARY")));
    QCOMPARE(browser->ViewText(), expected);
    auto* text = browser->findChild<QPlainTextEdit*>();
    QVERIFY(text != nullptr && text->isVisible());
    // Its columns line up: narrow and wide letters take the same room,
    // whichever face the installed fonts give (fontconfig does not flag
    // every monospaced face as such).
    const QFontMetricsF metrics(text->font());
    // Equal widths for narrow and wide letters, and for digits against spaces and a dot, check the
    // font actually used rather than the face that was asked for.
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiii")),
             metrics.horizontalAdvance(QStringLiteral("WWWW")));
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("1111")),
             metrics.horizontalAdvance(QStringLiteral("  . ")));

    // A year: switching the page changes the file, not the tree.
    QTreeWidgetItem* year = browser->FindItem(periods::kYear, 2024);
    pages->setCurrentIndex(0);
    tree->setCurrentItem(year);
    QCOMPARE(browser->Location(), Folder() + QStringLiteral("2024/2024.xml"));
    // The read count and a spy on the selection show that a page switch neither reselects the item
    // nor reads the tree again.
    const int reads = browser->TreeReads();
    QSignalSpy selection(tree, &QTreeWidget::itemSelectionChanged);
    pages->setCurrentIndex(1);
    QCOMPARE(browser->Location(), Folder() + QStringLiteral("2024/2024_NOAA.txt"));
    QVERIFY(browser->ViewText().contains(QStringLiteral("ANNUAL CLIMATOLOGICAL SUMMARY")));
    QCOMPARE(tree->currentItem(), year);
    QCOMPARE(selection.count(), 0);
    QCOMPARE(browser->TreeReads(), reads);

    // The whole history has a page but no summary.
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(browser->Location(), QStringLiteral("about:blank"));
    pages->setCurrentIndex(0);
    QCOMPARE(browser->Location(), Folder() + QStringLiteral("Full.xml"));

    // The pages' links lead to other periods of the tree; anything else
    // leaves the view as it is.
    auto* view = browser->findChild<QTextBrowser*>();
    QVERIFY(view != nullptr);
    tree->setCurrentItem(browser->FindItem(periods::kMonth, 2024, 2));
    // Links in a page are relative names; a day's file name picks that day in the tree and shows
    // its page.
    emit view->anchorClicked(QUrl(QStringLiteral("2024_02_10.xml")));
    QCOMPARE(tree->currentItem(), browser->FindItem(periods::kDay, 2024, 2, 10));
    QCOMPARE(browser->Location(), Folder() + QStringLiteral("2024/02/2024_02_10.xml"));
    // A link to the month's page and then to its NOAA file switches the tab to NOAA and shows the
    // summary.
    emit view->anchorClicked(QUrl(QStringLiteral("2024_02.xml")));
    emit view->anchorClicked(QUrl(QStringLiteral("2024_02_NOAA.txt")));
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(browser->Location(), monthNoaa);
    pages->setCurrentIndex(0);
    // A path leaving the statistics folder, a day not in the tree (30 February) and an absolute
    // file URL are each ignored, leaving February's page shown.
    for (const char* elsewhere :
         {"../../../../../etc/passwd", "2024_02_30.xml", "file:///etc/hosts"}) {
        emit view->anchorClicked(QUrl(QString::fromLatin1(elsewhere)));
        QCOMPARE(browser->Location(), Folder() + QStringLiteral("2024/02/2024_02.xml"));
    }
}

void StatisticsBrowserTest::MissingFilesAndPagesThatCannotBeShown() {
    Dialogue dialogue;
    auto browser = Open(dialogue);
    QVERIFY(browser);
    QTreeWidget* tree = browser->Tree();
    const QString noaa = Folder() + QStringLiteral("2024/03/2024_03_NOAA.txt");
    const QString xsl = Folder() + QStringLiteral("day.xsl");
    // The original bytes are kept so both files can be restored and later tests read them
    // unchanged.
    const QByteArray noaaBytes = ReadAll(noaa);
    const QByteArray xslBytes = ReadAll(xsl);

    // A summary that is not there: the view says which file it lacks.
    QVERIFY(QFile::remove(noaa));
    browser->Pages()->setCurrentIndex(1);
    tree->setCurrentItem(browser->FindItem(periods::kMonth, 2024, 3));
    QCOMPARE(browser->Location(), noaa);
    QVERIFY2(browser->ViewText().contains(noaa) &&
                 browser->ViewText().contains(QStringLiteral("has not been written yet")),
             qPrintable(browser->ViewText()));
    WriteAll(noaa, noaaBytes);

    // A day page whose XSL is damaged, then missing: the view says why.
    browser->Pages()->setCurrentIndex(0);
    // A stylesheet cut after its opening tag cannot be parsed, so the transformation fails.
    WriteAll(xsl, "<xsl:stylesheet");
    tree->setCurrentItem(browser->FindItem(periods::kDay, 2024, 3, 2));
    QVERIFY2(browser->ViewText().startsWith(QStringLiteral("This page cannot be shown")),
             qPrintable(browser->ViewText()));
    QVERIFY(QFile::remove(xsl));
    // A different day is selected each time so the browser loads a page again rather than keeping
    // the one it shows.
    tree->setCurrentItem(browser->FindItem(periods::kDay, 2024, 3, 3));
    QVERIFY2(browser->ViewText().contains(QStringLiteral("day.xsl")),
             qPrintable(browser->ViewText()));
    WriteAll(xsl, xslBytes);
    tree->setCurrentItem(browser->FindItem(periods::kDay, 2024, 3, 4));
    // With day.xsl restored, the next day's page renders normally again.
    QVERIFY(browser->ViewText().contains(QStringLiteral("Measurements")));
    // Every failure is reported inside the view; none of them raises a notice.
    QVERIFY(dialogue.notices.isEmpty());
}

void StatisticsBrowserTest::NoDatabaseAsksToRebuildIt() {
    // The database is deleted here; the second half of this test rebuilds it, which later tests
    // rely on.
    QVERIFY(QFile::remove(Database()));
    {
        // No: an empty tree and an empty view; nothing runs.
        Dialogue dialogue;
        QSignalSpy busy(&Job(), &CRenderJob::BusyChanged);
        auto browser = Open(dialogue);
        QVERIFY(browser);
        QCOMPARE(dialogue.questions, QStringList{kMissingText});
        QCOMPARE(browser->Tree()->topLevelItemCount(), 0);
        QCOMPARE(browser->Location(), QStringLiteral("about:blank"));
        // 50 ms gives a job started by mistake the time to emit BusyChanged, so a count of 0 means
        // nothing ran.
        QTest::qWait(50);
        QCOMPARE(busy.count(), 0);
        QVERIFY(!QFile::exists(Database()));
    }
    // Yes: the statistics are rebuilt and saved, and the tree read again.
    Dialogue dialogue;
    dialogue.answer = true;
    auto browser = Open(dialogue);
    QVERIFY(browser);
    QSignalSpy finished(browser.get(), &CStatisticsBrowser::SequenceFinished);
    // A full rebuild can take long, so up to 10 minutes is allowed.
    QVERIFY(finished.wait(600000));
    // The first argument of SequenceFinished tells whether every command succeeded.
    QCOMPARE(finished.front().front().toBool(), true);
    QCOMPARE(dialogue.questions.size(), 1);
    // The tree is read twice: once on opening, finding no database, and once after the rebuild.
    QCOMPARE(browser->TreeReads(), 2);
    QVERIFY(QFile::exists(Database()));
    QCOMPARE(ChildTexts(browser->Tree()->topLevelItem(0)), QStringList{"2024"});
    QVERIFY(dialogue.notices.isEmpty());
}

void StatisticsBrowserTest::DamagedDatabasesAreTreatedAsMissing() {
    const QByteArray good = ReadAll(Database());
    QVERIFY(good.size() > 20000);
    // Each case is made from the good file, so only the named part differs: the first four bytes
    // replaced, the file cut after four bytes or in half, bytes 4-5 or 6-7 replaced, or 70000
    // bytes of one value.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"version only", good.left(4)},
        {"another version", QByteArray("\x9a\x99\xf9\x3f", 4) + good.mid(4)},
        {"cut in a node block", good.left(good.size() / 2)},
        {"wrong tag", good.left(4) + QByteArray("\x20\x02", 2) + good.mid(6)},
        {"absurd year count", good.left(6) + QByteArray("\xff\x7f", 2) + good.mid(8)},
        {"not a database", QByteArray(70000, '\xee')},
    };
    for (const auto& c : cases) {
        WriteAll(Database(), c.bytes);
        Dialogue dialogue;
        auto browser = Open(dialogue);
        QVERIFY2(browser, c.what);
        // Any of these damages must be handled like a missing file: the same question, an empty
        // tree and a blank view. The answer stays false, so the damaged file is not rebuilt.
        QVERIFY2(dialogue.questions == QStringList{kMissingText}, c.what);
        QVERIFY2(browser->Tree()->topLevelItemCount() == 0, c.what);
        QCOMPARE(browser->Location(), QStringLiteral("about:blank"));
    }
    // The good database is written back so later tests open a normal tree.
    WriteAll(Database(), good);
}

void StatisticsBrowserTest::UpdateAndRebuildRunThroughTheJobAndReadTheTreeAgain() {
    Dialogue dialogue;
    auto browser = Open(dialogue);
    QVERIFY(browser);
    // March is selected so the test can check that the same period is shown again after the tree
    // is read anew.
    QTreeWidgetItem* march = browser->FindItem(periods::kMonth, 2024, 3);
    browser->Tree()->setCurrentItem(march);
    const struct {
        int button;
        QList<int> commands;
    } sequences[] = {
        {CStatisticsBrowser::kUpdate, {kStatsLoad, kStatsUpdate, kStatsSave}},
        {CStatisticsBrowser::kRebuild, {kStatsRebuild, kStatsSave}},
    };
    for (const auto& s : sequences) {
        QSignalSpy busy(&Job(), &CRenderJob::BusyChanged);
        QSignalSpy finished(browser.get(), &CStatisticsBrowser::SequenceFinished);
        const int reads = browser->TreeReads();
        browser->Button(s.button)->click();
        // Disabled while the commands run.
        QVERIFY(!browser->isEnabled());
        QVERIFY(browser->IsRunning());
        QVERIFY(finished.wait(600000));
        QCOMPARE(finished.front().front().toBool(), true);
        QVERIFY(browser->isEnabled());
        QCOMPARE(browser->TreeReads(), reads + 1);
        // Waiting for the main window to be idle lets the last BusyChanged signals arrive before
        // they are counted.
        QVERIFY(WaitForIdle(*m_program->window));
        QList<int> commands;
        // Only the signals that report the job turning busy are kept; their second argument is the
        // command, and each must carry 10 as its third.
        for (const QList<QVariant>& signal : busy) {
            if (signal[0].toBool()) {
                commands << signal[1].toInt();
                QCOMPARE(signal[2].toInt(), 10);
            }
        }
        QCOMPARE(commands, s.commands);
        // The period shown before is shown again from the new tree.
        QVERIFY(browser->Tree()->currentItem() != nullptr);
        QCOMPARE(browser->Location(), Folder() + QStringLiteral("2024/03/2024_03.xml"));
    }
    QVERIFY(dialogue.notices.isEmpty());
    QVERIFY2(m_program->messages.Errors().empty(), m_program->messages.Errors().c_str());
}

void StatisticsBrowserTest::AFailingCommandStopsTheSequence() {
    Dialogue dialogue;
    auto browser = Open(dialogue);
    QVERIFY(browser);
    // The context lets go of its tree, and the file it would load is damaged:
    // the load (517) fails.
    CNimbuloApp& app = m_program->App();
    const int stats = app.GetContextId(kContextStatistics);
    // Saving and closing makes the core drop the statistics it holds, so the update has to load
    // them from the file.
    app.GetCore()->Process(stats, kStatsSaveAndClose, 0);
    const QByteArray good = ReadAll(Database());
    // Only the first 9000 bytes of the database are written back.
    WriteAll(Database(), good.left(9000));
    const qint64 damagedSize = QFileInfo(Database()).size();
    const int reads = browser->TreeReads();
    QSignalSpy finished(browser.get(), &CStatisticsBrowser::SequenceFinished);
    browser->Button(CStatisticsBrowser::kUpdate)->click();
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.front().front().toBool(), false);
    QCOMPARE(dialogue.notices.size(), 1);
    QCOMPARE(dialogue.notices.front().first, QMessageBox::Critical);
    QVERIFY2(dialogue.notices.front().second.contains(QStringLiteral("corrupt")),
             qPrintable(dialogue.notices.front().second));
    // The sequence stops at the failed load: the tree is not read again, and the save never runs,
    // so the damaged file keeps its size.
    QCOMPARE(browser->TreeReads(), reads);
    QVERIFY(browser->isEnabled());
    QCOMPARE(QFileInfo(Database()).size(), damagedSize);

    // The good file is restored and loaded into the core again so later tests find their
    // statistics.
    WriteAll(Database(), good);
    app.GetCore()->Process(stats, kStatsLoad, 0);
}

void StatisticsBrowserTest::RecomputeFromADaySendsItsLocalMidnight() {
    // Local midnights in New York, before and after the change to summer
    // time at 2:00 on 10 March 2024.
    const struct {
        QDate date;
        int32_t midnight;
    } days[] = {
        {QDate(2024, 3, 9), 1709960400},   // 05:00 UTC
        {QDate(2024, 3, 10), 1710046800},  // 05:00 UTC, the day has 23 hours
        {QDate(2024, 3, 15), 1710475200},  // 04:00 UTC
    };
    // LocalMidnight uses the process's local time zone, which main sets to New York.
    for (const auto& d : days)
        QCOMPARE(CStatisticsBrowser::LocalMidnight(d.date), d.midnight);

    // Through the core: from that midnight on the days are computed and
    // written again (the day before too, whose maximum runs to 6 h of the
    // next day); the days before are left alone. One day earlier would
    // rewrite the 13th.
    const QString day13 = Folder() + QStringLiteral("2024/03/2024_03_13.xml");
    const QString day15 = Folder() + QStringLiteral("2024/03/2024_03_15.xml");
    // Both day files are deleted; which of them the recomputation writes again shows where it
    // started.
    QVERIFY(QFile::remove(day13));
    QVERIFY(QFile::remove(day15));
    Dialogue dialogue;
    auto browser = Open(dialogue);
    QVERIFY(browser);
    // The date field opens on today's date.
    QCOMPARE(browser->DateField()->date(), QDate::currentDate());
    browser->DateField()->setDate(QDate(2024, 3, 15));
    QSignalSpy busy(&Job(), &CRenderJob::BusyChanged);
    QSignalSpy finished(browser.get(), &CStatisticsBrowser::SequenceFinished);
    browser->Button(CStatisticsBrowser::kRecompute)->click();
    QVERIFY(finished.wait(600000));
    QCOMPARE(finished.front().front().toBool(), true);
    QVERIFY(QFile::exists(day15));
    QVERIFY(!QFile::exists(day13));
    QVERIFY(WaitForIdle(*m_program->window));
    QList<int> commands;
    for (const QList<QVariant>& signal : busy) {
        if (signal[0].toBool())
            commands << signal[1].toInt();
    }
    QCOMPARE(commands, (QList<int>{kStatsRecompute, kStatsSave}));
    QVERIFY(dialogue.notices.isEmpty());
    // Both days stay in the tree even though the 13th's file is missing, because the tree is read
    // from the database, not from the files.
    QVERIFY(browser->FindItem(periods::kDay, 2024, 3, 13) != nullptr);
    QVERIFY(browser->FindItem(periods::kDay, 2024, 3, 15) != nullptr);
}

void StatisticsBrowserTest::WhileTheJobIsBusyTheButtonsOnlySaySo() {
    Dialogue dialogue;
    auto browser = Open(dialogue);
    QVERIFY(browser);
    QVERIFY(WaitForIdle(*m_program->window));
    std::atomic<bool> release{false};
    // The held request runs on the job's thread and spins until release is set, keeping the job
    // busy for as long as the test needs.
    CRenderJob::Request hold;
    hold.work = [&release](CCoreInterface*) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    QSignalSpy busy(&Job(), &CRenderJob::BusyChanged);
    Job().Submit(std::move(hold));
    // The buttons are clicked only once the job reports busy.
    QVERIFY(QTest::qWaitFor([&] { return Job().IsBusy(); }, 5000));
    const int reads = browser->TreeReads();
    for (int button : {CStatisticsBrowser::kUpdate, CStatisticsBrowser::kRebuild,
                       CStatisticsBrowser::kRecompute}) {
        browser->Button(button)->click();
        // While the job is busy, a click starts no sequence and leaves the browser enabled; it
        // only adds a notice with the question icon and the busy text.
        QVERIFY(!browser->IsRunning());
        QVERIFY(browser->isEnabled());
    }
    QCOMPARE(dialogue.notices.size(), 3);
    for (const auto& notice : dialogue.notices) {
        QCOMPARE(notice.first, QMessageBox::Question);
        QCOMPARE(notice.second, kBusyText);
    }
    release = true;
    QVERIFY(WaitForIdle(*m_program->window));
    // After the release, a short wait lets any command wrongly queued by the clicks start.
    QTest::qWait(50);
    // Nothing but the held request ran.
    int started = 0;
    for (const QList<QVariant>& signal : busy) {
        if (signal[0].toBool()) {
            ++started;
            // The held request sets no command, so its start reports 0.
            QCOMPARE(signal[1].toInt(), 0);
        }
    }
    QCOMPARE(started, 1);
    QCOMPARE(browser->TreeReads(), reads);
}

void StatisticsBrowserTest::TheMainWindowOpensTheBrowserModally() {
    CMainWindow& window = *m_program->window;
    QAction* action = window.Action(32837);
    QVERIFY(action != nullptr);
    auto* toolBar = window.findChild<QToolBar*>(QStringLiteral("MainToolBar"));
    QVERIFY(toolBar != nullptr && toolBar->actions().contains(action));

    bool seen = false, modal = false, read = false;
    QSize smallest;
    // Triggering the action does not return until the modal browser closes, so a timer checks
    // every 20 ms, inside the dialog's own event loop, for the browser once its tree has been
    // read.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [&] {
        auto* browser = qobject_cast<CStatisticsBrowser*>(QApplication::activeModalWidget());
        if (browser == nullptr || browser->TreeReads() == 0)
            return;
        poll->stop();
        seen = true;
        modal = browser->isModal();
        read = browser->Tree()->topLevelItemCount() == 1;
        // The size is recorded right after asking for less than the minimum.
        browser->resize(500, 200);
        smallest = browser->size();
        // Rejecting closes the browser, which lets trigger return.
        browser->reject();
    });
    poll->start(20);
    action->trigger();  // returns when the browser is closed
    delete poll;
    QVERIFY(seen);
    QVERIFY(modal);
    QVERIFY(read);
    QVERIFY(smallest.width() >= 650 && smallest.height() >= 300);
}

// A long job started from the modal browser shows its waiting window over
// the browser, not behind it over the main window; it goes back to the main
// window afterwards.
void StatisticsBrowserTest::TheWaitingWindowShowsOverTheBrowser() {
    CMainWindow& window = *m_program->window;
    QVERIFY(WaitForIdle(window));
    CWaitingDialog* waiting = window.WaitingDialog();
    bool shownWhileBusy = false, overTheBrowser = false, idleAgain = false;
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [&] {
        auto* browser = qobject_cast<CStatisticsBrowser*>(QApplication::activeModalWidget());
        if (browser == nullptr || browser->TreeReads() == 0)
            return;
        poll->stop();
        // The held request names the rebuild command with a delayMs of 10. release is local to the
        // lambda, so the wait for the job to go idle must come before the lambda returns;
        // otherwise the worker would read release after it is gone.
        std::atomic<bool> release{false};
        CRenderJob::Request hold;
        hold.command = kStatsRebuild;
        hold.delayMs = 10;
        hold.work = [&release](CCoreInterface*) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        Job().Submit(std::move(hold));
        shownWhileBusy = QTest::qWaitFor([&] { return waiting->isVisible(); }, 10000);
        // While the browser is open, the waiting window must be a top-level window whose parent is
        // the browser.
        overTheBrowser = waiting->parentWidget() == browser && waiting->isWindow();
        release = true;
        idleAgain = QTest::qWaitFor([&] { return !Job().IsBusy(); }, 10000);
        browser->reject();
    });
    poll->start(20);
    window.Action(32837)->trigger();  // returns when the browser is closed
    delete poll;
    QVERIFY(shownWhileBusy);
    QVERIFY(overTheBrowser);
    QVERIFY(idleAgain);
    // The browser is gone; the waiting window stays the main window's.
    QCOMPARE(window.WaitingDialog(), waiting);
    QCOMPARE(waiting->parentWidget(), &window);
    QVERIFY(QTest::qWaitFor([&] { return !waiting->isVisible(); }, 5000));
}

int main(int argc, char** argv) {
    // The offscreen platform lets the tests run without a display. TZ is set and tzset called
    // before anything converts times, so local midnights and daylight saving time follow New York.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("TZ", "America/New_York", 1);
    tzset();
    QApplication application(argc, argv);
    StatisticsBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StatisticsBrowserTest.moc"
