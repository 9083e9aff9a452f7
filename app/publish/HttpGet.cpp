#include "HttpGet.h"

#include <curl/curl.h>
#include <strings.h>

#include <cctype>
#include <mutex>

namespace {

// What the body callback gathers: the first line, then it stops the
// transfer (the rest of the answer is of no use).
struct Reading {
    std::string body;
    size_t limit = 0;
    bool lineEnded = false;
    bool truncated = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* reading = static_cast<Reading*>(user);
    const size_t bytes = size * count;
    for (size_t i = 0; i < bytes; ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            reading->lineEnded = true;
            return 0;  // curl ends the transfer with a write error
        }
        if (reading->body.size() >= reading->limit) {
            reading->truncated = true;
            return 0;
        }
        reading->body.push_back(data[i]);
    }
    return bytes;
}

// Called about once a second, and more often while data moves.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::atomic<bool>*>(user);
    return stop != nullptr && stop->load() ? 1 : 0;
}

bool IsHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

}  // namespace

bool ParseServerAddress(const std::string& text, std::string* origin) {
    std::string scheme = "https";
    std::string rest = text;
    for (const char* prefix : {"https://", "http://"}) {
        const size_t n = std::char_traits<char>::length(prefix);
        if (rest.size() >= n && strncasecmp(rest.c_str(), prefix, n) == 0) {
            scheme.assign(prefix, n - 3);
            for (char& c : scheme)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            rest.erase(0, n);
            break;
        }
    }
    // An IPv6 literal in brackets, or a host name; then an optional port.
    size_t at = 0;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close == 1)
            return false;
        for (size_t i = 1; i < close; ++i)
            if (std::isxdigit(static_cast<unsigned char>(rest[i])) == 0 && rest[i] != ':' &&
                rest[i] != '.')
                return false;
        at = close + 1;
    } else {
        while (at < rest.size() && IsHostCharacter(rest[at]))
            ++at;
        if (at == 0)
            return false;
    }
    if (at < rest.size()) {
        if (rest[at] != ':' || at + 1 == rest.size() || rest.size() - at - 1 > 5)
            return false;
        long port = 0;
        for (size_t i = at + 1; i < rest.size(); ++i) {
            if (std::isdigit(static_cast<unsigned char>(rest[i])) == 0)
                return false;
            port = port * 10 + (rest[i] - '0');
        }
        if (port < 1 || port > 65535)
            return false;
    }
    *origin = scheme + "://" + rest;
    return true;
}

CHttpSession::CHttpSession(const HttpGetLimits& limits, const std::atomic<bool>* stop)
    : m_limits(limits), m_stop(stop) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_handle = curl_easy_init();
}

CHttpSession::~CHttpSession() {
    if (m_handle != nullptr)
        curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

HttpGetResult CHttpSession::Get(const std::string& url, const std::string& caFile,
                                const std::string& bearer) {
    HttpGetResult answer;
    CURL* curl = static_cast<CURL*>(m_handle);
    if (curl == nullptr) {
        answer.error = CURLE_FAILED_INIT;
        answer.errorText = curl_easy_strerror(CURLE_FAILED_INIT);
        return answer;
    }
    if (m_stop != nullptr && m_stop->load()) {
        answer.error = CURLE_ABORTED_BY_CALLBACK;
        answer.errorText = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
        return answer;
    }
    Reading reading;
    reading.limit = m_limits.maxAnswerBytes;
    curl_easy_reset(curl);  // keeps the connections and the session cache
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Nimbulo");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_limits.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m_limits.totalTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's authorities stay trusted: the library's default folder of
    // them is kept when a file is named.
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reading);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(m_stop));

    curl_slist* headers = nullptr;
    if (!bearer.empty()) {
        headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    const bool stoppedByUs =
        result == CURLE_WRITE_ERROR && (reading.lineEnded || reading.truncated);
    if (result != CURLE_OK && !stoppedByUs) {
        answer.error = result;
        answer.errorText = curl_easy_strerror(result);
        return answer;
    }
    answer.answered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.firstLine = std::move(reading.body);
    answer.truncated = reading.truncated;
    return answer;
}
