/*
 * Turns the text a pushing weather station sends into a Reading. ParseForm splits and
 * percent-decodes a form body or query into key/value pairs (SplitTarget first separates a query
 * glued to the path), and Interpret walks those pairs in request order. Identity fields fill the
 * station key, password, console time and firmware. Named fields go through the Fields table of
 * setters that convert to archive units, and numbered sensor families go through Channel and
 * SetChannel. Number screens every value first, and keys neither kept nor listed by IsKnownUnused
 * come back as unknown.
 */
#include "PushFields.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "WdatFolder.h"

namespace push {

namespace {

// One hex digit of a %XX escape, in either case, or -1 so that Decode can reject the escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Clears and fills out; false when a "%" is not followed by two hex digits, as in "a%4" or "%zz".
// The output never grows past the input, since each escape turns three characters into one byte.
bool Decode(std::string_view text, std::string* out) {
    out->clear();
    out->reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out->push_back(' ');
        } else if (c == '%') {
            // The escape needs positions i + 1 and i + 2: for "%4" at the end, i + 2 equals the
            // size and the text is refused.
            if (i + 2 >= text.size())
                return false;
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // "%41" gives 4 * 16 + 1 = 65, and "%00" puts a zero byte into the string.
            out->push_back(static_cast<char>(high * 16 + low));
            // Skips the two hex digits; the loop's own increment passes the "%".
            i += 2;
        } else {
            out->push_back(c);
        }
    }
    return true;
}

// A number the way the stations write it; nothing for -9999 (their "no
// reading"), for text that is not wholly a number, and for absurd sizes.
std::optional<double> Number(const std::string& text) {
    // Bounds the text handed to strtod; an empty value, as in "tempf=", is no reading.
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text, so "12.5abc" stops at "a" and is refused, as are inf,
    // nan and magnitudes over ten million.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || std::fabs(value) > 1e7)
        return std::nullopt;
    // Spellings such as "-9999.0" land in this band too.
    if (value <= -9999.0 && value >= -9999.5)
        return std::nullopt;
    return value;
}

double Fahrenheit(double celsius) {
    return celsius * 9.0 / 5.0 + 32.0;
}
// Hectopascals per inch of mercury; relbaro 1013.25 gives about 29.92 inHg.
constexpr double kHectopascalsPerInch = 33.8639;
// The divisor that turns the lux of the "light" field into W/m².
constexpr double kLuxPerWattPerSquareMetre = 126.7;

// A field family "prefix<n>suffix" (temp1f, soilmoisture12, tf_ch3): n, or 0
// when the name is not of the family.
int Channel(const std::string& key, std::string_view prefix, std::string_view suffix) {
    // The key must be longer than prefix plus suffix so at least one digit fits between them;
    // "tempf" against ("temp", "f") has no room and gives 0, which keeps the outdoor field out of
    // the family.
    if (key.size() <= prefix.size() + suffix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string digits =
        key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    // One or two digits only, so "tempinf" (digits "in") and "temp123f" give 0.
    if (digits.empty() || digits.size() > 2)
        return 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
    }
    const int n = std::atoi(digits.c_str());
    // Channels run from 1 to 16, the size of the largest array filled (soilMoistures); "temp0f"
    // and "temp17f" give 0.
    return n >= 1 && n <= 16 ? n : 0;
}

using Setter = std::function<void(Reading&, double)>;

// Built once on first use. Rain amounts in inches become hundredths: totalrainin 1.23 gives 1.23 *
// 100, just under 123 in binary, which llround brings back to 123. Metric names convert on the
// way: intemp 20 gives 68 °F, rainrate 5.08 mm/h gives 20 hundredths per hour. Aliases such as
// tempinf and indoortempf set the same member, so the later one in the request wins.
const std::map<std::string, Setter, std::less<>>& Fields() {
    static const std::map<std::string, Setter, std::less<>> fields = {
        {"tempf", [](Reading& r, double v) { r.outsideTemp = v; }},
        {"humidity", [](Reading& r, double v) { r.outsideHumidity = v; }},
        {"tempinf", [](Reading& r, double v) { r.insideTemp = v; }},
        {"indoortempf", [](Reading& r, double v) { r.insideTemp = v; }},
        {"humidityin", [](Reading& r, double v) { r.insideHumidity = v; }},
        {"indoorhumidity", [](Reading& r, double v) { r.insideHumidity = v; }},
        {"baromrelin", [](Reading& r, double v) { r.barometer = v; }},
        {"baromin", [](Reading& r, double v) { r.barometer = v; }},
        {"baromabsin", [](Reading& r, double v) { r.stationBarometer = v; }},
        {"absbaromin", [](Reading& r, double v) { r.stationBarometer = v; }},
        {"winddir", [](Reading& r, double v) { r.windDirection = v; }},
        {"windspeedmph", [](Reading& r, double v) { r.windSpeed = v; }},
        {"windgustmph", [](Reading& r, double v) { r.windGust = v; }},
        {"windgustdir", [](Reading& r, double v) { r.gustDirection = v; }},
        {"solarradiation", [](Reading& r, double v) { r.solar = v; }},
        {"uv", [](Reading& r, double v) { r.uv = v; }},
        {"UV", [](Reading& r, double v) { r.uv = v; }},
        {"rainratein", [](Reading& r, double v) { r.rainRate = v * 100.0; }},
        {"rrain_piezo", [](Reading& r, double v) { r.piezoRainRate = v * 100.0; }},
        {"totalrainin", [](Reading& r, double v) { r.totalRain = std::llround(v * 100.0); }},
        {"yearlyrainin", [](Reading& r, double v) { r.yearlyRain = std::llround(v * 100.0); }},
        {"yrain_piezo", [](Reading& r, double v) { r.piezoYearlyRain = std::llround(v * 100.0); }},
        // The metric names of the HP1001 console.
        {"intemp", [](Reading& r, double v) { r.insideTemp = Fahrenheit(v); }},
        {"outtemp", [](Reading& r, double v) { r.outsideTemp = Fahrenheit(v); }},
        {"relbaro", [](Reading& r, double v) { r.barometer = v / kHectopascalsPerInch; }},
        {"absbaro", [](Reading& r, double v) { r.stationBarometer = v / kHectopascalsPerInch; }},
        {"light", [](Reading& r, double v) { r.solar = v / kLuxPerWattPerSquareMetre; }},
        {"rainrate", [](Reading& r, double v) { r.rainRate = v / 25.4 * 100.0; }},
    };
    return fields;
}

// Fields that carry nothing the archive keeps.
bool IsKnownUnused(const std::string& key) {
    // Exact, case-sensitive names, scanned one by one.
    static const char* const kNames[] = {
        "PASSKEY",
        "ID",
        "PASSWORD",
        "stationtype",
        "model",
        "freq",
        "runtime",
        "heap",
        "interval",
        "dateutc",
        "softwaretype",
        "action",
        "realtime",
        "rtfreq",
        "lowbatt",
        "MAC",
        "maxdailygust",
        "winddir_avg10m",
        "windspdmph_avg10m",
        "windspdmph_avg2m",
        "winddir_avg2m",
        "windgustmph_max10m",
        "windgustmph_10m",
        "windgustdir_10m",
        "eventrainin",
        "hourlyrainin",
        "dailyrainin",
        "weeklyrainin",
        "monthlyrainin",
        "last24hourlyrainin",
        "rainin",
        "erain_piezo",
        "hrain_piezo",
        "drain_piezo",
        "wrain_piezo",
        "mrain_piezo",
        "srain_piezo",
        "last24hrain_piezo",
        "co2",
        "co2_24h",
        "tf_co2",
        "humi_co2",
        "pm25_co2",
        "pm25_24h_co2",
        "pm10_co2",
        "pm10_24h_co2",
        "lightning",
        "lightning_time",
        "lightning_num",
        "lightning_day",
        "lightning_distance",
        "lightning_hour",
        "pm25",
        "pm25_in",
        "pm25_24h",
        "pm25_in_24h",
        "dewptf",
        "windchillf",
        "feelslikef",
        "heatindexf",
        "dewptinf",
        "feelslikein",
        "dailyrain",
        "tz",
        "date",
        "weeklyrain",
        "monthlyrain",
        "yearlyrain",
    };
    for (const char* name : kNames) {
        if (key == name)
            return true;
    }
    // A substring test: any key containing "batt" or "_volt" anywhere counts as known.
    if (key.find("batt") != std::string::npos || key.find("_volt") != std::string::npos)
        return true;  // battery states of every sensor generation
    // Families matched through Channel, so only members numbered 1 to 16 count; an empty suffix
    // matches keys like "leak3" or "pm25_ch2".
    static const std::pair<const char*, const char*> kFamilies[] = {
        {"pm25_ch", ""},   {"pm25_avg_24h_ch", ""}, {"leak", ""},           {"leak_ch", ""},
        {"temp", "f"},     {"humidity", ""},        {"soilhum", ""},        {"tf_ch", ""},
        {"soiltemp", "f"}, {"soilmoisture", ""},    {"leafwetness_ch", ""}, {"soilad", ""},
        {"pm10_ch", ""},
    };
    for (const auto& [prefix, suffix] : kFamilies) {
        if (Channel(key, prefix, suffix) != 0)
            return true;
    }
    return false;
}

// The numbered sensor fields; true when `key` is one of them.
bool SetChannel(Reading& r, const std::string& key, double value,
                std::array<std::optional<double>, 6>* probes) {
    // Each family stores only as many channels as its Reading array holds; a higher number still
    // returns true, so temp12f counts as recognised while its value is dropped.
    if (int n = Channel(key, "temp", "f"); n != 0) {
        if (n <= 8)
            r.extraTemps[n - 1] = value;
        return true;
    }
    if (int n = Channel(key, "humidity", ""); n != 0) {
        if (n <= 8)
            r.extraHumidities[n - 1] = value;
        return true;
    }
    if (int n = Channel(key, "soiltemp", "f"); n != 0) {
        if (n <= 6)
            r.soilTemps[n - 1] = value;
        return true;
    }
    if (int n = Channel(key, "tf_ch", ""); n != 0) {
        // Probe values go to the caller's array, not the Reading, so Interpret can use them only
        // where no soil sensor reported.
        if (n <= 6)
            (*probes)[n - 1] = value;
        return true;
    }
    if (int n = Channel(key, "soilmoisture", ""); n != 0) {
        // Both moisture families share the 16-slot array, which matches Channel's upper bound, so
        // no check is needed; when both name one channel the later pair wins.
        r.soilMoistures[n - 1] = value;
        return true;
    }
    if (int n = Channel(key, "soilhum", ""); n != 0) {
        r.soilMoistures[n - 1] = value;
        return true;
    }
    if (int n = Channel(key, "leafwetness_ch", ""); n != 0) {
        if (n <= 8)
            r.leafWetness[n - 1] = value;
        return true;
    }
    return false;
}

// Reads one to five decimal digits at *at and then requires the stop character unless stop is
// '\0'. Only on success are *at and *value changed. Five digits keep v below 100000, far from int
// overflow. For "2016-5-10" with stop '-', it stores 2016 and leaves *at on the "5".
bool ReadInt(std::string_view text, size_t* at, int* value, char stop) {
    size_t i = *at;
    int v = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 5) {
        v = v * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (stop != '\0') {
        if (i >= text.size() || text[i] != stop)
            return false;
        ++i;
    }
    *at = i;
    *value = v;
    return true;
}

}  // namespace

bool ParseForm(std::string_view text, std::vector<Pair>* pairs, std::string* error) {
    pairs->clear();
    // Checked before anything is stored, so what is allocated stays bounded by kMaxRequestBytes.
    if (text.size() > kMaxRequestBytes) {
        *error = "the request carries more than " + std::to_string(kMaxRequestBytes) + " bytes";
        return false;
    }
    size_t begin = 0;
    // "<=" lets the piece after the last "&" be read; "a=1&&b" gives "a=1", an empty piece that is
    // skipped, and "b", and an empty text gives no pairs.
    while (begin <= text.size()) {
        size_t end = text.find('&', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = text.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty())
            continue;
        // Checked before adding, so exactly kMaxPairs pairs pass and one more fails.
        if (pairs->size() == kMaxPairs) {
            *error = "the request carries more than " + std::to_string(kMaxPairs) + " fields";
            return false;
        }
        const size_t equals = piece.find('=');
        Pair pair;
        // Without "=", substr(0, npos) decodes the whole piece as the key and the value stays
        // empty; only the first "=" splits, so "k=a=b" gives the value "a=b". On failure *pairs
        // keeps what was decoded before the bad piece.
        if (!Decode(piece.substr(0, equals), &pair.key) ||
            (equals != std::string_view::npos && !Decode(piece.substr(equals + 1), &pair.value))) {
            *error = "the request holds a malformed %-escape";
            return false;
        }
        pairs->push_back(std::move(pair));
    }
    return true;
}

void SplitTarget(std::string_view target, std::string* path, std::string* query) {
    const size_t mark = target.find('?');
    if (mark != std::string_view::npos) {
        *path = std::string(target.substr(0, mark));
        *query = std::string(target.substr(mark + 1));
        return;
    }
    // Without "?", the earliest of these keys starts the query: "/uploadPASSKEY=ab&tempf=70" gives
    // the path "/upload" and the query "PASSKEY=ab&tempf=70". When none occurs, the whole target
    // is the path and the query is empty.
    static const char* const kFirstKeys[] = {
        "PASSKEY=", "ID=", "MAC=", "stationtype=", "dateutc=", "tempf=", "tempinf="};
    size_t first = std::string_view::npos;
    for (const char* key : kFirstKeys) {
        const size_t at = target.find(key);
        if (at != std::string_view::npos && at < first)
            first = at;
    }
    *path = std::string(target.substr(0, first));
    *query = first == std::string_view::npos ? std::string() : std::string(target.substr(first));
}

std::optional<int64_t> ParseUtcStamp(std::string_view text) {
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Each part is read up to its own separator, and after the seconds the text must end, so "now"
    // fails at the year and "2021-07-23 17:13:34Z" fails at the end.
    if (!ReadInt(text, &at, &year, '-') || !ReadInt(text, &at, &month, '-') ||
        !ReadInt(text, &at, &day, ' ') || !ReadInt(text, &at, &hour, ':') ||
        !ReadInt(text, &at, &minute, ':') || !ReadInt(text, &at, &second, '\0') ||
        at != text.size())
        return std::nullopt;
    // A second of 60 passes, as a leap second does; the day is not checked against the month here.
    if (year < 2000 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    // Minutes from MinuteOfWallTime, times 60, plus the seconds: "2021-07-23 17:13:34" adds 34 to
    // the minute of 17:13 times 60.
    return wdat::MinuteOfWallTime(year, month, day, hour, minute) * 60 + second;
}

Reading Interpret(const std::vector<Pair>& pairs) {
    Reading r;
    // Probe temperatures are held apart until all pairs are read; six, like soilTemps.
    std::array<std::optional<double>, 6> probes{};
    for (const Pair& pair : pairs) {
        // The first PASSKEY or ID decides the key; any later one is ignored.
        if (pair.key == "PASSKEY" || pair.key == "ID") {
            if (r.stationKey.empty())
                r.stationKey = pair.value;
            continue;
        }
        if (pair.key == "PASSWORD") {
            r.password = pair.value;
            continue;
        }
        if (pair.key == "dateutc") {
            // A later dateutc replaces an earlier one, and one that fails to parse, such as "now",
            // leaves consoleTime empty.
            r.consoleTime = ParseUtcStamp(pair.value);
            continue;
        }
        if (pair.key == "stationtype" || pair.key == "softwaretype") {
            // Capped at 64 characters; whichever of the two names comes later wins.
            r.firmware = pair.value.substr(0, 64);
            continue;
        }
        const auto field = Fields().find(pair.key);
        if (field != Fields().end()) {
            // readings counts only values that pass Number, so a request that is all -9999 counts
            // 0 and the receiver refuses it.
            if (const std::optional<double> value = Number(pair.value)) {
                field->second(r, *value);
                ++r.readings;
            }
            continue;
        }
        // The families SetChannel handles, tested here so that such a field with an unusable value
        // is dropped instead of reported as unknown.
        if (Channel(pair.key, "temp", "f") != 0 || Channel(pair.key, "humidity", "") != 0 ||
            Channel(pair.key, "soiltemp", "f") != 0 || Channel(pair.key, "tf_ch", "") != 0 ||
            Channel(pair.key, "soilmoisture", "") != 0 || Channel(pair.key, "soilhum", "") != 0 ||
            Channel(pair.key, "leafwetness_ch", "") != 0) {
            if (const std::optional<double> value = Number(pair.value)) {
                SetChannel(r, pair.key, *value, &probes);
                ++r.readings;
            }
            continue;
        }
        if (!IsKnownUnused(pair.key))
            r.unknown.push_back(pair);
    }
    // Probe thermometers (soil or water) fill the soil temperatures that no
    // soil sensor gave.
    for (size_t i = 0; i < probes.size(); ++i) {
        // Runs after every pair, so a soil sensor's value beats a probe on the same channel
        // whatever their order in the request.
        if (!r.soilTemps[i] && probes[i])
            r.soilTemps[i] = probes[i];
    }
    return r;
}

}  // namespace push
