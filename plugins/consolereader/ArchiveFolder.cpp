#include "ArchiveFolder.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

#include "ArchiveMapping.h"
#include "FileReplace.h"
#include "WlkFormat.h"

namespace console {

namespace {

constexpr const char* kPrivateFolder = ".nimbulo-console";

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
    wdat::StoredMonth month;
    if (!LoadStoredMonth(bytes, &month))
        return {};
    for (int day = wdat::kMaxDay; day >= 1; --day) {
        if (!month[day] || month[day]->records.empty())
            continue;
        NewestDay newest{day, {}};
        for (const wdat::RecordBytes& record : month[day]->records)
            newest.timesOfDay.push_back(wlk::ReadInt16(record.data() + wlk::kTimeOfDay));
        return newest;
    }
    return {};
}

}  // namespace

bool LoadStoredMonth(const std::vector<uint8_t>& bytes, wdat::StoredMonth* month) {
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
        wdat::StoredDay& stored = (*month)[day].emplace();
        std::memcpy(stored.firstSummary.data(), record(span.first), wlk::kRecordSize);
        std::memcpy(stored.secondSummary.data(), record(span.first + 1), wlk::kRecordSize);
        for (int64_t n = span.first + wlk::kSummaryRecords; n < span.end; ++n) {
            if (record(n)[wlk::kRecordType] != wlk::kArchiveRecordType)
                break;
            wdat::RecordBytes& kept = stored.records.emplace_back();
            std::memcpy(kept.data(), record(n), wlk::kRecordSize);
        }
    }
    return true;
}

CArchiveFolder::CArchiveFolder(std::string folder) : m_folder(std::move(folder)) {
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error)
        throw std::runtime_error("cannot create the archive folder " + m_folder + ": " +
                                 error.message());
}

std::string CArchiveFolder::PrivateFolder() const {
    return m_folder + "/" + kPrivateFolder;
}

std::string CArchiveFolder::MonthPath(int year, int month) const {
    return m_folder + "/" + wdat::MonthFileName(year, month);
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
        wdat::StoredMonth month;
        std::vector<uint8_t> bytes;
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            if (!ReadFile(path, &bytes))
                throw std::runtime_error("cannot read the archive " + path);
            if (!LoadStoredMonth(bytes, &month))
                throw std::runtime_error("the archive " + path +
                                         " is not a monthly archive file: move it out of the "
                                         "folder, the console reader will write a new one");
        }
        bool changed[wdat::kMaxDay + 1] = {};
        for (; next < records.size(); ++next) {
            const Placement place = PlaceRecord(records[next].minute);
            if (place.year != first.year || place.month != first.month)
                break;
            wdat::StoredDay& day =
                month[place.day] ? *month[place.day] : month[place.day].emplace();
            // Records come in order; one that does not follow the day's last
            // one is already there, unless the clock went back before it.
            if (!day.records.empty() && !records[next].afterClockBack &&
                wlk::ReadInt16(day.records.back().data() + wlk::kTimeOfDay) >= place.timeOfDay)
                continue;
            wdat::ArchiveRecord record = records[next].record;
            record.timeOfDay = static_cast<int16_t>(place.timeOfDay);
            day.records.push_back(wdat::EncodeArchiveRecord(record));
            changed[place.day] = true;
        }
        for (int day = 1; day <= wdat::kMaxDay; ++day) {
            if (!changed[day])
                continue;
            std::vector<wdat::ArchiveRecord> decoded;
            decoded.reserve(month[day]->records.size());
            for (const wdat::RecordBytes& record : month[day]->records)
                decoded.push_back(wdat::DecodeArchiveRecord(record.data()));
            std::tie(month[day]->firstSummary, month[day]->secondSummary) =
                wdat::DaySummaries(decoded);
        }
        ReplaceFile(path, PrivateFolder(), wdat::SerializeMonth(month), true);
    }
}

}  // namespace console
