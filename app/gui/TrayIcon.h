// The icon in the desktop's notification area: its tip, its menu, and a click
// that shows the notifier. Without a notification area the main window
// simply stays visible.
#pragma once

#include <QSystemTrayIcon>

class QMenu;

class CTrayIcon : public QSystemTrayIcon {
    Q_OBJECT

  public:
    CTrayIcon(QMenu* menu, QObject* parent);
    static bool Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

  signals:
    void NotifierRequested();
};
