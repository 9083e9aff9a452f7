// Icons of the desktop program: the desktop's icon theme first (Adwaita on a
// desktop without a theme of its own), drawn by us where the theme has none;
// the program's own icon and the lamps are always ours.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace gui {

// Chooses a theme when the platform names none (a bare X server, the
// offscreen platform): Adwaita when installed.
void PrepareIconTheme();
// The theme's icon of that name, or a drawn one.
QIcon ThemeIcon(const QString& name);
// The program's icon: a sun behind a cloud.
QIcon AppIcon();
// A round indicator lamp, lit in `color` or dark.
QIcon LampIcon(bool on, const QColor& color, int size = 16);

}  // namespace gui
