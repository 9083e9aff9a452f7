// What a station that pushes its readings sends: the pairs of a form body or
// a query, and the reading they make. Three protocols share one scheme of
// field names (the "Ecowitt" customized upload, the Ambient Weather upload and
// the Weather Underground upload); their values are imperial except the
// metric names some consoles use. The parsers take untrusted text and bound
// what they accept: they never allocate more than the text's size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace push {

// The largest body or query taken, and the most pairs in one.
constexpr size_t kMaxRequestBytes = 16384;
constexpr size_t kMaxPairs = 400;

struct Pair {
    std::string key;
    std::string value;
};

// Decodes "key=value&key=value" (application/x-www-form-urlencoded: "+" is a
// space, "%XX" a byte). Empty pieces are skipped; a piece without "=" is a key
// with an empty value. False, with the reason in `error`, for text over
// kMaxRequestBytes, more than kMaxPairs pairs or a malformed escape.
bool ParseForm(std::string_view text, std::vector<Pair>* pairs, std::string* error);

// Splits a request target into its path and its query. The query starts
// after the first "?"; without one, an Ambient station glues the pairs to the
// path ("/upload" + "PASSKEY=..&tempf=.."): the path then ends where a known
// identity or reading key followed by "=" begins. The path keeps its escapes.
void SplitTarget(std::string_view target, std::string* path, std::string* query);

// The unit of a reading's rain counters.
enum class RainUnit { kHundredthInch, kTenthMillimetre };

// One reading, in archive units: °F, %, inHg, mph, degrees, W/m², UV index,
// rain in the counter unit. A field absent from the request, or sent as
// -9999 or not as a number, is empty.
struct Reading {
    std::optional<double> outsideTemp, outsideHumidity, insideTemp, insideHumidity;
    std::optional<double> barometer;         // sea-level ("relative")
    std::optional<double> stationBarometer;  // absolute
    std::optional<double> windSpeed, windDirection, windGust, gustDirection;
    std::optional<double> solar, uv;
    // Rain counters and rates. The counters are in `rainUnit`; the rates in
    // the same unit per hour.
    RainUnit rainUnit = RainUnit::kHundredthInch;
    std::optional<int64_t> totalRain, yearlyRain, piezoYearlyRain;
    std::optional<double> rainRate, piezoRainRate;
    std::array<std::optional<double>, 8> extraTemps{}, extraHumidities{};  // °F, %
    std::array<std::optional<double>, 6> soilTemps{};                      // °F
    std::array<std::optional<double>, 16> soilMoistures{};                 // %
    std::array<std::optional<double>, 8> leafWetness{};                    // %

    // Identity: PASSKEY (Ecowitt, Ambient) or ID (Weather Underground).
    std::string stationKey;
    std::optional<std::string> password;  // Weather Underground PASSWORD
    std::optional<int64_t> consoleTime;   // dateutc as Unix seconds
    std::string firmware;                 // stationtype or softwaretype

    // Reading fields recognised with a usable value, and the fields no table
    // names (key and value, for the log).
    int readings = 0;
    std::vector<Pair> unknown;
};

// The reading of a request's pairs. Fields that are known but carry nothing
// the archive keeps (batteries, air quality, lightning, derived values,
// daily rain sums) are neither readings nor unknown.
Reading Interpret(const std::vector<Pair>& pairs);

// "2021-07-23 17:13:34" or "2016-5-10 2:34:15" (UTC) as Unix seconds; "now"
// and anything else give nothing.
std::optional<int64_t> ParseUtcStamp(std::string_view text);

}  // namespace push
