/*
 * Turns a source string into a running receiver. SetSource separates listen and gateway elements
 * from the archive folder, starts one CReceiver for the folder, one CListener per address and port
 * and one CGatewayPoller per gateway, and passes the remaining elements to the archive reader it
 * derives from. Settings are read once, by the constructor, from the plugin's configuration file.
 * A process-wide hold flag lets a checking run accept sources and serve archives without
 * listening. Teardown goes listeners, pollers, then receiver, so nothing feeds the receiver while
 * it writes its last interval.
 */
#include "PushPlugin.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "IniFile.h"
#include "TraceLog.h"

namespace {

constexpr const char* kSection = "PUSH";
// Shared by every plugin object in the process and read only in SetSource, so a change takes
// effect at the next SetSource.
std::atomic<bool> g_listeningHeld{false};

// Trims spaces at both ends and drops empty parts: " a, ,b " gives "a" and "b". Used for the Allow
// list.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(separator, begin);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(begin, end - begin);
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        if (!part.empty())
            parts.push_back(part);
        begin = end + 1;
    }
    return parts;
}

}  // namespace

// Unlike Split, trims nothing and stops at the first empty element: "a;;b" gives only "a", and the
// trailing ";" of "a;b;" ends the list without adding an empty element.
std::vector<std::string> SourceElements(const std::string& source) {
    std::vector<std::string> elements;
    size_t begin = 0;
    while (begin <= source.size()) {
        size_t end = source.find(';', begin);
        if (end == std::string::npos)
            end = source.size();
        if (end == begin)
            break;  // an empty element ends the list
        elements.push_back(source.substr(begin, end - begin));
        begin = end + 1;
    }
    return elements;
}

PushSettings CPushPlugin::ReadSettings(const std::string& path) {
    const CIniFile file(path, 0600);
    PushSettings s;
    // Clamped so a zero or absurd value in the file still gives a usable interval: Interval 0
    // becomes 1 and 500 becomes 120.
    s.intervalMinutes = std::clamp(file.GetInt(kSection, "Interval", 5), 1, 120);
    s.station = file.GetString(kSection, "Station", "");
    s.password = file.GetString(kSection, "Password", "");
    s.allow = file.GetString(kSection, "Allow", "");
    s.requestsPerSecond = std::clamp(file.GetInt(kSection, "RequestsPerSecond", 5), 1, 100000);
    // Any value other than exactly "piezo" selects the tipping gauge, as anything but "console"
    // selects arrival time below.
    s.piezoRain = file.GetString(kSection, "RainGauge", "tipping") == "piezo";
    s.consoleTime = file.GetString(kSection, "TimeSource", "arrival") == "console";
    s.gatewayPollSeconds = std::clamp(file.GetInt(kSection, "GatewayPollSeconds", 16), 1, 3600);
    // A file that holds a password is the owner's only.
    if (!s.password.empty())
        chmod(path.c_str(), 0600);
    return s;
}

CPushPlugin::CPushPlugin(int slot, CTraceLog* log)
    : CPlugin(slot), m_log(log), m_settings(ReadSettings(GetPushConfigurationPath())) {}

CPushPlugin::~CPushPlugin() {
    m_listeners.clear();  // no request arrives while the receiver stops
    // Pollers feed the receiver too, so they also go before it.
    m_pollers.clear();
    m_receiver.reset();
}

void CPushPlugin::HoldListening(bool hold) {
    g_listeningHeld = hold;
}

int CPushPlugin::SetSource(const char* source) {
    std::vector<push::ListenAddress> listens;
    std::vector<push::GatewayAddress> gateways;
    std::string listenText, rest;
    // A null source is taken as empty, which then fails the check for something to listen on.
    for (const std::string& element : SourceElements(source != nullptr ? source : "")) {
        if (push::IsGatewayElement(element)) {
            std::string error;
            const std::optional<push::GatewayAddress> gateway = push::ParseGateway(element, &error);
            if (!gateway)
                throw CPluginException(1, "The gateway element " + error + ".");
            gateways.push_back(*gateway);
            // Gateway elements join listenText too, so adding or changing a gateway restarts the
            // receiver just as a listen element does.
            listenText += element + ";";
            continue;
        }
        if (!push::IsListenElement(element)) {
            // Every other element, the folder included, keeps its ";" for the archive reader.
            rest += element + ";";
            continue;
        }
        std::string error;
        const std::optional<push::ListenAddress> listen = push::ParseListen(element, &error);
        if (!listen)
            throw CPluginException(1, "The listen element " + error + ".");
        listens.push_back(*listen);
        listenText += element + ";";
    }
    if (listens.empty() && gateways.empty())
        throw CPluginException(1,
                               "The source names nothing to listen on: add listen:PORT/PATH "
                               "(for example listen:8080/data/report), or gateway:HOST for a "
                               "gateway to poll, before the archive folder.");
    if (rest.find("*.*;") == std::string::npos)
        throw CPluginException(1,
                               "The source names no archive folder: add the folder the "
                               "station's records go to, as FOLDER/*.*");
    const std::string folder = rest.substr(0, rest.find("*.*;"));
    const std::string folderPath = folder.empty() ? "." : folder;
    if (!g_listeningHeld) {
        try {
            // Any exception from constructing the folder object becomes CPluginException 1 with
            // its message; while held, nothing is constructed.
            wdat::CArchiveFolder made(folderPath, push::kPrivateFolder);
        } catch (const std::exception& e) {
            throw CPluginException(1, e.what());
        }
    }
    CPluginBase::SetSource(rest.c_str());

    // Same listen elements, same folder and a live receiver: everything keeps running.
    if (listenText == m_listenText && folder == m_folder && m_receiver)
        return 1;
    m_listeners.clear();
    m_pollers.clear();
    m_receiver.reset();
    m_listenErrors.clear();
    m_listenText = listenText;
    m_folder = folder;
    // While held the texts are remembered but no receiver exists, so Status gives nothing and
    // GetTimeRange says the program only checks.
    if (g_listeningHeld)
        return 1;

    push::ReceiverSettings settings;
    settings.folder = folderPath;
    settings.aggregation.intervalMinutes = m_settings.intervalMinutes;
    settings.aggregation.piezoRain = m_settings.piezoRain;
    settings.consoleTime = m_settings.consoleTime;
    settings.stationKey = m_settings.station;
    settings.password = m_settings.password;
    settings.allowedAddresses = Split(m_settings.allow, ',');
    settings.requestsPerSecond = m_settings.requestsPerSecond;
    m_receiver = std::make_unique<push::CReceiver>(settings, m_log);
    m_receiver->Start();

    // One server per address and port, serving every path given for it.
    std::map<std::pair<std::string, int>, std::vector<std::string>> servers;
    std::vector<std::pair<std::string, int>> order;
    for (const push::ListenAddress& listen : listens) {
        auto key = std::make_pair(listen.address, listen.port);
        if (servers.find(key) == servers.end())
            order.push_back(key);
        servers[key].push_back(listen.path);
    }
    for (const auto& key : order) {
        auto listener = std::make_unique<push::CListener>(key.first, key.second, servers[key],
                                                          m_receiver.get());
        std::string error;
        // A port that fails is logged and kept for ListenErrors, and the loop goes on, so other
        // ports and the archive keep working.
        if (!listener->Start(&error)) {
            m_listenErrors.push_back(error);
            TraceMessage(m_log, kTraceError, 1, "Push receiver: %s", error.c_str());
            continue;
        }
        TraceMessage(m_log, kTraceInformation, 1, "Push receiver: listening on %s port %d",
                     key.first.empty() ? "every address" : key.first.c_str(), listener->Port());
        m_listeners.push_back(std::move(listener));
    }
    for (const push::GatewayAddress& gateway : gateways) {
        auto poller = std::make_unique<push::CGatewayPoller>(
            gateway, std::chrono::seconds(m_settings.gatewayPollSeconds), m_receiver.get(), m_log);
        poller->Start();
        TraceMessage(m_log, kTraceInformation, 1,
                     "Push receiver: polling the gateway %s port %d every %d s",
                     gateway.host.c_str(), gateway.port, m_settings.gatewayPollSeconds);
        m_pollers.push_back(std::move(poller));
    }
    return 1;
}

std::vector<int> CPushPlugin::Ports() const {
    std::vector<int> ports;
    for (const auto& listener : m_listeners)
        ports.push_back(listener->Port());
    return ports;
}

std::optional<push::ReceiverStatus> CPushPlugin::Status() const {
    if (!m_receiver)
        return std::nullopt;
    return m_receiver->Status();
}

int CPushPlugin::GetTimeRange(uint32_t* first, uint32_t* last) {
    try {
        return CPluginBase::GetTimeRange(first, last);
    } catch (const CPluginException&) {
        // With files present, the base reader's own error is passed on; without any, it is
        // replaced by the likely reason: held, nothing received, or the first interval not yet
        // written.
        if (!GetFiles().empty())
            throw;
        std::string text = "No archive yet in " + m_folder + ": ";
        const std::optional<push::ReceiverStatus> status = Status();
        if (!status)
            text += "the receiver does not listen while the program only checks.";
        else if (status->readings == 0)
            text +=
                "no reading has arrived yet; set the station's customized upload to this "
                "computer (see the README).";
        else
            text += "the first archive interval is still open.";
        throw CPluginException(1, text);
    }
}
