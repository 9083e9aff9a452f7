// The scheduled FTP exports: graphs rendered from a stylesheet, records as
// text or XML, filled text templates and mirrored folders, each entry on its
// own interval, sent to the `FTP` server or written to a local path. The
// service walks its entries every ten seconds and exports those that are due;
// a failed export ends it with an error (the program restarts it after 60 s
// when `ForceRestartOnError` is set). Its log is Logs/FTP-Exports.log.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "FtpService.h"
#include "NBOptions.h"

// Graph formats and data formats of an entry's `Format`.
constexpr int kExportJpeg = 0;
constexpr int kExportPng = 1;
constexpr int kExportBmp = 2;
constexpr int kExportRecordsText = 16;
constexpr int kExportTemplate = 17;
constexpr int kExportRecordsXml = 18;

// Entry kinds of `Type`.
constexpr int kExportGraph = 0;
constexpr int kExportData = 1;
constexpr int kExportFolder = 4;

// Notification codes of the exports beyond those of every FTP service.
constexpr int kExportsProgress = 5;
constexpr int kExportsUploadEnded = 6;
// Sent when the graph renderer lost its device, so that the program resets it.
constexpr int kResetRendererMessage = 1534;

// The service's entry list: graph and data entries as they are, folder
// entries with their folders normalised; any other type left out.
std::vector<ExportEntry> BuildExportEntries(const std::vector<ExportEntry>& settings);
// `pattern` through strftime at `when` (local time); empty when the result
// does not fit in 127 characters.
std::string ExpandRemoteName(const std::string& pattern, time_t when);
// The last run an export at `now` records: for an interval of 5, 10, 15, 20
// or 30 minutes the start of the current step of the hour, for 60 the start
// of the hour, otherwise `now`.
time_t RoundedLastRun(time_t now, int intervalMinutes);

// The core's output for one graph or data entry, on a clone of the
// program's context of its kind (graphic, string or plain) with the entry's
// stylesheet, period, template text and probes. Throws CCoreException.
std::vector<char> ExportBody(CNimbuloApp& app, const ExportEntry& entry,
                             const std::string& templateText);

class CFTPExports : public CFtpService {
  public:
    CFTPExports(CNimbuloApp& app, CServiceListener& listener);
    ~CFTPExports() override;

    const char* GetName() const override { return "FTP exports"; }
    int GetMessageNumber() const override { return kFtpExportsMessage; }

  protected:
    void TakeSettings(const CNBOptions& options) override;
    bool Work() override;
    void Finish() override;

  private:
    bool ExportFile(ExportEntry& entry);
    bool ExportFolder(ExportEntry& entry);
    // The core's output for one graph or data entry; false with the error
    // set; `skipped` when the renderer lost its device (the run counts).
    bool Produce(const ExportEntry& entry, std::vector<char>* body, bool* skipped);
    bool Send(const std::string& target, const std::vector<char>& body);
    void ManageConnection();
    bool GoesByFtp(const ExportEntry& entry) const;

    std::vector<ExportEntry> m_entries;
    bool m_dynamicConnection = false;
    // The last export failed at the server (connect or transfer), not here.
    bool m_ftpFailure = false;
};
