#include "Icons.h"

#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <utility>

namespace gui {

namespace {

// A plain drawn icon for a theme name we use: arrows for the moves, a
// generic mark for the rest.
QIcon DrawnIcon(const QString& name) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3d, 0x84, 0xd6), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const bool back =
        name.contains(QLatin1String("previous")) || name.contains(QLatin1String("first"));
    if (name.startsWith(QLatin1String("go-"))) {
        const qreal tip = back ? 6 : 18;
        const qreal tail = back ? 18 : 6;
        p.drawLine(QPointF(tail, 12), QPointF(tip, 12));
        p.drawLine(QPointF(tip, 12), QPointF(12, 6));
        p.drawLine(QPointF(tip, 12), QPointF(12, 18));
        if (name.contains(QLatin1String("first")) || name.contains(QLatin1String("last")))
            p.drawLine(QPointF(back ? 4 : 20, 5), QPointF(back ? 4 : 20, 19));
    } else {
        p.setPen(QPen(QColor(0x55, 0x57, 0x53), 1.5));
        p.setBrush(QColor(0xee, 0xee, 0xec));
        p.drawRoundedRect(QRectF(4.5, 3.5, 15, 17), 2, 2);
        p.drawLine(QPointF(8, 9), QPointF(16, 9));
        p.drawLine(QPointF(8, 13), QPointF(16, 13));
    }
    return QIcon(pixmap);
}

QPixmap DrawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    // The sun, with its rays.
    p.setPen(QPen(QColor(0xf5, 0xa6, 0x23), 4, Qt::SolidLine, Qt::RoundCap));
    const QPointF sun(24, 24);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(sun);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, -17), QPointF(0, -22));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf8, 0xc1, 0x2c));
    p.drawEllipse(sun, 12, 12);
    // The cloud in front.
    QPainterPath cloud;
    cloud.addEllipse(QPointF(30, 42), 12, 11);
    cloud.addEllipse(QPointF(42, 36), 13, 13);
    cloud.addEllipse(QPointF(52, 44), 9, 9);
    cloud.addRoundedRect(QRectF(18, 42, 43, 14), 7, 7);
    // The parts overlap: filled as one shape, not with holes where they meet.
    cloud.setFillRule(Qt::WindingFill);
    p.setBrush(QColor(0x3d, 0x84, 0xd6));
    p.drawPath(cloud.simplified());
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(40, 33), 7, 5);
    return pixmap;
}

}  // namespace

void PrepareIconTheme() {
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String("hicolor"))
        return;
    for (const QString& path : QIcon::themeSearchPaths()) {
        if (QDir(path + QLatin1String("/Adwaita")).exists()) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
            return;
        }
    }
}

// An icon with a disabled look of its own: the theme's symbolic icons are
// grey already, and the style's greyed copy of a grey icon looks enabled on a
// light palette. Disabled, the normal picture is drawn faded.
class CFadingIconEngine : public QIconEngine {
  public:
    explicit CFadingIconEngine(QIcon icon) : m_icon(std::move(icon)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        if (mode != QIcon::Disabled) {
            m_icon.paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        painter->save();
        painter->setOpacity(painter->opacity() * kDisabledOpacity);
        m_icon.paint(painter, rect, Qt::AlignCenter, QIcon::Normal, state);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (mode != QIcon::Disabled)
            return m_icon.pixmap(size, scale, mode, state);
        const QPixmap normal = m_icon.pixmap(size, scale, QIcon::Normal, state);
        QPixmap faded(normal.size());
        faded.setDevicePixelRatio(normal.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(kDisabledOpacity);
        p.drawPixmap(0, 0, normal);
        return faded;
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_icon.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State state) override {
        return m_icon.availableSizes(QIcon::Normal, state);
    }
    QString key() const override { return QStringLiteral("NimbuloFading"); }
    QIconEngine* clone() const override { return new CFadingIconEngine(m_icon); }
    QString iconName() override { return m_icon.name(); }
    bool isNull() override { return m_icon.isNull(); }

  private:
    static constexpr qreal kDisabledOpacity = 0.35;
    QIcon m_icon;
};

QIcon ThemeIcon(const QString& name) {
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = DrawnIcon(name);
    return QIcon(new CFadingIconEngine(std::move(icon)));
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawAppIcon(size));
    return icon;
}

QIcon LampIcon(bool on, const QColor& color, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = on ? color : QColor(0xc0, 0xbf, 0xbc);
    QRadialGradient gradient(QPointF(size * 0.38, size * 0.35), size * 0.6);
    gradient.setColorAt(0, fill.lighter(on ? 150 : 115));
    gradient.setColorAt(1, fill);
    p.setBrush(gradient);
    p.setPen(QPen(fill.darker(140), 1));
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    return QIcon(pixmap);
}

}  // namespace gui
