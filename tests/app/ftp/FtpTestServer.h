// A real FTP server on 127.0.0.1 for the publishing tests: pyftpdlib (Debian's
// python3-pyftpdlib, for the system's python) run from ftp_server.py on a
// free port, serving one account from a temporary folder; killed at the end.
// The test can pause it (SIGSTOP: connections are accepted by the system but
// never answered), stop it and start it again on the same port, and read what
// the clients did from its events file.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "TempDir.h"

extern char** environ;

class FtpTestServer {
  public:
    struct Options {
        std::string user = "station";
        std::string password = "Pw-8xq!Zr";
        bool noRename = false;
        bool checkUserFirst = false;
        std::string certFile;  // with keyFile: explicit TLS
        std::string keyFile;
        int readLimit = 0;   // bytes a second an upload is read at (0: no limit)
        int refuseStor = 0;  // the reply code to every STOR (0: none)
    };

    FtpTestServer() : FtpTestServer(Options()) {}
    explicit FtpTestServer(const Options& options) : m_options(options) {
        std::filesystem::create_directories(Root());
        Launch(0);
    }
    ~FtpTestServer() { Kill(); }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    int Port() const { return m_port; }
    const std::string& User() const { return m_options.user; }
    const std::string& Password() const { return m_options.password; }
    // The served folder (the account's "/").
    std::string Root() const { return m_dir.File("root"); }
    std::string RemoteFile(const std::string& path) const { return Root() + "/" + path; }
    bool Has(const std::string& path) const { return std::filesystem::exists(RemoteFile(path)); }
    std::string Read(const std::string& path) const { return ReadWholeFile(RemoteFile(path)); }
    // Every event so far, one a line.
    std::string Events() const { return ReadWholeFile(m_dir.File("events")); }
    std::vector<std::string> EventLines() const {
        std::vector<std::string> lines;
        std::istringstream in(Events());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    int Count(const std::string& event) const {
        int n = 0;
        for (const std::string& line : EventLines())
            n += line == event || line.rfind(event + " ", 0) == 0;
        return n;
    }
    // Waits until `event` has been seen `times` times (false after 30 s).
    bool WaitFor(const std::string& event, int times = 1) const {
        for (int i = 0; i < 300; ++i) {
            if (Count(event) >= times)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool WaitForFile(const std::string& path) const {
        for (int i = 0; i < 300; ++i) {
            if (Has(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void Pause() { kill(m_pid, SIGSTOP); }
    void Resume() { kill(m_pid, SIGCONT); }
    // Ends the server; Start brings it back on the same port.
    void Kill() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGCONT);
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    void Start() { Launch(m_port); }
    // What the next Start uses.
    Options& NextOptions() { return m_options; }

  private:
    void Launch(int port) {
        const std::string portFile = m_dir.File("port");
        std::filesystem::remove(portFile);
        std::vector<std::string> args = {NB_SYSTEM_PYTHON, NB_FTP_SERVER_SCRIPT,
                                         "--port",         std::to_string(port),
                                         "--port-file",    portFile,
                                         "--home",         Root(),
                                         "--user",         m_options.user,
                                         "--password",     m_options.password,
                                         "--events",       m_dir.File("events")};
        if (m_options.noRename)
            args.push_back("--no-rename");
        if (m_options.checkUserFirst)
            args.push_back("--check-user-first");
        if (m_options.readLimit > 0) {
            args.push_back("--read-limit");
            args.push_back(std::to_string(m_options.readLimit));
        }
        if (m_options.refuseStor > 0) {
            args.push_back("--refuse-stor");
            args.push_back(std::to_string(m_options.refuseStor));
        }
        if (!m_options.certFile.empty()) {
            args.push_back("--tls");
            args.push_back(m_options.certFile);
            args.push_back(m_options.keyFile);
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
        ASSERT_EQ(spawned, 0) << "cannot run " << NB_SYSTEM_PYTHON;
        for (int i = 0; i < 200 && !std::filesystem::exists(portFile); ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                FAIL() << "the FTP server did not start (scripts/install-deps installs "
                          "python3-pyftpdlib): "
                       << ReadWholeFile(output);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(std::filesystem::exists(portFile)) << ReadWholeFile(output);
        m_port = std::stoi(ReadWholeFile(portFile));
    }

    Options m_options;
    TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A self-signed certificate for 127.0.0.1 and its key, made with openssl
// for the life of the object.
class TestCertificate {
  public:
    TestCertificate() {
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            Key() + "' -out '" + Certificate() + "' >/dev/null 2>&1";
        m_made = std::system(command.c_str()) == 0;
    }
    bool Made() const { return m_made; }
    std::string Certificate() const { return m_dir.File("cert.pem"); }
    std::string Key() const { return m_dir.File("key.pem"); }

  private:
    TempDir m_dir;
    bool m_made = false;
};
