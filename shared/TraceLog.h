// The diagnostic journal. The program owns every log; the core and the plugins
// write into the log they are given with TraceMessage. A log is silent until
// Open (text lines) or SetTiming (timing entries) gives it a level above 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

#include "Abi.h"

enum TraceType : int {
    kTraceStarting = 0,
    kTraceReturning = 1,
    kTracePlain = 2,  // failure and exception lines, no label
    kTraceInformation = 3,
    kTraceWarning = 4,
    kTraceError = 5,
};

// Verbosity of the Starting/Returning lines of every core operation.
constexpr int kTraceVerbose = 10;

class CTraceLog {
  public:
    static constexpr int kTimingEntries = 200;
    static constexpr int kTimingTextSize = 128;  // 127 characters and a zero
    static constexpr int kLineTextMax = 1023;
    static constexpr int kRecentLines = 50;

    explicit CTraceLog(int logNumber = 0);
    ~CTraceLog();
    CTraceLog(const CTraceLog&) = delete;
    CTraceLog& operator=(const CTraceLog&) = delete;

    // Sets the text level and opens `path` for appending (lines still reach
    // the recent ring when the file cannot be opened).
    void Open(int level, const std::string& path);
    // The bound of the log file: once a line would take it past `maxBytes`,
    // the file becomes `path`.1 (the older copies move up to `path`.2 ...
    // `path`.`keep`, the oldest one is dropped) and a new file starts. With
    // `keep` 0 the file is emptied instead; `maxBytes` 0: no bound. Takes
    // effect at once, for the open file too.
    void SetRotation(uint64_t maxBytes, int keep);
    // The bound of every log that SetRotation did not set, taken at each
    // Open: 4 MB and two older copies unless the program sets other figures.
    static void SetDefaultRotation(uint64_t maxBytes, int keep);
    // Sets the timing level and the file DumpTiming writes.
    void SetTiming(int level, const std::string& path);
    // Silences the text lines and closes the file.
    void Close();
    // The last 50 lines, oldest first.
    std::string GetRecentText();
    // Writes the timing ring to the timing file (replacing it) and empties it.
    void DumpTiming();

    int GetLogNumber() const { return m_logNumber; }
    bool IsFileOpen();

    // Level tests made before any formatting or locking.
    bool WantsText(int verbosity) const {
        return m_textLevel.load(std::memory_order_relaxed) >= verbosity;
    }
    bool WantsTiming(int verbosity) const {
        return m_timingLevel.load(std::memory_order_relaxed) >= verbosity;
    }

    // Used by TraceMessage once a level test passed.
    void AddTimingEntry(int type, const char* text);
    void WriteLine(int type, const char* text);

  private:
    struct TimingEntry {
        int64_t counter;
        uint32_t threadId;
        int32_t type;
        char text[kTimingTextSize];
    };

    // Moves the full file aside and opens a new one; under m_lock.
    void RotateLocked();

    std::mutex m_lock;
    std::atomic<int> m_textLevel{0};
    std::ofstream m_file;
    std::string m_path;
    uint64_t m_fileSize = 0;
    uint64_t m_maxBytes;
    int m_keep;
    bool m_rotationSet = false;
    std::atomic<int> m_timingLevel{0};
    std::string m_timingPath;
    TimingEntry m_timing[kTimingEntries];
    int m_timingNext = 0;    // where the next entry goes
    int m_timingOldest = 0;  // the oldest entry held
    int m_timingCount = 0;   // entries held: the ring keeps all 200 slots in use
    int64_t m_frequency;     // counter ticks per second
    int m_logNumber;
    std::string m_recent[kRecentLines];
    int m_recentNext = 0;
    int m_recentCount = 0;
    bool m_recentChanged = false;
    std::string m_recentText;
};

// Writes one message to `log` (which may be null): a timing entry for Starting
// and Returning messages when the timing level allows, a text line when the
// text level allows. The format is printf's.
void TraceMessage(CTraceLog* log, int type, int verbosity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
