// The receiver for stations that push their readings: the three protocols'
// requests into archive records, rain from the counters, the listener
// against hostile requests, and the plugin library end to end (readings
// posted over HTTP, records read back through the archive reader).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "Aggregator.h"
#include "Data.h"
#include "GatewayProtocol.h"
#include "Listener.h"
#include "LoopbackPort.h"
#include "PinnedTimeZone.h"
#include "PluginInterface.h"
#include "Probes.h"
#include "PushClient.h"
#include "PushFields.h"
#include "Receiver.h"
#include "TempDir.h"
#include "TraceLog.h"

namespace {

using namespace push;
using pushtest::Get;
using pushtest::Post;
using pushtest::RawConnection;

// The plugin under test is the shared library built into the binary folder that NB_BIN_DIR names
// at compile time; LoadedPushReceiver opens it by this path.
const std::string kPluginPath = NB_BIN_DIR "/Plugins/PushReceiver.so";
// A full Ecowitt upload: the first case expects every key in it to be known (the unknown list
// stays empty), so a key added here that the receiver does not map makes that case fail.
constexpr const char* kEcowittBody =
    "PASSKEY=0123456789ABCDEF0123456789ABCDEF&stationtype=GW1000A_V1.6.3&dateutc=2020-09-07+12:39:"
    "41&tempinf=78.1&humidityin=61&baromrelin=29.991&baromabsin=29.137&tempf=86.7&humidity=35&"
    "winddir=33&windspeedmph=5.37&windgustmph=9.17&maxdailygust=11.41&solarradiation=563.93&uv=5&"
    "rainratein=0.000&eventrainin=0.000&hourlyrainin=0.000&dailyrainin=0.000&weeklyrainin=0.000&"
    "monthlyrainin=0.551&yearlyrainin=0.551&totalrainin=0.551&wh68batt=1.62&wh40batt=1.6&"
    "wh26batt=0&freq=868M&model=GW1000_Pro";

// Builds a reading the way the listener sees a request: the target is split into path and query,
// both the query and the body are parsed as form pairs, and the body's pairs are appended after
// the query's before Interpret sees them. A parse failure is reported through EXPECT but still
// interprets whatever pairs were parsed.
Reading ReadingOf(const std::string& target, const std::string& body) {
    std::string path, query;
    SplitTarget(target, &path, &query);
    std::vector<Pair> pairs, more;
    std::string error;
    EXPECT_TRUE(ParseForm(query, &pairs, &error)) << error;
    EXPECT_TRUE(ParseForm(body, &more, &error)) << error;
    pairs.insert(pairs.end(), more.begin(), more.end());
    return Interpret(pairs);
}

// The record one reading makes on its own.
wdat::ArchiveRecord RecordOf(const Reading& reading) {
    // Default settings and a log sink that drops every line; the reading is added at second 600,
    // and Flush then hands back the interval it opened, so one reading gives exactly one record.
    CAggregator aggregator({}, [](const std::string&) {});
    std::optional<wdat::DownloadedRecord> closed;
    EXPECT_TRUE(aggregator.Add(reading, 600, &closed));
    const std::optional<wdat::DownloadedRecord> record = aggregator.Flush();
    EXPECT_TRUE(record.has_value());
    return record ? record->record : wdat::ArchiveRecord{};
}

// Each case is interpreted, turned into a record, and checked in the record's own units:
// temperatures in tenths of °F, humidity in tenths of a percent, pressure in thousandths of inHg,
// wind in tenths of mph, direction as one of 16 compass points.
TEST(PushProtocols, EachVariantMakesTheExpectedRecord) {
    struct Case {
        std::string name, target, body;
        std::string path;  // the path the target names
        std::function<void(const wdat::ArchiveRecord&, const Reading&)> check;
    };
    // Cases whose data is in the body give an empty expected path, which skips the path check in
    // the loop.
    const Case cases[] = {
        {"Ecowitt POST", "/data/report/", kEcowittBody, "/data/report/",
         [](const wdat::ArchiveRecord& r, const Reading& reading) {
             EXPECT_EQ(reading.stationKey, "0123456789ABCDEF0123456789ABCDEF");
             EXPECT_EQ(reading.firmware, "GW1000A_V1.6.3");
             EXPECT_EQ(reading.consoleTime, 1599482381);
             EXPECT_TRUE(reading.unknown.empty()) << reading.unknown[0].key;
             // tempf=86.7 becomes 867 tenths of °F; one reading is also its own high.
             EXPECT_EQ(r.outsideTemp, 867);
             EXPECT_EQ(r.highOutsideTemp, 867);
             EXPECT_EQ(r.outsideHumidity, 350);
             EXPECT_EQ(r.insideTemp, 781);
             EXPECT_EQ(r.insideHumidity, 610);
             // baromrelin=29.991 inHg becomes 29991; the relative pressure is taken over
             // baromabsin.
             EXPECT_EQ(r.barometer, 29991);
             // windspeedmph=5.37 rounds to 54 tenths and windgustmph=9.17 to 92, the gust being
             // the interval's high wind.
             EXPECT_EQ(r.averageWind, 54);
             EXPECT_EQ(r.highWind, 92);
             // 33° falls in the sector of 22.5° centred on 22.5°, point 1 of the 16.
             EXPECT_EQ(r.windDirection, 1);  // 33° is NNE
             EXPECT_EQ(r.solar, 564);
             EXPECT_EQ(r.uv, 50);
             // totalrainin=0.551 gives no rain: the first counter value seen only sets the base
             // later readings are measured from.
             EXPECT_EQ(r.rain & wdat::kRainClicksMask, 0) << "the first counter is a base";
         }},
        {"Ecowitt on a GET query", "/data/report?PASSKEY=K&tempf=32.0&baromabsin=29.5", "",
         "/data/report",
         [](const wdat::ArchiveRecord& r, const Reading&) {
             EXPECT_EQ(r.outsideTemp, 320);
             // Only baromabsin is sent, so its 29.5 inHg is used as the barometer.
             EXPECT_EQ(r.barometer, 29500) << "the absolute pressure when no relative one";
         }},
        {"Ambient glued to the path",
         "/uploadPASSKEY=K&tempf=50.0&humidity=80&winddir=90&windspeedmph=4&windgustmph=10&"
         "windgustdir=270&soiltemp1f=48&soilhum1=30",
         "", "/upload",
         [](const wdat::ArchiveRecord& r, const Reading& reading) {
             EXPECT_EQ(reading.stationKey, "K");
             EXPECT_EQ(r.outsideTemp, 500);
             // winddir=90 is point 4 (90 / 22.5) and windgustdir=270 is point 12, which the record
             // keeps as the high wind's direction.
             EXPECT_EQ(r.windDirection, 4);       // E
             EXPECT_EQ(r.highWindDirection, 12);  // the gust's own direction, W
             // Soil temperatures are stored as °F plus 90: soiltemp1f=48 becomes 138.
             EXPECT_EQ(r.soilTemps[0], 48 + 90);
             EXPECT_EQ(r.soilMoistures[0], 30);
         }},
        {"Ambient with ?", "/upload?ID=K&tempf=50.0", "", "/upload",
         [](const wdat::ArchiveRecord& r, const Reading&) { EXPECT_EQ(r.outsideTemp, 500); }},
        {"Weather Underground",
         "/weatherstation/updateweatherstation.php?ID=K&PASSWORD=p%26w&tempf=41.5&humidity=90&"
         "dewptf=38.6&windchillf=41.5&winddir=180&windspeedmph=0&windgustmph=0&rainin=0&"
         "dailyrainin=0.1&yearlyrainin=12.34&solarradiation=0&UV=3&indoortempf=70&"
         "indoorhumidity=40&baromin=30.01&absbaromin=29.5&lowbatt=0&dateutc=2016-5-10%202:34:15&"
         "softwaretype=WS-1002&action=updateraw&realtime=1&rtfreq=5",
         "", "/weatherstation/updateweatherstation.php",
         [](const wdat::ArchiveRecord& r, const Reading& reading) {
             // The %26 escape in PASSWORD is decoded to '&' after the pairs are split, so it does
             // not cut the value.
             EXPECT_EQ(reading.password, "p&w");
             // dateutc, with its %20 decoded to a space and single-digit month, day and hour,
             // parsed as UTC seconds.
             EXPECT_EQ(reading.consoleTime, 1462847655);
             // yearlyrainin=12.34 inches kept as 1234 hundredths.
             EXPECT_EQ(reading.yearlyRain, 1234);
             EXPECT_TRUE(reading.unknown.empty()) << reading.unknown[0].key;
             EXPECT_EQ(r.outsideTemp, 415);
             EXPECT_EQ(r.barometer, 30010);
             EXPECT_EQ(r.uv, 30);
             EXPECT_EQ(r.insideTemp, 700);
             EXPECT_EQ(r.insideHumidity, 400);
             // windspeedmph=0 with winddir=180 gives kCalm rather than S, for both the mean and
             // the gust direction.
             EXPECT_EQ(r.windDirection, wdat::kCalm) << "no direction without wind";
             EXPECT_EQ(r.highWindDirection, wdat::kCalm);
         }},
        {"HP1001 metric names",
         "/weatherstation/updateweatherstation.php?ID=K&intemp=20&"
         "outtemp=10&relbaro=1013.25&light=12670&rainrate=25.4",
         "", "/weatherstation/updateweatherstation.php",
         [](const wdat::ArchiveRecord& r, const Reading&) {
             // HP1001 names are metric: intemp=20 °C is 68.0 °F (680) and outtemp=10 °C is 50.0 °F
             // (500).
             EXPECT_EQ(r.insideTemp, 680);
             EXPECT_EQ(r.outsideTemp, 500);
             // relbaro=1013.25 hPa is 29.921 inHg.
             EXPECT_EQ(r.barometer, 29921);
             // light=12670 lux becomes 100, a factor of 126.7.
             EXPECT_EQ(r.solar, 100);
             // rainrate=25.4 mm/h is 1 in/h, stored as 100 hundredths per hour.
             EXPECT_EQ(r.highRainRate, 100) << "1 in/h in hundredths per hour";
         }},
        {"-9999 is no reading", "/data/report", "PASSKEY=K&tempf=-9999&humidity=50&uv=-9999", "",
         [](const wdat::ArchiveRecord& r, const Reading&) {
             // -9999 marks a missing value: temperature takes kNoData16, UV takes kNoSensor, and
             // the other fields of the same request are still kept.
             EXPECT_EQ(r.outsideTemp, wdat::kNoData16);
             EXPECT_EQ(r.outsideHumidity, 500);
             EXPECT_EQ(r.uv, wdat::kNoSensor);
         }},
        {"unknown fields are kept aside", "/data/report",
         "PASSKEY=K&tempf=50&wn99_new=7&humidity=60", "",
         [](const wdat::ArchiveRecord& r, const Reading& reading) {
             // A key the receiver does not know is kept with its raw value in reading.unknown, in
             // the order met, without stopping the known keys around it.
             ASSERT_EQ(reading.unknown.size(), 1u);
             EXPECT_EQ(reading.unknown[0].key, "wn99_new");
             EXPECT_EQ(reading.unknown[0].value, "7");
             EXPECT_EQ(r.outsideTemp, 500);
         }},
        {"extra sensors", "/data/report",
         "PASSKEY=K&temp1f=60&humidity1=55&temp9f=70&soilmoisture1=30&leafwetness_ch1=100&"
         "tf_ch1=55&tf_ch2=56&soiltemp2f=44",
         "",
         [](const wdat::ArchiveRecord& r, const Reading&) {
             // temp1f=60 goes to the first extra temperature as 150, the same +90 offset as soil
             // temperatures; temp9f has no place in the record and shows nowhere here.
             EXPECT_EQ(r.extraTemps[0], 150);
             EXPECT_EQ(r.extraHumidities[0], 55);
             EXPECT_EQ(r.soilMoistures[0], 30);
             EXPECT_EQ(r.leafWetness[0], 15);
             // tf_ch1=55 has no soil sensor of channel 1 to compete with, so it fills soilTemps[0]
             // (55 + 90 = 145).
             EXPECT_EQ(r.soilTemps[0], 145) << "a probe fills a free soil temperature";
             // soiltemp2f=44 (134) is expected in soilTemps[1] rather than tf_ch2=56.
             EXPECT_EQ(r.soilTemps[1], 134) << "a soil sensor wins over a probe";
             // Only extra sensors are sent, so the main outside temperature stays kNoData16.
             EXPECT_EQ(r.outsideTemp, wdat::kNoData16);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = ReadingOf(c.target, c.body);
        std::string path, query;
        SplitTarget(c.target, &path, &query);
        if (!c.path.empty()) {
            EXPECT_EQ(path, c.path);
        }
        // Every case must count at least one reading the archive keeps; a request with none is the
        // separate check after the loop.
        EXPECT_GT(reading.readings, 0);
        c.check(RecordOf(reading), reading);
    }
    // Nothing the archive keeps: no reading.
    EXPECT_EQ(ReadingOf("/data/report?PASSKEY=K&freq=868M&wh65batt=0", "").readings, 0);
}

// The form parser's limits: bad escapes, a request over kMaxRequestBytes and more than kMaxPairs
// pairs are refused, and the too-many-pairs error names "fields".
TEST(PushProtocols, MalformedAndOversizedRequestsAreRefused) {
    std::vector<Pair> pairs;
    std::string error;
    // '%' must be followed by two hex digits: G is not one, and "%2" at the end has only one.
    EXPECT_FALSE(ParseForm("tempf=%G1", &pairs, &error));
    EXPECT_FALSE(ParseForm("tempf=1%2", &pairs, &error));
    EXPECT_FALSE(ParseForm(std::string(kMaxRequestBytes + 1, 'a'), &pairs, &error));
    std::string many;
    // The loop runs kMaxPairs + 1 times, one pair over the limit.
    for (size_t i = 0; i <= kMaxPairs; ++i)
        many += "f" + std::to_string(i) + "=1&";
    EXPECT_FALSE(ParseForm(many, &pairs, &error));
    EXPECT_NE(error.find("fields"), std::string::npos);
    // Empty segments between '&' are dropped, a key with no '=' or an empty value is kept, and so
    // is a pair whose key is empty: "a", "b=", "=c" make three pairs, the last with key "" and
    // value "c".
    ASSERT_TRUE(ParseForm("&&a&b=&=c&", &pairs, &error));
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].key, "a");
    EXPECT_EQ(pairs[2].value, "c");
    // Words, month 13, hour 25 and a date with no time are all refused.
    for (const char* stamp : {"now", "2020-13-01 00:00:00", "2020-01-01 25:00:00", "2020-01-01"})
        EXPECT_FALSE(ParseUtcStamp(stamp).has_value()) << stamp;
}

// Rain of each interval from a sequence of (minute, counter in hundredths).
TEST(PushRain, CountsTheCounterAcrossResetsAndGaps) {
    // The counter is in hundredths of an inch.
    struct Step {
        int minute;
        int64_t counter;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        // One entry per record, the last coming from Flush.
        std::vector<int> clicks;  // per record, in order
    };
    // Traced with 5-minute intervals: in the first case 100 is the base, 102 adds 2 in [0,5),
    // minute 6 closes that record and 105 adds 3 to the flushed one. In the second, 1005 adds 5,
    // the drop to 3 counts 3 from zero and 4 adds 1: 9 in one record. In the third, the fall to
    // 500 is only a new base, then 502 adds 2. With a 59-minute gap the rise to 300 counts
    // nothing; a 9-minute gap keeps its 10.
    const Case cases[] = {
        {"first reading gives none", {{0, 100}, {1, 102}, {6, 105}}, {2, 3}},
        {"small reset counts from zero", {{0, 1000}, {1, 1005}, {2, 3}, {3, 4}}, {9}},
        {"large drop is a new base", {{0, 1000}, {1, 500}, {2, 502}}, {2}},
        {"a long gap makes up no rain", {{0, 100}, {1, 101}, {60, 300}, {61, 301}}, {1, 1}},
        {"a short gap keeps the rain", {{0, 100}, {9, 110}}, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        // The first setting is the interval in minutes and the second selects the piezo counter,
        // as the next test's two aggregators show.
        CAggregator aggregator({5, false, 3}, [&](const std::string& l) { lines.push_back(l); });
        std::vector<int> clicks;
        for (const Step& step : c.steps) {
            Reading r;
            r.totalRain = step.counter;
            r.outsideTemp = 50;
            ++r.readings;
            std::optional<wdat::DownloadedRecord> closed;
            // 1000 * 60 * 5 * 60 seconds is a multiple of 300, so minute 0 starts an interval and
            // minute / 5 is its index.
            ASSERT_TRUE(aggregator.Add(r, 1000 * 60 * 5 * 60LL + step.minute * 60, &closed));
            if (closed)
                clicks.push_back(closed->record.rain & wdat::kRainClicksMask);
        }
        if (const auto last = aggregator.Flush())
            clicks.push_back(last->record.rain & wdat::kRainClicksMask);
        EXPECT_EQ(clicks, c.clicks);
        // Only the two cases with neither a counter drop nor a long gap may log nothing.
        if (c.name != "first reading gives none" && c.name != "a short gap keeps the rain") {
            EXPECT_FALSE(lines.empty()) << "resets and gaps are logged";
        }
    }
}

// With no total, the yearly counter drives the rain; the piezo aggregator reads piezoYearlyRain
// instead, so the same readings give 6 and 2 hundredths.
TEST(PushRain, YearlyCounterPiezoAndComputedRate) {
    CAggregator tipping({5, false, 3}, [](const std::string&) {});
    CAggregator piezo({5, true, 3}, [](const std::string&) {});
    std::optional<wdat::DownloadedRecord> closed;
    for (int minute : {0, 1}) {
        Reading r;
        r.yearlyRain = 200 + minute * 6;  // no total: the yearly sum
        r.piezoYearlyRain = 300 + minute * 2;
        r.readings = 1;
        // 6000 s is a multiple of 300, so both readings fall in one interval.
        ASSERT_TRUE(tipping.Add(r, 6000 + minute * 60, &closed));
        ASSERT_TRUE(piezo.Add(r, 6000 + minute * 60, &closed));
    }
    const auto t = tipping.Flush(), p = piezo.Flush();
    EXPECT_EQ(t->record.rain & wdat::kRainClicksMask, 6);
    // With no rate in the readings, the rate comes from the counter's rise: 6 hundredths over 60 s
    // is 3.6 in/h, stored as 360.
    EXPECT_EQ(t->record.highRainRate, 360) << "0.06 in in a minute: 3.6 in/h, computed";
    EXPECT_EQ(p->record.rain & wdat::kRainClicksMask, 2);
    // A closed interval takes nothing more.
    Reading late;
    late.outsideTemp = 1;
    late.readings = 1;
    // Flush closed the interval [6000, 6300), so a reading stamped 6000 is refused.
    EXPECT_FALSE(tipping.Add(late, 6000, &closed));
}

// Five readings at 3000..3240 s share the interval [3000, 3300), so none closes a record until
// Flush.
TEST(PushRain, WindAndMeansOfAnInterval) {
    CAggregator aggregator({5, false, 3}, [](const std::string&) {});
    std::optional<wdat::DownloadedRecord> closed;
    const double speeds[] = {2, 4, 6, 8, 0};
    const double directions[] = {350, 10, 15, 90, 180};
    const double gusts[] = {5, 12, 9, 11, 1};
    for (int i = 0; i < 5; ++i) {
        Reading r;
        r.outsideTemp = 50 + i;
        r.windSpeed = speeds[i];
        r.windDirection = directions[i];
        r.windGust = gusts[i];
        r.readings = 1;
        ASSERT_TRUE(aggregator.Add(r, 3000 + i * 60, &closed));
        EXPECT_FALSE(closed);
    }
    const auto record = aggregator.Flush();
    ASSERT_TRUE(record);
    // The record is stamped with the interval's end: 3300 s is minute 55.
    EXPECT_EQ(record->minute, 55);
    // Temperatures 50..54: mean 52, high 54, low 50, in tenths.
    EXPECT_EQ(record->record.outsideTemp, 520);
    EXPECT_EQ(record->record.highOutsideTemp, 540);
    EXPECT_EQ(record->record.lowOutsideTemp, 500);
    // Mean of 2, 4, 6, 8 and 0 mph is 4.0, stored as 40.
    EXPECT_EQ(record->record.averageWind, 40);
    // The calm reading (speed 0) is left out of the direction; 350°, 10° and 15° fall in N, 90° in
    // E.
    EXPECT_EQ(record->record.windDirection, 0) << "N holds three of the four windy readings";
    // The highest gust, 12 mph, came with direction 10°, so the high wind is 120 from N.
    EXPECT_EQ(record->record.highWind, 120);
    EXPECT_EQ(record->record.highWindDirection, 0);
    EXPECT_EQ(record->record.windSamples, 5);
}

// A receiver and its listener on a free port of 127.0.0.1.
class PushListenerTest : public ::testing::Test {
  protected:
    // Port 0 lets the system choose a free port, read back through Port(); the listener serves
    // only the two paths given and passes requests to the receiver through a raw pointer.
    void Start(ReceiverSettings settings, CTraceLog* log = nullptr) {
        settings.folder = m_data.Path();
        m_receiver = std::make_unique<CReceiver>(settings, log);
        m_receiver->Start();
        m_listener = std::make_unique<CListener>(
            "127.0.0.1", 0, std::vector<std::string>{"/data/report", "/upload"}, m_receiver.get());
        std::string error;
        ASSERT_TRUE(m_listener->Start(&error)) << error;
        m_port = m_listener->Port();
    }
    void TearDown() override {
        // The listener is destroyed first because it holds a raw pointer to the receiver.
        m_listener.reset();
        m_receiver.reset();
    }

    // Pins the process time zone to UTC for the fixture's lifetime.
    PinnedTimeZone m_utc{"UTC"};
    TempDir m_data;
    std::unique_ptr<CReceiver> m_receiver;
    std::unique_ptr<CListener> m_listener;
    int m_port = 0;
};

TEST_F(PushListenerTest, AnswersEachRequestAsItDeserves) {
    Start({});
    // A slow sender holds a connection with half a request; others are served.
    RawConnection slow(m_port);
    ASSERT_TRUE(slow.Send("POST /data/report HTTP/1.1\r\nContent-Length: 500\r\n\r\ntempf="));

    // PASSKEY, tempf and 1000 more pairs, above kMaxPairs as the 413 expected below shows.
    const std::string many = [] {
        std::string body = "PASSKEY=A&tempf=50";
        for (int i = 0; i < 1000; ++i)
            body += "&x" + std::to_string(i) + "=1";
        return body;
    }();
    struct Case {
        std::string name;
        std::function<int()> send;
        int status;
    };
    const Case cases[] = {
        {"Ecowitt POST pins the station",
         [&] { return Post(m_port, "/data/report/", "PASSKEY=A&tempf=50&totalrainin=1.00"); }, 200},
        {"Ambient GET glued", [&] { return Get(m_port, "/uploadPASSKEY=A&tempf=52"); }, 200},
        {"GET with ?", [&] { return Get(m_port, "/upload?PASSKEY=A&tempf=54"); }, 200},
        {"another station", [&] { return Post(m_port, "/data/report", "PASSKEY=B&tempf=99"); },
         403},
        {"no station key", [&] { return Post(m_port, "/data/report", "tempf=99"); }, 403},
        {"wrong path", [&] { return Post(m_port, "/data/other", "PASSKEY=A&tempf=99"); }, 404},
        {"path prefix only", [&] { return Get(m_port, "/data/report/x?PASSKEY=A&tempf=99"); }, 404},
        {"no known reading", [&] { return Post(m_port, "/data/report", "PASSKEY=A&freq=868M"); },
         400},
        {"wrong method",
         [&] {
             RawConnection c(m_port);
             c.Send("PUT /data/report HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
             return c.Status();
         },
         405},
        {"huge body",
         [&] {
             return Post(m_port, "/data/report", "PASSKEY=A&tempf=1&x=" + std::string(100000, 'a'));
         },
         413},
        {"a thousand fields", [&] { return Post(m_port, "/data/report", many); }, 413},
        {"bad escape", [&] { return Post(m_port, "/data/report", "PASSKEY=A&tempf=%ZZ"); }, 413},
    };
    // Counts the requests answered 200, which the receiver's reading count must match: three here,
    // at tempf 50, 52 and 54.
    int taken = 0;
    for (const Case& c : cases) {
        const int status = c.send();
        // A server that refuses a body it will not read may close the
        // connection before the client reads the answer: refused either way.
        if (c.status == 413 && status == 0)
            continue;
        EXPECT_EQ(status, c.status) << c.name;
        taken += c.status == 200 ? 1 : 0;
    }
    EXPECT_EQ(m_receiver->Status().readings, taken);
    // The stationKey reported is A, the pinned key.
    EXPECT_EQ(m_receiver->Status().stationKey, "A");
    // The pinned station survives a restart through the state file.
    m_listener.reset();
    m_receiver.reset();
    ReceiverSettings again;
    // A new receiver on the same folder, settings left at their defaults, still refuses B.
    Start(again);
    EXPECT_EQ(Post(m_port, "/data/report", "PASSKEY=B&tempf=99"), 403);
    // The first receiver wrote its open interval when it stopped: the mean of
    // the three readings it acknowledged.
    wdat::StoredMonth month;
    std::vector<std::string> files;
    // The archive folder should hold exactly one .wlk month file, written by the first receiver at
    // its stop.
    for (const auto& entry : std::filesystem::directory_iterator(m_data.Path())) {
        if (entry.path().extension() == ".wlk")
            files.push_back(entry.path().string());
    }
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    ASSERT_TRUE(wdat::LoadStoredMonth(bytes, &month));
    int records = 0;
    for (const auto& day : month) {
        if (!day)
            continue;
        for (const auto& raw : day->records) {
            ++records;
            // The three accepted readings (50, 52, 54 °F) land in one interval: its mean is 52.0,
            // stored as 520.
            EXPECT_EQ(wdat::DecodeArchiveRecord(raw.data()).outsideTemp, 520);
        }
    }
    EXPECT_EQ(records, 1);
}

// requestsPerSecond 0.001 allows the burst given in the comment below; the refused password
// request uses one of the two, so the third request is answered 429 and only the second is
// counted.
TEST_F(PushListenerTest, PasswordRateAndAllowList) {
    ReceiverSettings settings;
    settings.password = "s3cret";
    settings.requestsPerSecond = 0.001;  // two at once, then one each 1000 s
    Start(settings);
    const std::string wu = "/upload?ID=K&tempf=50&PASSWORD=";
    EXPECT_EQ(Get(m_port, wu + "wrong"), 403);
    EXPECT_EQ(Get(m_port, wu + "s3cret"), 200);
    EXPECT_EQ(Get(m_port, wu + "s3cret&humidity=3"), 429);
    EXPECT_EQ(m_receiver->Status().readings, 1);

    // Stops the first listener and receiver before starting new ones; gtest's own TearDown call
    // later finds both already empty.
    TearDown();
    ReceiverSettings other;
    other.allowedAddresses = {"192.0.2.1"};
    Start(other);
    EXPECT_EQ(Get(m_port, "/upload?ID=K&tempf=50"), 0) << "the connection is refused at once";
    EXPECT_EQ(m_receiver->Status().readings, 0);
}

TEST_F(PushListenerTest, TheSameRequestTwiceIsTakenOnce) {
    Start({});
    // A fixed dateutc makes both requests identical; the second is answered 200 but not counted
    // again.
    const std::string body = "PASSKEY=A&tempf=50&dateutc=2024-01-01+10:00:00";
    EXPECT_EQ(Post(m_port, "/data/report", body), 200);
    EXPECT_EQ(Post(m_port, "/data/report", body), 200);
    EXPECT_EQ(m_receiver->Status().readings, 1);
}

// A console whose clock is hours off: its readings keep their time of
// arrival, and the log says so once, with the unknown fields once each.
TEST_F(PushListenerTest, ConsoleClockOffAndUnknownFieldsAreLoggedOnce) {
    TempDir logs;
    CTraceLog log;
    log.Open(10, logs.Path() + "/push.log");
    ReceiverSettings settings;
    // The receiver's clock is fixed, so both readings arrive at the same second, which becomes
    // lastReading.
    settings.clock = [] { return int64_t{1718000000}; };  // 2024-06-10 06:13:20 UTC
    Start(settings, &log);
    for (const char* minute : {"00", "01"}) {
        // The stamps are about five hours before the fixed clock, so the readings keep their time
        // of arrival; vpd is not a known field.
        const std::string body =
            std::string("PASSKEY=A&tempf=50&vpd=0.4&dateutc=2024-06-10+01:") + minute + ":00";
        EXPECT_EQ(Post(m_port, "/data/report", body), 200);
    }
    EXPECT_EQ(m_receiver->Status().readings, 2);
    EXPECT_EQ(m_receiver->Status().lastReading, 1718000000);
    m_listener.reset();
    m_receiver.reset();
    // The receiver and listener are destroyed before the log is closed and read, so the log holds
    // everything they wrote.
    log.Close();
    std::ifstream in(logs.Path() + "/push.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto count = [&](const std::string& what) {
        size_t n = 0;
        // Searching again from at + 1 counts every occurrence, including overlapping ones.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("minutes behind: readings keep their time of arrival"), 1u) << text;
    EXPECT_EQ(count("unknown field \"vpd\" = \"0.4\""), 1u) << text;
}

// The plugin library as the core loads it.
class LoadedPushReceiver {
  public:
    // RTLD_NOW resolves every symbol at load and RTLD_LOCAL keeps the library's symbols from later
    // loads. If the library, Create or the plugin is missing, Get() returns null, which each test
    // asserts against; probe stays null when NbPushProbe is not exported.
    explicit LoadedPushReceiver(int slot) {
        m_library = dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_library == nullptr)
            return;
        auto create = reinterpret_cast<PluginCreateFunc>(dlsym(m_library, "Create"));
        m_destroy = reinterpret_cast<PluginDestroyFunc>(dlsym(m_library, "Destroy"));
        probe =
            reinterpret_cast<int (*)(const char*, char*, size_t)>(dlsym(m_library, "NbPushProbe"));
        if (create != nullptr)
            m_plugin = create(slot, nullptr);
    }
    // The plugin is destroyed before dlclose, since its Destroy function and code live in the
    // library being unloaded.
    ~LoadedPushReceiver() {
        Destroy();
        if (m_library != nullptr)
            dlclose(m_library);
    }
    // Safe to call more than once: the pointer is cleared, so the destructor's own call does
    // nothing after an earlier one.
    void Destroy() {
        if (m_plugin != nullptr && m_destroy != nullptr)
            m_destroy(m_plugin);
        m_plugin = nullptr;
    }
    CInterface* operator->() const { return m_plugin; }
    CInterface* Get() const { return m_plugin; }
    int (*probe)(const char*, char*, size_t) = nullptr;

  private:
    void* m_library = nullptr;
    CInterface* m_plugin = nullptr;
    PluginDestroyFunc m_destroy = nullptr;
};

class PushPluginTest : public ::testing::Test {
  protected:
    // The temporary home is exported before any plugin is loaded, so WriteSettings writes the
    // settings under that home.
    void SetUp() override { setenv("NIMBULO_HOME", m_home.Path().c_str(), 1); }
    void TearDown() override { unsetenv("NIMBULO_HOME"); }
    void WriteSettings(const std::string& text) {
        std::filesystem::create_directories(m_home.Path() + "/Plugins");
        // The settings sit under a [PUSH] section heading, followed by the lines given.
        std::ofstream(m_home.Path() + "/Plugins/Push_Plugin_2.cfg") << "[PUSH]\n" << text;
    }

    PinnedTimeZone m_utc{"UTC"};
    TempDir m_home, m_data;
};

TEST_F(PushPluginTest, SourceNeedsAListenElementAndAFolder) {
    LoadedPushReceiver plugin(0);
    ASSERT_NE(plugin.Get(), nullptr);
    const std::string folder = m_data.Path() + "/*.*;";
    const std::pair<std::string, std::string> cases[] = {
        {folder, "nothing to listen on"},
        {"listen:8080/data/report;", "no archive folder"},
        {"listen:x/data;" + folder, "names no port"},
        {"listen:99999/data;" + folder, "names no port"},
        {"listen:host.example:8080/data;" + folder, "no numeric address"},
    };
    for (const auto& [source, message] : cases) {
        try {
            plugin->SetSource(source.c_str());
            ADD_FAILURE() << source << " was taken";
        } catch (const CPluginException& e) {
            EXPECT_NE(e.GetMessage().find(message), std::string::npos) << e.GetMessage();
        }
    }
}

// A few simulated hours posted at one reading a minute, with the console's
// time (the receiver keeps it when told to), a counter reset and a gap:
// the archive read back through the plugin holds one record per interval,
// the expected means, and exactly the rain the counter rose by.
TEST_F(PushPluginTest, ReadingsPostedOverHttpAreReadBackAsRecords) {
    // TimeSource=console makes the receiver keep each reading's dateutc; the high request rate
    // keeps the rate limit out of the way of 150 posts.
    WriteSettings("Interval=5\nTimeSource=console\nRequestsPerSecond=100000\n");
    const int port = FreeLoopbackPort();
    const std::string source =
        "listen:127.0.0.1:" + std::to_string(port) + "/data/report;" + m_data.Path() + "/*.*;";
    int64_t counter = 500;  // hundredths of an inch
    int64_t expectedRain = 0;
    int posted = 0;
    std::set<int> intervals;
    auto post = [&](int minute) {
        // Rounding down to the hour puts minute 0 on an interval start, so minute / 5 is the
        // interval a reading falls in.
        const int64_t t = 1718000000 / 3600 * 3600 + minute * 60;  // 2024-06-10
        std::time_t tt = t;
        std::tm utc{};
        gmtime_r(&tt, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d+%H:%M:%S", &utc);
        const std::string body =
            "PASSKEY=SIM&stationtype=GW1100A_V2.1.4&dateutc=" + std::string(stamp) +
            "&tempf=" + std::to_string(50 + minute % 5) +
            "&humidity=70&windspeedmph=3&winddir=180&windgustmph=" +
            std::to_string(5 + minute % 5) + "&totalrainin=" + std::to_string(counter / 100) + "." +
            (counter % 100 < 10 ? "0" : "") + std::to_string(counter % 100);
        ASSERT_EQ(Post(port, "/data/report", body), 200) << minute;
        ++posted;
        intervals.insert(minute / 5);
    };
    {
        // The plugin lives only in this block; its destruction stops the receiver with the last
        // interval still open.
        LoadedPushReceiver plugin(0x1000);
        ASSERT_NE(plugin.Get(), nullptr);
        plugin->SetSource(source.c_str());
        for (int minute = 0; minute < 180; ++minute) {
            // The 30 skipped minutes raise the counter by 210, which is not expected as rain
            // because the gap is long.
            if (minute >= 100 && minute < 130) {  // the console is away: the counter moves on
                counter += 7;
                continue;
            }
            const bool first = minute == 0, afterGap = minute == 130;
            if (minute == 60) {
                // The fall from the counter's value to 2 is counted from zero, so the 2 hundredths
                // are rain.
                counter = 2;  // reset, then 0.02 in fell
                expectedRain += 2;
            } else if (minute % 3 == 0) {
                counter += 3;
                // The first reading only sets the counter's base.
                if (!first && !afterGap)
                    expectedRain += 3;
            }
            post(minute);
        }
        // The program stops with an interval open (minutes 175..179).
    }
    // A second instance on the same source reads back what the first one archived.
    LoadedPushReceiver plugin(0x1000);
    ASSERT_NE(plugin.Get(), nullptr);
    plugin->SetSource(source.c_str());
    CData* records = nullptr;
    plugin->GetRecords(0, 0xFFFFFFFFu, &records);
    ASSERT_NE(records, nullptr);
    const std::vector<uint32_t> times = records->GetTimes(kOutdoorTemperature);
    // Minutes 0..99 and 130..179 give 20 + 10 = 30 intervals.
    ASSERT_EQ(times.size(), intervals.size()) << "one record per interval with readings";
    // The first record is interval 0 and the last interval 35 (minutes 175..179), 175 minutes
    // apart.
    EXPECT_EQ(times.back() - times.front(), 175u * 60) << "the interval open at the stop is there";
    const std::vector<float> temps = records->GetValues(kOutdoorTemperature);
    for (float t : temps)
        EXPECT_NEAR(t, 52.0f, 0.01f);
    const std::vector<float> gusts = records->GetValues(kWindGust);
    // The first interval's gusts are 5..9 mph; its high is 9.
    EXPECT_NEAR(gusts.front(), 9.0f, 0.01f);
    double rainMm = 0;
    for (float mm : records->GetValues(kRelativeRainfall))
        rainMm += mm;
    // Rain comes back in millimetres; 0.254 mm is one hundredth of an inch, the unit expectedRain
    // counts in.
    EXPECT_EQ(std::lround(rainMm / 0.254), expectedRain);

    // The probe of "nimbulo --check" sees the port taken by the running
    // plugin, and the last reading.
    ASSERT_NE(plugin.probe, nullptr);
    char report[512];
    // This instance is listening on the port, so the probe reports the port cannot be opened now,
    // plus the last reading and the station's firmware.
    EXPECT_EQ(plugin.probe(source.c_str(), report, sizeof report), 0);
    EXPECT_NE(std::string(report).find("cannot be opened now"), std::string::npos) << report;
    EXPECT_NE(std::string(report).find("last reading"), std::string::npos) << report;
    EXPECT_NE(std::string(report).find("GW1100A_V2.1.4"), std::string::npos) << report;
}

// The simulator in its own process, three simulated hours in each protocol
// with a counter reset, a gap, missing values, unknown fields and repeated
// requests: the archive's rain equals the rise of the counter the simulator
// reports over the readings taken.
TEST_F(PushPluginTest, SimulatedStationsRainTotalsSurviveResetsAndGaps) {
    // Each protocol gets a fresh data folder and port and runs the simulator against a running
    // plugin for 180 minutes.
    const std::string protocols[] = {"ecowitt",       "ecowitt-old", "ecowitt-new", "ambient",
                                     "ambient-glued", "wu",          "hp1001"};
    for (const std::string& protocol : protocols) {
        SCOPED_TRACE(protocol);
        TempDir data;
        WriteSettings("Interval=5\nTimeSource=console\nRequestsPerSecond=100000\n");
        const int port = FreeLoopbackPort();
        const std::string source =
            "listen:127.0.0.1:" + std::to_string(port) + "/data/report;" + data.Path() + "/*.*;";
        std::string output;
        {
            LoadedPushReceiver plugin(0x1000);
            ASSERT_NE(plugin.Get(), nullptr);
            plugin->SetSource(source.c_str());
            // A rainy month of the model (the seed gives showers on that morning).
            const std::string command =
                std::string(NB_PUSH_SIM) + " --url http://127.0.0.1:" + std::to_string(port) +
                "/data/report --protocol " + protocol +
                " --fast --count 180 --start 2024-06-06T04:00 --seed 7 --reset-at 50 --gap "
                "100:130 --missing --unknown --duplicate --wrong-key 20 2>&1";
            // stderr is merged into the pipe, so the simulator's counts and rain total are all in
            // output.
            FILE* pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            char line[512];
            while (std::fgets(line, sizeof line, pipe) != nullptr)
                output += line;
            EXPECT_EQ(pclose(pipe), 0) << output;
        }
        // The test expects 149 requests answered 200 and 1 refused for the wrong key.
        EXPECT_NE(output.find("answered 200: 149"), std::string::npos) << output;
        EXPECT_NE(output.find("answered 403: 1"), std::string::npos) << output;
        const size_t at = output.find("in (");
        ASSERT_NE(at, std::string::npos) << output;
        // The simulator's rain total in hundredths of an inch is read as the number right after
        // "in (".
        const long long expected = std::atoll(output.c_str() + at + 4);

        LoadedPushReceiver plugin(0x1000);
        plugin->SetSource(source.c_str());
        CData* records = nullptr;
        plugin->GetRecords(0, 0xFFFFFFFFu, &records);
        ASSERT_NE(records, nullptr);
        double rainMm = 0;
        for (float mm : records->GetValues(kRelativeRainfall))
            rainMm += mm;
        if (protocol == "hp1001") {
            EXPECT_EQ(rainMm, 0) << "no rain counter in the metric names";
        } else {
            EXPECT_GT(expected, 0) << "the run has rain";
            // The archive's rain in millimetres, back in hundredths of an inch, must equal the
            // simulator's total.
            EXPECT_EQ(std::lround(rainMm / 0.254), expected) << output;
        }
        // 180 minutes less the gap of 30: 30 intervals (the first holds a
        // refused reading only when it is the wrong key's).
        EXPECT_EQ(records->GetTimes(kOutdoorTemperature).size(), 30u);
    }
}

TEST(GatewayApi, FramesAndLiveDataItems) {
    // The expected bytes are the request frame for kLiveDataCommand as the gateway protocol builds
    // it.
    EXPECT_EQ(GatewayRequest(kLiveDataCommand),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x27, 0x03, 0x2A}));
    const std::vector<uint8_t> items = {
        0x01, 0x00, 0xD2,              // indoor 21.0 °C
        0x02, 0xFF, 0x9C,              // outdoor -10.0 °C
        0x07, 0x41,                    // outdoor humidity 65 %
        0x09, 0x27, 0x9C,              // relative pressure 1014.0 hPa
        0x0B, 0x00, 0x1E,              // wind 3.0 m/s
        0x0A, 0x01, 0x0E,              // direction 270°
        0x14, 0x00, 0x00, 0x04, 0xD2,  // rain total 123.4 mm
        0x1A, 0x00, 0x64,              // temp1 10.0 °C
        0x62, 0x00, 0x00, 0x00, 0x05,  // lightning count: known, not kept
        0x0F, 0x00, 0x00,              // an id the table does not know
        0x02, 0x00, 0x00,              // not read
    };
    const std::vector<uint8_t> frame = GatewayAnswer(kLiveDataCommand, items);
    // The two-byte size at bytes 3 and 4 counts the items plus 4 bytes.
    ASSERT_EQ(frame[3] * 256 + frame[4], static_cast<int>(items.size()) + 4) << "two-byte size";
    // One byte short returns 0, meaning the frame is not yet complete; the whole frame returns its
    // length; a frame of another command returns -1.
    EXPECT_EQ(GatewayFrameLength(frame.data(), frame.size() - 1, kLiveDataCommand), 0);
    EXPECT_EQ(GatewayFrameLength(frame.data(), frame.size(), kLiveDataCommand),
              static_cast<int>(frame.size()));
    EXPECT_EQ(GatewayFrameLength(frame.data(), frame.size(), 0x50), -1) << "another command";
    std::string error;
    const auto data = ParseGatewayAnswer(frame, kLiveDataCommand, &error);
    ASSERT_TRUE(data) << error;
    std::optional<uint8_t> unknown;
    // Values come back in the reading's US units: 21.0 °C is 69.8 °F, 1014.0 hPa is 29.943 inHg,
    // 3.0 m/s is 6.71 mph, and 10.0 °C is 50.0 °F.
    const Reading r = ParseLiveData(*data, &unknown);
    // Parsing stops at the first unknown item id and returns it, so the trailing outdoor item
    // after it is not applied and the earlier -10.0 °C (14.0 °F) stays.
    EXPECT_EQ(unknown, 0x0F);
    EXPECT_NEAR(*r.insideTemp, 69.8, 1e-9);
    EXPECT_NEAR(*r.outsideTemp, 14.0, 1e-9) << "the item after the unknown one is not read";
    EXPECT_EQ(*r.outsideHumidity, 65);
    EXPECT_NEAR(*r.barometer, 29.943, 0.001);
    EXPECT_NEAR(*r.windSpeed, 6.71, 0.01);
    EXPECT_EQ(*r.windDirection, 270);
    // The rain total is kept as 1234 in tenths of a millimetre, with rainUnit saying so, not
    // converted.
    EXPECT_EQ(r.totalRain, 1234);
    EXPECT_EQ(r.rainUnit, RainUnit::kTenthMillimetre);
    EXPECT_NEAR(*r.extraTemps[0], 50.0, 1e-9);

    std::vector<uint8_t> bad = frame;
    // Flipping one bit of the last byte makes the checksum fail.
    bad.back() ^= 1;
    EXPECT_FALSE(ParseGatewayAnswer(bad, kLiveDataCommand, &error));
    EXPECT_NE(error.find("checksum"), std::string::npos);
    // A run cut inside an item keeps the items before it.
    const Reading cut = ParseLiveData({0x07, 0x41, 0x14, 0x00, 0x00}, &unknown);
    EXPECT_EQ(*cut.outsideHumidity, 65);
    EXPECT_FALSE(cut.totalRain);
}

// The plugin polling the simulator's gateway: the records hold its readings,
// rain in tenths of a millimetre.
TEST_F(PushPluginTest, PollsAGatewaysLiveData) {
    // One-minute intervals and a poll each second; no listen element is needed for a gateway
    // source.
    WriteSettings("Interval=1\nGatewayPollSeconds=1\n");
    const int port = FreeLoopbackPort();
    const std::string command = std::string(NB_PUSH_SIM) + " --gateway " + std::to_string(port) +
                                " --count 3 --start 2024-06-06T04:00 --seed 7";
    FILE* sim = popen(command.c_str(), "r");
    ASSERT_NE(sim, nullptr);
    char line[256];
    // The simulator prints a line once it is listening; reading it first keeps the plugin from
    // polling before the gateway is up.
    ASSERT_NE(std::fgets(line, sizeof line, sim), nullptr);  // listening
    const std::string source =
        "gateway:127.0.0.1:" + std::to_string(port) + ";" + m_data.Path() + "/*.*;";
    {
        LoadedPushReceiver plugin(0x1000);
        ASSERT_NE(plugin.Get(), nullptr);
        plugin->SetSource(source.c_str());
        // pclose waits for the simulator to exit after its three polls, while the plugin still
        // runs inside this block.
        EXPECT_EQ(pclose(sim), 0) << "the gateway answered three polls";
    }
    LoadedPushReceiver plugin(0x1000);
    plugin->SetSource(source.c_str());
    CData* records = nullptr;
    plugin->GetRecords(0, 0xFFFFFFFFu, &records);
    ASSERT_NE(records, nullptr);
    const std::vector<float> temps = records->GetValues(kOutdoorTemperature);
    ASSERT_FALSE(temps.empty());
    // The simulated temperatures are checked only against a plausible range.
    for (float t : temps)
        EXPECT_TRUE(t > -40 && t < 120) << t;
    const std::vector<float> pressures = records->GetValues(kRelativePressure);
    ASSERT_FALSE(pressures.empty());
    // The relative pressure comes back in inHg, near 30.
    EXPECT_NEAR(pressures.front(), 30.0f, 1.5f);
}

}  // namespace
