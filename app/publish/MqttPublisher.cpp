#include "MqttPublisher.h"

#include <mosquitto.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

// What the callbacks tell the waiting loop.
struct Progress {
    bool connected = false;
    int refused = -1;  // the broker's CONNACK code when it refused
    int messageId = -1;
    bool published = false;
};

void OnConnect(mosquitto*, void* user, int code) {
    auto* progress = static_cast<Progress*>(user);
    if (code == 0)
        progress->connected = true;
    else
        progress->refused = code;
}

void OnPublish(mosquitto*, void* user, int messageId) {
    auto* progress = static_cast<Progress*>(user);
    if (messageId == progress->messageId)
        progress->published = true;
}

// "mqtts://name:port" -> TLS, name, port; false for a text that is not a
// server name with an optional port.
bool ParseBroker(const std::string& text, bool* tls, std::string* host, int* port) {
    std::string rest = text;
    *tls = false;
    if (rest.size() >= 8 && strncasecmp(rest.c_str(), "mqtts://", 8) == 0) {
        *tls = true;
        rest.erase(0, 8);
    } else if (rest.size() >= 7 && strncasecmp(rest.c_str(), "mqtt://", 7) == 0) {
        rest.erase(0, 7);
    }
    *port = *tls ? 8883 : 1883;
    size_t end = rest.size();
    if (!rest.empty() && rest[0] == '[') {
        end = rest.find(']');
        if (end == std::string::npos)
            return false;
        *host = rest.substr(1, end - 1);
        ++end;
    } else {
        end = rest.find(':');
        *host = rest.substr(0, end);
        if (end == std::string::npos)
            end = rest.size();
    }
    if (host->empty())
        return false;
    for (const char c : *host)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '-' && c != '_' &&
            c != ':')
            return false;
    if (end < rest.size()) {
        if (rest[end] != ':' || end + 1 == rest.size() || rest.size() - end - 1 > 5)
            return false;
        int number = 0;
        for (size_t i = end + 1; i < rest.size(); ++i) {
            if (std::isdigit(static_cast<unsigned char>(rest[i])) == 0)
                return false;
            number = number * 10 + (rest[i] - '0');
        }
        if (number < 1 || number > 65535)
            return false;
        *port = number;
    }
    return true;
}

struct Closer {
    void operator()(mosquitto* m) const { mosquitto_destroy(m); }
};

}  // namespace

bool PublishMqtt(const MqttTarget& target, const std::string& payload, const MqttLimits& limits,
                 const std::atomic<bool>* stop, std::string* error) {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
    bool tls = false;
    std::string host;
    int port = 0;
    if (!ParseBroker(target.host, &tls, &host, &port)) {
        *error = "the Host setting \"" + target.host + "\" is not a broker (name or name:port)";
        return false;
    }
    if (target.topic.empty() || target.topic.find_first_of("+#") != std::string::npos) {
        *error = "the Topic setting \"" + target.topic + "\" is not a topic to publish to";
        return false;
    }
    Progress progress;
    const std::string clientId = "nimbulo-" + std::to_string(getpid());
    std::unique_ptr<mosquitto, Closer> client(mosquitto_new(clientId.c_str(), true, &progress));
    if (!client) {
        *error = "the MQTT library could not start";
        return false;
    }
    mosquitto* m = client.get();
    mosquitto_connect_callback_set(m, OnConnect);
    mosquitto_publish_callback_set(m, OnPublish);
    if (!target.username.empty())
        mosquitto_username_pw_set(m, target.username.c_str(), target.password.c_str());
    if (tls) {
        // The system's authorities, and the file when one is named; the
        // broker's name is checked against its certificate.
        const int result =
            mosquitto_tls_set(m, target.caFile.empty() ? nullptr : target.caFile.c_str(),
                              "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            *error = std::string("TLS cannot be set up: ") + mosquitto_strerror(result);
            return false;
        }
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto connectEnd = start + std::chrono::seconds(limits.connectTimeoutSeconds);
    const auto end = start + std::chrono::seconds(limits.totalTimeoutSeconds);
    int result = mosquitto_connect_async(m, host.c_str(), port, 30);
    if (result != MOSQ_ERR_SUCCESS) {
        *error = std::string("unable to connect to ") + host + ":" + std::to_string(port) + ", " +
                 (result == MOSQ_ERR_ERRNO ? "the connection was refused or failed"
                                           : mosquitto_strerror(result));
        return false;
    }
    bool requested = false;
    for (;;) {
        if (stop != nullptr && stop->load()) {
            *error = "stopped";
            return false;
        }
        if (progress.refused >= 0) {
            *error = std::string("the broker refused the connection: ") +
                     mosquitto_connack_string(progress.refused);
            return false;
        }
        if (progress.published)
            break;
        const auto now = Clock::now();
        if ((!progress.connected && now >= connectEnd) || now >= end) {
            *error = progress.connected ? "the broker did not acknowledge the message in time"
                                        : "the broker did not answer in time";
            return false;
        }
        if (progress.connected && !requested) {
            int messageId = 0;
            result = mosquitto_publish(m, &messageId, target.topic.c_str(),
                                       static_cast<int>(payload.size()), payload.data(), 1,
                                       target.retain);
            if (result != MOSQ_ERR_SUCCESS) {
                *error = std::string("the message was refused: ") + mosquitto_strerror(result);
                return false;
            }
            progress.messageId = messageId;
            requested = true;
        }
        result = mosquitto_loop(m, 100, 1);
        if (result != MOSQ_ERR_SUCCESS && progress.refused < 0 && !progress.published) {
            *error = std::string("the connection failed: ") +
                     (result == MOSQ_ERR_ERRNO ? "the broker closed it or cannot be reached"
                                               : mosquitto_strerror(result));
            return false;
        }
    }
    mosquitto_disconnect(m);
    mosquitto_loop(m, 100, 1);
    return true;
}
