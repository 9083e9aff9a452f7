/*
 * A modal dialog that shows the statistics database as a tree of periods and, beside it, the
 * published page of the selected period; its buttons run the core's statistics commands. BuildTree
 * reads the database into m_root and mirrors it in tree items that hold pointers into m_root, so
 * the items are cleared before m_root is replaced. A change of selection or of tab calls
 * ShowPeriod, which fills either the HTML view or the plain text view. A button queues a sequence
 * of commands on the shared render job. While the sequence runs, the dialog is disabled and cannot
 * close, and when the last step reports back the tree is read again.
 */
#include "StatisticsBrowser.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <ctime>

#include "ContextCommands.h"
#include "CoreException.h"
#include "CoreInterface.h"
#include "FixedFont.h"
#include "GuiText.h"
#include "Icons.h"
#include "NimbuloApp.h"
#include "RenderJob.h"
#include "ScreenFit.h"
#include "StatsCommands.h"
#include "TraceLog.h"
#include "publish/StatisticsHtml.h"

namespace {

// The browser waits only this long before the render job's waiting window
// shows: every statistics command is long enough to deserve it.
constexpr int kWaitingDelayMs = 10;
// A NOAA summary is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxTextBytes = 4 * 1024 * 1024;
constexpr const char* kBlank = "about:blank";

// The job whose progress the core's callback writes while a statistics
// command of the browser runs (one at a time: the job runs one request).
std::atomic<CRenderJob*> g_progressJob{nullptr};

// Called through a plain function pointer, which carries no context, so the job is reached through
// g_progressJob. Progress is dropped while no job is registered.
void StoreProgress(float percent) {
    if (CRenderJob* job = g_progressJob.load())
        job->SetProgress(percent);
}

// The page view: a text browser that loads only files of the statistics
// folder (the pages' pictures) and never the network. A picture that is
// missing (no graph stylesheet, graphs switched off) takes no room.
class CPageView : public QTextBrowser {
  public:
    CPageView(const std::string& folder, QWidget* parent)
        : QTextBrowser(parent), m_folder(folder) {}

    // A name is resolved against the page's base URL and loaded only when FileInsideFolder gives a
    // non-empty path for it. Anything refused is answered with a 1x1 transparent image for
    // pictures and an empty variant otherwise.
    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl url = document()->baseUrl().resolved(name);
        if (url.isLocalFile()) {
            const std::string file = FileInsideFolder(url.toLocalFile().toStdString(), m_folder);
            if (!file.empty())
                return QTextBrowser::loadResource(
                    type, QUrl::fromLocalFile(QString::fromStdString(file)));
        }
        if (type == QTextDocument::ImageResource) {
            QImage nothing(1, 1, QImage::Format_ARGB32);
            nothing.fill(Qt::transparent);
            return nothing;
        }
        return {};
    }

  private:
    std::string m_folder;
};

// The bytes of a page in the encoding it declares (the statistics pages are
// ISO-8859-1, as their XML files).
QString DecodePage(const std::string& bytes) {
    const QByteArray data = QByteArray::fromStdString(bytes);
    const qsizetype head = data.indexOf("</head>");
    const QByteArray declared = (head < 0 ? data.left(1024) : data.left(head)).toLower();
    if (declared.contains("charset=utf-8"))
        return QString::fromUtf8(data);
    return QString::fromLatin1(data);
}

// A text file as UTF-8 when it is valid UTF-8, else as ISO-8859-1 (the
// summaries are single-byte text with CR LF line ends).
QString DecodeText(const QByteArray& data) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    text.remove(QLatin1Char('\r'));
    return text;
}

// The reverse of FillItems: turns the address stored in the item back into a node. It is valid
// only while m_root has not been replaced.
const periods::Node* NodeOf(const QTreeWidgetItem* item) {
    return item == nullptr ? nullptr
                           : reinterpret_cast<const periods::Node*>(
                                 item->data(0, Qt::UserRole).value<quintptr>());
}

}  // namespace

CStatisticsBrowser::CStatisticsBrowser(CNimbuloApp& app, CRenderJob& job, QWidget* parent)
    : QDialog(parent), m_app(app), m_job(job) {
    setWindowTitle(gui::Text(6300, "Statistics"));
    setWindowIcon(gui::AppIcon());
    // Both locations are fixed for the dialog's lifetime; later reads and page paths all start
    // from them.
    m_databasePath = app.GetPaths().InHome(periods::kDatabaseName);
    m_statisticsFolder = app.GetStatisticsFolder();

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("periodTree"));
    m_tree->setHeaderLabel(gui::Text(6301, "Period"));
    m_tree->setFixedWidth(190);
    m_tree->setUniformRowHeights(true);
    // A selection change and a tab change both lead to ShowPeriod, which reads the current
    // selection and tab itself.
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CStatisticsBrowser::ShowPeriod);

    m_pages = new QTabBar(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setDocumentMode(true);
    m_pages->setExpanding(false);
    m_pages->setDrawBase(false);
    m_pages->addTab(QStringLiteral("HTML"));
    m_pages->addTab(QStringLiteral("NOAA"));
    connect(m_pages, &QTabBar::currentChanged, this, &CStatisticsBrowser::ShowPeriod);

    auto* html = new CPageView(m_statisticsFolder, this);
    html->setOpenLinks(false);
    html->setFrameShape(QFrame::NoFrame);
    html->document()->setDocumentMargin(10);
    connect(html, &QTextBrowser::anchorClicked, this, &CStatisticsBrowser::OnLink);
    m_html = html;
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(gui::FixedFont());
    m_text->setFrameShape(QFrame::NoFrame);
    m_views = new QStackedWidget(this);
    m_views->addWidget(m_html);
    m_views->addWidget(m_text);
    auto* viewFrame = new QFrame(this);
    viewFrame->setFrameShape(QFrame::StyledPanel);
    auto* frameLayout = new QVBoxLayout(viewFrame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(m_views);

    // Each button passes its control id to OnButton. autoDefault is off so that a focused button
    // does not become the dialog's default for Enter.
    auto makeButton = [this](int control, int text, const char* fallback, const char* icon) {
        auto* button = new QPushButton(gui::ThemeIcon(QString::fromLatin1(icon)),
                                       gui::Caption(text, fallback), this);
        button->setToolTip(gui::Tip(text, fallback));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, control] { OnButton(control); });
        return button;
    };
    m_update = makeButton(kUpdate, 6302, "&Update\nAdd the newest records to the statistics",
                          "view-refresh");
    m_rebuild = makeButton(kRebuild, 6303,
                           "Re&build\nCompute the statistics again from every record", "edit-redo");
    m_recompute = makeButton(kRecompute, 6304,
                             "Re&compute From\nCompute the statistics again from the chosen day on",
                             "view-calendar");
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setCalendarPopup(true);
    // The days the core's 32-bit times can start.
    m_date->setDateRange(QDate(1970, 1, 2), QDate(2038, 1, 18));
    m_date->setToolTip(gui::Text(6305, "The day from which the statistics are computed again"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button is what Button(kOk) returns. Its rejected signal goes through reject(),
    // which does nothing while a sequence runs.
    m_ok = buttons->button(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStatisticsBrowser::reject);

    auto* pageColumn = new QVBoxLayout;
    pageColumn->setSpacing(0);
    pageColumn->addWidget(m_pages);
    pageColumn->addWidget(viewFrame, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addLayout(pageColumn, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_update);
    bottom->addWidget(m_rebuild);
    bottom->addSpacing(12);
    bottom->addWidget(m_recompute);
    bottom->addWidget(m_date);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    setMinimumSize(650, 300);
    gui::ResizeToFit(this, QSize(960, 640));
    // The view starts blank; the tree is read only once the dialog is first shown.
    ShowBlank();
}

CStatisticsBrowser::~CStatisticsBrowser() = default;

// The dialog lives on the stack for the length of exec(). Callbacks that outlive it reach it
// through QPointer and do nothing once it is gone.
void CStatisticsBrowser::Run(CNimbuloApp& app, CRenderJob& job, QWidget* parent) {
    CStatisticsBrowser browser(app, job, parent);
    browser.exec();
}

// Returns nullptr for any id other than the four controls.
QAbstractButton* CStatisticsBrowser::Button(int control) const {
    switch (control) {
        case kUpdate: return m_update;
        case kRebuild: return m_rebuild;
        case kRecompute: return m_recompute;
        case kOk: return m_ok;
        default: return nullptr;
    }
}

// The text of whichever view is current, so it shows a problem message just as well as a page.
QString CStatisticsBrowser::ViewText() const {
    return m_views->currentWidget() == m_text ? m_text->toPlainText() : m_html->toPlainText();
}

// Descends by year, then month, then day, and stops as soon as the item's kind equals the one
// sought. Example: kind month with 2024 and 3 goes from the root to year 2024, then to month 3,
// and returns it. A missing key at any level gives nullptr.
QTreeWidgetItem* CStatisticsBrowser::FindItem(int kind, int year, int month, int day) const {
    QTreeWidgetItem* item = m_tree->topLevelItem(0);
    if (item == nullptr || kind == periods::kFull)
        return item;
    for (int key : {year, month, day}) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < item->childCount() && found == nullptr; ++i) {
            const periods::Node* node = NodeOf(item->child(i));
            const int nodeKey = node->kind == periods::kYear    ? node->year
                                : node->kind == periods::kMonth ? node->month
                                                                : node->day;
            if (nodeKey == key)
                found = item->child(i);
        }
        if (found == nullptr)
            return nullptr;
        item = found;
        if (NodeOf(item)->kind == kind)
            return item;
    }
    return nullptr;
}

// tm_isdst of -1 lets mktime decide whether summer time applies. A failure (-1) or a time before
// the epoch gives 0; the date edit's range keeps other results within 32 bits.
int32_t CStatisticsBrowser::LocalMidnight(const QDate& date) {
    std::tm t{};
    t.tm_year = date.year() - 1900;
    t.tm_mon = date.month() - 1;
    t.tm_mday = date.day();
    t.tm_isdst = -1;
    const std::time_t time = std::mktime(&t);
    return time < 0 ? 0 : static_cast<int32_t>(time);
}

// ---------------------------------------------------------------- showing

void CStatisticsBrowser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The tree is built only on the first show.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Once the window is on the screen, so that a question has it behind.
    QPointer<CStatisticsBrowser> self(this);
    // A zero-delay timer runs after the show event returns, when the window is on screen. The
    // QPointer skips the call if the dialog was destroyed in between.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->BuildTree(true);
    });
}

// A sequence's completions come back to this window: it stays until they did.
void CStatisticsBrowser::closeEvent(QCloseEvent* event) {
    // Closing is refused while a sequence runs, so the step callbacks still find the window.
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void CStatisticsBrowser::reject() {
    if (!m_running)
        QDialog::reject();
}

// The selection is remembered by kind and date, not by item, because the items and m_root are both
// replaced below.
void CStatisticsBrowser::BuildTree(bool offerRebuild) {
    // Reselected afterwards when the new tree still has it.
    int kind = 0, year = 0, month = 0, day = 0;
    if (const periods::Node* selected = NodeOf(m_tree->currentItem())) {
        kind = selected->kind;
        year = selected->year;
        month = selected->month;
        day = selected->day;
    }
    {
        // Blocked so that removing the items triggers no ShowPeriod on the way.
        const QSignalBlocker quiet(m_tree);
        m_tree->clear();
    }
    std::string error;
    // m_root is overwritten only after the items pointing into it are gone. A failed read leaves
    // it empty.
    const bool read = periods::ReadTree(m_databasePath, &m_root, &error);
    ++m_treeReads;
    if (!read) {
        TraceMessage(&m_app.GetMainLog(), kTraceInformation, 1,
                     "Statistics browser: no statistics tree (%s)", error.c_str());
        ShowBlank();
        // The question is asked only when offerRebuild is set, which is the case on the first
        // show. The rebuild's callback reads again with false, so a second failure does not ask
        // again. That callback ignores the completion flag and reads the tree either way.
        if (offerRebuild && Ask(gui::Text(20,
                                          "The statistics database is missing or cannot be read.\n"
                                          "Rebuild it from the station's records now?"))) {
            if (m_job.IsBusy()) {
                Tell(QMessageBox::Question,
                     gui::Text(27,
                               "Another graph or statistics job is running. Please try "
                               "again when it has finished."));
            } else {
                QPointer<CStatisticsBrowser> self(this);
                RunSequence({kStatsRebuild, kStatsSave}, 0, [self](bool) {
                    if (self)
                        self->BuildTree(false);
                });
                // TreeRead is not emitted here; the BuildTree call made when the sequence ends
                // emits it.
                return;
            }
        }
        emit TreeRead();
        return;
    }
    auto* root = new QTreeWidgetItem(m_tree);
    FillItems(root, m_root);
    root->setExpanded(true);
    emit TreeRead();
    // A kind of 0 means nothing was selected before.
    if (kind != 0) {
        if (QTreeWidgetItem* again = FindItem(kind, year, month, day)) {
            m_tree->setCurrentItem(again);
            return;
        }
    }
    // The whole history at first: the tree's current item is the one shown.
    m_tree->setCurrentItem(root);
}

// Each item stores the address of its node inside m_root. These addresses stay valid because the
// node tree is not changed after it is read.
void CStatisticsBrowser::FillItems(QTreeWidgetItem* item, const periods::Node& node) {
    item->setText(0, QString::fromStdString(periods::ItemText(node)));
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    for (const periods::Node& child : node.children)
        FillItems(new QTreeWidgetItem(item), child);
}

// Tab 1 is the NOAA page. An empty file name (the full history or a day on NOAA) shows a blank
// view.
void CStatisticsBrowser::ShowPeriod() {
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    const periods::Node* node = NodeOf(selected.front());
    const auto page = m_pages->currentIndex() == 1 ? periods::kNoaaPage : periods::kHtmlPage;
    const std::string name = periods::PageFile(*node, page);
    if (name.empty()) {
        ShowBlank();
        return;
    }
    // The folder and the relative name are joined with no separator added, so the folder must end
    // with one.
    const QString path = QString::fromStdString(m_statisticsFolder + name);
    if (page == periods::kHtmlPage)
        ShowHtml(path);
    else
        ShowText(path);
}

// The XML is turned into HTML by TransformStatisticsXml. The base URL is then set to the page's
// own folder, so the relative pictures in loadResource and the links in OnLink resolve from there.
void CStatisticsBrowser::ShowHtml(const QString& path) {
    m_location = path;
    if (!QFileInfo(path).isFile()) {
        ShowProblem(path, gui::Format(6306,
                                      "The file {0} has not been written yet. Update the "
                                      "statistics, and check that the statistics files are "
                                      "switched on in the options.",
                                      {path}));
        return;
    }
    std::string html, error;
    if (!TransformStatisticsXml(path.toStdString(), m_statisticsFolder, &html, &error)) {
        ShowProblem(path, gui::Format(6307, "This page cannot be shown: {0}",
                                      {QString::fromStdString(error)}));
        return;
    }
    m_html->document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + "/"));
    // Links side by side (the pages' navigation) are kept apart by a
    // margin the text view does not draw: a separator stands in for it.
    static const QRegularExpression adjacentLinks(QStringLiteral("</a>\\s*<a\\b"));
    // Example: "</a> <a href" becomes "</a>&nbsp;&nbsp;&middot;&nbsp;&nbsp;<a href".
    m_html->setHtml(DecodePage(html).replace(
        adjacentLinks, QStringLiteral("</a>&nbsp;&nbsp;&middot;&nbsp;&nbsp;<a")));
    m_views->setCurrentWidget(m_html);
}

void CStatisticsBrowser::ShowText(const QString& path) {
    m_location = path;
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        ShowProblem(path, gui::Format(6308,
                                      "The file {0} has not been written yet. Update the "
                                      "statistics, and check that the NOAA summaries are "
                                      "switched on in the options.",
                                      {path}));
        return;
    }
    // The size is checked before opening, so an oversized file is never read into memory.
    if (file.size() > kMaxTextBytes || !file.open(QIODevice::ReadOnly)) {
        ShowProblem(path, gui::Format(6309, "The file {0} cannot be read.", {path}));
        return;
    }
    m_text->setPlainText(DecodeText(file.readAll()));
    m_views->setCurrentWidget(m_text);
}

// Clearing the base URL keeps later relative links from resolving into the previous page's folder.
void CStatisticsBrowser::ShowBlank() {
    m_location = QString::fromLatin1(kBlank);
    m_html->document()->setBaseUrl(QUrl());
    m_html->clear();
    m_views->setCurrentWidget(m_html);
}

// A message in place of the page, in the view's own colours.
void CStatisticsBrowser::ShowProblem(const QString& path, const QString& text) {
    // The text is escaped, so a path holding < or & shows literally, and its line breaks become
    // <br>.
    m_location = path;
    m_html->document()->setBaseUrl(QUrl());
    m_html->setHtml(QStringLiteral("<p style=\"margin: 24px\">%1</p>")
                        .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), "<br>")));
    m_views->setCurrentWidget(m_html);
}

// A link of a page: another period's page (or summary) selects that period;
// an address on the web opens in the desktop's browser; anything else is
// ignored.
void CStatisticsBrowser::OnLink(const QUrl& link) {
    // Links are resolved against the current page's folder. The local file is then looked for
    // among the HTML and NOAA files of every node, depth first, by comparing absolute paths. The
    // first node that matches gives both the period and the tab.
    const QUrl url = m_html->document()->baseUrl().resolved(link);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        QDesktopServices::openUrl(url);
        return;
    }
    if (!url.isLocalFile())
        return;
    const QString target = QFileInfo(url.toLocalFile()).absoluteFilePath();
    const QString folder = QString::fromStdString(m_statisticsFolder);
    std::function<QTreeWidgetItem*(QTreeWidgetItem*, int*)> find =
        [&](QTreeWidgetItem* item, int* page) -> QTreeWidgetItem* {
        const periods::Node* node = NodeOf(item);
        for (int p : {0, 1}) {
            const std::string name = periods::PageFile(*node, periods::Page(p));
            if (!name.empty() &&
                QFileInfo(folder + QString::fromStdString(name)).absoluteFilePath() == target) {
                *page = p;
                return item;
            }
        }
        for (int i = 0; i < item->childCount(); ++i) {
            if (QTreeWidgetItem* found = find(item->child(i), page))
                return found;
        }
        return nullptr;
    };
    int page = 0;
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    QTreeWidgetItem* item = root == nullptr ? nullptr : find(root, &page);
    if (item == nullptr)
        return;
    {
        // The tab is switched with its signal blocked so that ShowPeriod runs only once below.
        const QSignalBlocker quiet(m_pages);
        m_pages->setCurrentIndex(page);
    }
    // When the item is already current, its selection does not change, so ShowPeriod has to be
    // called directly.
    if (m_tree->currentItem() == item)
        ShowPeriod();
    else
        m_tree->setCurrentItem(item);
}

// ---------------------------------------------------------------- commands

void CStatisticsBrowser::OnButton(int control) {
    // A second guard next to the disabled window; the busy check stops it from joining another
    // window's job.
    if (m_running)
        return;
    if (m_job.IsBusy()) {
        Tell(QMessageBox::Question,
             gui::Text(27,
                       "Another graph or statistics job is running. Please try again when "
                       "it has finished."));
        return;
    }
    QPointer<CStatisticsBrowser> self(this);
    // Reads the tree again only when every step completed.
    auto reread = [self](bool completed) {
        if (self && completed)
            self->BuildTree(false);
    };
    switch (control) {
        case kUpdate: RunSequence({kStatsLoad, kStatsUpdate, kStatsSave}, 0, reread); break;
        case kRebuild: RunSequence({kStatsRebuild, kStatsSave}, 0, reread); break;
        case kRecompute:
            // Recompute starts from local midnight of the chosen day.
            RunSequence({kStatsRecompute, kStatsSave}, LocalMidnight(m_date->date()), reread);
            break;
        default: break;
    }
}

// Every command is submitted at once as its own request, and the job runs them one after another.
// Steps share State: failed, which a worker sets, makes the later steps return without doing
// anything, and told allows only one error message per sequence. Only the last step's done
// callback ends the sequence.
void CStatisticsBrowser::RunSequence(const std::vector<int>& commands, int32_t recomputeFrom,
                                     std::function<void(bool)> then) {
    // Shared by the steps: set by the worker when a command fails, so that
    // the steps after it do nothing.
    struct State {
        std::atomic<bool> failed{false};
        bool told = false;
    };
    auto state = std::make_shared<State>();
    const int stats = m_app.GetContextId(kContextStatistics);
    CRenderJob* job = &m_job;
    QPointer<CStatisticsBrowser> self(this);
    m_running = true;
    setEnabled(false);
    for (size_t i = 0; i < commands.size(); ++i) {
        const int command = commands[i];
        const bool last = i + 1 == commands.size();
        CRenderJob::Request request;
        request.command = command;
        request.delayMs = kWaitingDelayMs;
        // The recompute start is handed to the core before Process runs. The progress callback is
        // set only for update and rebuild, and is removed on both the normal and the failing path
        // before the exception is thrown again for the job to report.
        request.work = [state, stats, command, recomputeFrom, job](CCoreInterface* core) {
            if (state->failed)
                return;
            const bool progress = command == kStatsUpdate || command == kStatsRebuild;
            try {
                if (command == kStatsRecompute) {
                    int32_t from = recomputeFrom;
                    core->Control(stats, kStatsRecompute, 0, &from);
                }
                if (progress) {
                    g_progressJob = job;
                    core->Control(stats, kCmdUserData, 0, reinterpret_cast<void*>(&StoreProgress));
                }
                core->Process(stats, command, 0);
            } catch (...) {
                state->failed = true;
                if (progress) {
                    core->Control(stats, kCmdUserData, 0, nullptr);
                    g_progressJob = nullptr;
                }
                throw;
            }
            if (progress) {
                core->Control(stats, kCmdUserData, 0, nullptr);
                g_progressJob = nullptr;
            }
        };
        // Earlier steps only report a failure; the last one re-enables the dialog, emits
        // SequenceFinished and calls then with whether no step failed.
        request.done = [self, state, last, then](const CRenderJob::Outcome& outcome) {
            if (!self)
                return;
            if (!outcome.ok && !state->told) {
                state->told = true;
                self->Tell(QMessageBox::Critical, QString::fromStdString(outcome.message));
            }
            if (!last)
                return;
            self->m_running = false;
            self->setEnabled(true);
            const bool completed = !state->failed;
            emit self->SequenceFinished(completed);
            if (then)
                then(completed);
        };
        m_job.Submit(std::move(request));
    }
}

// When m_question is set, it answers instead of the message box.
bool CStatisticsBrowser::Ask(const QString& text) {
    if (m_question)
        return m_question(text);
    return QMessageBox::question(this, QStringLiteral("Nimbulo"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// When m_notice is set, it receives the message instead of the message box.
void CStatisticsBrowser::Tell(QMessageBox::Icon icon, const QString& text) {
    if (m_notice) {
        m_notice(icon, text);
        return;
    }
    QMessageBox box(icon, QStringLiteral("Nimbulo"), text, QMessageBox::Ok, this);
    box.exec();
}
