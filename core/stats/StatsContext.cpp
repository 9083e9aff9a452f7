#include "StatsContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "Core.h"
#include "CoreException.h"
#include "OperationTrace.h"
#include "StatsDatabase.h"
#include "StatsGraphPool.h"
#include "StatsGraphs.h"
#include "StatsNode.h"
#include "TraceLog.h"
#include "ValuePointer.h"
#include "templates/TemplateFiller.h"

namespace {

constexpr const char* kDatabaseName = "Database.bin";

// Folder texts end with the separator.
std::string AsFolder(const char* text) {
    std::string folder = text != nullptr ? text : "";
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

uint32_t LocalMidnight(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    const std::time_t time = std::mktime(&t);
    return time < 0 ? 0 : static_cast<uint32_t>(time);
}

// The figure of a node a stat kind reads, and how it answers.
struct Figure {
    bool present = false;
    double value = 0;
    StatAnswer answer = StatAnswer::kValue;
};

Figure FigureOf(CBaseStats& node, uint32_t kind, int probe) {
    const StatKindInfo* info = FindStatKind(kind);
    Figure f;
    if (info == nullptr || info->answer == StatAnswer::kSeries ||
        info->answer == StatAnswer::kNone) {
        return f;
    }
    if (info->perProbe && !IsProbe(probe))
        return f;
    const NodeFigures& figures = node.Figures();
    const PeriodSummary& s = figures.summary;
    const ProbeStats& p = figures.probes[info->perProbe ? probe : 0];
    f.present = true;
    f.answer = info->answer;
    switch (kind) {
        case 0x00: f.value = p.mean; break;
        case 0x01: f.value = p.min; break;
        case 0x02: f.value = p.maxmin; break;
        case 0x03: f.value = p.minTime; break;
        case 0x04: f.value = p.max; break;
        case 0x05: f.value = p.minmax; break;
        case 0x06: f.value = p.maxTime; break;
        case 0x07: f.value = p.maxPosVar; break;
        case 0x08: f.value = p.maxPosVarTime; break;
        case 0x09: f.value = p.maxNegVar; break;
        case 0x0A: f.value = p.maxNegVarTime; break;
        case 0x0B: f.value = p.maxPosRate; break;
        case 0x0C: f.value = p.maxPosRateTime; break;
        case 0x0D: f.value = p.maxNegRate; break;
        case 0x0E: f.value = p.maxNegRateTime; break;
        case 0x0F: f.value = s.totalRainfall; break;
        case 0x10: f.value = s.daysOfRainfall; break;
        case 0x11: f.value = s.daysOfFreeze; break;
        case 0x12: f.value = s.daysOf30Heat; break;
        case 0x13: f.value = s.tn; break;
        case 0x14: f.value = s.tnTime; break;
        case 0x15: f.value = s.tx; break;
        case 0x16: f.value = s.txTime; break;
        case 0x17: f.value = s.daysOf30HeatIndex; break;
        case 0x18: f.value = s.daysOf35HeatIndex; break;
        case 0x19: f.value = s.daysOfSunshine; break;
        case 0x1A: f.value = s.sunshineHours; break;
        case 0x1B: f.value = s.tropicalNights; break;
        case 0x1C: f.value = s.solarEnergy; break;
        case kStatDayTn:
        case kStatDayTx: {
            const DayExtras* extras = node.Extras();
            if (extras == nullptr) {
                f.present = false;
            } else {
                f.value = kind == kStatDayTn ? extras->tn : extras->tx;
            }
            break;
        }
        case 0x20: f.value = s.maxDailyRainfall; break;
        case 0x21: f.value = s.maxDailyRainfallDay; break;
        case 0x22: f.value = s.heatingDegreeDays; break;
        case 0x23: f.value = s.coolingDegreeDays; break;
        case 0x24: f.value = s.daysOfWind; break;
        case 0x25: f.value = static_cast<float>(p.cumul); break;
        case 0x27: f.value = s.daysOf25Heat; break;
        case 0x28: f.value = s.daysOf35Heat; break;
        case 0x29: f.value = s.daysOf5Freeze; break;
        case 0x2A: f.value = s.daysOf10Freeze; break;
        default: f.present = false; break;
    }
    return f;
}

}  // namespace

CStatsContext::CStatsContext(CCore* core, int id) : CContext(core, id) {}

CStatsContext::CStatsContext(const CContext& source, int id) : CContext(source, id) {
    // A clone starts without folders and without a tree; it keeps the
    // statistics graphs' context of a statistics context.
    if (const auto* stats = dynamic_cast<const CStatsContext*>(&source)) {
        m_graphicContext = stats->m_graphicContext;
    }
}

CStatsContext::~CStatsContext() = default;

int CStatsContext::Control(int command, int argument, void* value) {
    const int code = CommandOf(command);
    switch (code) {
        case kStatsDatabaseFolder:
        case kStatsRecompute:
        case kStatsOutputFolder:
        case kStatsFilesSwitch:
        case kStatsNoaaSwitch:
        case kStatsStep:
        case kStatsGraphicContext: break;
        default: return CContext::Control(command, argument, value);
    }
    COperationTrace trace(GetTraceLog(), "CStatsContext::Control");
    switch (code) {
        case kStatsDatabaseFolder: {
            const std::string folder = AsFolder(static_cast<const char*>(value));
            if (folder != m_databaseFolder) {
                m_root.reset();  // the tree belongs to the other database
                m_databaseFolder = folder;
            }
            break;
        }
        case kStatsRecompute:
            if (value != nullptr)
                m_recomputeTime = ReadValue<int32_t>(value);
            break;
        case kStatsOutputFolder: m_outputFolder = AsFolder(static_cast<const char*>(value)); break;
        case kStatsFilesSwitch:
            if (value != nullptr)
                m_filesSwitch = ReadValue<int32_t>(value);
            break;
        case kStatsNoaaSwitch:
            if (value != nullptr)
                m_noaaSwitch = ReadValue<int32_t>(value);
            break;
        case kStatsStep:
            if (value != nullptr)
                m_step = std::max(ReadValue<int32_t>(value), 0);
            break;
        case kStatsGraphicContext: {
            const int32_t id = value != nullptr ? ReadValue<int32_t>(value) : -1;
            CContext* graphic = m_core->FindContextOrNull(id);
            m_graphicContext = graphic != nullptr ? id : -1;
            if (graphic != nullptr) {
                int32_t self = GetId();
                graphic->Control(kCmdStatsContext, 0, &self);
            }
            break;
        }
    }
    trace.Return();
    return 1;
}

bool CStatsContext::Inquire(int command, int argument, void* value) {
    const int code = CommandOf(command);
    if (code != kStatsDatabaseFolder && code != kStatsOutputFolder && code != kStatsFilesSwitch &&
        code != kStatsNoaaSwitch && code != kStatsStep) {
        return CContext::Inquire(command, argument, value);
    }
    COperationTrace trace(GetTraceLog(), "CStatsContext::Inquire");
    if (value != nullptr) {
        if (code == kStatsStep) {
            WriteValue(value, static_cast<int32_t>(m_remaining ? 1 : 0));
        } else if (code == kStatsFilesSwitch || code == kStatsNoaaSwitch) {
            WriteValue(value, static_cast<int32_t>(code == kStatsFilesSwitch ? m_filesSwitch
                                                                             : m_noaaSwitch));
        } else {
            const std::string& text =
                code == kStatsDatabaseFolder ? m_databaseFolder : m_outputFolder;
            if (IsSizeQuery(argument)) {
                WriteValue(value, static_cast<int32_t>(text.size()));
            } else {
                std::memcpy(value, text.data(), text.size());
            }
        }
    }
    trace.Return();
    return true;
}

int CStatsContext::Process(int command) {
    const int code = CommandOf(command);
    if (code != kStatsUpdate && code != kStatsRebuild && code != kStatsLoad && code != kStatsSave &&
        code != kStatsSaveAndClose && code != kStatsRecompute) {
        CContext::Process(command);
        return 0;
    }
    COperationTrace trace(GetTraceLog(), "CStatsContext::Process");
    SourceRange range{0, 0};
    switch (code) {
        case kStatsUpdate:
            if (m_root && ReadRange(&range) && m_root->LastRecordTime() < range.last) {
                // The day of the last record is computed again in full. A run
                // of steps goes on from where its last step ended, also when
                // that step found no record (a gap longer than a step), and
                // the days before the first record hold nothing to compute.
                uint32_t from = m_root->LastRecordTime();
                if (m_remaining)
                    from = std::max(from, m_stepResume);
                from = std::max(from, range.first);
                if (!m_remaining) {
                    m_stepOrigin = from;  // a new run of steps, for the progress
                    m_stepProgress = 0;
                }
                const uint32_t to = StepEnd(from, range.last);
                Update(from, to);
                m_remaining = to < range.last;
                m_stepResume = to;
                m_dirty = true;
            } else {
                m_remaining = false;
            }
            break;
        case kStatsRebuild:
            ReadRange(&range);
            m_root = std::make_unique<CFullStats>(this);
            m_remaining = false;
            if (range.last != 0) {
                m_stepOrigin = range.first;
                m_stepProgress = 0;
                const uint32_t to = StepEnd(range.first, range.last);
                Update(range.first, to);
                m_remaining = to < range.last;
                m_stepResume = to;
            }
            m_dirty = true;
            break;
        case kStatsLoad:
            if (!m_root)
                Load();
            break;
        case kStatsSave: Save(); break;
        case kStatsSaveAndClose:
            Save();
            m_root.reset();
            m_remaining = false;
            break;
        case kStatsRecompute:
            // Without a tree there is nothing to recompute: a rebuild makes one.
            if (m_root) {
                ReadRange(&range);
                m_root->Truncate(m_recomputeTime);
                const uint32_t from =
                    m_recomputeTime > 0 ? static_cast<uint32_t>(m_recomputeTime) : 0;
                m_remaining = false;
                m_stepOrigin = from;
                m_stepLast = range.last;
                m_stepProgress = 0;
                if (range.last >= from)
                    Update(from, range.last);
                m_dirty = true;
            }
            break;
    }
    trace.Return();
    return 1;
}

bool CStatsContext::ReadRange(SourceRange* range) {
    return GetSourceRange(kSourceAll, range);
}

void CStatsContext::Load() {
    m_remaining = false;
    m_root = ReadStatsDatabase(m_databaseFolder + kDatabaseName, this);  // throws code 4
    m_dirty = false;
}

void CStatsContext::Save() {
    if (!m_root || !m_dirty)
        return;
    // A file that cannot be written leaves the tree dirty: the next save tries again.
    if (WriteStatsDatabase(m_databaseFolder + kDatabaseName, *m_root))
        m_dirty = false;
}

uint32_t CStatsContext::StepEnd(uint32_t from, uint32_t last) {
    m_stepLast = last;
    if (m_step <= 0 || last - from <= static_cast<uint32_t>(m_step))
        return last;
    return from + static_cast<uint32_t>(m_step);
}

void CStatsContext::ReportProgress(float percent) {
    void* callback = GetUserData();
    if (callback == nullptr)
        return;
    // A step of a longer run reports its share of the whole run.
    if (m_step > 0 && m_stepLast > m_stepOrigin && m_updateTo > m_updateFrom) {
        const double whole = double(m_stepLast - m_stepOrigin);
        const double done =
            double(m_updateFrom - m_stepOrigin) + double(m_updateTo - m_updateFrom) * percent / 100;
        percent = static_cast<float>(std::clamp(done / whole * 100, 0.0, 100.0));
        // A step starts again from the day of the last record, which the
        // step before had already counted.
        percent = std::max(percent, m_stepProgress);
        m_stepProgress = percent;
    }
    reinterpret_cast<StatsProgressCallback>(callback)(percent);
}

void CStatsContext::DayWritten() {
    ++m_daysWritten;
    if (m_daysScanned > 0) {
        ReportProgress((static_cast<float>(m_daysWritten) / static_cast<float>(m_daysScanned) + 1) *
                       50);
    }
}

void CStatsContext::Update(uint32_t from, uint32_t to) {
    COperationTrace trace(GetTraceLog(), "CStatsContext::Update");
    // The graphs handed to the workers are all drawn and saved when the
    // update ends, whichever way it ends.
    struct GraphsDone {
        std::unique_ptr<stats::CStatsGraphPool>& pool;
        ~GraphsDone() { pool.reset(); }
    } graphsDone{m_graphPool};
    m_updateFrom = std::max(from, m_stepOrigin);
    m_updateTo = to;
    ReportProgress(0);
    m_daysScanned = 0;
    m_daysWritten = 0;
    const std::time_t start = from;
    std::tm date{};
    localtime_r(&start, &date);
    for (int day = date.tm_mday;; ++day) {
        std::tm t{};
        t.tm_year = date.tm_year;
        t.tm_mon = date.tm_mon;
        t.tm_mday = day;
        t.tm_isdst = -1;
        const std::time_t s = std::mktime(&t);  // normalises the date
        if (s < 0 || static_cast<uint64_t>(s) > to)
            break;
        const int year = t.tm_year + 1900, month = t.tm_mon + 1, dayOfMonth = t.tm_mday;
        const uint32_t dayStart = static_cast<uint32_t>(s);
        const uint32_t dayEnd = LocalMidnight(year, month, dayOfMonth + 1);
        SetRecordWindow(dayStart, dayEnd);
        if (Records().GetLastTime() != kNoTime)
            m_root->UpdateStatsTree(year, month, dayOfMonth);
        ++m_daysScanned;
        const float done = dayStart > from && to > from ? static_cast<float>(dayStart - from) /
                                                              static_cast<float>(to - from) * 100
                                                        : 0;
        ReportProgress(done * 0.5f);
    }
    m_daysWritten = 0;
    m_root->UpdateDatabase();
    m_publishHorizon = INT64_MAX;
    if (m_stepLast > to) {
        // Not the last step: what the next step computes again (the day of
        // `to`, its month, year and the whole history) is published then.
        const std::time_t end = to;
        std::tm last{};
        localtime_r(&end, &last);
        m_publishHorizon = LocalMidnight(last.tm_year + 1900, last.tm_mon + 1, last.tm_mday);
    }
    struct HorizonReset {
        int64_t& horizon;
        ~HorizonReset() { horizon = INT64_MAX; }
    } horizonReset{m_publishHorizon};
    m_root->UpdateContent();
    ReportProgress(100);
    trace.Return();
}

CDataView& CStatsContext::DayRecords() {
    return Records();
}

StationLocation CStatsContext::Location() const {
    return {GetLongitude(), GetLatitude(), static_cast<double>(GetTimeZone()), GetAltitude()};
}

int CStatsContext::SolarThreshold() const {
    return GetSolarThreshold();
}
int CStatsContext::SunshinePercent() const {
    return GetSunshinePercent();
}
int CStatsContext::WindyThreshold() const {
    return GetWindyThreshold();
}

StatsStationTexts CStatsContext::StationTexts() const {
    auto text = [this](int command) {
        // The base's text settings, read back as any caller would.
        auto* self = const_cast<CStatsContext*>(this);
        int32_t size = 0;
        self->CContext::Inquire(command, kSizeQuery, &size);
        std::string value(static_cast<size_t>(size > 0 ? size : 0), '\0');
        if (size > 0)
            self->CContext::Inquire(command, 0, value.data());
        return value;
    };
    StatsStationTexts texts;
    texts.name = text(kCmdStation);
    texts.state = text(kCmdCountry);
    return texts;
}

void CStatsContext::FillText(std::string& text) {
    FillTemplate(text, *this, this);
}

void CStatsContext::RenderGraphs(const CBaseStats& node) {
    if (m_graphicContext < 0 || m_core->FindContextOrNull(m_graphicContext) == nullptr)
        return;
    if (!m_graphPool)
        m_graphPool = std::make_unique<stats::CStatsGraphPool>(*m_core, m_graphicContext);
    stats::RenderStatsGraphs(*m_graphPool, node, m_outputFolder);
}

CBaseStats* CStatsContext::FindNode(int year, int month, int day) {
    if (!m_root)
        return nullptr;
    if (day > 0)
        return m_root->FindDay(year, month, day);
    if (month > 0)
        return m_root->FindMonth(year, month);
    if (year > 0)
        return m_root->FindYear(year);
    return m_root.get();
}

float CStatsContext::GetStats(uint32_t code, int year, int month, int day, int32_t* second) {
    COperationTrace trace(GetTraceLog(), "CStatsContext::GetStats");
    float value = kNoValue;
    int32_t secondValue = -1;
    CBaseStats* node = FindNode(year, month, day);
    if (node != nullptr) {
        const Figure f = FigureOf(*node, code >> 24, static_cast<int>(code & 0xFF));
        if (f.present) {
            value = static_cast<float>(f.value);
            if (value == kUnsetLow || value == kUnsetHigh) {
                value = kNoValue;
            } else if (f.answer == StatAnswer::kValue) {
                secondValue = std::isfinite(f.value) && std::fabs(f.value) < 2147483647.0
                                  ? static_cast<int32_t>(f.value)
                                  : -1;
            } else {
                secondValue = static_cast<int32_t>(f.value);
            }
        }
    }
    if (second != nullptr)
        *second = secondValue;
    trace.Return();
    return value;
}

int CStatsContext::GetResult(int command, int argument, void* value) {
    if (CommandOf(command) != kStatsQuery)
        return CContext::GetResult(command, argument, value);
    COperationTrace trace(GetTraceLog(), "CStatsContext::GetResult");
    const uint32_t word = static_cast<uint32_t>(command);
    const int yearOffset = static_cast<int>(word >> 24);
    const int month = static_cast<int>((word >> 20) & 0xF);
    const int day = static_cast<int>((word >> 12) & 0xFF);
    const uint32_t code = static_cast<uint32_t>(argument);
    int32_t second = -1;
    const float v = GetStats(code, yearOffset > 0 ? 1970 + yearOffset : -1, month > 0 ? month : -1,
                             day > 0 ? day : -1, &second);
    if (value != nullptr) {
        const StatKindInfo* info = FindStatKind(code >> 24);
        if (info != nullptr && info->answer == StatAnswer::kTime) {
            WriteValue(value, second);
        } else {
            WriteValue(value, v);
        }
    }
    trace.Return();
    return 1;
}

bool CStatsContext::GetStatsSeries(uint32_t windowStart, uint32_t windowEnd,
                                   const std::string& keyword, std::vector<float>* x,
                                   std::vector<float>* y) {
    const GraphStatKeyword parsed = ParseGraphStatKeyword(keyword, windowStart, windowEnd);
    if ((parsed.code >> 24) == 0xFF || !m_root)
        return false;
    const uint32_t kind = parsed.code >> 24;
    CBaseStats* node = m_root.get();
    if (parsed.month > 0) {
        node = m_root->FindMonth(parsed.year, parsed.month);
    } else if (!parsed.full) {
        node = m_root->FindYear(parsed.year);
    }
    if (kind == kStatWindDirectionDistribution) {
        if (node == nullptr)
            return true;
        const PeriodSummary& s = node->Figures().summary;
        for (int k = 0; k < kWindSectors; ++k) {
            x->push_back(static_cast<float>(k));
            y->push_back(static_cast<float>(s.windDirections[k]));
        }
        return true;
    }
    if (parsed.full) {
        for (const auto& [year, child] : m_root->GetChildren()) {
            x->push_back(static_cast<float>(year));
            y->push_back(GetStats(parsed.code, year, -1, -1));
        }
    } else if (parsed.month > 0) {
        const bool leap = parsed.year % 4 == 0;
        static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int days = parsed.month == 2 && leap ? 29 : kDays[(parsed.month - 1) % 12];
        for (int d = 1; d <= days; ++d) {
            x->push_back(static_cast<float>(d));
            y->push_back(GetStats(parsed.code, parsed.year, parsed.month, d));
        }
    } else {
        for (int m = 1; m <= 12; ++m) {
            x->push_back(static_cast<float>(m));
            y->push_back(GetStats(parsed.code, parsed.year, m, -1));
        }
    }
    return true;
}
