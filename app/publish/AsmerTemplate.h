// The text file ASMER receives: a template of 95 fields joined by "|", filled
// by the core's string context from the current values and the day's,
// month's and year's statistics.
#pragma once

#include <string>

// Remote name of the filled file.
inline constexpr const char* kAsmerFileName = "AsMER_nimbulo.txt";

// The template, handed to the core as one text.
const std::string& AsmerTemplate();
