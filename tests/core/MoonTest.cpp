#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "PinnedTimeZone.h"
#include "astro/Ephemeris.h"
#include "astro/MoonTimes.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kUnixEpochJd = 2440587.5;

// Seconds since 1970 of a Julian day of universal time.
uint32_t TimeOfJd(double jd) {
    return static_cast<uint32_t>(std::lround((jd - kUnixEpochJd) * 86400.0));
}

std::string Describe(int64_t t) {
    if (t == 0) {
        return "none";
    }
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm parts{};
    localtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Meeus, Astronomical Algorithms, example 47.a: the Moon on 1992 April 12 at
// 0 h TD.
TEST(MoonEphemeris, ApparentPlaceMatchesMeeusExample) {
    const astro::MoonPlace moon = astro::MoonApparentPlace(2448724.5);
    EXPECT_NEAR(moon.position.rightAscension, 134.688470, 0.005);
    EXPECT_NEAR(moon.position.declination, 13.768368, 0.005);
    EXPECT_NEAR(moon.distance, 368409.7, 20.0);
    EXPECT_NEAR(moon.parallax, 0.991990, 0.0005);
}

// Meeus example 48.a, the same instant: phase angle 69.0756°. The instant
// is 0 h TD, about a minute before 0 h UT.
TEST(MoonPhase, PhaseAngleMatchesMeeusExample) {
    const double jd = 2448724.5 - astro::DeltaT(2448724.5) / 86400.0;
    EXPECT_NEAR(MoonPhaseAngle(TimeOfJd(jd)), 69.0756, 0.1);
}

TEST(MoonPhase, PhaseAngleFollowsTheLunation) {
    // Full Moon 2024-01-25 17:54 UT, new Moon 2024-02-09 22:59 UT.
    // At full Moon the phase angle is not 0 but about the Moon's latitude.
    EXPECT_LT(MoonPhaseAngle(TimeOfJd(astro::JulianDay(2024, 1, 25.746))), 6.0);
    EXPECT_GT(MoonPhaseAngle(TimeOfJd(astro::JulianDay(2024, 2, 9.958))), 175.0);
    // First quarter 2024-02-16 15:01 UT: half lit.
    EXPECT_NEAR(MoonPhaseAngle(TimeOfJd(astro::JulianDay(2024, 2, 16.626))), 90.0, 1.5);
}

// Meeus example 47.a gives D = 113.842304° at 0 h TD of 1992 April 12. The
// elongation is taken at the Julian day of the local date and time, so local
// midnight of that date gives it in any time zone (within the 0.008° that
// the minute between TD and UT is worth).
TEST(MoonPhase, MeanElongationIsThatOfTheLocalDateAndTime) {
    for (const char* zone : {"UTC0", "XXX-2", "YYY8", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        SCOPED_TRACE(zone);
        PinnedTimeZone pinned(zone);
        EXPECT_NEAR(MoonMeanElongation(LocalTime(1992, 4, 12)), 113.842304, 0.1);
    }
    PinnedTimeZone utc("UTC0");
    // Brought into [0, 360): about 12.19° a day, so a new Moon's day wraps.
    for (int day = 1; day <= 31; ++day) {
        const double d = MoonMeanElongation(LocalTime(2024, 1, day, 12));
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 360.0);
    }
    // New Moon 2024-01-11 11:57 UT: the mean elongation is near 0 or 360.
    const double atNewMoon = MoonMeanElongation(LocalTime(2024, 1, 11, 11, 57));
    EXPECT_LT(std::min(atNewMoon, 360.0 - atNewMoon), 7.0);
}

// The Moon's geocentric altitude above its standard altitude h0 at time t,
// from positions a computed every hour and interpolated linearly: an
// evaluation independent of the rising and setting method's three-day
// interpolation and corrections.
class MoonSky {
  public:
    // Hourly places from the start of the UT day jd0 for `days` days.
    MoonSky(double jd0, int days) : m_jd0(jd0) {
        for (int h = 0; h <= days * 24; ++h) {
            const double jd = jd0 + h / 24.0;
            m_places.push_back(astro::MoonApparentPlace(jd + astro::DeltaT(jd) / 86400.0));
        }
    }

    double AboveH0(int64_t t, const StationLocation& where) const {
        const double jd = kUnixEpochJd + static_cast<double>(t) / 86400.0;
        const double hours = (jd - m_jd0) * 24.0;
        const size_t i = static_cast<size_t>(std::floor(hours));
        const double f = hours - static_cast<double>(i);
        const astro::MoonPlace& a = m_places.at(i);
        const astro::MoonPlace& b = m_places.at(i + 1);
        double raStep = b.position.rightAscension - a.position.rightAscension;
        if (raStep > 180) {
            raStep -= 360;
        } else if (raStep < -180) {
            raStep += 360;
        }
        const double ra = a.position.rightAscension + f * raStep;
        const double dec =
            a.position.declination + f * (b.position.declination - a.position.declination);
        const double parallax = a.parallax + f * (b.parallax - a.parallax);
        const double h0 = 0.7275 * parallax - 0.5667;
        const double hourAngle = astro::ApparentSiderealTime(jd) - where.longitudeWest - ra;
        const double phi = where.latitude * kDegree;
        const double sinAltitude =
            std::sin(phi) * std::sin(dec * kDegree) +
            std::cos(phi) * std::cos(dec * kDegree) * std::cos(hourAngle * kDegree);
        return std::asin(sinAltitude) / kDegree - h0;
    }

  private:
    double m_jd0;
    std::vector<astro::MoonPlace> m_places;
};

struct Crossings {
    std::vector<int64_t> rises;
    std::vector<int64_t> sets;
    bool alwaysAbove = true;
    int minutesAbove = 0;
};

// Crossings of h0 during [start, end), found minute by minute.
Crossings ScanDay(const MoonSky& sky, const StationLocation& where, int64_t start, int64_t end) {
    Crossings found;
    double previous = sky.AboveH0(start, where);
    found.alwaysAbove = previous > 0;
    for (int64_t t = start + 60; t <= end; t += 60) {
        const double now = sky.AboveH0(t, where);
        found.alwaysAbove = found.alwaysAbove && now > 0;
        found.minutesAbove += now > 0 ? 1 : 0;
        if (previous <= 0 && now > 0) {
            found.rises.push_back(t - 30);
        } else if (previous > 0 && now <= 0) {
            found.sets.push_back(t - 30);
        }
        previous = now;
    }
    return found;
}

struct Place {
    const char* name;
    const char* zone;
    StationLocation where;
};

// Compares a month of moonrises and moonsets with the minute-by-minute scan:
// each event the scan finds must be given within three minutes, and a day
// the scan finds without one must give 0. Events within five minutes of
// midnight may fall on either side and are not judged. On the day the Moon
// first rises or last sets around a stretch of days up or down (beyond the
// polar circles), whether it crosses is decided from its place at 0 h, so a
// short visit above or below the horizon can be given as no event at all,
// but a time given must still be right. Returns the number
// of days without a moonrise and without a moonset.
std::pair<int, int> CompareMonth(const Place& place, int year, int month) {
    PinnedTimeZone pinned(place.zone);
    const double jd0 = astro::JulianDay(year, month, 1) - 1.0;
    const MoonSky sky(jd0, 34);
    int daysWithoutRise = 0;
    int daysWithoutSet = 0;
    for (int day = 1; day <= 30; ++day) {
        const int64_t start = LocalTime(year, month, day);
        const int64_t end = LocalTime(year, month, day + 1);
        const MoonTimes moon = GetMoonTimes(static_cast<uint32_t>(start + 12 * 3600), place.where);
        const Crossings expected = ScanDay(sky, place.where, start, end);
        SCOPED_TRACE(std::string(place.name) + " " + Describe(start) + " rise " +
                     Describe(moon.rise) + " set " + Describe(moon.set));

        const int minutes = static_cast<int>((end - start) / 60);
        const bool grazing = std::min(expected.minutesAbove, minutes - expected.minutesAbove) < 180;
        const bool crosses = !expected.rises.empty() || !expected.sets.empty();
        if (crosses && grazing && moon.rise == 0 && moon.set == 0) {
            continue;
        }
        const auto check = [&](int32_t got, const std::vector<int64_t>& times, int& without) {
            const auto nearMidnight = [&](int64_t t) { return t - start < 300 || end - t < 300; };
            if (times.empty()) {
                ++without;
                EXPECT_EQ(got, 0);
                return;
            }
            if (times.size() == 1 && nearMidnight(times.front())) {
                return;
            }
            bool matched = false;
            for (const int64_t t : times) {
                matched = matched || std::llabs(got - t) <= 180;
            }
            EXPECT_TRUE(matched) << "scan found " << Describe(times.front());
        };
        check(moon.rise, expected.rises, daysWithoutRise);
        check(moon.set, expected.sets, daysWithoutSet);
        if (expected.rises.empty() && expected.sets.empty()) {
            EXPECT_EQ(moon.day, expected.alwaysAbove ? MoonDay::UpAllDay : MoonDay::DownAllDay);
        } else {
            EXPECT_EQ(moon.day, MoonDay::RisesOrSets);
        }
        if (moon.transit != 0) {
            EXPECT_GE(moon.transit, start);
            EXPECT_LT(moon.transit, end);
        }
    }
    return {daysWithoutRise, daysWithoutSet};
}

const Place kParis{"Paris", "CET-1CEST,M3.5.0,M10.5.0/3", {-2.3522, 48.8566, 1, 0}};
const Place kSanFrancisco{
    "San Francisco", "PST8PDT,M3.2.0,M11.1.0", {122.0 + 26.0 / 60.0, 37.0 + 46.0 / 60.0, -8, 0}};
const Place kSydney{"Sydney", "AEST-10AEDT,M10.1.0,M4.1.0/3", {-151.2093, -33.8688, 10, 0}};

// A month at mid-latitudes in both hemispheres, across daylight-saving
// changes (Paris and Sydney change at the end of March and start of April
// 2024). Every lunation has a day without a moonrise and one without a
// moonset.
TEST(MoonTimes, MatchTheSkyForAMonthWithDaysWithoutEvents) {
    for (const Place& place : {kParis, kSanFrancisco, kSydney}) {
        const auto [withoutRise, withoutSet] = CompareMonth(place, 2024, 3);
        EXPECT_GE(withoutRise, 1) << place.name;
        EXPECT_GE(withoutSet, 1) << place.name;
    }
}

// Beyond the polar circle the Moon stays up or down for days in a row
// around its extreme declinations.
TEST(MoonTimes, MatchTheSkyBeyondThePolarCircle) {
    const Place tromso{"Tromso", "CET-1CEST,M3.5.0,M10.5.0/3", {-18.9553, 69.6492, 1, 0}};
    const auto [withoutRise, withoutSet] = CompareMonth(tromso, 2025, 1);
    EXPECT_GE(withoutRise, 3);
    EXPECT_GE(withoutSet, 3);
}

// On the days the clocks change, a moonrise or moonset whose universal-time
// clock reading lies in the local hour the change skips (spring) or repeats
// (autumn): 03:00-04:00 in Athens, 02:00-03:00 in Paris. Moonrise in Athens
// on 30 March 2014 was at 03:48 UT, 06:48 on the local clock.
TEST(MoonTimes, EventsInTheHourAClockChangeSkipsOrRepeatsMatchTheSky) {
    const Place athens{"Athens", "Europe/Athens", {-23.7275, 37.9838, 2, 0}};
    struct Case {
        const Place* place;
        int year, month, day;
        bool rise;  // the moonrise, else the moonset
        int utHour;
    };
    const Case cases[] = {
        {&athens, 2014, 3, 30, true, 3},
        {&athens, 2019, 10, 27, true, 3},
        {&kParis, 2015, 3, 29, false, 2},
        {&kParis, 2028, 10, 29, false, 2},
    };
    for (const Case& c : cases) {
        PinnedTimeZone pinned(c.place->zone);
        const int64_t start = LocalTime(c.year, c.month, c.day);
        const int64_t end = LocalTime(c.year, c.month, c.day + 1);
        ASSERT_NE(end - start, 86400);
        const MoonSky sky(astro::JulianDay(c.year, c.month, c.day) - 1.0, 3);
        const Crossings scan = ScanDay(sky, c.place->where, start, end);
        const std::vector<int64_t>& times = c.rise ? scan.rises : scan.sets;
        ASSERT_EQ(times.size(), 1u) << c.place->name << " " << Describe(start);
        const std::time_t event = static_cast<std::time_t>(times.front());
        std::tm ut{};
        ASSERT_NE(gmtime_r(&event, &ut), nullptr);
        ASSERT_EQ(ut.tm_hour, c.utHour);

        const MoonTimes moon =
            GetMoonTimes(static_cast<uint32_t>(start + 12 * 3600), c.place->where);
        const int32_t got = c.rise ? moon.rise : moon.set;
        EXPECT_LE(std::llabs(got - times.front()), 180)
            << c.place->name << ": sky " << Describe(times.front()) << ", computed "
            << Describe(got);
    }
}

TEST(MoonTimes, NonFiniteLocationHasNoEvents) {
    const StationLocation nowhere{std::nan(""), 48.0, 1, 0};
    const MoonTimes moon = GetMoonTimes(1700000000, nowhere);
    EXPECT_EQ(moon.rise, 0);
    EXPECT_EQ(moon.transit, 0);
    EXPECT_EQ(moon.set, 0);
    EXPECT_EQ(moon.day, MoonDay::DownAllDay);
}

class MoonImageFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("nb-moon-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void Touch(const std::string& name) const { std::ofstream(m_folder / name) << "x"; }
    std::string Folder() const { return m_folder.string() + "/"; }

    std::filesystem::path m_folder;
};

TEST_F(MoonImageFolder, PicksTheNameWhoseRangeHoldsTheElongation) {
    for (const char* name :
         {"moon.jpg", "a-b.jpg", "new-0-10.jpg", "y-abc-30.jpg", "z-20-30.png", "-30-40.jpg",
          "w-40-50-extra.jpg", "v-50-.jpg", "--.jpg", "half-70.5-80.25.jpg", "big-1e400-2e400.jpg",
          "moon-90-100.JPG", ".jpg", "-.jpg"}) {
        Touch(name);
    }
    std::filesystem::create_directory(m_folder / "dir-60-70.jpg");

    const struct {
        double elongation;
        const char* expected;  // "" for no picture
    } cases[] = {
        {0.0, "new-0-10.jpg"},
        {9.99, "new-0-10.jpg"},
        {10.0, ""},
        {25.0, ""},
        {30.0, "-30-40.jpg"},
        {45.0, "w-40-50-extra.jpg"},
        {55.0, ""},
        {65.0, ""},
        {70.5, "half-70.5-80.25.jpg"},
        {80.25, ""},
        {95.0, ""},
        {-1.0, ""},
        {std::nan(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elongation);
        const std::string expected = *c.expected ? Folder() + c.expected : "";
        EXPECT_EQ(FindMoonImage(Folder(), c.elongation), expected);
    }
}

TEST_F(MoonImageFolder, NoFolderNoPicture) {
    Touch("moon-0-360.jpg");
    EXPECT_EQ(FindMoonImage("", 100), "");
    EXPECT_EQ(FindMoonImage((m_folder / "missing/").string(), 100), "");
    // The folder text is used as given, separator included.
    EXPECT_EQ(FindMoonImage(m_folder.string(), 100), m_folder.string() + "moon-0-360.jpg");
}

// The shipped pictures cover every elongation once.
TEST(MoonImages, ShippedSetCoversTheWholeLunation) {
    const std::string folder = std::string(NB_DATA_DIR) + "/MoonPhases/";
    std::vector<std::pair<double, double>> ranges;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        ASSERT_EQ(entry.path().extension(), ".jpg") << name;
        double from = 0;
        double to = 0;
        ASSERT_EQ(std::sscanf(name.c_str(), "moon-%lf-%lf.jpg", &from, &to), 2) << name;
        ranges.emplace_back(from, to);
    }
    ASSERT_FALSE(ranges.empty());
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges.front().first, 0.0);
    EXPECT_EQ(ranges.back().second, 360.0);
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_LT(ranges[i].first, ranges[i].second);
        if (i + 1 < ranges.size()) {
            EXPECT_EQ(ranges[i].second, ranges[i + 1].first)
                << "gap or overlap at " << ranges[i].second;
        }
    }
    for (double e = 0; e < 360.0; e += 0.5) {
        const std::string picture = FindMoonImage(folder, e);
        ASSERT_FALSE(picture.empty()) << e;
        EXPECT_GT(std::filesystem::file_size(picture), 100u) << picture;
    }
}

}  // namespace
