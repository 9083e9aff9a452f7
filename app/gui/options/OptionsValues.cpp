/*
 * Helpers for the options pages that use no widgets. They split an angle into whole degrees,
 * minutes and seconds and join it back, write the signed time-zone label, give a fixed probe list
 * for each unit kind, convert a probe limit between units of one kind, and write a float as text
 * that parses back to the same value. Each function works only from its arguments and its own
 * constant tables, so they can be called in any order.
 */
#include "options/OptionsValues.h"

#include <cmath>
#include <map>
#include <utility>

#include "Units.h"

namespace options {

// The sign is kept apart and the absolute value is split, so each part is rounded toward zero. For
// example, -12.5 gives negative, 12 degrees, 30 minutes and 0 seconds. Any fraction of a second is
// dropped, not rounded.
Angle SplitAngle(float value) {
    Angle angle;
    angle.negative = value < 0;
    const double a = std::fabs(static_cast<double>(value));
    const double degrees = std::floor(a);
    const double minutes = std::floor((a - degrees) * 60);
    const double seconds = std::floor(((a - degrees) * 60 - minutes) * 60);
    angle.degrees = static_cast<int>(degrees);
    angle.minutes = static_cast<int>(minutes);
    angle.seconds = static_cast<int>(seconds);
    return angle;
}

float JoinAngle(const Angle& angle) {
    const float magnitude = static_cast<float>(angle.degrees) +
                            static_cast<float>(angle.minutes) / 60.0f +
                            static_cast<float>(angle.seconds) / 3600.0f;
    return angle.negative ? -magnitude : magnitude;
}

QString TimezoneText(int hours) {
    // arg already writes the minus for negative hours, so only zero and above need the explicit
    // plus. For example, 0 gives "+0 h".
    return hours < 0 ? QStringLiteral("%1 h").arg(hours) : QStringLiteral("+%1 h").arg(hours);
}

const std::vector<int>& ProbesOfUnitKind(uint32_t kind) {
    static const std::vector<int> kTemperature = {4,  5,  8,  12, 15, 19, 20, 21, 22, 23, 24,
                                                  25, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
    static const std::vector<int> kSpeed = {9, 11, 54};
    static const std::vector<int> kRainfall = {2, 3, 17, 18};
    static const std::vector<int> kPressure = {0, 1};
    static const std::vector<int> kAltitude = {16};
    static const std::vector<int> kNone;
    switch (kind) {
        case kUnitTemperature: return kTemperature;
        case kUnitSpeed: return kSpeed;
        case kUnitRainfall: return kRainfall;
        case kUnitPressure: return kPressure;
        case kUnitAltitude: return kAltitude;
        default: return kNone;
    }
}

float ConvertLimit(uint32_t kind, uint32_t from, uint32_t to, float value) {
    // Masking with the kind keeps only that kind's unit bits, so flags of other kinds in from and
    // to are ignored.
    from &= kind;
    to &= kind;
    if (from == to)
        return value;
    const double x = value;
    // Temperature has an offset, so it is computed rather than looked up. Any target other than
    // Fahrenheit is treated as a conversion from Fahrenheit. For example, 20 toward Fahrenheit
    // gives 20 × 1.8 + 32 = 68.
    if (kind == kUnitTemperature)
        return static_cast<float>(to == kFahrenheit ? x * 1.8 + 32 : (x - 32) / 1.8);
    // Multiplying factors from one unit to another.
    static const std::map<std::pair<uint32_t, uint32_t>, double> kFactors = {
        {{kKmh, kMetresPerSecond}, 0.2778},
        {{kKmh, kKnot}, 0.54},
        {{kKmh, kMph}, 0.6214},
        {{kMetresPerSecond, kKmh}, 3.6},
        {{kMetresPerSecond, kKnot}, 1.944},
        {{kMetresPerSecond, kMph}, 2.237},
        {{kKnot, kKmh}, 1.852},
        {{kKnot, kMetresPerSecond}, 0.5144},
        {{kKnot, kMph}, 1.151},
        {{kMph, kKmh}, 1.609},
        {{kMph, kMetresPerSecond}, 0.447},
        {{kMph, kKnot}, 0.869},
        {{kMillimetre, kInch}, 0.03937},
        {{kLitrePerSquareMetre, kInch}, 0.03937},
        {{kInch, kMillimetre}, 25.40005},
        {{kInch, kLitrePerSquareMetre}, 25.40005},
        {{kHectopascal, kMmHg}, 0.75028},
        {{kHectopascal, kInHg}, 0.02953},
        {{kMmHg, kHectopascal}, 1.3328},
        {{kMmHg, kInHg}, 0.03937},
        {{kInHg, kHectopascal}, 33.8636},
        {{kInHg, kMmHg}, 25.4},
        {{kMetre, kFoot}, 3.281},
        {{kFoot, kMetre}, 0.305},
    };
    // A pair that is not in the table returns the value unchanged. For example, 10 km/h to m/s
    // gives 10 × 0.2778 = 2.778.
    const auto it = kFactors.find({from, to});
    // Millimetres and litres per square metre are the same amount.
    return it == kFactors.end() ? value : static_cast<float>(x * it->second);
}

QString FloatText(float value) {
    // Tries 6, 7 and 8 significant digits and returns the first text that parses back equal, so
    // 0.1f gives "0.1". NaN never equals itself and always ends at nine digits.
    for (int precision = 6; precision < 9; ++precision) {
        const QString text = QString::number(static_cast<double>(value), 'g', precision);
        if (text.toFloat() == value)
            return text;
    }
    return QString::number(static_cast<double>(value), 'g', 9);
}

float ParseFloat(const QString& text, bool* ok) {
    QString t = text.trimmed();
    // Turns commas into dots, so "3,5" reads as 3.5. "1,234.5" becomes "1.234.5" and sets ok
    // false.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toFloat(ok);
}

}  // namespace options
