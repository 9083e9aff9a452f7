// The commands of the statistics context and the callback that follows a
// long update. The program and the core are built against these
// declarations.
#pragma once

// The callback a caller may give with Control 277 to follow a long update:
// it receives the percentage done.
using StatsProgressCallback = void (*)(float percent);

constexpr int kStatsUpdate = 513;           // Process: incremental update
constexpr int kStatsRebuild = 514;          // Process: rebuild from all records
constexpr int kStatsDatabaseFolder = 515;   // Control/Inquire: text
constexpr int kStatsLoad = 517;             // Process: read the database
constexpr int kStatsSave = 518;             // Process: write the database when changed
constexpr int kStatsSaveAndClose = 519;     // Process: save, then discard the tree
constexpr int kStatsRecompute = 520;        // Control: time; Process: recompute from it
constexpr int kStatsOutputFolder = 521;     // Control/Inquire: text
constexpr int kStatsFilesSwitch = 522;      // Control/Inquire: int
constexpr int kStatsNoaaSwitch = 523;       // Control/Inquire: int
constexpr int kStatsQuery = 524;            // GetResult: a statistic of a period
constexpr int kStatsGraphicContext = 1024;  // Control: id of the statistics graphs' context

// Control: seconds (int, 0 = no limit): each Process 513 or 514 then computes
// the records of at most that span after the statistics' last record (the
// first record for 514) and returns, so that a long first rebuild leaves the
// core to other callers between its steps. Inquire: int, 1 while records
// remain that a next Process 513 will compute.
constexpr int kStatsStep = 525;

// The period of a query in the command word of GetResult 524.
inline int StatsQueryCommand(int year, int month, int day) {
    return kStatsQuery | ((year > 0 ? year - 1970 : 0) << 24) | ((month > 0 ? month : 0) << 20) |
           ((day > 0 ? day : 0) << 12);
}
