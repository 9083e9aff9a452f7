#include "StatusLamps.h"

#include <QHBoxLayout>
#include <QProgressBar>

#include <algorithm>

#include "GuiText.h"
#include "Icons.h"

CLamp::CLamp(const QColor& color, const QString& tip, QWidget* parent)
    : QLabel(parent), m_color(color) {
    setToolTip(tip);
    setContentsMargins(3, 0, 3, 0);
    SetOn(false);
    m_on = false;
}

void CLamp::SetOn(bool on) {
    m_on = on;
    setPixmap(gui::LampIcon(on, m_color, 14).pixmap(14, 14));
}

CTransferProgress::CTransferProgress(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(250);
    m_bar->setMaximumHeight(14);
    m_percent = new QLabel(this);
    m_percent->setMinimumWidth(35);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_bar);
    layout->addWidget(m_percent);
    // Its own width only: a status-bar message takes the room of the status
    // text, which must not widen this and move the bar.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    SetPercent(0);
}

void CTransferProgress::SetPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    m_bar->setValue(percent);
    m_percent->setText(gui::Format(33121, "{0}", {QString::number(percent)}) + QLatin1Char('%'));
}

int CTransferProgress::Percent() const {
    return m_bar->value();
}

QString CTransferProgress::PercentText() const {
    return m_percent->text();
}
