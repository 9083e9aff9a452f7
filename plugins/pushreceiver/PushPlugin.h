// The station plugin for stations that push their readings (Ecowitt / Fine
// Offset consoles and gateways, Ambient Weather, consoles speaking the
// Weather Underground upload). Its source names what to listen on and the
// archive folder it keeps, for example
//   listen:8080/data/report;/home/me/station/*.*;
//   listen:192.168.1.5:8080/data/report;listen:8080/upload;/home/me/station/*.*;
//   gateway:192.168.1.30;/home/me/station/*.*;
// A gateway element polls the live data of a Wi-Fi gateway over its TCP
// API instead of waiting for its uploads.
// The receiver aggregates the readings into archive records of the plugin's
// interval, written into the monthly files of the folder; the records are
// served from those files by the archive reader it derives from.
//
// Settings (Push_Plugin_<n>.cfg, section [PUSH]): Interval (minutes, 5),
// Station (the PASSKEY or ID accepted; empty: the first seen), Password (the
// Weather Underground PASSWORD expected; empty: not checked), Allow (the
// addresses accepted, separated by ","; empty: any), RequestsPerSecond (per
// address, 5), RainGauge (tipping or piezo), TimeSource (arrival or console),
// GatewayPollSeconds (16).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GatewayPoller.h"
#include "Listener.h"
#include "Receiver.h"
#include "WlkReader.h"

class CTraceLog;

struct PushSettings {
    int intervalMinutes = 5;
    std::string station;
    std::string password;
    std::string allow;
    int requestsPerSecond = 5;
    bool piezoRain = false;
    bool consoleTime = false;
    int gatewayPollSeconds = 16;
};

class CPushPlugin : public CPlugin {
  public:
    CPushPlugin(int slot, CTraceLog* log);
    // Stops listening and writes the open interval.
    ~CPushPlugin() override;

    const char* GetStationName() override { return "Station that pushes its readings"; }
    // The listen elements and the folder; (re)starts the receiver when they
    // changed. Throws CPluginException 1 for a source without a listen
    // element or a folder, or with a malformed one. A port that cannot be
    // opened is logged and shown by Status: the archive is still served.
    int SetSource(const char* source) override;
    int GetTimeRange(uint32_t* first, uint32_t* last) override;
    // The options form: the daylight-saving check box of the archive reader.
    // The receiver's settings are in the configuration file.
    std::string GetPushConfigurationPath() const { return ConfigurationPath("Push"); }

    const PushSettings& Settings() const { return m_settings; }
    std::optional<push::ReceiverStatus> Status() const;
    // The ports listened on, in source order; errors of those not opened.
    std::vector<std::string> ListenErrors() const { return m_listenErrors; }
    std::vector<int> Ports() const;

    // While held, no plugin of the library listens (nimbulo --check).
    static void HoldListening(bool hold);

    static PushSettings ReadSettings(const std::string& path);

  private:
    CTraceLog* m_log;
    PushSettings m_settings;
    std::string m_listenText;
    std::string m_folder;
    std::unique_ptr<push::CReceiver> m_receiver;
    std::vector<std::unique_ptr<push::CListener>> m_listeners;
    std::vector<std::unique_ptr<push::CGatewayPoller>> m_pollers;
    std::vector<std::string> m_listenErrors;
};

// The elements of a source list.
std::vector<std::string> SourceElements(const std::string& source);
