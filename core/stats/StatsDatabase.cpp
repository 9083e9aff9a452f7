#include "stats/StatsDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CoreException.h"
#include "stats/StatsTrace.h"

namespace {

// The version: 1.9 as a 32-bit float.
constexpr uint8_t kVersion[4] = {0x33, 0x33, 0xF3, 0x3F};

enum RecordTag : int16_t {
    kTagFull = 528,
    kTagYear = 544,
    kTagMonth = 576,
    kTagDay = 768,
};

constexpr size_t kSummaryReserved = 12;
constexpr size_t kEntryReserved = 4;
// Sizes of the records without their children: the least a child can take.
constexpr size_t kParentHeaderSize = 6;
constexpr size_t kDayHeaderSize = 36;
constexpr size_t kLeastYearOrMonth = kParentHeaderSize + kStatsNodeBlockSize;
constexpr size_t kLeastDay = kDayHeaderSize + kStatsNodeBlockSize;

[[noreturn]] void Corrupt() {
    throw CCoreException(kErrorDatabaseCorrupt);
}

// ---------------------------------------------------------------- writing

class CByteWriter {
  public:
    void U16(uint16_t v) {
        m_bytes.push_back(char(v & 0xFF));
        m_bytes.push_back(char(v >> 8));
    }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(char((v >> shift) & 0xFF));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(uint32_t(bits & 0xFFFFFFFF));
        U32(uint32_t(bits >> 32));
    }
    void Zeros(size_t n) { m_bytes.append(n, '\0'); }
    void Bytes(const uint8_t* data, size_t n) {
        m_bytes.append(reinterpret_cast<const char*>(data), n);
    }
    std::string& Result() { return m_bytes; }

  private:
    std::string m_bytes;
};

void WriteBlock(CByteWriter& out, const NodeFigures& figures) {
    const PeriodSummary& s = figures.summary;
    out.F32(s.totalRainfall);
    out.F32(s.maxDailyRainfall);
    out.I32(s.maxDailyRainfallDay);
    out.I32(s.daysOfRainfall);
    out.I32(s.daysOfFreeze);
    out.I32(s.daysOf5Freeze);
    out.I32(s.daysOf10Freeze);
    out.I32(s.daysOf25Heat);
    out.I32(s.daysOf30Heat);
    out.I32(s.daysOf35Heat);
    out.I32(s.daysOfSunshine);
    out.I32(s.daysOfWind);
    out.I32(s.tropicalNights);
    out.F32(s.sunshineHours);
    out.F32(s.tn);
    out.I32(s.tnTime);
    out.F32(s.tMinMean);
    out.F32(s.tx);
    out.I32(s.txTime);
    out.F32(s.tMaxMean);
    out.I32(s.daysOf30HeatIndex);
    out.I32(s.daysOf35HeatIndex);
    out.F32(s.solarEnergy);
    out.Zeros(kSummaryReserved);
    for (uint32_t count : s.windDirections)
        out.U32(count);
    out.F32(s.heatingDegreeDays);
    out.F32(s.coolingDegreeDays);

    for (const ProbeStats& p : figures.probes) {
        out.I32(p.hasData);
        out.F32(p.min);
        out.F32(p.maxmin);
        out.I32(p.minTime);
        out.F32(p.max);
        out.F32(p.minmax);
        out.I32(p.maxTime);
        out.F32(p.maxPosVar);
        out.I32(p.maxPosVarTime);
        out.F32(p.maxNegVar);
        out.I32(p.maxNegVarTime);
        out.F32(p.maxPosRate);
        out.I32(p.maxPosRateTime);
        out.F32(p.maxNegRate);
        out.I32(p.maxNegRateTime);
        out.F32(p.mean);
        out.F32(p.sum);
        out.F32(p.sum2);
        out.U32(p.count);
        out.Zeros(kEntryReserved);
        out.F64(p.cumul);
    }
}

void WriteDay(CByteWriter& out, int key, const CDayStats& day) {
    const DayExtras& e = *day.Extras();
    out.I16(kTagDay);
    out.I16(int16_t(key));
    out.F32(e.tn);
    out.F32(e.tx);
    out.F32(e.tnTxMean);
    out.F32(e.minFrom18h);
    out.F32(e.minBefore18h);
    out.F32(e.maxBefore6h);
    out.F32(e.maxFrom6h);
    out.F32(e.nightMinimum);
    WriteBlock(out, day.Figures());
}

// A year or a month: its header, its block, then its children in key order.
void WriteParent(CByteWriter& out, int16_t tag, int key, const CBaseStats& node) {
    out.I16(tag);
    out.I16(int16_t(key));
    out.I16(int16_t(node.GetChildren().size()));
    WriteBlock(out, node.Figures());
    for (const auto& [childKey, child] : node.GetChildren()) {
        if (tag == kTagYear)
            WriteParent(out, kTagMonth, childKey, *child);
        else
            WriteDay(out, childKey, static_cast<const CDayStats&>(*child));
    }
}

// ---------------------------------------------------------------- reading

// Reads the image field by field; any read past the end is corruption.
class CByteReader {
  public:
    CByteReader(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    size_t Left() const { return m_left; }

    uint16_t U16() {
        const uint8_t* b = Take(2);
        return uint16_t(b[0] | (b[1] << 8));
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() {
        const uint8_t* b = Take(4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
               (uint32_t(b[3]) << 24);
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double F64() {
        const uint64_t low = U32();
        const uint64_t bits = low | (uint64_t(U32()) << 32);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    void Skip(size_t n) { Take(n); }

    // A count of children, each taking at least `least` bytes: one that the
    // rest of the file cannot hold is a lie.
    size_t Count(size_t least) {
        const int16_t n = I16();
        if (n < 0 || size_t(n) * least > m_left)
            Corrupt();
        return size_t(n);
    }

  private:
    const uint8_t* Take(size_t n) {
        if (n > m_left)
            Corrupt();
        const uint8_t* at = m_data;
        m_data += n;
        m_left -= n;
        return at;
    }

    const uint8_t* m_data;
    size_t m_left;
};

void ReadBlock(CByteReader& in, NodeFigures& figures) {
    PeriodSummary& s = figures.summary;
    s.totalRainfall = in.F32();
    s.maxDailyRainfall = in.F32();
    s.maxDailyRainfallDay = in.I32();
    s.daysOfRainfall = in.I32();
    s.daysOfFreeze = in.I32();
    s.daysOf5Freeze = in.I32();
    s.daysOf10Freeze = in.I32();
    s.daysOf25Heat = in.I32();
    s.daysOf30Heat = in.I32();
    s.daysOf35Heat = in.I32();
    s.daysOfSunshine = in.I32();
    s.daysOfWind = in.I32();
    s.tropicalNights = in.I32();
    s.sunshineHours = in.F32();
    s.tn = in.F32();
    s.tnTime = in.I32();
    s.tMinMean = in.F32();
    s.tx = in.F32();
    s.txTime = in.I32();
    s.tMaxMean = in.F32();
    s.daysOf30HeatIndex = in.I32();
    s.daysOf35HeatIndex = in.I32();
    s.solarEnergy = in.F32();
    in.Skip(kSummaryReserved);
    for (uint32_t& count : s.windDirections)
        count = in.U32();
    s.heatingDegreeDays = in.F32();
    s.coolingDegreeDays = in.F32();

    for (ProbeStats& p : figures.probes) {
        p.hasData = in.I32();
        p.min = in.F32();
        p.maxmin = in.F32();
        p.minTime = in.I32();
        p.max = in.F32();
        p.minmax = in.F32();
        p.maxTime = in.I32();
        p.maxPosVar = in.F32();
        p.maxPosVarTime = in.I32();
        p.maxNegVar = in.F32();
        p.maxNegVarTime = in.I32();
        p.maxPosRate = in.F32();
        p.maxPosRateTime = in.I32();
        p.maxNegRate = in.F32();
        p.maxNegRateTime = in.I32();
        p.mean = in.F32();
        p.sum = in.F32();
        p.sum2 = in.F32();
        p.count = in.U32();
        in.Skip(kEntryReserved);
        p.cumul = in.F64();
    }
}

void ExpectTag(CByteReader& in, int16_t tag) {
    if (in.I16() != tag)
        Corrupt();
}

// A child's key: within its range and not seen before under the parent.
int ChildKey(CByteReader& in, const CBaseStats& parent, int lowest, int highest) {
    const int key = in.I16();
    if (key < lowest || key > highest || parent.FindChild(key) != nullptr)
        Corrupt();
    return key;
}

void ReadDays(CByteReader& in, CMonthStats& month, size_t count, CStatsHost* host) {
    for (size_t i = 0; i < count; ++i) {
        ExpectTag(in, kTagDay);
        const int key = ChildKey(in, month, 1, 31);
        auto day = std::make_unique<CDayStats>(host, &month, month.Year(), month.Month(), key);
        DayExtras& e = day->MutableExtras();
        e.tn = in.F32();
        e.tx = in.F32();
        e.tnTxMean = in.F32();
        e.minFrom18h = in.F32();
        e.minBefore18h = in.F32();
        e.maxBefore6h = in.F32();
        e.maxFrom6h = in.F32();
        e.nightMinimum = in.F32();
        ReadBlock(in, day->Figures());
        day->ClearDirty();
        month.AdoptChild(key, std::move(day));
    }
}

void ReadMonths(CByteReader& in, CYearStats& year, size_t count, CStatsHost* host) {
    for (size_t i = 0; i < count; ++i) {
        ExpectTag(in, kTagMonth);
        const int key = ChildKey(in, year, 1, 12);
        auto month = std::make_unique<CMonthStats>(host, &year, year.Year(), key);
        const size_t days = in.Count(kLeastDay);
        ReadBlock(in, month->Figures());
        ReadDays(in, *month, days, host);
        month->ClearDirty();
        year.AdoptChild(key, std::move(month));
    }
}

void ReadYears(CByteReader& in, CFullStats& root, size_t count, CStatsHost* host) {
    for (size_t i = 0; i < count; ++i) {
        ExpectTag(in, kTagYear);
        const int key = ChildKey(in, root, 1, INT16_MAX);
        auto year = std::make_unique<CYearStats>(host, &root, key);
        const size_t months = in.Count(kLeastYearOrMonth);
        ReadBlock(in, year->Figures());
        ReadMonths(in, *year, months, host);
        year->ClearDirty();
        root.AdoptChild(key, std::move(year));
    }
}

}  // namespace

std::string EncodeStatsDatabase(const CFullStats& root) {
    stats::CTraceScope trace(root.Host() ? root.Host()->TraceLog() : nullptr,
                             "CFullStats::WriteStream");
    CByteWriter out;
    out.Bytes(kVersion, sizeof kVersion);
    out.I16(kTagFull);
    out.I16(int16_t(root.GetChildren().size()));
    out.U32(root.FirstRecordTime());
    out.U32(root.LastRecordTime());
    out.Zeros(8);  // two words kept for later use
    WriteBlock(out, root.Figures());
    for (const auto& [key, year] : root.GetChildren())
        WriteParent(out, kTagYear, key, *year);
    return std::move(out.Result());
}

std::unique_ptr<CFullStats> DecodeStatsDatabase(const uint8_t* data, size_t size,
                                                CStatsHost* host) {
    stats::CTraceScope trace(host ? host->TraceLog() : nullptr, "CFullStats::ReadStream");
    if (size < sizeof kVersion || std::memcmp(data, kVersion, sizeof kVersion) != 0)
        Corrupt();
    CByteReader in(data + sizeof kVersion, size - sizeof kVersion);
    ExpectTag(in, kTagFull);
    auto root = std::make_unique<CFullStats>(host);
    const size_t years = in.Count(kLeastYearOrMonth);
    root->SetFirstRecordTime(in.U32());
    root->SetLastRecordTime(in.U32());
    in.Skip(8);
    ReadBlock(in, root->Figures());
    ReadYears(in, *root, years, host);
    if (in.Left() != 0)
        Corrupt();
    root->ClearDirty();
    return root;
}

std::unique_ptr<CFullStats> ReadStatsDatabase(const std::string& path, CStatsHost* host) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Not there yet (a new station): the same code, as it is rebuilt the
        // same way, but not called damaged.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) && !ec)
            throw CCoreException(kErrorDatabaseCorrupt,
                                 "The statistics database " + path +
                                     " does not exist yet: a statistics update builds it.");
        Corrupt();
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        Corrupt();
    return DecodeStatsDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), host);
}

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

bool WriteStatsDatabase(const std::string& path, const CFullStats& root) {
    const std::string bytes = EncodeStatsDatabase(root);
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}
