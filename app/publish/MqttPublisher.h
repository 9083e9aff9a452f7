// One message published to an MQTT broker with libmosquitto: connect (with
// TLS when asked), publish at QoS 1, wait for the broker's acknowledgement,
// disconnect. This is the one file of the uploads that knows the library.
#pragma once

#include <atomic>
#include <string>

struct MqttTarget {
    // "name[:port]", with "mqtt://" (port 1883) or "mqtts://" (TLS, port
    // 8883) in front or not (plain).
    std::string host;
    std::string username;  // none when empty
    std::string password;
    // With TLS: a PEM file of authorities trusted besides the system's.
    std::string caFile;
    std::string topic;
    bool retain = true;
};

struct MqttLimits {
    int connectTimeoutSeconds = 10;
    int totalTimeoutSeconds = 30;
};

// Publishes `payload`. False with `error` set (a text without the password)
// when the broker cannot be reached, refuses the login or the message, does
// not acknowledge it in time, or `stop` becomes true.
bool PublishMqtt(const MqttTarget& target, const std::string& payload, const MqttLimits& limits,
                 const std::atomic<bool>* stop, std::string* error);
