// The HTTP(S) GET of the weather network uploads: one request, the first line
// of the answer. libcurl carries it; this is the one file of the uploads that
// knows it.
//
// Every request is bounded: a connect time-out, a total time-out, a limit on
// the answer read, and a stop flag that ends a request in progress within
// about a second. Certificates and host names are checked; an authority file
// may be trusted besides the system's. Redirects are not followed, so that a
// query holding a password goes to the configured server only.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

struct HttpGetLimits {
    int connectTimeoutSeconds = 10;
    int totalTimeoutSeconds = 30;
    // Bytes of the answer read at most; the reading stops at the first line
    // end anyway.
    size_t maxAnswerBytes = 16 * 1024;
};

struct HttpGetResult {
    // False when the request failed below HTTP (no connection, a refused
    // certificate, a time-out, a stop): `error` and `errorText` say why.
    bool answered = false;
    int error = 0;          // the transfer library's code
    std::string errorText;  // its description, never the address
    long status = 0;        // the HTTP status when answered
    // The first line of the answer's body without its line end (at most
    // maxAnswerBytes; `truncated` when the line went on beyond).
    std::string firstLine;
    bool truncated = false;
};

// A server address from a setting: "name", "name:port", "[v6]:port", with an
// optional "https://" or "http://" in front (HTTPS when none). Fills
// `origin` with "scheme://name[:port]"; false for an empty text or one with
// anything but a host name and a port (a path, "@", blanks...).
bool ParseServerAddress(const std::string& text, std::string* origin);

// One internet session: the requests of one round, which reuse a connection
// to the same server. Not shared between threads.
class CHttpSession {
  public:
    // `stop` (may be null) ends a request in progress when it becomes true.
    CHttpSession(const HttpGetLimits& limits, const std::atomic<bool>* stop);
    ~CHttpSession();
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    // GET `url` ("https://name:port/path?query", already encoded). `caFile`,
    // when not empty, is a PEM file of authorities trusted besides the
    // system's; `bearer`, when not empty, goes in an "Authorization: Bearer"
    // header.
    HttpGetResult Get(const std::string& url, const std::string& caFile,
                      const std::string& bearer = "");

  private:
    HttpGetLimits m_limits;
    const std::atomic<bool>* m_stop;
    void* m_handle = nullptr;
};
