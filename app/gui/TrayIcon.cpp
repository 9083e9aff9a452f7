#include "TrayIcon.h"

#include <QMenu>

#include "Icons.h"

CTrayIcon::CTrayIcon(QMenu* menu, QObject* parent) : QSystemTrayIcon(parent) {
    setIcon(gui::AppIcon());
    setToolTip(QStringLiteral("Nimbulo"));
    setContextMenu(menu);
    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit NotifierRequested();
    });
}
