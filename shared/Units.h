// Unit flags, unit texts, value formatting and unit conversion.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Probes.h"

// Unit kinds: the mask of the nibble of the unit flags that holds the unit.
enum UnitKind : uint32_t {
    kUnitNoKind = 0,  // not a unit kind: default number formatting
    kUnitTemperature = 0xF,
    kUnitSpeed = 0xF0,
    kUnitRainfall = 0xF00,
    kUnitPressure = 0xF000,
    kUnitAltitude = 0xF0000,
    kUnitNone = 0xF00000,  // a quantity without a unit
};

// Values of the nibbles. Unit flags of 0 mean °C, km/h, mm and hPa (and no
// altitude unit: the altitude nibble must be 1 or 2).
enum UnitFlag : uint32_t {
    kCelsius = 0x0,
    kFahrenheit = 0x1,
    kKmh = 0x00,
    kMetresPerSecond = 0x10,
    kKnot = 0x20,
    kMph = 0x30,
    kMillimetre = 0x000,
    kLitrePerSquareMetre = 0x100,
    kInch = 0x200,
    kHectopascal = 0x0000,
    kMmHg = 0x1000,
    kInHg = 0x2000,
    kMetre = 0x10000,
    kFoot = 0x20000,
};

// The unit kind mask of a probe; kUnitNoKind outside 0..56.
uint32_t GetUnitKind(int probe);

// The unit text of the nibble of `kind` in `flags`, as ISO-8859-1 bytes
// ("\xB0C" for °C); "NA" for a nibble value without a unit; "" for the kind
// none or a mask that is no unit kind.
std::string GetUnitText(uint32_t flags, uint32_t kind);

// The value as text: "NA" for a missing value or a float extreme, otherwise
// the number with a point and the precision of its unit; "+" before a value
// above 0 when `withSign`; a blank and the unit text after it when `withUnit`.
// The unit kind is the probe's when `probe` is 0..56, otherwise `kind`.
std::string FormatValue(uint32_t flags, float value, uint32_t kind, int probe, bool withUnit,
                        bool withSign);

// True for the no-value marker and the two float extremes, all written "NA".
// Inline: the statistics ask it of every value of every series.
inline bool IsMissing(float value) {
    return value == kNoValue || value == FLT_MAX || value == -FLT_MAX;
}

// Converts `count` values of `probe` in place from the units of `fromFlags` to
// those of `toFlags`, with the factors applied as 32-bit floats. Missing
// values stay missing. Probes of no convertible group are left as they are.
void ConvertSeries(int probe, uint32_t fromFlags, uint32_t toFlags, float* values, size_t count);
