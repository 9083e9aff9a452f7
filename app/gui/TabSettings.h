// The graph tabs in the settings file: one `TAB_%d` section per tab, from 0
// in tab-bar order, ended by the first section without a title.
#pragma once

#include <string>
#include <vector>

class CIniFile;

struct TabRecord {
    std::string title;
    bool active = false;
    std::string stylesheet;  // completed with the stylesheets folder when read
    int paneVisible = 1;
    int autoUpdate = 0;
    int updateType = 0;
};

// The stored tabs; a stylesheet given as a plain file name is completed with
// `stylesheetsFolder` (ending with "/").
std::vector<TabRecord> ReadTabRecords(const CIniFile& ini, const std::string& stylesheetsFolder);
// Writes the tabs, then deletes the sections of tabs that no longer exist
// (from the count on, while a section has a title).
void WriteTabRecords(const CIniFile& ini, const std::vector<TabRecord>& tabs);
