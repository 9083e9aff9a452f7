// A plain HTTP/1.1 client on 127.0.0.1 for the receiver's tests: sends the
// bytes given (so that a test can send what no well-made client would) and
// reads the status of the answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace pushtest {

class RawConnection {
  public:
    explicit RawConnection(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection() {
        if (m_fd >= 0)
            close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return m_fd >= 0;
    }
    // The status code of the answer, 0 when the connection closed without
    // one or nothing came within `timeoutMs`.
    int Status(int timeoutMs = 10000) {
        std::string answer;
        char buffer[4096];
        while (answer.find("\r\n") == std::string::npos) {
            pollfd p{m_fd, POLLIN, 0};
            if (m_fd < 0 || poll(&p, 1, timeoutMs) <= 0)
                return 0;
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return 0;
            answer.append(buffer, static_cast<size_t>(n));
        }
        if (answer.compare(0, 9, "HTTP/1.1 ") != 0 && answer.compare(0, 9, "HTTP/1.0 ") != 0)
            return 0;
        return std::stoi(answer.substr(9, 3));
    }
    bool Open() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

inline int Get(int port, const std::string& target) {
    RawConnection c(port);
    c.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return c.Status();
}

inline int Post(int port, const std::string& path, const std::string& body) {
    RawConnection c(port);
    c.Send("POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body);
    return c.Status();
}

}  // namespace pushtest
