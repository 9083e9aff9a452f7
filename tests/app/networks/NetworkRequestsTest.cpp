// The text of the network requests: number formatting in any locale,
// percent-encoding, the condition and pressure-trend words of each network,
// and the ASMER template field by field.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "AsmerTemplate.h"
#include "NetworkRequests.h"
#include "PinnedTimeZone.h"

namespace {

// A reading whose values all exist, in °C, km/h, mm and hPa.
NetworkReading FullReading(int condition, int trend) {
    // Only the temperature, the relative pressure and the solar radiation are set. Every other
    // value keeps the default of NetworkReading.
    NetworkReading r;
    r.time = 1705361400;  // 2024-01-15 23:30:00 UTC
    r.condition = condition;
    r.pressureTrend = trend;
    r.values[kOutdoorTemperature] = 21.5f;
    r.values[kRelativePressure] = 1013.25f;
    r.values[kSolarRadiation] = 512;
    return r;
}

}  // namespace

// Each locale is tried in turn. A locale that is not installed makes setlocale return null and is
// skipped. For example, 123456.7 is cut to six significant digits, giving 123457. Values of 1e7
// and above, and values below 1e-4, switch to exponent form. The 0.2f case passes a float widened
// to double, and at six digits it still reads 0.2.
TEST(NetworkRequests, NumbersHaveSixSignificantDigitsAndAPointInAnyLocale) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {21.5, "21.5"},
        {1013.25, "1013.25"},
        {0.2f, "0.2"},
        {100, "100"},
        {0, "0"},
        {-3.7f, "-3.7"},
        {123456.7, "123457"},
        {0.031496, "0.031496"},
        {1e7, "1e+07"},
        {0.00001, "1e-05"},
        {4294967296.0, "4.29497e+09"},
    };
    for (const char* locale : {"C", "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.ISO-8859-1"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        for (const auto& c : cases)
            EXPECT_EQ(FormatNetworkNumber(c.value), c.text) << c.value << " in " << locale;
    }
    // Restores the C locale so later tests in the same process are not affected by the last locale
    // tried.
    std::setlocale(LC_ALL, "C");
}

// The values as the protocols carry them: the decimals each one takes,
// halves away from zero, no trailing zeros and no "-0".
TEST(NetworkRequests, ValuesAreRoundedToTheDecimalsOfTheirProtocol) {
    // Worked cases: -0.04 to one decimal gives "0", not "-0". -3.75 rounds away from zero to -3.8.
    // 0.799998 to two decimals is 0.80, and the trailing zero is dropped to give 0.8.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {42.6f, 0, "43"},        {292.5, 0, "293"}, {6.39893, 1, "6.4"}, {29.8138, 3, "29.814"},
        {0.799998, 2, "0.8"},    {70.7, 1, "70.7"}, {-0.04, 1, "0"},     {-3.75, 1, "-3.8"},
        {1013.25f, 1, "1013.3"}, {0.0, 2, "0"},     {100, 0, "100"},     {2.35220003f, 4, "2.3522"},
    };
    for (const char* locale : {"C", "fr_FR.UTF-8", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        for (const auto& c : cases)
            EXPECT_EQ(FormatDecimals(c.value, c.decimals), c.text)
                << c.value << " to " << c.decimals << " in " << locale;
    }
    std::setlocale(LC_ALL, "C");
}

TEST(NetworkRequests, PercentEncodingKeepsOnlyUnreservedBytes) {
    // A space becomes %20, not '+'. Reserved characters such as & + # are encoded with uppercase
    // hex digits.
    EXPECT_EQ(PercentEncode("p&s+w #rd"), "p%26s%2Bw%20%23rd");
    EXPECT_EQ(PercentEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(PercentEncode("a;b/c?d=e%"), "a%3Bb%2Fc%3Fd%3De%25");
    // Each byte of the UTF-8 sequence is encoded on its own.
    EXPECT_EQ(PercentEncode("Pr\xC3\xA9vi"), "Pr%C3%A9vi");
    // The string is built with an explicit length so the NUL byte is kept as input.
    EXPECT_EQ(PercentEncode(std::string("\0\n", 2)), "%00%0A");
}

// Each condition's word for AWEKAS, and the clouds and weather parameters of
// Weather Underground and PWS Weather, in place between the pressure and the
// solar radiation.
TEST(NetworkRequests, EachConditionHasItsWordInEachNetwork) {
    PinnedTimeZone zone("Europe/Paris");
    const struct {
        int condition;
        const char* awekas;
        const char* clouds;
    } cases[] = {
        {-1, "", ""},
        {0, "2", "&clouds=NSC&"},
        {1, "3", "&clouds=FEW"},
        {2, "4", "&clouds=SCT"},
        {3, "5", "&clouds=BKN"},
        {4, "10", "&clouds=OVC&weather=RA"},
        {5, "12", "&clouds=OVC&weather=RA"},
        {6, "7", "&clouds=OVC&weather=FG"},
        {7, "14", "&clouds=OVC&weather=SN"},
        {8, "17", "&clouds=OVC&weather=SN"},
        {9, "19", "&clouds=OVC"},
        {10, "", ""},
        {11, "", ""},
        {12, "", ""},
        {13, "", ""},
        {14, "", ""},
    };
    // The reading's pressure of 1013.25 hPa appears in AWEKAS with one decimal as 1013.3, and in
    // the other two networks as 29.921 in baromin. The condition word sits between these and the
    // solar radiation. Conditions -1 and 10 through 14 add no word.
    for (const auto& c : cases) {
        const NetworkReading r = FullReading(c.condition, 3);
        const std::string awekas = BuildAwekasRequest(r, "u", "d", "en").target;
        EXPECT_NE(awekas.find(";21.5;;1013.3;;;;" + std::string(c.awekas) + ";;;en;0;;512;;"),
                  std::string::npos)
            << c.condition << ": " << awekas;
        const std::string expected =
            "&baromin=29.921" + std::string(c.clouds) + "&solarradiation=512&";
        EXPECT_NE(BuildWundergroundRequest(r, "u", "p").target.find(expected), std::string::npos)
            << c.condition;
        EXPECT_NE(BuildPwsWeatherRequest(r, "u", "p").target.find(expected), std::string::npos)
            << c.condition;
    }
}

TEST(NetworkRequests, PressureTrendsBecomeAwekasWords) {
    // The expected words are indexed by trend 0 to 8. Trend 7 gives an empty field and trend 8
    // gives "0". The trend -1 is checked separately against AwekasTrendCode.
    const char* expected[] = {"-2", "-1", "-1", "0", "1", "1", "2", "", "0"};
    for (int trend = 0; trend <= 8; ++trend) {
        const std::string awekas = BuildAwekasRequest(FullReading(0, trend), "u", "d", "en").target;
        EXPECT_NE(awekas.find(";;;en;" + std::string(expected[trend]) + ";;512;;"),
                  std::string::npos)
            << trend << ": " << awekas;
    }
    EXPECT_EQ(AwekasTrendCode(-1), "0");
}

TEST(NetworkRequests, TheAsmerTemplateHasItsNinetyFiveFields) {
    std::vector<std::string> fields;
    const std::string& text = AsmerTemplate();
    // When find returns npos, substr takes the rest of the text, so the piece after the last bar
    // is kept. Ninety-four bars therefore give 95 fields.
    for (size_t start = 0;;) {
        const size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    ASSERT_EQ(fields.size(), 95u);
    // Every position not listed in placed must hold "---".
    std::vector<std::string> expected(95, "---");
    const std::pair<int, const char*> placed[] = {
        {0, "$CurrentDate[%Hh%M]"},
        {1, "$CurrentDate[%A %d %B %Y]"},
        {2, "$Current[outdoor_temperature]"},
        {3, "$Current[outdoor_humidity]"},
        {4, "$Current[dew_point]"},
        {5, "$Current[heat_index]"},
        {6, "$Current[wind_chill]"},
        {7, "$Current[relative_pressure]"},
        {11, "$Stats[Day,Min,outdoor_temperature]"},
        {12, "$Stats[Day,MinDate,outdoor_temperature,%Hh%M]"},
        {13, "<!--hiOutsideTemp-->"},
        {14, "$Stats[Day,Max,outdoor_temperature]"},
        {15, "$Stats[Day,MaxDate,outdoor_temperature,%Hh%M]"},
        {16, "$Stats[Day,Min,outdoor_humidity]"},
        {17, "$Stats[Day,MinDate,outdoor_humidity,%Hh%M]"},
        {18, "$Stats[Day,Max,outdoor_humidity]"},
        {19, " $Stats[Day,MaxDate,outdoor_humidity,%Hh%M]"},
        {20, "$Stats[Day,Min,dew_point]"},
        {21, "$Stats[Day,MinDate,dew_point,%Hh%M]"},
        {22, "$Stats[Day,Max,dew_point]"},
        {23, "$Stats[Day,MaxDate,dew_point,%Hh%M]"},
        {24, "$Stats[Day,Max,heat_index]"},
        {25, "$Stats[Day,MaxDate,heat_index,%Hh%M]"},
        {26, "<!--lowWindchill-->"},
        {27, "$Stats[Day,Min,wind_chill]"},
        {28, "$Stats[Day,MinDate,wind_chill,%Hh%M]"},
        {29, "$Stats[Day,Min,relative_pressure]"},
        {30, "$Stats[Day,MinDate,relative_pressure,%Hh%M]"},
        {31, "$Stats[Day,Max,relative_pressure]"},
        {32, "$Stats[Day,MaxDate,relative_pressure,%Hh%M]"},
        {38, "<!--hiTempTime2-->"},
        {44, "$Current[wind_speed]"},
        {45, "$Current[wind_direction]"},
        {46, "$Stats[Day,Max,wind_speed]"},
        {47, "$Stats[Day,Max,wind_gust]"},
        {48, "$Stats[Day,MaxDate,wind_gust,%Hh%M]"},
        {49, "$Current[rainfall_1h]"},
        {50, "$Stats[Day,Max,rainfall_1h]"},
        {51, "$Stats[Day,MaxDate,rainfall_1h,%Hh%M]"},
        {52, "<!--stormRain-->"},
        {53, "$Current[rainfall_24h]"},
        {54, "$Cumul[relative_rainfall]"},
        {56, "$Stats[Month,relative_rainfall]"},
        {58, "$Stats[Year,relative_rainfall]"},
        {64, "<!--lowMonthlyHumidity-->"},
        {84, "<!--hiMonthlyWindSpeed-->"},
        {94, "end"},
    };
    for (const auto& [position, field] : placed)
        expected[static_cast<size_t>(position)] = field;
    for (size_t i = 0; i < 95; ++i)
        EXPECT_EQ(fields[i], expected[i]) << "field " << i;
}

// The record as MQTT subscribers get it: one JSON object, metric values by
// their statistics keys, nothing for what is missing.
TEST(NetworkRequests, TheMqttPayloadHoldsThePresentValues) {
    // Only three values are set. In the payload they appear in the order relative_pressure,
    // outdoor_temperature, wind_direction, and time_utc is derived from time.
    NetworkReading r;
    r.time = 1705361400;
    r.condition = 4;
    r.pressureTrend = 2;
    r.values[kOutdoorTemperature] = -3.7f;
    r.values[kRelativePressure] = 1013.25f;
    r.values[kWindDirection] = 225;
    r.rainDay = 3.2f;
    r.rainYear = 120.4f;
    EXPECT_EQ(BuildMqttPayload(r),
              "{\"time\":1705361400,\"time_utc\":\"2024-01-15T23:30:00Z\",\"condition\":4,"
              "\"pressure_trend\":2,\"units\":{\"temperature\":\"C\",\"speed\":\"km/h\","
              "\"rainfall\":\"mm\",\"pressure\":\"hPa\"},\"values\":{\"relative_pressure\":"
              "1013.25,\"outdoor_temperature\":-3.7,\"wind_direction\":225},\"rain_day\":3.2,"
              "\"rain_year\":120.4}");
    // A reading without any value: an empty "values" and no totals.
    const std::string empty = BuildMqttPayload(NetworkReading());
    // The last 12 characters of the payload are exactly "values":{}} with its quotes. A default
    // reading therefore produces no rain_day or rain_year after the empty values object.
    EXPECT_EQ(empty.substr(empty.size() - 12), "\"values\":{}}");
}
