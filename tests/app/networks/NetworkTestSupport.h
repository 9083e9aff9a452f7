// Stand-ins for the weather networks' servers: a certificate authority and a
// server certificate for 127.0.0.1 made with the openssl tool, and
// network_server.py (Python's own HTTP server, over TLS) run on a free port,
// recording every request it receives.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

extern char** environ;

// A certificate authority and a certificate it signed for 127.0.0.1 and
// localhost, valid for two days.
class TestAuthority {
  public:
    TestAuthority() {
        std::ofstream(m_dir.File("server.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                                   "basicConstraints=CA:FALSE\n"
                                                   "keyUsage=digitalSignature,keyEncipherment\n"
                                                   "extendedKeyUsage=serverAuth\n";
        const std::string d = m_dir.Path() + "/";
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        Run("openssl req -x509" + key + " -keyout " + d + "ca.key -out " + d +
            "ca.pem -days 2 -subj '/CN=Nimbulo test authority'");
        Run("openssl req" + key + " -keyout " + d + "server.key -out " + d +
            "server.csr -subj '/CN=127.0.0.1'");
        Run("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.pem -CAkey " + d +
            "ca.key -CAcreateserial -out " + d + "server.pem -days 2 -extfile " + d + "server.ext");
    }
    std::string CaFile() const { return m_dir.File("ca.pem"); }
    std::string CertFile() const { return m_dir.File("server.pem"); }
    std::string KeyFile() const { return m_dir.File("server.key"); }

  private:
    void Run(const std::string& command) {
        const int status =
            std::system((command + " >" + m_dir.File("openssl.out") + " 2>&1").c_str());
        ASSERT_EQ(status, 0) << command << "\n" << ReadWholeFile(m_dir.File("openssl.out"));
    }
    TempDir m_dir;
};

// One request as the server received it.
struct ReceivedRequest {
    std::string target;                         // path and query, raw
    std::map<std::string, std::string> params;  // decoded by the server
};

class NetworkServer {
  public:
    // Over TLS with the authority's server certificate, or plain HTTP.
    explicit NetworkServer(const TestAuthority* authority) {
        std::vector<std::string> args = {
            "/usr/bin/python3", NB_NETWORK_SERVER_SCRIPT, "--port-file", m_dir.File("port"),
            "--requests",       RequestsFile(),           "--answers",   m_dir.File("answers")};
        if (authority != nullptr) {
            args.insert(args.end(),
                        {"--cert", authority->CertFile(), "--key", authority->KeyFile()});
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = m_dir.File("server.out");
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            ADD_FAILURE() << "cannot run /usr/bin/python3";
            return;
        }
        const std::string portFile = m_dir.File("port");
        for (int i = 0; i < 400 && !std::filesystem::exists(portFile); ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                ADD_FAILURE() << "the test server did not start: " << ReadWholeFile(output);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_port = std::stoi(ReadWholeFile(portFile));
    }
    ~NetworkServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    int Port() const { return m_port; }
    // "127.0.0.1:port", a network's Host setting.
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The answer rules of network_server.py, one a line.
    void SetAnswers(const std::string& rules) const {
        const std::string temporary = m_dir.File("answers.tmp");
        std::ofstream(temporary) << rules;
        std::filesystem::rename(temporary, m_dir.File("answers"));
    }
    std::vector<ReceivedRequest> Requests() const {
        std::vector<ReceivedRequest> requests;
        std::istringstream in(ReadWholeFile(RequestsFile()));
        for (std::string line; std::getline(in, line);) {
            ReceivedRequest request;
            size_t at = line.find('\t');
            request.target = line.substr(0, at);
            while (at != std::string::npos) {
                const size_t next = line.find('\t', at + 1);
                const std::string pair = line.substr(at + 1, next - at - 1);
                const size_t equals = pair.find('=');
                request.params[pair.substr(0, equals)] = Unescape(pair.substr(equals + 1));
                at = next;
            }
            requests.push_back(request);
        }
        return requests;
    }
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const ReceivedRequest& r : Requests())
            targets.push_back(r.target);
        return targets;
    }
    // Waits until `count` requests arrived (false after 60 s).
    bool WaitForRequests(size_t count) const {
        for (int i = 0; i < 600; ++i) {
            if (Requests().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Bytes the "huge" answers wrote before the client went away.
    std::string HugeAnswerBytes() const { return ReadWholeFile(RequestsFile() + ".sent"); }

  private:
    std::string RequestsFile() const { return m_dir.File("requests"); }
    static std::string Unescape(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                const char c = text[++i];
                out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    }

    TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};
