// The arithmetic of the options pages, apart from their widgets: angles as
// degrees, minutes and seconds, the time zone's text, the conversion of the
// probes' plausible limits between units, and numbers shown so that they read
// back to the same stored value.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace options {

struct Angle {
    int degrees = 0;
    int minutes = 0;
    int seconds = 0;
    bool negative = false;
};

// Degrees, minutes and seconds each rounded down, from |value|.
Angle SplitAngle(float value);
// (degrees + minutes / 60 + seconds / 3600), negative when `negative`, in
// single precision.
float JoinAngle(const Angle& angle);

// "+3 h" for 0 and above, "-5 h" below.
QString TimezoneText(int hours);

// The probes whose limits are in the unit of `kind` (a UnitKind mask).
const std::vector<int>& ProbesOfUnitKind(uint32_t kind);
// A limit of a probe of `kind` converted from the unit flag `from` to `to`
// (the nibbles of that kind); unchanged when they are the same unit.
float ConvertLimit(uint32_t kind, uint32_t from, uint32_t to, float value);

// The shortest text that reads back as the same float.
QString FloatText(float value);
// A number typed by the user: `ok` false when it is no number.
float ParseFloat(const QString& text, bool* ok);

}  // namespace options
