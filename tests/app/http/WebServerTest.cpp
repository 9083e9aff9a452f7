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

std::string Get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string OkHeader(const char* type, size_t length) {
    return std::string("HTTP/1.1 200 OK\r\nContent-type: ") + type +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::string BadRequest(const std::string& text) {
    return "HTTP/1.1 400 Bad Request\r\nContent-type: text/html\r\nConnection: Close\r\n"
           "Content-Length: " +
           std::to_string(text.size()) + "\r\n\r\n" + text + "\r\n\r\n";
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

TEST_F(WebServerTest, GraphsAnswerExactlyAndCloseWithoutKeepAlive) {
    struct Case {
        std::string target;
        const char* type;
        bool png;
    };
    const Case cases[] = {
        {"/graphs", "image/jpg", false},  // the last 24 hours, the default stylesheet
        {"/graphs?format=gif", "image/jpg", false},
        {"/graphs?format=png&stylesheet=day-graph.xml&" + Period(), "image/png", true},
        {"/graphs?stylesheet=wind-rose.xml&amp;format=png&amp;" + Period(), "image/png", true},
    };
    for (const Case& c : cases) {
        bool closed = false;
        const std::string response = Ask(Get(c.target), &closed);
        const std::string body = BodyOf(response);
        EXPECT_EQ(HeaderOf(response), OkHeader(c.type, body.size())) << c.target;
        EXPECT_TRUE(c.png ? IsPng(body) : IsJpeg(body)) << c.target;
        EXPECT_TRUE(closed) << c.target;
    }
}

TEST_F(WebServerTest, RecordsStatsAndTemplates) {
    // A fresh clone names no record columns: the table has its time column.
    EXPECT_EQ(Ask(Get("/records?" + Period())), OkHeader("text/html", 13) + "[Date Time]\r\n");
    const std::string probes = "probes=5,7,1&";
    const std::string text = BodyOf(Ask(Get("/records?" + probes + Period())));
    const std::string xml = BodyOf(Ask(Get("/records?format=xml&" + probes + Period())));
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
    EXPECT_EQ(last, OkHeader("text/html", filled.size()) + filled);
    EXPECT_EQ(BodyOf(Ask(Get("/records?format=template&template=last.txt&" + Period()))), filled);

    bool closed = false;
    EXPECT_EQ(Ask(Get("/lastrecord?format=txt"), &closed), BadRequest(""));
    EXPECT_TRUE(closed);
    EXPECT_EQ(Ask(Get("/lastrecord")), BadRequest("Invalid template : "));
    EXPECT_EQ(Ask(Get("/lastrecord?template=none.txt")),
              BadRequest("Invalid template : " + s_home->Home() + "Templates/none.txt"));
    // What a request puts into the answer's text is not markup.
    EXPECT_EQ(Ask(Get("/lastrecord?template=<i>.txt")),
              BadRequest("Invalid template : " + s_home->Home() + "Templates/&lt;i&gt;.txt"));
    EXPECT_EQ(Ask(Get("/graphs?stylesheet=none.xml")),
              BadRequest("Invalid stylesheet : " + s_app->GetOptions().GetFolders().stylesheets +
                         "none.xml"));
    EXPECT_EQ(Ask(Get("/unknown")), BadRequest(""));
}

TEST_F(WebServerTest, KeepAliveAnswersInOrderOnOneConnection) {
    const std::string day = Get("/graphs?format=png&stylesheet=day-graph.xml&" + Period(),
                                "Connection: keep-alive\r\n");
    const std::string rose = Get("/graphs?format=png&stylesheet=wind-rose.xml&" + Period(),
                                 "Connection: keep-alive\r\n");
    const std::string dayAlone =
        BodyOf(Ask(Get("/graphs?format=png&stylesheet=day-graph.xml&" + Period())));
    const std::string roseAlone =
        BodyOf(Ask(Get("/graphs?format=png&stylesheet=wind-rose.xml&" + Period())));
    ASSERT_NE(dayAlone, roseAlone);

    CTestClient client(s_port);
    // Two requests sent at once (pipelined), then a third after the answers.
    ASSERT_TRUE(client.Send(day + rose));
    EXPECT_EQ(BodyOf(client.ReadResponse()), dayAlone);
    EXPECT_EQ(BodyOf(client.ReadResponse()), roseAlone);
    ASSERT_TRUE(client.Send(Get("/lastrecord?template=last.txt&" + Period())));
    EXPECT_EQ(BodyOf(client.ReadResponse()), "2024-01-10 12:00|");
    EXPECT_TRUE(client.AtEnd());

    // The match is case-sensitive: "Keep-Alive" closes.
    CTestClient capitalised(s_port);
    capitalised.Send(Get("/lastrecord?template=last.txt", "Connection: Keep-Alive\r\n"));
    EXPECT_EQ(capitalised.ReadResponse().compare(0, 15, "HTTP/1.1 200 OK"), 0);
    EXPECT_TRUE(capitalised.AtEnd());
}

TEST_F(WebServerTest, RequestsUpTo2049Bytes) {
    const std::string head = "GET /lastrecord?template=last.txt&" + Period() + " HTTP/1.1\r\nX: ";
    const std::string longest = head + std::string(2049 - head.size() - 4, 'x') + "\r\n\r\n";
    ASSERT_EQ(longest.size(), 2049u);
    EXPECT_EQ(BodyOf(Ask(longest)), "2024-01-10 12:00|");
    const std::string tooLong = head + std::string(2050 - head.size() - 4, 'x') + "\r\n\r\n";
    bool closed = false;
    EXPECT_EQ(Ask(tooLong, &closed), BadRequest(""));
    EXPECT_TRUE(closed);
    // Far longer: refused after 2049 bytes, the rest is not waited for.
    EXPECT_EQ(Ask(head + std::string(100000, 'x')), BadRequest(""));
}

TEST_F(WebServerTest, NamesCannotLeaveTheirFolders) {
    const std::string secret = ReadText(s_home->File("config.cfg"));
    ASSERT_NE(secret.find("[VERSION]"), std::string::npos);
    const std::string names[] = {
        "../config.cfg",  "..%2fconfig.cfg",        "%2e%2e/config.cfg",   "/etc/passwd",
        "..\\config.cfg", "....//....//config.cfg", "%2e%2e%2fconfig.cfg", std::string(300, 'a'),
    };
    for (const std::string& name : names) {
        for (const std::string& target :
             {"/lastrecord?template=" + name, "/graphs?stylesheet=" + name,
              "/records?format=template&template=" + name, "/statistics/" + name}) {
            bool closed = false;
            const std::string response = Ask(Get(target), &closed);
            EXPECT_TRUE(response.compare(0, 12, "HTTP/1.1 400") == 0 ||
                        response.compare(0, 12, "HTTP/1.1 404") == 0)
                << target << "\n"
                << response;
            EXPECT_EQ(response.find("[VERSION]"), std::string::npos) << target;
            EXPECT_EQ(response.find("root:"), std::string::npos) << target;
            EXPECT_TRUE(closed) << target;
        }
    }
}

TEST_F(WebServerTest, ConcurrentConnectionsGiveTheSequentialBytes) {
    const std::vector<std::string> requests = {
        Get("/records?" + Period()),
        Get("/graphs?format=png&stylesheet=day-graph.xml&" + Period()),
        Get("/lastrecord?template=last.txt&" + Period()),
        Get("/records?format=xml&" + Period()),
    };
    std::vector<std::string> sequential;
    for (const std::string& request : requests)
        sequential.push_back(Ask(request));
    constexpr int kThreads = 6;
    std::vector<std::vector<std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread on its own keep-alive connection, in its own order.
            CTestClient client(s_port);
            for (size_t i = 0; i < requests.size() * 2; ++i) {
                const size_t r = (i + static_cast<size_t>(t)) % requests.size();
                std::string request = requests[r];
                request.insert(request.size() - 2, "Connection: keep-alive\r\n");
                client.Send(request);
                answers[static_cast<size_t>(t)].push_back(client.ReadResponse());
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
                           "HTTP/1.1Host: 127.0.0.1",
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
    EXPECT_EQ(silent.ReadResponse(), BadRequest(""));
    EXPECT_TRUE(silent.AtEnd());

    // A byte every 400 ms never times out a read, but the whole request has
    // a deadline: the answer comes long before the request is complete.
    CTestClient slow(port);
    const std::string request = Get("/lastrecord?template=last.txt&" + Period());
    size_t sent = 0;
    while (sent < request.size() && !slow.Readable(400))
        slow.Send(request.substr(sent++, 1));
    EXPECT_LT(sent, request.size());
    EXPECT_EQ(slow.ReadResponse(), BadRequest(""));
    EXPECT_TRUE(slow.AtEnd());
}

TEST_F(WebServerTest, ClientsBeyondTheBoundWaitForAFreeThread) {
    WebServerSetup setup = ServerSetup();
    setup.maxClients = 2;
    CEventLog events;
    CWebServer server(setup, events);
    ASSERT_EQ(server.Start(0, true), 1);
    ASSERT_TRUE(events.WaitFor(1));
    const int port = server.GetListeningPort();
    auto first = std::make_unique<CTestClient>(port);
    CTestClient second(port);
    ASSERT_TRUE(events.WaitFor(4, 2));
    CTestClient third(port);
    third.Send(Get("/lastrecord?template=last.txt&" + Period()));
    EXPECT_FALSE(third.Readable(1000));  // not taken while two are served
    EXPECT_EQ(events.Count(4), 2);
    first.reset();  // a slot frees
    EXPECT_EQ(BodyOf(third.ReadResponse()), "2024-01-10 12:00|");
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
        kept.Send(Get("/lastrecord?template=last.txt&" + Period(), "Connection: keep-alive\r\n"));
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
