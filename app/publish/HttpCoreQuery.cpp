#include "HttpCoreQuery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "ContextCommands.h"
#include "GraphCommands.h"
#include "StatisticsHtml.h"
#include "TemplateCommands.h"

namespace {

// What a template may weigh: a page, not a file that fills the memory.
constexpr size_t kTemplateLimit = 4 * 1024 * 1024;

// The core's code for a lost rasterizer device.
constexpr int kDeviceLostCode = 17;

// Reads a text result of the core: its length, then its bytes.
std::string ReadText(CCoreInterface* core, int id, int command, uint32_t flags) {
    int32_t length = 0;
    core->GetResult(id, command, static_cast<int>(flags | kSizeQuery), &length);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        core->GetResult(id, command, static_cast<int>(flags), text.data());
    }
    return text;
}

int ContextKindOf(const HttpQuery& query) {
    switch (query.kind) {
        case HttpKind::kGraphs: return kContextGraphic;
        case HttpKind::kRecords:
        case HttpKind::kStats:
            return query.format == kHttpTemplate ? kContextString : kContextPlain;
        default: return kContextString;
    }
}

}  // namespace

std::string TemplateContentType(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    std::string ending = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                             ? ""
                             : path.substr(dot + 1);
    for (char& c : ending)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ending == "html" || ending == "htm" || ending == "shtml")
        return "text/html";
    if (ending == "xml" || ending == "rss")
        return "application/xml";
    if (ending == "json")
        return "application/json";
    if (ending == "js")
        return "text/javascript";
    if (ending == "csv")
        return "text/csv";
    if (ending == "css")
        return "text/css";
    return "text/plain";
}

std::string FileInsideItsFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return FileInsideFolder(path, path.substr(0, slash + 1));
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string* text) {
    text->clear();
    if (path.empty())
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<uint64_t>(info.st_size) <= limit;
    if (ok) {
        text->resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < text->size()) {
            const ssize_t got = read(fd, text->data() + done, text->size() - done);
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        text->resize(done);  // a file that shrank while read ends early
    }
    close(fd);
    return ok;
}

bool AnswerFromCore(const HttpCoreContexts& contexts, const HttpQuery& query, HttpAnswer* answer,
                    HttpQueryFailure* failure, const std::string* templateText) {
    CCoreInterface* core = contexts.core;
    // A stylesheet that is not there is refused before the core is asked;
    // one the request named must be a file of its folder (a symbolic link
    // out of it is not followed).
    std::string stylesheet = query.stylesheet;
    if (query.kind == HttpKind::kGraphs) {
        if (query.stylesheetFromRequest)
            stylesheet = FileInsideItsFolder(query.stylesheet);
        if (stylesheet.empty() || !IsRegularFile(stylesheet)) {
            failure->error = "Invalid stylesheet : " + query.stylesheet;
            return false;
        }
    }
    const int kind = ContextKindOf(query);
    const int base = kind == kContextGraphic  ? contexts.graphic
                     : kind == kContextString ? contexts.string
                                              : contexts.plain;
    int clone = -1;
    bool inGraphProcess = false;
    bool ok = true;
    try {
        clone = core->CloneContext(base, kind);
        for (int slot = 0; slot < 3; ++slot) {
            core->Control(clone, kCmdSource | (slot << 12), 0,
                          const_cast<char*>(query.sources[slot].c_str()));
        }
        if (!query.probes.empty())
            core->Control(clone, kCmdExportProbes, 0, const_cast<char*>(query.probes.c_str()));
        uint32_t start = query.start;
        uint32_t stop = query.stop;
        core->Control(clone, kCmdPeriod, kCmdPeriodStart, &start);
        core->Control(clone, kCmdPeriod, kCmdPeriodEnd, &stop);

        if (query.kind == HttpKind::kGraphs) {
            const uint32_t flag = query.format == kHttpPng ? kGraphPng : kGraphJpeg;
            core->Control(clone, kGraphStylesheet, 0, const_cast<char*>(stylesheet.c_str()));
            inGraphProcess = true;
            core->Process(clone, static_cast<int>(kGraphImageBytes | flag), 0);
            inGraphProcess = false;
            answer->body = ReadText(core, clone, kGraphImageBytes, flag);
            answer->contentType = query.format == kHttpPng ? "image/png" : "image/jpeg";
        } else if (kind == kContextString) {
            std::string text;
            if (templateText != nullptr) {
                text = *templateText;
            } else if (!ReadSmallFile(FileInsideItsFolder(query.templatePath), kTemplateLimit,
                                      &text)) {
                failure->error = "Invalid template : " + query.templatePath;
                ok = false;
            }
            if (ok) {
                core->Control(clone, kCmdTemplate, 0, const_cast<char*>(text.c_str()));
                core->Process(clone, 0, 0);
                answer->body = ReadText(core, clone, kCmdTemplate, 0);
                answer->contentType = TemplateContentType(
                    templateText != nullptr ? std::string("page.html") : query.templatePath);
            }
        } else {
            const uint32_t flag = query.format == kHttpXml ? kExportXml : kExportText;
            core->Process(clone, 0, 0);
            answer->body = ReadText(core, clone, kCmdRecords, flag);
            // The core writes the records in ISO-8859-1; the XML says so in
            // its declaration.
            answer->contentType =
                query.format == kHttpXml ? "application/xml" : "text/plain; charset=ISO-8859-1";
        }
    } catch (const CCoreException& e) {
        failure->error = std::string("Invalid request, NBCore return : ") + e.GetMessage();
        failure->rasterizerLost = inGraphProcess && e.GetCode() == kDeviceLostCode;
        ok = false;
    } catch (const std::exception& e) {
        failure->error = std::string("Invalid request, NBCore return : ") + e.what();
        ok = false;
    }
    if (clone >= 0) {
        try {
            core->FreeContext(clone);
        } catch (const CCoreException&) {
            // The clone is the request's own: nothing else can have freed it.
        }
    }
    return ok;
}
