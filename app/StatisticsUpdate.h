// The periodic statistics update: load the database (517), then bring the
// tree up to the newest record (513), or rebuild it from every record when
// the load failed (514), then save it (518). The desktop program runs it
// through its render job; the headless service calls it directly.
#pragma once

#include <string>

#include "CoreInterface.h"

class CTraceLog;

struct StatisticsUpdateResult {
    bool loaded = false;   // 517 succeeded
    bool rebuilt = false;  // 514 ran
    bool ok = false;       // the update and the save succeeded
    std::string error;     // the core's message when not ok
};

// Runs one update on the statistics context `statsId`. Progress of a long
// update or rebuild is written to `log` (Information lines, every tenth).
StatisticsUpdateResult RunStatisticsUpdate(CCoreInterface* core, int statsId, CTraceLog* log);
