#include "StartupServices.h"

#include "FtpExports.h"
#include "FtpRealTime.h"
#include "NimbuloApp.h"
#include "WebServer.h"
#include "WebsiteExports.h"

std::vector<std::unique_ptr<CPublishService>> MakeStartupServices(CNimbuloApp& app,
                                                                  CServiceListener& listener) {
    std::vector<std::unique_ptr<CPublishService>> services;
    const CNBOptions& o = app.GetOptions();
    if (o.exportsAtStartup)
        services.push_back(std::make_unique<CFTPExports>(app, listener));
    if (o.realTimeAtStartup)
        services.push_back(std::make_unique<CFTPRealTime>(app, listener));
    if (o.awekas.enabled || o.previMeteo.enabled || o.wunderground.enabled ||
        o.pwsWeather.enabled || o.asmer.enabled || o.windy.enabled || o.mqtt.enabled)
        services.push_back(std::make_unique<CWebsiteExports>(app, listener));
    if (o.httpAtStartup)
        services.push_back(std::make_unique<CWebServer>(app, listener));
    return services;
}
