// "nimbulo --set-password SECTION": stores a password, read from standard
// input, scrambled in one section of config.cfg — the way to set a password
// without the options dialog.
#pragma once

#include <string>

#include "AppPaths.h"

// Returns the exit status; messages go to standard error.
int SetPasswordCommand(const AppPaths& paths, const std::string& section);
