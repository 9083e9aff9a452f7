#include "LiveStation.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "FileReplace.h"

namespace nbsynth {

namespace {

// The private folder, beside the archives, where a file's new content is
// written before it is renamed over the file. Readers of the archive folder
// skip folders, so they never meet a file that is still being written.
constexpr const char* kPartFolder = ".nimbulo-synth";

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// The time zone's standard offset from UTC (seconds east) at `utcSeconds`:
// the offset in force then, less the daylight-saving shift when it is in
// force. The shift is found as mktime finds it, by reading the same wall
// time as standard time, which is how the archive reader places a record of
// a standard-time station clock.
int64_t StandardOffset(int64_t utcSeconds) {
    const auto t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    if (local.tm_isdst <= 0) {
        return local.tm_gmtoff;
    }
    std::tm standard = local;
    standard.tm_isdst = 0;
    const std::time_t asStandard = std::mktime(&standard);
    return local.tm_gmtoff - (static_cast<int64_t>(asStandard) - utcSeconds);
}

void CheckMonth(int year, int month) {
    if (year < 1000 || year > 9999) {
        throw std::invalid_argument("year " + std::to_string(year) + " is not within 1000..9999");
    }
    if (month < 1 || month > 12) {
        throw std::invalid_argument("month " + std::to_string(month) + " is not within 1..12");
    }
}

// The records of the first month, once the month is known to be one the
// logger can write.
MonthRecords FirstMonth(const WeatherModel& model, int year, int month) {
    CheckMonth(year, month);
    return model.Records(year, month);
}

}  // namespace

int64_t StationMinuteAt(int64_t utcSeconds) {
    return FloorDiv(utcSeconds + StandardOffset(utcSeconds), 60);
}

int64_t TimeOfStationMinute(int64_t minute) {
    // The offset of the moment itself; found from a first guess, which can
    // only be wrong across a change of the zone's standard offset.
    const int64_t wall = minute * 60;
    const int64_t guess = wall - StandardOffset(wall);
    return wall - StandardOffset(guess);
}

ArchiveLogger::ArchiveLogger(const StationOptions& options, int startYear, int startMonth,
                             const std::string& folder)
    : m_options(options),
      m_model(options),
      m_folder(folder),
      m_partFolder((std::filesystem::path(folder) / kPartFolder).string()),
      m_year(startYear),
      m_month(startMonth),
      m_records(FirstMonth(m_model, startYear, startMonth)) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("cannot create folder " + folder + ": " + error.message());
    }
}

ArchiveLogger::~ArchiveLogger() {
    std::error_code ignored;
    std::filesystem::remove(m_partFolder, ignored);  // only when empty
}

std::vector<LoggedFile> ArchiveLogger::LogUntil(int64_t until) {
    std::vector<LoggedFile> written;
    for (;;) {
        if (m_records.Done()) {
            // The month is complete: write its last records, if not yet
            // written, and go on with the next month.
            if (m_unwritten) {
                written.push_back(Write());
                m_unwritten = false;
            }
            if (m_year == 9999 && m_month == 12) {
                throw std::runtime_error("the archives would run past 9999-12");
            }
            m_month = m_month % 12 + 1;
            m_year += m_month == 1 ? 1 : 0;
            m_records = m_model.Records(m_year, m_month);
            m_archive = MonthArchive();
        }
        if (m_records.NextClose() > until) {
            break;
        }
        m_lastClose = m_records.NextClose();
        const int day = m_records.Day();
        m_archive.AddRecord(day, m_records.Next());
        m_unwritten = true;
    }
    if (m_unwritten) {
        written.push_back(Write());
        m_unwritten = false;
    }
    return written;
}

LoggedFile ArchiveLogger::Write() const {
    LoggedFile file;
    file.path = (std::filesystem::path(m_folder) / MonthFileName(m_year, m_month)).string();
    file.lastClose = m_lastClose;
    file.records = m_archive.TotalRecords();
    ReplaceFile(file.path, m_partFolder, m_archive.Serialize());
    return file;
}

void RunLive(ArchiveLogger& logger, LiveClock& clock,
             const std::function<void(const LoggedFile&)>& logged) {
    for (;;) {
        for (const LoggedFile& file : logger.LogUntil(StationMinuteAt(clock.Now()))) {
            logged(file);
        }
        if (!clock.WaitUntil(TimeOfStationMinute(logger.NextClose()))) {
            return;
        }
    }
}

}  // namespace nbsynth
