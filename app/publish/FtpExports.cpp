/*
 * Runs the configured exports. Work walks m_entries again and again, and runs each entry whose
 * interval has passed. A graph or data entry has its body made by Produce and ExportBody from a
 * cloned core context. Send then writes that body to a local path, or puts it through the one CFTP
 * connection, m_ftp. A folder entry goes to RunFolderExport with the same connection. Send and
 * ExportFolder set m_ftpFailure, and Work reads it to tell a server outage, which waits, from a
 * failure that ends the work.
 */
#include "FtpExports.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "ContextCommands.h"
#include "CoreInterface.h"
#include "FolderSync.h"
#include "GraphCommands.h"
#include "NimbuloApp.h"

namespace {

// The template context's command: the template text in, the filled text out.
constexpr int kTemplateText = 1281;

// The pause between two walks of the entries.
constexpr int kPassPauseMilliseconds = 10000;
// A connection is kept (NOOP) when the next export by FTP is this close.
constexpr long kKeepAliveSeconds = 300;
// Longest name strftime may give.
constexpr size_t kMaxRemoteName = 128;

// Seconds since the epoch, cut to 32 bits, which is the unit of lastRun and of the period
// commands.
uint32_t Now() {
    return static_cast<uint32_t>(time(nullptr));
}

// Any format other than PNG or BMP gives JPEG.
uint32_t GraphFlag(int format) {
    switch (format) {
        case kExportPng: return kGraphPng;
        case kExportBmp: return kGraphBmp;
        default: return kGraphJpeg;
    }
}

// False only when the file cannot be opened, and `text` is then left as it was; the bytes are read
// unchanged in binary mode.
bool ReadWhole(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// The period commands of an entry's `Range` on a cloned context.
void SetPeriod(CCoreInterface* core, int context, int range) {
    // The top four bits of `range` choose the kind of period, and the low 28 bits hold the minutes
    // for kind 0. For example, 0x0000003C is kind 0 with 60 minutes, which means the last 3600
    // seconds up to now.
    const uint32_t code = static_cast<uint32_t>(range);
    const uint32_t kind = code >> 28;
    const uint32_t minutes = code & 0x0FFFFFFFu;
    uint32_t now = Now();
    // The start is clamped to 0 when the span is longer than the time since the epoch, so the
    // unsigned subtraction cannot wrap.
    const auto last = [&](uint64_t seconds) {
        uint32_t start = seconds < now ? static_cast<uint32_t>(now - seconds) : 0;
        core->Control(context, kCmdPeriod, kCmdPeriodStart, &start);
        core->Control(context, kCmdPeriod, kCmdPeriodEnd, &now);
    };
    // The command picks the unit and then moves to the current one; `previous` steps back one
    // unit, for the day, week, month or year before.
    const auto calendar = [&](int type, bool previous) {
        core->Control(context, kCmdPeriod, type, nullptr);
        core->Control(context, kCmdPeriod, kPeriodNow, nullptr);
        if (previous)
            core->Control(context, kCmdPeriod, kPeriodPrevious, nullptr);
    };
    switch (kind) {
        // The product is taken in 64 bits because 28 bits of minutes times 60 can exceed 32 bits.
        case 0x0: last(uint64_t(minutes) * 60); break;
        case 0x1: last(86400); break;
        case 0x2: last(172800); break;
        case 0x4: calendar(kPeriodDay, true); break;
        case 0x5: calendar(kPeriodWeek, false); break;
        case 0x6: calendar(kPeriodWeek, true); break;
        case 0x7: calendar(kPeriodMonth, false); break;
        case 0x8: calendar(kPeriodMonth, true); break;
        case 0x9: calendar(kPeriodYear, false); break;
        case 0xA: calendar(kPeriodYear, true); break;
        default: calendar(kPeriodDay, false); break;  // 0x3 today, and 0xB to 0xF
    }
}

}  // namespace

// Only graph, data and folder entries are kept, and any other type is dropped. Folder entries
// start with lastRun 0 and normalised folders, so they run at once.
std::vector<ExportEntry> BuildExportEntries(const std::vector<ExportEntry>& settings) {
    std::vector<ExportEntry> entries;
    for (const ExportEntry& e : settings) {
        if (e.type == kExportGraph || e.type == kExportData) {
            entries.push_back(e);
        } else if (e.type == kExportFolder) {
            ExportEntry folder = e;
            folder.lastRun = 0;
            folder.localDirectory = NormaliseLocalFolder(e.localDirectory);
            folder.remoteDirectory = NormaliseTargetFolder(e.remoteDirectory);
            entries.push_back(folder);
        }
    }
    return entries;
}

// Expands strftime fields with the local time of `when`; for example, "%H%M.png" at 14:05 gives
// "1405.png". strftime answers 0 when the result does not fit in 128 bytes, and the name is then
// empty.
std::string ExpandRemoteName(const std::string& pattern, time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    char name[kMaxRemoteName];
    if (pattern.empty())
        return std::string();
    const size_t length = strftime(name, sizeof name, pattern.c_str(), &local);
    return std::string(name, length);
}

// Rounds down to the last whole interval in local time, so the next run falls on a boundary. For
// example, 14:37:12 with 15 gives 14:30:00. Intervals other than 5, 10, 15, 20, 30 or 60 keep
// `now`.
time_t RoundedLastRun(time_t now, int intervalMinutes) {
    struct tm local {};
    localtime_r(&now, &local);
    switch (intervalMinutes) {
        case 5:
        case 10:
        case 15:
        case 20:
        case 30: local.tm_min -= local.tm_min % intervalMinutes; break;
        case 60: local.tm_min = 0; break;
        default: return now;
    }
    local.tm_sec = 0;
    // The same offset as the moment itself, so that a rounding in the hour
    // after a clock change stays in that hour.
    const time_t rounded = mktime(&local);
    // The answer is never later than `now`, even when mktime lands past it.
    return rounded <= now ? rounded : now;
}

CFTPExports::CFTPExports(CNimbuloApp& app, CServiceListener& listener)
    : CFtpService(app, listener, 1, "FTP-Exports.log") {}

CFTPExports::~CFTPExports() {
    Stop();
}

// Each new set of settings replaces all the entries, with their lastRun values.
void CFTPExports::TakeSettings(const CNBOptions& options) {
    m_entries = BuildExportEntries(options.exports);
    m_dynamicConnection = options.dynamicConnection != 0;
}

void CFTPExports::Finish() {
    m_entries.clear();
}

// A folder entry is judged by its remote folder, and a file entry by its unexpanded name pattern.
bool CFTPExports::GoesByFtp(const ExportEntry& entry) const {
    if (entry.type == kExportFolder)
        return !IsLocalTarget(entry.remoteDirectory);
    return !IsLocalTarget(entry.remoteFile);
}

// Every entry starts with lastRun 0, so each one is due on the first pass. Work answers false on a
// failure, unless a stop was asked for or the failure was by FTP and RetryLater holds it back.
bool CFTPExports::Work() {
    for (ExportEntry& entry : m_entries)
        entry.lastRun = 0;
    while (!StopRequested()) {
        for (ExportEntry& entry : m_entries) {
            // Taken in 64 bits. For example, lastRun 1000 with a 5-minute interval gives 1300, and
            // the entry runs once Now() passes 1300.
            const uint64_t due = uint64_t(entry.lastRun) + uint64_t(entry.updateInterval) * 60;
            // While the server is away its entries wait (they stay due);
            // local ones go on.
            if (due < Now() && (ServerDue() || !GoesByFtp(entry))) {
                // Cleared so that only this entry's failure is judged.
                m_ftpFailure = false;
                const bool ok =
                    entry.type == kExportFolder ? ExportFolder(entry) : ExportFile(entry);
                if (!ok && !StopRequested() && !(m_ftpFailure && RetryLater()))
                    return false;
            }
            if (WaitForStop(1))
                break;
        }
        if (StopRequested())
            break;
        ManageConnection();
        const int toServer = MillisecondsToServer();
        // The pause lasts at most ten seconds, and a positive MillisecondsToServer shortens it.
        WaitForStop(toServer > 0 ? std::min(toServer, kPassPauseMilliseconds)
                                 : kPassPauseMilliseconds);
    }
    return true;
}

// With `DynamicConnection`, the connection stays open (NOOP) only when an
// export by FTP is due within five minutes.
void CFTPExports::ManageConnection() {
    if (!m_dynamicConnection || !m_ftp.IsConnected())
        return;
    const long now = static_cast<long>(Now());
    bool any = false;
    long nearest = LONG_MAX;
    for (const ExportEntry& entry : m_entries) {
        if (!GoesByFtp(entry))
            continue;
        any = true;
        nearest = std::min(nearest, long(entry.lastRun) + long(entry.updateInterval) * 60 - now);
    }
    if (any && nearest <= kKeepAliveSeconds) {
        m_ftp.KeepAlive();
    } else {
        m_ftp.Disconnect();
        Log("Close connection.");
    }
}

// The application's context of the matching kind is cloned and the period is set on the clone. The
// result's size is asked for first, then the bytes. The clone is freed on return and also before a
// CCoreException is thrown on. A length of 0 or below gives an empty body.
std::vector<char> ExportBody(CNimbuloApp& app, const ExportEntry& entry,
                             const std::string& templateText) {
    CCoreInterface* core = app.GetCore();
    const bool graph = entry.type == kExportGraph;
    const bool templated = !graph && entry.format == kExportTemplate;
    const int kind = graph ? kContextGraphic : templated ? kContextString : kContextPlain;
    const int context = core->CloneContext(app.GetContextId(kind), kind);
    std::vector<char> body;
    try {
        int resultCommand = 0;
        uint32_t flag = 0;
        if (graph) {
            core->Control(context, kGraphStylesheet, 0,
                          const_cast<char*>(entry.stylesheet.c_str()));
            // Copied because Control takes a pointer to the value.
            int interval = entry.updateInterval;
            core->Control(context, kCmdRefreshRate, 0, &interval);
        }
        SetPeriod(core, context, entry.range);
        if (graph) {
            flag = GraphFlag(entry.format);
            resultCommand = kGraphImageBytes;
            core->Process(context, static_cast<int>(kGraphImageBytes | flag), 0);
        } else {
            if (templated) {
                // The core gets a writable copy, so the caller's template is left unchanged.
                std::string text = templateText;
                core->Control(context, kTemplateText, 0, text.data());
                resultCommand = kTemplateText;
            } else {
                // The probes are stored each followed by ";"; the core reads
                // them separated by blanks.
                std::string probes = entry.probesToExport;
                // For example, "T1;T2;" becomes "T1 T2 ".
                std::replace(probes.begin(), probes.end(), ';', ' ');
                core->Control(context, kCmdExportProbes, 0, probes.data());
                resultCommand = kCmdRecords;
                flag = entry.format == kExportRecordsXml ? kExportXml : kExportText;
            }
            core->Process(context, 0, 0);
        }
        int32_t length = 0;
        core->GetResult(context, resultCommand, static_cast<int>(flag | kSizeQuery), &length);
        body.assign(static_cast<size_t>(std::max(length, 0)), '\0');
        if (!body.empty())
            core->GetResult(context, resultCommand, static_cast<int>(flag), body.data());
    } catch (const CCoreException&) {
        core->FreeContext(context);
        throw;
    }
    core->FreeContext(context);
    return body;
}

// Answers false with the error set and logged. A lost device counts as done: it sets `skipped`,
// posts the renderer reset and answers true.
bool CFTPExports::Produce(const ExportEntry& entry, std::vector<char>* body, bool* skipped) {
    const bool templated = entry.type != kExportGraph && entry.format == kExportTemplate;
    std::string templateText;
    if (templated && !ReadWhole(entry.templateFile, &templateText)) {
        SetError("Unable to open template " + entry.templateFile);
        Log(Error());
        return false;
    }
    try {
        *body = ExportBody(m_app, entry, templateText);
    } catch (const CCoreException& e) {
        SetError(e.GetMessage());
        Log(Error());
        if (e.GetCode() == kErrorDeviceLost) {
            // The program resets the renderer; this run counts as done.
            *skipped = true;
            ServiceEvent reset;
            reset.message = kResetRendererMessage;
            reset.code = 1;
            PostEvent(reset);
            return true;
        }
        return false;
    }
    return true;
}

bool CFTPExports::Send(const std::string& target, const std::vector<char>& body) {
    // A local target is written again every second until it succeeds. A stop during this answers
    // true, so Work does not treat it as a failure.
    if (IsLocalTarget(target)) {
        std::string path = target;
        std::replace(path.begin(), path.end(), '\\', '/');
        std::string lastLogged;
        while (!m_ftp.WriteLocalFile(body.data(), body.size(), path)) {
            SetError("Unable to write buffer. " + m_ftp.GetError());
            // Logged when it changes, not every second while it lasts.
            if (Error() != lastLogged) {
                Log(Error() + " Trying again every second.");
                lastLogged = Error();
            }
            if (WaitForStop(1000))
                return true;
        }
        if (!lastLogged.empty())
            SetError(std::string());
        Log("File written: " + path + " (" + std::to_string(body.size()) + " bytes).");
        return true;
    }
    // Without a connection, the failure is marked as an FTP failure, and true comes back only when
    // a stop was asked for.
    if (!EnsureConnected()) {
        m_ftpFailure = true;
        return StopRequested();
    }
    Post(kFtpEventTransferBegins, 0, target);
    int lastPercent = -1;
    const bool sent =
        m_ftp.UploadBuffer(body.data(), body.size(), target, [&](int64_t done, int64_t total) {
            // Sent only when the percent changes; for example, 512 of 2048 bytes gives 25.
            const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
            if (percent != lastPercent) {
                Post(kExportsProgress, percent);
                lastPercent = percent;
            }
        });
    // Checked before `sent`, so a refused rename is noted after success and after failure alike.
    NoteRenameRefusal();
    if (!sent) {
        if (StopRequested())
            return true;
        m_ftpFailure = true;
        SetError("Unable to send buffer. " + m_ftp.GetError());
        const bool quiet = IsWaitingForServer();  // the outage is logged already
        if (!quiet)
            Log(Error());
        // Dropping the connection makes the next try connect anew, which also removes the failed
        // upload's temporary file.
        m_ftp.Disconnect();
        if (!quiet)
            Log("Close connection.");
        return false;
    }
    Post(kExportsUploadEnded);
    ServerAnswered();
    Log("File sent: " + target + " (" + std::to_string(body.size()) + " bytes).");
    return true;
}

bool CFTPExports::ExportFile(ExportEntry& entry) {
    const time_t started = time(nullptr);
    // The name is expanded once, from the start time of this run.
    const std::string target = ExpandRemoteName(entry.remoteFile, started);
    // While the server is away, its tries are not logged one by one.
    if (!IsWaitingForServer() || IsLocalTarget(target))
        Log("Exporting to " + target);
    std::vector<char> body;
    bool skipped = false;
    if (!Produce(entry, &body, &skipped))
        return false;
    if (skipped) {
        entry.lastRun = Now();
        return true;
    }
    // An empty body sends nothing, but the run still counts and lastRun moves on.
    if (!body.empty() && !Send(target, body))
        return false;
    // lastRun is rounded from the time after the send, so the next due time stays on an interval
    // boundary.
    entry.lastRun = static_cast<uint32_t>(RoundedLastRun(time(nullptr), entry.updateInterval));
    return true;
}

// The hooks tie the folder sync to this service's connection, log, progress events and stop.
// `sent` counts the files that went out.
bool CFTPExports::ExportFolder(ExportEntry& entry) {
    FolderSyncHooks hooks;
    hooks.connect = [this] { return EnsureConnected(); };
    hooks.fileBegins = [this](const std::string& name) { Post(kFtpEventTransferBegins, 0, name); };
    hooks.progress = [this](int percent) { Post(kExportsProgress, percent); };
    hooks.log = [this](const std::string& line) { Log(line); };
    hooks.stopped = [this] { return StopRequested(); };
    int sent = 0;
    hooks.fileSent = [&](const std::string& target) {
        ++sent;
        Log("File sent: " + target);
    };
    const std::string syncLog =
        m_app.GetPaths().InHome("Sync/" + SyncLogName(entry.localDirectory, entry.remoteDirectory));
    std::string error;
    const bool ok =
        RunFolderExport(m_ftp, entry.localDirectory, entry.remoteDirectory, syncLog, hooks, &error);
    NoteRenameRefusal();
    if (!ok) {
        if (StopRequested())
            return true;
        // Counted as an FTP failure only for a remote folder where the client holds a request
        // error code. Otherwise the failure ends Work.
        const bool byFtp = !IsLocalTarget(entry.remoteDirectory) && m_ftp.GetErrorCode() != 0;
        m_ftpFailure = byFtp;
        const bool quiet = byFtp && IsWaitingForServer();
        if (error != Error() && !quiet)  // a failed connect is logged already
            Log(error);
        SetError(error);
        if (m_ftp.IsConnected() && !IsLocalTarget(entry.remoteDirectory)) {
            m_ftp.Disconnect();
            if (!quiet)
                Log("Close connection.");
        }
        return false;
    }
    // Only an upload that really happened shows that the server is back.
    if (!IsLocalTarget(entry.remoteDirectory) && sent > 0)
        ServerAnswered();
    // Unlike file entries, lastRun is not rounded here.
    entry.lastRun = Now();
    return true;
}
