// The keys of config.cfg, in the order the writer adds them to a new file,
// and the reading and writing of the file through them.
#include <cstdio>

#include "IniDocument.h"
#include "NBOptions.h"
#include "SettingsKeys.h"
#include "SettingsValues.h"

using settings::Key;
using settings::NameFolder;
using namespace settings;  // the flags

namespace {

#define F(member) NB_FIELD(CNBOptions, member)

// A row names only what it needs: the members it leaves out take their
// defaults, which is what the compiler's warning about them would question.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Parts of the file with a layout of their own, at their place among the keys.
enum Part { kSourceLists = 1, kExportSections, kCalibrationSections };

const int kFirstAutoUpdateTime = 10;

// The sections beyond the original file are written only while in use.
bool AccountInUse(const NetworkAccount& a, const NetworkAccount& fresh) {
    return a.enabled != 0 || !a.username.empty() || !a.password.empty() || !a.caFile.empty() ||
           (!a.host.empty() && a.host != fresh.host);
}
bool WindyInUse(CNBOptions& o) {
    return AccountInUse(o.windy, AccountOn(kWindyHost));
}
bool MqttInUse(CNBOptions& o) {
    return AccountInUse(o.mqtt, AccountOn(kMqttHost)) || o.mqttTopic != kMqttTopic ||
           o.mqttRetain != 1;
}

// The rows read best one key a line, as written here.
// clang-format off

// The rows of the account keys most networks share.
#define NB_ACCOUNT(SECTION, ACCOUNT, FLAGS)                                           \
    Key<CNBOptions>{SECTION, "Username", F(ACCOUNT.username), FLAGS},                 \
        Key<CNBOptions>{SECTION, "Password", F(ACCOUNT.password), kScrambled | FLAGS}, \
        Key<CNBOptions>{SECTION, "Enabled", F(ACCOUNT.enabled), FLAGS}
#define NB_SERVER(SECTION, ACCOUNT, FLAGS)                                            \
    Key<CNBOptions>{SECTION, "Host", F(ACCOUNT.host), kWrittenWhenSet | FLAGS},       \
        Key<CNBOptions>{SECTION, "CAFile", F(ACCOUNT.caFile), kWrittenWhenSet | FLAGS}
#define NB_IN_USE(SECTION, KEY, MEMBER, IN_USE, FLAGS)                                       \
    Key<CNBOptions> {                                                                        \
        .section = SECTION, .key = KEY, .field = F(MEMBER), .flags = FLAGS, .sectionInUse = IN_USE \
    }

const Key<CNBOptions> kKeys[] = {
    {"VERSION", "NewVersionAddress", F(newVersionAddress), kWrittenWhenSet},
    {"VERSION", "DownloadAddress", F(downloadAddress), kWrittenWhenSet},

    {.section = "GENERAL", .key = "MultipleInstances", .field = F(multipleInstances),
     .firstSection = "STARTUP"},
    {.section = "GENERAL", .key = "Minimize", .field = F(minimize), .firstSection = "STARTUP"},
    {.section = "GENERAL", .key = "AutoUpdateTime", .field = F(autoUpdateTime),
     .firstSection = "STARTUP", .firstDefault = &kFirstAutoUpdateTime},
    {.section = "GENERAL", .key = "AutoUpdate", .field = F(autoUpdate), .flags = kReadOnly,
     .firstSection = "STARTUP"},
    {"GENERAL", "MsnDisplay", F(msnDisplay)},
    {.section = "GENERAL", .key = "Confirm", .field = F(confirm), .firstSection = "CLOSE"},
    {.section = "GENERAL", .key = "Stylesheet", .field = F(stylesheet),
     .folder = NameFolder::kStylesheets},
    {"GENERAL", "StylesheetEditor", F(stylesheetEditor)},
    {.section = "GENERAL", .key = "Units", .field = F(units), .firstSection = "UNITS"},
    {"GENERAL", "UseConventionForWC", F(useConventionForWC), kNotInFirst},
    {"GENERAL", "UseConventionForHI", F(useConventionForHI), kNotInFirst},
    {"GENERAL", "DateLanguage", F(dateLanguage), kNotInFirst},
    {"GENERAL", "DefaultNotifier", F(defaultNotifier), kNotInFirst},
    {"GENERAL", "HelpAddress", F(helpAddress), kWrittenWhenSet},
    {"GENERAL", "ForumAddress", F(forumAddress), kWrittenWhenSet},
    // Read before every other key: the passwords are unscrambled with it.
    {"GENERAL", "PasswordKey", F(passwordKey), kWrittenWhenSet | kReadApart},
    // Log files are moved aside at this size in kilobytes (0: no bound), and
    // this many moved-aside copies are kept.
    {.section = "GENERAL", .key = "LogMaxSize", .field = F(logMaxSizeKb), .flags = kWrittenWhenSet,
     .lowest = 0},
    {.section = "GENERAL", .key = "LogCopies", .field = F(logCopies), .flags = kWrittenWhenSet,
     .lowest = 0, .highest = 20},

    {.section = "PLUGIN_1", .key = "Plugin", .field = F(plugins[0].plugin),
     .secondSection = "PLUGIN_BASE", .firstSection = "PLUGIN", .firstKey = "Plugin"},
    {.section = "PLUGIN_2", .key = "Plugin", .field = F(plugins[1].plugin),
     .secondSection = "PLUGIN_OPTIONAL1", .firstSection = "PLUGIN", .firstKey = "Plugin1"},
    {.section = "PLUGIN_3", .key = "Plugin", .field = F(plugins[2].plugin),
     .secondSection = "PLUGIN_OPTIONAL2", .firstSection = "PLUGIN", .firstKey = "Plugin2"},
    {.part = kSourceLists},

    {"LOCATION", "Longitude", F(longitude)},
    {"LOCATION", "Latitude", F(latitude)},
    {"LOCATION", "Altitude", F(altitude)},
    {"LOCATION", "Timezone", F(timezone)},
    {"LOCATION", "Country", F(country)},
    {"LOCATION", "Station", F(station)},

    {"DIRECTX", "DeviceType", F(deviceType)},
    {"DIRECTX", "MultiSampleType", F(multiSampleType)},
    {"DIRECTX", "MaxPoints", F(maxPoints)},
    {"DIRECTX", "DXWidth", F(dxWidth)},
    {"DIRECTX", "DXHeight", F(dxHeight)},
    {"DIRECTX", "Interpolation", F(interpolation)},

    {"STATISTICS", "StatsAutoUpdate", F(statsAutoUpdate), kNotInFirst},
    {"STATISTICS", "StatsUpdateInterval", F(statsUpdateInterval), kNotInFirst},
    {"STATISTICS", "StatsGenerateXML", F(statsGenerateXML), kNotInFirst},
    {"STATISTICS", "StatsGenerateNOAA", F(statsGenerateNOAA), kNotInFirst},
    {"STATISTICS", "SolarRadiationThreshold", F(solarRadiationThreshold)},
    {"STATISTICS", "SunshineDayThreshold", F(sunshineDayThreshold)},
    {"STATISTICS", "WindyDayThreshold", F(windyDayThreshold), kNotInFirst},

    {"FTP", "Login", F(ftpLogin)},
    {"FTP", "Password", F(ftpPassword), kScrambled},
    {"FTP", "Server", F(ftpServer)},
    {.section = "FTP", .key = "ForceRestartOnError", .field = F(forceRestartOnError),
     .firstKey = "DisableErrorMessages"},
    {"FTP", "DynamicConnection", F(dynamicConnection)},
    {"FTP", "ActiveMode", F(activeMode), kNotInFirst},
    {"FTP", "Port", F(ftpPort), kNotInFirst},
    {"FTP", "ExportsAtStartup", F(exportsAtStartup)},
    {"FTP", "Protocol", F(ftpProtocol), kWrittenWhenSet},
    {"FTP", "CAFile", F(ftpCaFile), kWrittenWhenSet},
    {"FTP", "RealTimeAtStartup", F(realTimeAtStartup)},
    {.part = kExportSections},

    {"FTP_REALTIME_EXPORT", "Type", F(realTime.type)},
    {"FTP_REALTIME_EXPORT", "Format", F(realTime.format)},
    {"FTP_REALTIME_EXPORT", "UpdateInterval", F(realTime.updateInterval)},
    {"FTP_REALTIME_EXPORT", "Range", F(realTime.range)},
    {"FTP_REALTIME_EXPORT", "RemoteFile", F(realTime.remoteFile)},
    {.section = "FTP_REALTIME_EXPORT", .key = "Template", .field = F(realTime.templateFile),
     .folder = NameFolder::kTemplates},

    {"HTTP", "AtStartup", F(httpAtStartup)},
    {"HTTP", "Port", F(httpPort)},
    {"HTTP", "Address", F(httpAddress), kWrittenWhenSet},
    // Connections the server keeps open in all and from one client address.
    {.section = "HTTP", .key = "MaxConnections", .field = F(httpMaxConnections),
     .flags = kWrittenWhenSet, .lowest = 1, .highest = 4096},
    {.section = "HTTP", .key = "MaxConnectionsPerAddress",
     .field = F(httpMaxConnectionsPerAddress), .flags = kWrittenWhenSet, .lowest = 1,
     .highest = 4096},

    NB_ACCOUNT("AWEKAS", awekas, 0),
    {"AWEKAS", "Language", F(awekasLanguage)},
    NB_SERVER("AWEKAS", awekas, 0),
    NB_ACCOUNT("WUNDERGROUND", wunderground, 0),
    NB_SERVER("WUNDERGROUND", wunderground, 0),
    NB_ACCOUNT("PWSWEATHER", pwsWeather, kOnlyCurrent),
    NB_SERVER("PWSWEATHER", pwsWeather, kOnlyCurrent),
    NB_ACCOUNT("PREVIMETEO", previMeteo, 0),
    NB_SERVER("PREVIMETEO", previMeteo, 0),
    {"ASMER", "FTP", F(asmerFtp)},
    {"ASMER", "Active", F(asmerActive)},
    {"ASMER", "Username", F(asmer.username)},
    {"ASMER", "Password", F(asmer.password), kScrambled},
    {"ASMER", "Directory", F(asmerDirectory)},
    {"ASMER", "Enabled", F(asmer.enabled)},
    NB_IN_USE("WINDY", "Username", windy.username, WindyInUse, 0),
    NB_IN_USE("WINDY", "Password", windy.password, WindyInUse, kScrambled),
    NB_IN_USE("WINDY", "Enabled", windy.enabled, WindyInUse, 0),
    NB_IN_USE("WINDY", "Host", windy.host, WindyInUse, kWrittenWhenSet),
    NB_IN_USE("WINDY", "CAFile", windy.caFile, WindyInUse, kWrittenWhenSet),
    NB_IN_USE("MQTT", "Username", mqtt.username, MqttInUse, 0),
    NB_IN_USE("MQTT", "Password", mqtt.password, MqttInUse, kScrambled),
    NB_IN_USE("MQTT", "Enabled", mqtt.enabled, MqttInUse, 0),
    NB_IN_USE("MQTT", "Host", mqtt.host, MqttInUse, kWrittenWhenSet),
    NB_IN_USE("MQTT", "CAFile", mqtt.caFile, MqttInUse, kWrittenWhenSet),
    NB_IN_USE("MQTT", "Topic", mqttTopic, MqttInUse, 0),
    NB_IN_USE("MQTT", "Retain", mqttRetain, MqttInUse, 0),

    // The comment keys keep the original file's spelling ("thunderstrom").
    {"FORECAST", "sunny_comment", F(conditionComments[0])},
    {"FORECAST", "partly_cloudy_comment", F(conditionComments[1])},
    {"FORECAST", "cloudy_comment", F(conditionComments[2])},
    {"FORECAST", "heavy_cloudy_comment", F(conditionComments[3])},
    {"FORECAST", "light_rain_comment", F(conditionComments[4])},
    {"FORECAST", "heavy_rain_comment", F(conditionComments[5])},
    {"FORECAST", "fog_comment", F(conditionComments[6])},
    {"FORECAST", "snow_comment", F(conditionComments[7])},
    {"FORECAST", "sleet_comment", F(conditionComments[8])},
    {"FORECAST", "thunderstrom_comment", F(conditionComments[9])},
    {"FORECAST", "clear_night_comment", F(conditionComments[10])},
    {"FORECAST", "partly_cloudy_night_comment", F(conditionComments[11])},
    {"FORECAST", "cloudy_night_comment", F(conditionComments[12])},
    {"FORECAST", "unknown_comment", F(conditionComments[13])},
    {"FORECAST", "SunnyLowPressure", F(sunnyLowPressure)},
    {"FORECAST", "HeavyCloudyHighPressure", F(heavyCloudyHighPressure)},
    {"FORECAST", "HeavyCloudyLowPressure", F(heavyCloudyLowPressure)},
    {"FORECAST", "HeavyRainHighPressure", F(heavyRainHighPressure)},
    {"FORECAST", "Delta", F(delta), kOnlyCurrent},
    {"WEATHER_CONDITIONS", "ValidityTime", F(validityTime)},

    {.part = kCalibrationSections},
    {"CALIBRATION", "ProbeFiltering", F(probeFiltering), kNotInFirst},

    {"CUSTOM_SOLAR_RADIATION", "Used", F(customSolar.on), kNotInFirst},
    {"CUSTOM_SOLAR_RADIATION", "StartDate", F(customSolar.startTime), kNotInFirst},
    {"CUSTOM_SOLAR_RADIATION", "WhiteProbe", F(customSolar.referenceProbe), kNotInFirst},
    {"CUSTOM_SOLAR_RADIATION", "BlackProbe", F(customSolar.measuringProbe), kNotInFirst},
    {"CUSTOM_SOLAR_RADIATION", "DeltaTempMax", F(customSolar.differenceAtFull), kNotInFirst},
    {"CUSTOM_SOLAR_RADIATION", "DeltaTempMin", F(customSolar.differenceAtZero), kNotInFirst},
    {"CUSTOM_SOLAR_RADIATION", "RadiationMax", F(customSolar.fullRadiation), kNotInFirst},
};

#undef NB_ACCOUNT
#undef NB_SERVER
#undef NB_IN_USE
#undef F

// The keys of one scheduled export, in its section "FTP_EXPORT_n".
const Key<ExportEntry> kExportKeys[] = {
    {nullptr, "Type", NB_FIELD(ExportEntry, type)},
    {nullptr, "Format", NB_FIELD(ExportEntry, format)},
    {nullptr, "UpdateInterval", NB_FIELD(ExportEntry, updateInterval)},
    {nullptr, "Range", NB_FIELD(ExportEntry, range)},
    {nullptr, "RemoteFile", NB_FIELD(ExportEntry, remoteFile)},
    {.section = nullptr, .key = "Stylesheet", .field = NB_FIELD(ExportEntry, stylesheet),
     .folder = NameFolder::kStylesheets},
    {.section = nullptr, .key = "Template", .field = NB_FIELD(ExportEntry, templateFile),
     .folder = NameFolder::kTemplates},
    {nullptr, "LocalDirectory", NB_FIELD(ExportEntry, localDirectory)},
    {nullptr, "RemoteDirectory", NB_FIELD(ExportEntry, remoteDirectory)},
    {nullptr, "ProbesToExport", NB_FIELD(ExportEntry, probesToExport), kNotInFirst},
};

// The keys of one probe's calibration, in its section "CALIBRATION_n". An
// absent key keeps the probe's own default.
const Key<ProbeCalibration> kCalibrationKeys[] = {
    {nullptr, "Used", NB_FIELD(ProbeCalibration, on)},
    {nullptr, "Slope", NB_FIELD(ProbeCalibration, factor)},
    {nullptr, "Intercept", NB_FIELD(ProbeCalibration, offset)},
    {nullptr, "Low", NB_FIELD(ProbeCalibration, minimum)},
    {nullptr, "Hi", NB_FIELD(ProbeCalibration, maximum)},
};

#pragma GCC diagnostic pop
// clang-format on

// The sections of the source slots in each layout, and the oldest layout's
// source keys (one source per slot, in its GENERAL section).
constexpr const char* kPluginSections[3][3] = {
    {"PLUGIN", "PLUGIN_BASE", "PLUGIN_1"},
    {"PLUGIN", "PLUGIN_OPTIONAL1", "PLUGIN_2"},
    {"PLUGIN", "PLUGIN_OPTIONAL2", "PLUGIN_3"},
};
constexpr const char* kFirstSourceKeys[3] = {"SourceFile", "SourceFile1", "SourceFile2"};

// Source keys are numbered with two digits; the list is bounded so that a
// damaged file cannot make reading or writing endless.
constexpr int kMaxSources = 1000;
// The same bound for the export sections.
constexpr int kMaxExports = 1000;

std::string SourceKey(int n) {
    char key[32];
    std::snprintf(key, sizeof key, "Source%02d", n);
    return key;
}

std::string ExportSection(int n) {
    return "FTP_EXPORT_" + std::to_string(n);
}

std::string CalibrationSection(int probe) {
    return "CALIBRATION_" + std::to_string(probe);
}

// A scrambling key from the file: printable ASCII, as long as RC4 allows.
bool IsUsablePasswordKey(const std::string& key) {
    if (key.empty() || key.size() > 256)
        return false;
    for (char c : key) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The number N of an "FTP_EXPORT_N" section name, 0 for any other name.
int ExportNumber(const std::string& name) {
    static const std::string prefix = "FTP_EXPORT_";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9)
        return 0;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
        if (c != prefix[i])
            return 0;
    }
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

}  // namespace

settings::KeyContext CNBOptions::MakeKeyContext(int layout) const {
    settings::KeyContext context;
    context.layout = layout;
    context.stylesheets = &m_folders.stylesheets;
    context.templates = &m_folders.templates;
    context.passwordKey = &passwordKey;
    context.scramble = [](const std::string& clear, const std::string& key) {
        return ScramblePassword(clear, key);
    };
    context.unscramble = [](const std::string& stored, const std::string& key) {
        return UnscramblePassword(stored, key);
    };
    return context;
}

void CNBOptions::ReadGeneration(const CIniDocument& ini, int generation) {
    const CSettingsReader file(ini);
    CNBOptions defaults(m_folders);
    const std::string key = file.Text("GENERAL", "PasswordKey", "");
    passwordKey = IsUsablePasswordKey(key) ? key : DefaultPasswordKey();
    const settings::KeyContext context = MakeKeyContext(generation);

    for (const Key<CNBOptions>& row : kKeys) {
        if (row.part == 0) {
            settings::ReadKey(row, *this, defaults, file, nullptr, context);
        } else if (row.part == kSourceLists) {
            for (int slot = 0; slot < 3; ++slot) {
                std::string& list = plugins[slot].sourceList;
                list.clear();
                if (generation == 1) {
                    const std::string source = file.Text("GENERAL", kFirstSourceKeys[slot], "");
                    if (!source.empty())
                        list = source + ";";
                    continue;
                }
                const char* section = kPluginSections[slot][generation - 1];
                for (int n = 0; n < kMaxSources; ++n) {
                    const std::string source = file.Text(section, SourceKey(n).c_str(), "");
                    if (source.empty())
                        break;
                    list += source + ";";
                }
            }
        } else if (row.part == kExportSections) {
            exports.clear();
            for (int n = 1; n <= kMaxExports; ++n) {
                const std::string section = ExportSection(n);
                if (!file.Has(section.c_str(), "Type"))
                    break;
                ExportEntry entry, fresh;
                for (const Key<ExportEntry>& key : kExportKeys)
                    settings::ReadKey(key, entry, fresh, file, section.c_str(), context);
                entry.lastRun = 0;
                exports.push_back(std::move(entry));
            }
        } else if (row.part == kCalibrationSections) {
            // The oldest layout changes only the probes it names.
            if (generation != 1)
                ResetCalibration();
            for (int p = 0; p < kProbeCount; ++p) {
                const std::string section = CalibrationSection(p);
                ProbeCalibration fresh = calibration[p];
                for (const Key<ProbeCalibration>& key : kCalibrationKeys)
                    settings::ReadKey(key, calibration[p], fresh, file, section.c_str(), context);
            }
        }
    }
    SetPicturePaths();
    ComputeAwekasDigest();
}

bool CNBOptions::WriteSettings(bool deleteFirst) {
    CIniDocument ini;
    // Without "delete first" the keys the writer does not own are kept, so a
    // file that exists but cannot be read is not replaced.
    if (!deleteFirst && ini.Load(GetSettingsPath()) == CIniDocument::LoadResult::kUnreadable) {
        ComputeAwekasDigest();
        return false;
    }
    CSettingsWriter file(ini);
    CNBOptions defaults(m_folders);
    const settings::KeyContext context = MakeKeyContext(3);

    version = kProgramVersion;
    file.Text("VERSION", "Version", version);
    for (const Key<CNBOptions>& row : kKeys) {
        if (row.part == 0) {
            settings::WriteKey(row, *this, defaults, ini, nullptr, context);
        } else if (row.part == kSourceLists) {
            for (int slot = 0; slot < 3; ++slot) {
                const char* section = kPluginSections[slot][2];
                const std::string& list = plugins[slot].sourceList;
                int n = 0;
                for (size_t start = 0; start < list.size() && n < kMaxSources; ++n) {
                    size_t end = list.find(';', start);
                    if (end == std::string::npos)
                        end = list.size();
                    if (end == start)
                        break;
                    file.Text(section, SourceKey(n).c_str(), list.substr(start, end - start));
                    start = end + 1;
                }
                // Keys of a longer list written before would otherwise come back.
                for (; n < kMaxSources; ++n)
                    ini.DeleteKey(section, SourceKey(n));
            }
        } else if (row.part == kExportSections) {
            ExportEntry fresh;
            for (size_t i = 0; i < exports.size(); ++i) {
                const std::string section = ExportSection(static_cast<int>(i) + 1);
                for (const Key<ExportEntry>& key : kExportKeys)
                    settings::WriteKey(key, exports[i], fresh, ini, section.c_str(), context);
            }
            // Sections of removed entries would otherwise come back as
            // entries on the next start.
            for (const std::string& name : ini.SectionNames()) {
                if (static_cast<size_t>(ExportNumber(name)) > exports.size())
                    ini.DeleteSection(name);
            }
        } else if (row.part == kCalibrationSections) {
            for (int p = 0; p < kProbeCount; ++p) {
                const std::string section = CalibrationSection(p);
                for (const Key<ProbeCalibration>& key : kCalibrationKeys)
                    settings::WriteKey(key, calibration[p], defaults.calibration[p], ini,
                                       section.c_str(), context);
            }
        }
    }
    ComputeAwekasDigest();
    return ini.Save(GetSettingsPath(), 0600);
}
