// What one round of the weather network uploads sends, apart from the core
// and the thread: the settings of every network, taken from the program's
// settings at start; the four HTTP networks tried in order with one reading;
// the ASMER file handed to its uploader.
#pragma once

#include <string>

#include "HttpGet.h"
#include "MqttPublisher.h"
#include "NetworkRequests.h"

class CNBOptions;
class CTraceLog;

struct HttpNetworkSettings {
    bool enabled = false;
    std::string username;
    std::string password;
    std::string host;  // "name[:port]", "http://name[:port]"
    std::string caFile;
};

struct AsmerSettings {
    bool enabled = false;
    std::string server;  // "name" or "name:port"
    bool active = false;
    std::string username;
    std::string password;
    std::string directory;
};

struct NetworkSettings {
    HttpNetworkSettings awekas;
    std::string awekasDigest;  // MD5 of the AWEKAS password, lower-case hex
    std::string awekasLanguage;
    HttpNetworkSettings previMeteo;
    HttpNetworkSettings wunderground;
    HttpNetworkSettings pwsWeather;
    HttpNetworkSettings windy;  // username: the station id
    HttpNetworkSettings mqtt;   // host: the broker
    std::string mqttTopic;
    bool mqttRetain = true;
    AsmerSettings asmer;

    static NetworkSettings FromOptions(const CNBOptions& options);
    bool AnyEnabled() const;
};

// Puts the filled ASMER file on the network's server. Called on the service's
// thread; an implementation honours the stop flag it was given.
class CAsmerUploader {
  public:
    virtual ~CAsmerUploader() = default;
    // False with `error` set (a text without the password) on failure.
    virtual bool Upload(const AsmerSettings& settings, const std::string& text,
                        std::string* error) = 0;
};

// The time of the last record each network took: each one is sent a record
// until it takes it, whatever the others did.
struct NetworkSentTimes {
    uint32_t awekas = 0;
    uint32_t previMeteo = 0;
    uint32_t wunderground = 0;
    uint32_t pwsWeather = 0;
    uint32_t mqtt = 0;
    uint32_t asmer = 0;

    // True when an enabled network among these has not taken the record of
    // `time` yet.
    bool AnyDue(const NetworkSettings& settings, uint32_t time) const;
};

// Sends `reading` to each enabled HTTP network that has not taken it yet
// (its time in `sent` differs), in the order AWEKAS, PréviMétéo, Weather
// Underground, PWS Weather, logging each outcome to `log` (passwords and the
// digest as "***"). A network that answers its success word gets the
// reading's time in `sent`. True when at least one network did.
bool SendToHttpNetworks(const NetworkSettings& settings, const NetworkReading& reading,
                        CHttpSession& session, CTraceLog* log, NetworkSentTimes* sent);

// Windy takes one observation per station every 5 minutes.
constexpr uint32_t kWindyInterval = 300;

// Sends `reading` to Windy (when enabled) with the station password in a
// header; any 2xx status is a success. Logs like SendToHttpNetworks.
bool SendToWindy(const NetworkSettings& settings, const NetworkReading& reading,
                 CHttpSession& session, CTraceLog* log);

// Publishes `reading` as JSON to the MQTT broker (when enabled); logs the
// outcome. True when the broker acknowledged it.
bool SendToMqtt(const NetworkSettings& settings, const NetworkReading& reading,
                const MqttLimits& limits, const std::atomic<bool>* stop, CTraceLog* log);

// `text` with every occurrence of each secret (as is and percent-encoded)
// replaced by "***"; empty secrets are skipped.
std::string HideSecrets(std::string text, const NetworkSettings& settings);
