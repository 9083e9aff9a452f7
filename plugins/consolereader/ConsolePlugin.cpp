#include "ConsolePlugin.h"

#include <vector>

#include "IniFile.h"
#include "TraceLog.h"

namespace {

constexpr const char* kSection = "CONSOLE";
std::atomic<bool> g_downloadsHeld{false};

std::vector<std::string> Elements(const std::string& source) {
    std::vector<std::string> elements;
    size_t begin = 0;
    while (begin <= source.size()) {
        size_t end = source.find(';', begin);
        if (end == std::string::npos)
            end = source.size();
        if (end == begin)
            break;  // an empty element ends the list
        elements.push_back(source.substr(begin, end - begin));
        begin = end + 1;
    }
    return elements;
}

}  // namespace

CConsolePlugin::CConsolePlugin(int slot, CTraceLog* log) : CPlugin(slot), m_log(log) {
    CIniFile settings(GetConsoleConfigurationPath());
    const int poll = settings.GetInt(kSection, "PollSeconds", 10);
    m_settings.poll = std::chrono::seconds(poll < 2 ? 2 : poll);
    const bool setClock = settings.GetInt(kSection, "SetClock", 1) != 0;
    const int tolerance = settings.GetInt(kSection, "ClockTolerance", 5);
    m_settings.session.clockToleranceSeconds = setClock ? (tolerance < 1 ? 1 : tolerance) : -1;
}

CConsolePlugin::~CConsolePlugin() {
    m_worker.reset();
}

void CConsolePlugin::HoldDownloads(bool hold) {
    g_downloadsHeld = hold;
}

int CConsolePlugin::SetSource(const char* source) {
    const std::vector<std::string> elements = Elements(source != nullptr ? source : "");
    std::string consoleText, rest;
    for (const std::string& element : elements) {
        if (!console::IsConsoleAddress(element)) {
            rest += element + ";";
            continue;
        }
        if (!consoleText.empty())
            throw CPluginException(1, "The source names two consoles (" + consoleText + " and " +
                                          element + "): one plugin reads one console.");
        consoleText = element;
    }
    if (consoleText.empty())
        throw CPluginException(1,
                               "The source names no console: add serial:DEVICE[:BAUD] or "
                               "tcp:HOST[:PORT] before the archive folder.");
    std::string error;
    const std::optional<console::ConsoleAddress> address =
        console::ParseConsoleAddress(consoleText, &error);
    if (!address)
        throw CPluginException(1, "The console address " + error + ".");
    if (rest.find("*.*;") == std::string::npos)
        throw CPluginException(1,
                               "The source names no archive folder: add the folder the "
                               "console's records go to, as FOLDER/*.*");
    // The folder must exist before the base lists it; while downloads are
    // held nothing is created.
    const std::string folder = rest.substr(0, rest.find("*.*;"));
    if (!g_downloadsHeld) {
        try {
            console::CArchiveFolder made(folder.empty() ? "." : folder);
        } catch (const std::exception& e) {
            throw CPluginException(1, e.what());
        }
    }
    CPluginBase::SetSource(rest.c_str());

    if (consoleText != m_consoleText || folder != m_folder || !m_worker) {
        m_worker.reset();
        m_consoleText = consoleText;
        m_folder = folder;
        if (!g_downloadsHeld) {
            console::WorkerSettings settings = m_settings;
            settings.session.address = *address;
            settings.folder = folder.empty() ? "." : folder;
            m_worker = std::make_unique<console::CConsoleWorker>(settings, m_log);
            m_worker->Start();
        }
    }
    return 1;
}

std::optional<console::WorkerStatus> CConsolePlugin::Status() const {
    if (!m_worker)
        return std::nullopt;
    return m_worker->Status();
}

void CConsolePlugin::FollowConsoleClock() {
    const std::optional<console::WorkerStatus> status = Status();
    if (!status || status->info.intervalMinutes == 0)
        return;  // not connected yet
    if (status->info.followsDst != GetStationUsesDst()) {
        SetStationUsesDst(status->info.followsDst);
        TraceMessage(m_log, kTraceInformation, 1,
                     "Console %s keeps %s: the archive is read that way", m_consoleText.c_str(),
                     status->info.followsDst ? "daylight-saving time" : "standard time");
    }
}

std::string CConsolePlugin::NoArchiveYet() const {
    std::string text = "No archive yet in " + m_folder + ": ";
    const std::optional<console::WorkerStatus> status = Status();
    if (!status)
        return text + "the console at " + m_consoleText +
               " is not read while the program only checks; the first run downloads its "
               "archive.";
    if (!status->error.empty())
        return text + "the console at " + m_consoleText + " cannot be read: " + status->error;
    return text + "the first download from the console at " + m_consoleText + " is under way.";
}

int CConsolePlugin::GetTimeRange(uint32_t* first, uint32_t* last) {
    FollowConsoleClock();
    try {
        return CPluginBase::GetTimeRange(first, last);
    } catch (const CPluginException&) {
        if (GetFiles().empty())
            throw CPluginException(1, NoArchiveYet());
        throw;
    }
}

int CConsolePlugin::GetRecords(uint32_t start, uint32_t end, CData** records) {
    FollowConsoleClock();
    try {
        return CPluginBase::GetRecords(start, end, records);
    } catch (const CPluginException&) {
        if (GetFiles().empty())
            throw CPluginException(1, NoArchiveYet());
        throw;
    }
}
