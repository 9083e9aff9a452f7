// Window sizes that fit the screen: on a small or high-density screen (a
// scale factor of 2 leaves 800 x 500 of a 1600 x 1000 screen) a window opens
// no larger than the room there is, and a stored place is brought back onto
// the screen.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace gui {

// The room a top-level window of `widget` has: the available area of the
// screen the widget is on (the primary screen before it is shown).
QRect AvailableArea(const QWidget* widget);

// `wanted` made no larger than the available area, keeping room for the
// window frame.
QSize FittingSize(const QWidget* widget, const QSize& wanted);

// Resizes the window to `wanted`, made to fit.
void ResizeToFit(QWidget* window, const QSize& wanted);

// A stored window rectangle shrunk to the area and moved wholly into it.
QRect FitInto(const QRect& stored, const QRect& area);

}  // namespace gui
