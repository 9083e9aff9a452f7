#include "NetworkRequests.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <utility>

#include "Units.h"

namespace {

// km/h -> mph, °C -> °F, mm -> in, hPa -> inHg, with the networks' factors.
constexpr double kMphPerKmh = 0.6214;
constexpr double kInchesPerMm = 0.03937;
constexpr double kInHgPerHpa = 0.02953;
constexpr double kKmhPerMetrePerSecond = 3.6;

// One request with its shown twin: every piece goes to both, secrets differ.
class RequestText {
  public:
    void Add(const std::string& text) {
        m_request.target += text;
        m_request.shown += text;
    }
    void AddSecret(const std::string& encoded) {
        m_request.target += encoded;
        m_request.shown += "***";
    }
    // "&key=value" when the value exists, to `decimals` places.
    void AddValue(const char* key, float value, int decimals, double factor = 1,
                  double offset = 0) {
        if (!IsMissing(value))
            Add(std::string(key) +
                PercentEncode(FormatDecimals(value * factor + offset, decimals)));
    }
    NetworkRequest Take() { return std::move(m_request); }

  private:
    NetworkRequest m_request;
};

// Decimals of the values the networks receive: whole numbers for humidity,
// direction and radiation; tenths for temperatures, speeds, hPa, mm and UV;
// the customary places of the inch-pound units.
constexpr int kWhole = 0;
constexpr int kTenths = 1;
constexpr int kInchesOfRain = 2;
constexpr int kInchesOfMercury = 3;
constexpr int kDegreesOfArc = 4;  // longitude and latitude, about 10 m

// A ";"-list field: the number, or nothing when missing; then ";".
std::string Field(float value, int decimals) {
    return (IsMissing(value) ? std::string() : PercentEncode(FormatDecimals(value, decimals))) +
           ";";
}

std::string TimeText(uint32_t time, bool utc, const char* format) {
    const time_t t = static_cast<time_t>(time);
    std::tm parts{};
    if (utc)
        gmtime_r(&t, &parts);
    else
        localtime_r(&t, &parts);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

// "ID=", "&PASSWORD=" and "&dateutc=", the same for Weather Underground and
// PWS Weather.
void AddAccountAndDate(RequestText& request, const NetworkReading& reading,
                       const std::string& username, const std::string& password) {
    request.Add("ID=" + PercentEncode(username) + "&PASSWORD=");
    request.AddSecret(PercentEncode(password));
    request.Add("&dateutc=" + TimeText(reading.time, true, "%Y-%m-%d+%H%%3A%M%%3A%S"));
}

void AddWind(RequestText& request, const NetworkReading& r) {
    request.AddValue("&winddir=", r.values[kWindDirection], kWhole);
    request.AddValue("&windspeedmph=", r.values[kWindSpeed], kTenths, kMphPerKmh);
    request.AddValue("&windgustmph=", r.values[kWindGust], kTenths, kMphPerKmh);
}

void AddFahrenheit(RequestText& request, const char* key, float celsius) {
    request.AddValue(key, celsius, kTenths, 1.8, 32);
}

// The totals in inches, from millimetres.
void AddRainTotal(RequestText& request, const char* key, float millimetres) {
    request.AddValue(key, millimetres, kInchesOfRain, kInchesPerMm);
}

}  // namespace

std::string FormatNetworkNumber(double value) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string FormatDecimals(double value, int decimals) {
    if (!std::isfinite(value))
        return FormatNetworkNumber(value);
    // Halves away from zero (292.5° is 293), as a reader expects, not to
    // the even neighbour.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, decimals);
    std::string number(text, result.ptr);
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    if (number == "-0")
        number = "0";  // -0.04 °C is 0, not "-0"
    return number;
}

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~';
        if (plain) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0xF]);
        }
    }
    return encoded;
}

std::string AwekasConditionCode(int condition) {
    static const int kCodes[] = {2, 3, 4, 5, 10, 12, 7, 14, 17, 19};
    if (condition < 0 || condition > 9)
        return "";
    return std::to_string(kCodes[condition]);
}

std::string AwekasTrendCode(int trend) {
    switch (trend) {
        case 0: return "-2";
        case 1:
        case 2: return "-1";
        case 3: return "0";
        case 4:
        case 5: return "1";
        case 6: return "2";
        case 7: return "";
        default: return "0";
    }
}

const char* CloudText(int condition) {
    switch (condition) {
        case 0: return "&clouds=NSC&";
        case 1: return "&clouds=FEW";
        case 2: return "&clouds=SCT";
        case 3: return "&clouds=BKN";
        case 4:
        case 5: return "&clouds=OVC&weather=RA";
        case 6: return "&clouds=OVC&weather=FG";
        case 7:
        case 8: return "&clouds=OVC&weather=SN";
        case 9: return "&clouds=OVC";
        default: return "";
    }
}

NetworkRequest BuildAwekasRequest(const NetworkReading& r, const std::string& username,
                                  const std::string& digest, const std::string& language) {
    RequestText request;
    request.Add("extern/eingabe_pruefung.php?val=" + PercentEncode(username) + ";");
    request.AddSecret(PercentEncode(digest));
    request.Add(";" + TimeText(r.time, false, "%d.%m.%Y") + ";" + TimeText(r.time, false, "%H:%M") +
                ";");
    request.Add(Field(r.values[kOutdoorTemperature], kTenths) +
                Field(r.values[kOutdoorHumidity], kWhole) +
                Field(r.values[kRelativePressure], kTenths) + Field(r.rainDay, kTenths) +
                Field(r.values[kWindSpeed], kTenths) + Field(r.values[kWindDirection], kWhole));
    request.Add(AwekasConditionCode(r.condition) + ";;;" + PercentEncode(language) + ";" +
                AwekasTrendCode(r.pressureTrend) + ";");
    request.Add(Field(r.values[kWindGust], kTenths) + Field(r.values[kSolarRadiation], kWhole) +
                Field(r.values[kUvIndex], kTenths));
    // 19 brightness (lux) and 20 sunshine hours, which a station does not
    // measure; 21 soil temperature; 22 rain rate (mm/h); 23 the software;
    // 24 longitude and 25 latitude, east and north positive.
    request.Add(";;" + Field(r.values[kSoilTemperature1], kTenths) + Field(r.rainRate, kTenths) +
                "Nimbulo;" + Field(r.longitude, kDegreesOfArc) + Field(r.latitude, kDegreesOfArc));
    return request.Take();
}

NetworkRequest BuildPreviMeteoRequest(const NetworkReading& r, const std::string& username,
                                      const std::string& password) {
    RequestText request;
    request.Add("scripts/stations/lien_direct_wswin.php?val=" + PercentEncode(username) + ";");
    request.AddSecret(PercentEncode(password));
    request.Add(";" + TimeText(r.time, false, "%d/%m/%Y") + ";" + TimeText(r.time, false, "%H:%M") +
                ";");
    const std::pair<int, int> fields[] = {
        {kOutdoorTemperature, kTenths}, {kIndoorTemperature, kTenths}, {kOutdoorHumidity, kWhole},
        {kRelativePressure, kTenths},   {kWindSpeed, kTenths},         {kWindDirection, kWhole},
        {kWindGust, kTenths},           {kDewPoint, kTenths},          {kRainfall24h, kTenths}};
    for (const auto& [probe, decimals] : fields)
        request.Add(Field(r.values[probe], decimals));
    return request.Take();
}

NetworkRequest BuildWundergroundRequest(const NetworkReading& r, const std::string& username,
                                        const std::string& password) {
    RequestText request;
    request.Add("weatherstation/updateweatherstation.php?");
    AddAccountAndDate(request, r, username, password);
    AddWind(request, r);
    AddFahrenheit(request, "&tempf=", r.values[kOutdoorTemperature]);
    AddFahrenheit(request, "&indoortempf=", r.values[kIndoorTemperature]);
    for (int i = 0; i < 7; ++i) {
        const std::string key = "&temp" + std::to_string(i + 2) + "f=";
        AddFahrenheit(request, key.c_str(), r.values[kTemperature1 + i]);
    }
    request.AddValue("&humidity=", r.values[kOutdoorHumidity], kWhole);
    request.AddValue("&indoorhumidity=", r.values[kIndoorHumidity], kWhole);
    AddFahrenheit(request, "&dewptf=", r.values[kDewPoint]);
    AddRainTotal(request, "&rainin=", r.values[kRainfall1h]);
    AddRainTotal(request, "&dailyrainin=", r.rainDay);
    request.AddValue("&baromin=", r.values[kRelativePressure], kInchesOfMercury, kInHgPerHpa);
    request.Add(CloudText(r.condition));
    request.AddValue("&solarradiation=", r.values[kSolarRadiation], kWhole);
    request.AddValue("&UV=", r.values[kUvIndex], kTenths);
    request.Add("&softwaretype=Nimbulo&action=updateraw");
    return request.Take();
}

NetworkRequest BuildPwsWeatherRequest(const NetworkReading& r, const std::string& username,
                                      const std::string& password) {
    RequestText request;
    request.Add("pwsupdate/pwsupdate.php?");
    AddAccountAndDate(request, r, username, password);
    AddWind(request, r);
    AddFahrenheit(request, "&tempf=", r.values[kOutdoorTemperature]);
    request.AddValue("&humidity=", r.values[kOutdoorHumidity], kWhole);
    AddFahrenheit(request, "&dewptf=", r.values[kDewPoint]);
    AddRainTotal(request, "&rainin=", r.values[kRainfall1h]);
    AddRainTotal(request, "&yearrainin=", r.rainYear);
    AddRainTotal(request, "&monthrainin=", r.rainMonth);
    AddRainTotal(request, "&dailyrainin=", r.rainDay);
    request.AddValue("&baromin=", r.values[kRelativePressure], kInchesOfMercury, kInHgPerHpa);
    request.Add(CloudText(r.condition));
    // No ";" after the values: a ";" in a query value makes it malformed.
    request.AddValue("&solarradiation=", r.values[kSolarRadiation], kWhole);
    request.AddValue("&UV=", r.values[kUvIndex], kTenths);
    request.Add("&softwaretype=Nimbulo&action=updateraw");
    return request.Take();
}

NetworkRequest BuildWindyRequest(const NetworkReading& r, const std::string& stationId) {
    RequestText request;
    request.Add("api/v2/observation/update?id=" + PercentEncode(stationId) +
                "&time=" + TimeText(r.time, true, "%Y-%m-%dT%H%%3A%M%%3A%SZ"));
    request.AddValue("&temp=", r.values[kOutdoorTemperature], kTenths);
    request.AddValue("&dewpoint=", r.values[kDewPoint], kTenths);
    request.AddValue("&humidity=", r.values[kOutdoorHumidity], kWhole);
    request.AddValue("&mbar=", r.values[kRelativePressure], kTenths);
    request.AddValue("&wind=", r.values[kWindSpeed], kTenths, 1 / kKmhPerMetrePerSecond);
    request.AddValue("&gust=", r.values[kWindGust], kTenths, 1 / kKmhPerMetrePerSecond);
    request.AddValue("&winddir=", r.values[kWindDirection], kWhole);
    request.AddValue("&precip=", r.values[kRainfall1h], kTenths);
    request.AddValue("&uv=", r.values[kUvIndex], kTenths);
    request.AddValue("&solarradiation=", r.values[kSolarRadiation], kWhole);
    request.Add("&softwaretype=Nimbulo");
    return request.Take();
}

std::string BuildMqttPayload(const NetworkReading& r) {
    const auto number = [](float value) {
        return IsMissing(value) || !std::isfinite(value) ? std::string()
                                                         : FormatNetworkNumber(value);
    };
    std::string json = "{\"time\":" + std::to_string(r.time) + ",\"time_utc\":\"" +
                       TimeText(r.time, true, "%Y-%m-%dT%H:%M:%SZ") +
                       "\",\"condition\":" + std::to_string(r.condition) +
                       ",\"pressure_trend\":" + std::to_string(r.pressureTrend) +
                       ",\"units\":{\"temperature\":\"C\",\"speed\":\"km/h\","
                       "\"rainfall\":\"mm\",\"pressure\":\"hPa\"},\"values\":{";
    bool first = true;
    for (int probe = 0; probe < kProbeCount; ++probe) {
        const std::string text = number(r.values[probe]);
        if (text.empty())
            continue;
        json += (first ? "\"" : ",\"") + std::string(GetProbeInfo(probe).key) + "\":" + text;
        first = false;
    }
    json += "}";
    const std::pair<const char*, float> totals[] = {
        {"rain_day", r.rainDay}, {"rain_month", r.rainMonth}, {"rain_year", r.rainYear}};
    for (const auto& [key, value] : totals) {
        const std::string text = number(value);
        if (!text.empty())
            json += ",\"" + std::string(key) + "\":" + text;
    }
    return json + "}";
}
