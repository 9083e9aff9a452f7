// A real MQTT broker for the tests: Debian's mosquitto on 127.0.0.1, one
// account in its password file, a plain listener and a TLS one (the test
// authority's server certificate); and a subscriber that reads what the
// broker keeps on a topic.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "NetworkTestSupport.h"
#include "TempDir.h"

// Runs a mosquitto broker process from a temporary folder on two free loopback ports and kills it
// when the object is destroyed. Every start-up problem is reported with ADD_FAILURE instead of an
// exception, so the test goes on even when the broker is not listening.
class MqttBroker {
  public:
    // Creates the password file, writes the configuration, then spawns the broker and waits until
    // both listeners accept connections.
    MqttBroker(const std::string& user, const std::string& password, const TestAuthority& authority)
        : m_port(FreeLoopbackPort()), m_tlsPort(FreeLoopbackPort()) {
        const std::string passwords = m_dir.File("passwords");
        // The -c option creates the password file anew with this one account. The tool's output is
        // sent to passwd.out so that a failure can show it.
        const std::string command = "mosquitto_passwd -b -c '" + passwords + "' '" + user + "' '" +
                                    password + "' >" + m_dir.File("passwd.out") + " 2>&1";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "mosquitto_passwd failed (scripts/install-deps installs mosquitto): "
                          << ReadWholeFile(m_dir.File("passwd.out"));
            // Returning here leaves m_pid at -1, so the destructor has no process to kill.
            return;
        }
        // If getpwuid returns null, the configuration names root as the user.
        const passwd* me = getpwuid(getuid());
        // Persistence is off and anonymous clients are refused, so clients must use the one
        // account. The certfile and keyfile lines come after the second listener line, which makes
        // that listener the TLS one.
        std::ofstream(m_dir.File("mosquitto.conf"))
            << "user " << (me != nullptr ? me->pw_name : "root") << "\n"
            << "persistence false\nallow_anonymous false\npassword_file " << passwords << "\n"
            << "log_dest file " << m_dir.File("mosquitto.log") << "\n"
            << "listener " << m_port << " 127.0.0.1\n"
            << "listener " << m_tlsPort << " 127.0.0.1\ncertfile " << authority.CertFile()
            << "\nkeyfile " << authority.KeyFile() << "\n";
        // The argv pointers point into the strings held by args, so args must outlive the
        // posix_spawn call.
        std::vector<std::string> args = {"/usr/sbin/mosquitto", "-c", m_dir.File("mosquitto.conf")};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = m_dir.File("broker.out");
        // In the child, stdout is opened in append mode and stderr is duplicated onto it. Both
        // streams end up in broker.out.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // When the spawn fails, m_pid is set to -1, so the wait loop below does not run and the
        // failure message reports it.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The loop tries at most 200 times with 50 ms between tries, about 10 s. It stops early
        // once both ports accept.
        for (int i = 0;
             i < 200 && m_pid > 0 && !(AcceptsOnLoopback(m_port) && AcceptsOnLoopback(m_tlsPort));
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_pid <= 0 || !AcceptsOnLoopback(m_port) || !AcceptsOnLoopback(m_tlsPort))
            ADD_FAILURE() << "the broker did not start: " << ReadWholeFile(output)
                          << ReadWholeFile(m_dir.File("mosquitto.log"));
    }
    ~MqttBroker() {
        if (m_pid > 0) {
            // SIGKILL is followed by waitpid, which reaps the child so it does not stay a zombie.
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    // Copying is deleted because two copies would both kill and wait on the same pid.
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }

    // The message the broker keeps on `topic`, or "" when none comes within
    // 10 s.
    std::string Retained(const std::string& topic, const std::string& user,
                         const std::string& password) const {
        mosquitto_lib_init();
        struct Inbox {
            std::string payload;
            bool received = false;
        } inbox;
        // The session is clean, and the address of inbox is passed as user data. The callback gets
        // that address back in its data argument.
        mosquitto* m = mosquitto_new("nimbulo-test-subscriber", true, &inbox);
        mosquitto_username_pw_set(m, user.c_str(), password.c_str());
        mosquitto_message_callback_set(
            m, [](mosquitto*, void* data, const mosquitto_message* message) {
                auto* box = static_cast<Inbox*>(data);
                box->payload.assign(static_cast<const char*>(message->payload),
                                    static_cast<size_t>(message->payloadlen));
                box->received = true;
            });
        // The subscription uses QoS 1 on the plain port. The loop runs at most 100 passes of up to
        // 100 ms each, about 10 s, and stops as soon as a message arrives.
        if (mosquitto_connect(m, "127.0.0.1", m_port, 30) == MOSQ_ERR_SUCCESS &&
            mosquitto_subscribe(m, nullptr, topic.c_str(), 1) == MOSQ_ERR_SUCCESS) {
            for (int i = 0; i < 100 && !inbox.received; ++i)
                mosquitto_loop(m, 100, 1);
        }
        mosquitto_disconnect(m);
        mosquitto_destroy(m);
        // The payload is empty if the connection, the subscription or the wait failed.
        return inbox.payload;
    }

  private:
    TempDir m_dir;
    int m_port;
    int m_tlsPort;
    pid_t m_pid = -1;
};
