// The HTTP server's conversation with the core for one request: a clone of
// one of the application's base contexts, the sources, the period, the
// stylesheet or the template, Process, the result read length first, and
// the clone freed — on whatever thread the request runs.
#pragma once

#include <cstdint>
#include <string>

#include "CoreInterface.h"
#include "HttpRequest.h"

// The core and the application's base contexts the clones are made from.
struct HttpCoreContexts {
    CCoreInterface* core = nullptr;
    int plain = -1;    // 256
    int graphic = -1;  // 1024
    int string = -1;   // 1280
};

struct HttpAnswer {
    std::string contentType;
    std::string body;
    // For an answer made from files that do not change between requests: a
    // validator of their version and their last change (seconds since
    // 1970), so that a client can ask again with If-None-Match or
    // If-Modified-Since. Empty and 0 for a live answer.
    std::string etag;
    int64_t lastModified = 0;
};

// Why a request failed, beyond its error text.
struct HttpQueryFailure {
    std::string error;
    bool rasterizerLost = false;  // the graph Process lost its device (code 17)
    // The answer's status: 400, or 404 and 500 for the station's pages.
    int status = 400;
    // What the log says beyond the answer's text (paths the client is not
    // shown).
    std::string detail;
};

// Answers a graphs, records, stats or last-record query (and the station
// page, which is a template query with its own text). `templateText`, when
// not null, stands for the template file's contents. False on failure.
bool AnswerFromCore(const HttpCoreContexts& contexts, const HttpQuery& query, HttpAnswer* answer,
                    HttpQueryFailure* failure, const std::string* templateText = nullptr);

// Reads a whole text file of at most `limit` bytes. False when it cannot
// be read, is not a regular file or is larger.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* text);

// The content type of a filled template by its file's ending: HTML, XML,
// JSON, JavaScript, CSV, CSS, and plain text for anything else. No charset:
// the template's author chose the encoding and the page or XML declaration
// says which.
std::string TemplateContentType(const std::string& path);

// The canonical path of the regular file `path` when it resolves inside the
// folder its name stands in (a symbolic link that leads out is refused);
// empty otherwise.
std::string FileInsideItsFolder(const std::string& path);

// True when `path` names a regular file.
bool IsRegularFile(const std::string& path);
