#include "GatewayPoller.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "GatewayProtocol.h"
#include "Receiver.h"
#include "TraceLog.h"

namespace push {

namespace {

constexpr int kTimeoutMs = 5000;

class Socket {
  public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0)
            close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

bool WaitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, kTimeoutMs) == 1 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

int Connect(const GatewayAddress& address) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) !=
        0)
        throw std::runtime_error("the gateway " + address.host + " is not found");
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        int error = 0;
        socklen_t length = sizeof error;
        if (errno == EINPROGRESS && WaitFor(fd, POLLOUT) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0)
        throw std::runtime_error("the gateway at " + address.host + " port " +
                                 std::to_string(address.port) + " does not accept a connection");
    return fd;
}

}  // namespace

bool IsGatewayElement(const std::string& element) {
    return element.rfind("gateway:", 0) == 0;
}

std::optional<GatewayAddress> ParseGateway(const std::string& element, std::string* error) {
    GatewayAddress address;
    std::string rest = element.substr(8);
    const size_t colon = rest.rfind(':');
    if (colon != std::string::npos && rest.find(']') == std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(port) < 1 || std::stoi(port) > 65535) {
            *error = "\"" + element + "\" has no port number after the host";
            return std::nullopt;
        }
        address.port = std::stoi(port);
        rest = rest.substr(0, colon);
    }
    if (rest.empty()) {
        *error = "\"" + element + "\" names no gateway: write gateway:HOST[:45000]";
        return std::nullopt;
    }
    address.host = rest;
    return address;
}

Reading PollGateway(const GatewayAddress& address, std::optional<uint8_t>* unknownId) {
    const Socket socket(Connect(address));
    const std::vector<uint8_t> request = GatewayRequest(kLiveDataCommand);
    if (send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        throw std::runtime_error("the request to the gateway could not be sent");
    std::vector<uint8_t> frame;
    uint8_t buffer[2048];
    for (;;) {
        const int length = GatewayFrameLength(frame.data(), frame.size(), kLiveDataCommand);
        if (length < 0)
            throw std::runtime_error("the gateway's answer is not a live data frame");
        if (length > 0) {
            frame.resize(static_cast<size_t>(length));
            break;
        }
        if (!WaitFor(socket.Get(), POLLIN))
            throw std::runtime_error("the gateway did not answer within 5 s");
        const ssize_t n = recv(socket.Get(), buffer, sizeof buffer, 0);
        if (n <= 0)
            throw std::runtime_error("the gateway closed the connection before its answer ended");
        if (frame.size() + static_cast<size_t>(n) > kMaxGatewayFrame)
            throw std::runtime_error("the gateway's answer is too long");
        frame.insert(frame.end(), buffer, buffer + n);
    }
    std::string error;
    const std::optional<std::vector<uint8_t>> data =
        ParseGatewayAnswer(frame, kLiveDataCommand, &error);
    if (!data)
        throw std::runtime_error(error);
    return ParseLiveData(*data, unknownId);
}

CGatewayPoller::CGatewayPoller(GatewayAddress address, std::chrono::milliseconds every,
                               CReceiver* receiver, CTraceLog* log)
    : m_address(std::move(address)), m_every(every), m_receiver(receiver), m_log(log) {}

CGatewayPoller::~CGatewayPoller() {
    Stop();
}

void CGatewayPoller::Start() {
    m_thread = std::thread([this] { Run(); });
}

void CGatewayPoller::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int CGatewayPoller::Polls() const {
    std::lock_guard lock(m_mutex);
    return m_polls;
}

void CGatewayPoller::Run() {
    const std::string source = "gateway " + m_address.host;
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        std::string error;
        std::optional<uint8_t> unknownId;
        try {
            const Reading reading = PollGateway(m_address, &unknownId);
            if (!m_receiver->TakeReading(reading, source))
                error = "a reading of the gateway was not taken";
        } catch (const std::exception& e) {
            error = e.what();
        }
        lock.lock();
        ++m_polls;
        if (unknownId && m_unknownLogged.insert(*unknownId).second)
            TraceMessage(m_log, kTraceWarning, 1,
                         "Push receiver: the %s sends item 0x%02X, which is not known: the items "
                         "after it are not read",
                         source.c_str(), *unknownId);
        if (error != m_lastError) {
            if (!error.empty())
                TraceMessage(m_log, kTraceError, 1, "Push receiver: %s", error.c_str());
            m_lastError = error;
        }
        m_wake.wait_for(lock, m_every, [this] { return m_stop; });
    }
}

}  // namespace push
