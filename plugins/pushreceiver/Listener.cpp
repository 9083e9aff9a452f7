/*
 * Serves HTTP pushes through one libmicrohttpd daemon per address and port, and parses the
 * "listen:" source elements. The daemon calls AcceptAddress, which applies the receiver's
 * allow-list, before it reads any request. It then calls StartRequest, which keeps the raw target
 * in a RequestState. Handle is called several times for one request: the first call checks the
 * method, the target, the path and the declared length; later calls collect the body; the last
 * call merges the query fields and body fields and passes them to CReceiver::TakeRequest.
 * EndRequest frees the state.
 */
#include "Listener.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Receiver.h"

namespace push {

namespace {

// Passed to the daemon as options in Start.
constexpr unsigned kConnectionLimit = 64;
constexpr unsigned kConnectionsPerAddress = 8;
constexpr unsigned kIdleSeconds = 15;

// Exists from StartRequest to EndRequest and reaches Handle through its context pointer. `started`
// marks that the first, header-only call has been handled.
struct RequestState {
    std::string target;  // the request target as sent
    std::string body;
    bool tooLarge = false;
    bool started = false;
};

// Returns "?" for no address and an empty text for a family other than IPv4 or IPv6.
std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address == nullptr)
        return "?";
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        // An IPv4 client of a dual-stack socket is shown as itself.
        if (std::strncmp(text, "::ffff:", 7) == 0 && std::strchr(text + 7, '.') != nullptr)
            return text + 7;
    }
    return text;
}

// The body is copied, so the caller's string may go away after the return. MHD_NO, when no
// response can be made, makes the daemon drop the connection.
MHD_Result Answer(MHD_Connection* connection, int status, const std::string& body) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
    const MHD_Result result =
        MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return result;
}

// Registered as the URI log callback; its return value becomes the context pointer of Handle and
// EndRequest.
void* StartRequest(void*, const char* uri, MHD_Connection*) {
    auto* state = new RequestState;
    // A target longer than the bound is refused whole.
    const size_t length = std::strlen(uri);
    // The target includes the query, so it is allowed a margin above the body bound; a longer
    // target is answered 414 in Handle.
    if (length > kMaxRequestBytes + 1024)
        state->tooLarge = true;
    else
        state->target = uri;
    return state;
}

void EndRequest(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    delete static_cast<RequestState*>(*context);
    *context = nullptr;
}

// `cls` is the CListener handed to MHD_start_daemon.
MHD_Result AcceptAddress(void* cls, const sockaddr* address, socklen_t) {
    const auto* listener = static_cast<const CListener*>(cls);
    return listener->Receiver()->AddressAllowed(AddressText(address)) ? MHD_YES : MHD_NO;
}

MHD_Result Handle(void* cls, MHD_Connection* connection, const char*, const char* method,
                  const char*, const char* uploadData, size_t* uploadSize, void** context) {
    auto* listener = static_cast<CListener*>(cls);
    auto* state = static_cast<RequestState*>(*context);
    // Without a state the request cannot be followed, so the connection is closed.
    if (state == nullptr)
        return MHD_NO;
    const bool isPost = std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
    // Answering on the first call ends the request; returning MHD_YES without an answer asks for
    // the body.
    if (!state->started) {
        state->started = true;
        if (!isPost && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
            return Answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "GET or POST only\n");
        if (state->tooLarge)
            return Answer(connection, MHD_HTTP_URI_TOO_LONG, "request too large\n");
        std::string path, query;
        SplitTarget(state->target, &path, &query);
        if (!listener->Serves(NormalizedPath(path)))
            return Answer(connection, MHD_HTTP_NOT_FOUND, "not found\n");
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        // An unparsable Content-Length reads as 0 here; the body is still bounded chunk by chunk
        // below.
        if (length != nullptr && std::strtoull(length, nullptr, 10) > kMaxRequestBytes)
            return Answer(connection, MHD_HTTP_CONTENT_TOO_LARGE, "request too large\n");
        return MHD_YES;  // the body follows
    }
    // Each body chunk must be marked consumed by setting the size to 0. Once the bound is exceeded
    // the body stops growing, and the request is answered 413.
    if (*uploadSize != 0) {
        if (state->body.size() + *uploadSize > kMaxRequestBytes)
            state->tooLarge = true;
        else
            state->body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        if (state->tooLarge)
            return Answer(connection, MHD_HTTP_CONTENT_TOO_LARGE, "request too large\n");
        return MHD_YES;
    }
    // A call with no upload data means the whole body has arrived. Query fields come before body
    // fields in the merged list.
    std::string path, query;
    SplitTarget(state->target, &path, &query);
    std::vector<Pair> pairs, bodyPairs;
    std::string error;
    if (!ParseForm(query, &pairs, &error) || !ParseForm(state->body, &bodyPairs, &error))
        return Answer(connection, MHD_HTTP_CONTENT_TOO_LARGE, error + "\n");
    if (pairs.size() + bodyPairs.size() > kMaxPairs)
        return Answer(connection, MHD_HTTP_CONTENT_TOO_LARGE, "too many fields\n");
    pairs.insert(pairs.end(), bodyPairs.begin(), bodyPairs.end());
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const std::string address = AddressText(info != nullptr ? info->client_addr : nullptr);
    // The receiver's status and text are sent as they are.
    const Response response = listener->Receiver()->TakeRequest(address, pairs);
    return Answer(connection, response.status, response.body);
}

// At most five digits, so stoi cannot overflow; 0 is accepted and lets the daemon choose the port.
bool ParsePort(const std::string& text, int* port) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *port = std::stoi(text);
    return *port <= 65535;
}

}  // namespace

bool IsListenElement(const std::string& element) {
    return element.rfind("listen:", 0) == 0;
}

// "/data/report/?" becomes "/data/report", "" and "/" become "/", and "x" becomes "/x".
std::string NormalizedPath(std::string path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '?'))
        path.pop_back();
    if (path.empty() || path[0] != '/')
        path.insert(path.begin(), '/');
    return path;
}

// The caller must have matched IsListenElement, because the first seven characters are dropped
// unseen.
std::optional<ListenAddress> ParseListen(const std::string& element, std::string* error) {
    std::string rest = element.substr(7);
    ListenAddress result;
    const size_t slash = rest.find('/');
    // "listen:8080/data/report" gives the path "/data/report" and leaves "8080" as the address and
    // port part.
    result.path = NormalizedPath(slash == std::string::npos ? "/data/report" : rest.substr(slash));
    rest = rest.substr(0, slash);
    std::string portText = rest;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find("]:");
        if (close == std::string::npos) {
            *error = "\"" + element + "\" gives an IPv6 address without \"]:PORT\"";
            return std::nullopt;
        }
        result.address = rest.substr(1, close - 1);
        portText = rest.substr(close + 2);
    } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
        result.address = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    }
    if (!ParsePort(portText, &result.port)) {
        *error = "\"" + element +
                 "\" names no port: write listen:PORT/PATH or "
                 "listen:ADDRESS:PORT/PATH, for example listen:8080/data/report";
        return std::nullopt;
    }
    // Host names are refused here, so a configuration error is reported before Start is called.
    if (!result.address.empty()) {
        in6_addr any6;
        in_addr any4;
        if (inet_pton(AF_INET, result.address.c_str(), &any4) != 1 &&
            inet_pton(AF_INET6, result.address.c_str(), &any6) != 1) {
            *error = "\"" + element + "\" names no numeric address (" + result.address + ")";
            return std::nullopt;
        }
    }
    return result;
}

CListener::CListener(std::string address, int port, std::vector<std::string> paths,
                     CReceiver* receiver)
    : m_address(std::move(address)),
      m_port(port),
      m_paths(std::move(paths)),
      m_receiver(receiver) {}

CListener::~CListener() {
    Stop();
}

bool CListener::Serves(const std::string& path) const {
    return std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
}

// The bind address is filled in only when an address is given. Otherwise the daemon listens on
// m_port on every address.
bool CListener::Start(std::string* error) {
    sockaddr_storage bind{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO;
    bool haveAddress = false;
    if (!m_address.empty()) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&bind);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&bind);
        if (inet_pton(AF_INET, m_address.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(static_cast<uint16_t>(m_port));
        } else if (inet_pton(AF_INET6, m_address.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(static_cast<uint16_t>(m_port));
            // The daemon needs this flag to take an IPv6 bind address.
            flags |= MHD_USE_IPv6;
        } else {
            *error = "no numeric address: " + m_address;
            return false;
        }
        haveAddress = true;
    }
    MHD_OptionItem options[] = {
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&StartRequest), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&EndRequest), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 64 * 1024, nullptr},
        {haveAddress ? MHD_OPTION_SOCK_ADDR : MHD_OPTION_END, 0, &bind},
        {MHD_OPTION_END, 0, nullptr},
    };
    // `this` goes to both AcceptAddress and Handle; the request start and end callbacks get no
    // object.
    m_daemon = MHD_start_daemon(flags, static_cast<uint16_t>(m_port), &AcceptAddress, this, &Handle,
                                this, MHD_OPTION_ARRAY, options, MHD_OPTION_END);
    if (m_daemon == nullptr) {
        *error = "cannot listen on " +
                 (m_address.empty() ? std::string("port") : m_address + " port") + " " +
                 std::to_string(m_port) +
                 ": the port is in use or needs privileges (ports below 1024 do: choose 8080 "
                 "or another above 1023)";
        return false;
    }
    // When port 0 was asked, the port the system chose is read back for Port().
    if (const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT))
        m_port = info->port;
    return true;
}

void CListener::Stop() {
    // Resetting the pointer makes a second Stop, such as the destructor's, do nothing.
    if (m_daemon != nullptr) {
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
}

}  // namespace push
