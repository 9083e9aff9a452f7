#include "SplashWindow.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "GuiText.h"
#include "Icons.h"
#include "NimbuloApp.h"

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 240;
// Where the step line goes, at the foot of the picture.
const QRect kStepLine(16, 196, kWidth - 32, 24);

}  // namespace

CSplashWindow::CSplashWindow()
    : QSplashScreen(Picture(QGuiApplication::primaryScreen() != nullptr
                                ? QGuiApplication::primaryScreen()->devicePixelRatio()
                                : 1.0)) {
    setWindowTitle(QStringLiteral("Nimbulo"));
}

QPixmap CSplashWindow::Picture(qreal pixelRatio) {
    QPixmap picture(QSize(kWidth, kHeight) * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // A sky that fades to white, with a hairline frame.
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(0xdd, 0xeb, 0xfa));
    sky.setColorAt(0.75, QColor(0xfa, 0xfc, 0xff));
    p.fillRect(QRect(0, 0, kWidth, kHeight), sky);
    p.setPen(QColor(0xb4, 0xc3, 0xd3));
    p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));

    p.drawPixmap(QRect(36, 44, 112, 112), gui::AppIcon().pixmap(QSize(112, 112), pixelRatio));

    QFont name = QApplication::font();
    name.setPixelSize(44);
    name.setWeight(QFont::DemiBold);
    p.setFont(name);
    p.setPen(QColor(0x24, 0x32, 0x3f));
    p.drawText(QRect(168, 58, kWidth - 184, 56), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Nimbulo"));
    QFont line = QApplication::font();
    line.setPixelSize(15);
    p.setFont(line);
    p.setPen(QColor(0x5e, 0x6c, 0x7a));
    p.drawText(QRect(170, 112, kWidth - 186, 22), Qt::AlignLeft | Qt::AlignVCenter,
               gui::Format(6404, "Version {0}", {QString::fromLatin1(kProgramVersion)}));
    p.drawText(QRect(170, 134, kWidth - 186, 22), Qt::AlignLeft | Qt::AlignVCenter,
               gui::Text(6403, "Weather station"));
    // The band of the step line.
    p.setPen(QColor(0xd5, 0xde, 0xe8));
    p.drawLine(QPointF(16, kStepLine.top() - 8.5), QPointF(kWidth - 16, kStepLine.top() - 8.5));
    return picture;
}

void CSplashWindow::ShowStep(const QString& text) {
    QElapsedTimer painting;
    painting.start();
    m_steps.push_back(text);
    if (!isVisible()) {
        m_shown.start();
        show();
    }
    showMessage(text);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_paintingNs += painting.nsecsElapsed();
}

void CSplashWindow::drawContents(QPainter* painter) {
    QFont font = QApplication::font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(QColor(50, 50, 50));
    const QString text =
        painter->fontMetrics().elidedText(message(), Qt::ElideRight, kStepLine.width());
    painter->drawText(kStepLine, Qt::AlignCenter | Qt::TextSingleLine, text);
}
