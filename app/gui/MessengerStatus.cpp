#include "MessengerStatus.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "TemplateCommands.h"

namespace messenger {

// A value's precision is the second argument of its token ("0.1": one
// decimal, at least one character wide).
const char* const kDefaultTemplate =
    "Temp. $Current[outdoor_temperature,0.1]$Unit[Temperature]  "
    "Pres. $Current[relative_pressure,0.0]$Unit[Pressure]  "
    "Hum. $Current[outdoor_humidity,0.0]%";

std::string ReadTemplate(const std::string& home) {
    std::ifstream file(home + kTemplateFile, std::ios::binary);
    if (!file)
        return kDefaultTemplate;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string FillStatus(CCoreInterface* core, int stringContext, const std::string& templateText) {
    const int context = core->CloneContext(stringContext, kContextString);
    try {
        core->Control(context, kCmdPeriod, kPeriodLast24Hours, nullptr);
        core->Control(context, kCmdTemplate, 0, const_cast<char*>(templateText.c_str()));
        core->Process(context, 0, 0);
        int32_t length = 0;
        core->GetResult(context, kCmdTemplate, kSizeQuery, &length);
        std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        if (length > 0)
            core->GetResult(context, kCmdTemplate, 0, text.data());
        text.resize(std::char_traits<char>::length(text.c_str()));
        core->FreeContext(context);
        return text;
    } catch (...) {
        core->FreeContext(context);
        throw;
    }
}

namespace {

bool Replace(const std::string& home, const std::string& text) {
    const std::string path = home + kStatusFile;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        if (!text.empty())
            file << '\n';
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

bool WriteStatus(const std::string& home, const std::string& text) {
    // One line: a panel shows the first line of the file.
    std::string line = text;
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return Replace(home, line);
}

bool ClearStatus(const std::string& home) {
    return Replace(home, "");
}

}  // namespace messenger
