// What the HTTP server makes of the target of one request, apart from any
// socket or core: the path that decides what is asked for, the parameters of
// its query, the defaults, the names that may reach a folder and the bounds on
// the work one request may ask for. The HTTP library reads the request itself
// (request line, headers, body); parameters come from the target's query
// only, never from a header. Everything here is plain code on strings, so
// that the fuzz target and the tests reach it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a request asks for. The first four are the numbered kinds of the
// query paths; the station page and the statistics files come after them.
enum class HttpKind : int {
    kGraphs = 0,
    kRecords = 1,
    kStats = 2,
    kLastRecord = 3,
    kStationPage = 4,  // "/"
    kStatistics = 5,   // "/statistics/..."
};

// Output formats: graphs 0 jpg and 1 png; the other kinds 1 txt, 2 xml and
// 3 template.
constexpr int kHttpJpg = 0;
constexpr int kHttpPng = 1;
constexpr int kHttpTxt = 1;
constexpr int kHttpXml = 2;
constexpr int kHttpTemplate = 3;

// One parameter of a query: a key and its value, both percent-decoded; a
// parameter without "=" has an empty value.
struct HttpToken {
    std::string key;
    std::string value;
};

// Splits the query (what follows "?" in the target) into its parameters:
// every "&amp;" stands for "&", parameters are separated by "&", and keys
// and values are percent-decoded after the split (so "%26" stays inside a
// value). Empty parameters are dropped.
std::vector<HttpToken> SplitHttpQuery(const std::string& query);

// "%XX" sequences turned into their bytes and "+" into a blank; a "%" not
// followed by two hexadecimal digits stays as it is.
std::string PercentDecode(const std::string& text);

// What the answer of a request is computed from: the application's settings
// at the server's start, the clock, and the bounds on one request's work.
struct HttpDefaults {
    uint32_t now = 0;
    std::string sources[3];        // the three slots' source lists
    std::string stylesheet;        // full path of the default stylesheet
    std::string stylesheetFolder;  // ends with "/"
    std::string templateFolder;    // ends with "/"
    // The most cells (rows times columns, the time column included) one
    // records answer may hold, its rows counted as one a minute of the
    // period (the shortest archive interval of a station); 0: no bound.
    uint64_t maxRecordCells = 3000000;
    // The longest period of one graph, in seconds; 0: no bound.
    uint32_t maxGraphPeriod = 3700u * 86400u;
};

// The request as understood.
struct HttpQuery {
    HttpKind kind = HttpKind::kGraphs;
    int format = kHttpJpg;
    uint32_t start = 0;
    uint32_t stop = 0;
    std::string sources[3];
    std::string stylesheet;  // full path
    bool stylesheetFromRequest = false;
    std::string templatePath;  // full path; empty when none was given
    // The record columns (`probes`, beyond the original parameters): probe
    // identifiers separated by blanks, as the core reads them; empty: the
    // context's own (none on a fresh clone).
    std::string probes;
    int probeCount = 0;
    std::string statisticsPath;  // kStatistics: the path below "/statistics/"
    bool rawXml = false;         // kStatistics: ?format=xml
};

// Why a target is refused: the answer's status (400 a bad request, 404 no
// such page, 413 more work than one request may ask for) and its text.
struct HttpRefusal {
    int status = 400;
    std::string error;
};

// Decides the kind from the target's path (origin form "/graphs?..." or
// absolute form "http://host/graphs?..."), applies the defaults and the
// query's parameters, and checks the bounds. False when the request is
// refused; `refusal` then says how (an empty 400 text when a format is given
// to /lastrecord, as the server has always answered it).
bool ParseHttpTarget(const std::string& target, const HttpDefaults& defaults, HttpQuery* query,
                     HttpRefusal* refusal);

// A name that may only name a file of one folder: not empty, at most 255
// bytes, without "/", "\\", "..", a NUL or another control character.
bool IsPlainFileName(const std::string& name);

// A relative path below a folder made of plain names (IsPlainFileName) joined
// by "/", at most four of them; empty is refused.
bool IsPlainRelativePath(const std::string& path);

// `text` with "<", ">", "&" and '"' written as HTML entities.
std::string EscapeHtml(const std::string& text);

// The request text as a log line shows it: control bytes written as \xNN, so
// that a request cannot forge lines of the log.
std::string HttpLogText(const std::string& text);
