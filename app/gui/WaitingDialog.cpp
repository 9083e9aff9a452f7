#include "WaitingDialog.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "GuiText.h"
#include "RenderJob.h"

CWaitingDialog::CWaitingDialog(CRenderJob& job, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_job(job),
      m_home(parent) {
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    m_label = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setMinimumWidth(280);
    layout->addWidget(m_label);
    layout->addWidget(m_progress);
    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    connect(m_delay, &QTimer::timeout, this, [this] {
        if (!m_job.IsBusy())
            return;
        ShowTitle();
        FollowModalWindow();
        if (QWidget* owner = parentWidget()) {
            adjustSize();
            move(owner->geometry().center() - rect().center());
        }
        show();
        m_poll->start();
    });
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &CWaitingDialog::Poll);
}

QString CWaitingDialog::TitleOf(int command) {
    switch (command) {
        case 513: return gui::Text(22, "Updating the statistics…");
        case 514: return gui::Text(26, "Rebuilding the statistics…");
        case 517: return gui::Text(23, "Loading the statistics…");
        case 518: return gui::Text(24, "Saving the statistics…");
        default: return gui::Text(25, "Working…");
    }
}

void CWaitingDialog::ShowTitle() {
    const QString title = TitleOf(m_command);
    setWindowTitle(title);
    m_label->setText(title);
}

void CWaitingDialog::OnBusyChanged(bool busy, int command, int delayMs) {
    if (busy) {
        m_command = command;
        if (isVisible())
            ShowTitle();  // the next command of a sequence names itself
        else
            m_delay->start(delayMs);  // each request has its own delay
        return;
    }
    m_delay->stop();
    m_poll->stop();
    hide();
    ReturnHome();
}

// A modal window (the statistics browser, the options) covers the main
// window: the waiting window belongs to it while it is open, or it would show
// behind it, where nobody sees the progress.
void CWaitingDialog::FollowModalWindow() {
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr || owner == this || owner->window() == this)
        owner = m_home;
    if (owner == nullptr || owner == parentWidget())
        return;
    if (parentWidget() != m_home && parentWidget() != nullptr)
        parentWidget()->removeEventFilter(this);
    setParent(owner, windowFlags());
    if (owner != m_home)
        owner->installEventFilter(this);
}

// Back to the main window before the modal window goes away (its children go
// with it).
void CWaitingDialog::ReturnHome() {
    QWidget* owner = parentWidget();
    if (owner == m_home || m_home.isNull())
        return;
    if (owner != nullptr)
        owner->removeEventFilter(this);
    const bool shown = isVisible();
    setParent(m_home, windowFlags());
    if (shown)
        show();
}

bool CWaitingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && watched != m_home &&
        (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete))
        ReturnHome();
    return QDialog::eventFilter(watched, event);
}

void CWaitingDialog::Poll() {
    const float progress = m_job.GetProgress();
    if (progress > 0.0f) {
        m_progress->setRange(0, 100);
        m_progress->setValue(static_cast<int>(progress));
    } else {
        m_progress->setRange(0, 0);  // a busy bar
    }
}
