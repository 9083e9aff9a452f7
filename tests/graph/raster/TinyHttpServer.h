// A web server on 127.0.0.1 for texture downloads: answers every GET of
// `path` with `body`, anything else with 404.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The constructor binds and listens, then starts Serve on a thread that handles one connection at
// a time. Request lines are appended under m_lock.
class CTinyHttpServer {
  public:
    CTinyHttpServer(std::string path, std::vector<unsigned char> body)
        : m_path(std::move(path)), m_body(std::move(body)) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address leaves port 0, so the system picks a free port, which getsockname
        // reads back.
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 8);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CTinyHttpServer() {
        m_stop = true;
        // Joined before the socket is closed, so Serve never polls a closed descriptor.
        m_thread.join();
        close(m_socket);
    }
    int Port() const { return m_port; }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_lock);
        // Returns a copy, so the caller never holds the lock while the server thread appends.
        return m_requests;
    }

  private:
    void Serve() {
        while (!m_stop) {
            pollfd waiting{m_socket, POLLIN, 0};
            // The 50 ms timeout bounds how long the destructor waits for the loop to see m_stop.
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char c;
            // Reads one byte at a time up to the blank line that ends the headers, or until the
            // client closes.
            while (request.find("\r\n\r\n") == std::string::npos && read(client, &c, 1) == 1)
                request += c;
            const std::string line = request.substr(0, request.find("\r\n"));
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_requests.push_back(line);
            }
            // Only an exact request line matches, e.g. "GET /pictures/p.png HTTP/1.1".
            const bool found = line == "GET " + m_path + " HTTP/1.1";
            std::string header = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
            const size_t length = found ? m_body.size() : 0;
            // The length and "Connection: close" tell the client where the body ends; the socket
            // is closed after each reply.
            header += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
            (void)!write(client, header.data(), header.size());
            if (found)
                (void)!write(client, m_body.data(), m_body.size());
            close(client);
        }
    }

    std::string m_path;
    std::vector<unsigned char> m_body;
    int m_socket;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
