// The waiting window of the render job: shown when a request has run longer
// than its delay, with a title that says what runs and a progress bar (the
// statistics' own progress where the core reports it, else a busy bar).
// It does not block the main window. While a modal window is open it is
// shown over that window instead.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QTimer;
class CRenderJob;

class CWaitingDialog : public QDialog {
    Q_OBJECT

  public:
    CWaitingDialog(CRenderJob& job, QWidget* parent);
    // The title of a command: 513 updating, 514 rebuilding, 517 loading,
    // 518 saving the statistics, anything else working.
    static QString TitleOf(int command);
    // Called when the job becomes busy or idle.
    void OnBusyChanged(bool busy, int command, int delayMs);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FollowModalWindow();
    void ReturnHome();
    void Poll();
    void ShowTitle();

    CRenderJob& m_job;
    QPointer<QWidget> m_home;  // the main window
    QLabel* m_label;
    QProgressBar* m_progress;
    QTimer* m_delay;
    QTimer* m_poll;
    int m_command = 0;
};
