// The statistics context: the tree of day, month, year and whole-history
// statistics of the station, its database file, and the queries by which
// templates and graphs read single statistics or series of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Context.h"
#include "StatCodes.h"
#include "StatsCommands.h"
#include "StatsHost.h"
#include "StatsPublisher.h"

class CFullStats;
class CBaseStats;
namespace stats {
class CStatsGraphPool;
}

class CStatsContext : public CContext, public CStatsHost, public CStatsPublisher {
  public:
    CStatsContext(CCore* core, int id);
    CStatsContext(const CContext& source, int id);
    ~CStatsContext() override;

    int Process(int command) override;
    int Control(int command, int argument, void* value) override;
    bool Inquire(int command, int argument, void* value) override;
    int GetResult(int command, int argument, void* value) override;

    // A statistic of a period (-1 for an absent year, month or day): the
    // value, and as second result the value truncated, the count or the
    // time. The no-value marker and -1 when the period or the statistic is
    // not there.
    float GetStats(uint32_t code, int year, int month, int day, int32_t* second = nullptr);
    // Appends the points of a graph keyword's series for a graph window.
    // False (nothing appended) when the keyword does not parse or there is
    // no tree.
    bool GetStatsSeries(uint32_t windowStart, uint32_t windowEnd, const std::string& keyword,
                        std::vector<float>* x, std::vector<float>* y);

    bool HasTree() const { return m_root != nullptr; }
    bool IsDirty() const { return m_dirty; }
    int DaysScanned() const { return m_daysScanned; }
    CFullStats* Root() { return m_root.get(); }

    // What the nodes of the tree read.
    CDataView& DayRecords() override;
    uint32_t Units() const override { return GetUnits(); }
    StationLocation Location() const override;
    int SolarThreshold() const override;
    int SunshinePercent() const override;
    int WindyThreshold() const override;
    float HeatBase() const override { return m_heatBase; }
    float CoolBase() const override { return m_coolBase; }
    std::string OutputFolder() const override { return m_outputFolder; }
    bool StatisticsFilesOn() const override { return m_filesSwitch != 0; }
    bool NoaaFilesOn() const override { return m_noaaSwitch != 0; }
    CTraceLog* TraceLog() const override { return GetTraceLog(); }
    void DayWritten() override;
    int64_t PublishHorizon() const override { return m_publishHorizon; }

    // What the published files read. The station has no city setting: the
    // NOAA headers show the station name and the country as its state.
    StatsStationTexts StationTexts() const override;
    void FillText(std::string& text) override;
    // By clones of the linked graphic context, when it is still there, drawn
    // by a pool of workers that the update makes at its first graph and
    // waits for at its end.
    void RenderGraphs(const CBaseStats& node) override;

  private:
    // Computes every day from the one containing `from` to the one
    // containing `to`, then brings the tree up to date.
    void Update(uint32_t from, uint32_t to);
    bool ReadRange(SourceRange* range);
    void Load();
    void Save();
    void ReportProgress(float percent);
    // The end of the records one Process computes from `from` when the
    // records end at `last`: `last`, or one step on.
    uint32_t StepEnd(uint32_t from, uint32_t last);
    CBaseStats* FindNode(int year, int month, int day);

    std::string m_databaseFolder;
    std::string m_outputFolder;
    std::unique_ptr<CFullStats> m_root;
    int m_graphicContext = -1;
    std::unique_ptr<stats::CStatsGraphPool> m_graphPool;  // during an update
    int m_daysScanned = 0;
    int m_daysWritten = 0;
    bool m_dirty = false;
    int32_t m_recomputeTime = 0;
    float m_heatBase = 18.3f;
    float m_coolBase = 18.3f;
    int m_filesSwitch = 1;
    int m_noaaSwitch = 1;
    // Stepped updates (command 525): the step, whether records remain after
    // the last step, and the run's first and last record times and the
    // current step's span, for the progress of the whole run.
    int32_t m_step = 0;
    bool m_remaining = false;
    uint32_t m_stepResume = 0;  // where the next step of a run starts at the latest
    uint32_t m_stepOrigin = 0;
    uint32_t m_stepLast = 0;
    uint32_t m_updateFrom = 0;
    uint32_t m_updateTo = 0;
    float m_stepProgress = 0;  // the run's progress reported last
    // In a step that is not the last: the start of its last day, which the
    // next step computes again; nodes that end later are published then.
    int64_t m_publishHorizon = INT64_MAX;
};
