// The graphs of a statistics period: every stylesheet "graph-<kind>-N.xml"
// (N = 1..99) found at the root of the statistics folder is rendered for the
// node's period by clones of the graphic context linked to the statistics
// context (a pool of workers), and saved beside the node's XML file as JPEG
// data.
#pragma once

#include <string>

class CBaseStats;

namespace stats {

class CStatsGraphPool;

constexpr int kMaxStatsGraphs = 99;

// "graph-day-3.xml" for a day node and N = 3.
std::string StatsGraphStylesheetName(int kind, int n);
// The image of graph N relative to the output folder, e.g.
// "2009/03/graph-month-3.jpg" or "2009/03/graph-day-3-15.png" (the day
// graphs are JPEG data too, whatever their name says).
std::string StatsGraphImageName(const CBaseStats& node, int n);

// Hands the node's graphs to the pool. Stylesheets that are missing or
// cannot be read are skipped; a failure while the graph's data are gathered
// (an exception) leaves the function and ends the node's graphs, a failure of
// the drawing or of the file is written to the trace log by the pool.
// Returns the number of graphs handed over.
int RenderStatsGraphs(CStatsGraphPool& pool, const CBaseStats& node, const std::string& folder);

}  // namespace stats
