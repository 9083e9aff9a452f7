// The publishing services as the main window sees them: their start/stop
// commands with the menu texts, and the bridge that turns a service thread's
// notification into a queued signal with the same number and parameters.
#pragma once

#include <QObject>
#include <QString>

#include "publish/PublishService.h"

struct ServiceCommand {
    int command;    // menu command: 32806 ... 32809
    int message;    // notification number of the service
    int startText;  // menu text while stopped
    int stopText;   // menu text while running
    const char* startFallback;
    const char* stopFallback;
};

// The four commands in menu order; null for a command or message not there.
const ServiceCommand* ServiceCommandOf(int command);
const ServiceCommand* ServiceCommandOfMessage(int message);
const ServiceCommand* ServiceCommandsBegin();
const ServiceCommand* ServiceCommandsEnd();

class CServiceBridge : public QObject, public CServiceListener {
    Q_OBJECT

  public:
    using QObject::QObject;
    // Any thread: queued to the bridge's thread.
    void OnServiceEvent(const ServiceEvent& event) override;

  signals:
    void Notification(int message, int code, int value, const QString& text);
};
