#include "ConsoleTransport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console {

namespace {

constexpr const char* kSerialPrefix = "serial:";
constexpr const char* kTcpPrefix = "tcp:";
constexpr auto kWriteTimeout = std::chrono::seconds(5);

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool ParseNumber(const std::string& text, int low, int high, int* value) {
    if (text.empty() || text.size() > 6)
        return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high)
        return false;
    *value = n;
    return true;
}

speed_t SpeedOf(int baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        default: return B0;
    }
}

std::string Errno(int error) {
    return std::strerror(error);
}

// A line on a file descriptor, with an event descriptor that Interrupt sets
// so that a wait in another thread ends at once.
class CFdTransport : public CTransport {
  public:
    CFdTransport(int fd, int bitsPerSecond, std::string description)
        : m_fd(fd), m_bits(bitsPerSecond), m_description(std::move(description)) {
        m_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_event < 0) {
            const int error = errno;
            ::close(m_fd);
            throw CLinkError("cannot wait on " + m_description + ": " + Errno(error));
        }
    }
    ~CFdTransport() override {
        ::close(m_fd);
        ::close(m_event);
    }

    void Write(const uint8_t* data, size_t size) override {
        size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + kWriteTimeout;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0 || !Wait(POLLOUT, left))
                    throw CLinkError(m_description + " does not take the bytes sent to it");
                continue;
            }
            throw CLinkError("the line to " + m_description +
                             " closed: " + Errno(n < 0 ? errno : EIO));
        }
    }

    size_t Read(uint8_t* data, size_t size, std::chrono::milliseconds timeout) override {
        bool waited = false;
        for (;;) {
            const ssize_t n = ::read(m_fd, data, size);
            if (n > 0)
                return static_cast<size_t>(n);
            if (n == 0 && m_isSocket)
                throw CLinkError(m_description + " closed the connection");
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                throw CLinkError("the line to " + m_description + " failed: " + Errno(errno));
            if (waited || timeout.count() <= 0 || !Wait(POLLIN, timeout))
                return 0;
            waited = true;
        }
    }

    int BitsPerSecond() const override { return m_bits; }

    void Interrupt() override {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_event, &one, sizeof one);
    }

    std::string Describe() const override { return m_description; }

  protected:
    int Fd() const { return m_fd; }
    bool m_isSocket = false;

  private:
    // Waits for `events` on the line; false on time-out.
    bool Wait(short events, std::chrono::milliseconds timeout) {
        pollfd fds[2] = {{m_fd, events, 0}, {m_event, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                throw CLinkError("cannot wait on " + m_description + ": " + Errno(errno));
            if (fds[1].revents != 0)
                throw CLinkStopped();
            if (ready == 0)
                return false;
            if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0)
                throw CLinkError("the line to " + m_description + " failed");
            if ((fds[0].revents & POLLHUP) != 0 && (fds[0].revents & POLLIN) == 0)
                throw CLinkError(m_description + " hung up");
            return true;
        }
    }

    int m_fd;
    int m_event = -1;
    int m_bits;
    std::string m_description;
};

class CSerialTransport : public CFdTransport {
  public:
    using CFdTransport::CFdTransport;
    // The port's exclusive mode outlives this descriptor when another one
    // stays open (a pseudo-terminal's other users): it is cleared here.
    ~CSerialTransport() override { ::ioctl(Fd(), TIOCNXCL); }
};

class CSocketTransport : public CFdTransport {
  public:
    CSocketTransport(int fd, std::string description)
        : CFdTransport(fd, 19200, std::move(description)) {
        m_isSocket = true;
    }
};

std::unique_ptr<CTransport> OpenSerial(const ConsoleAddress& address) {
    const std::string& device = address.device;
    const std::string name = "the serial port " + device;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw CLinkError(name + " does not exist: is the logger plugged in? (" +
                             "/dev/serial/by-id/ keeps the same name across reconnections)");
        if (error == EACCES)
            throw CLinkError("no permission to open " + name +
                             ": add the user to the group that owns it (often \"dialout\")");
        throw CLinkError("cannot open " + name + ": " + Errno(error));
    }
    // One reader at a time: another program on the same port would take half
    // of every answer.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        throw CLinkError(name + " is in use by another program (" + Errno(error) + ")");
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        throw CLinkError(device + " is not a serial port: " + Errno(error));
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, SpeedOf(address.baud));
    cfsetospeed(&tio, SpeedOf(address.baud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        throw CLinkError("cannot set up " + name + ": " + Errno(error));
    }
    ::tcflush(fd, TCIOFLUSH);
    return std::make_unique<CSerialTransport>(fd, address.baud, name);
}

std::unique_ptr<CTransport> OpenTcp(const ConsoleAddress& address,
                                    std::chrono::milliseconds timeout) {
    const std::string name = "the logger at " + address.host + ":" + std::to_string(address.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    const int status = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
    if (status != 0)
        throw CLinkError("cannot find the host " + address.host + ": " + gai_strerror(status));
    std::string failure = "no address";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            failure = Errno(errno);
            continue;
        }
        int connected = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (connected != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
            } while (ready < 0 && errno == EINTR);
            int error = ETIMEDOUT;
            socklen_t length = sizeof error;
            if (ready > 0)
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            connected = error == 0 ? 0 : -1;
            errno = error;
        }
        if (connected != 0) {
            failure = Errno(errno);
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::freeaddrinfo(found);
        return std::make_unique<CSocketTransport>(fd, name);
    }
    ::freeaddrinfo(found);
    throw CLinkError(name + " does not accept a connection: " + failure);
}

}  // namespace

CTransport::~CTransport() = default;

bool IsConsoleAddress(const std::string& text) {
    return StartsWith(text, kSerialPrefix) || StartsWith(text, kTcpPrefix);
}

std::optional<ConsoleAddress> ParseConsoleAddress(const std::string& text, std::string* error) {
    ConsoleAddress address;
    address.text = text;
    auto fail = [&](const std::string& why) -> std::optional<ConsoleAddress> {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    if (StartsWith(text, kSerialPrefix)) {
        address.kind = ConsoleAddress::kSerial;
        std::string rest = text.substr(std::strlen(kSerialPrefix));
        const size_t colon = rest.rfind(':');
        if (colon != std::string::npos) {
            if (!ParseNumber(rest.substr(colon + 1), 1, 1000000, &address.baud))
                return fail("\"" + text + "\": the speed after the last colon is not a number");
            rest.resize(colon);
        }
        if (SpeedOf(address.baud) == B0)
            return fail("\"" + text +
                        "\": the console speaks at 1200, 2400, 4800, 9600 or 19200 "
                        "baud, not " +
                        std::to_string(address.baud));
        if (rest.empty() || rest[0] != '/')
            return fail("\"" + text +
                        "\": write the serial port as a path, for example "
                        "serial:/dev/ttyUSB0");
        address.device = rest;
        return address;
    }
    if (StartsWith(text, kTcpPrefix)) {
        address.kind = ConsoleAddress::kTcp;
        std::string rest = text.substr(std::strlen(kTcpPrefix));
        // A bracketed IPv6 address keeps its colons.
        size_t colon = std::string::npos;
        if (!rest.empty() && rest[0] == '[') {
            const size_t close = rest.find(']');
            if (close == std::string::npos)
                return fail("\"" + text + "\": the IPv6 address has no closing bracket");
            address.host = rest.substr(1, close - 1);
            if (close + 1 < rest.size()) {
                if (rest[close + 1] != ':')
                    return fail("\"" + text + "\": write the port after a colon");
                colon = close + 1;
            }
        } else {
            colon = rest.find(':');
            address.host = rest.substr(0, colon);
        }
        if (colon != std::string::npos &&
            !ParseNumber(rest.substr(colon + 1), 1, 65535, &address.port))
            return fail("\"" + text + "\": the port must be a number from 1 to 65535");
        if (address.host.empty())
            return fail("\"" + text + "\": name the logger's host, for example tcp:192.168.1.20");
        return address;
    }
    return fail("\"" + text + "\" names no console: write serial:DEVICE[:BAUD] or tcp:HOST[:PORT]");
}

std::unique_ptr<CTransport> OpenTransport(const ConsoleAddress& address,
                                          std::chrono::milliseconds timeout) {
    return address.kind == ConsoleAddress::kSerial ? OpenSerial(address)
                                                   : OpenTcp(address, timeout);
}

}  // namespace console
