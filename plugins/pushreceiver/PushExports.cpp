// The exports of the plugin library, each under two names, and what
// "nimbulo --check" asks of a push source.
#include <cstring>
#include <ctime>
#include <string>

#include "Abi.h"
#include "IniFile.h"
#include "PushPlugin.h"

namespace {

void Copy(const std::string& text, char* out, size_t size) {
    if (out == nullptr || size == 0)
        return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

NB_EXPORT CInterface* Create(int slot, void* traceLog) {
    try {
        return new CPushPlugin(slot, static_cast<CTraceLog*>(traceLog));
    } catch (...) {
        return nullptr;  // the host reports a plugin it cannot create
    }
}

NB_EXPORT void Destroy(CInterface* plugin) {
    delete plugin;
}

NB_EXPORT CInterface* _Create(int slot, void* traceLog) __attribute__((alias("Create")));
NB_EXPORT void _Destroy(CInterface* plugin) __attribute__((alias("Destroy")));

// While `hold` is non-zero, plugin objects of this library open no port and
// write no file: the program checking its set-up looks without changing them.
NB_EXPORT void NbPushHoldListening(int hold) {
    CPushPlugin::HoldListening(hold != 0);
}

// Describes the push source of a slot's source list (elements separated by
// ";"): what it listens on, whether each port can be opened now, and when
// the last reading came (from the receiver's state file); a gateway to poll
// is asked for its live data once. Returns 1 when every port can be opened
// and every gateway answers, 0 otherwise, -1 when the list names nothing to
// listen on or poll.
NB_EXPORT int NbPushProbe(const char* sourceList, char* report, size_t size) {
    std::string folder, text;
    std::vector<push::ListenAddress> listens;
    std::vector<push::GatewayAddress> gateways;
    int result = 1;
    for (const std::string& element : SourceElements(sourceList != nullptr ? sourceList : "")) {
        if (push::IsGatewayElement(element)) {
            std::string error;
            if (const auto gateway = push::ParseGateway(element, &error)) {
                gateways.push_back(*gateway);
            } else {
                Copy(error, report, size);
                return 0;
            }
        } else if (push::IsListenElement(element)) {
            std::string error;
            if (const auto listen = push::ParseListen(element, &error)) {
                listens.push_back(*listen);
            } else {
                Copy(error, report, size);
                return 0;
            }
        } else if (element.size() >= 3 && element.compare(element.size() - 3, 3, "*.*") == 0) {
            folder = element.substr(0, element.size() - 3);
        }
    }
    if (listens.empty() && gateways.empty()) {
        Copy("the source names nothing to listen on", report, size);
        return -1;
    }
    for (const push::GatewayAddress& gateway : gateways) {
        if (!text.empty())
            text += "; ";
        text += "polls the gateway " + gateway.host + " port " + std::to_string(gateway.port);
        try {
            std::optional<uint8_t> unknown;
            const push::Reading reading = push::PollGateway(gateway, &unknown);
            text += " (it answers with " + std::to_string(reading.readings) + " readings)";
        } catch (const std::exception& e) {
            text += std::string(" (") + e.what() + ")";
            result = 0;
        }
    }
    for (const push::ListenAddress& listen : listens) {
        if (!text.empty())
            text += "; ";
        text += "listens on " +
                (listen.address.empty() ? std::string("every address") : listen.address) +
                " port " + std::to_string(listen.port) + " path " + listen.path;
        push::CListener probe(listen.address, listen.port, {listen.path}, nullptr);
        std::string error;
        if (probe.Start(&error)) {
            text += " (the port can be opened)";
        } else {
            text +=
                " (the port cannot be opened now: in use by the running program, by another "
                "program, or it needs privileges)";
            result = 0;
        }
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const CIniFile state(push::StateFilePath(folder.empty() ? "." : folder));
    const long long last = std::atoll(state.GetString("PUSH", "LastReading", "0").c_str());
    if (last <= 0) {
        text += "; no reading has arrived yet";
    } else {
        const std::time_t t = static_cast<std::time_t>(last);
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        text += "; last reading " + std::string(stamp);
        const std::string firmware = state.GetString("PUSH", "Firmware", "");
        if (!firmware.empty())
            text += " from " + firmware;
    }
    Copy(text, report, size);
    return result;
}
