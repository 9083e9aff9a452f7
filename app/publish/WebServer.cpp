#include "WebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "NimbuloApp.h"
#include "StationPages.h"

namespace {

constexpr int kBacklog = 5;
constexpr size_t kSendBlock = 2048;
// The wait of the accept loop while every client slot is taken, or after a
// failure that passes (no file descriptor left, for example).
constexpr int kAcceptPauseMs = 300;
// The message that tells the main window to reset the rasterizer.
constexpr int kRasterizerLostMessage = 1534;

using SteadyClock = std::chrono::steady_clock;

// Sends all of `data`; false when the peer is gone or the send timed out.
bool SendAll(int socket, const char* data, size_t size, bool more) {
    while (size > 0) {
        const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The 200 answer: the header in one send, then the body in blocks of at
// most 2048 bytes.
bool SendOk(int socket, const HttpAnswer& answer) {
    const std::string header = HttpOkHeader(answer.contentType, answer.body.size());
    if (!SendAll(socket, header.data(), header.size(), !answer.body.empty()))
        return false;
    for (size_t at = 0; at < answer.body.size(); at += kSendBlock) {
        const size_t size = std::min(kSendBlock, answer.body.size() - at);
        if (!SendAll(socket, answer.body.data() + at, size, at + size < answer.body.size()))
            return false;
    }
    return true;
}

// Reads a connection for the request reader: each read waits at most the
// receive time-out, and never past the request's deadline or the server's
// stop.
class CSocketSource : public CHttpByteSource {
  public:
    CSocketSource(int socket, const CServerEvent& stop, int timeoutMs, int deadlineMs)
        : m_socket(socket), m_stop(stop), m_timeoutMs(timeoutMs), m_deadlineMs(deadlineMs) {}

    void StartRequest() {
        m_deadline = SteadyClock::now() + std::chrono::milliseconds(m_deadlineMs);
    }

    long Receive(char* buffer, size_t size) override {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  m_deadline - SteadyClock::now())
                                  .count();
            if (left <= 0)
                return -1;
            pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_stop.Handle(), POLLIN, 0}};
            const int wait =
                static_cast<int>(std::min<long long>(left, static_cast<long long>(m_timeoutMs)));
            const int ready = poll(fds, 2, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0 || (fds[1].revents & POLLIN) != 0)
                return -1;  // silence, failure, or the server stops
            const ssize_t got = recv(m_socket, buffer, size, 0);
            if (got < 0 && errno == EINTR)
                continue;
            return static_cast<long>(got);
        }
    }

  private:
    int m_socket;
    const CServerEvent& m_stop;
    int m_timeoutMs;
    int m_deadlineMs;
    SteadyClock::time_point m_deadline = SteadyClock::now();
};

// Local midnight of the day of `now`.
uint32_t LocalMidnight(uint32_t now) {
    const time_t t = now;
    tm local{};
    localtime_r(&t, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    const time_t midnight = mktime(&local);
    return midnight > 0 ? static_cast<uint32_t>(midnight) : 0;
}

}  // namespace

// ---------------------------------------------------------------- event

CServerEvent::CServerEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CServerEvent::~CServerEvent() {
    if (m_fd >= 0)
        close(m_fd);
}

void CServerEvent::Set() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

void CServerEvent::Reset() {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = read(m_fd, &value, sizeof value);
}

bool CServerEvent::IsSet() const {
    return Wait(0);
}

bool CServerEvent::Wait(int milliseconds) const {
    pollfd fd{m_fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&fd, 1, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

void LowerThreadPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

// ---------------------------------------------------------------- client

CWebServerClient::CWebServerClient(CWebServer& server, int socket, const std::string& address)
    : m_server(server), m_socket(socket), m_address(address) {}

CWebServerClient::~CWebServerClient() {
    if (m_thread.joinable())
        m_thread.join();
}

void CWebServerClient::Run() {
    LowerThreadPriority();
    m_server.Serve(*this);
    m_finished.store(true);
    m_server.m_clientEnded.Set();
}

void CWebServer::Serve(CWebServerClient& client) {
    const int socket = client.m_socket;
    TraceMessage(&m_log, kTraceInformation, 1, "Client thread %d started", socket);
    Post(4);
    timeval timeout{m_setup.receiveTimeoutMs / 1000, (m_setup.receiveTimeoutMs % 1000) * 1000};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // A client that stops reading cannot hold the thread either.
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Header and body go in separate sends: without this the body would wait
    // for the client's delayed acknowledgement.
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    CSocketSource source(socket, client.m_event, m_setup.receiveTimeoutMs,
                         m_setup.requestDeadlineMs);
    CHttpRequestReader reader(source);
    for (;;) {
        source.StartRequest();
        std::string raw;
        const bool received = reader.ReadRequest(&raw);
        const std::string text = received ? CleanHttpRequest(raw) : raw;
        TraceMessage(&m_log, kTraceInformation, 1, "Ip %s:%d request %s", client.m_address.c_str(),
                     socket, HttpLogText(text).c_str());
        if (!received && client.m_event.IsSet())
            break;  // the server stops: no answer owed

        HttpQueryFailure failure;
        bool ok = received;
        if (ok) {
            HttpQuery query;
            HttpDefaults defaults;
            defaults.now = static_cast<uint32_t>(time(nullptr));
            for (int s = 0; s < 3; ++s)
                defaults.sources[s] = m_setup.sources[s];
            defaults.stylesheet = m_setup.defaultStylesheet;
            defaults.stylesheetFolder = m_setup.stylesheetFolder;
            defaults.templateFolder = m_setup.templateFolder;
            ok = ParseHttpRequest(text, defaults, &query, &failure.error);
            HttpAnswer answer;
            if (ok) {
                switch (query.kind) {
                    case HttpKind::kStationPage:
                        ok = AnswerStationPage(m_setup.contexts, query, m_setup.templateFolder,
                                               LocalMidnight(defaults.now), &answer, &failure);
                        break;
                    case HttpKind::kStatistics:
                        ok = AnswerStatisticsFile(m_setup.statisticsFolder, query, &answer,
                                                  &failure);
                        break;
                    default: ok = AnswerFromCore(m_setup.contexts, query, &answer, &failure); break;
                }
                if (failure.rasterizerLost)
                    m_listener.OnServiceEvent({kRasterizerLostMessage, 1, 0, ""});
            }
            if (ok)
                ok = SendOk(socket, answer);
        }
        if (!ok) {
            if (!failure.detail.empty())
                TraceMessage(&m_log, kTraceInformation, 1, "%s", failure.detail.c_str());
            const std::string response =
                failure.status == 404 ? HttpErrorResponse("404 Not Found", failure.error)
                : failure.status == 500
                    ? HttpErrorResponse("500 Internal Server Error", failure.error)
                    : HttpBadRequest(failure.error);
            SendAll(socket, response.data(), response.size(), false);
            break;
        }
        if (text.find("keep-alive") == std::string::npos)
            break;
    }
    shutdown(socket, SHUT_RDWR);
    close(socket);
    TraceMessage(&m_log, kTraceInformation, 1, "Client thread %d stopped.", socket);
    Post(5);
}

// ---------------------------------------------------------------- server

CWebServer::CWebServer(CNimbuloApp& app, CServiceListener& listener)
    : m_app(&app), m_listener(listener) {}

CWebServer::CWebServer(const WebServerSetup& setup, CServiceListener& listener)
    : m_listener(listener), m_setup(setup) {}

CWebServer::~CWebServer() {
    Stop();
}

WebServerSetup WebServerSetupFromApp(CNimbuloApp& app) {
    WebServerSetup setup;
    const CNBOptions& o = app.GetOptions();
    setup.contexts.core = app.GetCore();
    setup.contexts.plain = app.GetContextId(kContextPlain);
    setup.contexts.graphic = app.GetContextId(kContextGraphic);
    setup.contexts.string = app.GetContextId(kContextString);
    for (int s = 0; s < 3; ++s)
        setup.sources[s] = o.plugins[s].sourceList;
    setup.defaultStylesheet = o.stylesheet;
    setup.stylesheetFolder = o.GetFolders().stylesheets;
    setup.templateFolder = o.GetFolders().templates;
    setup.statisticsFolder = app.GetStatisticsFolder();
    setup.logPath = app.GetPaths().InHome("Logs/HTTP-Server.log");
    setup.port = o.httpPort;
    setup.address = o.httpAddress;
    return setup;
}

bool CWebServer::Start(int delaySeconds) {
    if (IsRunning())
        return true;
    if (m_app != nullptr)
        m_setup = WebServerSetupFromApp(*m_app);
    m_delaySeconds = delaySeconds;
    return Start(m_setup.port, true) == 1;
}

int CWebServer::Start(int port, bool createLog) {
    if (IsRunning())
        return 1;
    if (m_thread.joinable())
        m_thread.join();  // an accept thread that ended on an error
    if (createLog) {
        m_log.Close();
        m_log.Open(1, m_setup.logPath);
    }
    Log("HTTP server is starting...");
    m_stop.Reset();
    m_clientEnded.Reset();
    m_port = port;
    m_listeningPort.store(0);
    {
        std::lock_guard<std::mutex> guard(m_errorLock);
        m_error.clear();
        m_errorHint.clear();
    }
    // Running before the thread exists, so that a thread failing at once
    // leaves the flag cleared.
    m_running.store(true);
    try {
        m_thread = std::thread(&CWebServer::AcceptThread, this, m_delaySeconds);
    } catch (const std::system_error&) {
        m_running.store(false);
        Log("Unable to start main thread.");
        SetError("Unable to start main thread.");
        return 0;
    }
    m_delaySeconds = 0;
    Log("HTTP server started.");
    return 1;
}

void CWebServer::Stop() {
    if (!m_thread.joinable())
        return;
    if (IsRunning())
        Log("HTTP server is stopping...");
    m_stop.Set();
    m_thread.join();
    m_stop.Reset();
    Log("HTTP server stopped.");
    m_log.Close();
}

std::string CWebServer::GetError() const {
    std::lock_guard<std::mutex> guard(m_errorLock);
    return m_errorHint.empty() ? m_error : m_error + " " + m_errorHint;
}

void CWebServer::SetError(const std::string& text, const std::string& hint) {
    std::lock_guard<std::mutex> guard(m_errorLock);
    m_error = text;
    m_errorHint = hint;
}

void CWebServer::Log(const char* text) {
    TraceMessage(&m_log, kTraceInformation, 1, "%s", text);
}

void CWebServer::Post(int code) {
    m_listener.OnServiceEvent({kHttpServerMessage, code, 0, ""});
}

bool CWebServer::OpenListeningSocket() {
    char text[160];
    m_listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_listenSocket < 0) {
        std::snprintf(text, sizeof text, "Unable to create socket, error %d.", errno);
        SetError(text);
        return false;
    }
    // A restart must not wait for the connections of the last run to leave
    // the TIME_WAIT state.
    const int on = 1;
    setsockopt(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    int error = 0;
    if (!m_setup.address.empty() &&
        inet_pton(AF_INET, m_setup.address.c_str(), &address.sin_addr) != 1) {
        error = EINVAL;
    } else if (bind(m_listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
    }
    if (error != 0) {
        std::snprintf(text, sizeof text, "Unable to bind, error %d.", error);
        std::string hint;
        if (error == EACCES) {
            hint =
                "Ports below 1024 need privileges: set a Port of 1024 or more (8080 for "
                "example) in the HTTP section of config.cfg, or give the program the "
                "capability to bind them (CAP_NET_BIND_SERVICE: AmbientCapabilities= in its "
                "service unit, or setcap cap_net_bind_service=+ep on the program).";
        } else if (error == EADDRINUSE) {
            hint = "Another program already listens on port " + std::to_string(m_port) +
                   ": stop it, or set another Port in the HTTP section of config.cfg.";
        } else if (error == EINVAL || error == EADDRNOTAVAIL) {
            hint = "The HTTP Address setting \"" + m_setup.address +
                   "\" is not an IPv4 address of this computer: leave it empty for every "
                   "address, or write one such as 127.0.0.1.";
        }
        SetError(text, hint);
        if (!hint.empty())
            TraceMessage(&m_log, kTraceInformation, 1, "%s", hint.c_str());
        close(m_listenSocket);
        m_listenSocket = -1;
        return false;
    }
    if (listen(m_listenSocket, kBacklog) != 0) {
        std::snprintf(text, sizeof text, "Unable to listen, error %d.", errno);
        SetError(text);
        close(m_listenSocket);
        m_listenSocket = -1;
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        m_listeningPort.store(ntohs(bound.sin_port));
    return true;
}

void CWebServer::ReapClients(bool all) {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (all || (*it)->IsFinished())
            it = m_clients.erase(it);  // joins the thread
        else
            ++it;
    }
}

void CWebServer::AcceptThread(int delaySeconds) {
    LowerThreadPriority();
    Log("Main thread started.");
    Post(0);
    bool failed = false;
    bool stopping = delaySeconds > 0 && m_stop.Wait(delaySeconds * 1000);
    if (!stopping) {
        if (!OpenListeningSocket())
            failed = true;
        else
            Post(1);
    }
    char text[160];
    while (!failed && !stopping) {
        pollfd fds[3] = {{m_listenSocket, POLLIN, 0},
                         {m_stop.Handle(), POLLIN, 0},
                         {m_clientEnded.Handle(), POLLIN, 0}};
        const int ready = poll(fds, 3, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if ((fds[1].revents & POLLIN) != 0)
            break;  // Stop
        if ((fds[2].revents & POLLIN) != 0) {
            m_clientEnded.Reset();
            ReapClients(false);
        }
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int client =
            accept4(m_listenSocket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (client < 0) {
            const int error = errno;
            // A connection that went away before it was taken, or a shortage
            // that passes: the server goes on.
            if (error == EINTR || error == EAGAIN || error == ECONNABORTED || error == EPROTO ||
                error == EPERM || error == ENETDOWN || error == ENOPROTOOPT || error == EHOSTDOWN ||
                error == ENONET || error == EHOSTUNREACH || error == EOPNOTSUPP ||
                error == ENETUNREACH || error == ETIMEDOUT) {
                continue;
            }
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                std::snprintf(text, sizeof text, "Unable to accept, error %d: waiting.", error);
                Log(text);
                ReapClients(false);
                stopping = m_stop.Wait(kAcceptPauseMs);
                continue;
            }
            std::snprintf(text, sizeof text, "Unable to accept, error %d.", error);
            SetError(text);
            failed = true;
            break;
        }
        std::snprintf(text, sizeof text, "Receive request from client %d. Starting new thread...",
                      client);
        Log(text);
        char dotted[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
        auto record = std::make_unique<CWebServerClient>(*this, client, dotted);
        try {
            record->m_thread = std::thread(&CWebServerClient::Run, record.get());
        } catch (const std::system_error&) {
            close(client);
            SetError("Unable to start client thread.");
            failed = true;
            break;
        }
        m_clients.push_back(std::move(record));
        ReapClients(false);
        // Every slot taken: the next connection waits in the backlog until
        // one ends.
        while (static_cast<int>(m_clients.size()) >= m_setup.maxClients && !stopping) {
            stopping = m_stop.Wait(kAcceptPauseMs);
            ReapClients(false);
        }
    }

    Log("Close socket and cleanup winsock.");
    if (m_listenSocket >= 0) {
        close(m_listenSocket);
        m_listenSocket = -1;
    }
    Log("Stop all client thread.");
    for (auto& client : m_clients)
        client->m_event.Set();
    ReapClients(true);
    m_listeningPort.store(0);
    // The flag is cleared before the news goes out, so that a listener that
    // starts the server again on it is not told that it still runs.
    m_running.store(false);
    if (failed) {
        std::string error;
        {
            std::lock_guard<std::mutex> guard(m_errorLock);
            error = m_error;
        }
        TraceMessage(&m_log, kTraceInformation, 1, "Main thread stopped due to an error.\n%s",
                     error.c_str());
        Post(3);
    } else {
        Log("Main thread stopped.");
        Post(2);
    }
}
