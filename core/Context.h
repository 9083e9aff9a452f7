// The base of every context kind: a numbered unit of work that holds the
// station's description, its sources, the period to look at, units,
// thresholds and calibration, and its own record view. Driven by four
// operations; command codes a kind does not know are not errors: Control
// returns 0, Inquire false, GetResult leaves the value untouched.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "ContextCommands.h"
#include "Data.h"
#include "DataView.h"
#include "Period.h"

class CCore;
class CTraceLog;

class CContext {
  public:
    CContext(CCore* core, int id);
    // A clone of `source` (of any kind) that receives the id `id`: every
    // setting but the export probes, the period and the manual condition;
    // the records and the export text start empty.
    CContext(const CContext& source, int id);
    virtual ~CContext();
    CContext& operator=(const CContext&) = delete;

    virtual int Process(int command);
    virtual int Control(int command, int argument, void* value);
    virtual bool Inquire(int command, int argument, void* value);
    virtual int GetResult(int command, int argument, void* value);

    // Process in two steps: this call does what needs the core's locks
    // (records, statistics, every setting) and returns what does not, to be
    // run once they are released: drawing and encoding a graph. The work
    // touches nothing but the context's own state and the rasterizer, and
    // the caller marks the context busy while it runs. The default does the
    // whole of Process and returns nothing.
    using DeferredWork = std::function<void()>;
    virtual DeferredWork ProcessInSteps(int command);

    // A context is busy while work of its Process runs outside the core's
    // locks. MarkBusy is called with the core lock held, MarkIdle by
    // whichever thread ran the work. WaitIdle, with the core lock held,
    // returns once the context is idle; as work only starts under the core
    // lock, it then stays idle until the caller releases that lock.
    void MarkBusy();
    void MarkIdle();
    void WaitIdle();
    bool IsBusy();

    int GetId() const { return m_id; }
    // The id of the context this one was cloned from (0 when allocated).
    int GetSourceId() const { return m_sourceId; }

    // The record view, filled for the period when it is not loaded yet.
    // Throws code 18 for an inverted period, and what a plugin throws.
    CDataView& Records();

    // The period as it is set.
    uint32_t GetPeriodStart() const { return m_period.start; }
    uint32_t GetPeriodEnd() const { return m_period.end; }
    int GetPeriodType() const { return m_periodType; }
    uint32_t GetUnits() const { return m_units; }
    int GetVariationWindow() const { return m_variationWindow; }
    int GetStatsContextId() const { return m_statsContext; }

  protected:
    CTraceLog* GetTraceLog() const;
    // Settings the context kinds read.
    float GetLongitude() const { return m_longitude; }
    float GetLatitude() const { return m_latitude; }
    float GetAltitude() const { return m_altitude; }
    int GetTimeZone() const { return m_timeZone; }
    int GetSolarThreshold() const { return m_solarThreshold; }
    int GetSunshinePercent() const { return m_sunshinePercent; }
    int GetWindyThreshold() const { return m_windyThreshold; }
    void* GetUserData() const { return m_userData; }
    // The first and last record time of one slot or of all (selector
    // 0x3000); false and zeros when no slot answers.
    bool GetSourceRange(int selector, SourceRange* range);
    // Points the record view at [start, end]: the next Records() loads it.
    void SetRecordWindow(uint32_t start, uint32_t end);

    CCore* m_core;
    int m_id;
    int m_sourceId = 0;

  private:
    struct WeatherSetup {
        float thresholds[4] = {1026, 1013, 1000, 973};  // fair .. stormy, hPa
        std::string pictures[kWeatherCodes];
        std::string comments[kWeatherCodes];
        int forecastHorizon = 12;
    };

    // The text setting a command names (null for none); 263 by its selector.
    std::string* TextSetting(int command);
    void ControlPeriod(int subCommand, const void* value);
    void LoadRecords();
    int WeatherCondition();
    int Forecast();
    int RecordExport(int argument, void* value);
    // The day code of a weather or forecast code turned into its night code
    // when `t` lies outside the daylight of `day`.
    int NightCode(int code, uint32_t t, uint32_t day) const;

    WeatherSetup m_weather;
    std::string m_country;
    std::string m_station;
    std::string m_sources[3];
    float m_altitude = 0;
    float m_longitude = 0;
    float m_latitude = 0;
    int m_timeZone = 0;
    uint32_t m_units = 0;
    int m_variationWindow = 10800;
    ProbeCalibration m_calibration[kProbeCount];
    int m_humidexRestricted = 1;
    int m_windChillRestricted = 1;
    int m_solarThreshold = 100;
    int m_sunshinePercent = 75;
    void* m_userData = nullptr;
    std::string m_moonImageFolder;
    int m_manualCondition = kUnknownWeather;
    uint32_t m_manualConditionTime = 0;
    Period m_period{0, 0};
    int m_periodType = kPeriodCustom;
    int m_rangeFilter = 0;
    SolarEstimate m_solarEstimate;
    int m_windyThreshold = 25;
    int m_refreshRate = 0;
    std::string m_exportProbes;  // not cloned
    int m_statsContext = -1;

    std::mutex m_busyLock;
    std::condition_variable m_idle;
    bool m_busy = false;  // guarded by m_busyLock

    bool m_recordsLoaded = false;
    std::string m_exportText;
    uint32_t m_exportFormat = 0;
    CDataView m_view;
};
