// The trace logs by identifier, for the log viewer: the program registers its
// own (0 main, 5 to 7 the plugin slots) and a service registers its log
// (1 FTP exports, 2 real-time export, 3 network uploads, 4 HTTP server) for
// as long as the log exists. Window-free: services may include it.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "TraceLog.h"

class CLogChannels {
  public:
    static CLogChannels& Get() {
        static CLogChannels channels;
        return channels;
    }
    void Register(int number, CTraceLog* log) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_logs[number] = log;
    }
    // Only the log that registered removes itself.
    void Unregister(int number, CTraceLog* log) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_logs.find(number);
        if (it != m_logs.end() && it->second == log)
            m_logs.erase(it);
    }
    // The last lines of the log, or false when none is registered. Runs
    // under the lock, so that a log cannot go away while it is read.
    bool RecentText(int number, std::string* text) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_logs.find(number);
        if (it == m_logs.end())
            return false;
        *text = it->second->GetRecentText();
        return true;
    }

  private:
    std::mutex m_lock;  // guards m_logs
    std::map<int, CTraceLog*> m_logs;
};
