// What the program's publishing services have in common (HTTP server, FTP
// exports, real-time export, weather network uploads): each is started and
// stopped by the program — the headless service or the main window — and
// tells a listener what happens, with the notification numbers the main
// window knows. No service includes a window header: the listener is all it
// sees of the program.
#pragma once

#include <string>

// One notification of a service thread: `message` is the service's number
// (1034 FTP exports, 1044 real-time export, 1054 HTTP server, 1124 weather
// network uploads), `code` the first parameter (started, stopped, error...),
// `value` a percentage where the code carries one, `text` a file name or an
// error text where it carries one.
struct ServiceEvent {
    int message = 0;
    int code = 0;
    int value = 0;
    std::string text;
};

constexpr int kFtpExportsMessage = 1034;
constexpr int kRealTimeMessage = 1044;
constexpr int kHttpServerMessage = 1054;
constexpr int kNetworkUploadsMessage = 1124;

// Receives the notifications. Called on the service's own threads: an
// implementation hands them over to its own thread (a queued signal, a queue)
// and never blocks long.
class CServiceListener {
  public:
    virtual ~CServiceListener() = default;
    virtual void OnServiceEvent(const ServiceEvent& event) = 0;
};

// `text` as one log line: a line break of an error text (which a message
// box shows on two lines) becomes a blank, so that each log line keeps its
// time stamp.
inline std::string OneLogLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;  // "\r\n" is one break
        line.push_back(text[i] == '\n' || text[i] == '\r' ? ' ' : text[i]);
    }
    return line;
}

class CPublishService {
  public:
    virtual ~CPublishService() = default;
    // A short name for logs ("HTTP server").
    virtual const char* GetName() const = 0;
    // The service's notification number (kFtpExportsMessage ...).
    virtual int GetMessageNumber() const = 0;
    // Starts with the program's current settings, its work beginning after
    // `delaySeconds` (a restart after an error waits 60 s). False when it
    // cannot start; GetError then says why in words a user can act on.
    virtual bool Start(int delaySeconds) = 0;
    // Stops and returns once every thread of the service has ended.
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Between a successful Start and the service's thread reporting that it
    // started (code 1). The main window offers neither start nor stop then.
    virtual bool IsStarting() const { return false; }
    virtual std::string GetError() const = 0;
};
