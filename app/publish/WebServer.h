// The program's HTTP server: one accept thread on a TCP port, one thread per
// connection, each request answered from a clone of one of the application's
// base contexts (graphs, records, statistics, filled templates), plus the
// station page "/" and the statistics folder under "/statistics/".
//
// It reports to its listener with message 1054 and these codes: 0 accept
// thread started, 1 listening, 2 stopped normally, 3 stopped on an error
// (GetError says which), 4 a client thread started, 5 a client thread ended.
// Its log is Logs/HTTP-Server.log of the home.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "HttpCoreQuery.h"
#include "HttpRequest.h"
#include "PublishService.h"
#include "TraceLog.h"

class CNimbuloApp;

// A manual-reset event that poll can wait on together with a socket.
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
    // Connections served at once: one more waits in the backlog until a
    // connection ends.
    int maxClients = 128;
    // Silence allowed while a request is read, and time allowed for one
    // whole request (a client sending a byte now and then cannot hold its
    // thread for ever).
    int receiveTimeoutMs = 15000;
    int requestDeadlineMs = 30000;
};

class CWebServer;

// One accepted connection and its thread. Created, reaped and freed by the
// accept thread only.
class CWebServerClient {
  public:
    CWebServerClient(CWebServer& server, int socket, const std::string& address);
    ~CWebServerClient();
    CWebServerClient(const CWebServerClient&) = delete;
    CWebServerClient& operator=(const CWebServerClient&) = delete;

    void Run();
    bool IsFinished() const { return m_finished.load(); }
    int GetSocket() const { return m_socket; }

    CWebServer& m_server;
    int m_socket;
    std::string m_address;  // dotted IPv4
    CServerEvent m_event;   // set when the server stops
    std::thread m_thread;

  private:
    std::atomic<bool> m_finished{false};
};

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
    friend class CWebServerClient;

    void AcceptThread(int delaySeconds);
    bool OpenListeningSocket();
    void ReapClients(bool all);
    void Post(int code);
    void Log(const char* text);
    void SetError(const std::string& text, const std::string& hint = "");
    void Serve(CWebServerClient& client);

    CNimbuloApp* m_app = nullptr;
    CServiceListener& m_listener;
    WebServerSetup m_setup;
    // Log 4, kept between runs so that the log viewer can show it while the
    // server exists; each start opens the log file again.
    CTraceLog m_log{4};
    std::thread m_thread;
    CServerEvent m_stop;
    // Set by a client thread as it ends, so that the accept thread frees its
    // record without waiting for the next connection.
    CServerEvent m_clientEnded;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_listeningPort{0};
    int m_port = 80;
    int m_delaySeconds = 0;
    int m_listenSocket = -1;
    mutable std::mutex m_errorLock;
    std::string m_error;
    std::string m_errorHint;
    // Touched by the accept thread only.
    std::list<std::unique_ptr<CWebServerClient>> m_clients;
};

// Sets the calling thread to the lowest scheduling priority (nice 19).
void LowerThreadPriority();

// The setup of the program's server from the application's current
// settings.
WebServerSetup WebServerSetupFromApp(CNimbuloApp& app);
