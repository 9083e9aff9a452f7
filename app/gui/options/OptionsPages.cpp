/*
 * Lists every options page with its category, tab title number, fallback title, commit rank and
 * factory. List order fixes the tab order within each category, and rank fixes the commit order,
 * so FTP (rank 1) commits first and Custom Probes (rank 14) last.
 */
#include "options/OptionsPages.h"

#include "options/publishing/PublishingPages.h"
#include "weather/ForecastPage.h"

std::vector<OptionsPageInfo> AllOptionsPages(const PluginCoreAccess& plugins) {
    // Commit ranks: the publishing settings first, then the program's, the
    // station's and the networks'.
    return {
        {kCategoryProgram, kPageGeneral, "General", 6, MakeGeneralPage},
        {kCategoryProgram, kPagePlugins, "Plugins", 8,
         [plugins](const OptionsPageContext& context, QWidget* parent) {
             // Fits the three-argument MakePluginsPage to the two-argument factory; plugins is
             // captured by value, so the render job pointer outlives the caller's struct.
             return MakePluginsPage(context, plugins, parent);
         }},
        {kCategoryProgram, kPageStylesheets, "Stylesheets", 4, MakeStylesheetsPage},
        {kCategoryProgram, kPageLocation, "Location", 9, MakeLocationPage},
        {kCategoryStation, kPageForecast, "Forecast", 11, MakeForecastPage},
        {kCategoryStation, kPageProbes, "Probes", 10, MakeProbesPage},
        {kCategoryStation, kPageCustomProbes, "Custom Probes", 14, MakeCustomProbesPage},
        {kCategoryStation, kPageStatistics, "Statistics", 12, MakeStatisticsPage},
        {kCategoryFtp, kPageFtp, "FTP", 1, MakeFtpPage},
        {kCategoryFtp, kPageFtpExports, "FTP Exports", 2, MakeFtpExportsPage},
        {kCategoryFtp, kPageFtpRealTime, "FTP Real Time", 3, MakeFtpRealTimePage},
        {kCategoryHttp, kPageHttp, "HTTP", 5, MakeHttpPage},
        {kCategoryWebsite, kPageWebsite, "Weather Networks", 13, MakeWebsitePage},
        {kCategoryDisplay, kPageDisplay, "Renderer", 7, MakeDisplayPage},
    };
}
