// The HTTP server through real sockets on 127.0.0.1, against the real core
// and archive reader on a synthetic station (January and February 2024).
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "AppTestSupport.h"
#include "ContextCommands.h"
#include "HttpTestSupport.h"
#include "Unprivileged.h"
#include "WebServer.h"

namespace {

// 10 January 2024, 00:00 to 12:00 in Paris.
constexpr uint32_t kStart = 1704841200;
constexpr uint32_t kStop = kStart + 12 * 3600;

std::string Period() {
    return "starttime=" + std::to_string(kStart) + "&stoptime=" + std::to_string(kStop);
}

// A request that asks the server to close the connection after its answer
// (HTTP/1.1 keeps it open otherwise); `headers` replace that when given.
std::string Get(const std::string& target, const std::string& headers = "Connection: close\r\n") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 200 answer of `type` whose Content-Length is its body's, sent fresh.
void ExpectOk(const std::string& response, const std::string& type, const std::string& what) {
    EXPECT_EQ(StatusCodeOf(response), 200) << what << "\n" << response.substr(0, 300);
    EXPECT_EQ(FieldOf(response, "Content-Type"), type) << what;
    EXPECT_EQ(FieldOf(response, "Content-Length"), std::to_string(BodyOf(response).size())) << what;
    EXPECT_EQ(FieldOf(response, "Cache-Control"), "no-cache") << what;
}

// A refusal of `status` whose HTML body is `text`.
void ExpectRefused(const std::string& response, int status, const std::string& text,
                   const std::string& what = "") {
    EXPECT_EQ(StatusCodeOf(response), status) << what << "\n" << response.substr(0, 300);
    EXPECT_EQ(FieldOf(response, "Content-Type"), "text/html") << what;
    EXPECT_EQ(BodyOf(response), text) << what;
}

bool IsJpeg(const std::string& body) {
    return body.size() > 3 && body.compare(0, 3, "\xFF\xD8\xFF") == 0;
}

bool IsPng(const std::string& body) {
    return body.size() > 8 && body.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0;
}

}  // namespace

// One program on the station for the whole suite, and one server on it.
class WebServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/Paris", 1);
        tzset();
        s_home = new StationHome(2);
        s_home->WriteSettings();
        mkdir(s_home->File("Templates").c_str(), 0755);
        s_home->WriteText("Templates/last.txt", "$Last[TIMESTAMP,%Y-%m-%d %H:%M]|$Station[]");
        s_app = new CNimbuloApp(s_messages);
        ASSERT_TRUE(s_app->InitInstance(LineForHome(s_home->Home()), TestStartMode()))
            << s_messages.Errors();
        s_server = new CWebServer(ServerSetup(), s_events);
        ASSERT_EQ(s_server->Start(0, true), 1);
        ASSERT_TRUE(s_events.WaitFor(1));
        s_port = s_server->GetListeningPort();
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_app->ExitInstance();
        delete s_app;
        delete s_home;
    }

    // The program's setup on a port the system chooses.
    static WebServerSetup ServerSetup() {
        WebServerSetup setup = WebServerSetupFromApp(*s_app);
        setup.port = 0;
        return setup;
    }

    // One request on a new connection: the answer, and whether the server
    // closed the connection after it.
    static std::string Ask(const std::string& request, bool* closed = nullptr, int port = 0) {
        CTestClient client(port != 0 ? port : s_port);
        EXPECT_TRUE(client.Connected());
        client.Send(request);
        const std::string response = client.ReadResponse();
        const bool atEnd = client.AtEnd();
        if (closed != nullptr)
            *closed = atEnd;
        return response;
    }

    static StationHome* s_home;
    static CRecordedMessages s_messages;
    static CNimbuloApp* s_app;
    static CEventLog s_events;
    static CWebServer* s_server;
    static int s_port;
};

StationHome* WebServerTest::s_home = nullptr;
CRecordedMessages WebServerTest::s_messages;
CNimbuloApp* WebServerTest::s_app = nullptr;
CEventLog WebServerTest::s_events;
CWebServer* WebServerTest::s_server = nullptr;
int WebServerTest::s_port = 0;

TEST_F(WebServerTest, GraphsOfEachFormat) {
    struct Case {
        std::string target;
        const char* type;
        bool png;
    };
    const Case cases[] = {
        {"/graphs", "image/jpeg", false},  // the last 24 hours, the default stylesheet
        {"/graphs?format=gif", "image/jpeg", false},
        {"/graphs?format=png&stylesheet=day-graph.xml&" + Period(), "image/png", true},
        {"/graphs?stylesheet=wind-rose.xml&amp;format=png&amp;" + Period(), "image/png", true},
    };
    for (const Case& c : cases) {
        bool closed = false;
        const std::string response = Ask(Get(c.target), &closed);
        ExpectOk(response, c.type, c.target);
        const std::string body = BodyOf(response);
        EXPECT_TRUE(c.png ? IsPng(body) : IsJpeg(body)) << c.target;
        EXPECT_TRUE(closed) << c.target;  // as the request asked
    }
}

TEST_F(WebServerTest, RecordsStatsAndTemplates) {
    // A fresh clone names no record columns: the table has its time column.
    const std::string bare = Ask(Get("/records?" + Period()));
    ExpectOk(bare, "text/plain; charset=ISO-8859-1", "records");
    EXPECT_EQ(BodyOf(bare), "[Date Time]\r\n");
    const std::string probes = "probes=5,7,1&";
    const std::string text = BodyOf(Ask(Get("/records?" + probes + Period())));
    const std::string xmlAnswer = Ask(Get("/records?format=xml&" + probes + Period()));
    ExpectOk(xmlAnswer, "application/xml", "xml");
    const std::string xml = BodyOf(xmlAnswer);
    // The core's own export of the same period and columns on a clone of
    // the common context.
    CCoreInterface* core = s_app->GetCore();
    const int clone = core->CloneContext(s_app->GetContextId(kContextPlain), kContextPlain);
    uint32_t start = kStart, stop = kStop;
    core->Control(clone, kCmdPeriod, kCmdPeriodStart, &start);
    core->Control(clone, kCmdPeriod, kCmdPeriodEnd, &stop);
    core->Control(clone, kCmdExportProbes, 0, const_cast<char*>("5 7 1"));
    core->Process(clone, 0, 0);
    int32_t length = 0;
    core->GetResult(clone, kCmdRecords, static_cast<int>(kExportText | kSizeQuery), &length);
    std::string expected(static_cast<size_t>(length), '\0');
    core->GetResult(clone, kCmdRecords, static_cast<int>(kExportText), expected.data());
    core->FreeContext(clone);
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.rfind("[Date Time]\t[Outdoor Temperature]\t[Outdoor Humidity]\t", 0), 0u);
    EXPECT_NE(xml.find("<?xml"), std::string::npos);
    // /stats gives the records output too.
    EXPECT_EQ(BodyOf(Ask(Get("/stats?format=xml&" + probes + Period()))), xml);
    EXPECT_EQ(BodyOf(Ask(Get("/stats?" + probes + Period()))), text);

    const std::string filled = "2024-01-10 12:00|";
    const std::string last = Ask(Get("/lastrecord?template=last.txt&" + Period()));
    ExpectOk(last, "text/plain", "lastrecord");
    EXPECT_EQ(BodyOf(last), filled);
    EXPECT_EQ(BodyOf(Ask(Get("/records?format=template&template=last.txt&" + Period()))), filled);

    bool closed = false;
    ExpectRefused(Ask(Get("/lastrecord?format=txt", ""), &closed), 400, "");
    EXPECT_TRUE(closed);  // a bad request ends its connection
    ExpectRefused(Ask(Get("/lastrecord")), 400, "Invalid template : ");
    ExpectRefused(Ask(Get("/lastrecord?template=none.txt")), 400,
                  "Invalid template : " + s_home->Home() + "Templates/none.txt");
    // What a request puts into the answer's text is not markup.
    ExpectRefused(Ask(Get("/lastrecord?template=<i>.txt")), 400,
                  "Invalid template : " + s_home->Home() + "Templates/&lt;i&gt;.txt");
    ExpectRefused(
        Ask(Get("/graphs?stylesheet=none.xml")), 400,
        "Invalid stylesheet : " + s_app->GetOptions().GetFolders().stylesheets + "none.xml");
    const std::string unknown = Ask(Get("/unknown"));
    EXPECT_EQ(StatusCodeOf(unknown), 404);
    EXPECT_NE(BodyOf(unknown).find("/graphs, /records"), std::string::npos);
    // Ten years of 200 columns is refused before any work, with what to ask.
    const std::string huge =
        Ask(Get("/records?starttime=1388534400&stoptime=1704067200&probes=" + [] {
            std::string list = "0";
            for (int i = 1; i < 200; ++i)
                list += "," + std::to_string(i % 57);
            return list;
        }()));
    EXPECT_EQ(StatusCodeOf(huge), 413);
    EXPECT_NE(BodyOf(huge).find("with 201 columns ask for at most 10 days"), std::string::npos)
        << BodyOf(huge);
}

TEST_F(WebServerTest, KeepAliveAnswersInOrderOnOneConnection) {
    const std::string day = Get("/graphs?format=png&stylesheet=day-graph.xml&" + Period(), "");
    const std::string rose = Get("/graphs?format=png&stylesheet=wind-rose.xml&" + Period(), "");
    const std::string dayAlone =
        BodyOf(Ask(Get("/graphs?format=png&stylesheet=day-graph.xml&" + Period())));
    const std::string roseAlone =
        BodyOf(Ask(Get("/graphs?format=png&stylesheet=wind-rose.xml&" + Period())));
    ASSERT_NE(dayAlone, roseAlone);

    // HTTP/1.1 keeps the connection by default: two requests sent at once
    // (pipelined), then a third after the answers that asks to close.
    CTestClient client(s_port);
    ASSERT_TRUE(client.Send(day + rose));
    EXPECT_EQ(BodyOf(client.ReadResponse()), dayAlone);
    EXPECT_EQ(BodyOf(client.ReadResponse()), roseAlone);
    ASSERT_TRUE(client.Send(Get("/lastrecord?template=last.txt&" + Period())));
    const std::string last = client.ReadResponse();
    EXPECT_EQ(BodyOf(last), "2024-01-10 12:00|");
    EXPECT_EQ(FieldOf(last, "Connection"), "close");
    EXPECT_TRUE(client.AtEnd());

    // HTTP/1.0 closes unless asked to keep the connection, in any case.
    const std::string target = "/lastrecord?template=last.txt&" + Period();
    CTestClient old(s_port);
    old.Send("GET " + target + " HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(BodyOf(old.ReadResponse()), "2024-01-10 12:00|");
    old.Send("GET " + target + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(BodyOf(old.ReadResponse()), "2024-01-10 12:00|");
    EXPECT_TRUE(old.AtEnd());
}

TEST_F(WebServerTest, NamesCannotLeaveTheirFolders) {
    const std::string secret = ReadText(s_home->File("config.cfg"));
    ASSERT_NE(secret.find("[VERSION]"), std::string::npos);
    const std::string names[] = {
        "../config.cfg",       "..%2fconfig.cfg",     "%2e%2e/config.cfg",
        "/etc/passwd",         "..\\config.cfg",      "....//....//config.cfg",
        "%2e%2e%2fconfig.cfg", std::string(300, 'a'), "%2fetc%2fpasswd",
    };
    for (const std::string& name : names) {
        for (const std::string& target :
             {"/lastrecord?template=" + name, "/graphs?stylesheet=" + name,
              "/records?format=template&template=" + name, "/statistics/" + name}) {
            const std::string response = Ask(Get(target));
            const int status = StatusCodeOf(response);
            EXPECT_TRUE(status == 400 || status == 404) << target << "\n" << response;
            EXPECT_EQ(response.find("[VERSION]"), std::string::npos) << target;
            EXPECT_EQ(response.find("root:"), std::string::npos) << target;
        }
    }
}

// Requests a server on a home network meets from careless or hostile
// clients, each on its own connection: the status of the first answer, and
// whether the connection ends after it.
TEST_F(WebServerTest, HostileRequests) {
    const std::string last = "/lastrecord?template=last.txt&" + Period();
    struct Case {
        std::string name;
        std::string bytes;
        int status;  // 0: closed without an answer
    };
    std::vector<Case> cases = {
        {"HTTP/0.9", "GET " + last + "\r\n\r\n", 400},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
        {"HTTP/3", "GET " + last + " HTTP/3.0\r\nHost: h\r\n\r\n", 505},
        {"absolute URI", "GET http://127.0.0.1" + last + " HTTP/1.1\r\nHost: h\r\n\r\n", 200},
        {"no Host in HTTP/1.1", "GET " + last + " HTTP/1.1\r\n\r\n", 400},
        {"no Host in HTTP/1.0", "GET " + last + " HTTP/1.0\r\n\r\n", 200},
        {"bare LF", "GET " + last + " HTTP/1.1\nHost: h\n\n", 200},
        {"blank lines then a request", "\r\n\r\nGET " + last + " HTTP/1.1\r\nHost: h\r\n\r\n", 200},
        {"TLS", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 0},
        {"no version", "GET " + last + "\r\nHost: h\r\n\r\n", 400},
        {"header without colon", "GET " + last + " HTTP/1.1\r\nHost: h\r\nBroken\r\n\r\n", 400},
        {"long target",
         "GET /records?x=" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", 414},
        {"long header",
         "GET " + last + " HTTP/1.1\r\nHost: h\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"many headers",
         "GET " + last + " HTTP/1.1\r\nHost: h\r\n" +
             [] {
                 std::string many;
                 for (int i = 0; i < 2000; ++i)
                     many += "X-" + std::to_string(i) + ": 1\r\n";
                 return many;
             }() +
             "\r\n",
         431},
        {"body too large",
         "GET " + last + " HTTP/1.1\r\nHost: h\r\nContent-Length: 10000000\r\n\r\n", 413},
        {"bad Content-Length", "GET " + last + " HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n\r\n",
         400},
        {"NUL in the path", "GET /graphs%00.png HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"traversal in the path",
         "GET /statistics/..%2f..%2fconfig.cfg HTTP/1.1\r\nHost: h\r\n\r\n", 404},
        {"unknown path", "GET /config.cfg HTTP/1.1\r\nHost: h\r\n\r\n", 404},
    };
    for (const char* method :
         {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT", "BREW", "get"})
        cases.push_back(
            {method, std::string(method) + " " + last + " HTTP/1.1\r\nHost: h\r\n\r\n", 405});
    for (const Case& c : cases) {
        CTestClient client(s_port);
        client.SetPatience(10000);
        client.Send(c.bytes);
        // Nothing more comes: the connection ends or waits for more.
        shutdown(client.Handle(), SHUT_WR);
        const std::string response = client.ReadResponse();
        EXPECT_EQ(StatusCodeOf(response), c.status) << c.name << "\n" << response.substr(0, 300);
        EXPECT_EQ(response.find("[VERSION]"), std::string::npos) << c.name;
        if (c.status == 405) {
            EXPECT_EQ(FieldOf(response, "Allow"), "GET, HEAD") << c.name;
        }
        if (c.status == 200) {
            EXPECT_EQ(BodyOf(response), "2024-01-10 12:00|") << c.name;
        }
    }

    // Parameters come from the query only: a header that looks like one
    // changes nothing.
    const std::string period = "/records?probes=5&" + Period();
    const std::string graph = "/graphs?format=png&stylesheet=day-graph.xml&" + Period();
    const struct {
        std::string target;
        std::string header;
    } borne[] = {
        {period, "Referer: http://x/?starttime=1704067200&stoptime=1704153600\r\n"},
        {period, "X-Query: probes=1,2,3&format=xml\r\n"},
        {graph, "Referer: stylesheet=month-graph.xml&format=jpg\r\n"},
        {"/lastrecord?template=last.txt&" + Period(), "Cookie: format=txt\r\n"},
        {"/unknown", "X: /graphs\r\n"},
    };
    for (const auto& b : borne) {
        const std::string plain = Ask(Get(b.target));
        const std::string withHeader = Ask(Get(b.target, b.header + "Connection: close\r\n"));
        EXPECT_EQ(StatusCodeOf(withHeader), StatusCodeOf(plain)) << b.header;
        EXPECT_EQ(BodyOf(withHeader), BodyOf(plain)) << b.header;
    }

    // HEAD: the header of GET without its body; a small body is read and
    // ignored, not taken for the next request.
    CTestClient client(s_port);
    client.Send(
        "HEAD " + last + " HTTP/1.1\r\nHost: h\r\n\r\n" + "GET " + last +
        " HTTP/1.1\r\nHost: h\r\nContent-Length: 20\r\n\r\n" + "GET /graphs HTTP/1.1" + "GET " +
        last + " HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nGET /\r\n0\r\n\r\n" +
        Get(last));
    const std::string head = client.ReadResponse(true);
    EXPECT_EQ(StatusCodeOf(head), 200);
    EXPECT_EQ(FieldOf(head, "Content-Length"), "17");
    EXPECT_EQ(FieldOf(head, "Content-Type"), "text/plain");
    for (int i = 0; i < 3; ++i) {
        const std::string response = client.ReadResponse();
        EXPECT_EQ(StatusCodeOf(response), 200) << i << "\n" << response.substr(0, 300);
        EXPECT_EQ(BodyOf(response), "2024-01-10 12:00|") << i;
    }
    EXPECT_TRUE(client.AtEnd());
}

// A symbolic link in one of the folders a request names files of is
// followed only when it stays inside that folder.
TEST_F(WebServerTest, SymbolicLinksOutOfTheFoldersAreRefused) {
    TempDir dir;
    for (const char* folder : {"Stylesheets", "Templates", "Statistics"})
        mkdir(dir.File(folder).c_str(), 0755);
    const std::string stylesheets = s_app->GetOptions().GetFolders().stylesheets;
    std::filesystem::copy_file(stylesheets + "day-graph.xml", dir.File("Stylesheets/day.xml"));
    std::filesystem::copy_file(stylesheets + "day-graph.xml", dir.File("outside.xml"));
    std::ofstream(dir.File("Templates/last.txt")) << "$Last[TIMESTAMP,%Y-%m-%d %H:%M]|";
    std::ofstream(dir.File("Statistics/notes.txt")) << "notes";
    const std::string secret = s_home->File("config.cfg");
    const struct {
        const char* link;
        std::string to;
    } links[] = {
        {"Stylesheets/out.xml", dir.File("outside.xml")},
        {"Stylesheets/in.xml", dir.File("Stylesheets/day.xml")},
        {"Templates/out.txt", secret},
        {"Templates/in.txt", "last.txt"},
        {"Statistics/out.txt", secret},
        {"Statistics/in.txt", "notes.txt"},
    };
    for (const auto& l : links)
        ASSERT_EQ(symlink(l.to.c_str(), dir.File(l.link).c_str()), 0) << l.link;

    WebServerSetup setup = ServerSetup();
    setup.stylesheetFolder = dir.File("Stylesheets") + "/";
    setup.templateFolder = dir.File("Templates") + "/";
    setup.statisticsFolder = dir.File("Statistics") + "/";
    CEventLog events;
    CWebServer server(setup, events);
    ASSERT_EQ(server.Start(0, true), 1);
    ASSERT_TRUE(events.WaitFor(1));
    const int port = server.GetListeningPort();
    const struct {
        std::string target;
        int status;
    } cases[] = {
        {"/graphs?format=png&stylesheet=day.xml&" + Period(), 200},
        {"/graphs?format=png&stylesheet=in.xml&" + Period(), 200},
        {"/graphs?format=png&stylesheet=out.xml&" + Period(), 400},
        {"/lastrecord?template=last.txt&" + Period(), 200},
        {"/lastrecord?template=in.txt&" + Period(), 200},
        {"/lastrecord?template=out.txt&" + Period(), 400},
        {"/records?format=template&template=out.txt&" + Period(), 400},
        {"/statistics/in.txt", 200},
        {"/statistics/out.txt", 404},
    };
    for (const auto& c : cases) {
        const std::string response = Ask(Get(c.target), nullptr, port);
        EXPECT_EQ(StatusCodeOf(response), c.status) << c.target << "\n" << response.substr(0, 300);
        EXPECT_EQ(response.find("[VERSION]"), std::string::npos) << c.target;
    }
}

// 300 connections from one address that send a byte now and then take at
// most their address's share; another client is served all the while.
TEST_F(WebServerTest, SlowClientsFromOneAddressDoNotStopTheService) {
    WebServerSetup setup = ServerSetup();
    setup.maxClientsPerAddress = 16;
    CEventLog events;
    CWebServer server(setup, events);
    ASSERT_EQ(server.Start(0, true), 1);
    ASSERT_TRUE(events.WaitFor(1));
    const int port = server.GetListeningPort();
    std::vector<std::unique_ptr<CTestClient>> slow;
    for (int i = 0; i < 300; ++i) {
        slow.push_back(std::make_unique<CTestClient>(port));
        slow.back()->Send("G");
    }
    const std::string request = Get("/lastrecord?template=last.txt&" + Period(), "");
    CTestClient normal(port, "127.0.0.2");
    for (int round = 0; round < 6; ++round) {
        for (size_t i = 0; i < slow.size(); ++i)
            slow[i]->Send("E");
        ASSERT_TRUE(normal.Send(request)) << round;
        const std::string response = normal.ReadResponse();
        EXPECT_EQ(BodyOf(response), "2024-01-10 12:00|") << round;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // No more than the address's share was ever taken.
    EXPECT_LE(events.Count(4), 16 + 1);
}

TEST_F(WebServerTest, ConcurrentConnectionsGiveTheSequentialBytes) {
    const std::vector<std::string> requests = {
        Get("/records?" + Period()),
        Get("/graphs?format=png&stylesheet=day-graph.xml&" + Period()),
        Get("/lastrecord?template=last.txt&" + Period()),
        Get("/records?format=xml&" + Period()),
    };
    std::vector<std::string> sequential;
    std::vector<std::string> kept;
    for (const std::string& request : requests) {
        sequential.push_back(BodyOf(Ask(request)));
        kept.push_back(request.substr(0, request.find("Connection: close")) + "\r\n");
    }
    constexpr int kThreads = 6;
    std::vector<std::vector<std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread on its own keep-alive connection, in its own order.
            CTestClient client(s_port);
            for (size_t i = 0; i < requests.size() * 2; ++i) {
                const size_t r = (i + static_cast<size_t>(t)) % requests.size();
                client.Send(kept[r]);
                answers[static_cast<size_t>(t)].push_back(BodyOf(client.ReadResponse()));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (size_t i = 0; i < answers[static_cast<size_t>(t)].size(); ++i) {
            const size_t r = (i + static_cast<size_t>(t)) % requests.size();
            EXPECT_EQ(answers[static_cast<size_t>(t)][i], sequential[r]) << t << " " << i;
        }
    }
}

TEST_F(WebServerTest, CurlFetchesAndReusesAKeepAliveConnection) {
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_slist* headers = curl_slist_append(nullptr, "Connection: keep-alive");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const std::string url = "http://127.0.0.1:" + std::to_string(s_port) +
                            "/graphs?format=png&stylesheet=gauges.xml&" + Period();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    long connects[2] = {0, 0};
    for (long& connected : connects) {
        body.clear();
        ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
        long status = 0;
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connected);
        EXPECT_EQ(status, 200);
        EXPECT_STREQ(type, "image/png");
        EXPECT_TRUE(IsPng(body));
    }
    EXPECT_EQ(connects[0], 1);
    EXPECT_EQ(connects[1], 0);  // the second request went on the same connection
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

TEST_F(WebServerTest, LogAndNotificationsOfARun) {
    WebServerSetup setup = ServerSetup();
    setup.logPath = s_home->File("Logs/HTTP-run.log");
    CEventLog events;
    {
        CWebServer server(setup, events);
        ASSERT_EQ(server.Start(0, true), 1);
        EXPECT_EQ(server.Start(0, true), 1);  // already running
        ASSERT_TRUE(events.WaitFor(1));
        EXPECT_TRUE(server.IsRunning());
        Ask(Get("/lastrecord?template=last.txt&" + Period()), nullptr, server.GetListeningPort());
        ASSERT_TRUE(events.WaitFor(5));
        server.Stop();
        EXPECT_FALSE(server.IsRunning());
    }
    std::vector<int> codes;
    for (const ServiceEvent& e : events.Events()) {
        EXPECT_EQ(e.message, kHttpServerMessage);
        codes.push_back(e.code);
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 4, 5, 2}));
    const std::string log = ReadText(setup.logPath);
    const char* lines[] = {"HTTP server is starting...",
                           "HTTP server started.",
                           "Main thread started.",
                           "Receive request from client ",
                           "Client thread ",
                           "Ip 127.0.0.1:",
                           " request GET /lastrecord?template=last.txt&starttime=",
                           " HTTP/1.1",
                           "Client thread ",
                           "HTTP server is stopping...",
                           "Close socket and cleanup winsock.",
                           "Stop all client thread.",
                           "Main thread stopped.",
                           "HTTP server stopped."};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + 1;
    }
}

TEST_F(WebServerTest, SocketFailuresSayWhatToDo) {
    // A port another socket holds.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    WebServerSetup setup = ServerSetup();
    setup.port = ntohs(address.sin_port);
    setup.address = "127.0.0.1";
    {
        CEventLog events;
        CWebServer server(setup, events);
        ASSERT_EQ(server.Start(setup.port, true), 1);
        ASSERT_TRUE(events.WaitFor(3));
        EXPECT_FALSE(server.IsRunning());
        EXPECT_EQ(server.GetError().rfind("Unable to bind, error 98. Another program", 0), 0u)
            << server.GetError();
    }
    close(holder);

    setup.port = 0;
    setup.address = "300.1.2.3";
    {
        CEventLog events;
        CWebServer server(setup, events);
        server.Start(0, true);
        ASSERT_TRUE(events.WaitFor(3));
        EXPECT_NE(server.GetError().find("The HTTP Address setting \"300.1.2.3\""),
                  std::string::npos);
    }

    // A port below 1024 without the privilege (where such ports are
    // privileged at all).
    int unprivilegedStart = 1024;
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> unprivilegedStart;
    if (unprivilegedStart <= 80)
        GTEST_SKIP() << "port 80 needs no privilege on this system";
    setup.port = 80;
    setup.address = "";
    TempDir logs;  // a folder "nobody" may write into
    chmod(logs.Path().c_str(), 0777);
    setup.logPath = logs.File("HTTP-80.log");
    const Outcome outcome = RunUnprivileged([&] {
        CEventLog events;
        CWebServer server(setup, events);
        server.Start(80, true);
        return events.WaitFor(3) && server.GetError().rfind("Unable to bind, error 13.", 0) == 0 &&
               server.GetError().find("1024") != std::string::npos;
    });
    EXPECT_EQ(outcome, Outcome::kTrue);
    const std::string log = ReadText(setup.logPath);
    EXPECT_NE(log.find("Ports below 1024 need privileges"), std::string::npos) << log;
}

TEST_F(WebServerTest, ListensOnTheAddressOfTheSetting) {
    WebServerSetup setup = ServerSetup();
    setup.address = "127.0.0.1";
    CEventLog events;
    CWebServer server(setup, events);
    ASSERT_EQ(server.Start(0, true), 1);
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(BodyOf(Ask(Get("/lastrecord?template=last.txt&" + Period()), nullptr,
                         server.GetListeningPort())),
              "2024-01-10 12:00|");
}

TEST_F(WebServerTest, SlowAndSilentClientsLoseTheirConnection) {
    WebServerSetup setup = ServerSetup();
    setup.receiveTimeoutMs = 1000;
    setup.requestDeadlineMs = 2000;
    CEventLog events;
    CWebServer server(setup, events);
    ASSERT_EQ(server.Start(0, true), 1);
    ASSERT_TRUE(events.WaitFor(1));
    const int port = server.GetListeningPort();

    // Silent: the receive time-out ends it.
    CTestClient silent(port);
    EXPECT_EQ(silent.ReadResponse(), "");
    EXPECT_TRUE(silent.AtEnd());

    // A byte every 400 ms never times out a read, but the whole request has
    // a deadline: the connection ends long before the request is complete.
    CTestClient slow(port);
    const std::string request = Get("/lastrecord?template=last.txt&" + Period());
    size_t sent = 0;
    while (sent < request.size() && !slow.Readable(400))
        slow.Send(request.substr(sent++, 1));
    EXPECT_LT(sent, request.size());
    EXPECT_EQ(slow.ReadResponse(), "");
    EXPECT_TRUE(slow.AtEnd());

    // A kept connection is not cut while its answer is worked on, and waits
    // for its next request only as long as the time-out.
    CTestClient kept(port);
    kept.Send(Get("/graphs?format=png&stylesheet=day-graph.xml&" + Period(), ""));
    EXPECT_TRUE(IsPng(BodyOf(kept.ReadResponse())));
    EXPECT_TRUE(kept.AtEnd());
}

TEST_F(WebServerTest, ConnectionsBeyondTheBoundsAreRefused) {
    WebServerSetup setup = ServerSetup();
    setup.maxClients = 3;
    setup.maxClientsPerAddress = 2;
    CEventLog events;
    CWebServer server(setup, events);
    ASSERT_EQ(server.Start(0, true), 1);
    ASSERT_TRUE(events.WaitFor(1));
    const int port = server.GetListeningPort();
    const std::string request = Get("/lastrecord?template=last.txt&" + Period(), "");
    CTestClient first(port);
    CTestClient second(port);
    ASSERT_TRUE(events.WaitFor(4, 2));
    // A third from the same address is closed at once, one from another
    // address is served, and a fourth in all is closed.
    CTestClient third(port);
    third.Send(request);
    EXPECT_TRUE(third.AtEnd());
    CTestClient other(port, "127.0.0.2");
    other.Send(request);
    EXPECT_EQ(BodyOf(other.ReadResponse()), "2024-01-10 12:00|");
    CTestClient fourth(port, "127.0.0.3");
    fourth.Send(request);
    EXPECT_TRUE(fourth.AtEnd());
    // The ones let in are served.
    first.Send(request);
    EXPECT_EQ(BodyOf(first.ReadResponse()), "2024-01-10 12:00|");
}

// A connection that ended leaves nothing behind (its thread joined, its
// event closed) even when no other connection comes.
TEST_F(WebServerTest, EndedConnectionsLeaveNothingBehind) {
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = openFiles();
    for (int i = 0; i < 5; ++i)
        Ask(Get("/lastrecord?template=last.txt&" + Period()));
    auto after = openFiles();
    for (int wait = 0; wait < 100 && after != before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = openFiles();
    }
    EXPECT_EQ(after, before);
}

TEST_F(WebServerTest, StopsAndStartsWithClientsConnected) {
    WebServerSetup setup = ServerSetup();
    CEventLog events;
    CWebServer server(setup, events);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(server.Start(0, true), 1);
        ASSERT_TRUE(events.WaitFor(1, round));
        const int port = server.GetListeningPort();
        CTestClient idle(port);
        CTestClient partial(port);
        partial.Send("GET /graphs?format=png HTTP/1.1\r\nHost:");
        CTestClient kept(port);
        kept.Send(Get("/lastrecord?template=last.txt&" + Period(), ""));
        EXPECT_EQ(BodyOf(kept.ReadResponse()), "2024-01-10 12:00|");
        CTestClient busy(port);
        busy.Send(Get("/graphs?format=png&stylesheet=day-graph.xml&" + Period()));
        ASSERT_TRUE(events.WaitFor(4, 4 * round));
        server.Stop();  // returns once every client thread has ended
        EXPECT_FALSE(server.IsRunning());
        EXPECT_EQ(events.Count(5), events.Count(4));
        EXPECT_TRUE(idle.AtEnd());
        EXPECT_TRUE(partial.AtEnd());
        EXPECT_TRUE(kept.AtEnd());
    }
    EXPECT_EQ(events.Count(2), 3);
}
