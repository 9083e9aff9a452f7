// The exports of the plugin library, each under two names, and the probe
// that "nimbulo --check" uses to ask whether the console answers.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "Abi.h"
#include "ConsolePlugin.h"
#include "ConsoleSession.h"

namespace {

std::string Describe(const console::CConsoleSession& session, int64_t clockDifference,
                     const console::CurrentConditions& current) {
    const console::ConsoleInfo& info = session.Info();
    std::string text = std::string(info.stationType == 17 ? "Vantage Vue" : "Vantage Pro or Pro2") +
                       ", firmware " + info.firmwareDate;
    if (!info.firmwareVersion.empty())
        text += " (" + info.firmwareVersion + ")";
    text += ", " + std::to_string(info.intervalMinutes) + "-minute archive, clock ";
    if (clockDifference == 0)
        text += "right";
    else
        text += std::to_string(clockDifference < 0 ? -clockDifference : clockDifference) + " s " +
                (clockDifference > 0 ? "ahead of" : "behind") + " the computer";
    char reading[96];
    if (current.outsideTemp) {
        std::snprintf(reading, sizeof reading, ", outside %.1f F", *current.outsideTemp);
        text += reading;
    }
    if (current.barometer) {
        std::snprintf(reading, sizeof reading, ", barometer %.3f inHg", *current.barometer);
        text += reading;
    }
    return text;
}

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
        return new CConsolePlugin(slot, static_cast<CTraceLog*>(traceLog));
    } catch (...) {
        return nullptr;  // the host reports a plugin it cannot create
    }
}

NB_EXPORT void Destroy(CInterface* plugin) {
    delete plugin;
}

NB_EXPORT CInterface* _Create(int slot, void* traceLog) __attribute__((alias("Create")));
NB_EXPORT void _Destroy(CInterface* plugin) __attribute__((alias("Destroy")));

// While `hold` is non-zero, plugin objects of this library start no
// download: the program checking its set-up looks without changing a file.
NB_EXPORT void NbConsoleHoldDownloads(int hold) {
    CConsolePlugin::HoldDownloads(hold != 0);
}

// Asks the console named in a slot's source list (elements separated by
// ";") whether it answers, without changing its clock or any file. Writes
// what it found, or why it failed, to `report`. Returns 1 when the console
// answers, 0 when it does not, -1 when the list names no console.
NB_EXPORT int NbConsoleProbe(const char* sourceList, char* report, size_t size) {
    const std::string list = sourceList != nullptr ? sourceList : "";
    std::string consoleText;
    size_t begin = 0;
    while (begin < list.size()) {
        size_t end = list.find(';', begin);
        if (end == std::string::npos)
            end = list.size();
        const std::string element = list.substr(begin, end - begin);
        if (console::IsConsoleAddress(element)) {
            consoleText = element;
            break;
        }
        begin = end + 1;
    }
    if (consoleText.empty()) {
        Copy("the source names no console", report, size);
        return -1;
    }
    std::string error;
    const std::optional<console::ConsoleAddress> address =
        console::ParseConsoleAddress(consoleText, &error);
    if (!address) {
        Copy(error, report, size);
        return 0;
    }
    try {
        console::SessionSettings settings;
        settings.address = *address;
        settings.clockToleranceSeconds = -1;  // look, do not set
        console::CConsoleSession session(settings, nullptr);
        session.Connect();
        const int64_t difference = session.SyncClock();
        session.Wake();
        const console::CurrentConditions current = session.ReadCurrent();
        Copy(Describe(session, difference, current), report, size);
        return 1;
    } catch (const std::exception& e) {
        Copy(e.what(), report, size);
        return 0;
    }
}
