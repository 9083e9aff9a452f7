#include "GraphSnapshot.h"

#include <strings.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "ContextCommands.h"
#include "GraphCommands.h"

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

uint32_t FormatFlag(const std::string& path) {
    if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg"))
        return kGraphJpeg;
    if (EndsWith(path, ".bmp"))
        return kGraphBmp;
    return kGraphPng;
}

}  // namespace

bool RenderGraphSnapshot(CNimbuloApp& app, const std::string& path, std::string* error) {
    CCoreInterface* core = app.GetCore();
    int context = -1;
    std::vector<char> bytes;
    try {
        context = core->CloneContext(app.GetContextId(kContextGraphic), kContextGraphic);
        core->Control(context, kCmdPeriod, kPeriodLast24Hours, nullptr);
        const uint32_t command = FormatFlag(path) | static_cast<uint32_t>(kGraphImageBytes);
        core->Process(context, static_cast<int>(command), 0);
        int32_t size = 0;
        core->GetResult(context, kGraphImageBytes, kSizeQuery, &size);
        bytes.resize(static_cast<size_t>(size > 0 ? size : 0));
        if (!bytes.empty())
            core->GetResult(context, kGraphImageBytes, 0, bytes.data());
        core->FreeContext(context);
    } catch (const CCoreException& e) {
        if (context >= 0)
            core->FreeContext(context);
        *error = e.GetMessage();
        return false;
    }
    if (bytes.empty()) {
        *error = "the graph came out empty";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
