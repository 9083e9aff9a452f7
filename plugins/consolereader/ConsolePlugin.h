// The station plugin that reads the console itself. Its source names the
// console and the archive folder, for example
//   tcp:192.168.1.20:22222;/home/me/station/*.*;
//   serial:/dev/ttyUSB0:19200;/home/me/station/*.*;
// A worker thread downloads the console's archive records into the monthly
// files of the folder; the records are served from those files by the
// archive reader it derives from, exactly as that plugin serves the files the
// station maker's software writes.
//
// Current conditions (LOOP) stay out of the archive: the core's record view
// holds archive records only, and a sample of a moment mixed into them would
// count again in every total and mean. The worker keeps the newest packet
// (CurrentConditions) for the program to show, and uses it to start a
// download as soon as the console has written a record.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ConsoleWorker.h"
#include "WlkReader.h"

class CTraceLog;

class CConsolePlugin : public CPlugin {
  public:
    // Reads the slot's settings (Console_Plugin_<n>.cfg: PollSeconds,
    // SetClock, ClockTolerance) besides the archive reader's.
    CConsolePlugin(int slot, CTraceLog* log);
    // Stops the worker.
    ~CConsolePlugin() override;

    const char* GetStationName() override { return "Vantage Pro 1&2 console"; }
    // The console element and the folder; starts the worker when either
    // changed. Throws CPluginException 1 for a source without exactly one
    // console or without a folder, or with a malformed console address.
    int SetSource(const char* source) override;
    int GetTimeRange(uint32_t* first, uint32_t* last) override;
    int GetRecords(uint32_t start, uint32_t end, CData** records) override;

    // The worker's state; nothing before a source named a console.
    std::optional<console::WorkerStatus> Status() const;
    std::string GetConsoleConfigurationPath() const { return ConfigurationPath("Console"); }

    // While held, no plugin of the library starts a worker (nimbulo --check
    // looks at the archives and asks the console itself, changing no file).
    static void HoldDownloads(bool hold);

  private:
    // Follows the console's daylight-saving mode when the worker learnt it.
    void FollowConsoleClock();
    // The message for a folder that holds no archive yet.
    std::string NoArchiveYet() const;

    CTraceLog* m_log;
    std::string m_consoleText;
    std::string m_folder;
    console::WorkerSettings m_settings;
    std::unique_ptr<console::CConsoleWorker> m_worker;
};
