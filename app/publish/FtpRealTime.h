// The real-time export: one small text file kept close to live on the web
// server. Every `UpdateInterval` seconds the `FTP_REALTIME_EXPORT` template
// is filled with the latest values through the core's string context and
// the text is sent to `RemoteFile` (a name on the `FTP` server, or a local
// path), by default "data.txt". Its log is Logs/FTP-RealTime.log.
#pragma once

#include <string>

#include "FtpService.h"
#include "NBOptions.h"

// Notification codes of the real-time export beyond those of every FTP
// service.
constexpr int kRealTimeUploadEnded = 5;

class CFTPRealTime : public CFtpService {
  public:
    CFTPRealTime(CNimbuloApp& app, CServiceListener& listener);
    ~CFTPRealTime() override;

    const char* GetName() const override { return "Real-time export"; }
    int GetMessageNumber() const override { return kRealTimeMessage; }

    // Rounds made since the start (uploads attempted, empty texts included).
    int GetRounds() const { return m_rounds.load(); }

  protected:
    void TakeSettings(const CNBOptions& options) override;
    bool Work() override;

  private:
    bool Round(int context);
    bool Send(const std::string& text);

    ExportEntry m_entry;
    std::string m_sources[3];
    std::atomic<int> m_rounds{0};
};
