#include "NetworkUploads.h"

#include "NBOptions.h"
#include "PublishService.h"
#include "TraceLog.h"

namespace {

// Answers are shown in the log up to this many bytes.
constexpr size_t kShownAnswerBytes = 200;

HttpNetworkSettings FromAccount(const NetworkAccount& account) {
    HttpNetworkSettings s;
    s.enabled = account.enabled != 0;
    s.username = account.username;
    s.password = account.password;
    s.host = account.host;
    s.caFile = account.caFile;
    return s;
}

void Log(CTraceLog* log, const std::string& text) {
    TraceMessage(log, kTraceInformation, 1, "%s", OneLogLine(text).c_str());
}

void ReplaceAll(std::string& text, const std::string& what) {
    if (what.empty())
        return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 3))
        text.replace(at, what.size(), "***");
}

// An answer as it may go into a log: printable bytes only, bounded.
std::string ShownAnswer(const HttpGetResult& answer) {
    std::string shown;
    for (const char c : answer.firstLine) {
        if (shown.size() >= kShownAnswerBytes)
            break;
        const auto byte = static_cast<unsigned char>(c);
        shown.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    if (answer.truncated || answer.firstLine.size() > shown.size())
        shown += "...";
    return shown;
}

struct HttpNetwork {
    const char* name;
    const HttpNetworkSettings* settings;
    const char* successWord;  // null: any answer with a 2xx status
    NetworkRequest request;
    std::string bearer;  // the password as a header, when the network takes it so
};

// One network's request, sent and judged. True on its success word.
bool Send(const HttpNetwork& network, const NetworkSettings& all, CHttpSession& session,
          CTraceLog* log) {
    const std::string name = network.name;
    std::string origin;
    if (!ParseServerAddress(network.settings->host, &origin)) {
        Log(log, name + ": Unable to send request, the Host setting \"" +
                     HideSecrets(network.settings->host, all) +
                     "\" is not a server (name or name:port).");
        return false;
    }
    const HttpGetResult answer = session.Get(origin + "/" + network.request.target,
                                             network.settings->caFile, network.bearer);
    if (!answer.answered) {
        Log(log, name + ": Unable to send request, error " + std::to_string(answer.error) + " (" +
                     answer.errorText + ").");
        return false;
    }
    const bool statusOk = answer.status >= 200 && answer.status < 300;
    const bool wordOk = network.successWord == nullptr ||
                        (!answer.truncated && answer.firstLine == network.successWord);
    if (statusOk && wordOk) {
        Log(log, "Data successfully sent - " + network.request.shown);
        return true;
    }
    std::string text = name + ": Unable to send data, server reply \"" +
                       HideSecrets(ShownAnswer(answer), all) + "\".";
    if (!statusOk)
        text += " (HTTP status " + std::to_string(answer.status) + ")";
    Log(log, text);
    return false;
}

}  // namespace

NetworkSettings NetworkSettings::FromOptions(const CNBOptions& o) {
    NetworkSettings s;
    s.awekas = FromAccount(o.awekas);
    s.awekasDigest = o.awekasDigest;
    s.awekasLanguage = o.awekasLanguage;
    s.previMeteo = FromAccount(o.previMeteo);
    s.wunderground = FromAccount(o.wunderground);
    s.pwsWeather = FromAccount(o.pwsWeather);
    s.windy = FromAccount(o.windy);
    s.mqtt = FromAccount(o.mqtt);
    s.mqttTopic = o.mqttTopic;
    s.mqttRetain = o.mqttRetain != 0;
    s.asmer.enabled = o.asmer.enabled != 0;
    s.asmer.server = o.asmerFtp;
    s.asmer.active = o.asmerActive != 0;
    s.asmer.username = o.asmer.username;
    s.asmer.password = o.asmer.password;
    s.asmer.directory = o.asmerDirectory;
    return s;
}

bool NetworkSettings::AnyEnabled() const {
    return awekas.enabled || previMeteo.enabled || wunderground.enabled || pwsWeather.enabled ||
           windy.enabled || mqtt.enabled || asmer.enabled;
}

std::string HideSecrets(std::string text, const NetworkSettings& s) {
    for (const std::string* secret :
         {&s.awekas.password, &s.awekasDigest, &s.previMeteo.password, &s.wunderground.password,
          &s.pwsWeather.password, &s.windy.password, &s.mqtt.password, &s.asmer.password}) {
        ReplaceAll(text, *secret);
        ReplaceAll(text, PercentEncode(*secret));
    }
    return text;
}

bool NetworkSentTimes::AnyDue(const NetworkSettings& s, uint32_t time) const {
    return (s.awekas.enabled && awekas != time) || (s.previMeteo.enabled && previMeteo != time) ||
           (s.wunderground.enabled && wunderground != time) ||
           (s.pwsWeather.enabled && pwsWeather != time) || (s.mqtt.enabled && mqtt != time) ||
           (s.asmer.enabled && asmer != time);
}

bool SendToHttpNetworks(const NetworkSettings& s, const NetworkReading& reading,
                        CHttpSession& session, CTraceLog* log, NetworkSentTimes* times) {
    bool any = false;
    // Sends to one network when it is enabled and has not taken the reading.
    const auto send = [&](const HttpNetworkSettings& settings, uint32_t* time,
                          const auto& network) {
        if (!settings.enabled || *time == reading.time)
            return;
        if (Send(network(), s, session, log)) {
            *time = reading.time;
            any = true;
        }
    };
    send(s.awekas, &times->awekas, [&] {
        return HttpNetwork{
            "AWEKAS", &s.awekas, "OK",
            BuildAwekasRequest(reading, s.awekas.username, s.awekasDigest, s.awekasLanguage), ""};
    });
    send(s.previMeteo, &times->previMeteo, [&] {
        return HttpNetwork{
            "PreviMeteo", &s.previMeteo, "OK",
            BuildPreviMeteoRequest(reading, s.previMeteo.username, s.previMeteo.password), ""};
    });
    send(s.wunderground, &times->wunderground, [&] {
        return HttpNetwork{
            "Weather Underground", &s.wunderground, "success",
            BuildWundergroundRequest(reading, s.wunderground.username, s.wunderground.password),
            ""};
    });
    send(s.pwsWeather, &times->pwsWeather, [&] {
        return HttpNetwork{
            "PWS Weather", &s.pwsWeather, "success",
            BuildPwsWeatherRequest(reading, s.pwsWeather.username, s.pwsWeather.password), ""};
    });
    return any;
}

bool SendToWindy(const NetworkSettings& s, const NetworkReading& reading, CHttpSession& session,
                 CTraceLog* log) {
    if (!s.windy.enabled)
        return false;
    HttpNetwork network{"Windy", &s.windy, nullptr, BuildWindyRequest(reading, s.windy.username),
                        s.windy.password};
    return Send(network, s, session, log);
}

bool SendToMqtt(const NetworkSettings& s, const NetworkReading& reading, const MqttLimits& limits,
                const std::atomic<bool>* stop, CTraceLog* log) {
    if (!s.mqtt.enabled)
        return false;
    MqttTarget target;
    target.host = s.mqtt.host;
    target.username = s.mqtt.username;
    target.password = s.mqtt.password;
    target.caFile = s.mqtt.caFile;
    target.topic = s.mqttTopic;
    target.retain = s.mqttRetain;
    const std::string payload = BuildMqttPayload(reading);
    std::string error;
    if (!PublishMqtt(target, payload, limits, stop, &error)) {
        Log(log, "MQTT: Unable to send data, " + HideSecrets(error, s) + ".");
        return false;
    }
    Log(log, "Data successfully sent - " + s.mqttTopic + " (MQTT, " +
                 std::to_string(payload.size()) + " bytes)");
    return true;
}
