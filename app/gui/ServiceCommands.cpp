#include "ServiceCommands.h"

#include <iterator>

namespace {

constexpr ServiceCommand kCommands[] = {
    {32806, kFtpExportsMessage, 88, 89, "Start &FTP Exports", "Stop &FTP Exports"},
    {32807, kRealTimeMessage, 90, 91, "Start &Real-Time Export", "Stop &Real-Time Export"},
    {32808, kNetworkUploadsMessage, 92, 93, "Start Weather Network &Uploads",
     "Stop Weather Network &Uploads"},
    {32809, kHttpServerMessage, 94, 95, "Start HTTP Ser&ver", "Stop HTTP Ser&ver"},
};

}  // namespace

const ServiceCommand* ServiceCommandOf(int command) {
    for (const ServiceCommand& c : kCommands)
        if (c.command == command)
            return &c;
    return nullptr;
}

const ServiceCommand* ServiceCommandOfMessage(int message) {
    for (const ServiceCommand& c : kCommands)
        if (c.message == message)
            return &c;
    return nullptr;
}

const ServiceCommand* ServiceCommandsBegin() {
    return std::begin(kCommands);
}

const ServiceCommand* ServiceCommandsEnd() {
    return std::end(kCommands);
}

void CServiceBridge::OnServiceEvent(const ServiceEvent& event) {
    const int message = event.message;
    const int code = event.code;
    const int value = event.value;
    const QString text = QString::fromStdString(event.text);
    QMetaObject::invokeMethod(
        this, [this, message, code, value, text] { emit Notification(message, code, value, text); },
        Qt::QueuedConnection);
}
