#include "Units.h"

#include <cfloat>
#include <charconv>

#include "Probes.h"

namespace {

uint32_t Nibble(uint32_t flags, uint32_t kind) {
    return flags & kind;
}

// Number formats: fixed with a number of decimals, or the general format with
// 6 significant digits. Always a point, never grouping, whatever the locale.
constexpr int kGeneral = -1;

std::string FormatNumber(float value, int decimals) {
    char buffer[64];
    const double v = value;
    std::to_chars_result r =
        decimals == kGeneral
            ? std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6)
            : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

int DecimalsFor(uint32_t flags, uint32_t kind) {
    switch (kind) {
        case kUnitTemperature: return 1;
        case kUnitSpeed:
            switch (Nibble(flags, kUnitSpeed)) {
                case kKmh:
                case kMph: return 1;
                case kMetresPerSecond:
                case kKnot: return 2;
                default: return kGeneral;
            }
        case kUnitRainfall:
            switch (Nibble(flags, kUnitRainfall)) {
                case kMillimetre:
                case kLitrePerSquareMetre: return 1;
                case kInch: return 3;
                default: return kGeneral;
            }
        case kUnitPressure:
            // Pressures follow the rainfall unit: one decimal with rain in mm.
            return Nibble(flags, kUnitRainfall) == kMillimetre ? 1 : kGeneral;
        case kUnitAltitude: return 0;
        case kUnitNone: return 1;
        default: return kGeneral;
    }
}

// Conversion of one group: the factor between two units, 0 when the pair has none.
float PressureFactor(uint32_t from, uint32_t to) {
    if (from == kHectopascal && to == kMmHg)
        return 0.75028f;
    if (from == kHectopascal && to == kInHg)
        return 0.02953f;
    if (from == kMmHg && to == kHectopascal)
        return 1.3328f;
    if (from == kMmHg && to == kInHg)
        return 0.03937f;
    if (from == kInHg && to == kHectopascal)
        return 33.8636f;
    if (from == kInHg && to == kMmHg)
        return 25.4f;
    return 0;
}

float RainfallFactor(uint32_t from, uint32_t to) {
    const bool fromMetric = from == kMillimetre || from == kLitrePerSquareMetre;
    const bool toMetric = to == kMillimetre || to == kLitrePerSquareMetre;
    if (fromMetric && to == kInch)
        return 0.03937f;
    if (from == kInch && toMetric)
        return 25.40005f;
    return 0;
}

float SpeedFactor(uint32_t from, uint32_t to) {
    struct Pair {
        uint32_t from, to;
        float factor;
    };
    static const Pair kPairs[] = {
        {kMetresPerSecond, kKmh, 3.6f},
        {kMetresPerSecond, kKnot, 1.944f},
        {kMetresPerSecond, kMph, 2.237f},
        {kKmh, kMetresPerSecond, 0.2778f},
        {kKmh, kKnot, 0.54f},
        {kKmh, kMph, 0.6214f},
        {kKnot, kMetresPerSecond, 0.5144f},
        {kKnot, kMph, 1.151f},
        {kKnot, kKmh, 1.852f},
        {kMph, kMetresPerSecond, 0.447f},
        {kMph, kKnot, 0.869f},
        {kMph, kKmh, 1.609f},
    };
    for (const Pair& p : kPairs) {
        if (p.from == from && p.to == to)
            return p.factor;
    }
    return 0;
}

float AltitudeFactor(uint32_t from, uint32_t to) {
    if (from == kMetre && to == kFoot)
        return 3.281f;
    if (from == kFoot && to == kMetre)
        return 0.305f;
    return 0;
}

// The groups that convert: every other probe keeps its values, evapotranspiration
// included although it is formatted as rainfall.
uint32_t ConversionGroup(int probe) {
    switch (probe) {
        case kAbsolutePressure:
        case kRelativePressure: return kUnitPressure;
        case kAbsoluteRainfall:
        case kRelativeRainfall:
        case kRainfall1h:
        case kRainfall24h: return kUnitRainfall;
        case kWindSpeed:
        case kWindGust:
        case kWindSpeed10: return kUnitSpeed;
        case kCloudBase: return kUnitAltitude;
        default:
            return IsProbe(probe) && GetProbeInfo(probe).unitKind == kUnitTemperature
                       ? kUnitTemperature
                       : kUnitNoKind;
    }
}

}  // namespace

uint32_t GetUnitKind(int probe) {
    return IsProbe(probe) ? GetProbeInfo(probe).unitKind : kUnitNoKind;
}

std::string GetUnitText(uint32_t flags, uint32_t kind) {
    const uint32_t n = Nibble(flags, kind);
    switch (kind) {
        case kUnitTemperature:
            if (n == kCelsius)
                return "\xB0"
                       "C";
            if (n == kFahrenheit)
                return "\xB0"
                       "F";
            return "NA";
        case kUnitSpeed:
            if (n == kKmh)
                return "km/h";
            if (n == kMetresPerSecond)
                return "m/s";
            if (n == kKnot)
                return "knot";
            if (n == kMph)
                return "mph";
            return "NA";
        case kUnitRainfall:
            if (n == kMillimetre)
                return "mm";
            if (n == kLitrePerSquareMetre)
                return "l/m\xB2";
            if (n == kInch)
                return "in";
            return "NA";
        case kUnitPressure:
            if (n == kHectopascal)
                return "hPa";
            if (n == kMmHg)
                return "mmHg";
            if (n == kInHg)
                return "inHg";
            return "NA";
        case kUnitAltitude:
            if (n == kMetre)
                return "m";
            if (n == kFoot)
                return "ft";
            return "NA";
        default: return "";
    }
}

std::string FormatValue(uint32_t flags, float value, uint32_t kind, int probe, bool withUnit,
                        bool withSign) {
    if (IsProbe(probe))
        kind = GetProbeInfo(probe).unitKind;
    std::string text;
    if (IsMissing(value)) {
        text = "NA";
    } else {
        if (withSign && value > 0)
            text = "+";
        text += FormatNumber(value, DecimalsFor(flags, kind));
    }
    if (withUnit) {
        text += ' ';
        text += GetUnitText(flags, kind);
    }
    return text;
}

void ConvertSeries(int probe, uint32_t fromFlags, uint32_t toFlags, float* values, size_t count) {
    const uint32_t group = ConversionGroup(probe);
    if (group == kUnitNoKind)
        return;
    const uint32_t from = Nibble(fromFlags, group);
    const uint32_t to = Nibble(toFlags, group);
    if (from == to)
        return;

    if (group == kUnitTemperature) {
        if (from == kCelsius && to == kFahrenheit) {
            for (size_t i = 0; i < count; ++i) {
                if (!IsMissing(values[i]))
                    values[i] = values[i] * 1.8f + 32.0f;
            }
        } else if (from == kFahrenheit && to == kCelsius) {
            for (size_t i = 0; i < count; ++i) {
                if (!IsMissing(values[i]))
                    values[i] = (values[i] - 32.0f) / 1.8f;
            }
        }
        return;
    }

    float factor = 0;
    switch (group) {
        case kUnitPressure: factor = PressureFactor(from, to); break;
        case kUnitRainfall: factor = RainfallFactor(from, to); break;
        case kUnitSpeed: factor = SpeedFactor(from, to); break;
        case kUnitAltitude: factor = AltitudeFactor(from, to); break;
    }
    if (factor == 0)
        return;
    for (size_t i = 0; i < count; ++i) {
        if (!IsMissing(values[i]))
            values[i] *= factor;
    }
}
