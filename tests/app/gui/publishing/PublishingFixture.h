// A settings home for the publishing pages: a temporary application folder
// with Stylesheets and Templates folders and a hand-written config.cfg, read
// into a settings object, and the context the pages are built with.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "NBOptions.h"
#include "NimbuloApp.h"
#include "TempDir.h"
#include "options/OptionsPage.h"

// Every publishing key with a value other than its default, among the rest
// of a complete file. "@text@" stands for the password "text" as the file
// stores it.
inline const char* const kFullSettings = R"([VERSION]
Version=3.0.35
[GENERAL]
MultipleInstances=0
Minimize=0
AutoUpdateTime=30
Confirm=1
Stylesheet=tab-day.xml
Units=0
DateLanguage=French
[PLUGIN_1]
Plugin=WlkReader.so
Source00=/srv/station/*.*
[LOCATION]
Longitude=2.350000
Latitude=48.850000
Altitude=35.000000
Country=France
Station=Paris Montsouris
Timezone=1
[FTP]
Login=meteo
Password=@ftp secret@
Server=ftp.example.org
ForceRestartOnError=1
DynamicConnection=1
ActiveMode=1
Port=2121
ExportsAtStartup=1
RealTimeAtStartup=1
Protocol=ftps
CAFile=/etc/ssl/private-ca.pem
[FTP_EXPORT_1]
Type=0
Format=1
UpdateInterval=10
Range=1440
RemoteFile=graph-day.png
Stylesheet=tab-day.xml
[FTP_EXPORT_2]
Type=1
Format=17
UpdateInterval=15
Range=1073741824
RemoteFile=records-%Y%m%d.txt
Template=day.txt
ProbesToExport=5;7;
[FTP_EXPORT_3]
Type=4
Format=0
UpdateInterval=60
Range=0
LocalDirectory=/srv/station/site
RemoteDirectory=www/station
[FTP_EXPORT_4]
Type=2
RemoteFile=unused.jpg
[FTP_EXPORT_5]
Type=0
Format=2
UpdateInterval=5
Range=-1610612736
RemoteFile=/var/www/week.bmp
Stylesheet=/opt/styles/week.xml
[FTP_REALTIME_EXPORT]
Type=3
Format=0
UpdateInterval=12
Range=60
RemoteFile=live.txt
Template=live-template.txt
[HTTP]
AtStartup=1
Port=8080
Address=127.0.0.1
[AWEKAS]
Username=awekas-user
Password=@awekas pass@
Enabled=1
Language=nl
[WUNDERGROUND]
Username=KPARIS12
Password=@wu-key@
Enabled=1
Host=http://127.0.0.1:8081
CAFile=/etc/ssl/wu.pem
[PWSWEATHER]
Username=pws-station
Password=@pws pass@
Enabled=0
[PREVIMETEO]
Username=prevuser
Password=@prev pass@
Enabled=1
[ASMER]
FTP=ftp.asmer.example
Active=1
Username=asmer-user
Password=@asmer pass@
Directory=/incoming
Enabled=1
[WINDY]
Username=windy-station
Password=@windy pass@
Enabled=1
[MQTT]
Username=broker-user
Password=@mqtt pass@
Enabled=1
Host=mqtts://broker.example:8883
CAFile=/etc/ssl/broker.pem
Topic=station/paris
Retain=0
[STATISTICS]
StatsAutoUpdate=0
)";

// Show discards every message, so the application built on it in SettingsHome reports nothing
// while the tests run.
class CSilentMessages : public CUserMessages {
  public:
    void Show(Severity, const std::string&) override {}
};

// Gives each test its own application folder, built in the constructor, with options read from it
// and an app to build pages with. Tests read and change options directly, and pages made from
// Context() commit into it.
class SettingsHome {
  public:
    // The stylesheets and templates are written before config.cfg and before ReadSettings, so the
    // folders and the files the settings name already exist when the settings are read. Tests that
    // pass their own text get a minimal file but the same folders.
    explicit SettingsHome(const std::string& settings = kFullSettings) {
        std::filesystem::create_directories(StylesheetsFolder());
        std::filesystem::create_directories(TemplatesFolder());
        for (const char* name : {"tab-day.xml", "tab-full-graph.xml", "tab-week.xml"})
            std::ofstream(StylesheetsFolder() + name) << "<stylesheet/>\n";
        for (const char* name : {"day.txt", "live-template.txt", "realtime-default.txt"})
            std::ofstream(TemplatesFolder() + name) << "$Current[outdoor_temperature]\n";
        // Binary mode writes the text byte for byte, with no newline translation, after each @…@
        // pair has been replaced by its stored form.
        std::ofstream(m_dir.File("config.cfg"), std::ios::binary) << WithPasswords(settings);
        // Each folder ends in '/', because the accessors below build file paths by plain
        // concatenation.
        options = CNBOptions(
            CNBOptions::Folders{m_dir.Path() + "/", StylesheetsFolder(), TemplatesFolder()});
        options.ReadSettings(false);
    }

    std::string StylesheetsFolder() const { return m_dir.Path() + "/Stylesheets/"; }
    std::string TemplatesFolder() const { return m_dir.Path() + "/Templates/"; }
    std::string SettingsPath() const { return m_dir.File("config.cfg"); }
    // A page built with this context commits into this home's options, as the tests check through
    // options after Commit.
    OptionsPageContext Context() { return OptionsPageContext{app, options}; }

    CNBOptions options;

  private:
    // Replaces each pair of '@' signs and the text between them with ScramblePassword of that
    // text. For example, "Password=@wu-key@" becomes "Password=" followed by
    // ScramblePassword("wu-key"). The '@' signs must come in pairs.
    static std::string WithPasswords(std::string text) {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
            const size_t end = text.find('@', at + 1);
            const std::string stored =
                CNBOptions::ScramblePassword(text.substr(at + 1, end - at - 1));
            text.replace(at, end - at + 1, stored);
            // Searching resumes after the inserted text, so an '@' that the stored form might
            // contain is not taken for the start of another pair.
            at += stored.size();
        }
        return text;
    }

    // Every file the fixture writes, config.cfg included, lives under this folder.
    TempDir m_dir;
    CSilentMessages m_messages;

  public:
    // Declared after m_messages, so the app is built on an already constructed message sink and
    // destroyed before it.
    CNimbuloApp app{m_messages};
};
