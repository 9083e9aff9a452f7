// The statistics period tree: one node for the whole history, below it one
// per year, per month and per day. A day is computed from its records; the
// other periods are aggregated from their children. Nodes read what they need
// (records, units, thresholds, folders) through the host, the statistics
// context that owns the tree.
//
// Threading: the tree has no lock of its own; the statistics context calls it
// with the core lock held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "stats/StatsHost.h"
#include "stats/StatsTypes.h"

class CFullStats;

class CBaseStats {
  public:
    // Children by key (year, month 1..12 or day 1..31), in key order.
    using Children = std::map<int, std::unique_ptr<CBaseStats>>;

    virtual ~CBaseStats();
    CBaseStats(const CBaseStats&) = delete;
    CBaseStats& operator=(const CBaseStats&) = delete;

    // File stem relative to the output folder, e.g. "2009/03/2009_03_15".
    virtual std::string GetName() const = 0;
    // The statistics output folder (ends with "/").
    std::string GetFolder() const;
    std::string GetXmlPath() const;
    std::string GetTextPath() const;

    // Brings the path down to the day up to date from the host's records:
    // parents find or create the child and forward; the day computes itself.
    // Every node on the path becomes dirty.
    virtual void UpdateStatsTree(int year, int month, int day) = 0;
    // Rebuilds a dirty parent from its children (children first). A day has
    // nothing to do.
    virtual void UpdateDatabase() = 0;
    // Brings the published content of every dirty node up to date, children
    // first, and clears the dirty flags: the XML statistics file and the
    // graphs when the statistics files are on, the NOAA summary of a month
    // or a year when those are on.
    virtual void UpdateContent();
    // Removes, at every depth, the children whose key time is at or after t.
    virtual void Truncate(int32_t t);
    // The time that stands for the period (see each class).
    virtual int32_t GetKeyTime() const = 0;

    int Kind() const { return m_kind; }
    int32_t KeyTime() const { return GetKeyTime(); }
    NodeFigures& Figures() { return m_figures; }
    const NodeFigures& Figures() const { return m_figures; }
    // Writes text into the output folder + relative path, creating the missing
    // folders; false when the file cannot be created.
    bool WriteFile(const std::string& relativePath, const std::string& text) const;

    // The day's own figures; null for the other kinds.
    virtual const DayExtras* Extras() const { return nullptr; }

    bool IsDirty() const { return m_dirty; }
    void SetDirty() { m_dirty = true; }
    void ClearDirty() { m_dirty = false; }
    // Whether the host lets this node be published now (see
    // CStatsHost::PublishHorizon).
    bool ReadyToPublish() const;

    const Children& GetChildren() const { return m_children; }
    // The child under a key; null when there is none.
    CBaseStats* FindChild(int key) const;
    // Puts a child under a key, replacing any child there; returns it.
    CBaseStats* AdoptChild(int key, std::unique_ptr<CBaseStats> child);

    CBaseStats* Parent() const { return m_parent; }
    CStatsHost* Host() const { return m_host; }
    // strftime formats of the node's date-and-time and date texts.
    const char* DateTimeFormat() const { return m_dateTimeFormat; }
    const char* DateFormat() const { return m_dateFormat; }
    // Local bounds of the period (0 and 0 for the whole history).
    int32_t PeriodStart() const { return m_periodStart; }
    int32_t PeriodEnd() const { return m_periodEnd; }

  protected:
    CBaseStats(CStatsHost* host, CBaseStats* parent, int kind, const char* dateTimeFormat,
               const char* dateFormat);

    // Rebuilds this node's figures from its children.
    void Aggregate();
    // Writes this node's own files (not its children's) as the switches say.
    // A failure of the graphs is written to the trace log and ends only the
    // graphs; the other files are written all the same.
    void PublishContent();
    // The root of the tree this node belongs to.
    CFullStats* Root();

    CStatsHost* m_host;
    CBaseStats* m_parent;
    Children m_children;
    NodeFigures m_figures;
    int m_kind;
    bool m_dirty = true;
    const char* m_dateTimeFormat;
    const char* m_dateFormat;
    int32_t m_periodStart = 0;
    int32_t m_periodEnd = 0;
};

class CDayStats : public CBaseStats {
  public:
    CDayStats(CStatsHost* host, CBaseStats* parent, int year, int month, int day);

    std::string GetName() const override;
    // Computes the day from the host's records (which cover the day), and
    // completes the previous day's TX and night with them.
    void UpdateStatsTree(int year, int month, int day) override;
    void UpdateDatabase() override {}
    void UpdateContent() override;
    // Local midnight at the start of the day.
    int32_t GetKeyTime() const override;

    const DayExtras* Extras() const override { return &m_extras; }
    DayExtras& MutableExtras() { return m_extras; }
    // Back to the state before any record: day figures and extras.
    void Reset();

    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }

  private:
    // The steps of the day computation.
    void ScanValues(CDataView& records, int32_t sunrise, int32_t sunset, CDayStats* previous);
    void ScanSeriesExtremes(CDataView& records);
    void ComputeSunshine(CDataView& records, int32_t sunrise, int32_t sunset, bool noDaylight);
    void ComputeWindyDay();
    void ComputeDegreeDays(CDataView& records);
    void ComputeTnTx(CDataView& records, CDayStats* previous);
    // One outdoor temperature of the night after this day.
    void AddNightTemperature(float value, float tropical);

    int m_year;
    int m_month;
    int m_day;
    DayExtras m_extras;
};

class CMonthStats : public CBaseStats {
  public:
    CMonthStats(CStatsHost* host, CBaseStats* parent, int year, int month);

    std::string GetName() const override;
    void UpdateStatsTree(int year, int month, int day) override;
    // Aggregates the days; the t-max and t-min means are those of the days'
    // outdoor max and min.
    void UpdateDatabase() override;
    // 00:00 on the last day of the previous month (day 0 of the month).
    int32_t GetKeyTime() const override;

    int Year() const { return m_year; }
    int Month() const { return m_month; }

  private:
    int m_year;
    int m_month;
};

class CYearStats : public CBaseStats {
  public:
    CYearStats(CStatsHost* host, CBaseStats* parent, int year);

    std::string GetName() const override;
    void UpdateStatsTree(int year, int month, int day) override;
    void UpdateDatabase() override;
    // 00:00 on 31 December of the previous year (day 0 of January).
    int32_t GetKeyTime() const override;

    int Year() const { return m_year; }

  private:
    int m_year;
};

class CFullStats : public CBaseStats {
  public:
    explicit CFullStats(CStatsHost* host);

    std::string GetName() const override { return "Full"; }
    // Also notes the first record time (once) and the last record time of the
    // host's records.
    void UpdateStatsTree(int year, int month, int day) override;
    void UpdateDatabase() override;
    void UpdateContent() override;
    void Truncate(int32_t t) override;
    int32_t GetKeyTime() const override { return 0; }

    // Null when a level of the path is missing.
    CYearStats* FindYear(int year) const;
    CMonthStats* FindMonth(int year, int month) const;
    CDayStats* FindDay(int year, int month, int day) const;

    // The span of the records the tree was built from (0 before any).
    uint32_t FirstRecordTime() const { return m_firstRecordTime; }
    uint32_t LastRecordTime() const { return m_lastRecordTime; }
    void SetFirstRecordTime(uint32_t t) { m_firstRecordTime = t; }
    void SetLastRecordTime(uint32_t t) { m_lastRecordTime = t; }

  private:
    uint32_t m_firstRecordTime = 0;
    uint32_t m_lastRecordTime = 0;
};
