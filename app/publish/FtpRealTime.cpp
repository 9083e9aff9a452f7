#include "FtpRealTime.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "NimbuloApp.h"

namespace {

constexpr int kTemplateText = 1281;  // the string context's template and text
// How often the thread looks whether the next round is due.
constexpr int kPollMilliseconds = 100;
// The pause before a failed local write is tried again.
constexpr int kLocalRetryMilliseconds = 10000;
// The data period of each round, ending now.
constexpr uint32_t kRoundPeriodSeconds = 86400;

}  // namespace

CFTPRealTime::CFTPRealTime(CNimbuloApp& app, CServiceListener& listener)
    : CFtpService(app, listener, 2, "FTP-RealTime.log") {}

CFTPRealTime::~CFTPRealTime() {
    Stop();
}

void CFTPRealTime::TakeSettings(const CNBOptions& options) {
    m_entry = options.realTime;
    m_entry.lastRun = 0;
    for (int slot = 0; slot < 3; ++slot)
        m_sources[slot] = options.plugins[slot].sourceList;
    m_rounds = 0;
}

bool CFTPRealTime::Work() {
    std::string templateText;
    {
        std::ifstream in(m_entry.templateFile, std::ios::binary);
        if (!in) {
            SetError("Unable to open template " + m_entry.templateFile);
            Log(Error());
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        templateText = all.str();
    }
    CCoreInterface* core = m_app.GetCore();
    int context = -1;
    bool ok = true;
    try {
        context = core->CloneContext(m_app.GetContextId(kContextString), kContextString);
        static const int kSlots[3] = {kSource0, kSource1, kSource2};
        for (int slot = 0; slot < 3; ++slot)
            core->Control(context, kCmdSource | kSlots[slot], 0, m_sources[slot].data());
        core->Control(context, kTemplateText, 0, templateText.data());
        while (ok && !StopRequested()) {
            const uint64_t due =
                uint64_t(m_entry.lastRun) + uint64_t(std::max(m_entry.updateInterval, 0));
            if (due < static_cast<uint64_t>(time(nullptr)) && ServerDue()) {
                // A server that is away is tried again later; any other
                // failure ends the thread.
                ok = Round(context) || RetryLater();
                m_entry.lastRun = static_cast<uint32_t>(time(nullptr));
                ++m_rounds;
            }
            WaitForStop(kPollMilliseconds);
        }
    } catch (const CCoreException& e) {
        SetError(e.GetMessage());
        Log(Error());
        ok = false;
    }
    if (context >= 0) {
        try {
            core->FreeContext(context);
        } catch (const CCoreException&) {
        }
    }
    return ok || StopRequested();
}

// One upload: the template filled again and sent when not empty.
bool CFTPRealTime::Round(int context) {
    CCoreInterface* core = m_app.GetCore();
    // The program's string context carries no period of its own: each round
    // fills the template over the last 24 hours up to now, as the web
    // server's /lastrecord does, so that the file holds the newest record.
    uint32_t stop = static_cast<uint32_t>(time(nullptr));
    uint32_t start = stop > kRoundPeriodSeconds ? stop - kRoundPeriodSeconds : 0;
    core->Control(context, kCmdPeriod, kCmdPeriodStart, &start);
    core->Control(context, kCmdPeriod, kCmdPeriodEnd, &stop);
    core->Process(context, 0, 0);
    int32_t length = 0;
    core->GetResult(context, kTemplateText, kSizeQuery, &length);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    if (!text.empty())
        core->GetResult(context, kTemplateText, 0, text.data());
    if (text.empty())
        return true;
    return Send(text);
}

bool CFTPRealTime::Send(const std::string& text) {
    const std::string& target = m_entry.remoteFile;
    if (IsLocalTarget(target)) {
        std::string path = target;
        std::replace(path.begin(), path.end(), '\\', '/');
        std::string lastLogged;
        while (!m_ftp.WriteLocalFile(text.data(), text.size(), path)) {
            SetError("Unable to write buffer.\n" + m_ftp.GetError());
            if (Error() != lastLogged) {
                Log(Error() + " Trying again in 10 s.");
                lastLogged = Error();
            }
            if (WaitForStop(kLocalRetryMilliseconds))
                return true;
        }
        if (!lastLogged.empty())
            SetError(std::string());
        Log("File exported.");
        return true;
    }
    if (!EnsureConnected())
        return StopRequested();
    Post(kFtpEventTransferBegins);
    const bool sent = m_ftp.UploadBuffer(text.data(), text.size(), target);
    NoteRenameRefusal();
    if (!sent) {
        if (StopRequested())
            return true;
        SetError("Unable to send buffer. " + m_ftp.GetError());
        const bool quiet = IsWaitingForServer();  // the outage is logged already
        if (!quiet)
            Log(Error());
        m_ftp.Disconnect();
        if (!quiet)
            Log("Close connection.");
        return false;
    }
    Post(kRealTimeUploadEnded);
    ServerAnswered();
    Log("File exported.");
    return true;
}
