// The weather network uploads service on the real program object, the real
// core and archive reader, with a synthetic station that has records today,
// sending to a test server on 127.0.0.1: what a metric and an imperial
// station send, one sending per record, retries after failures, the state
// notifications and log lines, a stop in the middle of a request, and a core
// exception.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <sstream>
#include <thread>

#include "AppTestSupport.h"
#include "AsmerTemplate.h"
#include "HeadlessService.h"
#include "LiveStation.h"
#include "MqttBroker.h"
#include "NetworkTestSupport.h"
#include "PinnedTimeZone.h"
#include "StartupServices.h"
#include "TemplateCommands.h"
#include "Units.h"
#include "WebsiteExports.h"
#include "ftp/FtpTestServer.h"

namespace {

const TestAuthority& Authority() {
    static const TestAuthority* authority = new TestAuthority();
    return *authority;
}

class RecordedEvents : public CServiceListener {
  public:
    void OnServiceEvent(const ServiceEvent& event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<int> codes;
        for (const ServiceEvent& e : m_events) {
            EXPECT_EQ(e.message, 1124);
            codes.push_back(e.code);
        }
        return codes;
    }
    bool WaitForCode(int code) {
        for (int i = 0; i < 600; ++i) {
            for (const int c : Codes())
                if (c == code)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

  private:
    std::mutex m_lock;
    std::vector<ServiceEvent> m_events;
};

// A time zone where it is neither the first nor the last hour of a day: the
// station then has records today, and a few minutes more stay in it.
const char* DaytimeZone() {
    const time_t now = std::time(nullptr);
    std::tm local{};
    {
        PinnedTimeZone paris("Europe/Paris");
        localtime_r(&now, &local);
    }
    return local.tm_hour >= 1 && local.tm_hour < 23 ? "Europe/Paris" : "America/New_York";
}

// A home whose station logged every record of the current month up to now,
// started as the program starts, with its statistics up to date.
class TodayStation {
  public:
    explicit TodayStation(int units, int intervalMinutes = 5)
        : m_logger(Options(intervalMinutes), Today().tm_year + 1900, Today().tm_mon + 1,
                   m_dir.File("station")) {
        m_logger.LogUntil(nbsynth::StationMinuteAt(std::time(nullptr)));
        std::ofstream(m_dir.File("config.cfg"), std::ios::binary)
            << "[VERSION]\r\nVersion=3.0.35\r\n[GENERAL]\r\nUnits=" << units
            << "\r\n[PLUGIN_1]\r\nPlugin=WlkReader.so\r\nSource00=" << m_dir.File("station")
            << "/*.*\r\n";
        EXPECT_TRUE(app.InitInstance(LineForHome(m_dir.Path() + "/"), TestStartMode()))
            << messages.Errors();
        EXPECT_TRUE(CHeadlessService(app).UpdateStatistics());
    }
    ~TodayStation() { app.ExitInstance(); }

    // Every HTTP network enabled and pointed at `server`.
    void SendTo(const NetworkServer& server) {
        CNBOptions& o = app.GetOptions();
        for (NetworkAccount* account : {&o.awekas, &o.previMeteo, &o.wunderground, &o.pwsWeather}) {
            account->enabled = 1;
            account->username = "station-7";
            account->password = "pa ss&word";
            account->host = server.Host();
            account->caFile = Authority().CaFile();
        }
        o.awekasDigest = "0123456789abcdef0123456789abcdef";
    }
    std::string Log() const { return ReadWholeFile(m_dir.File("Logs/Websites-Exports.log")); }
    // The station logs `count` more records (ahead of the clock).
    void AddRecords(int count) {
        m_logger.LogUntil(m_logger.NextClose() + (count - 1) * m_logger.Interval());
    }

    // The current value of a probe in °C, km/h, mm and hPa, read apart from
    // the service.
    float CurrentValue(int probe) {
        CCoreInterface* core = app.GetCore();
        const int id = core->CloneContext(app.GetContextId(kContextPlain), kContextPlain);
        int32_t units = 0;
        core->Control(id, kCmdUnits, 0, &units);
        core->Control(id, kCmdPeriod, kPeriodDay, nullptr);
        core->Control(id, kCmdPeriod, kPeriodNow, nullptr);
        float value = kNoValue;
        core->GetResult(id, kCmdLastValue, probe, &value);
        core->FreeContext(id);
        return value;
    }

    CRecordedMessages messages;
    CNimbuloApp app{messages};

  private:
    static std::tm Today() {
        const time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    }
    static nbsynth::StationOptions Options(int intervalMinutes) {
        nbsynth::StationOptions options;
        options.intervalMinutes = intervalMinutes;
        return options;
    }

    TempDir m_dir;
    nbsynth::ArchiveLogger m_logger;
};

HttpGetLimits ShortLimits() {
    HttpGetLimits limits;
    limits.connectTimeoutSeconds = 5;
    limits.totalTimeoutSeconds = 10;
    return limits;
}

bool WaitForRounds(const CWebsiteExports& service, int rounds) {
    for (int i = 0; i < 600 && service.GetRoundCount() < rounds; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return service.GetRoundCount() >= rounds;
}

// The lines of the log without their time stamps.
std::vector<std::string> Messages(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (const char* marker :
             {"Process ", "Starting main", "Main thread", "Data ", "Core exception", "AWEKAS",
              "PreviMeteo", "Weather Underground", "PWS Weather", "ASMER"}) {
            const size_t at = line.find(marker);
            if (at != std::string::npos) {
                lines.push_back(line.substr(at));
                break;
            }
        }
    }
    return lines;
}

// The ";"-separated fields of a list parameter.
std::vector<std::string> Fields(const std::string& list) {
    std::vector<std::string> fields;
    std::istringstream in(list);
    for (std::string field; std::getline(in, field, ';');)
        fields.push_back(field);
    return fields;
}

}  // namespace

// The service reads its values in °C, km/h, mm and hPa whatever the
// program's units, so a station shown in °F, mph, in and inHg sends exactly
// what the same station shown in metric units sends. Each record is sent
// once: later rounds without a new record send nothing.
TEST(WebsiteExports, MetricAndImperialStationsSendTheSameRequestsOncePerRecord) {
    PinnedTimeZone zone(DaytimeZone());
    std::vector<std::vector<std::string>> sent;
    for (const int units : {0, 0x2231}) {
        NetworkServer server(&Authority());
        TodayStation station(units);
        station.SendTo(server);
        // Paris, in the settings' own sense (longitudes positive west).
        station.app.GetOptions().longitude = -2.3522f;
        station.app.GetOptions().latitude = 48.8566f;
        RecordedEvents events;
        {
            CWebsiteExports service(station.app, events);
            service.SetTiming(std::chrono::milliseconds(100), ShortLimits());
            ASSERT_TRUE(service.Start(0)) << service.GetError();
            EXPECT_TRUE(service.IsRunning());
            ASSERT_TRUE(WaitForRounds(service, 4));
            service.Stop();
            EXPECT_FALSE(service.IsRunning());
        }
        EXPECT_EQ(events.Codes(), (std::vector<int>{1, 2}));
        const std::vector<ReceivedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 4u) << "units " << units;
        sent.push_back(server.Targets());

        // The values are today's, in metric units.
        const std::vector<std::string> awekas = Fields(requests[0].params.at("val"));
        ASSERT_EQ(awekas.size(), 25u);
        EXPECT_EQ(awekas[0], "station-7");
        EXPECT_EQ(awekas[1], "0123456789abcdef0123456789abcdef");
        EXPECT_EQ(awekas[4], FormatDecimals(station.CurrentValue(kOutdoorTemperature), 1));
        EXPECT_EQ(awekas[5], FormatDecimals(station.CurrentValue(kOutdoorHumidity), 0));
        EXPECT_EQ(awekas[6], FormatDecimals(station.CurrentValue(kRelativePressure), 1));
        EXPECT_EQ(awekas[8], FormatDecimals(station.CurrentValue(kWindSpeed), 1));
        // The rain rate the station has, the software, and its place east and
        // north positive.
        EXPECT_NE(awekas[21], "");
        EXPECT_EQ(awekas[22], "Nimbulo");
        EXPECT_EQ(awekas[23], "2.3522");
        EXPECT_EQ(awekas[24], "48.8566");
        // Humidity and direction are whole numbers for every network.
        for (const char* key : {"humidity", "winddir"}) {
            for (size_t i : {2, 3}) {
                if (requests[i].params.count(key) != 0) {
                    EXPECT_EQ(requests[i].params.at(key).find('.'), std::string::npos) << key;
                }
            }
        }
        EXPECT_EQ(requests[1].params.at("val").substr(0, 21), "station-7;pa ss&word;");
        EXPECT_EQ(requests[2].params.at("PASSWORD"), "pa ss&word");
        EXPECT_NE(requests[2].params.count("dailyrainin"), 0u);
        EXPECT_NE(requests[3].params.count("yearrainin"), 0u);

        const std::vector<std::string> log = Messages(station.Log());
        ASSERT_EQ(log.size(), 10u) << station.Log();
        EXPECT_EQ(log[0], "Process is starting...");
        EXPECT_EQ(log[1], "Starting main thread...");
        EXPECT_EQ(log[2], "Main thread started.");
        EXPECT_EQ(log[3].rfind("Data successfully sent - extern/eingabe_pruefung.php?val="
                               "station-7;***;",
                               0),
                  0u)
            << log[3];
        EXPECT_EQ(log[6].rfind("Data successfully sent - pwsupdate/pwsupdate.php?ID=station-7&"
                               "PASSWORD=***&dateutc=",
                               0),
                  0u);
        EXPECT_EQ(log[7], "Main thread is stopping...");
        EXPECT_EQ(log[8], "Main thread stopped.");
        EXPECT_EQ(log[9], "Process stopped.");
        EXPECT_EQ(station.Log().find("pa ss&word"), std::string::npos);
        EXPECT_EQ(station.Log().find("pa%20ss%26word"), std::string::npos);
        EXPECT_EQ(station.Log().find("0123456789abcdef0123456789abcdef"), std::string::npos);
    }
    EXPECT_EQ(sent[0], sent[1]);
}

// When every network fails, the same record is tried again at each round;
// the service goes on running.
TEST(WebsiteExports, ARecordNoNetworkTookIsTriedAgain) {
    PinnedTimeZone zone(DaytimeZone());
    NetworkServer server(&Authority());
    server.SetAnswers("eingabe word NO\nlien_direct status 500 OK\n");
    TodayStation station(0);
    station.SendTo(server);
    CNBOptions& o = station.app.GetOptions();
    o.wunderground.enabled = o.pwsWeather.enabled = 0;
    RecordedEvents events;
    CWebsiteExports service(station.app, events);
    service.SetTiming(std::chrono::milliseconds(100), ShortLimits());
    ASSERT_TRUE(service.Start(0));
    ASSERT_TRUE(WaitForRounds(service, 3));
    service.Stop();
    const std::vector<std::string> targets = server.Targets();
    ASSERT_GE(targets.size(), 6u);
    for (size_t i = 2; i < targets.size(); ++i)
        EXPECT_EQ(targets[i], targets[i - 2]);
    EXPECT_NE(station.Log().find("AWEKAS: Unable to send data, server reply \"NO\"."),
              std::string::npos);
    EXPECT_NE(station.Log().find(
                  "PreviMeteo: Unable to send data, server reply \"OK\". (HTTP status 500)"),
              std::string::npos);
    EXPECT_EQ(events.Codes(), (std::vector<int>{1, 2}));
}

// A stop while a server keeps a request waiting ends that request at once
// instead of after the 30 s time-out.
TEST(WebsiteExports, AStopCutsARequestShort) {
    PinnedTimeZone zone(DaytimeZone());
    NetworkServer server(&Authority());
    server.SetAnswers("eingabe silent\n");
    TodayStation station(0);
    station.SendTo(server);
    RecordedEvents events;
    CWebsiteExports service(station.app, events);
    ASSERT_TRUE(service.Start(0));
    ASSERT_TRUE(server.WaitForRequests(1));
    service.Stop();
    EXPECT_FALSE(service.IsRunning());
    // AWEKAS was cut by the stop, and no other network was tried after it.
    EXPECT_NE(station.Log().find("AWEKAS: Unable to send request, error 42 ("), std::string::npos)
        << station.Log();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(events.Codes(), (std::vector<int>{1, 2}));
}

// A core exception in a round ends the service with notification 3 and the
// core's message; it can be started again.
TEST(WebsiteExports, ACoreExceptionEndsTheServiceWithTheCoresMessage) {
    PinnedTimeZone zone(DaytimeZone());
    NetworkServer server(&Authority());
    TodayStation station(0);
    station.SendTo(server);
    RecordedEvents events;
    CWebsiteExports service(station.app, events);
    service.SetTiming(std::chrono::milliseconds(100), ShortLimits());
    ASSERT_TRUE(service.Start(0));
    ASSERT_TRUE(WaitForRounds(service, 1));
    // The service's context is the first after the program's five (0 to 4).
    station.app.GetCore()->FreeContext(5);
    ASSERT_TRUE(events.WaitForCode(3));
    for (int i = 0; i < 100 && service.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(service.IsRunning());
    const std::string error = service.GetError();
    EXPECT_EQ(error, "Main thread stopped due to an error. Core exception. Context ID : 5");
    const std::vector<std::string> log = Messages(station.Log());
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "Core exception. Context ID : 5") << station.Log();
    EXPECT_EQ(log[log.size() - 2], error);
    EXPECT_EQ(log.back(), "Process stopped.");

    ASSERT_TRUE(service.Start(0)) << service.GetError();
    EXPECT_EQ(service.GetError(), "");
    ASSERT_TRUE(WaitForRounds(service, 1));
    service.Stop();
    EXPECT_EQ(events.Codes(), (std::vector<int>{1, 3, 1, 2}));
}

namespace {

class RecordingUploader : public CAsmerUploader {
  public:
    bool Upload(const AsmerSettings& settings, const std::string& text,
                std::string* error) override {
        std::lock_guard<std::mutex> guard(lock);
        this->settings = settings;
        texts.push_back(text);
        *error = "530 Login incorrect for " + settings.password;
        return false;
    }
    std::mutex lock;
    AsmerSettings settings;
    std::vector<std::string> texts;
};

}  // namespace

// ASMER's file is the template filled by the core: 95 fields, no expression
// left, handed over until it is taken.
TEST(WebsiteExports, TheAsmerFileIsTheFilledTemplate) {
    PinnedTimeZone zone(DaytimeZone());
    TodayStation station(0);
    CNBOptions& o = station.app.GetOptions();
    o.asmer.enabled = 1;
    o.asmer.username = "asmer-user";
    o.asmer.password = "asmer pw";
    o.asmerFtp = "127.0.0.1:2121";
    o.asmerDirectory = "/incoming";
    RecordedEvents events;
    CWebsiteExports service(station.app, events);
    auto uploader = std::make_unique<RecordingUploader>();
    RecordingUploader* recorder = uploader.get();
    service.SetAsmerUploader(std::move(uploader));
    service.SetTiming(std::chrono::milliseconds(100), ShortLimits());
    ASSERT_TRUE(service.Start(0));
    ASSERT_TRUE(WaitForRounds(service, 3));
    service.Stop();

    std::lock_guard<std::mutex> guard(recorder->lock);
    // The uploader refuses it, so each round hands the file over again.
    ASSERT_GE(recorder->texts.size(), 3u);
    EXPECT_EQ(recorder->settings.server, "127.0.0.1:2121");
    EXPECT_EQ(recorder->settings.directory, "/incoming");
    const std::string& text = recorder->texts[0];
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, '|');)
        fields.push_back(field);
    ASSERT_EQ(fields.size(), 95u) << text;
    // "%Hh%M" of the current time.
    ASSERT_EQ(fields[0].size(), 5u);
    EXPECT_EQ(fields[0][2], 'h') << fields[0];
    EXPECT_LT(std::stoi(fields[0].substr(0, 2)), 24) << fields[0];
    EXPECT_LT(std::stoi(fields[0].substr(3)), 60) << fields[0];
    EXPECT_EQ(fields[2], FormatValue(0, station.CurrentValue(kOutdoorTemperature), 0,
                                     kOutdoorTemperature, false, false));
    EXPECT_EQ(fields[13], "<!--hiOutsideTemp-->");
    EXPECT_EQ(fields[94], "end");
    EXPECT_EQ(text.find('$'), std::string::npos) << text;
    EXPECT_NE(station.Log().find("ASMER: Unable to send the file, 530 Login incorrect for ***"),
              std::string::npos)
        << station.Log();
    EXPECT_EQ(station.Log().find("asmer pw"), std::string::npos);
}

TEST(WebsiteExports, StartsWithTheProgramWhenANetworkIsEnabled) {
    TodayStation station(0);
    RecordedEvents events;
    EXPECT_TRUE(MakeStartupServices(station.app, events).empty());
    station.app.GetOptions().pwsWeather.enabled = 1;
    const auto services = MakeStartupServices(station.app, events);
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0]->GetMessageNumber(), 1124);
    EXPECT_STREQ(services[0]->GetName(), "Weather network uploads");
}

namespace {

// The ASMER template filled on a context of the test's own, as the service
// fills it.
std::string FilledTemplate(CNimbuloApp& app) {
    CCoreInterface* core = app.GetCore();
    const int id = core->CloneContext(app.GetContextId(kContextString), kContextString);
    int32_t units = 0;
    core->Control(id, kCmdUnits, 0, &units);
    core->Control(id, kCmdPeriod, kPeriodDay, nullptr);
    core->Control(id, kCmdPeriod, kPeriodNow, nullptr);
    core->Control(id, kCmdTemplate, 0, const_cast<char*>(AsmerTemplate().c_str()));
    core->Process(id, 0, 0);
    int32_t length = 0;
    core->GetResult(id, kCmdTemplate, kSizeQuery, &length);
    std::string text(static_cast<size_t>(length), '\0');
    core->GetResult(id, kCmdTemplate, 0, text.data());
    core->FreeContext(id);
    return text;
}

std::vector<std::string> AsmerFields(const std::string& text) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, '|');)
        fields.push_back(field);
    return fields;
}

}  // namespace

// The file lands on a real FTP server (pyftpdlib on 127.0.0.1) in the
// account's folder, as the core filled it; a refused login is logged
// without the password.
TEST(WebsiteExports, AsmerUploadsTheFilledTemplateOverFtp) {
    PinnedTimeZone zone(DaytimeZone());
    FtpTestServer::Options options;
    options.password = "ftp p&ss #1";
    FtpTestServer ftp(options);
    TodayStation station(0);
    CNBOptions& o = station.app.GetOptions();
    o.asmer.enabled = 1;
    o.asmer.username = ftp.User();
    o.asmer.password = ftp.Password();
    o.asmerFtp = "127.0.0.1:" + std::to_string(ftp.Port());
    o.asmerDirectory = "meteo/asmer/";
    {
        RecordedEvents events;
        CWebsiteExports service(station.app, events);
        service.SetTiming(std::chrono::milliseconds(100), ShortLimits());
        ASSERT_TRUE(service.Start(0));
        ASSERT_TRUE(ftp.WaitForFile("meteo/asmer/AsMER_nimbulo.txt"));
        ASSERT_TRUE(WaitForRounds(service, 1));
        service.Stop();
    }
    const std::vector<std::string> sent = AsmerFields(ftp.Read("meteo/asmer/AsMER_nimbulo.txt"));
    const std::vector<std::string> filled = AsmerFields(FilledTemplate(station.app));
    ASSERT_EQ(sent.size(), 95u);
    ASSERT_EQ(filled.size(), 95u);
    // Field 0 is the time of filling (hours and minutes).
    EXPECT_EQ(sent[0].size(), 5u);
    for (size_t i = 1; i < 95; ++i)
        EXPECT_EQ(sent[i], filled[i]) << "field " << i;
    EXPECT_NE(station.Log().find("Data successfully sent - AsMER_nimbulo.txt (ASMER)"),
              std::string::npos)
        << station.Log();

    o.asmer.password = "wrong p&ss";
    {
        RecordedEvents events;
        CWebsiteExports service(station.app, events);
        service.SetTiming(std::chrono::milliseconds(100), ShortLimits());
        ASSERT_TRUE(service.Start(0));
        ASSERT_TRUE(WaitForRounds(service, 1));
        service.Stop();
    }
    EXPECT_NE(station.Log().find("ASMER: Unable to send the file, Unable to connect. Incorrect "),
              std::string::npos)
        << station.Log();
    EXPECT_EQ(station.Log().find("wrong p&ss"), std::string::npos);
    EXPECT_EQ(station.Log().find("ftp p&ss #1"), std::string::npos);
}

// A station logging every minute: each new record goes to Weather
// Underground and the MQTT broker, but Windy, which takes one observation per
// station every 5 minutes, gets only the records 5 minutes apart.
TEST(WebsiteExports, WindyGetsARecordEveryFiveMinutesTheOthersEachRecord) {
    PinnedTimeZone zone(DaytimeZone());
    NetworkServer server(&Authority());
    MqttBroker broker("station", "mq-pass", Authority());
    TodayStation station(0, 1);
    CNBOptions& o = station.app.GetOptions();
    o.wunderground = {"station-7", "wu pass", 1, server.Host(), Authority().CaFile()};
    o.windy = {"windy-7", "windy pass", 1, server.Host(), Authority().CaFile()};
    o.mqtt = {"station", "mq-pass", 1, "127.0.0.1:" + std::to_string(broker.Port()), ""};
    o.mqttTopic = "station-7/current";
    RecordedEvents events;
    CWebsiteExports service(station.app, events);
    service.SetTiming(std::chrono::milliseconds(100), ShortLimits());
    ASSERT_TRUE(service.Start(0));
    const auto count = [&](const char* path) {
        size_t n = 0;
        for (const std::string& target : server.Targets())
            n += target.find(path) != std::string::npos;
        return n;
    };
    const auto waitFor = [&](const char* path, size_t n) {
        for (int i = 0; i < 600 && count(path) < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return count(path) >= n;
    };
    ASSERT_TRUE(waitFor("updateweatherstation", 1));
    ASSERT_TRUE(waitFor("observation/update", 1));
    station.AddRecords(1);
    ASSERT_TRUE(waitFor("updateweatherstation", 2));
    station.AddRecords(3);
    ASSERT_TRUE(waitFor("updateweatherstation", 3));
    const int rounds = service.GetRoundCount();
    ASSERT_TRUE(WaitForRounds(service, rounds + 2));
    EXPECT_EQ(count("observation/update"), 1u);
    station.AddRecords(1);
    ASSERT_TRUE(waitFor("updateweatherstation", 4));
    ASSERT_TRUE(waitFor("observation/update", 2));
    const std::string windyTime = server.Requests().back().params.count("time") != 0
                                      ? server.Requests().back().params.at("time")
                                      : std::string();
    // The round publishes to the broker after Windy.
    std::string payload;
    for (int i = 0; i < 50; ++i) {
        payload = broker.Retained("station-7/current", "station", "mq-pass");
        if (!windyTime.empty() && payload.find(windyTime) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    service.Stop();

    // Windy's two observations are 5 minutes apart.
    std::vector<std::string> times;
    for (const ReceivedRequest& r : server.Requests())
        if (r.target.find("observation/update") != std::string::npos)
            times.push_back(r.params.at("time"));
    ASSERT_EQ(times.size(), 2u);
    const auto minutes = [](const std::string& iso) {
        return std::stoi(iso.substr(11, 2)) * 60 + std::stoi(iso.substr(14, 2));
    };
    EXPECT_EQ(minutes(times[1]) - minutes(times[0]), 5) << times[0] << " " << times[1];
    // The broker keeps the newest record: the one Windy took last.
    EXPECT_NE(payload.find(times[1]), std::string::npos) << payload;
    EXPECT_NE(station.Log().find("Data successfully sent - station-7/current (MQTT, "),
              std::string::npos);
    for (const char* secret : {"wu pass", "windy pass", "mq-pass", "wu%20pass"})
        EXPECT_EQ(station.Log().find(secret), std::string::npos) << secret;
}
