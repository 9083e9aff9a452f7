// The synthetic station run live: its monthly archives grow one record per
// archive interval, as a station's logger writes them, so that a reader of
// the folder sees new records arrive.
//
// Every change replaces the month's file whole: the new content is written to
// a file in a private folder beside the archives and renamed over the old
// file. A new record changes the file in three places (the day's record count
// in the header, the day's two summaries in front of its records, and the
// record itself at the end), so no single write takes the file from one
// complete state to the next; a reader that looks between two of them, or
// while one is half done, would see a day index that does not match the
// records. A rename is atomic: whoever opens the file gets either the old
// complete file or the new one, and a reader that still has the old file open
// reads it to its end undisturbed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SyntheticStation.h"

namespace nbsynth {

// The station clock keeps the computer's standard time all year (the time
// zone's offset without daylight saving), as a console set to standard time
// does. These convert between true times (seconds since 1970-01-01 UTC) and
// station minutes in the process's time zone.
// The station minute that `utcSeconds` falls in.
int64_t StationMinuteAt(int64_t utcSeconds);
// The true time at which the station minute `minute` begins.
int64_t TimeOfStationMinute(int64_t minute);

// One archive file written by the logger.
struct LoggedFile {
    std::string path;
    int64_t lastClose;  // station minute the file's newest record closes at
    size_t records;     // records in the file, daily summaries included
};

// Writes the monthly archives of the synthetic station from a first month on,
// a record at a time. The bytes of a file are those of the bulk writer for
// the records it holds: once a month is complete its file equals the file
// GenerateMonths writes, and a partial month holds the days up to the newest
// record, the newest day with the summaries of its records so far.
class ArchiveLogger {
  public:
    // Throws std::invalid_argument for bad options or a month outside
    // 1000-01..9999-12, std::runtime_error when the folder cannot be made.
    ArchiveLogger(const StationOptions& options, int startYear, int startMonth,
                  const std::string& folder);
    // Removes the private folder of unfinished files.
    ~ArchiveLogger();
    ArchiveLogger(const ArchiveLogger&) = delete;
    ArchiveLogger& operator=(const ArchiveLogger&) = delete;

    // Adds every record that closes at or before the station minute `until`
    // and replaces each file that gained records, in month order. Throws
    // std::runtime_error when a file cannot be written (the records stay
    // added and are written with the next change) or the months run past
    // 9999-12.
    std::vector<LoggedFile> LogUntil(int64_t until);
    // The station minute the next record closes at.
    int64_t NextClose() const { return m_records.NextClose(); }
    // The archive interval in minutes.
    int Interval() const { return m_options.intervalMinutes; }

  private:
    LoggedFile Write() const;

    StationOptions m_options;
    WeatherModel m_model;
    std::string m_folder;
    std::string m_partFolder;
    int m_year, m_month;
    MonthRecords m_records;
    MonthArchive m_archive;    // the records of the month so far
    bool m_unwritten = false;  // the archive holds records its file lacks
    int64_t m_lastClose = 0;   // close of the newest record
};

// What the live station reads the time from and waits with. Tests put in a
// clock of their own, so that nothing waits for real.
class LiveClock {
  public:
    virtual ~LiveClock() = default;
    // The true time now, seconds since 1970-01-01 UTC.
    virtual int64_t Now() = 0;
    // Returns true once Now() has reached `utcSeconds`, false as soon as the
    // station is asked to stop.
    virtual bool WaitUntil(int64_t utcSeconds) = 0;
};

// Runs the logger until the clock says stop: logs every record due by the
// clock's time, then waits for the next record's close, and again. Calls
// `logged` for every file written. Exceptions of the logger pass through.
void RunLive(ArchiveLogger& logger, LiveClock& clock,
             const std::function<void(const LoggedFile&)>& logged);

}  // namespace nbsynth
