// Small texts the statistics files share: dates of a node's formats and the
// compass text of a wind direction.
#pragma once

#include <cstdint>
#include <string>

namespace stats {

// strftime of a time in local time, in the calling thread's locale.
std::string LocalTimeText(const char* format, int64_t t);

// strftime of a local calendar date (at noon), from its fields: a date past
// the range of the 32-bit period times still gets its names.
std::string LocalDateText(const char* format, int year, int month, int day);

// The wind sector 0..15 of a direction in degrees: the nearest of the 16
// points, with every direction from 348.75° (and anything below 0) in N.
int CompassSector(double degrees);

// "N (350°)": the sector name, and the direction rounded to whole degrees,
// with the degree sign as the ISO-8859-1 byte 0xB0.
std::string CompassText(double degrees);

// printf into a string. The format must be a literal.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace stats
