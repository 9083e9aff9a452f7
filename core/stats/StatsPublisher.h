// What the statistics files need from the context that owns the tree beyond
// the figures: the station's texts for the NOAA headers, the template engine
// for their unit lines, and the graphic context that renders the graphs.
// The statistics context implements it; a host without it (a test host)
// gets NOAA files with empty station texts and unfilled unit tokens, and no
// graphs.
#pragma once

#include <string>

class CBaseStats;

// The station as the NOAA headers name it.
struct StatsStationTexts {
    std::string name;
    std::string city;
    std::string state;
};

class CStatsPublisher {
  public:
    virtual ~CStatsPublisher() = default;

    virtual StatsStationTexts StationTexts() const = 0;
    // Replaces the template tokens ("$Unit[Temperature]") of a text.
    virtual void FillText(std::string& text) = 0;
    // Renders the node's graphs from the graph stylesheets of the output
    // folder. Does nothing without a linked graphic context; throws what the
    // graphic context throws, which ends the node's graphs.
    virtual void RenderGraphs(const CBaseStats& node) = 0;
};
