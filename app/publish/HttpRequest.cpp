#include "HttpRequest.h"

#include <strings.h>
#include <cstdio>

#include <cstring>

namespace {

constexpr size_t kMaxNameLength = 255;
constexpr int kMaxPathParts = 4;
// A probe list of at most this many characters: 57 probes and their commas
// fit several times over (the bound on the cells is what limits the work).
constexpr size_t kMaxProbesText = 1500;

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

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Refuse(HttpRefusal* refusal, int status, std::string error) {
    refusal->status = status;
    refusal->error = std::move(error);
    return false;
}

}  // namespace

std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<HttpToken> SplitHttpQuery(const std::string& query) {
    const std::string cleaned = ReplaceAll(query, "&amp;", "&");
    std::vector<HttpToken> tokens;
    size_t at = 0;
    while (at <= cleaned.size()) {
        size_t end = cleaned.find('&', at);
        if (end == std::string::npos)
            end = cleaned.size();
        if (end > at) {
            const std::string token = cleaned.substr(at, end - at);
            const size_t equals = token.find('=');
            if (equals == std::string::npos)
                tokens.push_back({PercentDecode(token), ""});
            else
                tokens.push_back({PercentDecode(token.substr(0, equals)),
                                  PercentDecode(token.substr(equals + 1))});
        }
        at = end + 1;
    }
    return tokens;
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

bool ParseHttpTarget(const std::string& target, const HttpDefaults& defaults, HttpQuery* query,
                     HttpRefusal* refusal) {
    *refusal = HttpRefusal{};
    // The absolute form names the server too: only its path counts.
    std::string rest = target;
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (rest.size() >= n && strncasecmp(rest.c_str(), scheme, n) == 0) {
            const size_t slash = rest.find_first_of("/?", n);
            rest = slash == std::string::npos ? "/" : rest.substr(slash);
            if (rest.front() == '?')
                rest.insert(0, "/");
            break;
        }
    }
    const size_t mark = rest.find('?');
    const std::string path = PercentDecode(rest.substr(0, mark));
    const std::vector<HttpToken> tokens =
        SplitHttpQuery(mark == std::string::npos ? "" : rest.substr(mark + 1));
    if (path.find('\0') != std::string::npos)
        return Refuse(refusal, 400, "Invalid path");

    HttpQuery q;
    static const std::string kStatisticsRoot = "/statistics/";
    if (path == "/graphs") {
        q.kind = HttpKind::kGraphs;
        q.format = kHttpJpg;
    } else if (path == "/records") {
        q.kind = HttpKind::kRecords;
        q.format = kHttpTxt;
    } else if (path == "/stats") {
        q.kind = HttpKind::kStats;
        q.format = kHttpTxt;
    } else if (path == "/lastrecord") {
        q.kind = HttpKind::kLastRecord;
        q.format = kHttpTemplate;
    } else if (path == "/") {
        q.kind = HttpKind::kStationPage;
        q.format = kHttpTemplate;
    } else if (path.compare(0, kStatisticsRoot.size(), kStatisticsRoot) == 0) {
        q.kind = HttpKind::kStatistics;
        q.statisticsPath = path.substr(kStatisticsRoot.size());
        if (!q.statisticsPath.empty() && !IsPlainRelativePath(q.statisticsPath))
            return Refuse(refusal, 404, "No such statistics file");
    } else {
        return Refuse(refusal, 404,
                      "No such page. This server answers /graphs, /records, /stats, "
                      "/lastrecord, / and /statistics/");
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
                case HttpKind::kLastRecord: return Refuse(refusal, 400, "");
                case HttpKind::kStationPage: break;
                case HttpKind::kStatistics: q.rawXml = t.value == "xml"; break;
            }
        } else if (t.key == "starttime") {
            q.start = ReadUnsigned(t.value);
        } else if (t.key == "stoptime") {
            q.stop = ReadUnsigned(t.value);
        } else if (t.key == "stylesheet") {
            if (!IsPlainFileName(t.value))
                return Refuse(refusal, 400,
                              "Invalid stylesheet : give the name of a file of the Stylesheets "
                              "folder");
            q.stylesheet = defaults.stylesheetFolder + t.value;
            q.stylesheetFromRequest = true;
        } else if (t.key == "probes") {
            // Identifiers in decimal separated by commas: "0,1,5".
            if (t.value.size() > kMaxProbesText ||
                t.value.find_first_not_of("0123456789,") != std::string::npos)
                return Refuse(refusal, 400,
                              "Invalid probes : give probe numbers separated by commas");
            q.probes = t.value;
            q.probeCount = 0;
            bool inNumber = false;
            for (char& c : q.probes) {
                if (c == ',') {
                    c = ' ';
                    inNumber = false;
                } else if (!inNumber) {
                    inNumber = true;
                    ++q.probeCount;
                }
            }
        } else if (t.key == "template") {
            if (!IsPlainFileName(t.value))
                return Refuse(refusal, 400,
                              "Invalid template : give the name of a file of the Templates "
                              "folder");
            q.templatePath = defaults.templateFolder + t.value;
        }
    }

    const uint32_t period = q.stop > q.start ? q.stop - q.start : 0;
    if (q.kind == HttpKind::kGraphs && defaults.maxGraphPeriod > 0 &&
        period > defaults.maxGraphPeriod) {
        return Refuse(refusal, 413,
                      "The period is too long for one graph: ask for at most " +
                          std::to_string(defaults.maxGraphPeriod / 86400) +
                          " days between starttime and stoptime");
    }
    if ((q.kind == HttpKind::kRecords || q.kind == HttpKind::kStats) && q.format != kHttpTemplate &&
        defaults.maxRecordCells > 0) {
        const uint64_t columns = static_cast<uint64_t>(q.probeCount) + 1;
        const uint64_t rows = period / 60 + 1;
        if (rows * columns > defaults.maxRecordCells) {
            const uint64_t days = defaults.maxRecordCells / columns / 1440;
            return Refuse(refusal, 413,
                          "Too many records for one answer: with " + std::to_string(columns) +
                              " columns ask for at most " + std::to_string(days) +
                              " days between starttime and stoptime (several requests for "
                              "consecutive periods), or for fewer probes");
        }
    }
    *query = std::move(q);
    return true;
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
