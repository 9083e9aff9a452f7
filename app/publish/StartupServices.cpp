#include "StartupServices.h"

#include "NimbuloApp.h"
#include "WebServer.h"
#include "WebsiteExports.h"

namespace {

// A start-up key whose service this build does not have yet.
void NotBuilt(CNimbuloApp& app, const char* what) {
    TraceMessage(&app.GetMainLog(), kTraceWarning, 1, "Not started: %s is not part of this build",
                 what);
}

}  // namespace

std::vector<std::unique_ptr<CPublishService>> MakeStartupServices(CNimbuloApp& app,
                                                                  CServiceListener& listener) {
    std::vector<std::unique_ptr<CPublishService>> services;
    (void)listener;
    const CNBOptions& o = app.GetOptions();
    if (o.exportsAtStartup)
        NotBuilt(app, "the FTP exports (FTP ExportsAtStartup)");
    if (o.realTimeAtStartup)
        NotBuilt(app, "the real-time export (FTP RealTimeAtStartup)");
    if (o.awekas.enabled || o.previMeteo.enabled || o.wunderground.enabled ||
        o.pwsWeather.enabled || o.asmer.enabled || o.windy.enabled || o.mqtt.enabled)
        services.push_back(std::make_unique<CWebsiteExports>(app, listener));
    if (o.httpAtStartup)
        services.push_back(std::make_unique<CWebServer>(app, listener));
    return services;
}
