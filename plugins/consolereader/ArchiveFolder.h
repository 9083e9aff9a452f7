// The folder of monthly archive files the console reader fills: where its
// newest record is, and appending downloaded records to the files.
//
// A file is never changed in place. Appending a record changes a file in
// three places (the day's count in the header, the day's summaries in front
// of its records, and the end), so the whole new content is written to a
// file in the hidden folder ".nimbulo-console" beside the archives, flushed
// to the disk and renamed over the old file. A reader, or a crash at any
// moment, sees the old complete file or the new one; a download that is
// killed loses at most the records not yet written, which the next download
// fetches again because it starts after the newest record the files hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WdatWriter.h"

namespace console {

// A record ready for the archive: the console minute its interval ends at
// and its fields (the time of day is set by the folder).
struct DownloadedRecord {
    int64_t minute = 0;
    wdat::ArchiveRecord record;
    // The clock went back before this record (the second pass through an
    // hour an autumn change repeats): it follows its day's later times.
    bool afterClockBack = false;
};

class CArchiveFolder {
  public:
    // Creates the folder when missing. Throws std::runtime_error when it
    // cannot.
    explicit CArchiveFolder(std::string folder);

    const std::string& Path() const { return m_folder; }
    // The hidden folder of part files and of the download lock.
    std::string PrivateFolder() const;

    // The console minute of the newest archive record of the monthly files
    // ("YYYY-MM.wlk"), from the newest file that holds one; nothing when no
    // file holds a record.
    std::optional<int64_t> NewestMinute() const;
    // The console minutes of the records of the newest day that holds any,
    // in file order (empty when no file holds a record).
    std::vector<int64_t> NewestDayMinutes() const;

    // Appends `records` (in the order the console wrote them, each newer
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
};

// The days of a monthly file's bytes, each as it is stored; false when the
// bytes are not an archive file (no "WDAT5" or shorter than a header). A
// day's records end at the first record that is not an archive record, as
// the archive reader reads them.
bool LoadStoredMonth(const std::vector<uint8_t>& bytes, wdat::StoredMonth* month);

}  // namespace console
