#include "RecordClock.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <tuple>

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int kMinutesInDay = 1440;

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

uint32_t Clamp(int64_t t) {
    if (t < 0)
        return 0;
    if (t > 0xFFFFFFFFLL)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(t);
}

// The computer's offset from UTC at `t`, seconds east.
int64_t OffsetAt(int64_t t) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    return local.tm_gmtoff;
}

// The instant of local noon on the date whose midnight read as UTC is
// `date`. Clocks change at night, so noon always exists and is unambiguous.
int64_t NoonOf(int64_t date) {
    const int64_t noonUtc = date + 12 * kHour;
    return noonUtc - OffsetAt(noonUtc);
}

int64_t FloorMinutes(int64_t seconds) {
    return seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
}

}  // namespace

CRecordClock::CRecordClock(int year, int month, int day, bool followsDaylightSaving)
    : m_wallClock(followsDaylightSaving) {
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        m_valid = false;
        return;
    }
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    if (!m_wallClock) {
        date.tm_isdst = 0;  // midnight of standard time
        m_midnight = static_cast<int64_t>(std::mktime(&date));
        return;
    }
    m_date = static_cast<int64_t>(timegm(&date));
    // The offset in force from the previous day's noon to this day's: a
    // change at night falls in between.
    int64_t before = NoonOf(m_date - kDay), after = NoonOf(m_date);
    m_startOffset = OffsetAt(before);
    m_endOffset = OffsetAt(after);
    m_changeDay = m_startOffset != m_endOffset;
    if (!m_changeDay)
        return;
    // The first second of the new offset.
    while (after - before > 1) {
        const int64_t middle = before + (after - before) / 2;
        (OffsetAt(middle) == m_startOffset ? before : after) = middle;
    }
    m_changeMinute = static_cast<int>(FloorMinutes(after + m_startOffset - m_date));
}

void CRecordClock::TimesOf(std::span<const int> minutes, std::vector<uint32_t>& times) const {
    times.resize(minutes.size());
    if (!m_valid)
        return;
    if (!m_wallClock) {
        for (size_t i = 0; i < minutes.size(); ++i)
            times[i] = Clamp(m_midnight + 60 * static_cast<int64_t>(minutes[i]));
        return;
    }
    const size_t change = m_changeDay ? SwitchIndex(minutes) : minutes.size();
    for (size_t i = 0; i < minutes.size(); ++i) {
        const int64_t offset = i < change ? m_startOffset : m_endOffset;
        times[i] = Clamp(m_date + 60 * static_cast<int64_t>(minutes[i]) - offset);
    }
}

// Each place k (0..n) where the station may have changed is scored, and the
// best one wins:
// 1. fewest pairs of consecutive records whose times would not increase
//    (the station's own jump or step back is the one place that leaves
//    none on a consistent day);
// 2. fewest records read with another offset than the computer's rules
//    give them (a time of day in the hour the computer skips or repeats fits
//    either offset);
// 3. a jump or step back that the records show, before a place where they
//    show none;
// 4. among those, the one closest to the archive interval plus the change;
// 5. the later place: records in the repeated autumn hour that show no step
//    back are the first pass, the records the station writes before it goes
//    back.
size_t CRecordClock::SwitchIndex(std::span<const int> minutes) const {
    const size_t n = minutes.size();
    const int64_t change = m_endOffset - m_startOffset;  // > 0 in spring
    const int changeMinutes = static_cast<int>(change / 60);
    const int low = std::min(m_changeMinute, m_changeMinute + changeMinutes);
    const int high = std::max(m_changeMinute, m_changeMinute + changeMinutes);

    // Records the computer's rules read with the end offset, before each
    // place, and with the start offset, from each place on.
    std::vector<int> endBefore(n + 1, 0), startFrom(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
        endBefore[i + 1] = endBefore[i] + (minutes[i] >= high ? 1 : 0);
    for (size_t i = n; i-- > 0;)
        startFrom[i] = startFrom[i + 1] + (minutes[i] < low ? 1 : 0);

    // Steps that do not go forward, and the usual step: the archive interval.
    int steps = 0;
    std::array<int, kMinutesInDay + 1> gapCounts{};
    for (size_t i = 1; i < n; ++i) {
        const int gap = minutes[i] - minutes[i - 1];
        if (gap <= 0) {
            ++steps;
        } else if (gap <= kMinutesInDay) {
            ++gapCounts[static_cast<size_t>(gap)];
        }
    }
    const int interval = static_cast<int>(std::max_element(gapCounts.begin() + 1, gapCounts.end()) -
                                          gapCounts.begin());
    const int expectedGap = interval + changeMinutes;

    using Score = std::tuple<int, int, int, int, int64_t>;
    size_t best = n;
    Score bestScore{};
    for (size_t k = 0; k <= n; ++k) {
        int disorder = steps;
        bool shown = false;
        int distance = 0;
        if (k > 0 && k < n) {
            const int gap = minutes[k] - minutes[k - 1];
            const bool increases = 60 * static_cast<int64_t>(gap) > change;
            disorder += (increases ? 0 : 1) - (gap <= 0 ? 1 : 0);
            shown = increases && (change > 0 || gap <= 0);
            distance = std::abs(gap - expectedGap);
        }
        const Score score{disorder, endBefore[k] + startFrom[k], shown ? 0 : 1,
                          shown ? distance : 0, -static_cast<int64_t>(k)};
        if (k == 0 || score < bestScore) {
            best = k;
            bestScore = score;
        }
    }
    return best;
}
