#include "Notifier.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

CNotifier::CNotifier(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_slide(new QPropertyAnimation(this, "pos", this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::PointingHandCursor);
    m_stay.setSingleShot(true);
    connect(&m_stay, &QTimer::timeout, this, &CNotifier::Disappear);
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (m_leaving)
            hide();
    });
}

CNotifier::Edge CNotifier::PanelEdge(const QRect& screen, const QRect& available) {
    if (available.bottom() < screen.bottom())
        return Edge::kBottom;
    if (available.top() > screen.top())
        return Edge::kTop;
    if (available.left() > screen.left())
        return Edge::kLeft;
    if (available.right() < screen.right())
        return Edge::kRight;
    return Edge::kBottom;
}

// The resting place: in the corner of the available area at the panel's
// edge, on the right (or at the bottom for a side panel).
QPoint CNotifier::Inside() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    constexpr int kGap = 8;
    switch (PanelEdge(screen->geometry(), area)) {
        case Edge::kTop: return QPoint(area.right() - width() - kGap, area.top() + kGap);
        case Edge::kLeft: return QPoint(area.left() + kGap, area.bottom() - height() - kGap);
        case Edge::kRight:
        case Edge::kBottom: break;
    }
    return QPoint(area.right() - width() - kGap, area.bottom() - height() - kGap);
}

// Hidden behind the panel's edge.
QPoint CNotifier::Outside() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QPoint inside = Inside();
    switch (PanelEdge(screen->geometry(), area)) {
        case Edge::kTop: return QPoint(inside.x(), area.top() - height());
        case Edge::kLeft: return QPoint(area.left() - width(), inside.y());
        case Edge::kRight: return QPoint(area.right() + 1, inside.y());
        case Edge::kBottom: break;
    }
    return QPoint(inside.x(), area.bottom() + 1);
}

void CNotifier::Show(const QImage& picture, int appearMs, int stayMs, int disappearMs) {
    m_picture = picture;
    m_disappearMs = disappearMs;
    m_leaving = false;
    m_stay.stop();
    m_slide->stop();
    resize(picture.size().isEmpty() ? QSize(200, 80) : picture.size());
    // The picture's transparent pixels (rounded corners) are not part of
    // the window.
    if (!picture.isNull() && picture.hasAlphaChannel())
        setMask(QBitmap::fromImage(picture.createAlphaMask()));
    else
        clearMask();
    move(Outside());
    show();
    raise();
    m_slide->setDuration(appearMs);
    m_slide->setStartValue(Outside());
    m_slide->setEndValue(Inside());
    m_slide->start();
    m_stay.start(appearMs + stayMs);
    update();
}

void CNotifier::Disappear() {
    if (!isVisible() || m_leaving)
        return;
    m_leaving = true;
    m_stay.stop();
    m_slide->stop();
    m_slide->setDuration(m_disappearMs);
    m_slide->setStartValue(pos());
    m_slide->setEndValue(Outside());
    m_slide->start();
}

void CNotifier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
        return;
    }
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, m_picture);
}

void CNotifier::mousePressEvent(QMouseEvent*) {
    Disappear();
}
