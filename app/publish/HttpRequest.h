// What the HTTP server does with the bytes of one request, apart from any
// socket or core: reading up to the blank line, cleaning the text, splitting
// it into tokens and deciding what is asked for, and the exact bytes of the
// answers' headers. Everything here is plain code on strings, so that the
// fuzz target and the tests reach it directly.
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

// The longest request the server reads, terminator included.
constexpr size_t kHttpMaxRequest = 2049;

// Where a request reads its bytes from. Receive returns what recv returns:
// the count of bytes put into `buffer` (at most `size`), 0 when the peer
// closed, -1 on an error or a time-out.
class CHttpByteSource {
  public:
    virtual ~CHttpByteSource() = default;
    virtual long Receive(char* buffer, size_t size) = 0;
};

// Reads requests one after the other from one connection. The bytes are
// taken from the source in blocks, but consumed one at a time with the rules
// of a byte-per-read server: the terminator "\r\n\r\n" is tested from the
// fifth byte on, a request is at most kHttpMaxRequest bytes, and what
// follows a request (a pipelined one) stays for the next call.
class CHttpRequestReader {
  public:
    explicit CHttpRequestReader(CHttpByteSource& source) : m_source(source) {}

    // The raw text of the next request up to and including its terminator.
    // False on end of stream, an error, or kHttpMaxRequest bytes without the
    // terminator; `text` then holds what was read.
    bool ReadRequest(std::string* text);

  private:
    CHttpByteSource& m_source;
    char m_buffer[4096];
    size_t m_begin = 0;
    size_t m_end = 0;
};

// Removes every "\r\n", then replaces every "&amp;" by "&" (each in one pass
// from left to right, as a text replace does).
std::string CleanHttpRequest(const std::string& raw);

// One parameter or bare token of a request.
struct HttpToken {
    std::string key;
    std::string value;
};

// Splits the cleaned text at "?", "&" and " " into tokens; a token holding
// "=" is a key and a value, any other a key alone. Empty tokens are dropped.
std::vector<HttpToken> SplitHttpTokens(const std::string& cleaned);

// What the request's answer is computed from: the application's settings
// at the server's start, and the clock.
struct HttpDefaults {
    uint32_t now = 0;
    std::string sources[3];        // the three slots' source lists
    std::string stylesheet;        // full path of the default stylesheet
    std::string stylesheetFolder;  // ends with "/"
    std::string templateFolder;    // ends with "/"
};

// The request as understood.
struct HttpQuery {
    HttpKind kind = HttpKind::kGraphs;
    int format = kHttpJpg;
    uint32_t start = 0;
    uint32_t stop = 0;
    std::string sources[3];
    std::string stylesheet;    // full path
    std::string templatePath;  // full path; empty when none was given
    // The record columns (`probes`, beyond the original parameters): probe
    // identifiers separated by blanks, as the core reads them; empty: the
    // context's own (none on a fresh clone).
    std::string probes;
    std::string statisticsPath;  // kStatistics: the path below "/statistics/"
    bool rawXml = false;         // kStatistics: ?format=xml
};

// Decides the kind, applies the defaults and the parameters. False when the
// request is bad; `error` then holds the text of the 400 answer (empty when
// no path is known or a format is given to /lastrecord, as the server has
// always answered those).
bool ParseHttpRequest(const std::string& cleaned, const HttpDefaults& defaults, HttpQuery* query,
                      std::string* error);

// A name that may only name a file of one folder: not empty, at most 255
// bytes, without "/", "\\", "..", a NUL or another control character.
bool IsPlainFileName(const std::string& name);

// A relative path below a folder made of plain names (IsPlainFileName) joined
// by "/", at most four of them; empty is refused.
bool IsPlainRelativePath(const std::string& path);

// The header of a 200 answer, sent in one piece before the body.
std::string HttpOkHeader(const std::string& contentType, size_t bodyLength);

// The whole 400 answer with `error` as its body, and the four bytes after
// it that its Content-Length does not count.
std::string HttpBadRequest(const std::string& error);

// An answer of another status with the shape of the 400 one ("404 Not
// Found"), for the station page and the statistics files.
std::string HttpErrorResponse(const char* status, const std::string& error);

// The request text as a log line shows it: control bytes written as \xNN, so
// that a request cannot forge lines of the log.
std::string HttpLogText(const std::string& text);
