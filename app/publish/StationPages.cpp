#include "StationPages.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "HttpCoreQuery.h"
#include "StatisticsHtml.h"

namespace {

// Files of the statistics folder are pages, summaries and graphs: none is
// anywhere near this.
constexpr size_t kStatisticsFileLimit = 64 * 1024 * 1024;
constexpr size_t kPageLimit = 4 * 1024 * 1024;

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// The version of the files an answer is made from: their change times and
// sizes.
void SetValidator(const std::vector<std::string>& paths, HttpAnswer* answer) {
    std::string tag;
    int64_t latest = 0;
    for (const std::string& path : paths) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0)
            return;
        char part[64];
        std::snprintf(
            part, sizeof part, "%llx.%lx-%llx", static_cast<long long>(info.st_mtim.tv_sec),
            static_cast<long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_size));
        tag += tag.empty() ? part : std::string("+") + part;
        latest = std::max<int64_t>(latest, info.st_mtim.tv_sec);
    }
    answer->etag = "\"" + tag + "\"";
    answer->lastModified = latest;
}

std::string Before(uint32_t now, uint32_t seconds) {
    return std::to_string(now > seconds ? now - seconds : 0);
}

}  // namespace

std::string ReplacePageMarkers(const std::string& text, uint32_t now, uint32_t midnight) {
    std::string out = Replace(text, "{{now}}", std::to_string(now));
    out = Replace(out, "{{today}}", std::to_string(midnight));
    out = Replace(out, "{{day}}", Before(now, 86400));
    out = Replace(out, "{{week}}", Before(now, 7 * 86400));
    out = Replace(out, "{{month}}", Before(now, 31 * 86400));
    // The local year and month of now, as the statistics folder names them.
    const time_t t = now;
    tm local{};
    localtime_r(&t, &local);
    char number[16];
    std::snprintf(number, sizeof number, "%04d", local.tm_year + 1900);
    out = Replace(out, "{{Y}}", number);
    std::snprintf(number, sizeof number, "%02d", local.tm_mon + 1);
    out = Replace(out, "{{M}}", number);
    return Replace(out, "{{year}}", Before(now, 365 * 86400));
}

bool AnswerStationPage(const HttpCoreContexts& contexts, const HttpQuery& query,
                       const std::string& templateFolder, uint32_t midnight, HttpAnswer* answer,
                       HttpQueryFailure* failure) {
    const std::string path = templateFolder + kStationPageTemplate;
    std::string text;
    if (!ReadSmallFile(FileInsideItsFolder(path), kPageLimit, &text)) {
        failure->error =
            std::string("No station page: the templates folder has no ") + kStationPageTemplate;
        return false;
    }
    text = ReplacePageMarkers(text, query.stop, midnight);
    HttpQuery today = query;
    today.start = midnight;
    return AnswerFromCore(contexts, today, answer, failure, &text);
}

std::string StatisticsContentType(const std::string& name) {
    if (EndsWith(name, ".xml"))
        return "application/xml";
    if (EndsWith(name, ".xsl"))
        return "text/xsl";
    if (EndsWith(name, ".txt"))
        return "text/plain; charset=ISO-8859-1";
    if (EndsWith(name, ".png"))
        return "image/png";
    if (EndsWith(name, ".jpg") || EndsWith(name, ".jpeg"))
        return "image/jpeg";
    if (EndsWith(name, ".bmp"))
        return "image/bmp";
    if (EndsWith(name, ".css"))
        return "text/css";
    if (EndsWith(name, ".html") || EndsWith(name, ".htm"))
        return "text/html";
    return "";
}

bool AnswerStatisticsFile(const std::string& statisticsFolder, const HttpQuery& query,
                          HttpAnswer* answer, HttpQueryFailure* failure) {
    const std::string name = query.statisticsPath.empty() ? "Full.xml" : query.statisticsPath;
    const std::string type = StatisticsContentType(name);
    const std::string path = FileInsideFolder(statisticsFolder + name, statisticsFolder);
    if (type.empty() || path.empty()) {
        failure->status = 404;
        failure->error = "No such statistics file: " + name;
        return false;
    }
    if (EndsWith(name, ".xml") && !query.rawXml) {
        std::string stylesheet;
        if (!TransformStatisticsXml(path, statisticsFolder, &answer->body, &failure->detail,
                                    &stylesheet)) {
            failure->status = 500;
            failure->error = "The page of " + name + " could not be made";
            return false;
        }
        answer->contentType = "text/html";
        SetValidator({path, stylesheet}, answer);
        return true;
    }
    if (!ReadSmallFile(path, kStatisticsFileLimit, &answer->body)) {
        failure->status = 404;
        failure->error = "No such statistics file: " + name;
        return false;
    }
    answer->contentType = type;
    SetValidator({path}, answer);
    return true;
}
