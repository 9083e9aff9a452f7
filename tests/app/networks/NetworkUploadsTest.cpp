// The four HTTP networks against a real HTTPS server on 127.0.0.1: the
// requests it receives byte for byte for fixed readings, the answers and
// failures as the log tells them, passwords that reach the server intact and
// never reach the log, and the bounds of every request.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpGet.h"
#include "MqttBroker.h"
#include "NetworkTestSupport.h"
#include "NetworkUploads.h"
#include "PinnedTimeZone.h"
#include "TraceLog.h"

namespace {

// One authority for the whole program: making keys takes a moment.
const TestAuthority& Authority() {
    static const TestAuthority* authority = new TestAuthority();
    return *authority;
}

// Every network enabled and pointed at `server`.
NetworkSettings AllNetworks(const NetworkServer& server) {
    NetworkSettings s;
    const auto account = [&](const char* user, const char* password) {
        HttpNetworkSettings n;
        n.enabled = true;
        n.username = user;
        n.password = password;
        n.host = server.Host();
        n.caFile = Authority().CaFile();
        return n;
    };
    s.awekas = account("aw-user", "secret");
    s.awekasDigest = "5ebe2294ecd0e0f08eab7690d2a6ee69";  // MD5 of "secret"
    s.awekasLanguage = "de";
    s.previMeteo = account("pm-user", "pm-pass");
    s.wunderground = account("IPARIS12", "wu-pass");
    s.pwsWeather = account("pws-id", "pws-pass");
    return s;
}

// Every value the networks take, in °C, km/h, mm and hPa.
NetworkReading FullReading() {
    NetworkReading r;
    r.time = 1705361400;  // 2024-01-15 23:30:00 UTC, 00:30 on the 16th in Paris
    r.condition = 1;
    r.pressureTrend = 4;
    // Values as a station's averages and conversions leave them.
    r.values[kOutdoorTemperature] = 21.5f;
    r.values[kOutdoorHumidity] = 42.6f;
    r.values[kRelativePressure] = 1009.6f;
    r.values[kWindSpeed] = 10.3f;
    r.values[kWindDirection] = 292.5f;
    r.values[kWindGust] = 25.2f;
    r.values[kSolarRadiation] = 512;
    r.values[kUvIndex] = 3.5f;
    r.values[kIndoorTemperature] = 20.25f;
    r.values[kIndoorHumidity] = 45;
    r.values[kDewPoint] = 14.6f;
    r.values[kRainfall1h] = 0.8f;
    r.values[kRainfall24h] = 5.4f;
    r.values[kTemperature1] = 18.2f;
    r.values[kTemperature1 + 1] = -3.7f;
    r.values[kSoilTemperature1] = 12.3f;
    r.rainDay = 3.2f;
    r.rainMonth = 20.32f;  // 0.8 in
    r.rainYear = 120.4f;
    r.rainRate = 2.4f;
    r.longitude = 2.3522f;
    r.latitude = 48.8566f;
    return r;
}

// A station with a thermometer, a hygrometer, a barometer and a calm
// anemometer: everything else is missing.
NetworkReading SparseReading(uint32_t time) {
    NetworkReading r;
    r.time = time;
    r.condition = 10;
    r.pressureTrend = 7;
    r.values[kOutdoorTemperature] = 21.5f;
    r.values[kOutdoorHumidity] = 65;
    r.values[kRelativePressure] = 1013.25f;
    r.values[kWindSpeed] = 0;
    return r;
}

class LogFile {
  public:
    LogFile() { log.Open(1, m_dir.File("Websites-Exports.log")); }
    std::string Text() { return ReadWholeFile(m_dir.File("Websites-Exports.log")); }
    CTraceLog log{3};

  private:
    TempDir m_dir;
};

std::string Send(const NetworkSettings& settings, const NetworkReading& reading,
                 bool* sent = nullptr, const HttpGetLimits& limits = HttpGetLimits(),
                 NetworkSentTimes* times = nullptr) {
    LogFile file;
    CHttpSession session(limits, nullptr);
    NetworkSentTimes fresh;
    const bool any =
        SendToHttpNetworks(settings, reading, session, &file.log, times ? times : &fresh);
    if (sent != nullptr)
        *sent = any;
    return file.Text();
}

}  // namespace

TEST(NetworkUploads, EachNetworkReceivesItsLayoutForAFullReading) {
    PinnedTimeZone zone("Europe/Paris");
    NetworkServer server(&Authority());
    bool sent = false;
    const std::string log = Send(AllNetworks(server), FullReading(), &sent);
    EXPECT_TRUE(sent);
    // Humidity and direction whole, each value to the decimals of its
    // protocol, no ";" inside a query value; AWEKAS with its fields 19 to 25.
    const std::vector<std::string> expected = {
        "/extern/eingabe_pruefung.php?val=aw-user;5ebe2294ecd0e0f08eab7690d2a6ee69;16.01.2024;"
        "00:30;21.5;43;1009.6;3.2;10.3;293;3;;;de;1;25.2;512;3.5;;;12.3;2.4;Nimbulo;2.3522;"
        "48.8566;",
        "/scripts/stations/lien_direct_wswin.php?val=pm-user;pm-pass;16/01/2024;00:30;21.5;20.3;"
        "43;1009.6;10.3;293;25.2;14.6;5.4;",
        "/weatherstation/updateweatherstation.php?ID=IPARIS12&PASSWORD=wu-pass&dateutc=2024-01-15+"
        "23%3A30%3A00&winddir=293&windspeedmph=6.4&windgustmph=15.7&tempf=70.7&indoortempf=68.5&"
        "temp2f=64.8&temp3f=25.3&humidity=43&indoorhumidity=45&dewptf=58.3&rainin=0.03&"
        "dailyrainin=0.13&baromin=29.813&clouds=FEW&solarradiation=512&UV=3.5&softwaretype="
        "Nimbulo&action=updateraw",
        "/pwsupdate/pwsupdate.php?ID=pws-id&PASSWORD=pws-pass&dateutc=2024-01-15+23%3A30%3A00&"
        "winddir=293&windspeedmph=6.4&windgustmph=15.7&tempf=70.7&humidity=43&dewptf=58.3&"
        "rainin=0.03&yearrainin=4.74&monthrainin=0.8&dailyrainin=0.13&baromin=29.813&clouds=FEW&"
        "solarradiation=512&UV=3.5&softwaretype=Nimbulo&action=updateraw",
    };
    EXPECT_EQ(server.Targets(), expected);
    EXPECT_NE(log.find("Data successfully sent - extern/eingabe_pruefung.php?val=aw-user;***;"
                       "16.01.2024;00:30;21.5;43;"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Data successfully sent - scripts/stations/lien_direct_wswin.php?val=pm-"
                       "user;***;16/01/2024;"),
              std::string::npos);
    EXPECT_NE(log.find("Data successfully sent - weatherstation/updateweatherstation.php?ID="
                       "IPARIS12&PASSWORD=***&dateutc="),
              std::string::npos);
    EXPECT_NE(log.find("Data successfully sent - pwsupdate/pwsupdate.php?ID=pws-id&PASSWORD=***&"),
              std::string::npos);
}

// Missing values leave empty fields in the lists and no parameter in the
// others; the local date and time follow the daylight-saving change, the
// UTC date does not.
TEST(NetworkUploads, MissingValuesAndTheDaylightSavingChange) {
    PinnedTimeZone zone("Europe/Paris");
    NetworkServer server(&Authority());
    // 00:30 UTC on 31 March 2024 is 01:30 in Paris (winter time), 01:30 UTC
    // is 03:30 (summer time from 02:00).
    Send(AllNetworks(server), SparseReading(1711845000));
    Send(AllNetworks(server), SparseReading(1711848600));
    const std::vector<std::string> expected = {
        "/extern/eingabe_pruefung.php?val=aw-user;5ebe2294ecd0e0f08eab7690d2a6ee69;31.03.2024;"
        "01:30;21.5;65;1013.3;;0;;;;;de;;;;;;;;;Nimbulo;;;",
        "/scripts/stations/lien_direct_wswin.php?val=pm-user;pm-pass;31/03/2024;01:30;21.5;;65;"
        "1013.3;0;;;;;",
        "/weatherstation/updateweatherstation.php?ID=IPARIS12&PASSWORD=wu-pass&dateutc=2024-03-31+"
        "00%3A30%3A00&windspeedmph=0&tempf=70.7&humidity=65&baromin=29.921&softwaretype=Nimbulo&"
        "action=updateraw",
        "/pwsupdate/pwsupdate.php?ID=pws-id&PASSWORD=pws-pass&dateutc=2024-03-31+00%3A30%3A00&"
        "windspeedmph=0&tempf=70.7&humidity=65&baromin=29.921&softwaretype=Nimbulo&action="
        "updateraw",
        "/extern/eingabe_pruefung.php?val=aw-user;5ebe2294ecd0e0f08eab7690d2a6ee69;31.03.2024;"
        "03:30;21.5;65;1013.3;;0;;;;;de;;;;;;;;;Nimbulo;;;",
        "/scripts/stations/lien_direct_wswin.php?val=pm-user;pm-pass;31/03/2024;03:30;21.5;;65;"
        "1013.3;0;;;;;",
        "/weatherstation/updateweatherstation.php?ID=IPARIS12&PASSWORD=wu-pass&dateutc=2024-03-31+"
        "01%3A30%3A00&windspeedmph=0&tempf=70.7&humidity=65&baromin=29.921&softwaretype=Nimbulo&"
        "action=updateraw",
        "/pwsupdate/pwsupdate.php?ID=pws-id&PASSWORD=pws-pass&dateutc=2024-03-31+01%3A30%3A00&"
        "windspeedmph=0&tempf=70.7&humidity=65&baromin=29.921&softwaretype=Nimbulo&action="
        "updateraw",
    };
    EXPECT_EQ(server.Targets(), expected);
}

// A password with "&", "+", "#" and a blank reaches the server as it is, and
// neither it, its encoded form nor the AWEKAS digest is ever logged — not
// even when a server answers with the query it received.
TEST(NetworkUploads, SpecialPasswordsArriveIntactAndStayOutOfTheLog) {
    PinnedTimeZone zone("Europe/Paris");
    NetworkServer server(&Authority());
    const std::string password = "p&s+w #rd";
    const std::string digest = "40bc1acf11e2d7f6a0c57f68a8ece9af";  // MD5 of the password
    NetworkSettings s = AllNetworks(server);
    s.awekas.password = s.previMeteo.password = s.wunderground.password = password;
    s.pwsWeather.password = password;
    s.awekasDigest = digest;
    s.previMeteo.username = "pm user&1";
    server.SetAnswers("pwsupdate word p%26s%2Bw%20%23rd-" + digest +
                      "\n"
                      "eingabe word " +
                      digest + "\n");
    const std::string log = Send(s, FullReading());

    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].params.at("val").substr(0, 41), "aw-user;" + digest + ";");
    EXPECT_EQ(requests[1].params.at("val").substr(0, 20), "pm user&1;" + password + ";");
    EXPECT_EQ(requests[2].params.at("PASSWORD"), password);
    EXPECT_EQ(requests[2].params.at("ID"), "IPARIS12");
    EXPECT_EQ(requests[2].params.at("tempf"), "70.7");
    EXPECT_EQ(requests[3].params.at("PASSWORD"), password);
    EXPECT_NE(requests[2].target.find("&PASSWORD=p%26s%2Bw%20%23rd&"), std::string::npos);

    for (const std::string& secret : {password, std::string("p%26s%2Bw%20%23rd"), digest,
                                      std::string("p&s+w"), std::string("%23rd")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    EXPECT_NE(log.find("val=pm%20user%261;***;"), std::string::npos) << log;
    EXPECT_NE(log.find("PASSWORD=***&dateutc"), std::string::npos);
    EXPECT_NE(log.find("AWEKAS: Unable to send data, server reply \"***\"."), std::string::npos);
    EXPECT_NE(log.find("PWS Weather: Unable to send data, server reply \"***-***\"."),
              std::string::npos);
}

// What each kind of answer gives: only the success word itself, with a 2xx
// status, counts; the others are logged and the next network is still tried.
TEST(NetworkUploads, AnswersOtherThanTheSuccessWordAreLoggedAndSkipped) {
    PinnedTimeZone zone("Europe/Paris");
    NetworkServer server(&Authority());
    const struct {
        const char* rule;
        bool sent;
        const char* logged;
    } cases[] = {
        {"updateweatherstation word success", true,
         "Data successfully sent - weatherstation/updateweatherstation.php?ID=IPARIS12&"},
        {"updateweatherstation word Success", false,
         "Weather Underground: Unable to send data, server reply \"Success\"."},
        {"updateweatherstation word INVALIDPASSWORDID|Password", false,
         "Weather Underground: Unable to send data, server reply "
         "\"INVALIDPASSWORDID|Password\"."},
        {"updateweatherstation word -", false,
         "Weather Underground: Unable to send data, server reply \"\"."},
        {"updateweatherstation word success-and-more", false, "server reply \"success-and-more\""},
        {"updateweatherstation status 500 success", false,
         "Weather Underground: Unable to send data, server reply \"success\". (HTTP status 500)"},
        {"updateweatherstation status 404 Not-found", false,
         "server reply \"Not-found\". (HTTP status 404)"},
        {"updateweatherstation close", false,
         "Weather Underground: Unable to send request, error 52 (Server returned nothing"},
    };
    for (const auto& c : cases) {
        server.SetAnswers(c.rule);
        NetworkSettings s = AllNetworks(server);
        s.awekas.enabled = s.previMeteo.enabled = s.pwsWeather.enabled = false;
        bool sent = false;
        const std::string log = Send(s, FullReading(), &sent);
        EXPECT_EQ(sent, c.sent) << c.rule;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.rule << ":\n" << log;
    }

    // One network's failure does not keep the others from their turn, and
    // one success is enough.
    server.SetAnswers("eingabe word NO\nlien_direct status 503 busy\npwsupdate word failed\n");
    bool sent = false;
    const std::string log = Send(AllNetworks(server), FullReading(), &sent);
    EXPECT_TRUE(sent);
    EXPECT_NE(log.find("AWEKAS: Unable to send data, server reply \"NO\"."), std::string::npos);
    EXPECT_NE(log.find("PreviMeteo: Unable to send data, server reply \"busy\". (HTTP status 503)"),
              std::string::npos);
    EXPECT_NE(log.find("Data successfully sent - weatherstation/"), std::string::npos);
    EXPECT_NE(log.find("PWS Weather: Unable to send data, server reply \"failed\"."),
              std::string::npos);
    server.SetAnswers(
        "eingabe word NO\nlien_direct word NO\nupdateweather word NO\npwsupdate "
        "word NO\n");
    Send(AllNetworks(server), FullReading(), &sent);
    EXPECT_FALSE(sent);
}

// Each network is sent a record until it takes it: a network that failed is
// tried again with the same record although another one took it, and a
// network that took it is not sent it again.
TEST(NetworkUploads, EachNetworkRetriesItsOwnFailures) {
    PinnedTimeZone zone("Europe/Paris");
    NetworkServer server(&Authority());
    server.SetAnswers("eingabe word NO\nlien_direct status 503 busy\npwsupdate word failed\n");
    NetworkSentTimes times;
    bool sent = false;
    Send(AllNetworks(server), FullReading(), &sent, HttpGetLimits(), &times);
    EXPECT_TRUE(sent);
    EXPECT_EQ(times.wunderground, FullReading().time);
    EXPECT_EQ(times.awekas, 0u);
    const auto paths = [&](size_t from) {
        std::vector<std::string> seen;
        const std::vector<std::string> targets = server.Targets();
        for (size_t i = from; i < targets.size(); ++i)
            seen.push_back(targets[i].substr(0, targets[i].find('?')));
        return seen;
    };
    const size_t first = server.Targets().size();
    ASSERT_EQ(first, 4u);

    server.SetAnswers("");  // every network takes it now
    Send(AllNetworks(server), FullReading(), &sent, HttpGetLimits(), &times);
    EXPECT_TRUE(sent);
    EXPECT_EQ(paths(first), (std::vector<std::string>{"/extern/eingabe_pruefung.php",
                                                      "/scripts/stations/lien_direct_wswin.php",
                                                      "/pwsupdate/pwsupdate.php"}));
    // All took it: nothing more for this record; the next record goes to all.
    const size_t second = server.Targets().size();
    Send(AllNetworks(server), FullReading(), &sent, HttpGetLimits(), &times);
    EXPECT_FALSE(sent);
    EXPECT_EQ(server.Targets().size(), second);
    NetworkReading next = FullReading();
    next.time += 300;
    Send(AllNetworks(server), next, &sent, HttpGetLimits(), &times);
    EXPECT_EQ(paths(second).size(), 4u);
}

// A server that never answers costs the time-out and no more; one that
// answers 100 MB is read up to the limit only.
TEST(NetworkUploads, SilentAndEndlessServersAreCutShort) {
    PinnedTimeZone zone("Europe/Paris");
    NetworkServer server(&Authority());
    server.SetAnswers("eingabe silent\nlien_direct huge 100\n");
    HttpGetLimits limits;
    limits.totalTimeoutSeconds = 2;
    limits.maxAnswerBytes = 4096;
    bool sent = false;
    const std::string log = Send(AllNetworks(server), FullReading(), &sent, limits);
    EXPECT_TRUE(sent);
    EXPECT_NE(log.find("AWEKAS: Unable to send request, error 28 (Timeout was reached)."),
              std::string::npos)
        << log;
    const std::string reply =
        "PreviMeteo: Unable to send data, server reply \"" + std::string(200, 'x') + "...\".";
    EXPECT_NE(log.find(reply), std::string::npos) << log;
    EXPECT_NE(log.find("Data successfully sent - weatherstation/"), std::string::npos);
    EXPECT_NE(log.find("Data successfully sent - pwsupdate/"), std::string::npos);
    // The server got to write far less than it meant to before the client
    // went away.
    ASSERT_TRUE(server.WaitForRequests(4));
    for (int i = 0; i < 100 && server.HugeAnswerBytes().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(server.HugeAnswerBytes().empty());
    EXPECT_LT(std::stoll(server.HugeAnswerBytes()), 100LL * 1024 * 1024);
}

TEST(NetworkUploads, AStopEndsARequestInProgress) {
    NetworkServer server(&Authority());
    server.SetAnswers("eingabe silent\n");
    std::atomic<bool> stop{false};
    HttpGetLimits limits;
    limits.totalTimeoutSeconds = 120;
    CHttpSession session(limits, &stop);
    std::thread stopper([&] {
        server.WaitForRequests(1);
        stop = true;
    });
    const HttpGetResult result = session.Get(
        "https://" + server.Host() + "/extern/eingabe_pruefung.php", Authority().CaFile());
    stopper.join();
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.error, 42);  // aborted by the stop, not timed out
}

// The server's certificate is checked: without the authority that signed it
// the request is refused; a plain-HTTP server is reached when the Host says
// so; a Host that is not a server name is refused before any request.
TEST(NetworkUploads, CertificatesAndHostSettings) {
    PinnedTimeZone zone("Europe/Paris");
    NetworkServer tls(&Authority());
    NetworkSettings s = AllNetworks(tls);
    s.awekas.enabled = s.previMeteo.enabled = s.pwsWeather.enabled = false;
    s.wunderground.caFile.clear();
    bool sent = true;
    std::string log = Send(s, FullReading(), &sent);
    EXPECT_FALSE(sent);
    EXPECT_NE(log.find("Weather Underground: Unable to send request, error 60 ("),
              std::string::npos)
        << log;
    s.wunderground.caFile = Authority().CaFile();
    s.wunderground.host = "localhost:" + std::to_string(tls.Port());
    Send(s, FullReading(), &sent);
    EXPECT_TRUE(sent);

    NetworkServer plain(nullptr);
    s.wunderground.host = "http://" + plain.Host();
    Send(s, FullReading(), &sent);
    EXPECT_TRUE(sent);
    EXPECT_EQ(plain.Requests().size(), 1u);
    s.wunderground.host = plain.Host();  // HTTPS by default: the server cannot speak it
    Send(s, FullReading(), &sent);
    EXPECT_FALSE(sent);

    s.wunderground.host = "evil.example/x?PASSWORD=";
    log = Send(s, FullReading(), &sent);
    EXPECT_FALSE(sent);
    EXPECT_NE(log.find("Weather Underground: Unable to send request, the Host setting "
                       "\"evil.example/x?PASSWORD=\" is not a server (name or name:port)."),
              std::string::npos)
        << log;
}

TEST(NetworkUploads, ServerAddresses) {
    const struct {
        const char* text;
        const char* origin;  // null: refused
    } cases[] = {
        {"weatherstation.wunderground.com", "https://weatherstation.wunderground.com"},
        {"127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"HTTP://www.example.org:80", "http://www.example.org:80"},
        {"https://[::1]:443", "https://[::1]:443"},
        {"", nullptr},
        {"https://", nullptr},
        {"host:", nullptr},
        {"host:0", nullptr},
        {"host:65536", nullptr},
        {"host:12a", nullptr},
        {"user:pw@host", nullptr},
        {"host/path", nullptr},
        {"host name", nullptr},
        {"ftp://host", nullptr},
        {"[::1", nullptr},
    };
    for (const auto& c : cases) {
        std::string origin;
        EXPECT_EQ(ParseServerAddress(c.text, &origin), c.origin != nullptr) << c.text;
        if (c.origin != nullptr) {
            EXPECT_EQ(origin, c.origin) << c.text;
        }
    }
}

// Windy: metric values, wind in m/s, the station password in a header and
// never in the query; any 2xx status is a success, a 429 (too soon) is not.
TEST(NetworkUploads, WindyTakesMetricValuesAndItsPasswordInAHeader) {
    PinnedTimeZone zone("Europe/Paris");
    NetworkServer server(&Authority());
    NetworkSettings s;
    s.windy.enabled = true;
    s.windy.username = "station 1";
    s.windy.password = "w&nd pass";
    s.windy.host = server.Host();
    s.windy.caFile = Authority().CaFile();
    LogFile file;
    CHttpSession session(HttpGetLimits(), nullptr);
    EXPECT_TRUE(SendToWindy(s, FullReading(), session, &file.log));
    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target,
              "/api/v2/observation/update?id=station%201&time=2024-01-15T23%3A30%3A00Z&temp=21.5&"
              "dewpoint=14.6&humidity=43&mbar=1009.6&wind=2.9&gust=7&winddir=293&precip=0.8&uv=3.5&"
              "solarradiation=512&softwaretype=Nimbulo");
    EXPECT_EQ(requests[0].params.at("HEADER-Authorization"), "Bearer w&nd pass");

    server.SetAnswers("observation status 429 too-soon\n");
    EXPECT_FALSE(SendToWindy(s, FullReading(), session, &file.log));
    s.windy.enabled = false;
    EXPECT_FALSE(SendToWindy(s, FullReading(), session, &file.log));
    EXPECT_EQ(server.Requests().size(), 2u);
    const std::string log = file.Text();
    EXPECT_NE(log.find("Data successfully sent - api/v2/observation/update?id=station%201&time="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Windy: Unable to send data, server reply \"too-soon\". (HTTP status 429)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("w&nd"), std::string::npos);
}

// MQTT against Debian's mosquitto on 127.0.0.1: the reading arrives as the
// broker keeps it, plain and over TLS with the test authority; a refused
// login, an unknown authority and a closed port are logged without the
// password.
TEST(NetworkUploads, MqttPublishesTheReadingToABroker) {
    PinnedTimeZone zone("Europe/Paris");
    const std::string password = "mq p&ss #1";
    MqttBroker broker("station", password, Authority());
    NetworkSettings s;
    s.mqtt.enabled = true;
    s.mqtt.username = "station";
    s.mqtt.password = password;
    s.mqtt.host = "127.0.0.1:" + std::to_string(broker.Port());
    s.mqttTopic = "home/weather/current";
    MqttLimits limits;
    limits.totalTimeoutSeconds = 10;
    LogFile file;
    EXPECT_TRUE(SendToMqtt(s, FullReading(), limits, nullptr, &file.log));
    EXPECT_EQ(broker.Retained(s.mqttTopic, "station", password), BuildMqttPayload(FullReading()));

    NetworkReading later = FullReading();
    later.time += 300;
    s.mqtt.host = "mqtts://localhost:" + std::to_string(broker.TlsPort());
    s.mqtt.caFile = Authority().CaFile();
    EXPECT_TRUE(SendToMqtt(s, later, limits, nullptr, &file.log));
    EXPECT_EQ(broker.Retained(s.mqttTopic, "station", password), BuildMqttPayload(later));

    s.mqtt.caFile.clear();
    EXPECT_FALSE(SendToMqtt(s, FullReading(), limits, nullptr, &file.log));
    s.mqtt.host = "mqtt://127.0.0.1:" + std::to_string(broker.Port());
    s.mqtt.password = "wrong p&ss";
    EXPECT_FALSE(SendToMqtt(s, FullReading(), limits, nullptr, &file.log));
    s.mqtt.host = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    EXPECT_FALSE(SendToMqtt(s, FullReading(), limits, nullptr, &file.log));
    s.mqttTopic = "home/#";
    EXPECT_FALSE(SendToMqtt(s, FullReading(), limits, nullptr, &file.log));
    // What the broker keeps is still the last message it took.
    EXPECT_EQ(broker.Retained("home/weather/current", "station", password),
              BuildMqttPayload(later));

    const std::string log = file.Text();
    EXPECT_NE(log.find("Data successfully sent - home/weather/current (MQTT, "), std::string::npos)
        << log;
    EXPECT_NE(log.find("MQTT: Unable to send data, the broker refused the connection: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("MQTT: Unable to send data, the Topic setting \"home/#\" is not a topic"),
              std::string::npos);
    for (const char* secret : {"mq p&ss", "wrong p&ss", "p%26ss"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // Four failures, each with its own line.
    size_t failures = 0;
    for (size_t at = log.find("MQTT: Unable"); at != std::string::npos;
         at = log.find("MQTT: Unable", at + 1))
        ++failures;
    EXPECT_EQ(failures, 4u) << log;
}
