// Pieces of the HTTP server tests: a listener that keeps the server's
// notifications, and a client on a real socket to 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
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
    explicit CTestClient(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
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
            if (!Readable(60000))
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

    // One whole answer: the header up to the blank line, the body of its
    // Content-Length, and for an error answer the four bytes after it.
    std::string ReadResponse() {
        std::string text;
        while (text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0) {
            const int c = ReadByte();
            if (c < 0)
                return text;
            text.push_back(static_cast<char>(c));
        }
        const size_t length = text.find("Content-Length: ");
        size_t body = length == std::string::npos ? 0 : std::stoul(text.substr(length + 16));
        if (text.compare(0, 12, "HTTP/1.1 200") != 0)
            body += 4;
        for (size_t i = 0; i < body; ++i) {
            const int c = ReadByte();
            if (c < 0)
                return text;
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

    // True when the server closed the connection (and sent nothing more).
    bool AtEnd() { return ReadByte() < 0; }

  private:
    int m_fd = -1;
    bool m_connected = false;
    std::string m_buffer;
    size_t m_at = 0;
};

// The body of a 200 answer.
inline std::string BodyOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

inline std::string HeaderOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? response : response.substr(0, end + 4);
}
