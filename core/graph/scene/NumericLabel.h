// Numeric labels of scales: fixed-point with a number of decimals, padded
// with blanks on the left to a width (both read from a "width.precision"
// format text by the stylesheet reader).
#pragma once

#include <string>

// 3.14159 with width 6 and precision 1 gives "   3.1"; width 0 and
// precision 0 give "3". A value that rounds to zero never shows a minus sign.
std::string FormatNumericLabel(double value, int width, int precision);
