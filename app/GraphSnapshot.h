// "nimbulo --render FILE": the graph of the last 24 hours drawn with the
// stylesheet of new graph tabs (`Stylesheet`) into a picture file, once —
// for a look at the station from a shell or a cron job.
#pragma once

#include <string>

#include "NimbuloApp.h"

// Renders into `path` (PNG, or JPEG / BMP by the extension ".jpg", ".jpeg",
// ".bmp"). False with `error` set when the core refuses or the file cannot be
// written.
bool RenderGraphSnapshot(CNimbuloApp& app, const std::string& path, std::string* error);
