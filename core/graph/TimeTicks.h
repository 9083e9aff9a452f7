// The time axis of line plots: tick counts and fixed labels chosen from the
// length of the graph's period, and the formatting of time labels.
#pragma once

#include <cstdint>
#include <string>

class CD3DGAxis;

// Sets the ticks and labels of a time axis spanning [start, end]: a year
// gets the month names between 13 ticks, a month its day numbers, a week the
// day names, two days and one day hourly ticks with numeric labels; any
// other length keeps 7 major ticks and numeric labels.
void ApplyTimeTicks(CD3DGAxis& axis, uint32_t start, uint32_t end);

// The label of a tick at time `value` (seconds since 1970) in local time
// with a strftime format; an empty format gives hours and minutes above day
// and month. Values outside 0..2147483647 show the time 0.
std::string FormatTimeLabel(double value, const std::string& format);

// Days of a month (1..12) as the month axis counts them: February has 29
// days in every year divisible by 4.
int DaysOfMonth(int year, int month);
