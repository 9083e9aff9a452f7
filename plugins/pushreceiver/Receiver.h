// The receiver's heart, below the network: takes the readings that arrive
// (from the HTTP listener or a polled gateway), checks who sent them, adds
// them to the open archive interval and writes each record to the monthly
// files when its interval closes.
//
// A reading is answered 200 only once it is in the open interval; every
// refusal has its own status and a log line. A worker thread writes the
// records: it wakes when an interval of the wall clock ends (or when a
// reading closed one) and sleeps otherwise. At Stop the open interval is
// written as it stands, so a reading acknowledged before the program stops
// is in the archive after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Aggregator.h"
#include "PushFields.h"
#include "WdatFolder.h"

class CTraceLog;

namespace push {

struct ReceiverSettings {
    std::string folder;
    AggregatorSettings aggregation;
    // Readings keep the console's own time (dateutc) instead of their time of
    // arrival: for consoles whose clock is set by the network, and for
    // replaying readings faster than real time.
    bool consoleTime = false;
    // The one station accepted (its PASSKEY or ID); empty: the first seen.
    std::string stationKey;
    // The Weather Underground PASSWORD expected; empty: not checked.
    std::string password;
    // Addresses accepted; empty: any.
    std::vector<std::string> allowedAddresses;
    // Requests per second one address may send (twice as many, at least two,
    // in a burst).
    double requestsPerSecond = 5;
    // The clock, seconds since 1970 UTC; the system clock when empty.
    std::function<int64_t()> clock;
};

struct Response {
    int status = 200;
    std::string body;
};

struct ReceiverStatus {
    int64_t readings = 0;  // readings taken
    int64_t refused = 0;   // requests answered with an error
    int64_t recordsWritten = 0;
    int64_t lastReading = 0;  // UTC seconds of the last reading taken; 0: none
    std::string stationKey;   // the pinned station
    std::string firmware;
    std::string error;  // the last write failure, empty once a write succeeds
};

// The hidden folder beside the archives that holds part files and the state.
constexpr const char* kPrivateFolder = ".nimbulo-push";
// The state file of a folder: the pinned station and the last reading.
std::string StateFilePath(const std::string& folder);

// The station wall clock the archives keep: the local standard time (the
// zone's offset without daylight saving), as seconds since 1970 on that clock.
int64_t StationSecond(int64_t utcSeconds);

class CReceiver {
  public:
    // Throws std::runtime_error when the folder cannot be made.
    CReceiver(ReceiverSettings settings, CTraceLog* log);
    // Stops.
    ~CReceiver();
    CReceiver(const CReceiver&) = delete;
    CReceiver& operator=(const CReceiver&) = delete;

    // Reads the newest record of the folder and the state file, and starts
    // the worker.
    void Start();
    // Stops the worker and writes the open interval. Later readings are
    // answered 503.
    void Stop();

    // False when `address` is not on the allow-list.
    bool AddressAllowed(const std::string& address) const;
    // The answer to a request's pairs from `address` (already on the
    // allow-list): checks the rate, the station and the password, and adds
    // the reading.
    Response TakeRequest(const std::string& address, const std::vector<Pair>& pairs);
    // Adds a reading of a source the owner named (a polled gateway): no
    // station or password check. False when it was not taken.
    bool TakeReading(const Reading& reading, const std::string& source);

    ReceiverStatus Status() const;
    // Waits until `records` records have been written, at most `timeout`.
    ReceiverStatus WaitForRecords(int64_t records, std::chrono::milliseconds timeout) const;

  private:
    Response Add(const Reading& reading, const std::string& source);
    void Run();
    void WritePending(std::unique_lock<std::mutex>& lock);
    void SaveState(std::unique_lock<std::mutex>& lock);
    void Log(int type, const std::string& line) const;
    int64_t Now() const;

    ReceiverSettings m_settings;
    CTraceLog* m_log;
    wdat::CArchiveFolder m_folder;
    std::thread m_thread;
    mutable std::mutex m_mutex;  // guards everything below
    mutable std::condition_variable m_changed;
    bool m_running = false;
    bool m_stop = false;
    bool m_writeDue = false;  // a reading closed an interval
    CAggregator m_aggregator;
    std::deque<wdat::DownloadedRecord> m_pending;  // closed, not yet written
    ReceiverStatus m_status;
    bool m_stateDirty = false;
    std::set<std::string> m_unknownLogged;
    struct Bucket {
        double tokens = 0;
        int64_t stamp = 0;  // ms
    };
    std::map<std::string, Bucket> m_buckets;
    std::string m_lastBody;
    int64_t m_lastBodySecond = 0;
    int64_t m_lastClockWarning = 0;
    std::set<std::string> m_refusedLogged;
};

}  // namespace push
