// The requests of the four HTTP weather networks (AWEKAS, PréviMétéo,
// Weather Underground, PWS Weather) built from one reading of the station:
// each network's path, its query keys in its order, the values in its units.
// Pure text work, apart from the core and the network, so that each layout
// can be checked byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "Probes.h"

// What a round reads from the core for the networks, every value in °C,
// km/h, mm and hPa; kNoValue where there is none.
struct NetworkReading {
    uint32_t time = 0;  // the last record's time
    int condition = 13;
    int pressureTrend = 7;
    float values[kProbeCount];
    float rainDay = kNoValue;  // totals of T's local day, month and year
    float rainMonth = kNoValue;
    float rainYear = kNoValue;
    float rainRate = kNoValue;   // mm/h
    float longitude = kNoValue;  // degrees east of Greenwich
    float latitude = kNoValue;   // degrees north

    NetworkReading() {
        for (float& v : values)
            v = kNoValue;
    }
};

// One request: the path and query after the server's "/", and the same with
// every password and the AWEKAS digest shown as "***" (for logs and errors).
struct NetworkRequest {
    std::string target;
    std::string shown;
};

// A number in general notation with six significant digits, no trailing
// zeros, a point whatever the locale: 21.5, 1013.25, 0.2, 1e+07.
std::string FormatNetworkNumber(double value);

// A number rounded to `decimals` places, written without trailing zeros and
// with a point: 29.8138 with 3 places is 29.814, 0.799998 with 2 is 0.8,
// 42.6 with 0 is 43. The networks take each value to the decimals their
// protocol carries, not the noise of unit conversions.
std::string FormatDecimals(double value, int decimals);

// Every byte but letters, digits and "-._~" as "%XX" (upper-case hex).
std::string PercentEncode(const std::string& text);

// "val=" list of AWEKAS: `digest` is the MD5 of the password.
NetworkRequest BuildAwekasRequest(const NetworkReading& reading, const std::string& username,
                                  const std::string& digest, const std::string& language);
NetworkRequest BuildPreviMeteoRequest(const NetworkReading& reading, const std::string& username,
                                      const std::string& password);
NetworkRequest BuildWundergroundRequest(const NetworkReading& reading, const std::string& username,
                                        const std::string& password);
NetworkRequest BuildPwsWeatherRequest(const NetworkReading& reading, const std::string& username,
                                      const std::string& password);

// Windy's observation update: metric values (wind in m/s), the time in
// UTC; the station password goes in a header, not in the query.
NetworkRequest BuildWindyRequest(const NetworkReading& reading, const std::string& stationId);

// The reading as one JSON object for MQTT subscribers: "time" (seconds
// since 1970, UTC), "time_utc", "condition", "pressure_trend", "units",
// "values" (each probe that has one, by its statistics key) and the rain
// totals of T's day, month and year; missing values are left out.
std::string BuildMqttPayload(const NetworkReading& reading);

// The AWEKAS code of a weather condition and of a pressure trend; empty for
// the codes AWEKAS has no word for.
std::string AwekasConditionCode(int condition);
std::string AwekasTrendCode(int trend);
// The clouds and weather parameters of Weather Underground and PWS Weather.
const char* CloudText(int condition);
