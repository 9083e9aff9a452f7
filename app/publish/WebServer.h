// The program's HTTP server: a main thread that opens the TCP port and runs
// the HTTP library (GNU libmicrohttpd, one thread per connection, bounded in
// all and per client address), each request answered from a clone of one of
// the application's base contexts (graphs, records, statistics, filled
// templates), plus the station page "/" and the statistics folder under
// "/statistics/".
//
// It reports to its listener with message 1054 and these codes: 0 main
// thread started, 1 listening, 2 stopped normally, 3 stopped on an error
// (GetError says which), 4 a connection's thread started, 5 it ended.
// Its log is Logs/HTTP-Server.log of the home.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "HttpCoreQuery.h"
#include "HttpRequest.h"
#include "PublishService.h"
#include "TraceLog.h"

class CNimbuloApp;

// A manual-reset event that poll can wait on.
class CServerEvent {
  public:
    CServerEvent();
    ~CServerEvent();
    CServerEvent(const CServerEvent&) = delete;
    CServerEvent& operator=(const CServerEvent&) = delete;
    void Set();
    void Reset();
    bool IsSet() const;
    // True when set within `milliseconds`.
    bool Wait(int milliseconds) const;
    int Handle() const { return m_fd; }

  private:
    int m_fd = -1;
};

// Everything a running server uses, taken from the application at each
// start (or given whole by a test).
struct WebServerSetup {
    HttpCoreContexts contexts;
    std::string sources[3];
    std::string defaultStylesheet;  // full path
    std::string stylesheetFolder;   // ends with "/"
    std::string templateFolder;     // ends with "/"
    std::string statisticsFolder;   // ends with "/"
    std::string logPath;
    int port = 80;
    // IPv4 address to listen on; empty: every local address.
    std::string address;
    // Connections served at once, in all and from one client address; a
    // connection beyond either is closed as soon as it is accepted.
    int maxClients = 256;
    int maxClientsPerAddress = 16;
    // Silence allowed on a connection (while a request is read, or between
    // the requests of a kept-alive one), and time allowed to receive one
    // request's header (a client sending a byte now and then cannot hold
    // its connection for ever).
    int receiveTimeoutMs = 15000;
    int requestDeadlineMs = 30000;
    // Memory of one connection: the request's line and headers must fit in
    // it (a larger header is answered 431, a longer target 414).
    size_t connectionMemory = 16 * 1024;
    // A request body larger than this is refused with 413; a smaller one is
    // read and ignored.
    size_t maxBodyBytes = 64 * 1024;
    // The work one request may ask for (see HttpDefaults).
    uint64_t maxRecordCells = 3000000;
    uint32_t maxGraphPeriod = 3700u * 86400u;
};

class CWebServer;
class CTemplateAnswerCache;
struct WebServerConnection;

class CWebServer : public CPublishService {
  public:
    // The program's server: settings, contexts and folders from `app`.
    CWebServer(CNimbuloApp& app, CServiceListener& listener);
    // A server on a given setup (tests, tools).
    CWebServer(const WebServerSetup& setup, CServiceListener& listener);
    ~CWebServer() override;
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    const char* GetName() const override { return "HTTP server"; }
    int GetMessageNumber() const override { return kHttpServerMessage; }
    // Takes the settings (from the application, when it has one) and starts
    // on their port; the socket is opened after `delaySeconds`.
    bool Start(int delaySeconds) override;
    void Stop() override;
    bool IsRunning() const override { return m_running.load(); }
    // The last failure, with what to do about it where that is known.
    std::string GetError() const override;

    // Starts on `port` with the current setup: 1 when running. With
    // `createLog` a new log is opened on the log file.
    int Start(int port, bool createLog);
    // The port the server listens on once it reported code 1 (the chosen
    // one when the setup asked for port 0); 0 before.
    int GetListeningPort() const { return m_listeningPort.load(); }
    CTraceLog& GetLog() { return m_log; }

  private:
    struct Handlers;
    friend struct Handlers;

    void MainThread(int delaySeconds);
    bool OpenListeningSocket();
    // Closes the connections that have waited longer than the request
    // deadline for their request's header. True when answers were made
    // since the last call and none is being made now: the time to give a
    // burst's memory back.
    bool EndLateRequests();
    void Post(int code);
    void Log(const char* text);
    void SetError(const std::string& text, const std::string& hint = "");

    CNimbuloApp* m_app = nullptr;
    CServiceListener& m_listener;
    WebServerSetup m_setup;
    // Log 4, kept between runs so that the log viewer can show it while the
    // server exists; each start opens the log file again.
    CTraceLog m_log{4};
    std::thread m_thread;
    CServerEvent m_stop;
    std::atomic<bool> m_running{false};
    // Set by Stop: requests still waiting for the core give up.
    std::atomic<bool> m_stopping{false};
    // Held by the request whose work the core does.
    std::timed_mutex m_coreGate;
    std::atomic<int> m_listeningPort{0};
    int m_port = 80;
    int m_delaySeconds = 0;
    int m_listenSocket = -1;
    mutable std::mutex m_errorLock;
    std::string m_error;
    std::string m_errorHint;
    // The open connections, by the library's handle; guarded by
    // m_connectionsLock (the library's threads add, change and remove them,
    // the main thread ends the late ones).
    std::mutex m_connectionsLock;
    std::map<const void*, std::unique_ptr<WebServerConnection>> m_connections;
    // Set when an answer is done; the main thread then gives the memory of
    // a finished burst back to the system. Guarded by m_connectionsLock.
    bool m_answered = false;
    // Filled last-record templates, kept for the rest of their second.
    std::unique_ptr<CTemplateAnswerCache> m_templateCache;
};

// Sets the calling thread to the lowest scheduling priority (nice 19).
void LowerThreadPriority();

// The setup of the program's server from the application's current
// settings.
WebServerSetup WebServerSetupFromApp(CNimbuloApp& app);
