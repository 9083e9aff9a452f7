#include "LogViewer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

#include "FixedFont.h"
#include "GuiText.h"
#include "Icons.h"
#include "LogChannels.h"
#include "ScreenFit.h"

CLogViewer::CLogViewer(QWidget* parent) : QDialog(parent) {
    setWindowTitle(gui::Text(6050, "Log Viewer"));
    setWindowIcon(gui::ThemeIcon(QStringLiteral("utilities-terminal")));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(gui::Text(6051, "&Channel:"), this);
    m_channels = new QComboBox(this);
    label->setBuddy(m_channels);
    static const char* const kNames[8] = {"General",
                                          "FTP exports",
                                          "FTP realtime exports",
                                          "Remote website exports",
                                          "HTTP Server",
                                          "Plugin 1",
                                          "Plugin 2",
                                          "Plugin 3"};
    for (int i = 0; i < 8; ++i)
        m_channels->addItem(gui::Text(6052 + i, kNames[i]), i);
    row->addWidget(label);
    row->addWidget(m_channels, 1);
    layout->addLayout(row);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(gui::FixedFont());
    layout->addWidget(m_text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
    gui::ResizeToFit(this, QSize(760, 420));

    m_poll = new QTimer(this);
    m_poll->setInterval(1000);
    connect(m_poll, &QTimer::timeout, this, &CLogViewer::Refresh);
    connect(m_channels, &QComboBox::currentIndexChanged, this, &CLogViewer::Refresh);
}

void CLogViewer::SelectChannel(int number) {
    m_channels->setCurrentIndex(number);
}

int CLogViewer::Channel() const {
    return m_channels->currentIndex();
}

QString CLogViewer::Text() const {
    return m_text->toPlainText();
}

void CLogViewer::Refresh() {
    const int channel = Channel();
    std::string text;
    if (!CLogChannels::Get().RecentText(channel, &text)) {
        // Only a service's log comes and goes with the service; the main and
        // plugin logs exist as long as the program.
        text =
            channel >= 1 && channel <= 4
                ? gui::Text(6060, "Nothing is logged on this channel: its service is not running.")
                      .toStdString()
                : std::string();
    }
    if (text.empty())
        text = gui::Text(6061, "Nothing has been logged on this channel yet.").toStdString();
    // The text of another channel is always replaced, even by the same text.
    if (channel == m_shownChannel && text == m_shown)
        return;
    m_shownChannel = channel;
    m_shown = text;
    // Trace lines end with CR LF.
    QString shown = QString::fromLocal8Bit(text.c_str());
    shown.remove(QLatin1Char('\r'));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    m_text->setPlainText(shown);
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}

void CLogViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Refresh();
    m_poll->start();
}

void CLogViewer::hideEvent(QHideEvent* event) {
    m_poll->stop();
    QDialog::hideEvent(event);
}
