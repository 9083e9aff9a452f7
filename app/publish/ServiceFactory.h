// The publishing services made one at a time, by their notification number,
// for the main window's start and stop commands.
#pragma once

#include <memory>

#include "PublishService.h"

class CNimbuloApp;

// The service of `message` (kFtpExportsMessage ...) with the program's
// settings, not started; null when this build does not have that service.
std::unique_ptr<CPublishService> MakePublishService(CNimbuloApp& app, int message,
                                                    CServiceListener& listener);
// The service's name in messages ("the FTP exports").
const char* PublishServiceName(int message);
