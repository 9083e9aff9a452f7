// Fuzz target of the HTTP server's own parsing: the request target (path and
// query) of the three request kinds, the station page and the statistics
// files. The HTTP library reads the rest of a request.
#include <cstddef>
#include <cstdint>
#include <string>

#include "HttpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string target(reinterpret_cast<const char*>(data), size);
    HttpDefaults defaults;
    defaults.now = 1700000000;
    defaults.sources[0] = "/data/*.*;";
    defaults.stylesheet = "/s/Stylesheets/default.xml";
    defaults.stylesheetFolder = "/s/Stylesheets/";
    defaults.templateFolder = "/s/Templates/";
    defaults.maxRecordCells = 100000;
    defaults.maxGraphPeriod = 864000;
    HttpQuery query;
    HttpRefusal refusal;
    if (ParseHttpTarget(target, defaults, &query, &refusal)) {
        // A name from the request never leaves its folder.
        if (query.stylesheet != defaults.stylesheet &&
            (query.stylesheet.compare(0, 15, defaults.stylesheetFolder) != 0 ||
             !IsPlainFileName(query.stylesheet.substr(15))))
            __builtin_trap();
        if (!query.templatePath.empty() &&
            (query.templatePath.compare(0, 13, defaults.templateFolder) != 0 ||
             !IsPlainFileName(query.templatePath.substr(13))))
            __builtin_trap();
        if (query.kind == HttpKind::kStatistics && !query.statisticsPath.empty() &&
            (query.statisticsPath.find("..") != std::string::npos ||
             query.statisticsPath.front() == '/'))
            __builtin_trap();
        // The bounds hold for whatever was accepted.
        const uint64_t period = query.stop > query.start ? query.stop - query.start : 0;
        if (query.kind == HttpKind::kGraphs && period > defaults.maxGraphPeriod)
            __builtin_trap();
        if ((query.kind == HttpKind::kRecords || query.kind == HttpKind::kStats) &&
            query.format != kHttpTemplate &&
            (period / 60 + 1) * (static_cast<uint64_t>(query.probeCount) + 1) >
                defaults.maxRecordCells)
            __builtin_trap();
    } else if (refusal.status != 400 && refusal.status != 404 && refusal.status != 413) {
        __builtin_trap();
    }
    const std::string answer = EscapeHtml(refusal.error);
    const std::string line = HttpLogText(target);
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            __builtin_trap();
    return 0;
}
