// Pieces of the HTTP server tests: a listener that keeps the server's
// notifications, and a client on a real socket to 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "PublishService.h"

class CEventLog : public CServiceListener {
  public:
    void OnServiceEvent(const ServiceEvent& event) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    // Waits (at most a minute) until `count` notifications of `code` came.
    bool WaitFor(int code, int count = 1) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return CountLocked(code) >= count; });
    }
    int Count(int code) {
        std::lock_guard<std::mutex> guard(m_lock);
        return CountLocked(code);
    }
    std::vector<ServiceEvent> Events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

  private:
    int CountLocked(int code) const {
        int n = 0;
        for (const ServiceEvent& e : m_events)
            n += e.code == code ? 1 : 0;
        return n;
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<ServiceEvent> m_events;
};

// One connection to the server on 127.0.0.1.
class CTestClient {
  public:
    // Connects to `port` of 127.0.0.1, from the loopback address `from` when
    // given (127.0.0.2 is another client for the server).
    explicit CTestClient(int port, const char* from = nullptr) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (from != nullptr) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~CTestClient() { Close(); }
    CTestClient(const CTestClient&) = delete;
    CTestClient& operator=(const CTestClient&) = delete;

    bool Connected() const { return m_connected; }
    void Close() {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Waits up to `ms` for bytes (or the end); true when there is something
    // to read.
    bool Readable(int ms) {
        pollfd fd{m_fd, POLLIN, 0};
        return poll(&fd, 1, ms) > 0;
    }

    // One byte, or -1 at the end of the stream or after a minute of silence.
    int ReadByte() {
        if (m_at == m_buffer.size()) {
            if (!Readable(m_patienceMs))
                return -1;
            char chunk[65536];
            const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return -1;
            m_buffer.assign(chunk, static_cast<size_t>(n));
            m_at = 0;
        }
        return static_cast<unsigned char>(m_buffer[m_at++]);
    }

    // One whole answer: the header up to the blank line and the body of its
    // Content-Length (none for an answer to HEAD and for 1xx, 204 and 304;
    // up to the end of the stream when the header gives no length).
    std::string ReadResponse(bool head = false) {
        std::string text;
        while (text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0) {
            const int c = ReadByte();
            if (c < 0)
                return text;
            text.push_back(static_cast<char>(c));
        }
        const int status = text.size() > 12 ? std::atoi(text.c_str() + 9) : 0;
        if (head || status / 100 == 1 || status == 204 || status == 304)
            return text;
        const std::string length = HeaderField(text, "Content-Length");
        if (length.empty()) {
            for (int c = ReadByte(); c >= 0; c = ReadByte())
                text.push_back(static_cast<char>(c));
            return text;
        }
        const size_t body = std::stoul(length);
        for (size_t i = 0; i < body; ++i) {
            const int c = ReadByte();
            if (c < 0)
                return text;
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

    // The value of a header field of `response` (its name in any case);
    // empty when it has none.
    static std::string HeaderField(const std::string& response, const std::string& name) {
        const size_t end = response.find("\r\n\r\n");
        const std::string header = response.substr(0, end);
        size_t at = header.find("\r\n");
        while (at != std::string::npos) {
            const size_t next = header.find("\r\n", at + 2);
            const std::string line = header.substr(
                at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
                const size_t value = line.find_first_not_of(' ', name.size() + 1);
                return value == std::string::npos ? "" : line.substr(value);
            }
            at = next;
        }
        return "";
    }

    // True when the server closed the connection (and sent nothing more).
    bool AtEnd() { return ReadByte() < 0; }

    // How long a read waits for the server before it counts as the end.
    void SetPatience(int ms) { m_patienceMs = ms; }
    int Handle() const { return m_fd; }

  private:
    int m_fd = -1;
    int m_patienceMs = 60000;
    bool m_connected = false;
    std::string m_buffer;
    size_t m_at = 0;
};

// The body of a 200 answer.
inline std::string BodyOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

// The status code of an answer; 0 when there is none.
inline int StatusCodeOf(const std::string& response) {
    return response.compare(0, 5, "HTTP/") == 0 && response.size() > 12
               ? std::atoi(response.c_str() + 9)
               : 0;
}

inline std::string FieldOf(const std::string& response, const std::string& name) {
    return CTestClient::HeaderField(response, name);
}

inline std::string HeaderOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? response : response.substr(0, end + 4);
}
