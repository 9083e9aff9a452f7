// The statistics browser: the periods of the statistics database in a tree
// (whole history, years, months, days) and, beside it, the page the core
// published for the selected period — its XML file turned into HTML by its
// XSL on the "HTML" page, its NOAA summary on the "NOAA" page. Three buttons
// run the statistics commands on the application's statistics context
// through the render job: update, rebuild, and recompute from a day.
//
// The tree is the browser's own reading of Database.bin (PeriodTree.h):
// the browser sees the core's work once the core has saved it.
#pragma once

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <vector>

#include "PeriodTree.h"

class CNimbuloApp;
class CRenderJob;
class QAbstractButton;
class QDateEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

class CStatisticsBrowser : public QDialog {
    Q_OBJECT

  public:
    // Buttons, numbered as their controls.
    enum Control : int {
        kUpdate = 1175,
        kRebuild = 1174,
        kRecompute = 1177,
        kOk = 1,
    };
    // Asks a Yes/No question; true for Yes.
    using Question = std::function<bool(const QString& text)>;
    // Tells the user something, with the message box's icon.
    using Notice = std::function<void(QMessageBox::Icon icon, const QString& text)>;

    CStatisticsBrowser(CNimbuloApp& app, CRenderJob& job, QWidget* parent = nullptr);
    ~CStatisticsBrowser() override;

    // Closes the browser, unless a statistics sequence still runs.
    void reject() override;

    // Opens the browser modally over `parent` until the user closes it.
    static void Run(CNimbuloApp& app, CRenderJob& job, QWidget* parent);

    // Message boxes unless set (tests answer them).
    void SetQuestion(Question question) { m_question = std::move(question); }
    void SetNotice(Notice notice) { m_notice = std::move(notice); }

    QTreeWidget* Tree() const { return m_tree; }
    QTabBar* Pages() const { return m_pages; }
    QDateEdit* DateField() const { return m_date; }
    QAbstractButton* Button(int control) const;
    // What the view shows: the full path of the file, or "about:blank".
    QString Location() const { return m_location; }
    // The text the view shows, as plain text.
    QString ViewText() const;
    // The item of a period (0 for the parts not given); null when the tree
    // does not have it.
    QTreeWidgetItem* FindItem(int kind, int year = 0, int month = 0, int day = 0) const;
    // A statistics sequence runs through the render job.
    bool IsRunning() const { return m_running; }
    // How many times the tree was read from the database.
    int TreeReads() const { return m_treeReads; }

    // The local midnight that starts `date`, as the core counts days.
    static int32_t LocalMidnight(const QDate& date);

  signals:
    // A statistics sequence ended; `completed` when every command succeeded.
    void SequenceFinished(bool completed);
    // The tree was read again (it may be empty).
    void TreeRead();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildTree(bool offerRebuild);
    void FillItems(QTreeWidgetItem* parent, const periods::Node& node);
    void ShowPeriod();
    void ShowHtml(const QString& path);
    void ShowText(const QString& path);
    void ShowBlank();
    void ShowProblem(const QString& path, const QString& text);
    void OnLink(const QUrl& link);
    void OnButton(int control);
    // Runs `commands` one after another on the statistics context, the
    // recompute command with `recomputeFrom`; stops at the first failure and
    // shows its message. `then` runs on this thread at the end with true
    // when every command succeeded.
    void RunSequence(const std::vector<int>& commands, int32_t recomputeFrom,
                     std::function<void(bool)> then);
    bool Ask(const QString& text);
    void Tell(QMessageBox::Icon icon, const QString& text);

    CNimbuloApp& m_app;
    CRenderJob& m_job;
    Question m_question;
    Notice m_notice;
    QTreeWidget* m_tree;
    QTabBar* m_pages;
    QStackedWidget* m_views;
    QTextBrowser* m_html;
    QPlainTextEdit* m_text;
    QDateEdit* m_date;
    QAbstractButton* m_update;
    QAbstractButton* m_rebuild;
    QAbstractButton* m_recompute;
    QAbstractButton* m_ok;
    std::string m_databasePath;
    std::string m_statisticsFolder;
    periods::Node m_root;  // the items point into it
    QString m_location;
    bool m_firstShow = true;
    bool m_running = false;
    int m_treeReads = 0;
};
