// The program's settings: every key of config.cfg as a plain field, the
// readers of the three layouts the file has had, and the writer of the
// current one. The one instance lives as long as the process; the blocks the
// core receives by pointer (calibration, forecast, custom solar radiation)
// are built from these fields and kept here so that the pointers stay valid.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ContextCommands.h"
#include "Data.h"
#include "Probes.h"

class CIniDocument;
namespace settings {
struct KeyContext;
}

// The station plugin that ships with the program: the first slot's default.
inline constexpr const char* kShippedPlugin = "WlkReader.so";

// The program's own version, written to `VERSION` `Version`.
inline constexpr const char* kProgramVersion = "3.0.35";

// The variation period handed to the core with command 271 (seconds).
inline constexpr int kVariationPeriod = 10800;

// One entry of the scheduled FTP exports (`FTP_EXPORT_%d`).
struct ExportEntry {
    int type = 0;
    int format = 0;
    int range = 60;
    std::string remoteFile;
    std::string stylesheet;    // full path once read
    std::string templateFile;  // full path once read
    int updateInterval = 30;
    // Run-time fields of the exports service, never stored.
    uint32_t nextRun = 0;
    uint32_t lastRun = 0;  // set to 0 when the entry is read
    std::string localDirectory;
    std::string remoteDirectory;
    std::string probesToExport;
};

// One weather network's account (`AWEKAS`, `WUNDERGROUND`, `PWSWEATHER`,
// `PREVIMETEO`).
struct NetworkAccount {
    std::string username;
    std::string password;  // clear text in memory, scrambled in the file
    int enabled = 0;
    // `Host` and `CAFile` of the HTTP networks (beyond the original keys):
    // the upload server as "name[:port]" (HTTPS; "http://name[:port]" for a
    // server without it), the network's public one by default; a PEM file of
    // authorities trusted besides the system's, none by default. Written
    // only when they differ from their defaults.
    std::string host;
    std::string caFile;
};

// An account with no user on `host`.
inline NetworkAccount AccountOn(const char* host) {
    NetworkAccount account;
    account.host = host;
    return account;
}

// An export entry to `remoteFile` with every other field at its default.
inline ExportEntry ExportTo(const char* remoteFile) {
    ExportEntry entry;
    entry.remoteFile = remoteFile;
    return entry;
}

// The custom solar radiation estimate of a new file (off).
inline SolarEstimate SolarEstimateDefaults() {
    SolarEstimate estimate;
    estimate.differenceAtFull = 10;
    estimate.fullRadiation = 1000;
    return estimate;
}

// The public upload servers of the HTTP networks, defaults of their `Host`.
inline constexpr const char* kAwekasHost = "www.awekas.at";
inline constexpr const char* kPreviMeteoHost = "www.previmeteo.com";
inline constexpr const char* kWundergroundHost = "weatherstation.wunderground.com";
inline constexpr const char* kPwsWeatherHost = "www.pwsweather.com";
inline constexpr const char* kWindyHost = "stations.windy.com";
// The MQTT broker by default: one on the same computer.
inline constexpr const char* kMqttHost = "localhost";
inline constexpr const char* kMqttTopic = "nimbulo/current";

// One source slot (`PLUGIN_1` .. `PLUGIN_3`).
struct PluginSlot {
    std::string plugin;      // file name in the plugins folder; empty: unused
    std::string sourceList;  // every source followed by ";"
};

class CNBOptions {
  public:
    // `appFolder` is where config.cfg lives (the writable home); the
    // stylesheets, templates and forecast folders complete the relative
    // names of the settings. Each folder ends with "/".
    struct Folders {
        std::string app;          // config.cfg, Forecast/ pictures
        std::string stylesheets;  // completes `Stylesheet`, export stylesheets
        std::string templates;    // completes export and real-time templates
    };

    CNBOptions();
    // Sets the folders and every field to its default: the fields' own
    // initial values, and for the file names and comments the values of the
    // folders and of the user-interface strings.
    explicit CNBOptions(const Folders& folders);

    const Folders& GetFolders() const { return m_folders; }
    // Path of config.cfg.
    std::string GetSettingsPath() const;

    // Reads config.cfg with the reader of its layout, migrates an older
    // layout (writing the file again), and runs the new-version check (which
    // writes `VERSION` `NewVersionAdvisory`). With `allowWrites` false the
    // file is only read: the migration and the advisory's state stay in
    // memory. Returns 1.
    int ReadSettings(bool allowWrites = true);
    // Writes every key of the current layout. With `deleteFirst` the file
    // starts empty, otherwise keys the writer does not own are kept (but
    // export sections and `Source%02d` keys beyond the current lists are
    // removed, so that they cannot come back). The file is replaced in one
    // step (a temporary file renamed over it); a new file gets mode 0600, an
    // existing one keeps its mode. False when it cannot be written, or when
    // it exists but cannot be read and `deleteFirst` is false.
    bool WriteSettings(bool deleteFirst);

    // RC4 with `key`, then base64. The built-in key is the same for every
    // installation (the build's NB_PASSWORD_KEY); config.cfg may name another
    // in `GENERAL` `PasswordKey`, held in `passwordKey`.
    static std::string ScramblePassword(const std::string& clear,
                                        const std::string& key = DefaultPasswordKey());
    // Base64-decodes as far as the text is valid, then RC4 with `key`.
    static std::string UnscramblePassword(const std::string& stored,
                                          const std::string& key = DefaultPasswordKey());
    static const std::string& DefaultPasswordKey();
    // "3.0.35" -> 3000035.
    static int VersionNumber(const std::string& version);

    // 1 when the revision address announces a newer version; keeps the
    // announced text in `latestVersion`. Never fails: 0 on any failure.
    int CheckForNewVersion();

    // The default texts of the fourteen weather-condition comments are user
    // interface strings (ids 73 to 87). English texts are built in; `lookup`
    // answers the text of a string id, and every non-empty answer replaces
    // the built-in text for the settings objects constructed or read after.
    static void SetDefaultComments(const std::function<std::string(int stringId)>& lookup);
    // The default comment of a condition (0..13); empty outside that range.
    static std::string DefaultComment(int condition);
    // The string id of a condition's default comment (0..13).
    static int DefaultCommentId(int condition);

    // The blocks the core keeps pointers to, rebuilt from the fields.
    const uint8_t* GetCalibrationBlock();
    const ForecastBlock* GetForecastBlock();
    const SolarEstimate* GetSolarBlock();

    // ----- VERSION
    std::string version = kProgramVersion;
    int newVersionAdvisory = 0;
    std::string latestVersion;  // from CheckForNewVersion
    // `VERSION` `NewVersionAddress`: address of the revision file of the
    // new-version check; empty: no check (beyond the original keys: a Linux
    // distribution updates the program). Written only when not empty.
    std::string newVersionAddress;
    // `VERSION` `DownloadAddress`: where the advisory's button leads, "{0}"
    // standing for the announced version; empty: no button. Written only
    // when not empty.
    std::string downloadAddress;

    // ----- GENERAL
    int multipleInstances = 0;
    int minimize = 0;
    int autoUpdateTime = 30;
    int autoUpdate = 0;  // read, not used
    int msnDisplay = 0;
    int confirm = 1;
    std::string stylesheet;  // full path
    std::string stylesheetEditor;
    int units = 0;
    int useConventionForWC = 1;
    int useConventionForHI = 1;
    std::string dateLanguage = "English";
    std::string defaultNotifier;  // full path
    // `GENERAL` `HelpAddress` and `ForumAddress` (beyond the original keys):
    // web pages the Help menu opens, such as a club's station page or a
    // forum; empty: the menu has no such item. Written only when not empty.
    std::string helpAddress;
    std::string forumAddress;
    // `GENERAL` `PasswordKey`: key of the password scrambling, printable
    // ASCII; the built-in key unless the file names another. Written only
    // when it differs from the built-in key.
    std::string passwordKey = DefaultPasswordKey();

    // ----- PLUGIN_1 .. PLUGIN_3
    PluginSlot plugins[3] = {{kShippedPlugin, ""}, {}, {}};

    // ----- LOCATION
    float longitude = 0;
    float latitude = 0;
    float altitude = 0;
    std::string country;
    std::string station;
    int timezone = 0;

    // ----- DIRECTX
    int deviceType = 1;
    int multiSampleType = 0;
    int maxPoints = 500;
    int dxWidth = 900;
    int dxHeight = 800;
    int interpolation = 0;

    // ----- FTP
    std::string ftpLogin;
    std::string ftpPassword;
    std::string ftpServer;
    int forceRestartOnError = 0;
    int dynamicConnection = 0;
    int activeMode = 0;
    int ftpPort = 21;
    int exportsAtStartup = 0;
    int realTimeAtStartup = 0;
    // `Protocol` ("ftp"; "ftps": FTP with explicit TLS) and `CAFile`
    // (a PEM file of authorities trusted besides the system's, for a server
    // with its own certificate), beyond the original keys. Written only when
    // they differ from their defaults.
    std::string ftpProtocol = "ftp";
    std::string ftpCaFile;

    // ----- FTP_EXPORT_%d
    std::vector<ExportEntry> exports;

    // ----- FTP_REALTIME_EXPORT
    ExportEntry realTime = ExportTo("data.txt");  // Template: the folder's default

    // ----- HTTP
    int httpAtStartup = 0;
    int httpPort = 80;
    // `HTTP` `Address` (beyond the original keys): the IPv4 address the
    // server listens on, such as 127.0.0.1 for this computer only; empty:
    // every address. Written only when not empty.
    std::string httpAddress;
    // `HTTP` `MaxConnections` and `MaxConnectionsPerAddress` (beyond the
    // original keys): connections the server keeps open in all and from one
    // client address. Written only when not the defaults.
    int httpMaxConnections = 256;
    int httpMaxConnectionsPerAddress = 16;

    // ----- logs (beyond the original keys): `GENERAL` `LogMaxSize`, the
    // size in kilobytes at which a log file is moved aside (0: no bound),
    // and `LogCopies`, the moved-aside copies kept (Nimbulo.log.1 ...).
    // Written only when not the defaults.
    int logMaxSizeKb = 4096;
    int logCopies = 2;

    // ----- weather networks
    NetworkAccount awekas = AccountOn(kAwekasHost);
    std::string awekasLanguage = "en";
    std::string awekasDigest;  // MD5 of the clear password, 32 lower-case hex digits
    NetworkAccount wunderground = AccountOn(kWundergroundHost);
    NetworkAccount pwsWeather = AccountOn(kPwsWeatherHost);
    NetworkAccount previMeteo = AccountOn(kPreviMeteoHost);
    std::string asmerFtp;
    int asmerActive = 0;
    NetworkAccount asmer;
    std::string asmerDirectory;
    // `WINDY` and `MQTT` (beyond the original sections, written only when
    // in use): Windy's station id in Username and station password in
    // Password; the MQTT broker in Host ("name[:port]", "mqtts://" for TLS),
    // the topic the current record is published to as JSON, and whether the
    // broker keeps it for later subscribers.
    NetworkAccount windy = AccountOn(kWindyHost);
    NetworkAccount mqtt = AccountOn(kMqttHost);
    std::string mqttTopic = kMqttTopic;
    int mqttRetain = 1;

    // ----- FORECAST, WEATHER_CONDITIONS
    std::string conditionComments[kWeatherCodes];
    std::string conditionPictures[kWeatherCodes];  // app folder + "Forecast/" + name
    float sunnyLowPressure = 1026;
    float heavyCloudyHighPressure = 1013;
    float heavyCloudyLowPressure = 1000;
    float heavyRainHighPressure = 973;
    int delta = 12;
    uint32_t validityTime = 10800;

    // ----- CALIBRATION_%d, CALIBRATION
    ProbeCalibration calibration[kProbeCount];
    int probeFiltering = 1;

    // ----- STATISTICS
    int statsAutoUpdate = 1;
    int statsUpdateInterval = 1;
    int statsGenerateXML = 1;
    int statsGenerateNOAA = 1;
    int solarRadiationThreshold = 100;
    int sunshineDayThreshold = 75;
    int windyDayThreshold = 25;

    // ----- CUSTOM_SOLAR_RADIATION
    SolarEstimate customSolar = SolarEstimateDefaults();

  private:
    void ResetCalibration();
    void SetPicturePaths();
    // Fills the fields from a file of settings generation 1, 2 or 3.
    void ReadGeneration(const CIniDocument& ini, int generation);
    // What the rows of the settings table need to read and write a layout.
    settings::KeyContext MakeKeyContext(int layout) const;
    void ConvertExportRanges();
    void ComputeAwekasDigest();

    Folders m_folders;
    uint8_t m_calibrationBlock[kCalibrationBlockSize] = {};
    ForecastBlock m_forecastBlock = {};
};
