#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "NBOptions.h"
#include "SettingsHome.h"

namespace {

// A file as the current program leaves it, every key away from its default.
// Passwords are scrambled with the key the file names (expected texts
// computed apart from this code).
const char* const kThirdGeneration = R"([VERSION]
Version=3.0.35
NewVersionAdvisory=0
[GENERAL]
MultipleInstances=1
Minimize=1
AutoUpdateTime=45
AutoUpdate=1
MsnDisplay=1
Confirm=0
Stylesheet=my-sheet.xml
StylesheetEditor=/usr/bin/gedit
Units=74257
UseConventionForWC=0
UseConventionForHI=0
DateLanguage=French
DefaultNotifier=/opt/notifier.xml
PasswordKey=Other-Key!
[PLUGIN_1]
Plugin=WlkReader.so
Source00=/data/a
Source01=/data/b
[PLUGIN_2]
Plugin=Other.so
Source00=/x
[PLUGIN_3]
Plugin=
[LOCATION]
Longitude=2.350000
Latitude=48.856602
Altitude=35.500000
Timezone=-5
Country=France
Station=Paris Centre
[DIRECTX]
DeviceType=3
MultiSampleType=4
MaxPoints=800
DXWidth=1024
DXHeight=768
Interpolation=2
[STATISTICS]
StatsAutoUpdate=0
StatsUpdateInterval=5
StatsGenerateXML=0
StatsGenerateNOAA=0
SolarRadiationThreshold=120
SunshineDayThreshold=80
WindyDayThreshold=30
[FTP]
Login=user
Password=bLB0zzj5CSU=
Server=ftp.example.org
ForceRestartOnError=1
DynamicConnection=1
ActiveMode=1
Port=2121
ExportsAtStartup=1
RealTimeAtStartup=1
[FTP_EXPORT_1]
Type=1
Format=2
UpdateInterval=15
Range=805306368
RemoteFile=graph.png
Stylesheet=gauges.xml
Template=
LocalDirectory=
RemoteDirectory=/www
ProbesToExport=
[FTP_EXPORT_2]
Type=2
Format=0
UpdateInterval=60
Range=-2147483648
RemoteFile=page.htm
Stylesheet=/abs/s.xml
Template=page.htm
LocalDirectory=/home/me/site
RemoteDirectory=
ProbesToExport=outdoor_temperature;wind_speed
[FTP_REALTIME_EXPORT]
Type=1
Format=1
UpdateInterval=10
Range=30
RemoteFile=rt.txt
Template=rt.txt
[HTTP]
AtStartup=1
Port=8080
[AWEKAS]
Username=aw
Password=eaFnkC3s
Enabled=1
Language=de
[WUNDERGROUND]
Username=IPARIS12
Password=fbEpkinrCQ==
Enabled=1
Host=127.0.0.1:8443
CAFile=/etc/nimbulo/test-ca.pem
[PWSWEATHER]
Username=pws
Password=erN3zzj5CSU=
Enabled=1
[PREVIMETEO]
Username=pm
Password=eqkpkinrCQ==
Enabled=0
[ASMER]
FTP=ftp.asmer.org
Active=1
Username=as
Password=a7dphzq1Cjf0Fg==
Directory=/up
Enabled=1
[FORECAST]
sunny_comment=comment 0
partly_cloudy_comment=comment 1
cloudy_comment=comment 2
heavy_cloudy_comment=comment 3
light_rain_comment=comment 4
heavy_rain_comment=comment 5
fog_comment=comment 6
snow_comment=comment 7
sleet_comment=comment 8
thunderstrom_comment=comment 9
clear_night_comment=comment 10
partly_cloudy_night_comment=comment 11
cloudy_night_comment=comment 12
unknown_comment=comment 13
SunnyLowPressure=1030.500000
HeavyCloudyHighPressure=1015.000000
HeavyCloudyLowPressure=995.000000
HeavyRainHighPressure=970.250000
Delta=24
[WEATHER_CONDITIONS]
ValidityTime=7200
[CALIBRATION_5]
Used=1
Slope=1.800000
Intercept=32.000000
Low=-40.000000
Hi=50.000000
[CALIBRATION_9]
Used=1
Slope=
Intercept=
Hi=200.000000
[CALIBRATION]
ProbeFiltering=0
[CUSTOM_SOLAR_RADIATION]
Used=1
StartDate=1262304000
WhiteProbe=19
BlackProbe=20
DeltaTempMax=12.500000
DeltaTempMin=0.500000
RadiationMax=1100.000000
)";

TEST(SettingsRead, ThirdGenerationFileFillsEveryFieldAndIsNotRewritten) {
    SettingsHome home;
    const std::string text = Crlf(kThirdGeneration);
    home.Write(text);
    CNBOptions o(home.folders);
    EXPECT_EQ(o.ReadSettings(), 1);
    const std::string& sheets = home.folders.stylesheets;
    const std::string& templates = home.folders.templates;

    EXPECT_EQ(o.version, "3.0.35");
    EXPECT_EQ(o.newVersionAdvisory, 0);  // no revision address: no newer version
    EXPECT_EQ(o.passwordKey, "Other-Key!");
    EXPECT_EQ(o.multipleInstances, 1);
    EXPECT_EQ(o.minimize, 1);
    EXPECT_EQ(o.autoUpdateTime, 45);
    EXPECT_EQ(o.autoUpdate, 1);
    EXPECT_EQ(o.msnDisplay, 1);
    EXPECT_EQ(o.confirm, 0);
    EXPECT_EQ(o.stylesheet, sheets + "my-sheet.xml");
    EXPECT_EQ(o.stylesheetEditor, "/usr/bin/gedit");
    EXPECT_EQ(o.units, 1 | 16 | 512 | 8192 | 0x10000);
    EXPECT_EQ(o.useConventionForWC, 0);
    EXPECT_EQ(o.useConventionForHI, 0);
    EXPECT_EQ(o.dateLanguage, "French");
    EXPECT_EQ(o.defaultNotifier, "/opt/notifier.xml");

    EXPECT_EQ(o.plugins[0].plugin, "WlkReader.so");
    EXPECT_EQ(o.plugins[0].sourceList, "/data/a;/data/b;");
    EXPECT_EQ(o.plugins[1].plugin, "Other.so");
    EXPECT_EQ(o.plugins[1].sourceList, "/x;");
    EXPECT_EQ(o.plugins[2].plugin, "");
    EXPECT_EQ(o.plugins[2].sourceList, "");

    EXPECT_FLOAT_EQ(o.longitude, 2.35f);
    EXPECT_FLOAT_EQ(o.latitude, 48.856602f);
    EXPECT_FLOAT_EQ(o.altitude, 35.5f);
    EXPECT_EQ(o.timezone, -5);
    EXPECT_EQ(o.country, "France");
    EXPECT_EQ(o.station, "Paris Centre");

    EXPECT_EQ(o.deviceType, 3);
    EXPECT_EQ(o.multiSampleType, 4);
    EXPECT_EQ(o.maxPoints, 800);
    EXPECT_EQ(o.dxWidth, 1024);
    EXPECT_EQ(o.dxHeight, 768);
    EXPECT_EQ(o.interpolation, 2);

    EXPECT_EQ(o.statsAutoUpdate, 0);
    EXPECT_EQ(o.statsUpdateInterval, 5);
    EXPECT_EQ(o.statsGenerateXML, 0);
    EXPECT_EQ(o.statsGenerateNOAA, 0);
    EXPECT_EQ(o.solarRadiationThreshold, 120);
    EXPECT_EQ(o.sunshineDayThreshold, 80);
    EXPECT_EQ(o.windyDayThreshold, 30);

    EXPECT_EQ(o.ftpLogin, "user");
    EXPECT_EQ(o.ftpPassword, "ftp-pass");
    EXPECT_EQ(o.ftpServer, "ftp.example.org");
    EXPECT_EQ(o.forceRestartOnError, 1);
    EXPECT_EQ(o.dynamicConnection, 1);
    EXPECT_EQ(o.activeMode, 1);
    EXPECT_EQ(o.ftpPort, 2121);
    EXPECT_EQ(o.exportsAtStartup, 1);
    EXPECT_EQ(o.realTimeAtStartup, 1);

    ASSERT_EQ(o.exports.size(), 2u);
    const ExportEntry& e1 = o.exports[0];
    EXPECT_EQ(e1.type, 1);
    EXPECT_EQ(e1.format, 2);
    EXPECT_EQ(e1.updateInterval, 15);
    EXPECT_EQ(e1.range, 0x30000000);
    EXPECT_EQ(e1.remoteFile, "graph.png");
    EXPECT_EQ(e1.stylesheet, sheets + "gauges.xml");
    EXPECT_EQ(e1.templateFile, "");  // an empty name is not completed
    EXPECT_EQ(e1.localDirectory, "");
    EXPECT_EQ(e1.remoteDirectory, "/www");
    EXPECT_EQ(e1.probesToExport, "");
    EXPECT_EQ(e1.lastRun, 0u);
    const ExportEntry& e2 = o.exports[1];
    EXPECT_EQ(e2.type, 2);
    EXPECT_EQ(e2.range, INT32_MIN);
    EXPECT_EQ(e2.stylesheet, "/abs/s.xml");
    EXPECT_EQ(e2.templateFile, templates + "page.htm");
    EXPECT_EQ(e2.localDirectory, "/home/me/site");
    EXPECT_EQ(e2.probesToExport, "outdoor_temperature;wind_speed");

    EXPECT_EQ(o.realTime.type, 1);
    EXPECT_EQ(o.realTime.format, 1);
    EXPECT_EQ(o.realTime.updateInterval, 10);
    EXPECT_EQ(o.realTime.range, 30);
    EXPECT_EQ(o.realTime.remoteFile, "rt.txt");
    EXPECT_EQ(o.realTime.templateFile, templates + "rt.txt");

    EXPECT_EQ(o.httpAtStartup, 1);
    EXPECT_EQ(o.httpPort, 8080);

    EXPECT_EQ(o.awekas.username, "aw");
    EXPECT_EQ(o.awekas.password, "secret");
    EXPECT_EQ(o.awekas.enabled, 1);
    EXPECT_EQ(o.awekasLanguage, "de");
    EXPECT_EQ(o.awekasDigest, "5ebe2294ecd0e0f08eab7690d2a6ee69");
    EXPECT_EQ(o.wunderground.username, "IPARIS12");
    EXPECT_EQ(o.wunderground.password, "wu-pass");
    EXPECT_EQ(o.wunderground.enabled, 1);
    EXPECT_EQ(o.wunderground.host, "127.0.0.1:8443");
    EXPECT_EQ(o.wunderground.caFile, "/etc/nimbulo/test-ca.pem");
    EXPECT_EQ(o.awekas.host, kAwekasHost);
    EXPECT_EQ(o.awekas.caFile, "");
    EXPECT_EQ(o.pwsWeather.username, "pws");
    EXPECT_EQ(o.pwsWeather.password, "pws-pass");
    EXPECT_EQ(o.pwsWeather.enabled, 1);
    EXPECT_EQ(o.previMeteo.username, "pm");
    EXPECT_EQ(o.previMeteo.password, "pm-pass");
    EXPECT_EQ(o.previMeteo.enabled, 0);
    EXPECT_EQ(o.asmerFtp, "ftp.asmer.org");
    EXPECT_EQ(o.asmerActive, 1);
    EXPECT_EQ(o.asmer.username, "as");
    EXPECT_EQ(o.asmer.password, "asmer-pass");
    EXPECT_EQ(o.asmerDirectory, "/up");
    EXPECT_EQ(o.asmer.enabled, 1);

    for (int c = 0; c < kWeatherCodes; ++c)
        EXPECT_EQ(o.conditionComments[c], "comment " + std::to_string(c));
    EXPECT_EQ(o.conditionPictures[9], home.folders.app + "Forecast/thunderstorm.png");
    EXPECT_FLOAT_EQ(o.sunnyLowPressure, 1030.5f);
    EXPECT_FLOAT_EQ(o.heavyCloudyHighPressure, 1015);
    EXPECT_FLOAT_EQ(o.heavyCloudyLowPressure, 995);
    EXPECT_FLOAT_EQ(o.heavyRainHighPressure, 970.25f);
    EXPECT_EQ(o.delta, 24);
    EXPECT_EQ(o.validityTime, 7200u);

    const ProbeCalibration& t = o.calibration[5];
    EXPECT_EQ(t.on, 1);
    EXPECT_FLOAT_EQ(t.factor, 1.8f);
    EXPECT_FLOAT_EQ(t.offset, 32);
    EXPECT_FLOAT_EQ(t.minimum, -40);
    EXPECT_FLOAT_EQ(t.maximum, 50);
    // Absent and empty keys keep the probe's defaults.
    const ProbeCalibration& wind = o.calibration[9];
    EXPECT_EQ(wind.on, 1);
    EXPECT_FLOAT_EQ(wind.factor, 1);
    EXPECT_FLOAT_EQ(wind.offset, 0);
    EXPECT_FLOAT_EQ(wind.minimum, 0);
    EXPECT_FLOAT_EQ(wind.maximum, 200);
    EXPECT_FLOAT_EQ(wind.replacement, 0);
    EXPECT_EQ(o.probeFiltering, 0);

    EXPECT_EQ(o.customSolar.on, 1);
    EXPECT_EQ(o.customSolar.startTime, 1262304000u);
    EXPECT_EQ(o.customSolar.referenceProbe, 19);
    EXPECT_EQ(o.customSolar.measuringProbe, 20);
    EXPECT_FLOAT_EQ(o.customSolar.differenceAtFull, 12.5f);
    EXPECT_FLOAT_EQ(o.customSolar.differenceAtZero, 0.5f);
    EXPECT_FLOAT_EQ(o.customSolar.fullRadiation, 1100);

    // Nothing migrated: only the advisory is set (1, then 0 again) in place.
    EXPECT_EQ(home.Text(), text);
}

TEST(SettingsRead, FirstGenerationFileIsReadFromItsOwnSectionsAndMigrated) {
    SettingsHome home;
    home.Write(R"([VERSION]
Version=2.0.79
[STARTUP]
MultipleInstances=1
Minimize=1
AutoUpdate=1
[CLOSE]
Confirm=0
[UNITS]
Units=1
[GENERAL]
PasswordKey=Other-Key!
MsnDisplay=1
SourceFile=/data/one.wlk
SourceFile1=/data/two
Stylesheet=old.xml
UseConventionForWC=0
DateLanguage=French
[PLUGIN]
Plugin=Old.dll
Plugin1=Second.dll
[FTP]
Login=u
Password=bLB0zzj5CSU=
DisableErrorMessages=1
ActiveMode=1
Port=2121
[FTP_EXPORT_1]
Type=1
Range=268435456
Stylesheet=sheet.xml
Template=t.htm
ProbesToExport=x
[FTP_REALTIME_EXPORT]
Template=rt.txt
[PWSWEATHER]
Username=pws
[FORECAST]
sunny_comment=Soleil
Delta=6
[STATISTICS]
SolarRadiationThreshold=120
SunshineDayThreshold=80
WindyDayThreshold=30
StatsAutoUpdate=0
[CALIBRATION]
ProbeFiltering=0
[CALIBRATION_1]
Used=1
Slope=1.010000
[CUSTOM_SOLAR_RADIATION]
Used=1
)");
    CNBOptions o(home.folders);
    o.ReadSettings();

    EXPECT_EQ(o.multipleInstances, 1);
    EXPECT_EQ(o.minimize, 1);
    EXPECT_EQ(o.autoUpdateTime, 10);  // the first generation's default
    EXPECT_EQ(o.autoUpdate, 1);
    EXPECT_EQ(o.confirm, 0);
    EXPECT_EQ(o.units, 1);
    EXPECT_EQ(o.msnDisplay, 1);
    EXPECT_EQ(o.stylesheet, "old.xml");  // read as it is
    EXPECT_EQ(o.useConventionForWC, 1);  // not read
    EXPECT_EQ(o.dateLanguage, "English");
    EXPECT_EQ(o.plugins[0].plugin, "Old.dll");
    EXPECT_EQ(o.plugins[0].sourceList, "/data/one.wlk;");
    EXPECT_EQ(o.plugins[1].plugin, "Second.dll");
    EXPECT_EQ(o.plugins[1].sourceList, "/data/two;");
    EXPECT_EQ(o.plugins[2].plugin, "");
    EXPECT_EQ(o.plugins[2].sourceList, "");
    EXPECT_EQ(o.ftpPassword, "ftp-pass");
    EXPECT_EQ(o.forceRestartOnError, 1);
    EXPECT_EQ(o.activeMode, 0);  // not read
    EXPECT_EQ(o.ftpPort, 21);
    ASSERT_EQ(o.exports.size(), 1u);
    EXPECT_EQ(o.exports[0].stylesheet, "sheet.xml");  // not completed
    EXPECT_EQ(o.exports[0].templateFile, "t.htm");
    EXPECT_EQ(o.exports[0].probesToExport, "");
    EXPECT_EQ(o.exports[0].range, 0x30000000);  // 2.0.79 <= 2.0.250: converted
    EXPECT_EQ(o.realTime.templateFile, "rt.txt");
    EXPECT_EQ(o.pwsWeather.username, "");
    EXPECT_EQ(o.conditionComments[0], "Soleil");
    EXPECT_EQ(o.conditionComments[1], CNBOptions::DefaultComment(1));
    EXPECT_EQ(o.delta, 12);
    EXPECT_EQ(o.solarRadiationThreshold, 120);
    EXPECT_EQ(o.sunshineDayThreshold, 80);
    EXPECT_EQ(o.windyDayThreshold, 25);
    EXPECT_EQ(o.statsAutoUpdate, 1);
    EXPECT_EQ(o.probeFiltering, 1);
    EXPECT_EQ(o.calibration[1].on, 1);
    EXPECT_FLOAT_EQ(o.calibration[1].factor, 1.01f);
    EXPECT_EQ(o.customSolar.on, 0);

    // Rewritten in the current layout; the old sections stay until a write
    // that starts from an empty file.
    CNBOptions again(home.folders);
    again.ReadSettings();
    EXPECT_EQ(again.version, "3.0.35");
    EXPECT_EQ(again.plugins[0].plugin, "Old.dll");
    EXPECT_EQ(again.plugins[1].sourceList, "/data/two;");
    EXPECT_EQ(again.forceRestartOnError, 1);
    EXPECT_EQ(again.exports[0].range, 0x30000000);  // not converted a second time
    EXPECT_EQ(again.ftpPassword, "ftp-pass");
    EXPECT_EQ(again.autoUpdateTime, 10);
    const std::string text = home.Text();
    for (const char* line :
         {"Version=3.0.35\r\n", "[PLUGIN_1]\r\nPlugin=Old.dll\r\nSource00=/data/one.wlk\r\n",
          "[STARTUP]\r\n", "[CLOSE]\r\n", "[UNITS]\r\n", "[PLUGIN]\r\n",
          "Password=bLB0zzj5CSU=\r\n", "Range=805306368\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    ASSERT_TRUE(again.WriteSettings(true));
    for (const char* gone : {"[STARTUP]", "[CLOSE]", "[UNITS]", "[PLUGIN]\r\n", "SourceFile"})
        EXPECT_EQ(home.Text().find(gone), std::string::npos) << gone;
}

TEST(SettingsRead, ReadingWithoutWritesLeavesTheFileAsItWas) {
    SettingsHome home;
    const std::string old =
        "[VERSION]\nVersion=2.0.79\n[PLUGIN]\nPlugin=Old.dll\n[FTP_EXPORT_1]\nType=1\n"
        "Range=268435456\n";
    home.Write(old);
    CNBOptions o(home.folders);
    EXPECT_EQ(o.ReadSettings(false), 1);
    EXPECT_EQ(home.Text(), old);
    EXPECT_EQ(o.version, "3.0.35");
    EXPECT_EQ(o.plugins[0].plugin, "Old.dll");
    ASSERT_EQ(o.exports.size(), 1u);
    EXPECT_EQ(o.exports[0].range, 0x30000000);
    EXPECT_EQ(o.newVersionAdvisory, 0);

    SettingsHome empty;
    CNBOptions defaults(empty.folders);
    defaults.ReadSettings(false);
    EXPECT_FALSE(std::filesystem::exists(empty.config));
}

TEST(SettingsRead, SecondGenerationFileIsReadFromItsPluginSectionsAndMigrated) {
    SettingsHome home;
    home.Write(R"([VERSION]
Version=2.0.251
[GENERAL]
Stylesheet=
UseConventionForHI=0
[PLUGIN_BASE]
Plugin=Base.dll
Source00=/a
Source01=
Source02=/c
[PLUGIN_OPTIONAL2]
Plugin=Third.dll
Source00=/t1
Source01=/t2
[FTP]
ActiveMode=1
[FTP_EXPORT_1]
Type=3
Range=268435456
Template=t.htm
ProbesToExport=x
[PWSWEATHER]
Username=pws
[FORECAST]
Delta=6
[CALIBRATION]
ProbeFiltering=0
)");
    CNBOptions o(home.folders);
    o.ReadSettings();
    EXPECT_EQ(o.stylesheet, home.folders.stylesheets + "tab-full-graph.xml");
    EXPECT_EQ(o.useConventionForHI, 0);
    EXPECT_EQ(o.plugins[0].plugin, "Base.dll");
    EXPECT_EQ(o.plugins[0].sourceList, "/a;");  // stops at the empty Source01
    EXPECT_EQ(o.plugins[1].plugin, "");
    EXPECT_EQ(o.plugins[2].plugin, "Third.dll");
    EXPECT_EQ(o.plugins[2].sourceList, "/t1;/t2;");
    EXPECT_EQ(o.activeMode, 1);
    ASSERT_EQ(o.exports.size(), 1u);
    EXPECT_EQ(o.exports[0].range, 0x10000000);  // 2.0.251: kept
    EXPECT_EQ(o.exports[0].templateFile, home.folders.templates + "t.htm");
    EXPECT_EQ(o.exports[0].probesToExport, "x");
    EXPECT_EQ(o.pwsWeather.username, "");  // not read
    EXPECT_EQ(o.delta, 12);                // not read
    EXPECT_EQ(o.probeFiltering, 0);

    const std::string text = home.Text();
    EXPECT_NE(text.find("Version=3.0.35\r\n"), std::string::npos);
    EXPECT_NE(text.find("[PLUGIN_3]\r\nPlugin=Third.dll\r\nSource00=/t1\r\nSource01=/t2\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("[PLUGIN_BASE]"), std::string::npos);
}

// Every old period code, and a value that is none, through a file of the
// last version that had them and of the first that did not.
TEST(SettingsRead, ExportRangesOfFilesUpTo2_0_250AreConverted) {
    const uint32_t table[][2] = {
        {0x00000000, 0x00000000}, {0x40000000, 0x00000000},
        {0x10000000, 0x30000000}, {0x50000000, 0x30000000},
        {0x60000000, 0x30000000}, {0x20000000, 0x70000000},
        {0x70000000, 0x70000000}, {0x30000000, 0x90000000},
        {0x80000000, 0x90000000}, {0x90000000, 0x50000000},
        {0xC0000000, 0x50000000}, {0xA0000000, 0x10000000},
        {0xD0000000, 0x10000000}, {0xB0000000, 0x20000000},
        {0xE0000000, 0x20000000}, {60, 60},
        {0xF0000000, 0xF0000000},
    };
    for (const char* version : {"2.0.250", "2.0.251"}) {
        SettingsHome home;
        std::string text = std::string("[VERSION]\nVersion=") + version + "\n";
        int n = 0;
        for (const auto& row : table) {
            text += "[FTP_EXPORT_" + std::to_string(++n) +
                    "]\nType=1\nRange=" + std::to_string(static_cast<int32_t>(row[0])) + "\n";
        }
        home.Write(text);
        CNBOptions o(home.folders);
        o.ReadSettings();
        ASSERT_EQ(o.exports.size(), std::size(table));
        const bool converted = std::string(version) == "2.0.250";
        for (size_t i = 0; i < std::size(table); ++i) {
            EXPECT_EQ(static_cast<uint32_t>(o.exports[i].range), table[i][converted ? 1 : 0])
                << version << " row " << i;
        }
        CNBOptions again(home.folders);
        again.ReadSettings();
        for (size_t i = 0; i < std::size(table); ++i)
            EXPECT_EQ(again.exports[i].range, o.exports[i].range) << version << " row " << i;
    }
}

TEST(SettingsRead, VersionNumbers) {
    struct Case {
        const char* text;
        int number;
    };
    for (const Case& c : {Case{"3.0.35", 3000035}, Case{"2.0.79", 2000079}, Case{"2.0.80", 2000080},
                          Case{"2.0.250a", 2000250}, Case{"3.1b", 3001000}, Case{"3", 3000000},
                          Case{"2.b0.100", 2000100}, Case{"garbage", 0}, Case{"", 0}}) {
        EXPECT_EQ(CNBOptions::VersionNumber(c.text), c.number) << c.text;
    }
}

TEST(SettingsRead, VersionWithTwoNumbersIsTheCurrentGeneration) {
    SettingsHome home;
    const std::string text =
        Crlf("[VERSION]\nVersion=3.1b\nNewVersionAdvisory=0\n[PLUGIN_1]\nPlugin=A.so\n");
    home.Write(text);
    CNBOptions o(home.folders);
    o.ReadSettings();
    EXPECT_EQ(o.version, "3.1b");
    EXPECT_EQ(o.plugins[0].plugin, "A.so");
    EXPECT_EQ(home.Text(), text);  // no migration
}

TEST(SettingsRead, MissingFileGivesEveryDefault) {
    SettingsHome home;
    CNBOptions o(home.folders);
    o.ReadSettings();
    EXPECT_EQ(o.version, "3.0.35");
    EXPECT_EQ(o.stylesheet, home.folders.stylesheets + "tab-full-graph.xml");
    EXPECT_EQ(o.defaultNotifier, home.folders.stylesheets + "Notifier.xml");
    EXPECT_EQ(o.plugins[0].plugin, "WlkReader.so") << "the plugin that ships";
    EXPECT_EQ(o.autoUpdateTime, 30);
    EXPECT_EQ(o.confirm, 1);
    EXPECT_EQ(o.useConventionForWC, 1);
    EXPECT_EQ(o.dateLanguage, "English");
    EXPECT_EQ(o.deviceType, 1);
    EXPECT_EQ(o.maxPoints, 500);
    EXPECT_EQ(o.dxWidth, 900);
    EXPECT_EQ(o.dxHeight, 800);
    EXPECT_EQ(o.ftpPort, 21);
    EXPECT_EQ(o.httpPort, 80);
    EXPECT_EQ(o.realTime.remoteFile, "data.txt");
    EXPECT_EQ(o.realTime.templateFile, home.folders.templates + "realtime-default.txt");
    EXPECT_EQ(o.realTime.updateInterval, 30);
    EXPECT_EQ(o.realTime.range, 60);
    EXPECT_EQ(o.awekasLanguage, "en");
    EXPECT_EQ(o.awekasDigest, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(o.delta, 12);
    EXPECT_EQ(o.validityTime, 10800u);
    EXPECT_EQ(o.probeFiltering, 1);
    EXPECT_EQ(o.statsUpdateInterval, 1);
    EXPECT_EQ(o.solarRadiationThreshold, 100);
    EXPECT_EQ(o.sunshineDayThreshold, 75);
    EXPECT_EQ(o.windyDayThreshold, 25);
    EXPECT_TRUE(o.exports.empty());
    for (int c = 0; c < kWeatherCodes; ++c)
        EXPECT_EQ(o.conditionComments[c], CNBOptions::DefaultComment(c));
    // Only the advisory's own key is written, into a file only its owner reads.
    EXPECT_EQ(home.Text(), "[VERSION]\r\nNewVersionAdvisory=0\r\n");
    struct stat info {};
    ASSERT_EQ(stat(home.config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The calibration defaults of every probe, as the file's documentation
// lists them: {first probe, last probe, low, high, replacement}.
TEST(SettingsRead, CalibrationBlockHoldsEveryProbesDefaultsAndTheFileValues) {
    const float nv = kNoValue;
    struct Range {
        int first, last;
        float low, high, replacement;
    };
    const Range ranges[] = {
        {0, 1, 950, 1050, nv}, {2, 2, 0, 100000, nv},  {3, 3, 0, 100, 0},     {4, 5, -60, 60, nv},
        {6, 7, 0, 100, nv},    {8, 8, -60, 60, nv},    {9, 9, 0, 183, 0},     {10, 10, 0, 360, nv},
        {11, 11, 0, 183, 0},   {12, 12, -60, 60, nv},  {13, 13, 0, 1000, nv}, {14, 14, 0, 14, nv},
        {15, 15, -60, 60, nv}, {16, 16, 0, 15000, nv}, {17, 17, 0, 100, nv},  {18, 18, 0, 500, nv},
        {19, 25, -60, 60, nv}, {26, 32, 0, 100, nv},   {33, 42, -60, 60, nv}, {43, 48, 0, 254, nv},
        {49, 52, 0, 15, nv},   {53, 53, 0, 100, nv},   {54, 54, 0, 183, 0},   {55, 56, 0, 13, 13},
    };
    SettingsHome home;
    home.Write(
        "[CALIBRATION_0]\nUsed=1\nSlope=2.500000\nIntercept=-3.000000\nLow=900\nHi=\n"
        "[CALIBRATION_56]\nLow=1\n");
    CNBOptions o(home.folders);
    o.ReadSettings();
    const uint8_t* block = o.GetCalibrationBlock();
    int covered = 0;
    for (const Range& r : ranges) {
        for (int p = r.first; p <= r.last; ++p, ++covered) {
            SCOPED_TRACE("probe " + std::to_string(p));
            const size_t at = static_cast<size_t>(p) * 28;
            const bool first = p == 0;
            EXPECT_EQ(Le32At(block, at), 0u);
            EXPECT_EQ(Le32At(block, at + 4), first ? 1u : 0u);
            EXPECT_EQ(Le32At(block, at + 8), BitsOf(first ? 2.5f : 1.0f));
            EXPECT_EQ(Le32At(block, at + 12), BitsOf(first ? -3.0f : 0.0f));
            EXPECT_EQ(Le32At(block, at + 16), BitsOf(r.high));
            EXPECT_EQ(Le32At(block, at + 20), BitsOf(first ? 900.0f : p == 56 ? 1.0f : r.low));
            EXPECT_EQ(Le32At(block, at + 24), BitsOf(r.replacement));
        }
    }
    EXPECT_EQ(covered, kProbeCount);
    EXPECT_EQ(Le32At(block, 16), 0x44834000u);  // 1050.0f, byte order checked once by hand
}

TEST(SettingsRead, ForecastAndSolarBlocksCarryTheFields) {
    SettingsHome home;
    home.Write(R"([VERSION]
Version=3.0.35
[FORECAST]
fog_comment=Brouillard
SunnyLowPressure=1030
Delta=6
[WEATHER_CONDITIONS]
ValidityTime=3600
[CUSTOM_SOLAR_RADIATION]
Used=1
StartDate=1000
WhiteProbe=19
BlackProbe=20
DeltaTempMin=1
)");
    CNBOptions o(home.folders);
    o.ReadSettings();
    const ForecastBlock* f = o.GetForecastBlock();
    EXPECT_FLOAT_EQ(f->thresholds[0], 1030);
    EXPECT_FLOAT_EQ(f->thresholds[1], 1013);
    EXPECT_FLOAT_EQ(f->thresholds[2], 1000);
    EXPECT_FLOAT_EQ(f->thresholds[3], 973);
    const char* pictures[kWeatherCodes] = {
        "sunny.png",        "partly_cloudy.png", "cloudy.png",      "heavy_cloudy.png",
        "light_rain.png",   "heavy_rain.png",    "fog.png",         "snow.png",
        "sleet.png",        "thunderstorm.png",  "clear_night.png", "partly_cloudy_night.png",
        "cloudy_night.png", "unknown.png"};
    for (int c = 0; c < kWeatherCodes; ++c) {
        EXPECT_STREQ(f->pictures[c], (home.folders.app + "Forecast/" + pictures[c]).c_str());
        EXPECT_STREQ(f->comments[c], c == 6 ? "Brouillard" : CNBOptions::DefaultComment(c).c_str());
    }
    EXPECT_EQ(f->delta, 6);
    EXPECT_EQ(f->validityTime, 3600u);

    const SolarEstimate* s = o.GetSolarBlock();
    EXPECT_EQ(s->on, 1);
    EXPECT_EQ(s->startTime, 1000u);
    EXPECT_EQ(s->referenceProbe, 19);
    EXPECT_EQ(s->measuringProbe, 20);
    EXPECT_FLOAT_EQ(s->differenceAtFull, 10);
    EXPECT_FLOAT_EQ(s->differenceAtZero, 1);
    EXPECT_FLOAT_EQ(s->fullRadiation, 1000);
}

TEST(SettingsRead, DefaultCommentsComeFromTheStringsWhenGiven) {
    EXPECT_EQ(CNBOptions::DefaultCommentId(0), 77);
    EXPECT_EQ(CNBOptions::DefaultCommentId(5), 83);
    EXPECT_EQ(CNBOptions::DefaultCommentId(6), 86);
    EXPECT_EQ(CNBOptions::DefaultCommentId(10), 73);
    EXPECT_EQ(CNBOptions::DefaultCommentId(13), 76);
    const std::string english = CNBOptions::DefaultComment(0);
    EXPECT_FALSE(english.empty());

    CNBOptions::SetDefaultComments([](int id) { return id == 77 ? "Grand soleil" : ""; });
    SettingsHome home;
    CNBOptions o(home.folders);
    o.ReadSettings();
    EXPECT_EQ(o.conditionComments[0], "Grand soleil");
    EXPECT_EQ(o.conditionComments[1], CNBOptions::DefaultComment(1));  // no string: English
    EXPECT_FALSE(o.conditionComments[1].empty());
    CNBOptions::SetDefaultComments(nullptr);
    EXPECT_EQ(CNBOptions::DefaultComment(0), english);
}

TEST(SettingsRead, EdgeCasesOfTheFile) {
    SettingsHome home;
    const std::string big(100 * 1024, 'x');
    const std::string cut = std::string(510, 'a') + "\xC3\xA9";  // 512 bytes, "é" across the limit
    home.Write(
        "[VERSION]\nVersion=3.0.35\r\n"
        "not a setting at all\n"
        "[LOCATION]\r\n"
        "Country=Besan\xE7on\n"  // ISO-8859-1, not UTF-8
        "Station=" +
        big +
        "\n"
        "[HTTP\n"
        "Port=8081\n"
        "[LOCATION]\n"
        "Country=second section\n"
        "Timezone=3\n"
        "[GENERAL]\n"
        "StylesheetEditor=" +
        cut +
        "\n"
        "DateLanguage=" +
        std::string(511, 'b') +
        "\n"
        "Units=12abc\n"
        "Confirm=abc\n"
        "[FTP_EXPORT_1]\nType=1\n[FTP_EXPORT_3]\nType=3\n"
        "[FTP]\nPassword=!!!not base64\n"
        "[DIRECTX]\nMaxPoints=99999999999\n");
    CNBOptions o(home.folders);
    o.ReadSettings();
    EXPECT_EQ(o.country, "Besan\xE7on");
    EXPECT_EQ(o.station, std::string(511, 'x'));
    EXPECT_EQ(o.stylesheetEditor, std::string(510, 'a'));
    EXPECT_EQ(o.dateLanguage, std::string(511, 'b'));
    EXPECT_EQ(o.httpPort, 8081);
    EXPECT_EQ(o.timezone, 0);  // only the first [LOCATION] counts
    EXPECT_EQ(o.units, 12);
    EXPECT_EQ(o.confirm, 0);
    EXPECT_EQ(o.exports.size(), 1u);  // the list ends at the missing section 2
    EXPECT_EQ(o.ftpPassword, "");
    EXPECT_EQ(o.maxPoints, INT32_MAX);

    // A rewrite keeps what the writer does not own and the bytes of the texts.
    o.station = "Short";
    ASSERT_TRUE(o.WriteSettings(false));
    const std::string text = home.Text();
    EXPECT_NE(text.find("not a setting at all\r\n"), std::string::npos);
    EXPECT_NE(text.find("Country=Besan\xE7on\r\nStation=Short\r\n"), std::string::npos);
    EXPECT_NE(text.find("Country=second section\r\n"), std::string::npos);
    CNBOptions again(home.folders);
    again.ReadSettings();
    EXPECT_EQ(again.country, "Besan\xE7on");
    EXPECT_EQ(again.station, "Short");
    EXPECT_EQ(again.exports.size(), 1u);
}

}  // namespace
