#include "TraceLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace {

int64_t ReadCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int64_t kCounterFrequency = 1000000000;  // steady_clock counts nanoseconds

uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

const char* LabelOf(int type) {
    switch (type) {
        case kTraceStarting: return "Starting ";
        case kTraceReturning: return "Returning ";
        case kTraceInformation: return "Information - ";
        case kTraceWarning: return "Warning - ";
        case kTraceError: return "Error - ";
        default: return "";
    }
}

// Ticks to nanoseconds without overflowing 64 bits after a few seconds of run.
int64_t TicksToNanoseconds(int64_t ticks, int64_t frequency) {
    const int64_t whole = ticks / frequency;
    const int64_t part = ticks % frequency;
    return whole * 1000000000 + part * 1000000000 / frequency;
}

// Counter of the first entry ever dumped by this process; later dumps keep it.
std::mutex g_baseLock;
bool g_haveBase = false;
int64_t g_base = 0;

}  // namespace

namespace {

// The bound of the logs SetRotation did not set.
std::atomic<uint64_t> g_defaultMaxBytes{4u * 1024u * 1024u};
std::atomic<int> g_defaultKeep{2};

}  // namespace

CTraceLog::CTraceLog(int logNumber)
    : m_maxBytes(g_defaultMaxBytes.load()),
      m_keep(g_defaultKeep.load()),
      m_frequency(kCounterFrequency),
      m_logNumber(logNumber) {
    std::memset(m_timing, 0, sizeof m_timing);
}

CTraceLog::~CTraceLog() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file.is_open())
        m_file.close();
}

void CTraceLog::SetDefaultRotation(uint64_t maxBytes, int keep) {
    g_defaultMaxBytes.store(maxBytes);
    g_defaultKeep.store(std::max(keep, 0));
}

void CTraceLog::SetRotation(uint64_t maxBytes, int keep) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_maxBytes = maxBytes;
    m_keep = std::max(keep, 0);
    m_rotationSet = true;
}

void CTraceLog::Open(int level, const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file.is_open())
        m_file.close();
    m_file.clear();
    m_path = path;
    if (!m_rotationSet) {
        m_maxBytes = g_defaultMaxBytes.load();
        m_keep = g_defaultKeep.load();
    }
    m_file.open(path, std::ios::out | std::ios::app | std::ios::binary);
    m_fileSize = 0;
    if (m_file.is_open()) {
        m_file.seekp(0, std::ios::end);
        const std::streamoff end = m_file.tellp();
        m_fileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    m_textLevel.store(level, std::memory_order_relaxed);
}

void CTraceLog::RotateLocked() {
    m_file.close();
    m_file.clear();
    if (m_keep > 0) {
        // path.keep is dropped, path.k becomes path.k+1, path becomes path.1.
        std::remove((m_path + "." + std::to_string(m_keep)).c_str());
        for (int k = m_keep - 1; k >= 1; --k) {
            std::rename((m_path + "." + std::to_string(k)).c_str(),
                        (m_path + "." + std::to_string(k + 1)).c_str());
        }
        std::rename(m_path.c_str(), (m_path + ".1").c_str());
        m_file.open(m_path, std::ios::out | std::ios::app | std::ios::binary);
    } else {
        m_file.open(m_path, std::ios::out | std::ios::trunc | std::ios::binary);
    }
    m_fileSize = 0;
}

void CTraceLog::SetTiming(int level, const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_timingPath = path;
    m_timingLevel.store(level, std::memory_order_relaxed);
}

void CTraceLog::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_textLevel.store(0, std::memory_order_relaxed);
    if (m_file.is_open())
        m_file.close();
}

bool CTraceLog::IsFileOpen() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_file.is_open();
}

std::string CTraceLog::GetRecentText() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_recentChanged) {
        m_recentText.clear();
        for (int i = 0; i < kRecentLines; ++i) {
            m_recentText += m_recent[(m_recentNext + i) % kRecentLines];
        }
        m_recentChanged = false;
    }
    return m_recentText;
}

void CTraceLog::AddTimingEntry(int type, const char* text) {
    const int64_t counter = ReadCounter();
    const uint32_t thread = CurrentThreadId();
    std::lock_guard<std::mutex> guard(m_lock);
    TimingEntry& e = m_timing[m_timingNext];
    e.counter = counter;
    e.threadId = thread;
    e.type = type;
    const size_t length = std::min(std::strlen(text), sizeof e.text - 1);
    std::memcpy(e.text, text, length);
    e.text[length] = '\0';
    m_timingNext = (m_timingNext + 1) % kTimingEntries;
    if (m_timingCount == kTimingEntries) {
        m_timingOldest = m_timingNext;  // the oldest entry was overwritten
    } else {
        ++m_timingCount;
    }
}

void CTraceLog::WriteLine(int type, const char* text) {
    char stamp[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S : ", &local);

    std::string line;
    line.reserve(std::strlen(stamp) + std::strlen(text) + 20);
    line += stamp;
    line += LabelOf(type);
    line += text;
    line += "\r\n";

    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file.is_open()) {
        if (m_maxBytes > 0 && m_fileSize > 0 && m_fileSize + line.size() > m_maxBytes)
            RotateLocked();
        if (m_file.is_open()) {
            m_file.write(line.data(), static_cast<std::streamsize>(line.size()));
            m_file.flush();
            m_fileSize += line.size();
        }
    }
    m_recent[m_recentNext++] = std::move(line);
    if (m_recentNext >= kRecentLines)
        m_recentNext = 0;
    if (m_recentCount < kRecentLines)
        ++m_recentCount;
    m_recentChanged = true;
}

void CTraceLog::DumpTiming() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::ofstream out(m_timingPath, std::ios::out | std::ios::trunc | std::ios::binary);
    std::unordered_map<uint32_t, int> threadNumbers;
    for (; m_timingCount > 0; --m_timingCount) {
        const TimingEntry& e = m_timing[m_timingOldest];
        m_timingOldest = (m_timingOldest + 1) % kTimingEntries;
        int64_t base;
        {
            std::lock_guard<std::mutex> baseGuard(g_baseLock);
            if (!g_haveBase) {
                g_base = e.counter;
                g_haveBase = true;
            }
            base = g_base;
        }
        auto found = threadNumbers.try_emplace(e.threadId, static_cast<int>(threadNumbers.size()));
        const int64_t nanoseconds = TicksToNanoseconds(e.counter - base, m_frequency);
        char line[kTimingTextSize + 64];
        std::snprintf(line, sizeof line, "%d%s%s %" PRId64 "\r\n", found.first->second,
                      e.type == kTraceStarting ? " -> " : " <- ", e.text, nanoseconds);
        if (out.is_open())
            out << line;
    }
    m_timingNext = m_timingOldest = 0;
}

void TraceMessage(CTraceLog* log, int type, int verbosity, const char* format, ...) {
    if (log == nullptr)
        return;
    const bool timing =
        (type == kTraceStarting || type == kTraceReturning) && log->WantsTiming(verbosity);
    const bool text = log->WantsText(verbosity);
    if (!timing && !text)
        return;

    char message[CTraceLog::kLineTextMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (timing)
        log->AddTimingEntry(type, message);  // cut to 127 characters there
    if (text)
        log->WriteLine(type, message);
}
