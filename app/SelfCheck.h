// "nimbulo --check": reads the settings, loads the plugins, looks at the
// archives' time range and says in plain words what is wrong or that all is
// well, without starting anything and without changing a file.
#pragma once

#include "CommandLine.h"

// Returns the exit status: 0 when all is well, 1 when something needs fixing.
int SelfCheckCommand(const CommandLine& line);
