#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace gui {

namespace {

// Room for the title bar and the borders the window manager adds.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

}  // namespace

QRect AvailableArea(const QWidget* widget) {
    const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize FittingSize(const QWidget* widget, const QSize& wanted) {
    const QRect area = AvailableArea(widget);
    QSize size(std::min(wanted.width(), area.width() - kFrameWidth),
               std::min(wanted.height(), area.height() - kFrameHeight));
    if (widget != nullptr)
        size = size.expandedTo(widget->minimumSize());
    return size.expandedTo(QSize(1, 1));
}

void ResizeToFit(QWidget* window, const QSize& wanted) {
    window->resize(FittingSize(window, wanted));
}

QRect FitInto(const QRect& stored, const QRect& area) {
    const int width = std::max(1, std::min(stored.width(), area.width() - kFrameWidth));
    const int height = std::max(1, std::min(stored.height(), area.height() - kFrameHeight));
    const int left =
        std::max(area.left(), std::min(stored.left(), area.left() + area.width() - width));
    const int top =
        std::max(area.top(), std::min(stored.top(), area.top() + area.height() - height));
    return QRect(left, top, width, height);
}

}  // namespace gui
