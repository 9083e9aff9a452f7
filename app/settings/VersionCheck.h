// The one network read of the settings: the first line of the revision file
// that announces the latest version of the program.
#pragma once

#include <string>

// Fetches `address` (http or https) with the agent name "Nimbulo", a connect
// time-out of 3 s, a total time-out of 6 s and at most 4 KiB of answer, and
// gives its first line without the line end. False on any failure: no
// address, an unreachable or refusing server, an answer other than 200, a
// time-out or a longer answer.
bool FetchFirstLine(const std::string& address, std::string* line);
