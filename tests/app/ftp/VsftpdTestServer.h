// A stock vsftpd (Debian's) on 127.0.0.1 for the publishing tests, with a
// configuration of its own: run as the user who starts it (no root needed),
// one anonymous account whose folder "pub" takes uploads, renames and
// deletions, a free port, and explicit TLS with a certificate made for the
// test. TLS keeps vsftpd's defaults, among them that a data connection must
// resume the TLS session of its control connection. Killed at the end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FtpTestServer.h"
#include "LoopbackPort.h"
#include "TempDir.h"

extern char** environ;

constexpr const char* kVsftpdBinary = "/usr/sbin/vsftpd";

inline bool HaveVsftpd() {
    return access(kVsftpdBinary, X_OK) == 0;
}

class VsftpdTestServer {
  public:
    struct Options {
        bool tls = true;  // explicit TLS, required for the login and the data
    };

    explicit VsftpdTestServer(const Options& options) {
        if (options.tls && !m_certificate.Made()) {
            ADD_FAILURE() << "openssl could not make the test certificate";
            return;
        }
        std::filesystem::create_directories(Root() + "/pub");
        chmod((Root() + "/pub").c_str(), 0777);
        // The served root itself stays read-only, as vsftpd wants for an
        // anonymous account.
        chmod(Root().c_str(), 0755);
        m_port = FreeLoopbackPort();
        std::ofstream config(m_dir.File("vsftpd.conf"));
        config << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
               << "listen_port=" << m_port << "\n"
               << "run_as_launching_user=YES\nbackground=NO\nseccomp_sandbox=NO\n"
               << "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
               << "anon_root=" << Root() << "\n"
               << "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
               << "anon_other_write_enable=YES\nanon_umask=022\n"
               << "pasv_enable=YES\nconnect_from_port_20=NO\n"
               << "xferlog_enable=NO\nvsftpd_log_file=" << m_dir.File("vsftpd.log") << "\n";
        if (options.tls) {
            config << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                   << "force_anon_data_ssl=YES\n"
                   << "rsa_cert_file=" << m_certificate.Certificate() << "\n"
                   << "rsa_private_key_file=" << m_certificate.Key() << "\n";
        }
        config.close();

        std::vector<std::string> args = {kVsftpdBinary, m_dir.File("vsftpd.conf")};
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
        // A process group of its own: vsftpd serves each client from a child
        // process, and the end kills them all.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned =
            posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            ADD_FAILURE() << "cannot run " << kVsftpdBinary;
            return;
        }
        for (int i = 0; i < 200 && !AcceptsOnLoopback(m_port); ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                ADD_FAILURE() << "vsftpd did not start: " << ReadWholeFile(output);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_started = AcceptsOnLoopback(m_port);
        if (!m_started)
            ADD_FAILURE() << "vsftpd does not accept on port " << m_port << ": "
                          << ReadWholeFile(output);
    }
    ~VsftpdTestServer() {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    VsftpdTestServer(const VsftpdTestServer&) = delete;
    VsftpdTestServer& operator=(const VsftpdTestServer&) = delete;

    bool Started() const { return m_started; }
    int Port() const { return m_port; }
    static std::string User() { return "anonymous"; }
    static std::string Password() { return "station@example.org"; }
    std::string Certificate() const { return m_certificate.Certificate(); }
    std::string Root() const { return m_dir.File("root"); }
    std::string Read(const std::string& path) const { return ReadWholeFile(Root() + "/" + path); }
    bool Has(const std::string& path) const { return std::filesystem::exists(Root() + "/" + path); }

  private:
    TempDir m_dir;
    TestCertificate m_certificate;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_started = false;
};
