// The syntaxes of stylesheet attribute values. Numbers are read the way a
// C++ stream reads them (leading blanks skipped, reading stops at the first
// character that cannot belong to the number) but never through the process
// or thread locale: the core runs under the user's locale, whose decimal
// separator may be a comma, while stylesheets always write a point.
//
// The Parse functions return false and leave `value` unchanged when the text
// holds no number of that type (empty, a letter first, out of range), so a
// stylesheet's mistake keeps the documented default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool ParseUnsigned(std::string_view text, uint32_t& value);
bool ParseInteger(std::string_view text, int32_t& value);
// A 32-bit float; infinities and NaN are not numbers here.
bool ParseNumber(std::string_view text, float& value);

// AARRGGBB: exactly 8 characters, else 0. A character that is not a
// hexadecimal digit counts as 0.
uint32_t ParseColour(std::string_view text);
// A number when the first character is a decimal digit, else names joined by
// "|": top 1, left 2, hcenter 4, right 8, vcenter 16, bottom 32, center 20,
// relative 64, tangent 128. Unknown names add nothing.
uint32_t ParseSideFlags(std::string_view text);
// As side flags with the names vertical 1, variable 2, horizontal 0.
uint32_t ParseOrientationFlags(std::string_view text);
// True exactly for "logarithmic".
bool ParseLogarithmic(std::string_view text);

// The pieces of a ";"-separated list: empty pieces between separators count,
// the piece after the last ";" only when it is not empty.
std::vector<std::string> SplitList(std::string_view text);

// Width and precision of numeric labels from "width.precision": the leading
// decimal digits of each part, 0 where there are none.
void ParseNumberFormat(std::string_view format, int& width, int& precision);
