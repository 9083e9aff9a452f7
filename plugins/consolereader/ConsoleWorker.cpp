#include "ConsoleWorker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "TraceLog.h"

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

// The download lock: one downloader per archive folder, whatever process it
// runs in. Released by the kernel when the process ends.
class CFolderLock {
  public:
    explicit CFolderLock(const std::string& privateFolder) {
        std::error_code ignored;
        std::filesystem::create_directories(privateFolder, ignored);
        const std::string path = privateFolder + "/download.lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CFolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

}  // namespace

CConsoleWorker::CConsoleWorker(WorkerSettings settings, CTraceLog* log)
    : m_settings(std::move(settings)), m_log(log) {}

CConsoleWorker::~CConsoleWorker() {
    Stop();
}

void CConsoleWorker::Start() {
    if (m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    m_stopFlag = false;
    m_thread = std::thread([this] { Run(); });
}

void CConsoleWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        if (m_session != nullptr)
            m_session->Interrupt();
    }
    m_stopFlag = true;
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CConsoleWorker::Stopping() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

WorkerStatus CConsoleWorker::Status() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

WorkerStatus CConsoleWorker::WaitForDownloads(int downloads,
                                              std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_status.downloads >= downloads; });
    return m_status;
}

bool CConsoleWorker::Pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_changed.wait_for(lock, duration, [&] { return m_stop; });
}

void CConsoleWorker::SetError(const std::string& error) {
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = m_status.error != error;
        m_status.error = error;
        m_status.connected = false;
    }
    // A console that stays away is said once, not at every retry.
    if (changed)
        TraceMessage(m_log, kTraceWarning, 1, "Console %s: %s",
                     m_settings.session.address.text.c_str(), error.c_str());
    m_changed.notify_all();
}

void CConsoleWorker::Run() {
    std::optional<CArchiveFolder> folder;
    std::optional<CConsoleSession> session;
    std::optional<CFolderLock> folderLock;
    auto retry = m_settings.firstRetry;
    for (;;) {
        try {
            if (!session) {
                folder.emplace(m_settings.folder);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    break;
                session.emplace(m_settings.session, &*folder);
                m_session = &*session;
            }
            if (!folderLock || !folderLock->Held()) {
                folderLock.emplace(folder->PrivateFolder());
                if (!folderLock->Held())
                    throw std::runtime_error("another program is downloading into " +
                                             folder->Path());
                folder->RemoveLeftovers();
            }
            Cycle(*session);
            retry = m_settings.firstRetry;
            if (!Pause(m_downloadDue ? std::chrono::milliseconds(0) : m_settings.poll))
                break;
        } catch (const CLinkStopped&) {
            break;
        } catch (const std::exception& e) {
            if (Stopping())
                break;
            if (session)
                session->Disconnect();
            m_downloadDue = true;
            m_nextRecordSlot.reset();
            SetError(e.what());
            if (!Pause(retry))
                break;
            retry = std::min(retry * 2, m_settings.longestRetry);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_session = nullptr;
    m_status.connected = false;
}

void CConsoleWorker::Cycle(CConsoleSession& session) {
    const auto now = Clock::now();
    if (!session.IsConnected()) {
        session.Connect();
        m_downloadDue = true;
        m_nextClockCheck = now;
        const ConsoleInfo& info = session.Info();
        TraceMessage(m_log, kTraceInformation, 1,
                     "Console %s: connected (%s, firmware %s %s, %d-minute archive, %s clock)",
                     m_settings.session.address.text.c_str(),
                     info.stationType == 17 ? "Vantage Vue" : "Vantage Pro or Pro2",
                     info.firmwareDate.c_str(), info.firmwareVersion.c_str(), info.intervalMinutes,
                     info.followsDst ? "daylight-saving" : "standard-time");
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status.connected = true;
        m_status.error.clear();
        m_status.info = info;
    } else {
        session.Wake();
    }
    if (now >= m_nextClockCheck) {
        const int64_t difference = session.SyncClock();
        if (m_settings.session.clockToleranceSeconds >= 0 &&
            std::llabs(difference) > m_settings.session.clockToleranceSeconds) {
            TraceMessage(m_log, kTraceInformation, 1,
                         "Console %s: clock was %lld s off, set to the computer's",
                         m_settings.session.address.text.c_str(),
                         static_cast<long long>(difference));
        }
        m_nextClockCheck = now + m_settings.clockCheckEvery;
    }
    // The packet is read before any download: a record the console writes
    // after it moves the next-record slot away from the value kept, and the
    // next poll fetches it.
    const CurrentConditions current = session.ReadCurrent();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status.current = current;
        m_status.currentTime = std::time(nullptr);
        m_status.connected = true;
        m_status.error.clear();
    }
    m_changed.notify_all();
    if (current.nextRecord && m_nextRecordSlot && *m_nextRecordSlot != *current.nextRecord)
        m_downloadDue = true;
    if (m_downloadDue || now >= m_nextDownload) {
        session.Wake();
        const DownloadReport report = session.Download(&m_stopFlag);
        if (Stopping())
            throw CLinkStopped();
        m_downloadDue = false;
        m_nextRecordSlot = current.nextRecord;
        m_nextDownload = Clock::now() + std::chrono::minutes(session.Info().intervalMinutes);
        if (report.accepted > 0 || report.invalid > 0)
            TraceMessage(m_log, kTraceInformation, 1,
                         "Console %s: %d new record(s) written (%d pages, %d sent again, "
                         "%d already there, %d damaged skipped)",
                         m_settings.session.address.text.c_str(), report.accepted,
                         report.dump.pagesReceived, report.dump.pagesResent, report.duplicates,
                         report.invalid);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_status.downloads;
            m_status.recordsWritten += report.accepted;
            if (report.newest)
                m_status.newest = report.newest;
        }
        m_changed.notify_all();
    }
}

}  // namespace console
