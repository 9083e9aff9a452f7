// The XML statistics file of a period node: a document that points at the
// XSL stylesheet of its kind at the root of the statistics folder, so that
// a browser shows it as a page.
#pragma once

#include <string>

class CBaseStats;

namespace stats {

// The whole document, lines ending with "\n". Values are in `units`; month
// and day names and date texts follow the calling thread's time locale.
std::string BuildStatsXml(const CBaseStats& node, uint32_t units);

// The elements every kind shares, each line starting with `indent` tabs.
std::string BuildStatsXmlContent(const CBaseStats& node, uint32_t units, int indent);

// Days in a month as the statistics files count them.
int StatsDaysInMonth(int year, int month);

}  // namespace stats
