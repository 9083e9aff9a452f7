// What a node of the statistics tree reads from the statistics context that
// owns it: the records of the day being computed, the station and the
// thresholds, and where its output goes.
#pragma once

#include <cstdint>
#include <string>

#include "astro/SunTimes.h"

class CDataView;
class CTraceLog;

class CStatsHost {
  public:
    virtual ~CStatsHost() = default;

    // The records loaded for the day window the context has set.
    virtual CDataView& DayRecords() = 0;
    // Unit flags of the records and statistics.
    virtual uint32_t Units() const = 0;
    // The station, for sunrise and sunset.
    virtual StationLocation Location() const = 0;
    virtual int SolarThreshold() const = 0;   // W/m²: a sunny record
    virtual int SunshinePercent() const = 0;  // % of the day length: a sunshine day
    virtual int WindyThreshold() const = 0;   // km/h: a windy day
    virtual float HeatBase() const = 0;       // °C
    virtual float CoolBase() const = 0;       // °C
    // The statistics output folder, ending with "/".
    virtual std::string OutputFolder() const = 0;
    virtual bool StatisticsFilesOn() const = 0;
    virtual bool NoaaFilesOn() const = 0;
    virtual CTraceLog* TraceLog() const = 0;
    // Called once for each dirty day whose content is brought up to date.
    virtual void DayWritten() = 0;
    // Nodes whose period ends after this time are not published yet: they
    // stay dirty for a later step of a stepped update, which computes them
    // again. The whole history waits for the last step. By default every
    // dirty node is published.
    virtual int64_t PublishHorizon() const { return INT64_MAX; }
};
