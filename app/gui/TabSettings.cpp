#include "TabSettings.h"

#include "IniFile.h"

namespace {

std::string Section(size_t n) {
    return "TAB_" + std::to_string(n);
}

}  // namespace

std::vector<TabRecord> ReadTabRecords(const CIniFile& ini, const std::string& stylesheetsFolder) {
    std::vector<TabRecord> tabs;
    for (size_t n = 0;; ++n) {
        const std::string section = Section(n);
        TabRecord tab;
        tab.title = ini.GetString(section, "Title", "");
        if (tab.title.empty())
            break;
        tab.active = ini.GetString(section, "Active", "0") == "1";
        tab.stylesheet = ini.GetString(section, "Stylesheet", "");
        // A plain file name lives in the stylesheets folder.
        if (!tab.stylesheet.empty() && tab.stylesheet.find('/') == std::string::npos &&
            tab.stylesheet.find('\\') == std::string::npos)
            tab.stylesheet = stylesheetsFolder + tab.stylesheet;
        tab.paneVisible = ini.GetInt(section, "PaneOptionsVisible", 1);
        tab.updateType = ini.GetInt(section, "UpdateType", 0);
        tab.autoUpdate = ini.GetInt(section, "AutoUpdateState", 0);
        tabs.push_back(tab);
    }
    return tabs;
}

void WriteTabRecords(const CIniFile& ini, const std::vector<TabRecord>& tabs) {
    for (size_t n = 0; n < tabs.size(); ++n) {
        const std::string section = Section(n);
        const TabRecord& tab = tabs[n];
        ini.WriteString(section, "Title", tab.title);
        ini.WriteString(section, "Active", tab.active ? "1" : "0");
        if (!tab.stylesheet.empty())
            ini.WriteString(section, "Stylesheet", tab.stylesheet);
        ini.WriteString(section, "PaneOptionsVisible", std::to_string(tab.paneVisible));
        ini.WriteString(section, "AutoUpdateState", std::to_string(tab.autoUpdate));
        ini.WriteString(section, "UpdateType", std::to_string(tab.updateType));
    }
    for (size_t n = tabs.size(); !ini.GetString(Section(n), "Title", "").empty(); ++n)
        ini.DeleteSection(Section(n));
}
