// Polls a gateway's live data over its TCP API ("gateway:HOST[:45000]" in the
// source) and hands each reading to the receiver: one connection per poll,
// a 5-second bound on connecting and on the answer, and a bounded frame.
// Between polls the thread sleeps on a condition variable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

class CTraceLog;

namespace push {

class CReceiver;
struct Reading;

struct GatewayAddress {
    std::string host;
    int port = 45000;
};
bool IsGatewayElement(const std::string& element);
std::optional<GatewayAddress> ParseGateway(const std::string& element, std::string* error);

// One poll: the gateway's live data as a reading. Throws std::runtime_error
// naming what failed (connection, time-out, frame).
Reading PollGateway(const GatewayAddress& address, std::optional<uint8_t>* unknownId);

class CGatewayPoller {
  public:
    CGatewayPoller(GatewayAddress address, std::chrono::milliseconds every, CReceiver* receiver,
                   CTraceLog* log);
    ~CGatewayPoller();
    CGatewayPoller(const CGatewayPoller&) = delete;
    CGatewayPoller& operator=(const CGatewayPoller&) = delete;

    void Start();
    void Stop();
    int Polls() const;

  private:
    void Run();

    GatewayAddress m_address;
    std::chrono::milliseconds m_every;
    CReceiver* m_receiver;
    CTraceLog* m_log;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    int m_polls = 0;
    std::string m_lastError;
    std::set<int> m_unknownLogged;
};

}  // namespace push
