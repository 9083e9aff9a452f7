/*
 * Receives readings from listeners (TakeRequest) and gateway pollers (TakeReading), checks rate,
 * station and password, and feeds accepted readings to an aggregator in station-local standard
 * time. Closed records are queued in m_pending; the thread started by Start writes them, closes
 * the open interval when the wall clock passes its end and saves the station key, last reading
 * time and firmware every 10 s. m_mutex guards all shared state, m_changed wakes the thread and
 * WaitForRecords, and file writes run with the lock dropped. Add answers 503 unless Start has run
 * and Stop has not begun; Stop writes the open interval.
 */
#include "Receiver.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "IniFile.h"
#include "TraceLog.h"

namespace push {

namespace {

constexpr const char* kStateSection = "PUSH";
// Caps the distinct unknown field names, and separately the refused station keys, that are logged
// once each, so varied junk cannot grow those sets without bound.
constexpr size_t kMaxLoggedNames = 256;
// Past this many addresses the bucket table is emptied, not grown.
constexpr size_t kMaxBuckets = 1024;
// A console whose clock is further off than this is logged.
constexpr int64_t kClockTolerance = 600;

// Compares without leaking the length of the common prefix through timing.
bool SameSecret(const std::string& a, const std::string& b) {
    // Unequal lengths return at once; equal-length texts are always compared in full.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Enough of a station key to tell stations apart in a log.
std::string ShortKey(const std::string& key) {
    // At most 12 characters, control and non-ASCII bytes shown as "?", with "..." marking a cut.
    std::string shown;
    for (char c : key.substr(0, 12))
        shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return key.size() > 12 ? shown + "..." : shown;
}

std::string Printable(const std::string& text) {
    std::string shown;
    for (char c : text.substr(0, 80))
        shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return shown;
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One string per request for spotting an exact repeat; the same pairs in another order do not
// match.
std::string Serialized(const std::vector<Pair>& pairs) {
    std::string text;
    for (const Pair& p : pairs)
        text += p.key + "=" + p.value + "&";
    return text;
}

}  // namespace

std::string StateFilePath(const std::string& folder) {
    return folder + "/" + kPrivateFolder + "/state.ini";
}

// Local standard time as seconds. With UTC 12:00 in a zone one hour east that keeps summer time
// (tm_gmtoff 7200, tm_isdst set): 12:00 + 7200 - 3600 gives 13:00 all year.
int64_t StationSecond(int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    // Daylight saving shifts by an hour wherever it is kept today.
    return utcSeconds + local.tm_gmtoff - (local.tm_isdst > 0 ? 3600 : 0);
}

CReceiver::CReceiver(ReceiverSettings settings, CTraceLog* log)
    : m_settings(std::move(settings)),
      m_log(log),
      m_folder(m_settings.folder, kPrivateFolder),
      m_aggregator(m_settings.aggregation,
                   [this](const std::string& line) { Log(kTraceInformation, line); }) {
    m_status.stationKey = m_settings.stationKey;
}

CReceiver::~CReceiver() {
    Stop();
}

void CReceiver::Log(int type, const std::string& line) const {
    TraceMessage(m_log, type, 1, "Push receiver: %s", line.c_str());
}

int64_t CReceiver::Now() const {
    // A clock in the settings replaces time().
    return m_settings.clock ? m_settings.clock() : static_cast<int64_t>(std::time(nullptr));
}

void CReceiver::Start() {
    std::unique_lock lock(m_mutex);
    // A second Start is ignored.
    if (m_running)
        return;
    // The state file lives in the private folder, which the first record
    // written would make: the station may be pinned before that.
    std::error_code made;
    // The error code keeps a failure from throwing; a state file that then cannot be written is
    // logged by SaveState.
    std::filesystem::create_directories(m_folder.PrivateFolder(), made);
    m_folder.RemoveLeftovers();
    // Gives the aggregator the newest minute already in the folder before any reading arrives.
    if (const std::optional<int64_t> newest = m_folder.NewestMinute())
        m_aggregator.SetClosedUntil(*newest);
    const CIniFile state(StateFilePath(m_folder.Path()), 0600);
    // A station pinned in the settings wins; the state file only fills an empty one.
    if (m_status.stationKey.empty())
        m_status.stationKey = state.GetString(kStateSection, "Station", "");
    m_status.lastReading = std::atoll(state.GetString(kStateSection, "LastReading", "0").c_str());
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

void CReceiver::Stop() {
    {
        std::unique_lock lock(m_mutex);
        if (!m_running)
            return;
        // Set under the lock so the wait predicate in Run sees it.
        m_stop = true;
    }
    m_changed.notify_all();
    // Joined without the lock: Run must retake m_mutex to leave its wait, so holding it here would
    // deadlock.
    m_thread.join();
    std::unique_lock lock(m_mutex);
    // With the thread gone, the open interval is flushed and written here; m_running is cleared
    // only at the end, and m_stop makes Add refuse meanwhile.
    if (std::optional<wdat::DownloadedRecord> open = m_aggregator.Flush())
        m_pending.push_back(*open);
    WritePending(lock);
    SaveState(lock);
    m_running = false;
}

bool CReceiver::AddressAllowed(const std::string& address) const {
    if (m_settings.allowedAddresses.empty())
        return true;
    return std::find(m_settings.allowedAddresses.begin(), m_settings.allowedAddresses.end(),
                     address) != m_settings.allowedAddresses.end();
}

Response CReceiver::TakeRequest(const std::string& address, const std::vector<Pair>& pairs) {
    std::unique_lock lock(m_mutex);
    // The rate: a bucket of tokens per address.
    const int64_t ms = SteadyMs();
    // Token bucket, starting full at capacity = max(2, 2 * rate). At 5 per second that is 10
    // tokens; an empty bucket refills by 1.5 tokens in 300 ms, enough for one more request.
    if (m_buckets.size() >= kMaxBuckets && m_buckets.find(address) == m_buckets.end())
        m_buckets.clear();
    Bucket& bucket = m_buckets[address];
    const double capacity = std::max(2.0, 2 * m_settings.requestsPerSecond);
    bucket.tokens = bucket.stamp == 0
                        ? capacity
                        : std::min(capacity, bucket.tokens + (ms - bucket.stamp) / 1000.0 *
                                                                 m_settings.requestsPerSecond);
    bucket.stamp = ms;
    if (bucket.tokens < 1) {
        ++m_status.refused;
        return {429, "too many requests\n"};
    }
    bucket.tokens -= 1;

    const Reading reading = Interpret(pairs);
    for (const Pair& unknown : reading.unknown) {
        if (m_unknownLogged.size() < kMaxLoggedNames && m_unknownLogged.insert(unknown.key).second)
            Log(kTraceWarning, "unknown field \"" + Printable(unknown.key) + "\" = \"" +
                                   Printable(unknown.value) + "\" (not kept)");
    }
    // Checked before pinning, so a request with no usable value cannot pin a station.
    if (reading.readings == 0) {
        ++m_status.refused;
        return {400, "no known reading in the request\n"};
    }
    // The station: the one pinned, or the first seen.
    if (m_status.stationKey.empty() && !reading.stationKey.empty()) {
        m_status.stationKey = reading.stationKey;
        m_stateDirty = true;
        Log(kTraceInformation, "readings are taken from station " + ShortKey(reading.stationKey) +
                                   " (from " + address + ") only");
    }
    // Until a station is pinned, a request without a key matches the empty pinned key and is
    // taken.
    if (reading.stationKey != m_status.stationKey) {
        ++m_status.refused;
        const std::string who = reading.stationKey.empty() ? "(no key)" : reading.stationKey;
        if (m_refusedLogged.size() < kMaxLoggedNames && m_refusedLogged.insert(who).second)
            Log(kTraceWarning, "refused readings of station " + ShortKey(who) + " from " + address +
                                   ": the receiver takes station " + ShortKey(m_status.stationKey) +
                                   " only");
        return {403, "station not accepted\n"};
    }
    if (!m_settings.password.empty() &&
        !SameSecret(reading.password.value_or(""), m_settings.password)) {
        ++m_status.refused;
        Log(kTraceWarning, "refused a reading from " + address + ": wrong or missing PASSWORD");
        return {403, "wrong password\n"};
    }
    // The same request again (a console that repeats itself) is stored already.
    const std::string body = Serialized(pairs);
    const int64_t now = Now();
    // An exact repeat is acknowledged without being added again: always when it carries a console
    // time, otherwise only within 2 seconds of the last one taken.
    if (body == m_lastBody && (reading.consoleTime || now - m_lastBodySecond < 2))
        return {200, "success\n"};
    const Response response = Add(reading, address);
    // Only accepted bodies are remembered, so a refused request can be sent again and taken.
    if (response.status == 200) {
        m_lastBody = body;
        m_lastBodySecond = now;
    }
    return response;
}

bool CReceiver::TakeReading(const Reading& reading, const std::string& source) {
    std::unique_lock lock(m_mutex);
    return Add(reading, source).status == 200;
}

// The caller holds m_mutex; TakeRequest and TakeReading both lock it.
Response CReceiver::Add(const Reading& reading, const std::string& source) {
    if (!m_running || m_stop) {
        ++m_status.refused;
        return {503, "stopping\n"};
    }
    const int64_t now = Now();
    int64_t taken = now;
    // Console time only when TimeSource is console and the request had a valid dateutc; otherwise
    // arrival time, with a warning at most once an hour when the console is over 600 s off: 900 s
    // ahead reads "15 minutes ahead".
    if (m_settings.consoleTime && reading.consoleTime) {
        taken = *reading.consoleTime;
    } else if (reading.consoleTime && std::llabs(*reading.consoleTime - now) > kClockTolerance &&
               now - m_lastClockWarning > 3600) {
        m_lastClockWarning = now;
        const int64_t off = *reading.consoleTime - now;
        Log(kTraceWarning, "the clock of the console at " + source + " is " +
                               std::to_string(std::llabs(off) / 60) + " minutes " +
                               (off > 0 ? "ahead" : "behind") +
                               ": readings keep their time of arrival");
    }
    std::optional<wdat::DownloadedRecord> closed;
    if (!m_aggregator.Add(reading, StationSecond(taken), &closed)) {
        ++m_status.refused;
        Log(kTraceWarning,
            "a reading from " + source + " came after its archive interval was written: dropped");
        return {409, "the interval of this reading is closed\n"};
    }
    // m_writeDue makes the thread's wait return so the record is written without waiting for the
    // next timer.
    if (closed) {
        m_pending.push_back(*closed);
        m_writeDue = true;
        m_changed.notify_all();
    }
    ++m_status.readings;
    m_status.lastReading = now;
    if (!reading.firmware.empty() && reading.firmware != m_status.firmware) {
        m_status.firmware = reading.firmware;
        m_stateDirty = true;
    }
    // Every accepted reading changes lastReading, so state is always saved again.
    m_stateDirty = true;
    return {200, "success\n"};
}

void CReceiver::WritePending(std::unique_lock<std::mutex>& lock) {
    if (m_pending.empty())
        return;
    // Copied so the lock can be dropped during the disk write and requests are not held up.
    std::vector<wdat::DownloadedRecord> records(m_pending.begin(), m_pending.end());
    lock.unlock();
    std::string error;
    try {
        m_folder.Append(records);
    } catch (const std::exception& e) {
        error = e.what();
    }
    lock.lock();
    if (error.empty()) {
        // Only the copied records are erased: Add may have queued more while the lock was dropped.
        m_pending.erase(m_pending.begin(),
                        m_pending.begin() + static_cast<std::ptrdiff_t>(records.size()));
        m_status.recordsWritten += static_cast<int64_t>(records.size());
        m_status.error.clear();
    } else if (error != m_status.error) {
        m_status.error = error;
        Log(kTraceError,
            "cannot write the archive (the records are kept and written again): " + error);
    }
    // Wakes WaitForRecords, which checks recordsWritten.
    m_changed.notify_all();
}

void CReceiver::SaveState(std::unique_lock<std::mutex>& lock) {
    if (!m_stateDirty)
        return;
    // Cleared before the lock is dropped, so a change made during the write sets it again and is
    // saved next time.
    m_stateDirty = false;
    const std::string station = m_status.stationKey;
    const std::string last = std::to_string(m_status.lastReading);
    const std::string firmware = m_status.firmware;
    lock.unlock();
    const CIniFile state(StateFilePath(m_folder.Path()), 0600);
    const bool written = state.WriteString(kStateSection, "Station", station) &&
                         state.WriteString(kStateSection, "LastReading", last) &&
                         state.WriteString(kStateSection, "Firmware", firmware);
    lock.lock();
    if (!written) {
        m_stateDirty = true;  // written again at the next save
        Log(kTraceError, "cannot write the state file " + state.GetPath());
    }
}

void CReceiver::Run() {
    std::unique_lock lock(m_mutex);
    auto nextSave = std::chrono::steady_clock::now();
    while (!m_stop) {
        // Readings on the wall clock: the open interval closes at its end.
        if (!m_settings.consoleTime) {
            // With console time the open interval closes only when a later reading moves past it,
            // so this is skipped.
            if (std::optional<wdat::DownloadedRecord> closed =
                    m_aggregator.CloseBefore(StationSecond(Now())))
                m_pending.push_back(*closed);
        }
        WritePending(lock);
        if (std::chrono::steady_clock::now() >= nextSave) {
            SaveState(lock);
            nextSave = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
        // The wait ends at the next save, within 5 s while records are still pending (a failed
        // write is retried), or 50 ms after the open interval ends: an interval ending at minute
        // 1000 with StationSecond at 59990 waits 10.05 s.
        auto wake = nextSave;
        if (!m_pending.empty())
            wake = std::min(wake, std::chrono::steady_clock::now() + std::chrono::seconds(5));
        if (!m_settings.consoleTime) {
            if (const std::optional<int64_t> end = m_aggregator.OpenInterval()) {
                const int64_t wait = *end * 60 - StationSecond(Now());
                wake = std::min(wake, std::chrono::steady_clock::now() +
                                          std::chrono::seconds(std::max<int64_t>(wait, 0)) +
                                          std::chrono::milliseconds(50));
            }
        }
        // The predicate makes Stop and new closed records end the wait early; m_writeDue is reset
        // for the next round.
        m_changed.wait_until(lock, wake, [this] { return m_stop || m_writeDue; });
        m_writeDue = false;
    }
}

ReceiverStatus CReceiver::Status() const {
    std::unique_lock lock(m_mutex);
    return m_status;
}

ReceiverStatus CReceiver::WaitForRecords(int64_t records, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // Returns the status whether the count was reached or the timeout ran out.
    m_changed.wait_for(lock, timeout, [&] { return m_status.recordsWritten >= records; });
    return m_status;
}

}  // namespace push
