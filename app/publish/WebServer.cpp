#include "WebServer.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>

#include "NimbuloApp.h"
#include "StationPages.h"

namespace {

// Connections the system keeps waiting to be accepted: enough for a burst
// of browsers and scripts connecting at once.
constexpr int kBacklog = 128;
// How often a request waiting for the core looks whether the server stops.
constexpr int kGateWaitMs = 50;
// How often the main thread looks for requests past their deadline.
constexpr int kDeadlineCheckMs = 250;
// The message that tells the main window to reset the rasterizer.
constexpr int kRasterizerLostMessage = 1534;

using SteadyClock = std::chrono::steady_clock;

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

// The date of an HTTP header ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string HttpDate(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// Seconds since 1970 of an HTTP date; -1 when it is not one.
int64_t ParseHttpDate(const char* text) {
    tm utc{};
    const char* end = strptime(text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    if (end == nullptr || *end != '\0')
        return -1;
    return static_cast<int64_t>(timegm(&utc));
}

// What one request carries between the library's calls: the target as the
// client sent it (before any decoding), and what its body came to.
struct RequestState {
    std::string target;
    bool started = false;
    size_t bodyBytes = 0;
};

}  // namespace

// The answers of /lastrecord, kept for the rest of the second they were made
// in. What a filled template shows depends on the template file, the
// target's parameters, the records of the period and the clock; within one
// second of the clock and with the same template file (its inode, change
// time and size), only a record that arrived during that second can differ,
// so an answer is never older than one asked for a second earlier. Busy
// clients are then answered from memory instead of a fresh core run each.
class CTemplateAnswerCache {
  public:
    using Maker = std::function<bool(HttpAnswer*, HttpQueryFailure*)>;

    // The answer of `target` at `second` for the template file at `path`:
    // the kept one when it is of that second and that file, else `make`'s
    // (kept when it succeeds). Requests for one target wait for the one
    // that makes it.
    bool Answer(const std::string& target, uint32_t second, const std::string& path,
                const Maker& make, HttpAnswer* answer, HttpQueryFailure* failure) {
        struct stat info {};
        if (path.empty() || stat(path.c_str(), &info) != 0)
            return make(answer, failure);
        char stamp[96];
        std::snprintf(
            stamp, sizeof stamp, "%llu.%lld.%ld.%lld", static_cast<unsigned long long>(info.st_ino),
            static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec),
            static_cast<long long>(info.st_size));
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_entries.size() >= kMaxEntries) {
                // Targets of past seconds go first; a flood of distinct
                // targets empties the cache rather than growing it.
                for (auto it = m_entries.begin(); it != m_entries.end();)
                    it = it->second->second != second ? m_entries.erase(it) : std::next(it);
                if (m_entries.size() >= kMaxEntries)
                    m_entries.clear();
            }
            std::shared_ptr<Entry>& slot = m_entries[target];
            if (!slot)
                slot = std::make_shared<Entry>();
            entry = slot;
        }
        std::lock_guard<std::mutex> guard(entry->lock);
        if (entry->valid && entry->second == second && entry->stamp == stamp) {
            *answer = entry->answer;
            return true;
        }
        entry->valid = false;
        if (!make(answer, failure))
            return false;
        entry->answer = *answer;
        entry->second = second;
        entry->stamp = stamp;
        entry->valid = true;
        return true;
    }

  private:
    static constexpr size_t kMaxEntries = 64;
    struct Entry {
        std::mutex lock;
        bool valid = false;
        uint32_t second = 0;
        std::string stamp;
        HttpAnswer answer;
    };
    std::mutex m_lock;
    std::map<std::string, std::shared_ptr<Entry>> m_entries;
};

// One open connection: its socket, its client, and since when it waits for
// a request's header (the deadline runs while it is not busy).
struct WebServerConnection {
    int fd = -1;
    std::string address;
    bool busy = false;
    SteadyClock::time_point waitingSince = SteadyClock::now();
    bool ended = false;
};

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

// ---------------------------------------------------------------- library

// The library's callbacks, with the server as their closure.
struct CWebServer::Handlers {
    static void Logger(void* cls, const char* format, va_list arguments) {
        auto* server = static_cast<CWebServer*>(cls);
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        size_t n = std::strlen(text);
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
            text[--n] = '\0';
        TraceMessage(&server->m_log, kTraceInformation, 1, "HTTP library: %s", text);
    }

    static void* UriLog(void*, const char* uri, MHD_Connection*) {
        auto* state = new RequestState;
        state->target = uri != nullptr ? uri : "";
        return state;
    }

    static void Completed(void* cls, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode) {
        delete static_cast<RequestState*>(*context);
        *context = nullptr;
        auto* server = static_cast<CWebServer*>(cls);
        std::lock_guard<std::mutex> guard(server->m_connectionsLock);
        const auto it = server->m_connections.find(connection);
        if (it != server->m_connections.end()) {
            it->second->busy = false;
            it->second->waitingSince = SteadyClock::now();
        }
        server->m_answered = true;
    }

    static void Notify(void* cls, MHD_Connection* connection, void**,
                       MHD_ConnectionNotificationCode code) {
        auto* server = static_cast<CWebServer*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto record = std::make_unique<WebServerConnection>();
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            record->fd = info != nullptr ? info->connect_fd : -1;
            info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            if (info != nullptr && info->client_addr != nullptr &&
                info->client_addr->sa_family == AF_INET) {
                char dotted[INET_ADDRSTRLEN] = "";
                const auto* in = reinterpret_cast<const sockaddr_in*>(info->client_addr);
                inet_ntop(AF_INET, &in->sin_addr, dotted, sizeof dotted);
                record->address = dotted;
            }
            const int fd = record->fd;
            {
                std::lock_guard<std::mutex> guard(server->m_connectionsLock);
                server->m_connections[connection] = std::move(record);
            }
            TraceMessage(&server->m_log, kTraceInformation, 1,
                         "Receive request from client %d. Starting new thread...", fd);
            TraceMessage(&server->m_log, kTraceInformation, 1, "Client thread %d started", fd);
            server->Post(4);
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            int fd = -1;
            {
                std::lock_guard<std::mutex> guard(server->m_connectionsLock);
                const auto it = server->m_connections.find(connection);
                if (it == server->m_connections.end())
                    return;
                fd = it->second->fd;
                server->m_connections.erase(it);
            }
            TraceMessage(&server->m_log, kTraceInformation, 1, "Client thread %d stopped.", fd);
            server->Post(5);
        }
    }

    static MHD_Result Queue(MHD_Connection* connection, unsigned int status, HttpAnswer&& answer,
                            bool close, const char* allow = nullptr) {
        auto* body = new std::string(std::move(answer.body));
        MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(), [](void* text) { delete static_cast<std::string*>(text); },
            body);
        if (response == nullptr) {
            delete body;
            return MHD_NO;
        }
        if (!answer.contentType.empty())
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                    answer.contentType.c_str());
        if (status == MHD_HTTP_OK || status == MHD_HTTP_NOT_MODIFIED) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
            if (!answer.etag.empty()) {
                MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, answer.etag.c_str());
                MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED,
                                        HttpDate(answer.lastModified).c_str());
            }
        }
        if (allow != nullptr)
            MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
        if (close)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result result = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return result;
    }

    // An error answer: its text as HTML. A bad request ends its connection,
    // as does a refused body (the rest of it is not read).
    static MHD_Result Refuse(MHD_Connection* connection, int status, const std::string& error,
                             const char* allow = nullptr) {
        HttpAnswer answer;
        answer.contentType = "text/html";
        answer.body = EscapeHtml(error);
        const bool close = status == MHD_HTTP_BAD_REQUEST || status == MHD_HTTP_CONTENT_TOO_LARGE;
        return Queue(connection, static_cast<unsigned int>(status), std::move(answer), close,
                     allow);
    }

    // True when the client's copy (If-None-Match, or If-Modified-Since
    // without it) is the answer's version.
    static bool ClientHasIt(MHD_Connection* connection, const HttpAnswer& answer) {
        if (answer.etag.empty())
            return false;
        const char* match =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
        if (match != nullptr) {
            const std::string tags = match;
            return tags == "*" || tags.find(answer.etag) != std::string::npos;
        }
        const char* since = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                        MHD_HTTP_HEADER_IF_MODIFIED_SINCE);
        if (since == nullptr)
            return false;
        const int64_t seconds = ParseHttpDate(since);
        return seconds >= 0 && answer.lastModified <= seconds;
    }

    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url,
                             const char* method, const char* version, const char*,
                             size_t* uploadSize, void** context) {
        auto* server = static_cast<CWebServer*>(cls);
        auto* state = static_cast<RequestState*>(*context);
        if (state == nullptr) {
            state = new RequestState;
            state->target = url != nullptr ? url : "";
            *context = state;
        }
        if (!state->started) {
            state->started = true;
            return BeginRequest(server, connection, *state, method, version);
        }
        if (*uploadSize > 0) {
            // A body is read and ignored, up to its bound.
            state->bodyBytes += *uploadSize;
            *uploadSize = 0;
            return state->bodyBytes > server->m_setup.maxBodyBytes ? MHD_NO : MHD_YES;
        }
        return Answer(server, connection, *state);
    }

    // The first call of a request, once its header is in: the log line, the
    // method, the Host header and the announced body.
    static MHD_Result BeginRequest(CWebServer* self, MHD_Connection* connection,
                                   const RequestState& state, const char* method,
                                   const char* version);
    // The last call, once any body is read: the answer.
    static MHD_Result Answer(CWebServer* self, MHD_Connection* connection,
                             const RequestState& state);
};

MHD_Result CWebServer::Handlers::BeginRequest(CWebServer* self, MHD_Connection* connection,
                                              const RequestState& state, const char* method,
                                              const char* version) {
    static thread_local bool lowered = false;
    if (!lowered) {
        LowerThreadPriority();
        lowered = true;
    }
    int fd = -1;
    std::string address;
    {
        std::lock_guard<std::mutex> guard(self->m_connectionsLock);
        const auto it = self->m_connections.find(connection);
        if (it != self->m_connections.end()) {
            it->second->busy = true;
            fd = it->second->fd;
            address = it->second->address;
        }
    }
    const std::string line = std::string(method) + " " + state.target + " " + version;
    TraceMessage(&self->m_log, kTraceInformation, 1, "Ip %s:%d request %s", address.c_str(), fd,
                 HttpLogText(line).c_str());

    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        return Refuse(
            connection, MHD_HTTP_METHOD_NOT_ALLOWED,
            std::string("The method ") + method + " is not served here: ask with GET or HEAD",
            "GET, HEAD");
    }
    if (std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0 &&
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST) == nullptr) {
        return Refuse(connection, MHD_HTTP_BAD_REQUEST, "An HTTP/1.1 request needs a Host header");
    }
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length != nullptr && std::strtoull(length, nullptr, 10) > self->m_setup.maxBodyBytes) {
        return Refuse(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                      "The request's body is too large: this server reads no body");
    }
    return MHD_YES;
}

MHD_Result CWebServer::Handlers::Answer(CWebServer* self, MHD_Connection* connection,
                                        const RequestState& state) {
    HttpDefaults defaults;
    defaults.now = static_cast<uint32_t>(time(nullptr));
    for (int s = 0; s < 3; ++s)
        defaults.sources[s] = self->m_setup.sources[s];
    defaults.stylesheet = self->m_setup.defaultStylesheet;
    defaults.stylesheetFolder = self->m_setup.stylesheetFolder;
    defaults.templateFolder = self->m_setup.templateFolder;
    defaults.maxRecordCells = self->m_setup.maxRecordCells;
    defaults.maxGraphPeriod = self->m_setup.maxGraphPeriod;
    HttpQuery query;
    HttpRefusal refusal;
    if (!ParseHttpTarget(state.target, defaults, &query, &refusal))
        return Refuse(connection, refusal.status, refusal.error);

    HttpQueryFailure failure;
    HttpAnswer answer;
    bool ok = false;
    // The core does one request's work at a time; the others wait here
    // rather than inside the core, so that a stopping server does not wait
    // for every queued graph to be drawn.
    std::unique_lock<std::timed_mutex> gate(self->m_coreGate, std::defer_lock);
    const auto enterCore = [&]() {
        while (!gate.try_lock_for(std::chrono::milliseconds(kGateWaitMs))) {
            if (self->m_stopping.load())
                return false;
        }
        return true;
    };
    const auto stopping = [&]() {
        return Refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                      "The server is stopping: ask again once it runs");
    };
    switch (query.kind) {
        case HttpKind::kStationPage:
            if (!enterCore())
                return stopping();
            ok = AnswerStationPage(self->m_setup.contexts, query, self->m_setup.templateFolder,
                                   LocalMidnight(defaults.now), &answer, &failure);
            break;
        case HttpKind::kStatistics:
            ok = AnswerStatisticsFile(self->m_setup.statisticsFolder, query, &answer, &failure);
            break;
        case HttpKind::kLastRecord:
            ok = self->m_templateCache->Answer(
                state.target, defaults.now, query.templatePath,
                [&](HttpAnswer* made, HttpQueryFailure* why) {
                    if (!enterCore()) {
                        why->status = MHD_HTTP_SERVICE_UNAVAILABLE;
                        why->error = "The server is stopping: ask again once it runs";
                        return false;
                    }
                    return AnswerFromCore(self->m_setup.contexts, query, made, why);
                },
                &answer, &failure);
            break;
        default:
            if (!enterCore())
                return stopping();
            ok = AnswerFromCore(self->m_setup.contexts, query, &answer, &failure);
            break;
    }
    if (failure.rasterizerLost)
        self->m_listener.OnServiceEvent({kRasterizerLostMessage, 1, 0, ""});
    if (!ok) {
        if (!failure.detail.empty())
            TraceMessage(&self->m_log, kTraceInformation, 1, "%s", failure.detail.c_str());
        return Refuse(connection, failure.status, failure.error);
    }
    if (ClientHasIt(connection, answer)) {
        answer.body.clear();
        answer.contentType.clear();
        return Queue(connection, MHD_HTTP_NOT_MODIFIED, std::move(answer), false);
    }
    return Queue(connection, MHD_HTTP_OK, std::move(answer), false);
}

void LowerThreadPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

// ---------------------------------------------------------------- server

CWebServer::CWebServer(CNimbuloApp& app, CServiceListener& listener)
    : m_app(&app),
      m_listener(listener),
      m_templateCache(std::make_unique<CTemplateAnswerCache>()) {}

CWebServer::CWebServer(const WebServerSetup& setup, CServiceListener& listener)
    : m_listener(listener),
      m_setup(setup),
      m_templateCache(std::make_unique<CTemplateAnswerCache>()) {}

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
    setup.maxClients = o.httpMaxConnections;
    setup.maxClientsPerAddress = o.httpMaxConnectionsPerAddress;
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
    m_templateCache = std::make_unique<CTemplateAnswerCache>();
    m_stopping.store(false);
    m_stop.Reset();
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
        m_thread = std::thread(&CWebServer::MainThread, this, m_delaySeconds);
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
    m_stopping.store(true);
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
    m_listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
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

bool CWebServer::EndLateRequests() {
    const auto now = SteadyClock::now();
    const auto deadline = std::chrono::milliseconds(m_setup.requestDeadlineMs);
    std::lock_guard<std::mutex> guard(m_connectionsLock);
    // Once a burst of requests is over, the memory their answers took goes
    // back to the system: each connection's thread may have allocated in an
    // arena of its own, which the C library otherwise keeps for reuse.
    bool busy = false;
    for (const auto& entry : m_connections)
        busy = busy || entry.second->busy;
    const bool trim = m_answered && !busy;
    if (trim)
        m_answered = false;
    for (auto& [handle, connection] : m_connections) {
        if (connection->busy || connection->ended || connection->fd < 0 ||
            now - connection->waitingSince < deadline)
            continue;
        // The library sees the connection end and closes it; its record goes
        // when the library reports it closed, which happens before the
        // socket is closed, so the socket here is still this connection's.
        shutdown(connection->fd, SHUT_RDWR);
        connection->ended = true;
    }
    return trim;
}

void CWebServer::MainThread(int delaySeconds) {
    LowerThreadPriority();
    Log("Main thread started.");
    Post(0);
    bool failed = false;
    const bool stopping = delaySeconds > 0 && m_stop.Wait(delaySeconds * 1000);
    MHD_Daemon* daemon = nullptr;
    if (!stopping) {
        if (!OpenListeningSocket()) {
            failed = true;
        } else {
            const unsigned int timeout =
                static_cast<unsigned int>((std::max(m_setup.receiveTimeoutMs, 1) + 999) / 1000);
            daemon = MHD_start_daemon(
                MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL |
                    MHD_USE_ITC | MHD_USE_ERROR_LOG,
                0, nullptr, nullptr, &Handlers::Access, this, MHD_OPTION_EXTERNAL_LOGGER,
                &Handlers::Logger, this, MHD_OPTION_LISTEN_SOCKET, m_listenSocket,
                MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned int>(m_setup.maxClients),
                MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                static_cast<unsigned int>(m_setup.maxClientsPerAddress),
                MHD_OPTION_CONNECTION_TIMEOUT, timeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                m_setup.connectionMemory, MHD_OPTION_URI_LOG_CALLBACK, &Handlers::UriLog, this,
                MHD_OPTION_NOTIFY_COMPLETED, &Handlers::Completed, this,
                MHD_OPTION_NOTIFY_CONNECTION, &Handlers::Notify, this, MHD_OPTION_END);
            if (daemon == nullptr) {
                SetError("Unable to start the HTTP library on the port.");
                close(m_listenSocket);
                m_listenSocket = -1;
                failed = true;
            } else {
                Post(1);
            }
        }
    }
    if (daemon != nullptr) {
        while (!m_stop.Wait(kDeadlineCheckMs)) {
            if (EndLateRequests())
                malloc_trim(0);
        }
    }

    Log("Close socket and cleanup winsock.");
    Log("Stop all client thread.");
    if (daemon != nullptr) {
        // Ends every connection (a request being answered finishes its
        // work with the core first) and closes the listening socket.
        MHD_stop_daemon(daemon);
        m_listenSocket = -1;
    }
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
