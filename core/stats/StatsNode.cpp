// The period tree's structure: names, bounds, key times, the update path
// from the root to a day, aggregation of parents, content and truncation.
// The day's own computation is in DayStats.cpp.
#include "stats/StatsNode.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "CoreException.h"
#include "DataView.h"
#include "TraceLog.h"
#include "stats/StatsCalendar.h"
#include "stats/StatsFileWriter.h"
#include "stats/StatsNoaa.h"
#include "stats/StatsPublisher.h"
#include "stats/StatsTrace.h"
#include "stats/StatsXml.h"

using stats::LocalMidnight;

namespace {

// Converts atan2's radians to degrees in DirectionMean.
constexpr double kDegreesPerRadian = 57.29582;

// Zero-pads a month for the node names: 3 gives "03".
std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Vector mean of the wind direction from its cosine and sine sums, 0..360.
float DirectionMean(float cosines, float sines) {
    // atan2 returns -180 to 180 degrees, and negative results are shifted up. For example, sines
    // -1 and cosines 0 give -90, which is stored as 270.
    double degrees = std::atan2(double(sines), double(cosines)) * kDegreesPerRadian;
    if (degrees < 0)
        degrees += 360;
    return float(degrees);
}

}  // namespace

// ---------------------------------------------------------------- base

CBaseStats::CBaseStats(CStatsHost* host, CBaseStats* parent, int kind, const char* dateTimeFormat,
                       const char* dateFormat)
    : m_host(host),
      m_parent(parent),
      m_kind(kind),
      m_dateTimeFormat(dateTimeFormat),
      m_dateFormat(dateFormat) {}

CBaseStats::~CBaseStats() = default;

// Every path is built on the host's output folder. Without a host the folder is empty and the
// paths become bare names.
std::string CBaseStats::GetFolder() const {
    return m_host != nullptr ? m_host->OutputFolder() : std::string();
}

// For the month of March 2024 this is the folder followed by "2024/03/2024_03.xml".
std::string CBaseStats::GetXmlPath() const {
    return GetFolder() + GetName() + ".xml";
}

std::string CBaseStats::GetTextPath() const {
    return GetFolder() + GetName() + ".txt";
}

// Looks the key up without inserting it, so a missing key returns null and leaves the map
// unchanged.
CBaseStats* CBaseStats::FindChild(int key) const {
    const auto found = m_children.find(key);
    return found == m_children.end() ? nullptr : found->second.get();
}

// Reparents the child to this node and stores it under key; a child already stored at that key is
// destroyed by the assignment. The map keeps ownership, and the returned pointer stays valid while
// the node remains in the tree.
CBaseStats* CBaseStats::AdoptChild(int key, std::unique_ptr<CBaseStats> child) {
    child->m_parent = this;
    std::unique_ptr<CBaseStats>& slot = m_children[key];
    slot = std::move(child);
    return slot.get();
}

// Walks the parent links to the top. Returns null when the top node is not the whole-history node.
CFullStats* CBaseStats::Root() {
    CBaseStats* node = this;
    while (node->m_parent != nullptr)
        node = node->m_parent;
    return node->m_kind == kStatsFull ? static_cast<CFullStats*>(node) : nullptr;
}

// A clean node returns without visiting its children. This relies on every change marking the
// whole path from the root dirty, as each UpdateStatsTree does. Children publish before their
// parent. A node that is not yet ready stays dirty and is visited again on a later call.
void CBaseStats::UpdateContent() {
    if (!m_dirty)
        return;
    for (auto& entry : m_children)
        entry.second->UpdateContent();
    if (!ReadyToPublish())
        return;
    PublishContent();
    m_dirty = false;
}

bool CBaseStats::ReadyToPublish() const {
    // With the default horizon every node is ready. Otherwise the whole-history node never is, and
    // any other node only when its period has ended by the horizon: with a horizon of midnight on
    // 1 March, February publishes and March waits.
    const int64_t horizon = m_host->PublishHorizon();
    if (horizon == INT64_MAX)
        return true;
    return m_kind != kStatsFull && int64_t{m_periodEnd} <= horizon;
}

// relativePath is resolved below the output folder, and the write's result is passed back to the
// caller.
bool CBaseStats::WriteFile(const std::string& relativePath, const std::string& text) const {
    return stats::WriteStatsFile(GetFolder(), relativePath, text);
}

void CBaseStats::PublishContent() {
    // Without an output folder nothing is published: the files would land in
    // whatever the current folder happens to be.
    if (m_host == nullptr || m_host->OutputFolder().empty())
        return;
    // The context that owns the tree also names the station, fills templates
    // and renders graphs; a plain host only gets the files.
    auto* publisher = dynamic_cast<CStatsPublisher*>(m_host);
    const uint32_t units = m_host->Units();
    // The XML is written before the graphs, so a graph failure can never stop it.
    if (m_host->StatisticsFilesOn()) {
        WriteFile(GetName() + ".xml", stats::BuildStatsXml(*this, units));
        if (publisher != nullptr) {
            // Graph errors are traced as warnings and go no further. The NOAA file is therefore
            // still written, and the node is still marked clean afterwards.
            try {
                publisher->RenderGraphs(*this);
            } catch (const CCoreException& e) {
                TraceMessage(m_host->TraceLog(), kTraceWarning, 1,
                             "Statistics graphs of %s stopped: error %d %s", GetName().c_str(),
                             e.GetCode(), e.GetMessage().c_str());
            } catch (const std::exception& e) {
                TraceMessage(m_host->TraceLog(), kTraceWarning, 1,
                             "Statistics graphs of %s stopped: %s", GetName().c_str(), e.what());
            }
        }
    }
    // Only months and years have NOAA summaries. The station texts and the token filling come from
    // the publisher when the host is one; otherwise the texts stay at their defaults and the
    // tokens stay unfilled.
    if (m_host->NoaaFilesOn() && (m_kind == kStatsMonth || m_kind == kStatsYear)) {
        stats::NoaaSetup setup;
        setup.units = units;
        setup.heatBase = m_host->HeatBase();
        setup.coolBase = m_host->CoolBase();
        setup.location = m_host->Location();
        if (publisher != nullptr) {
            setup.station = publisher->StationTexts();
            setup.publisher = publisher;
        }
        const std::string text =
            m_kind == kStatsMonth
                ? stats::BuildMonthlyNoaa(static_cast<const CMonthStats&>(*this), setup)
                : stats::BuildAnnualNoaa(static_cast<const CYearStats&>(*this), setup);
        WriteFile(GetName() + "_NOAA.txt", text);
    }
}

// Works depth-first: each child is truncated first, then dropped along with everything it still
// holds when its key time is at or after t. erase returns the next iterator, which keeps the loop
// valid.
void CBaseStats::Truncate(int32_t t) {
    for (auto it = m_children.begin(); it != m_children.end();) {
        it->second->Truncate(t);
        if (it->second->GetKeyTime() >= t)
            it = m_children.erase(it);
        else
            ++it;
    }
}

// The children's figures are brought up to date first, so aggregation runs bottom-up from the
// days.
void CBaseStats::Aggregate() {
    for (auto& entry : m_children)
        entry.second->UpdateDatabase();

    // The figures are rebuilt from scratch on every call, so repeated calls give the same result.
    m_figures = NodeFigures{};
    PeriodSummary& sum = m_figures.summary;

    for (const auto& entry : m_children) {
        const PeriodSummary& child = entry.second->Figures().summary;
        // A day without any temperature holds the no-value marker.
        if (child.tn != kNoValue && child.tn < sum.tn) {
            sum.tn = child.tn;
            sum.tnTime = child.tnTime;
        }
        if (child.tx != kNoValue && child.tx > sum.tx) {
            sum.tx = child.tx;
            sum.txTime = child.txTime;
        }
        sum.tropicalNights += child.tropicalNights;
        sum.solarEnergy += child.solarEnergy;
        sum.daysOfSunshine += child.daysOfSunshine;
        sum.sunshineHours += child.sunshineHours;
        sum.daysOfWind += child.daysOfWind;
        for (int k = 0; k < kWindSectors; ++k)
            sum.windDirections[k] += child.windDirections[k];
        sum.heatingDegreeDays += child.heatingDegreeDays;
        sum.coolingDegreeDays += child.coolingDegreeDays;
    }

    double tMinSum = 0;
    double tMaxSum = 0;
    for (int p = 0; p < kProbeCount; ++p) {
        // The probe's capability flags decide which fields are folded in. A child without data for
        // this probe adds nothing.
        const uint32_t caps = GetProbeCapabilities(p);
        ProbeStats& out = m_figures.probes[p];
        for (const auto& entry : m_children) {
            const NodeFigures& figures = entry.second->Figures();
            const ProbeStats& in = figures.probes[p];
            const PeriodSummary& child = figures.summary;
            if (!in.hasData)
                continue;
            out.hasData = 1;
            if (caps & kCapMin) {
                if (in.min < out.min) {
                    out.min = in.min;
                    out.minTime = in.minTime;
                }
                if (in.maxmin > out.maxmin)
                    out.maxmin = in.maxmin;
                // tMinSum and tMaxSum collect the children's means only from children that have
                // outdoor data.
                if (p == kOutdoorTemperature)
                    tMinSum += child.tMinMean;
            }
            if (caps & kCapMax) {
                if (in.max > out.max) {
                    out.max = in.max;
                    out.maxTime = in.maxTime;
                }
                if (in.minmax < out.minmax)
                    out.minmax = in.minmax;
                if (p == kOutdoorTemperature)
                    tMaxSum += child.tMaxMean;
            }
            if (caps & kCapVariation) {
                if (in.maxPosVar > out.maxPosVar) {
                    out.maxPosVar = in.maxPosVar;
                    out.maxPosVarTime = in.maxPosVarTime;
                }
                if (in.maxNegVar < out.maxNegVar) {
                    out.maxNegVar = in.maxNegVar;
                    out.maxNegVarTime = in.maxNegVarTime;
                }
            }
            if (caps & kCapRate) {
                if (in.maxPosRate > out.maxPosRate) {
                    out.maxPosRate = in.maxPosRate;
                    out.maxPosRateTime = in.maxPosRateTime;
                }
                if (in.maxNegRate < out.maxNegRate) {
                    out.maxNegRate = in.maxNegRate;
                    out.maxNegRateTime = in.maxNegRateTime;
                }
            }
            if (caps & kCapMean) {
                // For wind direction, sum and sum2 carry the cosine and sine sums that are passed
                // to DirectionMean below, so they add up like any other sums.
                out.sum += in.sum;
                out.sum2 += in.sum2;
                out.count += in.count;
            }
            if (caps & kCapCumul)
                out.cumul += in.cumul;
            // The rainfall and day-count summaries are folded inside the probe loop, so a child
            // adds them only when it has data for that probe.
            if (p == kRelativeRainfall) {
                sum.totalRainfall += child.totalRainfall;
                sum.daysOfRainfall += child.daysOfRainfall;
                if (child.maxDailyRainfall > sum.maxDailyRainfall) {
                    sum.maxDailyRainfall = child.maxDailyRainfall;
                    sum.maxDailyRainfallDay = child.maxDailyRainfallDay;
                }
            }
            if (p == kOutdoorTemperature) {
                sum.daysOfFreeze += child.daysOfFreeze;
                sum.daysOf5Freeze += child.daysOf5Freeze;
                sum.daysOf10Freeze += child.daysOf10Freeze;
                sum.daysOf25Heat += child.daysOf25Heat;
                sum.daysOf30Heat += child.daysOf30Heat;
                sum.daysOf35Heat += child.daysOf35Heat;
            }
            if (p == kHeatIndex) {
                sum.daysOf30HeatIndex += child.daysOf30HeatIndex;
                sum.daysOf35HeatIndex += child.daysOf35HeatIndex;
            }
        }
        // The mean of all records of the period, not a mean of the
        // children's means.
        if (out.count != 0) {
            // Example: a day of 10 records with mean 10 and a day of 30 records with mean 20 give
            // (100 + 600) / 40 = 17.5, not 15.
            out.mean =
                p == kWindDirection ? DirectionMean(out.sum, out.sum2) : out.sum / float(out.count);
        }
    }

    // Both sums are divided by the number of children, each child counting as one.
    // CMonthStats::UpdateDatabase then replaces both values with means of the days' own extremes.
    if (!m_children.empty()) {
        sum.tMinMean = float(tMinSum / double(m_children.size()));
        sum.tMaxMean = float(tMaxSum / double(m_children.size()));
    }
}

// ---------------------------------------------------------------- month

CMonthStats::CMonthStats(CStatsHost* host, CBaseStats* parent, int year, int month)
    : CBaseStats(host, parent, kStatsMonth, "%a %d - %H:%M", "%a %d"),
      m_year(year),
      m_month(month) {
    // The period runs from midnight on the 1st to midnight on the 1st of the next month;
    // ReadyToPublish compares this end with the horizon.
    m_periodStart = LocalMidnight(year, month, 1);
    m_periodEnd = LocalMidnight(year, month + 1, 1);
}

// Example: 2024 and 3 give "2024/03/2024_03", a path below the output folder.
std::string CMonthStats::GetName() const {
    const std::string year = std::to_string(m_year);
    const std::string month = TwoDigits(m_month);
    return year + "/" + month + "/" + year + "_" + month;
}

int32_t CMonthStats::GetKeyTime() const {
    return LocalMidnight(m_year, m_month, 0);
}

// Creates the day node on first use and passes the call down. It then marks this month dirty, so
// that UpdateDatabase and UpdateContent reach it.
void CMonthStats::UpdateStatsTree(int year, int month, int day) {
    CBaseStats* child = FindChild(day);
    if (child == nullptr)
        child = AdoptChild(day, std::make_unique<CDayStats>(m_host, this, m_year, m_month, day));
    child->UpdateStatsTree(year, month, day);
    m_dirty = true;
}

// A clean month keeps its figures. Otherwise the figures are aggregated and the means of the
// extremes are recomputed.
void CMonthStats::UpdateDatabase() {
    if (!m_dirty)
        return;
    Aggregate();
    // One value per day: the mean of the days' outdoor extremes, over the
    // days that had an outdoor temperature.
    double maxSum = 0;
    double minSum = 0;
    int days = 0;
    // Example: days with a max of 10 and 14, plus one day without outdoor data, give a tMaxMean of
    // 12.
    for (const auto& entry : m_children) {
        const ProbeStats& outdoor = entry.second->Figures().probes[kOutdoorTemperature];
        if (!outdoor.hasData || outdoor.max == kUnsetHigh || outdoor.min == kUnsetLow)
            continue;
        maxSum += outdoor.max;
        minSum += outdoor.min;
        ++days;
    }
    if (days > 0) {
        m_figures.summary.tMaxMean = float(maxSum / days);
        m_figures.summary.tMinMean = float(minSum / days);
    }
}

// ---------------------------------------------------------------- year

CYearStats::CYearStats(CStatsHost* host, CBaseStats* parent, int year)
    : CBaseStats(host, parent, kStatsYear, "%d %b - %Hh%M", "%d %b"), m_year(year) {
    m_periodStart = LocalMidnight(year, 1, 1);
    m_periodEnd = LocalMidnight(year + 1, 1, 1);
}

// 2024 gives "2024/2024".
std::string CYearStats::GetName() const {
    const std::string year = std::to_string(m_year);
    return year + "/" + year;
}

int32_t CYearStats::GetKeyTime() const {
    return LocalMidnight(m_year, 1, 0);
}

void CYearStats::UpdateStatsTree(int year, int month, int day) {
    CBaseStats* child = FindChild(month);
    if (child == nullptr)
        child = AdoptChild(month, std::make_unique<CMonthStats>(m_host, this, m_year, month));
    child->UpdateStatsTree(year, month, day);
    m_dirty = true;
}

// Unlike a month, a year keeps the extreme means that Aggregate averages from its months.
void CYearStats::UpdateDatabase() {
    if (m_dirty)
        Aggregate();
}

// ---------------------------------------------------------------- whole history

CFullStats::CFullStats(CStatsHost* host)
    : CBaseStats(host, nullptr, kStatsFull, "%d %b %Y - %H:%M", "%d %b %Y") {}

// Besides routing the call down to the year, this records the span of data seen. The first record
// time is set only once, from the first day window with records; the last record time moves with
// every call whose window has records.
void CFullStats::UpdateStatsTree(int year, int month, int day) {
    stats::CTraceScope trace(m_host->TraceLog(), "CFullStats::UpdateStatsTree");
    CBaseStats* child = FindChild(year);
    if (child == nullptr)
        child = AdoptChild(year, std::make_unique<CYearStats>(m_host, this, year));
    child->UpdateStatsTree(year, month, day);
    m_dirty = true;

    CDataView& records = m_host->DayRecords();
    const uint32_t first = records.GetFirstTime();
    const uint32_t last = records.GetLastTime();
    if (m_firstRecordTime == 0 && first != kNoTime)
        m_firstRecordTime = first;
    if (last != kNoTime)
        m_lastRecordTime = last;
}

void CFullStats::UpdateDatabase() {
    stats::CTraceScope trace(m_host->TraceLog(), "CFullStats::UpdateDatabase");
    if (m_dirty)
        Aggregate();
}

// Wraps the base walk in a trace scope.
void CFullStats::UpdateContent() {
    stats::CTraceScope trace(m_host->TraceLog(), "CFullStats::UpdateContent");
    CBaseStats::UpdateContent();
}

// Wraps the base truncation in a trace scope.
void CFullStats::Truncate(int32_t t) {
    stats::CTraceScope trace(m_host->TraceLog(), "CFullStats::Truncate");
    CBaseStats::Truncate(t);
}

namespace {

// The node as its class when it is of that kind; null otherwise.
template <class Node>
Node* As(CBaseStats* node, int kind) {
    // The kind is checked before the static_cast, so a node of another class comes back as null
    // instead of being miscast.
    return node != nullptr && node->Kind() == kind ? static_cast<Node*>(node) : nullptr;
}

}  // namespace

CYearStats* CFullStats::FindYear(int year) const {
    return As<CYearStats>(FindChild(year), kStatsYear);
}

CMonthStats* CFullStats::FindMonth(int year, int month) const {
    CYearStats* node = FindYear(year);
    return node == nullptr ? nullptr : As<CMonthStats>(node->FindChild(month), kStatsMonth);
}

// Each level returns null when its node is absent or of another kind, so a missing year or month
// ends the lookup.
CDayStats* CFullStats::FindDay(int year, int month, int day) const {
    CMonthStats* node = FindMonth(year, month);
    return node == nullptr ? nullptr : As<CDayStats>(node->FindChild(day), kStatsDay);
}
