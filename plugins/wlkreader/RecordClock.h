// Turns the times of day of a day's records into true times.
//
// A station clock either follows daylight saving time (it shows local wall
// time all year) or stays on standard time all year. On a standard-time
// clock every record has one true time: standard midnight plus its time of
// day.
//
// A wall clock is read with the offset from UTC that the computer's rules
// give for the day, except on a day when those rules change the offset.
// There the station's own clock decides: a console set to another region's
// rule changes an hour earlier or later than the computer, and its records
// show where. Records come in order, so a forward jump of more than the
// change between two records marks the station going to summer time, and a
// step back marks it going back; the records before that point are read with
// the offset of the day's start and the others with the offset of its end.
// Where the records show no such point, the computer's rules place the
// change. Consistent records thus never share a time and their times
// increase through the day.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class CRecordClock {
  public:
    // The day `day` (1..31) of `month` (1..12) of `year`.
    CRecordClock(int year, int month, int day, bool followsDaylightSaving);

    // False when the date does not exist (a day 30 in February).
    bool IsValidDay() const { return m_valid; }

    // The times of a day's records, in file order, from their times of day
    // (minutes after midnight, 0..1440); replaces the content of `times`.
    void TimesOf(std::span<const int> minutes, std::vector<uint32_t>& times) const;

  private:
    // The record index from which the records are read with the offset of
    // the day's end (0: all of them, n: none).
    size_t SwitchIndex(std::span<const int> minutes) const;

    bool m_valid = true;
    bool m_wallClock;
    // Standard-time clock: the true time of its midnight.
    int64_t m_midnight = 0;
    // Wall clock: the day's date at midnight read as UTC, the offsets from
    // UTC (seconds east) at the start and at the end of the day, and the
    // time of day, read with the first offset, at which the computer's rules
    // change it.
    int64_t m_date = 0;
    int64_t m_startOffset = 0, m_endOffset = 0;
    int m_changeMinute = 0;
    bool m_changeDay = false;
};
