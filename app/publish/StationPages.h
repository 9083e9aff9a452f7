// The HTTP server's pages beyond its four query paths: the station page "/"
// (the template index.html of the templates folder, filled for today) and
// the files of the statistics folder under "/statistics/" (XML pages turned
// into HTML on the server, NOAA summaries and graphs as they are).
#pragma once

#include <cstdint>
#include <string>

#include "HttpCoreQuery.h"
#include "HttpRequest.h"

// The page's template, in the templates folder.
inline constexpr const char* kStationPageTemplate = "index.html";

// Fills index.html of `templateFolder` for the period from `midnight` to
// the query's stop time. Before the core fills it, the page's own markers
// are replaced by times in seconds since 1970, for links and images:
// {{now}}, {{today}} (local midnight), {{day}}, {{week}}, {{month}} and
// {{year}} (24 hours, 7, 31 and 365 days before now), and {{Y}} and {{M}},
// the local year and month of now ("2026", "03").
bool AnswerStationPage(const HttpCoreContexts& contexts, const HttpQuery& query,
                       const std::string& templateFolder, uint32_t midnight, HttpAnswer* answer,
                       HttpQueryFailure* failure);

// Replaces the page markers of `text` (see AnswerStationPage).
std::string ReplacePageMarkers(const std::string& text, uint32_t now, uint32_t midnight);

// Serves one file of `statisticsFolder`: the query's path below it, or the
// whole history's page (Full.xml) for the folder itself. XML pages are sent
// as HTML unless the query asked for format=xml; only the kinds of file the
// statistics folder holds are served.
bool AnswerStatisticsFile(const std::string& statisticsFolder, const HttpQuery& query,
                          HttpAnswer* answer, HttpQueryFailure* failure);

// The content type of a statistics file by its name's ending; empty for a
// kind of file that is not served.
std::string StatisticsContentType(const std::string& name);
