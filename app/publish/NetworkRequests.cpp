#include "NetworkRequests.h"

#include <charconv>
#include <cmath>
#include <ctime>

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
    // "&key=value" when the value exists.
    void AddValue(const char* key, float value, double factor = 1, double offset = 0) {
        if (!IsMissing(value))
            Add(std::string(key) + PercentEncode(FormatNetworkNumber(value * factor + offset)));
    }
    NetworkRequest Take() { return std::move(m_request); }

  private:
    NetworkRequest m_request;
};

// A ";"-list field: the number, or nothing when missing; then ";".
std::string Field(float value) {
    return (IsMissing(value) ? std::string() : PercentEncode(FormatNetworkNumber(value))) + ";";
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
    request.AddValue("&winddir=", r.values[kWindDirection]);
    request.AddValue("&windspeedmph=", r.values[kWindSpeed], kMphPerKmh);
    request.AddValue("&windgustmph=", r.values[kWindGust], kMphPerKmh);
}

// The totals in inches, from millimetres.
void AddRainTotal(RequestText& request, const char* key, float millimetres) {
    request.AddValue(key, millimetres, kInchesPerMm);
}

}  // namespace

std::string FormatNetworkNumber(double value) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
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
    request.Add(Field(r.values[kOutdoorTemperature]) + Field(r.values[kOutdoorHumidity]) +
                Field(r.values[kRelativePressure]) + Field(r.rainDay) +
                Field(r.values[kWindSpeed]) + Field(r.values[kWindDirection]));
    request.Add(AwekasConditionCode(r.condition) + ";;;" + PercentEncode(language) + ";" +
                AwekasTrendCode(r.pressureTrend) + ";");
    request.Add(Field(r.values[kWindGust]) + Field(r.values[kSolarRadiation]) +
                Field(r.values[kUvIndex]));
    return request.Take();
}

NetworkRequest BuildPreviMeteoRequest(const NetworkReading& r, const std::string& username,
                                      const std::string& password) {
    RequestText request;
    request.Add("scripts/stations/lien_direct_wswin.php?val=" + PercentEncode(username) + ";");
    request.AddSecret(PercentEncode(password));
    request.Add(";" + TimeText(r.time, false, "%d/%m/%Y") + ";" + TimeText(r.time, false, "%H:%M") +
                ";");
    for (const int probe :
         {kOutdoorTemperature, kIndoorTemperature, kOutdoorHumidity, kRelativePressure, kWindSpeed,
          kWindDirection, kWindGust, kDewPoint, kRainfall24h})
        request.Add(Field(r.values[probe]));
    return request.Take();
}

NetworkRequest BuildWundergroundRequest(const NetworkReading& r, const std::string& username,
                                        const std::string& password) {
    RequestText request;
    request.Add("weatherstation/updateweatherstation.php?");
    AddAccountAndDate(request, r, username, password);
    AddWind(request, r);
    request.AddValue("&tempf=", r.values[kOutdoorTemperature], 1.8, 32);
    request.AddValue("&indoortempf=", r.values[kIndoorTemperature], 1.8, 32);
    for (int i = 0; i < 7; ++i) {
        const std::string key = "&temp" + std::to_string(i + 2) + "f=";
        request.AddValue(key.c_str(), r.values[kTemperature1 + i], 1.8, 32);
    }
    request.AddValue("&humidity=", r.values[kOutdoorHumidity]);
    request.AddValue("&indoorhumidity=", r.values[kIndoorHumidity]);
    request.AddValue("&dewptf=", r.values[kDewPoint], 1.8, 32);
    request.AddValue("&rainin=", r.values[kRainfall1h], kInchesPerMm);
    AddRainTotal(request, "&dailyrainin=", r.rainDay);
    request.AddValue("&baromin=", r.values[kRelativePressure], kInHgPerHpa);
    request.Add(CloudText(r.condition));
    request.AddValue("&solarradiation=", r.values[kSolarRadiation]);
    request.AddValue("&UV=", r.values[kUvIndex]);
    request.Add("&softwaretype=Nimbulo&action=updateraw");
    return request.Take();
}

NetworkRequest BuildPwsWeatherRequest(const NetworkReading& r, const std::string& username,
                                      const std::string& password) {
    RequestText request;
    request.Add("pwsupdate/pwsupdate.php?");
    AddAccountAndDate(request, r, username, password);
    AddWind(request, r);
    request.AddValue("&tempf=", r.values[kOutdoorTemperature], 1.8, 32);
    request.AddValue("&humidity=", r.values[kOutdoorHumidity]);
    request.AddValue("&dewptf=", r.values[kDewPoint], 1.8, 32);
    request.AddValue("&rainin=", r.values[kRainfall1h], kInchesPerMm);
    AddRainTotal(request, "&yearrainin=", r.rainYear);
    AddRainTotal(request, "&monthrainin=", r.rainMonth);
    AddRainTotal(request, "&dailyrainin=", r.rainDay);
    request.AddValue("&baromin=", r.values[kRelativePressure], kInHgPerHpa);
    request.Add(CloudText(r.condition));
    // This network's layout has a ";" after these two values.
    if (!IsMissing(r.values[kSolarRadiation]))
        request.Add("&solarradiation=" +
                    PercentEncode(FormatNetworkNumber(r.values[kSolarRadiation])) + ";");
    if (!IsMissing(r.values[kUvIndex]))
        request.Add("&UV=" + PercentEncode(FormatNetworkNumber(r.values[kUvIndex])) + ";");
    request.Add("&softwaretype=Nimbulo&action=updateraw");
    return request.Take();
}

NetworkRequest BuildWindyRequest(const NetworkReading& r, const std::string& stationId) {
    RequestText request;
    request.Add("api/v2/observation/update?id=" + PercentEncode(stationId) +
                "&time=" + TimeText(r.time, true, "%Y-%m-%dT%H%%3A%M%%3A%SZ"));
    request.AddValue("&temp=", r.values[kOutdoorTemperature]);
    request.AddValue("&dewpoint=", r.values[kDewPoint]);
    request.AddValue("&humidity=", r.values[kOutdoorHumidity]);
    request.AddValue("&mbar=", r.values[kRelativePressure]);
    request.AddValue("&wind=", r.values[kWindSpeed], 1 / kKmhPerMetrePerSecond);
    request.AddValue("&gust=", r.values[kWindGust], 1 / kKmhPerMetrePerSecond);
    request.AddValue("&winddir=", r.values[kWindDirection]);
    request.AddValue("&precip=", r.values[kRainfall1h]);
    request.AddValue("&uv=", r.values[kUvIndex]);
    request.AddValue("&solarradiation=", r.values[kSolarRadiation]);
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
