// The synthetic station's weather. Every quantity is computed in metric units
// from smooth noise over the station clock's time and converted to the
// archive's units when the record is built. Only rain and evapotranspiration
// accumulate, from the first record of the month, so that fractions of a click
// carry over from one interval to the next.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "SyntheticStation.h"

namespace nbsynth {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLatitude = 45.0 * kPi / 180.0;
constexpr int64_t kMinutesPerDay = 1440;

// Independent noise sources: each quantity draws from its own stream.
enum Stream : uint64_t {
    kStreamTemperature = 1,
    kStreamTemperatureFast,
    kStreamCloud,
    kStreamCloudFast,
    kStreamJitter,
    kStreamDewPoint,
    kStreamPressure,
    kStreamPressureFast,
    kStreamWind,
    kStreamWindJitter,
    kStreamExtremes,
    kStreamGust,
    kStreamGustExtra,
    kStreamGustDirection,
    kStreamDirection,
    kStreamDirectionFast,
    kStreamDirectionJitter,
    kStreamShower,
    kStreamShowerAmount,
    kStreamSun,
    kStreamInside,
    kStreamInsideHumidity,
    kStreamExtraSensor,
    kStreamSoilMoisture,
};

uint64_t SplitMix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The random value of `index` in one stream of a seed, in [0, 1).
double Uniform(uint64_t seed, Stream stream, int64_t index) {
    const uint64_t key = SplitMix64(seed ^ SplitMix64(stream));
    const uint64_t bits = SplitMix64(key + static_cast<uint64_t>(index));
    return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);
}

double Signed(uint64_t seed, Stream stream, int64_t index) {
    return 2.0 * Uniform(seed, stream, index) - 1.0;
}

// Value noise in [-1, 1]: random knots every `period` minutes, joined smoothly.
double Noise(uint64_t seed, Stream stream, double minute, double period) {
    const double x = minute / period;
    const double knot = std::floor(x);
    const double f = x - knot;
    const double s = f * f * (3.0 - 2.0 * f);
    const auto k = static_cast<int64_t>(knot);
    const double a = Signed(seed, stream, k);
    const double b = Signed(seed, stream, k + 1);
    return a + (b - a) * s;
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day) {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

double Clamp(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

int16_t TenthsFahrenheit(double celsius) {
    return static_cast<int16_t>(std::lround((celsius * 9.0 / 5.0 + 32.0) * 10.0));
}

uint8_t TemperatureByte(double celsius) {
    const double value = celsius * 9.0 / 5.0 + 32.0 + kTemperatureByteOffset;
    return static_cast<uint8_t>(std::lround(Clamp(value, 0.0, 254.0)));
}

uint8_t CompassPoint(double degrees) {
    const long point = std::lround(degrees / 22.5);
    return static_cast<uint8_t>(((point % 16) + 16) % 16);
}

// Relative humidity (%) of air at `celsius` with the dew point `dewPoint`.
double RelativeHumidity(double celsius, double dewPoint) {
    const auto saturation = [](double t) { return std::exp(17.625 * t / (243.04 + t)); };
    return 100.0 * saturation(dewPoint) / saturation(celsius);
}

// The state of the weather at one minute of the station clock.
struct Weather {
    double dayMean;      // °C, the temperature without its daily cycle
    double temperature;  // °C
    double cloud;        // 0 clear .. 1 overcast
    double rainRate;     // mm/h
    double humidity;     // %
    double pressure;     // hPa
    double wind;         // mph, average
    double direction;    // degrees
    double sunHeight;    // sine of the sun's elevation, 0 at night
    double season;       // 0 midwinter .. 1 midsummer
};

class Climate {
  public:
    explicit Climate(uint64_t seed) : m_seed(seed) {}

    Weather At(double minute) const {
        Weather w{};
        const double day = minute / kMinutesPerDay;
        const double hour = std::fmod(minute, kMinutesPerDay) / 60.0;
        // Coldest around 20 January, warmest six months later.
        const double seasonPhase = 2.0 * kPi * (day - 19.0) / 365.2425;
        w.season = 0.5 - 0.5 * std::cos(seasonPhase);

        w.cloud = Clamp(0.5 + 0.6 * Noise(m_seed, kStreamCloud, minute, 2.0 * kMinutesPerDay) +
                            0.25 * Noise(m_seed, kStreamCloudFast, minute, 360.0),
                        0.0, 1.0);

        w.dayMean = 11.0 - 10.0 * std::cos(seasonPhase) +
                    4.0 * Noise(m_seed, kStreamTemperature, minute, 3.0 * kMinutesPerDay) +
                    1.5 * Noise(m_seed, kStreamTemperatureFast, minute, 720.0);
        // Warmest at 15:00, coldest at 03:00; clear skies widen the range.
        const double amplitude = (3.0 + 4.0 * (1.0 - w.cloud)) * (0.8 + 0.4 * w.season);
        w.temperature = w.dayMean + amplitude * std::cos(2.0 * kPi * (hour - 15.0) / 24.0) +
                        0.15 * Signed(m_seed, kStreamJitter, static_cast<int64_t>(minute));

        w.rainRate = ShowerRate(minute);

        // The dew point follows the day's mean, not the hour: humidity falls
        // as the afternoon warms up.
        double dewPoint = w.dayMean - 1.0 - 6.0 * (1.0 - w.cloud) -
                          1.5 * Noise(m_seed, kStreamDewPoint, minute, kMinutesPerDay);
        if (w.rainRate > 0.0) {
            dewPoint = w.temperature - 0.3;
        }
        w.humidity =
            Clamp(RelativeHumidity(w.temperature, std::min(dewPoint, w.temperature)), 3.0, 100.0);

        w.pressure = 1015.0 + 12.0 * Noise(m_seed, kStreamPressure, minute, 2.5 * kMinutesPerDay) +
                     3.0 * Noise(m_seed, kStreamPressureFast, minute, 720.0) -
                     8.0 * (w.cloud - 0.5);

        // Calmer at night, freshest in the afternoon.
        const double baseWind =
            4.5 + 6.5 * Noise(m_seed, kStreamWind, minute, 1.5 * kMinutesPerDay) + 3.0 * w.cloud;
        const double daily = 1.0 + 0.35 * std::cos(2.0 * kPi * (hour - 14.0) / 24.0);
        const double jitter =
            0.8 + 0.4 * Uniform(m_seed, kStreamWindJitter, static_cast<int64_t>(minute));
        w.wind = std::max(0.0, baseWind * daily * jitter);

        // Mostly from the south-west, veering over the day.
        w.direction = 225.0 + 120.0 * Noise(m_seed, kStreamDirection, minute, kMinutesPerDay) +
                      60.0 * Noise(m_seed, kStreamDirectionFast, minute, 180.0) +
                      15.0 * Signed(m_seed, kStreamDirectionJitter, static_cast<int64_t>(minute));

        // The station clock keeps solar time: noon is at 12:00.
        const double declination =
            -23.44 * kPi / 180.0 * std::cos(2.0 * kPi * (day + 10.0) / 365.2425);
        const double hourAngle = 2.0 * kPi * (hour - 12.0) / 24.0;
        w.sunHeight =
            std::max(0.0, std::sin(kLatitude) * std::sin(declination) +
                              std::cos(kLatitude) * std::cos(declination) * std::cos(hourAngle));
        return w;
    }

    double Uniform01(Stream stream, int64_t index) const { return Uniform(m_seed, stream, index); }
    double Noise01(Stream stream, double minute, double period) const {
        return 0.5 + 0.5 * Noise(m_seed, stream, minute, period);
    }

  private:
    // Showers fall in whole clock hours, more likely the cloudier the sky;
    // most are light, a few heavy.
    double ShowerRate(double minute) const {
        const auto hour = static_cast<int64_t>(std::floor(minute / 60.0));
        const double middle = static_cast<double>(hour) * 60.0 + 30.0;
        const double cloud =
            Clamp(0.5 + 0.6 * Noise(m_seed, kStreamCloud, middle, 2.0 * kMinutesPerDay), 0.0, 1.0);
        const double chance = cloud > 0.65 ? (cloud - 0.65) / 0.35 * 0.3 : 0.0;
        if (Uniform(m_seed, kStreamShower, hour) >= chance) {
            return 0.0;
        }
        const double amount = Uniform(m_seed, kStreamShowerAmount, hour);
        return 0.3 + 5.0 * amount * amount;
    }

    uint64_t m_seed;
};

// Clicks of a counter that has reached `after` from `before`, in units of `step`.
int Clicks(double before, double after, double step) {
    const double epsilon = 1e-9;
    return static_cast<int>(std::floor(after / step + epsilon) -
                            std::floor(before / step + epsilon));
}

}  // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        throw std::invalid_argument("month " + std::to_string(month) + " is not within 1..12");
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsSupportedInterval(int minutes) {
    return minutes == 1 || minutes == 5 || minutes == 10 || minutes == 30;
}

WeatherModel::WeatherModel(const StationOptions& options) : m_options(options) {
    if (!IsSupportedInterval(options.intervalMinutes)) {
        throw std::invalid_argument("archive interval " + std::to_string(options.intervalMinutes) +
                                    " is not one of 1, 5, 10 or 30 minutes");
    }
    if (!IsRainCollector(options.rainCollector)) {
        throw std::invalid_argument("unknown rain collector type " +
                                    std::to_string(options.rainCollector));
    }
}

MonthRecords WeatherModel::Records(int year, int month) const {
    return MonthRecords(m_options, year, month);
}

CurrentWeather WeatherModel::Current(double minute) const {
    const Climate climate(m_options.seed);
    const Weather w = climate.At(minute);
    CurrentWeather c;
    c.temperature = w.temperature;
    c.humidity = w.humidity;
    c.pressure = w.pressure;
    c.wind = w.wind < 0.5 ? 0.0 : w.wind;
    c.direction = std::fmod(std::fmod(w.direction, 360.0) + 360.0, 360.0);
    c.rainRate = w.rainRate;
    c.cloud = w.cloud;
    const auto stamp = static_cast<int64_t>(minute);
    double sky =
        (1.0 - 0.7 * w.cloud * w.cloud) * (0.92 + 0.08 * climate.Uniform01(kStreamSun, stamp));
    if (w.rainRate > 0.0) {
        sky *= 0.3;
    }
    c.solar = 1100.0 * std::pow(w.sunHeight, 1.15) * sky;
    c.uv = 12.5 * std::pow(w.sunHeight, 2.2) * sky;
    c.insideTemp = 20.0 + 4.0 * w.season + 0.08 * (w.temperature - w.dayMean) +
                   0.5 * (2.0 * climate.Noise01(kStreamInside, minute, 1440.0) - 1.0);
    c.insideHumidity =
        35.0 + 15.0 * w.season + 8.0 * climate.Noise01(kStreamInsideHumidity, minute, 1440.0);
    // Sunrise and sunset of the same sun the model's solar radiation follows.
    const double day = minute / kMinutesPerDay;
    const double declination = -23.44 * kPi / 180.0 * std::cos(2.0 * kPi * (day + 10.0) / 365.2425);
    const double cosine = Clamp(-std::tan(kLatitude) * std::tan(declination), -1.0, 1.0);
    const double halfDay = std::acos(cosine) * 12.0 / kPi;
    c.sunrise = 12.0 - halfDay;
    c.sunset = 12.0 + halfDay;
    return c;
}

MonthArchive WeatherModel::GenerateMonth(int year, int month) const {
    MonthRecords records = Records(year, month);
    MonthArchive archive;
    while (!records.Done()) {
        const int day = records.Day();
        archive.AddRecord(day, records.Next());
    }
    return archive;
}

MonthRecords::MonthRecords(const StationOptions& options, int year, int month)
    : m_options(options),
      m_year(year),
      m_month(month),
      m_days(DaysInMonth(year, month)),
      m_time(options.intervalMinutes),
      m_mmPerClick(MillimetresPerClick(options.rainCollector)) {}

bool MonthRecords::Done() const {
    return m_day > m_days;
}

int64_t MonthRecords::NextClose() const {
    return Done() ? std::numeric_limits<int64_t>::max()
                  : StationMinute(m_year, m_month, m_day, m_time);
}

ArchiveRecord MonthRecords::Next() {
    if (Done()) {
        throw std::out_of_range("the month " + MonthFileName(m_year, m_month) +
                                " has no further records");
    }
    const int interval = m_options.intervalMinutes;
    const double mmPerClick = m_mmPerClick;
    const Climate climate(m_options.seed);
    const int time = m_time;
    const int64_t stamp = StationMinute(m_year, m_month, m_day, time);
    // Rain and evapotranspiration since the start of the month.
    double& rain = m_rain;
    double& et = m_et;
    // Readings stand for the middle of the interval they close.
    const Weather w = climate.At(static_cast<double>(stamp) - interval / 2.0);

    ArchiveRecord r;
    r.interval = static_cast<uint8_t>(interval);
    r.timeOfDay = static_cast<int16_t>(time);

    r.outsideTemp = TenthsFahrenheit(w.temperature);
    const double spread = 0.1 + 0.03 * interval;
    r.highOutsideTemp =
        TenthsFahrenheit(w.temperature + spread * climate.Uniform01(kStreamExtremes, stamp * 2));
    r.lowOutsideTemp = TenthsFahrenheit(w.temperature -
                                        spread * climate.Uniform01(kStreamExtremes, stamp * 2 + 1));
    r.highOutsideTemp = std::max(r.highOutsideTemp, r.outsideTemp);
    r.lowOutsideTemp = std::min(r.lowOutsideTemp, r.outsideTemp);
    r.outsideHumidity = static_cast<int16_t>(std::lround(w.humidity * 10.0));

    const double inside = 20.0 + 4.0 * w.season + 0.08 * (w.temperature - w.dayMean) +
                          0.5 * (2.0 * climate.Noise01(kStreamInside, stamp, 1440.0) - 1.0);
    r.insideTemp = TenthsFahrenheit(inside);
    const double insideHumidity =
        35.0 + 15.0 * w.season + 8.0 * climate.Noise01(kStreamInsideHumidity, stamp, 1440.0);
    r.insideHumidity = static_cast<int16_t>(std::lround(insideHumidity * 10.0));

    r.barometer = static_cast<int16_t>(std::lround(w.pressure * 29.5300));

    const double rainBefore = rain;
    rain += w.rainRate * interval / 60.0;
    r.rain = RainField(m_options.rainCollector,
                       std::min(Clicks(rainBefore, rain, mmPerClick), int{kRainClicksMask}));
    // Clicks per hour; a shower peaks somewhat above its mean rate.
    r.highRainRate = static_cast<int16_t>(
        std::min(std::lround(w.rainRate * 1.25 / mmPerClick), long{INT16_MAX}));

    if (w.wind < 0.5) {
        r.averageWind = 0;
        r.windDirection = kCalm;
    } else {
        r.averageWind = static_cast<int16_t>(std::lround(w.wind * 10.0));
        r.windDirection = CompassPoint(w.direction);
    }
    const double gust = w.wind * (1.3 + 0.5 * climate.Uniform01(kStreamGust, stamp)) +
                        1.5 * climate.Uniform01(kStreamGustExtra, stamp);
    r.highWind = static_cast<int16_t>(std::max<long>(std::lround(gust * 10.0), r.averageWind));
    r.highWindDirection =
        CompassPoint(w.direction + 30.0 * (climate.Uniform01(kStreamGustDirection, stamp) - 0.5));
    r.windSamples = static_cast<int16_t>(interval * 117 / 5);

    // Clear-sky radiation dimmed by clouds and more by rain.
    double sky =
        (1.0 - 0.7 * w.cloud * w.cloud) * (0.92 + 0.08 * climate.Uniform01(kStreamSun, stamp));
    if (w.rainRate > 0.0) {
        sky *= 0.3;
    }
    const double solar = 1100.0 * std::pow(w.sunHeight, 1.15) * sky;
    r.solar = static_cast<int16_t>(std::lround(solar));
    r.highSolar = static_cast<int16_t>(std::lround(solar * 1.05));
    const double uv = 12.5 * std::pow(w.sunHeight, 2.2) * sky;
    r.uv = static_cast<uint8_t>(std::min(std::lround(uv * 10.0), 254L));
    r.highUv = static_cast<uint8_t>(std::min(std::lround(uv * 10.5), 254L));
    const double etBefore = et;
    et += solar * interval * 4.0e-4;
    r.et = static_cast<uint8_t>(std::min(Clicks(etBefore, et, 1.0), 254));

    // A second outside sensor in the garden, a soil probe at 10 cm and
    // a leaf wetness sensor.
    r.extraTemps[0] =
        TemperatureByte(w.temperature + 0.5 +
                        0.6 * (2.0 * climate.Noise01(kStreamExtraSensor, stamp, 120.0) - 1.0));
    r.extraHumidities[0] = static_cast<uint8_t>(std::lround(Clamp(w.humidity - 2.0, 1.0, 100.0)));
    const double soil = w.dayMean + 0.25 * (w.temperature - w.dayMean) + 1.0;
    r.soilTemps[0] = TemperatureByte(soil);
    const double dryness =
        10.0 + 60.0 * w.season + 40.0 * climate.Noise01(kStreamSoilMoisture, stamp, 5.0 * 1440.0);
    r.soilMoistures[0] = static_cast<uint8_t>(
        std::lround(Clamp(w.rainRate > 0.0 ? dryness * 0.3 : dryness, 0.0, 200.0)));
    const double wetness = w.rainRate > 0.0 ? 15.0 : (w.humidity - 90.0) * 1.5;
    r.leafWetness[0] = static_cast<uint8_t>(std::lround(Clamp(wetness, 0.0, 15.0)));

    m_time += interval;
    if (m_time > kMinutesPerDay) {
        m_time = interval;
        ++m_day;
    }
    return r;
}

int64_t StationMinute(int year, int month, int day, int minutes) {
    return DaysFromCivil(year, month, day) * kMinutesPerDay + minutes;
}

StationDate DateOfStationMinute(int64_t minute) {
    const int64_t days = (minute >= 0 ? minute : minute - (kMinutesPerDay - 1)) / kMinutesPerDay;
    // Civil date of a day count from 1970-01-01, the inverse of DaysFromCivil.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    StationDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
    date.minutes = static_cast<int>(minute - days * kMinutesPerDay);
    return date;
}

std::vector<std::string> GenerateMonths(const StationOptions& options, int startYear,
                                        int startMonth, int months, const std::string& folder) {
    if (startYear < 1000 || startYear > 9999) {
        throw std::invalid_argument("year " + std::to_string(startYear) +
                                    " is not within 1000..9999");
    }
    if (startMonth < 1 || startMonth > 12) {
        throw std::invalid_argument("month " + std::to_string(startMonth) + " is not within 1..12");
    }
    if (months < 1) {
        throw std::invalid_argument("the number of months must be at least 1, not " +
                                    std::to_string(months));
    }
    const int64_t last = int64_t{startYear} * 12 + (startMonth - 1) + (months - 1);
    if (last / 12 > 9999) {
        throw std::invalid_argument("the last month would be after 9999-12");
    }
    const WeatherModel model(options);

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("cannot create folder " + folder + ": " + error.message());
    }
    std::vector<std::string> written;
    for (int i = 0; i < months; ++i) {
        const int index = startMonth - 1 + i;
        const int year = startYear + index / 12;
        const int month = index % 12 + 1;
        const std::string path =
            (std::filesystem::path(folder) / MonthFileName(year, month)).string();
        model.GenerateMonth(year, month).WriteFile(path);
        written.push_back(path);
    }
    return written;
}

}  // namespace nbsynth
