#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "LoopbackPort.h"
#include "NBOptions.h"
#include "SettingsHome.h"

namespace {

// A small HTTP server on 127.0.0.1: answers each path with a fixed response
// and remembers the requests it received.
class RevisionServer {
  public:
    RevisionServer() {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 8) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~RevisionServer() {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }

    // `body` is sent with status 200 for `path`; other paths get 404.
    void Answer(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bodies[path] = body;
    }
    std::string Address(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }

  private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int client = accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            std::string response;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_requests.push_back(request);
                const size_t start = request.find(' ') + 1;
                const std::string path = request.substr(start, request.find(' ', start) - start);
                const auto found = m_bodies.find(path);
                if (found == m_bodies.end()) {
                    response =
                        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                } else {
                    response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(found->second.size()) +
                               "\r\nConnection: close\r\n\r\n" + found->second;
                }
            }
            size_t sent = 0;
            while (sent < response.size()) {
                const ssize_t n =
                    send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            close(client);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::map<std::string, std::string> m_bodies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

TEST(NewVersion, AnnouncedVersionIsComparedWithoutItsPointsAndLetters) {
    RevisionServer server;
    struct Case {
        const char* body;
        int newer;
    };
    // 3.0.35, the program's own version, compares as 3035, so the digits'
    // count matters more than their places: 3.1 (31) and 4.0.0 (400) are not
    // newer, as the program has always compared.
    for (const Case& c : {Case{"3.0.36\r\nnotes\r\n", 1}, Case{"3.0.40a\n", 1}, Case{"3.0.35", 0},
                          Case{"3.0.35b", 0}, Case{"3.0.9", 0}, Case{"3.1", 0}, Case{"4.0.0", 0},
                          Case{"4.0.00", 1}}) {
        server.Answer("/LastRevision.txt", c.body);
        SettingsHome home;
        CNBOptions o(home.folders);
        o.newVersionAddress = server.Address("/LastRevision.txt");
        EXPECT_EQ(o.CheckForNewVersion(), c.newer) << c.body;
        const std::string body = c.body;
        EXPECT_EQ(o.latestVersion, body.substr(0, body.find_first_of("\r\n"))) << c.body;
    }
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].rfind("GET /LastRevision.txt HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Nimbulo\r\n"), std::string::npos) << requests[0];
}

TEST(NewVersion, AnyFailureMeansNoNewerVersion) {
    RevisionServer server;
    server.Answer("/big.txt", "9.9.9\n" + std::string(8000, 'x'));
    server.Answer("/page.txt", "<html><body>9.9.9</body></html>\n");
    server.Answer("/empty.txt", "");
    SettingsHome home;
    for (const std::string& address :
         {std::string(), server.Address("/missing.txt"), server.Address("/big.txt"),
          server.Address("/page.txt"), server.Address("/empty.txt"),
          "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/LastRevision.txt",
          std::string("file:///etc/hostname"), std::string("not an address")}) {
        CNBOptions o(home.folders);
        o.newVersionAddress = address;
        EXPECT_EQ(o.CheckForNewVersion(), 0) << address;
        EXPECT_EQ(o.latestVersion, "") << address;
    }
}

TEST(NewVersion, AdvisoryStateFollowsTheCheckAtEveryStart) {
    RevisionServer server;
    server.Answer("/LastRevision.txt", "3.0.36\n");
    server.Answer("/same.txt", "3.0.35\n");
    struct Case {
        const char* stored;  // NewVersionAdvisory in the file; null: absent
        const char* path;
        int expected;
    };
    for (const Case& c : {Case{nullptr, "/LastRevision.txt", 1}, Case{"0", "/LastRevision.txt", 1},
                          Case{"1", "/LastRevision.txt", 1}, Case{"2", "/LastRevision.txt", 2},
                          Case{"2", "/same.txt", 0}, Case{"1", "/missing.txt", 0}}) {
        SettingsHome home;
        std::string text =
            "[VERSION]\nVersion=3.0.35\nNewVersionAddress=" + server.Address(c.path) + "\n";
        if (c.stored != nullptr)
            text += std::string("NewVersionAdvisory=") + c.stored + "\n";
        home.Write(Crlf(text));
        CNBOptions o(home.folders);
        o.ReadSettings();
        EXPECT_EQ(o.newVersionAdvisory, c.expected) << c.path << " " << (c.stored ? c.stored : "-");
        EXPECT_NE(home.Text().find("NewVersionAdvisory=" + std::to_string(c.expected) + "\r\n"),
                  std::string::npos)
            << c.path;
        if (c.expected != 0) {
            EXPECT_EQ(o.latestVersion, "3.0.36");
        }
    }
}

}  // namespace
