// The pages of the options dialog: where each belongs (its category and tab
// title), the order in which a confirmed dialog commits them, and how each is
// made. The pages of this folder are declared here; the publishing pages and
// the forecast page come from their own folders.
#pragma once

#include <functional>
#include <vector>

#include "options/OptionsPage.h"

class CRenderJob;

// The categories along the top of the dialog, in their order.
enum OptionsCategory : int {
    kCategoryProgram = 0,
    kCategoryStation = 1,
    kCategoryFtp = 2,
    kCategoryHttp = 3,
    kCategoryWebsite = 4,
    kCategoryDisplay = 5,
};
constexpr int kOptionsCategories = 6;

// Tab titles, numbered as the strings file knows them; each page is found
// by its title's number.
enum OptionsPageTitle : int {
    kPageStatistics = 21,
    kPageLocation = 50,
    kPageFtpRealTime = 53,
    kPageForecast = 54,
    kPageStylesheets = 56,
    kPageFtp = 57,
    kPageHttp = 58,
    kPageProbes = 59,
    kPageGeneral = 60,
    kPageFtpExports = 61,
    kPageDisplay = 62,
    kPagePlugins = 63,
    kPageWebsite = 97,
    kPageCustomProbes = 98,
};

using OptionsPageFactory = std::function<COptionsPage*(const OptionsPageContext&, QWidget*)>;

struct OptionsPageInfo {
    int category;      // OptionsCategory
    int title;         // string number of the tab title (OptionsPageTitle)
    const char* text;  // the title when the strings file lacks it
    int commitRank;    // pages are committed in increasing rank
    OptionsPageFactory make;
};

// What the plugin page needs beyond the settings: the render job through
// which its core calls run (so that they never overlap a tab's drawing and
// the window never waits on the core).
struct PluginCoreAccess {
    CRenderJob* job = nullptr;
};

// Every page of the dialog, in category and tab order.
std::vector<OptionsPageInfo> AllOptionsPages(const PluginCoreAccess& plugins);

// The pages of this folder.
COptionsPage* MakeGeneralPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakePluginsPage(const OptionsPageContext& context, const PluginCoreAccess& access,
                              QWidget* parent);
COptionsPage* MakeStylesheetsPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeLocationPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeProbesPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeCustomProbesPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeStatisticsPage(const OptionsPageContext& context, QWidget* parent);
COptionsPage* MakeDisplayPage(const OptionsPageContext& context, QWidget* parent);
