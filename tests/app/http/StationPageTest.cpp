// The station page "/" and the statistics folder under "/statistics/", on a
// station whose archives reach today, with its statistics files written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "AppTestSupport.h"
#include "HttpTestSupport.h"
#include "StatisticsHtml.h"
#include "StatisticsUpdate.h"
#include "WebServer.h"

namespace {

std::string Get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string Ask(int port, const std::string& target) {
    CTestClient client(port);
    client.Send(Get(target));
    return client.ReadResponse();
}

std::string StatusOf(const std::string& response) {
    return response.substr(0, response.find("\r\n"));
}

std::string TypeOf(const std::string& response) {
    return FieldOf(response, "Content-Type");
}

// A station with the archives of last month and this one (the whole month:
// the records after now are outside every period asked for).
class LiveStation {
  public:
    LiveStation() {
        const time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        int year = local.tm_year + 1900, month = local.tm_mon;  // last month
        if (month == 0) {
            month = 12;
            --year;
        }
        nbsynth::StationOptions options;
        nbsynth::GenerateMonths(options, year, month, 2, m_dir.Path() + "/station");
        WriteText("config.cfg",
                  "[VERSION]\r\nVersion=3.0.35\r\n[PLUGIN_1]\r\nPlugin=WlkReader.so\r\n"
                  "Source00=" +
                      m_dir.Path() + "/station/*.*\r\n[LOCATION]\r\nStation=Testville\r\n");
    }
    std::string Home() const { return m_dir.Path() + "/"; }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    void WriteText(const std::string& name, const std::string& text) const {
        std::ofstream(m_dir.File(name), std::ios::binary) << text;
    }

  private:
    TempDir m_dir;
};

}  // namespace

class StationPageTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/Paris", 1);
        tzset();
        s_station = new LiveStation;
        s_app = new CNimbuloApp(s_messages);
        ASSERT_TRUE(s_app->InitInstance(LineForHome(s_station->Home()), TestStartMode()))
            << s_messages.Errors();
        const StatisticsUpdateResult update = RunStatisticsUpdate(
            s_app->GetCore(), s_app->GetContextId(kContextStatistics), &s_app->GetMainLog());
        ASSERT_TRUE(update.ok) << update.error;
        WebServerSetup setup = WebServerSetupFromApp(*s_app);
        setup.port = 0;
        s_server = new CWebServer(setup, s_events);
        ASSERT_EQ(s_server->Start(0, true), 1);
        ASSERT_TRUE(s_events.WaitFor(1));
        s_port = s_server->GetListeningPort();
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_app->ExitInstance();
        delete s_app;
        delete s_station;
    }

    static LiveStation* s_station;
    static CRecordedMessages s_messages;
    static CNimbuloApp* s_app;
    static CEventLog s_events;
    static CWebServer* s_server;
    static int s_port;
};

LiveStation* StationPageTest::s_station = nullptr;
CRecordedMessages StationPageTest::s_messages;
CNimbuloApp* StationPageTest::s_app = nullptr;
CEventLog StationPageTest::s_events;
CWebServer* StationPageTest::s_server = nullptr;
int StationPageTest::s_port = 0;

TEST_F(StationPageTest, ThePageShowsTodayAndItsImagesLoad) {
    const std::string response = Ask(s_port, "/");
    ASSERT_EQ(StatusOf(response), "HTTP/1.1 200 OK");
    EXPECT_EQ(TypeOf(response), "text/html");
    const std::string page = BodyOf(response);
    EXPECT_NE(page.find("<h1>Testville</h1>"), std::string::npos);
    // Every token filled, every marker replaced.
    EXPECT_EQ(page.find("$Current"), std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos);
    EXPECT_EQ(page.find("ERROR"), std::string::npos);

    // Today's temperature as the core gives it for the last record of today.
    CCoreInterface* core = s_app->GetCore();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::string probe = "$Current[outdoor_temperature]";
    std::string expected;
    {
        const int clone = core->CloneContext(s_app->GetContextId(kContextString), kContextString);
        uint32_t start = static_cast<uint32_t>(mktime(&local));
        uint32_t stop = static_cast<uint32_t>(now);
        core->Control(clone, kCmdPeriod, kCmdPeriodStart, &start);
        core->Control(clone, kCmdPeriod, kCmdPeriodEnd, &stop);
        core->Control(clone, 1281, 0, const_cast<char*>(probe.c_str()));
        core->Process(clone, 0, 0);
        int32_t length = 0;
        core->GetResult(clone, 1281, kSizeQuery, &length);
        expected.assign(static_cast<size_t>(length), '\0');
        core->GetResult(clone, 1281, 0, expected.data());
        core->FreeContext(clone);
    }
    ASSERT_NE(expected, "NA");
    EXPECT_NE(page.find("<div class=\"value\">" + expected + " <span"), std::string::npos)
        << expected;

    // Every image of the page is a graph the server draws.
    int images = 0;
    const std::string marker = "<img src=\"";
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        const size_t begin = at + marker.size();
        // The page writes "&amp;" in its addresses, as a browser reads them.
        std::string target = page.substr(begin, page.find('"', begin) - begin);
        for (size_t amp = target.find("&amp;"); amp != std::string::npos;
             amp = target.find("&amp;", amp + 1))
            target.replace(amp, 5, "&");
        const std::string answer = Ask(s_port, target);
        EXPECT_EQ(StatusOf(answer), "HTTP/1.1 200 OK") << target;
        EXPECT_EQ(TypeOf(answer), "image/png") << target;
        ++images;
    }
    EXPECT_EQ(images, 3);
}

TEST_F(StationPageTest, StatisticsPagesAsHtmlOrXml) {
    const std::string index = Ask(s_port, "/statistics/");
    ASSERT_EQ(StatusOf(index), "HTTP/1.1 200 OK") << index.substr(0, 400);
    EXPECT_EQ(TypeOf(index), "text/html");
    EXPECT_NE(BodyOf(index).find("<html"), std::string::npos);
    EXPECT_EQ(BodyOf(index).find("xml-stylesheet"), std::string::npos);

    // The year page through the station page's link.
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const std::string year = std::to_string(local.tm_year + 1900);
    const std::string link = year + "/" + year + ".xml";
    EXPECT_NE(BodyOf(Ask(s_port, "/")).find("href=\"/statistics/" + link + "\""),
              std::string::npos);
    const std::string yearPage = Ask(s_port, "/statistics/" + link);
    EXPECT_EQ(StatusOf(yearPage), "HTTP/1.1 200 OK");
    EXPECT_NE(BodyOf(yearPage).find("<table"), std::string::npos);

    const std::string raw = Ask(s_port, "/statistics/" + link + "?format=xml");
    EXPECT_EQ(TypeOf(raw), "application/xml");
    EXPECT_EQ(BodyOf(raw), [&] {
        std::ifstream in(s_app->GetStatisticsFolder() + link, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    EXPECT_NE(BodyOf(raw).find("<?xml-stylesheet href=\"./../year.xsl\""), std::string::npos);

    const std::string noaa = Ask(s_port, "/statistics/" + year + "/" + year + "_NOAA.txt");
    EXPECT_EQ(StatusOf(noaa), "HTTP/1.1 200 OK");
    EXPECT_EQ(TypeOf(noaa), "text/plain; charset=ISO-8859-1");

    // A page or file asked for again with its validator: 304 while it is
    // unchanged, the new version once it changed.
    for (const std::string& target :
         {"/statistics/" + year + "/" + year + "_NOAA.txt", "/statistics/" + link}) {
        const std::string first = Ask(s_port, target);
        const std::string etag = FieldOf(first, "ETag");
        ASSERT_FALSE(etag.empty()) << target;
        ASSERT_FALSE(FieldOf(first, "Last-Modified").empty()) << target;
        const auto askWith = [&](const std::string& header) {
            CTestClient client(s_port);
            client.Send("GET " + target + " HTTP/1.1\r\nHost: h\r\n" + header + "\r\n");
            return client.ReadResponse();
        };
        const std::string again = askWith("If-None-Match: " + etag + "\r\n");
        EXPECT_EQ(StatusCodeOf(again), 304) << target;
        EXPECT_EQ(BodyOf(again), "") << target;
        EXPECT_EQ(
            StatusCodeOf(askWith("If-Modified-Since: " + FieldOf(first, "Last-Modified") + "\r\n")),
            304)
            << target;
        EXPECT_EQ(StatusCodeOf(askWith("If-None-Match: \"other\"\r\n")), 200) << target;
    }
    const std::string noaaPath = s_app->GetStatisticsFolder() + year + "/" + year + "_NOAA.txt";
    const std::string before = FieldOf(noaa, "ETag");
    std::ofstream(noaaPath, std::ios::app) << "\r\n";
    const std::string changed = Ask(s_port, "/statistics/" + year + "/" + year + "_NOAA.txt");
    EXPECT_NE(FieldOf(changed, "ETag"), before);
    EXPECT_EQ(BodyOf(changed), BodyOf(noaa) + "\r\n");
    EXPECT_EQ(TypeOf(Ask(s_port, "/statistics/year.xsl")), "text/xsl");

    // What is not there, what is not a statistics file, and a link out.
    const std::string missing = Ask(s_port, "/statistics/1999/1999.xml");
    const std::string text = "No such statistics file: 1999/1999.xml";
    EXPECT_EQ(StatusOf(missing), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(TypeOf(missing), "text/html");
    EXPECT_EQ(BodyOf(missing), text);
    s_station->WriteText("Statistics/notes.dat", "x");
    EXPECT_EQ(StatusOf(Ask(s_port, "/statistics/notes.dat")), "HTTP/1.1 404 Not Found");
    ASSERT_EQ(symlink(s_station->File("config.cfg").c_str(),
                      s_station->File("Statistics/leak.txt").c_str()),
              0);
    EXPECT_EQ(StatusOf(Ask(s_port, "/statistics/leak.txt")), "HTTP/1.1 404 Not Found");
}

TEST(StatisticsHtml, RefusesAStylesheetOutsideTheFolder) {
    TempDir dir;
    mkdir(dir.File("stats").c_str(), 0755);
    std::ofstream(dir.File("outside.xsl"))
        << "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>";
    std::ofstream(dir.File("stats/page.xml")) << "<?xml version=\"1.0\"?><?xml-stylesheet "
                                                 "href=\"../outside.xsl\" type=\"text/xsl\"?><a/>";
    std::string html, error;
    EXPECT_FALSE(
        TransformStatisticsXml(dir.File("stats/page.xml"), dir.File("stats"), &html, &error));
    EXPECT_NE(error.find("is not a file of the statistics folder"), std::string::npos) << error;
    // The same stylesheet inside the folder transforms.
    std::ofstream(dir.File("stats/inside.xsl"))
        << "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"html\"/><xsl:template match=\"/\"><p>ok</p></xsl:template>"
           "</xsl:stylesheet>";
    std::ofstream(dir.File("stats/good.xml"))
        << "<?xml version=\"1.0\"?><?xml-stylesheet href=\"inside.xsl\" type=\"text/xsl\"?><a/>";
    EXPECT_TRUE(
        TransformStatisticsXml(dir.File("stats/good.xml"), dir.File("stats"), &html, &error))
        << error;
    EXPECT_EQ(html, "<p>ok</p>\n");
}
