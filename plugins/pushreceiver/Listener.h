// The HTTP side of the receiver: one server (libmicrohttpd, its own polling
// thread) per address and port, accepting the configured paths only.
//
// Every request is bounded: its body and query (kMaxRequestBytes), its
// fields (kMaxPairs), its time (a connection idle for 15 s is closed, which
// ends slow senders), the connections at once (64, 8 per address), and the
// addresses (the allow-list, checked before a byte is read). Between
// requests the thread sleeps in poll(): no processor time is used.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct MHD_Daemon;

namespace push {

class CReceiver;

// Where to listen: "listen:PORT/PATH" or "listen:ADDRESS:PORT/PATH" (an IPv6
// address in brackets). Without a path the factory default /data/report is
// taken. A path is compared without a trailing "/" or "?".
struct ListenAddress {
    std::string address;  // empty: every address
    int port = 0;
    std::string path;
};
bool IsListenElement(const std::string& element);
std::optional<ListenAddress> ParseListen(const std::string& element, std::string* error);
// The path as compared: without trailing "/" and "?", "/" for empty.
std::string NormalizedPath(std::string path);

class CListener {
  public:
    // `paths` are the normalised paths served on this address and port.
    CListener(std::string address, int port, std::vector<std::string> paths, CReceiver* receiver);
    ~CListener();
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    // Opens the port. False, with the reason in `error`, when it cannot.
    bool Start(std::string* error);
    void Stop();
    // The port listened on (the one chosen when 0 was asked).
    int Port() const { return m_port; }
    const std::string& Address() const { return m_address; }
    bool Serves(const std::string& path) const;
    CReceiver* Receiver() const { return m_receiver; }

  private:
    std::string m_address;
    int m_port;
    std::vector<std::string> m_paths;
    CReceiver* m_receiver;
    MHD_Daemon* m_daemon = nullptr;
};

}  // namespace push
