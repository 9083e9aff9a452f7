#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <map>

#include "NBOptions.h"
#include "SettingsHome.h"
#include "Unprivileged.h"

namespace {

// Every field of the settings away from its default.
void SetEveryField(CNBOptions& o, const CNBOptions::Folders& f) {
    o.newVersionAddress = "http://127.0.0.1:9/LastRevision.txt";
    o.passwordKey = "Other-Key!";
    o.multipleInstances = 1;
    o.minimize = 1;
    o.autoUpdateTime = 41;
    o.msnDisplay = 1;
    o.confirm = 0;
    o.stylesheet = f.stylesheets + "other.xml";
    o.stylesheetEditor = "/usr/bin/editor --new";
    o.units = 0x22212;
    o.useConventionForWC = 0;
    o.useConventionForHI = 0;
    o.dateLanguage = "Norwegian";
    o.defaultNotifier = f.stylesheets + "popup.xml";
    o.plugins[0] = {"WlkReader.so", "/data/a;/data/b;"};
    o.plugins[1] = {"Second.so", "/data/c;"};
    o.plugins[2] = {"Third.so", ""};
    o.longitude = -122.419418f;
    o.latitude = 37.774929f;
    o.altitude = 15.25f;
    o.country = "USA";
    o.station = "San Francisco \xC3\xA9t\xC3\xA9";
    o.timezone = -8;
    o.deviceType = 3;
    o.multiSampleType = 8;
    o.maxPoints = 1000;
    o.dxWidth = 1280;
    o.dxHeight = 1024;
    o.interpolation = 1;
    o.ftpLogin = "login";
    o.ftpPassword = "p=a;s s";
    o.ftpServer = "ftp.example.com";
    o.forceRestartOnError = 1;
    o.dynamicConnection = 1;
    o.activeMode = 1;
    o.ftpPort = 990;
    o.exportsAtStartup = 1;
    o.realTimeAtStartup = 1;
    ExportEntry e;
    e.type = 4;
    e.format = 2;
    e.range = static_cast<int>(0x90000000);
    e.remoteFile = "g.jpg";
    e.stylesheet = f.stylesheets + "g.xml";
    e.templateFile = f.templates + "g.htm";
    e.updateInterval = 5;
    e.localDirectory = "/srv/www";
    e.remoteDirectory = "/htdocs";
    e.probesToExport = "wind_speed";
    o.exports = {e, e};
    o.exports[1].type = 1;
    o.exports[1].remoteFile = "second.png";
    o.realTime.type = 2;
    o.realTime.format = 1;
    o.realTime.updateInterval = 3;
    o.realTime.range = 7;
    o.realTime.remoteFile = "now.txt";
    o.realTime.templateFile = "/etc/nimbulo/now.txt";
    o.httpAtStartup = 1;
    o.httpPort = 8088;
    o.httpAddress = "127.0.0.1";
    o.awekas = {"aw", "secret", 1, kAwekasHost, ""};
    o.awekasLanguage = "nl";
    o.wunderground = {"wu", "wu-pass", 1, "127.0.0.1:8443", "/etc/nimbulo/test-ca.pem"};
    o.pwsWeather = {"pws", "pws-pass", 1, "http://127.0.0.1:8080", ""};
    o.previMeteo = {"pm", "pm-pass", 1, kPreviMeteoHost, ""};
    o.asmerFtp = "ftp.asmer.example";
    o.asmerActive = 1;
    o.asmer = {"as", "asmer-pass", 1, "", ""};
    o.asmerDirectory = "/in";
    o.windy = {"windy-station", "windy-pass", 1, kWindyHost, ""};
    o.mqtt = {"mqtt-user", "mqtt-pass", 1, "mqtts://broker.example:8883", "/etc/ca.pem"};
    o.mqttTopic = "home/weather";
    o.mqttRetain = 0;
    for (int c = 0; c < kWeatherCodes; ++c)
        o.conditionComments[c] = "text " + std::to_string(c) + " ; = [x]";
    o.sunnyLowPressure = 1031.125f;
    o.heavyCloudyHighPressure = 1012.5f;
    o.heavyCloudyLowPressure = 998;
    o.heavyRainHighPressure = 975.75f;
    o.delta = 6;
    o.validityTime = 0xFFFFFFF0u;
    for (int p = 0; p < kProbeCount; ++p) {
        o.calibration[p].on = p % 2;
        o.calibration[p].factor = 1 + p / 64.0f;
        o.calibration[p].offset = -p / 4.0f;
        o.calibration[p].minimum = -100 - p;
        o.calibration[p].maximum = 100000.5f + p;
    }
    o.probeFiltering = 0;
    o.statsAutoUpdate = 0;
    o.statsUpdateInterval = 10;
    o.statsGenerateXML = 0;
    o.statsGenerateNOAA = 0;
    o.solarRadiationThreshold = 150;
    o.sunshineDayThreshold = 60;
    o.windyDayThreshold = 40;
    o.customSolar = {1, 3000000000u, 21, 22, 8.5f, -0.5f, 950};
}

void ExpectSameExport(const ExportEntry& a, const ExportEntry& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.range, b.range);
    EXPECT_EQ(a.remoteFile, b.remoteFile);
    EXPECT_EQ(a.stylesheet, b.stylesheet);
    EXPECT_EQ(a.templateFile, b.templateFile);
    EXPECT_EQ(a.updateInterval, b.updateInterval);
    EXPECT_EQ(a.localDirectory, b.localDirectory);
    EXPECT_EQ(a.remoteDirectory, b.remoteDirectory);
    EXPECT_EQ(a.probesToExport, b.probesToExport);
}

void ExpectSameAccount(const NetworkAccount& a, const NetworkAccount& b) {
    EXPECT_EQ(a.username, b.username);
    EXPECT_EQ(a.password, b.password);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.caFile, b.caFile);
}

void ExpectSameSettings(const CNBOptions& a, const CNBOptions& b) {
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.newVersionAddress, b.newVersionAddress);
    EXPECT_EQ(a.passwordKey, b.passwordKey);
    EXPECT_EQ(a.multipleInstances, b.multipleInstances);
    EXPECT_EQ(a.minimize, b.minimize);
    EXPECT_EQ(a.autoUpdateTime, b.autoUpdateTime);
    EXPECT_EQ(a.msnDisplay, b.msnDisplay);
    EXPECT_EQ(a.confirm, b.confirm);
    EXPECT_EQ(a.stylesheet, b.stylesheet);
    EXPECT_EQ(a.stylesheetEditor, b.stylesheetEditor);
    EXPECT_EQ(a.units, b.units);
    EXPECT_EQ(a.useConventionForWC, b.useConventionForWC);
    EXPECT_EQ(a.useConventionForHI, b.useConventionForHI);
    EXPECT_EQ(a.dateLanguage, b.dateLanguage);
    EXPECT_EQ(a.defaultNotifier, b.defaultNotifier);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(a.plugins[s].plugin, b.plugins[s].plugin) << s;
        EXPECT_EQ(a.plugins[s].sourceList, b.plugins[s].sourceList) << s;
    }
    EXPECT_EQ(a.longitude, b.longitude);
    EXPECT_EQ(a.latitude, b.latitude);
    EXPECT_EQ(a.altitude, b.altitude);
    EXPECT_EQ(a.country, b.country);
    EXPECT_EQ(a.station, b.station);
    EXPECT_EQ(a.timezone, b.timezone);
    EXPECT_EQ(a.deviceType, b.deviceType);
    EXPECT_EQ(a.multiSampleType, b.multiSampleType);
    EXPECT_EQ(a.maxPoints, b.maxPoints);
    EXPECT_EQ(a.dxWidth, b.dxWidth);
    EXPECT_EQ(a.dxHeight, b.dxHeight);
    EXPECT_EQ(a.interpolation, b.interpolation);
    EXPECT_EQ(a.ftpLogin, b.ftpLogin);
    EXPECT_EQ(a.ftpPassword, b.ftpPassword);
    EXPECT_EQ(a.ftpServer, b.ftpServer);
    EXPECT_EQ(a.forceRestartOnError, b.forceRestartOnError);
    EXPECT_EQ(a.dynamicConnection, b.dynamicConnection);
    EXPECT_EQ(a.activeMode, b.activeMode);
    EXPECT_EQ(a.ftpPort, b.ftpPort);
    EXPECT_EQ(a.exportsAtStartup, b.exportsAtStartup);
    EXPECT_EQ(a.realTimeAtStartup, b.realTimeAtStartup);
    ASSERT_EQ(a.exports.size(), b.exports.size());
    for (size_t i = 0; i < a.exports.size(); ++i)
        ExpectSameExport(a.exports[i], b.exports[i]);
    ExpectSameExport(a.realTime, b.realTime);
    EXPECT_EQ(a.httpAtStartup, b.httpAtStartup);
    EXPECT_EQ(a.httpPort, b.httpPort);
    EXPECT_EQ(a.httpAddress, b.httpAddress);
    ExpectSameAccount(a.awekas, b.awekas);
    EXPECT_EQ(a.awekasLanguage, b.awekasLanguage);
    EXPECT_EQ(a.awekasDigest, b.awekasDigest);
    ExpectSameAccount(a.wunderground, b.wunderground);
    ExpectSameAccount(a.pwsWeather, b.pwsWeather);
    ExpectSameAccount(a.previMeteo, b.previMeteo);
    EXPECT_EQ(a.asmerFtp, b.asmerFtp);
    EXPECT_EQ(a.asmerActive, b.asmerActive);
    ExpectSameAccount(a.asmer, b.asmer);
    EXPECT_EQ(a.asmerDirectory, b.asmerDirectory);
    ExpectSameAccount(a.windy, b.windy);
    ExpectSameAccount(a.mqtt, b.mqtt);
    EXPECT_EQ(a.mqttTopic, b.mqttTopic);
    EXPECT_EQ(a.mqttRetain, b.mqttRetain);
    for (int c = 0; c < kWeatherCodes; ++c) {
        EXPECT_EQ(a.conditionComments[c], b.conditionComments[c]);
        EXPECT_EQ(a.conditionPictures[c], b.conditionPictures[c]);
    }
    EXPECT_EQ(a.sunnyLowPressure, b.sunnyLowPressure);
    EXPECT_EQ(a.heavyCloudyHighPressure, b.heavyCloudyHighPressure);
    EXPECT_EQ(a.heavyCloudyLowPressure, b.heavyCloudyLowPressure);
    EXPECT_EQ(a.heavyRainHighPressure, b.heavyRainHighPressure);
    EXPECT_EQ(a.delta, b.delta);
    EXPECT_EQ(a.validityTime, b.validityTime);
    for (int p = 0; p < kProbeCount; ++p) {
        EXPECT_EQ(a.calibration[p].on, b.calibration[p].on) << p;
        EXPECT_EQ(a.calibration[p].factor, b.calibration[p].factor) << p;
        EXPECT_EQ(a.calibration[p].offset, b.calibration[p].offset) << p;
        EXPECT_EQ(a.calibration[p].minimum, b.calibration[p].minimum) << p;
        EXPECT_EQ(a.calibration[p].maximum, b.calibration[p].maximum) << p;
        EXPECT_EQ(a.calibration[p].replacement, b.calibration[p].replacement) << p;
    }
    EXPECT_EQ(a.probeFiltering, b.probeFiltering);
    EXPECT_EQ(a.statsAutoUpdate, b.statsAutoUpdate);
    EXPECT_EQ(a.statsUpdateInterval, b.statsUpdateInterval);
    EXPECT_EQ(a.statsGenerateXML, b.statsGenerateXML);
    EXPECT_EQ(a.statsGenerateNOAA, b.statsGenerateNOAA);
    EXPECT_EQ(a.solarRadiationThreshold, b.solarRadiationThreshold);
    EXPECT_EQ(a.sunshineDayThreshold, b.sunshineDayThreshold);
    EXPECT_EQ(a.windyDayThreshold, b.windyDayThreshold);
    EXPECT_EQ(a.customSolar.on, b.customSolar.on);
    EXPECT_EQ(a.customSolar.startTime, b.customSolar.startTime);
    EXPECT_EQ(a.customSolar.referenceProbe, b.customSolar.referenceProbe);
    EXPECT_EQ(a.customSolar.measuringProbe, b.customSolar.measuringProbe);
    EXPECT_EQ(a.customSolar.differenceAtFull, b.customSolar.differenceAtFull);
    EXPECT_EQ(a.customSolar.differenceAtZero, b.customSolar.differenceAtZero);
    EXPECT_EQ(a.customSolar.fullRadiation, b.customSolar.fullRadiation);
}

TEST(SettingsWrite, EveryKeyComesBackAsItWasWritten) {
    SettingsHome home;
    CNBOptions written(home.folders);
    SetEveryField(written, home.folders);
    ASSERT_TRUE(written.WriteSettings(true));
    EXPECT_EQ(written.awekasDigest, "5ebe2294ecd0e0f08eab7690d2a6ee69");

    CNBOptions read(home.folders);
    read.ReadSettings();
    read.newVersionAdvisory = written.newVersionAdvisory;  // the check ran (and failed)
    ExpectSameSettings(written, read);

    // The scrambled passwords use the key the file names.
    const std::string text = home.Text();
    EXPECT_NE(text.find("PasswordKey=Other-Key!\r\n"), std::string::npos);
    EXPECT_NE(text.find("[AWEKAS]\r\nUsername=aw\r\nPassword=eaFnkC3s\r\n"), std::string::npos);
    EXPECT_NE(text.find("NewVersionAddress=http://127.0.0.1:9/LastRevision.txt\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("ValidityTime=-16\r\n"), std::string::npos);
    EXPECT_NE(text.find("[HTTP]\r\nAtStartup=1\r\nPort=8088\r\nAddress=127.0.0.1\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("StartDate=-1294967296\r\n"), std::string::npos);

    // Back to the built-in key: the key leaves the file, the passwords follow.
    read.passwordKey = CNBOptions::DefaultPasswordKey();
    read.newVersionAddress.clear();
    read.httpAddress.clear();
    ASSERT_TRUE(read.WriteSettings(false));
    EXPECT_EQ(home.Text().find("PasswordKey"), std::string::npos);
    EXPECT_EQ(home.Text().find("Address=127"), std::string::npos);
    EXPECT_EQ(home.Text().find("NewVersionAddress"), std::string::npos);
    CNBOptions third(home.folders);
    third.ReadSettings();
    EXPECT_EQ(third.awekas.password, "secret");
    EXPECT_EQ(third.ftpPassword, "p=a;s s");
}

// Sections, and keys within them, in the order the writer owes; the
// calibration sections are checked apart.
TEST(SettingsWrite, AFreshFileHoldsEveryKeyInOrderWithItsDefault) {
    SettingsHome home;
    CNBOptions o(home.folders);
    o.exports.resize(1);
    ASSERT_TRUE(o.WriteSettings(true));

    std::vector<std::string> order;
    std::map<std::string, std::string> values;  // "SECTION/Key" -> value
    std::string section;
    for (const std::string& line : LinesOf(home.Text())) {
        if (!line.empty() && line.front() == '[') {
            section = line.substr(1, line.size() - 2);
            if (section.rfind("CALIBRATION_", 0) == 0) {
                if (section != "CALIBRATION_0")
                    continue;
                section = "CALIBRATION_0";
            }
            order.push_back("[" + section + "]");
            continue;
        }
        if (section.rfind("CALIBRATION_", 0) == 0 && section != "CALIBRATION_0")
            continue;
        const size_t equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        order.push_back(line.substr(0, equals));
        values[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
    }
    const std::vector<std::string> expected = {
        "[VERSION]",
        "Version",
        "[GENERAL]",
        "MultipleInstances",
        "Minimize",
        "AutoUpdateTime",
        "MsnDisplay",
        "Confirm",
        "Stylesheet",
        "StylesheetEditor",
        "Units",
        "UseConventionForWC",
        "UseConventionForHI",
        "DateLanguage",
        "DefaultNotifier",
        "[PLUGIN_1]",
        "Plugin",
        "[PLUGIN_2]",
        "Plugin",
        "[PLUGIN_3]",
        "Plugin",
        "[LOCATION]",
        "Longitude",
        "Latitude",
        "Altitude",
        "Timezone",
        "Country",
        "Station",
        "[DIRECTX]",
        "DeviceType",
        "MultiSampleType",
        "MaxPoints",
        "DXWidth",
        "DXHeight",
        "Interpolation",
        "[STATISTICS]",
        "StatsAutoUpdate",
        "StatsUpdateInterval",
        "StatsGenerateXML",
        "StatsGenerateNOAA",
        "SolarRadiationThreshold",
        "SunshineDayThreshold",
        "WindyDayThreshold",
        "[FTP]",
        "Login",
        "Password",
        "Server",
        "ForceRestartOnError",
        "DynamicConnection",
        "ActiveMode",
        "Port",
        "ExportsAtStartup",
        "RealTimeAtStartup",
        "[FTP_EXPORT_1]",
        "Type",
        "Format",
        "UpdateInterval",
        "Range",
        "RemoteFile",
        "Stylesheet",
        "Template",
        "LocalDirectory",
        "RemoteDirectory",
        "ProbesToExport",
        "[FTP_REALTIME_EXPORT]",
        "Type",
        "Format",
        "UpdateInterval",
        "Range",
        "RemoteFile",
        "Template",
        "[HTTP]",
        "AtStartup",
        "Port",
        "[AWEKAS]",
        "Username",
        "Password",
        "Enabled",
        "Language",
        "[WUNDERGROUND]",
        "Username",
        "Password",
        "Enabled",
        "[PWSWEATHER]",
        "Username",
        "Password",
        "Enabled",
        "[PREVIMETEO]",
        "Username",
        "Password",
        "Enabled",
        "[ASMER]",
        "FTP",
        "Active",
        "Username",
        "Password",
        "Directory",
        "Enabled",
        "[FORECAST]",
        "sunny_comment",
        "partly_cloudy_comment",
        "cloudy_comment",
        "heavy_cloudy_comment",
        "light_rain_comment",
        "heavy_rain_comment",
        "fog_comment",
        "snow_comment",
        "sleet_comment",
        "thunderstrom_comment",
        "clear_night_comment",
        "partly_cloudy_night_comment",
        "cloudy_night_comment",
        "unknown_comment",
        "SunnyLowPressure",
        "HeavyCloudyHighPressure",
        "HeavyCloudyLowPressure",
        "HeavyRainHighPressure",
        "Delta",
        "[WEATHER_CONDITIONS]",
        "ValidityTime",
        "[CALIBRATION_0]",
        "Used",
        "Slope",
        "Intercept",
        "Low",
        "Hi",
        "[CALIBRATION]",
        "ProbeFiltering",
        "[CUSTOM_SOLAR_RADIATION]",
        "Used",
        "StartDate",
        "WhiteProbe",
        "BlackProbe",
        "DeltaTempMax",
        "DeltaTempMin",
        "RadiationMax",
    };
    EXPECT_EQ(order, expected);

    const std::map<std::string, std::string> some = {
        {"VERSION/Version", "3.0.35"},
        {"GENERAL/Stylesheet", home.folders.stylesheets + "tab-full-graph.xml"},
        {"GENERAL/Confirm", "1"},
        {"PLUGIN_1/Plugin", "WlkReader.so"},
        {"PLUGIN_2/Plugin", ""},
        {"LOCATION/Longitude", "0.000000"},
        {"FTP/Password", ""},
        {"FTP/Port", "21"},
        {"FTP_EXPORT_1/Range", "60"},
        {"FTP_EXPORT_1/UpdateInterval", "30"},
        {"FTP_REALTIME_EXPORT/RemoteFile", "data.txt"},
        {"FTP_REALTIME_EXPORT/Template", home.folders.templates + "realtime-default.txt"},
        {"AWEKAS/Language", "en"},
        {"FORECAST/sunny_comment", CNBOptions::DefaultComment(0)},
        {"FORECAST/SunnyLowPressure", "1026.000000"},
        {"FORECAST/HeavyRainHighPressure", "973.000000"},
        {"FORECAST/Delta", "12"},
        {"WEATHER_CONDITIONS/ValidityTime", "10800"},
        {"CALIBRATION_0/Slope", "1.000000"},
        {"CALIBRATION_0/Low", "950.000000"},
        {"CALIBRATION_0/Hi", "1050.000000"},
        {"CUSTOM_SOLAR_RADIATION/DeltaTempMax", "10.000000"},
        {"CUSTOM_SOLAR_RADIATION/RadiationMax", "1000.000000"},
    };
    for (const auto& [key, value] : some)
        EXPECT_EQ(values[key], value) << key;
    for (int p = 0; p < kProbeCount; ++p) {
        EXPECT_NE(home.Text().find("[CALIBRATION_" + std::to_string(p) + "]\r\nUsed=0\r\n"),
                  std::string::npos)
            << p;
    }
}

TEST(SettingsWrite, FloatsUseAPointWhateverTheLocale) {
    const char* comma = nullptr;
    for (const char* name :
         {"fr_FR.ISO-8859-1", "fr_FR.UTF-8", "de_DE.UTF-8", "nb_NO.ISO-8859-1"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            comma = name;
            break;
        }
    }
    if (comma == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    SettingsHome home;
    CNBOptions o(home.folders);
    o.longitude = 2.35f;
    o.sunnyLowPressure = 1026.5f;
    const bool written = o.WriteSettings(true);
    CNBOptions back(home.folders);
    back.ReadSettings();
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(written) << comma;
    EXPECT_NE(home.Text().find("Longitude=2.350000\r\n"), std::string::npos) << comma;
    EXPECT_NE(home.Text().find("SunnyLowPressure=1026.500000\r\n"), std::string::npos) << comma;
    EXPECT_FLOAT_EQ(back.longitude, 2.35f);
    EXPECT_FLOAT_EQ(back.sunnyLowPressure, 1026.5f);
}

TEST(SettingsWrite, DeleteFirstStartsEmptyOtherwiseForeignKeysStay) {
    SettingsHome home;
    const std::string foreign =
        "[VERSION]\nVersion=3.0.35\nNewVersionAdvisory=2\n[POSITION]\nTop=10\n"
        "[TAB_0]\nTitle=Main\n[OWN]\nKey=kept\n"
        "[PLUGIN_1]\nPlugin=A.so\nSource00=/1\nSource01=/2\nSource02=/3\nSource05=/stray\n"
        "[FTP_EXPORT_1]\nType=1\n[FTP_EXPORT_2]\nType=2\n[ftp_export_3]\nType=3\n"
        "[FTP_EXPORT_5]\nType=5\n[FTP_EXPORT_X]\nType=9\n";
    home.Write(foreign);
    CNBOptions o(home.folders);
    o.ReadSettings();
    ASSERT_EQ(o.exports.size(), 3u);
    EXPECT_EQ(o.newVersionAdvisory, 0);

    // The options dialog removes an export and a source, then confirms.
    o.exports.pop_back();
    o.plugins[0].sourceList = "/1;";
    ASSERT_TRUE(o.WriteSettings(false));
    std::string text = home.Text();
    for (const char* kept : {"[POSITION]\r\nTop=10\r\n", "[TAB_0]\r\n", "[OWN]\r\nKey=kept\r\n",
                             "NewVersionAdvisory=0\r\n", "[FTP_EXPORT_X]\r\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    for (const char* removed : {"[ftp_export_3]", "[FTP_EXPORT_5]", "Source01", "Source05"})
        EXPECT_EQ(text.find(removed), std::string::npos) << removed;
    CNBOptions again(home.folders);
    again.ReadSettings();
    EXPECT_EQ(again.exports.size(), 2u);
    EXPECT_EQ(again.plugins[0].sourceList, "/1;");

    ASSERT_TRUE(again.WriteSettings(true));
    text = home.Text();
    for (const char* gone :
         {"[POSITION]", "[TAB_0]", "[OWN]", "NewVersionAdvisory", "FTP_EXPORT_X"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    EXPECT_EQ(text.rfind("[VERSION]\r\nVersion=3.0.35\r\n[GENERAL]\r\n", 0), 0u);
}

TEST(SettingsWrite, ANewFileIsPrivateAndAnExistingFileKeepsItsMode) {
    SettingsHome home;
    CNBOptions o(home.folders);
    ASSERT_TRUE(o.WriteSettings(true));
    struct stat info {};
    ASSERT_EQ(stat(home.config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ASSERT_EQ(chmod(home.config.c_str(), 0640), 0);
    ASSERT_TRUE(o.WriteSettings(true));
    ASSERT_EQ(stat(home.config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(SettingsWrite, AFailedWriteLeavesTheOldFileAndSaysSo) {
    SettingsHome home;
    const std::string old = "[VERSION]\nVersion=3.0.35\n[GENERAL]\nConfirm=0\n";
    home.Write(old);
    ASSERT_EQ(chmod(home.config.c_str(), 0644), 0);
    ASSERT_EQ(chmod(home.dir.Path().c_str(), 0555), 0);
    CNBOptions o(home.folders);
    o.confirm = 1;
    EXPECT_EQ(RunUnprivileged([&] { return o.WriteSettings(false); }), Outcome::kFalse);
    EXPECT_EQ(RunUnprivileged([&] { return o.WriteSettings(true); }), Outcome::kFalse);
    chmod(home.dir.Path().c_str(), 0700);
    EXPECT_EQ(home.Text(), old);

    // A file that is there but cannot be read is not replaced by a write
    // that would keep its keys.
    ASSERT_EQ(chmod(home.config.c_str(), 0), 0);
    ASSERT_EQ(chmod(home.dir.Path().c_str(), 0777), 0);
    EXPECT_EQ(RunUnprivileged([&] { return o.WriteSettings(false); }), Outcome::kFalse);
    ASSERT_EQ(chmod(home.config.c_str(), 0600), 0);
    EXPECT_EQ(home.Text(), old);
}

}  // namespace
