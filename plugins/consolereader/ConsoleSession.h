// One connection to the console, as the reader uses it: open the line and
// wake the console, learn its archive interval, rain collector and clock
// mode, set its clock when it drifts, download the records newer than the
// archive folder's newest into the folder, and read the current conditions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "ArchiveFolder.h"
#include "ConsoleLink.h"
#include "ConsoleTransport.h"

namespace console {

struct SessionSettings {
    ConsoleAddress address;
    // Downloaded records are written to the files at least this often during
    // a long download (and always at its end or when it fails).
    std::chrono::milliseconds commitEvery{10000};
    // The console's clock is set when it is off by more than this; never
    // when negative.
    int clockToleranceSeconds = 5;
    std::chrono::milliseconds connectTimeout{5000};
};

// What the reader learns from the console when it connects.
struct ConsoleInfo {
    std::string firmwareDate;     // "Apr 24 2002"
    std::string firmwareVersion;  // "1.90"; empty on older consoles
    int intervalMinutes = 0;
    uint16_t collector = 0;    // rain collector type of the archive's rain field
    bool followsDst = true;    // automatic daylight saving (a wall clock)
    bool manualDstOn = false;  // manual mode with daylight saving set on
    bool hasLoop2 = false;     // LPS and LOOP2 (firmware 1.90 and later)
    int stationType = 16;      // 16 Vantage Pro or Pro2, 17 Vue
};

// How a download went.
struct DownloadReport {
    DumpStats dump;
    int accepted = 0;               // records written to the folder
    int duplicates = 0;             // records not newer than the previous one: already there
    int invalid = 0;                // damaged records, other layouts, stamps far in the future
    int restarts = 0;               // downloads started again after a page was lost
    std::optional<int64_t> newest;  // console minute of the newest record after the download
};

class CConsoleSession {
  public:
    // `folder` receives the downloads; null for a session that only asks.
    CConsoleSession(SessionSettings settings, CArchiveFolder* folder);
    ~CConsoleSession();

    // Opens the line, wakes the console and reads its configuration. Throws
    // CLinkError with a message for the user when the console cannot be
    // reached or is of a kind the reader does not support.
    void Connect();
    bool IsConnected() const { return m_link != nullptr; }
    void Disconnect();
    const ConsoleInfo& Info() const { return m_info; }

    // Compares the console's clock with the computer's (as the console
    // keeps it: wall time with automatic daylight saving, standard time
    // otherwise) and sets it when the difference exceeds the tolerance.
    // Returns the difference found, console minus computer, in seconds.
    int64_t SyncClock();

    // Downloads the records newer than the folder's newest and appends them,
    // in the order the console wrote them: after an autumn change both passes
    // through the repeated hour are kept. When a page is lost (the console
    // answers no resend request) the download starts again after the last
    // record written, twice at most. `stop` (may be null) ends the download
    // after the current page. Throws
    // CLinkError when the console stops answering (the records received
    // until then are written first) and std::runtime_error when the folder
    // cannot be written.
    DownloadReport Download(const std::atomic<bool>* stop);

    // One LOOP (and LOOP2 when the console has it) packet's conditions.
    CurrentConditions ReadCurrent();

    // Wakes the console (it sleeps between commands after a LOOP).
    void Wake();

    // From any thread: ends the current wait at once (CLinkStopped).
    void Interrupt();

  private:
    CConsoleLink& Link();

    SessionSettings m_settings;
    CArchiveFolder* m_folder;
    std::unique_ptr<CTransport> m_line;
    std::unique_ptr<CConsoleLink> m_link;
    ConsoleInfo m_info;
    std::atomic<bool> m_interrupted{false};
};

// The console's idea of `now`: the computer's local wall time when the
// console follows daylight saving, its standard time otherwise (plus an
// hour in manual mode with daylight saving on).
ConsoleTime ConsoleTimeAt(std::time_t now, const ConsoleInfo& info);
// The instants (minutes since 1970 UTC) at which the console's clock shows
// console minute `minute`, earliest first: one, or two in the hour an
// autumn change repeats on a clock that follows daylight saving. For a minute
// the spring change skips, the instant it stands for before the change.
std::vector<int64_t> InstantsOfConsoleMinute(int64_t minute, const ConsoleInfo& info);
// Whether a firmware date ("Apr 24 2002") is older than the Rev B record
// layout; false for a date that cannot be read.
bool IsRevAFirmware(const std::string& firmwareDate);

}  // namespace console
