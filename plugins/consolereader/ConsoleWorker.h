// The console reader's worker thread: keeps a connection to the console,
// downloads new archive records into the folder as the console writes them,
// and reads the current conditions between them.
//
// The cycle, every poll interval: connect when not connected (wake the
// console, read its configuration), check its clock (at connection and every
// four hours), read one LOOP packet (and a LOOP2 packet when the console has
// it), and download when due. LOOP carries the memory slot of the next
// archive record: when it moved since the packet read before the last
// download, the console has written a record and the download follows at
// once; a download also follows every archive interval in case a packet was
// missed. A failure closes the line and the worker tries again after 5 s,
// doubling the pause up to 5 minutes. Between polls the thread sleeps on a
// condition variable and the line is waited on with poll: no processor time
// is used.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ConsoleSession.h"

class CTraceLog;

namespace console {

struct WorkerSettings {
    SessionSettings session;
    std::string folder;
    std::chrono::milliseconds poll{10000};
    std::chrono::milliseconds clockCheckEvery{std::chrono::hours(4)};
    std::chrono::milliseconds firstRetry{5000};
    std::chrono::milliseconds longestRetry{std::chrono::minutes(5)};
};

// What the worker knows, for the plugin and the log.
struct WorkerStatus {
    bool connected = false;
    std::string error;  // the last failure, empty once a cycle succeeds again
    ConsoleInfo info;
    std::optional<CurrentConditions> current;
    std::time_t currentTime = 0;  // when `current` was read
    int downloads = 0;            // downloads completed
    int recordsWritten = 0;       // records appended over all downloads
    std::optional<int64_t> newest;
};

class CConsoleWorker {
  public:
    CConsoleWorker(WorkerSettings settings, CTraceLog* log);
    // Stops the thread: a wait on the line ends at once.
    ~CConsoleWorker();
    CConsoleWorker(const CConsoleWorker&) = delete;
    CConsoleWorker& operator=(const CConsoleWorker&) = delete;

    void Start();
    void Stop();
    WorkerStatus Status() const;
    // Waits until `downloads` downloads have completed, at most `timeout`;
    // the status then.
    WorkerStatus WaitForDownloads(int downloads, std::chrono::milliseconds timeout) const;

  private:
    void Run();
    void Cycle(CConsoleSession& session);
    // Sleeps `duration` or until Stop; false when stopping.
    bool Pause(std::chrono::milliseconds duration);
    void SetError(const std::string& error);
    bool Stopping() const;

    WorkerSettings m_settings;
    CTraceLog* m_log;
    std::thread m_thread;
    mutable std::mutex m_mutex;  // guards everything below
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    CConsoleSession* m_session = nullptr;  // while the thread runs one
    WorkerStatus m_status;
    std::atomic<bool> m_stopFlag{false};
    // Download scheduling, thread only.
    bool m_downloadDue = true;
    std::chrono::steady_clock::time_point m_nextDownload{};
    std::chrono::steady_clock::time_point m_nextClockCheck{};
    std::optional<int> m_nextRecordSlot;
};

}  // namespace console
