// The station plugin for the monthly archive files of Vantage Pro stations:
// one file per month, named after its year and month ("2014-03.wlk").
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "PluginBase.h"
#include "WlkFormat.h"

class CPlugin : public CPluginBase {
  public:
    // Reads the daylight-saving setting of the slot's configuration file.
    explicit CPlugin(int slot);

    const char* GetStationName() override { return "Vantage Pro 1&2"; }
    // The options dialog through the form the desktop program offers
    // (PluginOptionsForm.h): the daylight-saving check box with the setting
    // in force; OK stores the choice and writes the configuration file.
    // Without a desktop nothing changes. Returns the setting. Called on the
    // host's user-interface thread while another thread may be reading
    // records: the setting is atomic, and a change applies from the next day
    // read.
    int ShowOptions() override;

    void ReadFile(SourceFile& entry, uint32_t start, uint32_t end, CData* records) override;
    void ReadFileHeader(SourceFile& entry, int* reserved) override;
    bool CheckFile(const std::string& path) override;

    // Whether the station clock follows daylight saving time ("StationUseDST").
    bool GetStationUsesDst() const { return m_stationUsesDst.load(); }
    // Changes the setting and writes the configuration file; false when the
    // file cannot be written.
    bool SetStationUsesDst(bool on);
    std::string GetConfigurationPath() const { return ConfigurationPath("Tarnlink"); }

    // The times of the archive records of day `day` (1..31) of the monthly
    // file at `path`, in file order, as ReadFile gives them; empty when the
    // day holds none or the file is shorter than a header. Throws
    // CPluginException when the file cannot be opened.
    std::vector<uint32_t> TimesOfDay(const std::string& path, int day);

    // The year and month a file name ends with: year, one separator, month
    // and a four-character extension. False when the name carries no date.
    static bool MonthOfFile(const std::string& path, int* year, int* month);
    // The unit flags of the records the station writes: °F, mph, mm, inHg, m.
    static constexpr uint32_t kStationUnits = 0x12031;

  private:
    // Opens a file and reads its header and its size in records; null when
    // the file is shorter than a header.
    std::unique_ptr<CSourceStream> OpenArchive(const std::string& path);
    // Reads the records of days firstDay..lastDay of the open file.
    void LoadDays(FILE* file, int firstDay, int lastDay);
    // The record `number` among those loaded, null when not loaded.
    const uint8_t* Record(int64_t number) const;
    // The archive records of `day` among those loaded and their times, into
    // m_dayRecords and m_dayTimes.
    void ReadDay(int year, int month, int day);
    // Appends the selected records, one probe column after the other.
    void AppendRecords(CData* records) const;

    std::atomic<bool> m_stationUsesDst{false};
    // The file being read and the records of the period in it, reused
    // between files.
    uint8_t m_header[wlk::kHeaderSize] = {};
    int64_t m_held = 0;            // records the file holds
    std::vector<uint8_t> m_bytes;  // records from number m_windowFirst on
    int64_t m_windowFirst = 0;
    std::vector<const uint8_t*> m_dayRecords;
    std::vector<int> m_dayMinutes;
    std::vector<uint32_t> m_dayTimes;
    std::vector<const uint8_t*> m_selectedRecords;
    std::vector<uint32_t> m_selectedTimes;
};
