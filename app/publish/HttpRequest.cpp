#include "HttpRequest.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char kTerminator[] = "\r\n\r\n";
constexpr size_t kTerminatorLength = 4;
constexpr size_t kMaxNameLength = 255;
constexpr int kMaxPathParts = 4;

// Every occurrence of `from` replaced by `to`, scanning on after each
// replacement (the replaced text is not looked at again).
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (;;) {
        const size_t found = text.find(from, at);
        if (found == std::string::npos)
            break;
        out.append(text, at, found - at);
        out += to;
        at = found + from.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// Leading decimal digits as an unsigned 32-bit number; 0 when there are
// none; the largest value when there are too many.
uint32_t ReadUnsigned(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

bool HasKey(const std::vector<HttpToken>& tokens, const char* key) {
    for (const HttpToken& t : tokens)
        if (t.key == key)
            return true;
    return false;
}

// The target of the request line: from the first blank to the next blank
// or "?".
std::string RequestTarget(const std::string& cleaned) {
    const size_t begin = cleaned.find(' ');
    if (begin == std::string::npos)
        return "";
    const size_t end = cleaned.find_first_of(" ?", begin + 1);
    return cleaned.substr(begin + 1,
                          end == std::string::npos ? std::string::npos : end - begin - 1);
}

std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
    return out;
}

}  // namespace

bool CHttpRequestReader::ReadRequest(std::string* text) {
    text->clear();
    while (text->size() < kHttpMaxRequest) {
        if (m_begin == m_end) {
            const long got = m_source.Receive(m_buffer, sizeof m_buffer);
            if (got <= 0)
                return false;
            m_begin = 0;
            m_end = static_cast<size_t>(got);
        }
        text->push_back(m_buffer[m_begin++]);
        if (text->size() > kTerminatorLength &&
            text->compare(text->size() - kTerminatorLength, kTerminatorLength, kTerminator) == 0)
            return true;
    }
    return false;
}

std::string CleanHttpRequest(const std::string& raw) {
    return ReplaceAll(ReplaceAll(raw, "\r\n", ""), "&amp;", "&");
}

std::vector<HttpToken> SplitHttpTokens(const std::string& cleaned) {
    std::vector<HttpToken> tokens;
    size_t at = 0;
    while (at <= cleaned.size()) {
        size_t end = cleaned.find_first_of("?& ", at);
        if (end == std::string::npos)
            end = cleaned.size();
        if (end > at) {
            const std::string token = cleaned.substr(at, end - at);
            const size_t equals = token.find('=');
            if (equals == std::string::npos)
                tokens.push_back({token, ""});
            else
                tokens.push_back({token.substr(0, equals), token.substr(equals + 1)});
        }
        at = end + 1;
    }
    return tokens;
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength || name == "." ||
        name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool IsPlainRelativePath(const std::string& path) {
    if (path.empty())
        return false;
    int parts = 0;
    size_t at = 0;
    for (;;) {
        const size_t slash = path.find('/', at);
        const std::string part =
            path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!IsPlainFileName(part) || ++parts > kMaxPathParts)
            return false;
        if (slash == std::string::npos)
            return true;
        at = slash + 1;
    }
}

bool ParseHttpRequest(const std::string& cleaned, const HttpDefaults& defaults, HttpQuery* query,
                      std::string* error) {
    error->clear();
    const std::vector<HttpToken> tokens = SplitHttpTokens(cleaned);
    HttpQuery q;
    if (HasKey(tokens, "/graphs")) {
        q.kind = HttpKind::kGraphs;
        q.format = kHttpJpg;
    } else if (HasKey(tokens, "/records")) {
        q.kind = HttpKind::kRecords;
        q.format = kHttpTxt;
    } else if (HasKey(tokens, "/stats")) {
        q.kind = HttpKind::kStats;
        q.format = kHttpTxt;
    } else if (HasKey(tokens, "/lastrecord")) {
        q.kind = HttpKind::kLastRecord;
        q.format = kHttpTemplate;
    } else {
        // Beyond the four query paths: the station page and the statistics
        // folder, chosen by the request line's own target.
        const std::string target = RequestTarget(cleaned);
        static const std::string kStatisticsRoot = "/statistics/";
        if (target == "/") {
            q.kind = HttpKind::kStationPage;
            q.format = kHttpTemplate;
        } else if (target.compare(0, kStatisticsRoot.size(), kStatisticsRoot) == 0) {
            q.kind = HttpKind::kStatistics;
            q.statisticsPath = target.substr(kStatisticsRoot.size());
            if (!q.statisticsPath.empty() && !IsPlainRelativePath(q.statisticsPath)) {
                *error = "Invalid statistics file name";
                return false;
            }
        } else {
            return false;
        }
    }

    q.stop = defaults.now;
    q.start = defaults.now > 86400 ? defaults.now - 86400 : 0;
    for (int s = 0; s < 3; ++s)
        q.sources[s] = defaults.sources[s];
    q.stylesheet = defaults.stylesheet;

    for (const HttpToken& t : tokens) {
        if (t.key == "format") {
            switch (q.kind) {
                case HttpKind::kGraphs:
                    if (t.value == "jpg")
                        q.format = kHttpJpg;
                    else if (t.value == "png")
                        q.format = kHttpPng;
                    break;
                case HttpKind::kRecords:
                case HttpKind::kStats:
                    if (t.value == "txt")
                        q.format = kHttpTxt;
                    else if (t.value == "xml")
                        q.format = kHttpXml;
                    else if (t.value == "template")
                        q.format = kHttpTemplate;
                    break;
                case HttpKind::kLastRecord: return false;
                case HttpKind::kStationPage: break;
                case HttpKind::kStatistics: q.rawXml = t.value == "xml"; break;
            }
        } else if (t.key == "starttime") {
            q.start = ReadUnsigned(t.value);
        } else if (t.key == "stoptime") {
            q.stop = ReadUnsigned(t.value);
        } else if (t.key == "stylesheet") {
            if (!IsPlainFileName(t.value)) {
                *error = "Invalid stylesheet : give the name of a file of the Stylesheets folder";
                return false;
            }
            q.stylesheet = defaults.stylesheetFolder + t.value;
        } else if (t.key == "probes") {
            // Identifiers in decimal separated by commas: "0,1,5".
            if (t.value.size() > 400 ||
                t.value.find_first_not_of("0123456789,") != std::string::npos) {
                *error = "Invalid probes : give probe numbers separated by commas";
                return false;
            }
            q.probes = t.value;
            for (char& c : q.probes)
                c = c == ',' ? ' ' : c;
        } else if (t.key == "template") {
            if (!IsPlainFileName(t.value)) {
                *error = "Invalid template : give the name of a file of the Templates folder";
                return false;
            }
            q.templatePath = defaults.templateFolder + t.value;
        }
    }
    *query = std::move(q);
    return true;
}

std::string HttpOkHeader(const std::string& contentType, size_t bodyLength) {
    return "HTTP/1.1 200 OK\r\nContent-type: " + contentType +
           "\r\nContent-Length: " + std::to_string(bodyLength) + "\r\n\r\n";
}

std::string HttpErrorResponse(const char* status, const std::string& error) {
    // The text goes out as HTML: what a request put into it must not become
    // markup on the station's pages.
    const std::string body = EscapeHtml(error);
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-type: text/html\r\nConnection: Close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n\r\n";
}

std::string HttpBadRequest(const std::string& error) {
    return HttpErrorResponse("400 Bad Request", error);
}

std::string HttpLogText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
