// The folder of monthly archive files a station plugin fills (the console
// reader with downloaded records, the push receiver with the records it makes
// of the readings it receives): where its newest record is, and appending
// records to the files.
//
// A file is never changed in place. Appending a record changes a file in
// three places (the day's count in the header, the day's summaries in front
// of its records, and the end), so the whole new content is written to a
// file in a hidden folder beside the archives (".nimbulo-console" unless the
// plugin names another), flushed
// to the disk and renamed over the old file. A reader, or a crash at any
// moment, sees the old complete file or the new one; a writer that is
// killed loses at most the records not yet written.
//
// Times are minutes of the station's wall clock since 1970-01-01 00:00 (no
// time zone): a record is stamped with the minute its interval ends at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WdatWriter.h"

namespace wdat {

// A record ready for the archive: the minute its interval ends at and its
// fields (the time of day is set by the folder).
struct DownloadedRecord {
    int64_t minute = 0;
    ArchiveRecord record;
    // The clock went back before this record (the second pass through an
    // hour an autumn change repeats): it follows its day's later times.
    bool afterClockBack = false;
};

// Where the record stamped at minute `minute` (the end of its interval)
// goes: the record stamped 00:00 ends the day before, as its time of day
// 1440, in the previous month's file on the 1st.
struct Placement {
    int year = 0, month = 0, day = 0;
    int timeOfDay = 0;  // 1..1440
};
Placement PlaceRecord(int64_t minute);
// The minute a record of that day and time of day was stamped at.
int64_t MinuteOfPlacement(int year, int month, int day, int timeOfDay);
// Minutes since 1970-01-01 00:00 of a wall-clock time, and back.
int64_t MinuteOfWallTime(int year, int month, int day, int hour, int minute);
void WallTimeOfMinute(int64_t minute, int* year, int* month, int* day, int* hour, int* minute_);

class CArchiveFolder {
  public:
    // Creates the folder when missing. `privateFolder` is the name of the
    // hidden folder of part files. Throws std::runtime_error when it cannot.
    explicit CArchiveFolder(std::string folder, std::string privateFolder = ".nimbulo-console");

    const std::string& Path() const { return m_folder; }
    // The hidden folder of part files and of the download lock.
    std::string PrivateFolder() const;

    // The minute of the newest archive record of the monthly files
    // ("YYYY-MM.wlk"), from the newest file that holds one; nothing when no
    // file holds a record.
    std::optional<int64_t> NewestMinute() const;
    // The console minutes of the records of the newest day that holds any,
    // in file order (empty when no file holds a record).
    std::vector<int64_t> NewestDayMinutes() const;

    // Appends `records` (in the order the station wrote them, each newer
    // than every record of the files; minutes increase except after a clock
    // set back for daylight saving, which the record says) to their monthly
    // files: a day's summaries are
    // made again from all its records, days the records do not touch keep
    // their bytes. Throws std::runtime_error when a file cannot be read as an
    // archive or cannot be replaced; the files written before stay written.
    void Append(const std::vector<DownloadedRecord>& records);

    // Removes part files a killed writer left in the hidden folder. Only the
    // holder of the download lock may call it.
    void RemoveLeftovers() const;

  private:
    std::string MonthPath(int year, int month) const;

    std::string m_folder;
    std::string m_privateFolder;
};

// The days of a monthly file's bytes, each as it is stored; false when the
// bytes are not an archive file (no "WDAT5" or shorter than a header). A
// day's records end at the first record that is not an archive record, as
// the archive reader reads them.
bool LoadStoredMonth(const std::vector<uint8_t>& bytes, StoredMonth* month);

}  // namespace wdat
