#include "ConsoleSession.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ArchiveMapping.h"

namespace console {

namespace {

// Configuration memory addresses read at connection.
constexpr int kEepromDstMode = 0x12;  // 0x12 automatic/manual, 0x13 manual DST on
constexpr int kEepromSetupBits = 0x2B;
constexpr int kEepromArchivePeriod = 0x2D;
// Records stamped further than this ahead of the computer's clock are not
// stored: one such record would hold back every later one until the console's
// clock caught up with it.
constexpr int64_t kFutureToleranceMinutes = 24 * 60;

int64_t SecondsOf(const ConsoleTime& t) {
    Stamp s{t.year, t.month, t.day, t.hour, t.minute};
    return MinuteOf(s) * 60 + t.second;
}

}  // namespace

bool IsRevAFirmware(const std::string& firmwareDate) {
    static const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, year = 0;
    if (std::sscanf(firmwareDate.c_str(), "%3s %d %d", month, &day, &year) != 3)
        return false;
    int m = 0;
    while (m < 12 && std::strcmp(kMonths[m], month) != 0)
        ++m;
    if (m == 12)
        return false;
    return year * 10000 + (m + 1) * 100 + day < 20020424;
}

ConsoleTime ConsoleTimeAt(std::time_t now, const ConsoleInfo& info) {
    std::tm local{};
    localtime_r(&now, &local);
    int64_t offset = local.tm_gmtoff;
    if (!info.followsDst && local.tm_isdst > 0) {
        // Standard time: the same wall time read without daylight saving
        // lies the shift later.
        std::tm standard = local;
        standard.tm_isdst = 0;
        offset -= static_cast<int64_t>(std::mktime(&standard)) - static_cast<int64_t>(now);
    }
    if (!info.followsDst && info.manualDstOn)
        offset += 3600;
    const std::time_t wall = now + static_cast<std::time_t>(offset);
    std::tm fields{};
    gmtime_r(&wall, &fields);
    ConsoleTime t;
    t.year = fields.tm_year + 1900;
    t.month = fields.tm_mon + 1;
    t.day = fields.tm_mday;
    t.hour = fields.tm_hour;
    t.minute = fields.tm_min;
    t.second = fields.tm_sec;
    return t;
}

namespace {

int64_t OffsetAt(int64_t t) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    return local.tm_gmtoff;
}

}  // namespace

std::vector<int64_t> InstantsOfConsoleMinute(int64_t minute, const ConsoleInfo& info) {
    const int64_t wall = minute * 60;
    if (!info.followsDst) {
        // Standard time all year (an hour more in manual mode with daylight
        // saving on): one instant.
        const std::time_t reading = static_cast<std::time_t>(wall);
        std::tm fields{};
        gmtime_r(&reading, &fields);
        fields.tm_isdst = 0;
        const int64_t t =
            static_cast<int64_t>(std::mktime(&fields)) - (info.manualDstOn ? 3600 : 0);
        return {t / 60};
    }
    // The offsets in force a day and a half around the reading hold every
    // offset that can apply to it.
    const int64_t before = OffsetAt(wall - 36 * 3600), after = OffsetAt(wall + 36 * 3600);
    std::vector<int64_t> instants;
    for (int64_t offset : {before, after}) {
        const int64_t t = wall - offset;
        if (OffsetAt(t) == offset && (instants.empty() || instants[0] != t / 60))
            instants.push_back(t / 60);
    }
    if (instants.empty()) {
        const int64_t now = OffsetAt(wall);
        if (OffsetAt(wall - now) == now)
            instants.push_back((wall - now) / 60);
        else
            instants.push_back((wall - before) / 60);
    }
    std::sort(instants.begin(), instants.end());
    return instants;
}

CConsoleSession::CConsoleSession(SessionSettings settings, CArchiveFolder* folder)
    : m_settings(std::move(settings)), m_folder(folder) {}

CConsoleSession::~CConsoleSession() = default;

CConsoleLink& CConsoleSession::Link() {
    if (!m_link)
        throw CLinkError("not connected to the console");
    return *m_link;
}

void CConsoleSession::Connect() {
    Disconnect();
    m_line = OpenTransport(m_settings.address, m_settings.connectTimeout);
    if (m_interrupted)
        m_line->Interrupt();
    m_link = std::make_unique<CConsoleLink>(*m_line);
    try {
        m_link->Wake();
        ConsoleInfo info;
        info.stationType = m_link->StationType();
        if (info.stationType != 16 && info.stationType != 17)
            throw CLinkError("the station on " + m_line->Describe() + " reports type " +
                             std::to_string(info.stationType) +
                             ", an older model the reader does not support (a Vantage Pro, "
                             "Pro2 or Vue reports 16 or 17)");
        info.firmwareDate = m_link->FirmwareDate();
        if (IsRevAFirmware(info.firmwareDate))
            throw CLinkError("the console's firmware (" + info.firmwareDate +
                             ") stores its archive in the older layout, which is not supported");
        info.firmwareVersion = m_link->FirmwareVersion();
        info.hasLoop2 =
            !info.firmwareVersion.empty() && std::atof(info.firmwareVersion.c_str()) >= 1.9;
        info.intervalMinutes = m_link->ReadEeprom(kEepromArchivePeriod, 1)[0];
        if (info.intervalMinutes < 1 || info.intervalMinutes > 120)
            throw CLinkError("the console reports an archive interval of " +
                             std::to_string(info.intervalMinutes) + " minutes");
        info.collector = CollectorOfSetupBits(m_link->ReadEeprom(kEepromSetupBits, 1)[0]);
        const std::vector<uint8_t> dst = m_link->ReadEeprom(kEepromDstMode, 2);
        info.followsDst = dst[0] == 0;
        info.manualDstOn = dst[0] != 0 && dst[1] != 0;
        m_info = info;
    } catch (...) {
        Disconnect();
        throw;
    }
}

void CConsoleSession::Disconnect() {
    m_link.reset();
    m_line.reset();
}

void CConsoleSession::Interrupt() {
    m_interrupted = true;
    if (m_line)
        m_line->Interrupt();
}

void CConsoleSession::Wake() {
    Link().Wake();
}

int64_t CConsoleSession::SyncClock() {
    const ConsoleTime console = Link().GetTime();
    const int64_t difference =
        SecondsOf(console) - SecondsOf(ConsoleTimeAt(std::time(nullptr), m_info));
    if (m_settings.clockToleranceSeconds >= 0 &&
        std::llabs(difference) > m_settings.clockToleranceSeconds) {
        // Set to the second that is about to begin: the block takes a moment.
        Link().SetTime(ConsoleTimeAt(std::time(nullptr) + 1, m_info));
    }
    return difference;
}

DownloadReport CConsoleSession::Download(const std::atomic<bool>* stop) {
    CConsoleLink& link = Link();
    if (m_folder == nullptr)
        throw std::logic_error("a session without a folder cannot download");
    DownloadReport report;
    const ConsoleTime consoleNow = ConsoleTimeAt(std::time(nullptr), m_info);
    const int64_t latest = MinuteOf({consoleNow.year, consoleNow.month, consoleNow.day,
                                     consoleNow.hour, consoleNow.minute}) +
                           kFutureToleranceMinutes;
    constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    // Each record the console sends stands for the first instant its stamp
    // can show after the previous record's (`streamInstant`): the console
    // writes in time order, so the second pass through a repeated autumn hour
    // follows the first. A record is kept when its instant follows the last
    // record kept (`lastInstant`, `lastMinute` its stamp); a stamp no later
    // instant fits (a power cut's repeated stamps, the oldest records again
    // at the end of a full memory) is already there.
    int64_t lastMinute = kNone, lastInstant = kNone, streamInstant = kNone;
    auto instantAfter = [&](int64_t minute, int64_t previous) -> std::optional<int64_t> {
        for (int64_t instant : InstantsOfConsoleMinute(minute, m_info)) {
            if (instant > previous)
                return instant;
        }
        return std::nullopt;
    };
    // Where the files end, and the stamp to ask the console for: the newest
    // record whose stamp the console's clock shows only once (it may hold a
    // repeated stamp twice and answer after either).
    auto resume = [&]() -> std::optional<Stamp> {
        const std::vector<int64_t> minutes = m_folder->NewestDayMinutes();
        lastMinute = lastInstant = streamInstant = kNone;
        for (int64_t minute : minutes) {
            if (const std::optional<int64_t> instant = instantAfter(minute, lastInstant))
                lastInstant = *instant;
            lastMinute = minute;
        }
        for (auto it = minutes.rbegin(); it != minutes.rend(); ++it) {
            const std::vector<int64_t> instants = InstantsOfConsoleMinute(*it, m_info);
            if (instants.size() == 1) {
                streamInstant = instants[0];
                return StampOfMinute(*it);
            }
        }
        return std::nullopt;
    };

    std::vector<DownloadedRecord> pending;
    auto lastCommit = std::chrono::steady_clock::now();
    auto commit = [&] {
        if (pending.empty())
            return;
        m_folder->Append(pending);
        pending.clear();
        lastCommit = std::chrono::steady_clock::now();
    };
    auto sink = [&](const std::vector<RecordBlock>& slots) {
        for (const RecordBlock& slot : slots) {
            const ConsoleRecord record = DecodeRecord(slot.data());
            const SlotKind kind = ClassifySlot(record);
            if (kind == SlotKind::kUnused)
                continue;
            if (kind == SlotKind::kInvalid) {
                ++report.invalid;
                continue;
            }
            const int64_t minute = MinuteOf(*DecodeStamp(record.date, record.time));
            if (minute > latest) {
                ++report.invalid;
                continue;
            }
            // The ring holds records in the order written: after a power cut
            // or a clock set back, stamps repeat or go back; the last page
            // of a wrapped memory ends with the oldest records.
            const std::optional<int64_t> instant = instantAfter(minute, streamInstant);
            if (instant)
                streamInstant = *instant;
            if (!instant || *instant <= lastInstant) {
                ++report.duplicates;
                continue;
            }
            const bool clockBack = lastMinute != kNone && minute <= lastMinute;
            lastMinute = minute;
            lastInstant = *instant;
            const Placement place = PlaceRecord(minute);
            pending.push_back(
                {minute,
                 ToArchiveRecord(record, m_info.intervalMinutes, m_info.collector, place.timeOfDay),
                 clockBack});
            ++report.accepted;
        }
        if (std::chrono::steady_clock::now() - lastCommit >= m_settings.commitEvery)
            commit();
        return stop == nullptr || !stop->load();
    };
    constexpr int kRestarts = 2;
    for (;;) {
        try {
            const DumpStats dump = link.DumpAfter(resume(), sink);
            report.dump.pagesAnnounced += dump.pagesAnnounced;
            report.dump.pagesReceived += dump.pagesReceived;
            report.dump.pagesResent += dump.pagesResent;
            report.dump.complete = dump.complete;
            break;
        } catch (const CPageLost&) {
            commit();
            if (report.restarts >= kRestarts)
                throw;
            ++report.restarts;
            link.Wake();
        } catch (const CLinkError&) {
            commit();
            throw;
        }
    }
    commit();
    if (lastMinute != kNone)
        report.newest = lastMinute;
    return report;
}

CurrentConditions CConsoleSession::ReadCurrent() {
    return Link().ReadCurrent(m_info.hasLoop2);
}

}  // namespace console
