#include "WdatFolder.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

#include "FileReplace.h"
#include "WlkFormat.h"

namespace wdat {

namespace {

// "YYYY-MM.wlk": the year and month of a monthly file's name.
bool MonthOfName(const std::string& name, int* year, int* month) {
    if (name.size() != 11 || name[4] != '-' || name.compare(7, 4, ".wlk") != 0)
        return false;
    for (int i : {0, 1, 2, 3, 5, 6}) {
        if (name[static_cast<size_t>(i)] < '0' || name[static_cast<size_t>(i)] > '9')
            return false;
    }
    *year = std::stoi(name.substr(0, 4));
    *month = std::stoi(name.substr(5, 2));
    return *month >= 1 && *month <= 12;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The times of day of the archive records of the newest day of a file that
// holds any; day 0 when the file holds none.
struct NewestDay {
    int day = 0;
    std::vector<int> timesOfDay;
};
NewestDay NewestDayOf(const std::vector<uint8_t>& bytes) {
    StoredMonth month;
    if (!LoadStoredMonth(bytes, &month))
        return {};
    for (int day = kMaxDay; day >= 1; --day) {
        if (!month[day] || month[day]->records.empty())
            continue;
        NewestDay newest{day, {}};
        for (const RecordBytes& record : month[day]->records)
            newest.timesOfDay.push_back(wlk::ReadInt16(record.data() + wlk::kTimeOfDay));
        return newest;
    }
    return {};
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int year, int month, int day) {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace

int64_t MinuteOfWallTime(int year, int month, int day, int hour, int minute) {
    return DaysFromCivil(year, month, day) * 1440 + hour * 60 + minute;
}

void WallTimeOfMinute(int64_t minute, int* year, int* month, int* day, int* hour, int* minute_) {
    const int64_t days = (minute >= 0 ? minute : minute - 1439) / 1440;
    const int64_t rest = minute - days * 1440;
    CivilFromDays(days, year, month, day);
    *hour = static_cast<int>(rest / 60);
    *minute_ = static_cast<int>(rest % 60);
}

Placement PlaceRecord(int64_t minute) {
    // The minute before the stamp lies inside the interval, so it names the day.
    Placement place;
    int hour = 0, minuteOfHour = 0;
    WallTimeOfMinute(minute - 1, &place.year, &place.month, &place.day, &hour, &minuteOfHour);
    place.timeOfDay = hour * 60 + minuteOfHour + 1;
    return place;
}

int64_t MinuteOfPlacement(int year, int month, int day, int timeOfDay) {
    return MinuteOfWallTime(year, month, day, 0, 0) + timeOfDay;
}

bool LoadStoredMonth(const std::vector<uint8_t>& bytes, StoredMonth* month) {
    for (auto& day : *month)
        day.reset();
    if (bytes.size() < wlk::kHeaderSize || std::memcmp(bytes.data(), wlk::kSignature, 5) != 0)
        return false;
    const int64_t held = static_cast<int64_t>((bytes.size() - wlk::kHeaderSize) / wlk::kRecordSize);
    auto record = [&](int64_t number) {
        return bytes.data() + wlk::kHeaderSize + static_cast<size_t>(number) * wlk::kRecordSize;
    };
    for (int day = 1; day < wlk::kDaysInIndex; ++day) {
        const wlk::DaySpan span = wlk::DayRecordSpan(bytes.data(), day, held);
        if (span.end - span.first < wlk::kSummaryRecords)
            continue;
        StoredDay& stored = (*month)[day].emplace();
        std::memcpy(stored.firstSummary.data(), record(span.first), wlk::kRecordSize);
        std::memcpy(stored.secondSummary.data(), record(span.first + 1), wlk::kRecordSize);
        for (int64_t n = span.first + wlk::kSummaryRecords; n < span.end; ++n) {
            if (record(n)[wlk::kRecordType] != wlk::kArchiveRecordType)
                break;
            RecordBytes& kept = stored.records.emplace_back();
            std::memcpy(kept.data(), record(n), wlk::kRecordSize);
        }
    }
    return true;
}

CArchiveFolder::CArchiveFolder(std::string folder, std::string privateFolder)
    : m_folder(std::move(folder)), m_privateFolder(std::move(privateFolder)) {
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error)
        throw std::runtime_error("cannot create the archive folder " + m_folder + ": " +
                                 error.message());
}

std::string CArchiveFolder::PrivateFolder() const {
    return m_folder + "/" + m_privateFolder;
}

std::string CArchiveFolder::MonthPath(int year, int month) const {
    return m_folder + "/" + MonthFileName(year, month);
}

void CArchiveFolder::RemoveLeftovers() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PrivateFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".wlk.") != std::string::npos)
            std::filesystem::remove(entry.path(), error);
    }
}

std::optional<int64_t> CArchiveFolder::NewestMinute() const {
    const std::vector<int64_t> minutes = NewestDayMinutes();
    if (minutes.empty())
        return std::nullopt;
    return minutes.back();
}

std::vector<int64_t> CArchiveFolder::NewestDayMinutes() const {
    std::map<int, std::string> months;  // year * 12 + month - 1 -> name
    if (DIR* dir = opendir(m_folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            int year = 0, month = 0;
            if (MonthOfName(entry->d_name, &year, &month))
                months[year * 12 + month - 1] = entry->d_name;
        }
        closedir(dir);
    }
    for (auto it = months.rbegin(); it != months.rend(); ++it) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(m_folder + "/" + it->second, &bytes))
            continue;
        const NewestDay newest = NewestDayOf(bytes);
        if (newest.day == 0)
            continue;
        std::vector<int64_t> minutes;
        for (int timeOfDay : newest.timesOfDay)
            minutes.push_back(
                MinuteOfPlacement(it->first / 12, it->first % 12 + 1, newest.day, timeOfDay));
        return minutes;
    }
    return {};
}

void CArchiveFolder::Append(const std::vector<DownloadedRecord>& records) {
    size_t next = 0;
    while (next < records.size()) {
        // The records of one month file.
        const Placement first = PlaceRecord(records[next].minute);
        const std::string path = MonthPath(first.year, first.month);
        StoredMonth month;
        std::vector<uint8_t> bytes;
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            if (!ReadFile(path, &bytes))
                throw std::runtime_error("cannot read the archive " + path);
            if (!LoadStoredMonth(bytes, &month))
                throw std::runtime_error("the archive " + path +
                                         " is not a monthly archive file: move it out of the "
                                         "folder, a new one will be written");
        }
        bool changed[kMaxDay + 1] = {};
        for (; next < records.size(); ++next) {
            const Placement place = PlaceRecord(records[next].minute);
            if (place.year != first.year || place.month != first.month)
                break;
            StoredDay& day = month[place.day] ? *month[place.day] : month[place.day].emplace();
            // Records come in order; one that does not follow the day's last
            // one is already there, unless the clock went back before it.
            if (!day.records.empty() && !records[next].afterClockBack &&
                wlk::ReadInt16(day.records.back().data() + wlk::kTimeOfDay) >= place.timeOfDay)
                continue;
            ArchiveRecord record = records[next].record;
            record.timeOfDay = static_cast<int16_t>(place.timeOfDay);
            day.records.push_back(EncodeArchiveRecord(record));
            changed[place.day] = true;
        }
        for (int day = 1; day <= kMaxDay; ++day) {
            if (!changed[day])
                continue;
            std::vector<ArchiveRecord> decoded;
            decoded.reserve(month[day]->records.size());
            for (const RecordBytes& record : month[day]->records)
                decoded.push_back(DecodeArchiveRecord(record.data()));
            std::tie(month[day]->firstSummary, month[day]->secondSummary) = DaySummaries(decoded);
        }
        ReplaceFile(path, PrivateFolder(), SerializeMonth(month), true);
    }
}

}  // namespace wdat
