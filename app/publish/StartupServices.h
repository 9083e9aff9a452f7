// The services set to start with the program, made from the settings in the
// order the program starts them: FTP exports, real-time export, weather
// network uploads, HTTP server.
#pragma once

#include <memory>
#include <vector>

#include "PublishService.h"

class CNimbuloApp;

// Every service whose start-up key is set (FTP `ExportsAtStartup`,
// `RealTimeAtStartup`, an `Enabled` network, HTTP `AtStartup`), not yet
// started.
std::vector<std::unique_ptr<CPublishService>> MakeStartupServices(CNimbuloApp& app,
                                                                  CServiceListener& listener);
