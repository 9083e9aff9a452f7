#include "astro/SunTimes.h"

#include <gtest/gtest.h>

#include "PinnedTimeZone.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "astro/Ephemeris.h"
#include "astro/RiseTransitSet.h"

namespace {

// Whether the Sun is up at t, by the events of t's own day.
bool IsDaytime(uint32_t t, const StationLocation& where) {
    return IsDaylight(GetSunTimes(t, where), t);
}

// Stations. Longitudes count positive west, as the settings store them.
constexpr StationLocation kSanFrancisco{122.0 + 26.0 / 60.0, 37.0 + 46.0 / 60.0, -8, 0};
constexpr StationLocation kParis{-2.3522, 48.8566, 1, 0};
constexpr StationLocation kSydney{-151.2093, -33.8688, 10, 0};
constexpr StationLocation kReykjavik{21.0 + 56.0 / 60.0, 64.0 + 8.0 / 60.0, 0, 0};
constexpr StationLocation kTromso{-19.0, 69.5, 1, 0};

// Seconds since 1970 of a wall-clock time in a zone `offset` hours east of UTC.
int64_t ZoneTime(int year, int month, int day, int hour, int minute, double offset) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return static_cast<int64_t>(timegm(&parts)) - static_cast<int64_t>(offset * 3600);
}

std::string Describe(int64_t t) {
    if (t == 0) {
        return "none";
    }
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm parts{};
    localtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &parts);
    return text;
}

// Published sunrise, transit and sunset figures, to the minute. A null figure
// is one the source does not give.
struct Published {
    const char* source;
    const char* zone;  // TZ pinned for the station
    StationLocation where;
    int year, month, day;
    double tableOffset;  // hours east of UTC of the table's times
    const char* rise;
    const char* transit;
    const char* set;
};

const Published kPublished[] = {
    // U.S. Naval Observatory, "Rise and Set for the Sun for 2012", San
    // Francisco (W122 26, N37 46), Pacific Standard Time. The two
    // daylight-saving days of 2012 are among them.
    {"USNO", "America/Los_Angeles", kSanFrancisco, 2012, 1, 1, -8, "07:25", nullptr, "17:01"},
    {"USNO", "America/Los_Angeles", kSanFrancisco, 2012, 3, 11, -8, "06:25", nullptr, "18:14"},
    {"USNO", "America/Los_Angeles", kSanFrancisco, 2012, 6, 21, -8, "04:48", nullptr, "19:35"},
    {"USNO", "America/Los_Angeles", kSanFrancisco, 2012, 9, 22, -8, "05:58", nullptr, "18:06"},
    {"USNO", "America/Los_Angeles", kSanFrancisco, 2012, 11, 4, -8, "06:38", nullptr, "17:07"},
    {"USNO", "America/Los_Angeles", kSanFrancisco, 2012, 12, 21, -8, "07:22", nullptr, "16:55"},
    // USNO "Sun and Moon Data for One Day", Tromso (E19.0, N69.5), UT + 1 h.
    {"USNO", "Europe/Oslo", kTromso, 2014, 4, 1, 1, "04:50", "11:48", "18:49"},
    // Almanak Haskola Islands figures for Reykjavik, UT.
    {"Almanak", "Atlantic/Reykjavik", kReykjavik, 2004, 12, 21, 0, "11:22", "13:26", "15:30"},
    {"Almanak", "Atlantic/Reykjavik", kReykjavik, 2000, 8, 22, 0, "05:41", nullptr, "21:18"},
    // Paris and Sydney: almanac-site figures as published in the press.
    {"dateandtime.info", "Europe/Paris", kParis, 2019, 12, 22, 1, "08:42", "12:49", "16:56"},
    {"press", "Europe/Paris", kParis, 2023, 6, 24, 2, "05:48", nullptr, "21:58"},
    {"press", "Europe/Paris", kParis, 2025, 12, 21, 1, "08:41", nullptr, "16:56"},
    {"press", "Australia/Sydney", kSydney, 2025, 6, 21, 10, "07:00", nullptr, "16:54"},
    {"timeanddate", "Australia/Sydney", kSydney, 2021, 12, 29, 11, "05:45", nullptr, nullptr},
    {"timeanddate", "Australia/Sydney", kSydney, 2021, 12, 31, 11, "05:46", nullptr, nullptr},
};

void ExpectNear(const Published& p, const char* figure, int32_t computed, const char* event) {
    if (figure == nullptr) {
        return;
    }
    int hour = 0;
    int minute = 0;
    ASSERT_EQ(std::sscanf(figure, "%d:%d", &hour, &minute), 2);
    const int64_t published = ZoneTime(p.year, p.month, p.day, hour, minute, p.tableOffset);
    EXPECT_LE(std::llabs(computed - published), 60)
        << p.source << " " << p.zone << " " << p.year << "-" << p.month << "-" << p.day << " "
        << event << ": published " << figure << ", computed " << Describe(computed);
}

TEST(SunTimes, AgreesWithPublishedTablesWithinAMinute) {
    for (const Published& p : kPublished) {
        PinnedTimeZone zone(p.zone);
        const SunTimes sun = GetSunTimes(LocalTime(p.year, p.month, p.day, 12), p.where);
        EXPECT_EQ(sun.day, SunDay::RisesOrSets);
        ExpectNear(p, p.rise, sun.rise, "sunrise");
        ExpectNear(p, p.transit, sun.transit, "transit");
        ExpectNear(p, p.set, sun.set, "sunset");
    }
}

// The chapter 15 routine on the Sun's ephemeris, with the tables' own
// standard altitude of -0.8333° (the program's -0.8767° moves events by up to
// a minute at 64° N in winter and by several minutes at the edge of the
// midnight sun, where the Sun skims the horizon).
astro::RiseTransitSetTimes SunOnUtDay(int year, int month, int day, const StationLocation& where) {
    const double jd = astro::JulianDay(year, month, day);
    astro::RiseTransitSetInput input;
    input.siderealTime = astro::ApparentSiderealTime(jd);
    for (int k = 0; k < 3; ++k) {
        input.positions[k] = astro::SunApparentPosition(jd + (k - 1));
    }
    input.longitudeWest = where.longitudeWest;
    input.latitude = where.latitude;
    input.standardAltitude = -0.8333;
    input.deltaT = astro::DeltaT(jd);
    return astro::ComputeRiseTransitSet(input);
}

TEST(RiseTransitSet, MatchesTablesAtHighLatitudeWithTheirStandardAltitude) {
    constexpr double kMinute = 1.0 / 60.0;
    // Reykjavik, 2019-01-01 (Almanak): 11:19 and 15:43 UT.
    auto reykjavik = SunOnUtDay(2019, 1, 1, kReykjavik);
    ASSERT_TRUE(reykjavik.rise && reykjavik.set);
    EXPECT_NEAR(*reykjavik.rise, 11 + 19 * kMinute, kMinute);
    EXPECT_NEAR(*reykjavik.set, 15 + 43 * kMinute, kMinute);

    // Tromso 2014 (USNO, UT + 1 h): 30 April 02:29 and 20:58; 17 May sets at
    // 23:06 and rises again at 00:13 on the 18th, 23:13 UT of the 17th, the
    // first sunrise of the midnight sun.
    auto april = SunOnUtDay(2014, 4, 30, kTromso);
    ASSERT_TRUE(april.rise && april.set);
    EXPECT_NEAR(*april.rise, 1 + 29 * kMinute, kMinute);
    EXPECT_NEAR(*april.set, 19 + 58 * kMinute, kMinute);
    auto may = SunOnUtDay(2014, 5, 17, kTromso);
    ASSERT_TRUE(may.rise && may.set);
    EXPECT_NEAR(*may.set, 22 + 6 * kMinute, kMinute);
    EXPECT_NEAR(*may.rise, 23 + 13 * kMinute, kMinute);
    EXPECT_EQ(SunOnUtDay(2014, 6, 21, kTromso).visibility, astro::Visibility::AlwaysAbove);
    EXPECT_EQ(SunOnUtDay(2014, 12, 21, kTromso).visibility, astro::Visibility::AlwaysBelow);
}

TEST(RiseTransitSet, ReproducesMeeusExample15a) {
    // Venus at Boston on 1988 March 20 (Meeus, Astronomical Algorithms,
    // example 15.a): rising m = 0.51766, transit 0.81980, setting 0.12130.
    astro::RiseTransitSetInput venus;
    venus.siderealTime = 177.74208;
    venus.positions[0] = {40.68021, 18.04761};
    venus.positions[1] = {41.73129, 18.44092};
    venus.positions[2] = {42.78204, 18.82742};
    venus.longitudeWest = 71.0833;
    venus.latitude = 42.3333;
    venus.standardAltitude = -0.5667;
    venus.deltaT = 56;

    // The same sky turned so that the right ascensions straddle 0h: the
    // interpolation must not see a jump of 360°.
    astro::RiseTransitSetInput turned = venus;
    for (auto& position : turned.positions) {
        position.rightAscension = std::fmod(position.rightAscension - 41.0 + 360.0, 360.0);
    }
    turned.siderealTime -= 41.0;

    for (const auto& input : {venus, turned}) {
        const auto times = astro::ComputeRiseTransitSet(input);
        ASSERT_EQ(times.visibility, astro::Visibility::RisesAndSets);
        ASSERT_TRUE(times.rise && times.set);
        EXPECT_NEAR(*times.rise / 24.0, 0.51766, 2e-5);
        EXPECT_NEAR(times.transit / 24.0, 0.81980, 2e-5);
        EXPECT_NEAR(*times.set / 24.0, 0.12130, 2e-5);
    }
}

TEST(RiseTransitSet, CircumpolarAndNeverRisingBodiesHaveNoCrossing) {
    struct Case {
        double latitude;
        double declination;
        astro::Visibility expected;
    };
    const Case cases[] = {
        {60, 80, astro::Visibility::AlwaysAbove},   {60, -80, astro::Visibility::AlwaysBelow},
        {-60, -80, astro::Visibility::AlwaysAbove}, {90, 10, astro::Visibility::AlwaysAbove},
        {90, -10, astro::Visibility::AlwaysBelow},  {-90, 10, astro::Visibility::AlwaysBelow},
        {0, 80, astro::Visibility::RisesAndSets},
    };
    for (const Case& c : cases) {
        astro::RiseTransitSetInput input;
        for (auto& position : input.positions) {
            position = {100.0, c.declination};
        }
        input.latitude = c.latitude;
        input.standardAltitude = -0.8333;
        const auto times = astro::ComputeRiseTransitSet(input);
        EXPECT_EQ(times.visibility, c.expected) << c.latitude << " " << c.declination;
        EXPECT_EQ(times.rise.has_value(), c.expected == astro::Visibility::RisesAndSets);
        EXPECT_EQ(times.set.has_value(), c.expected == astro::Visibility::RisesAndSets);
        EXPECT_TRUE(std::isfinite(times.transit));
        EXPECT_TRUE(std::isfinite(times.transitAltitude));
    }
}

TEST(Ephemeris, ReproducesMeeusExamples) {
    // Julian days (chapter 7).
    EXPECT_DOUBLE_EQ(astro::JulianDay(2000, 1, 1.5), 2451545.0);
    EXPECT_DOUBLE_EQ(astro::JulianDay(1987, 1, 27.0), 2446822.5);
    EXPECT_DOUBLE_EQ(astro::JulianDay(1988, 6, 19.5), 2447332.0);
    EXPECT_NEAR(astro::JulianDay(1957, 10, 4.81), 2436116.31, 1e-6);
    EXPECT_DOUBLE_EQ(astro::JulianDay(1600, 1, 1), 2305447.5);

    // 1987 April 10, 0 h (examples 12.a and 22.a): apparent sidereal time
    // 13h10m46.1351s, Δψ = -3.788″, Δε = +9.443″, ε0 = 23°26′27.407″.
    const double jd = 2446895.5;
    EXPECT_NEAR(astro::ApparentSiderealTime(jd), (13 + 10 / 60.0 + 46.1351 / 3600.0) * 15, 1e-5);
    const astro::Nutation nutation = astro::NutationAt(jd);
    EXPECT_NEAR(nutation.longitude * 3600, -3.788, 0.001);
    EXPECT_NEAR(nutation.obliquity * 3600, 9.443, 0.001);
    EXPECT_NEAR(astro::MeanObliquity(jd), 23 + 26 / 60.0 + 27.407 / 3600.0, 0.001 / 3600);

    // The Sun on 1992 October 13.0 TD (example 25.b, full VSOP87):
    // α = 13h13m30.749s, δ = -7°47′01.74″.
    const astro::EquatorialPosition sun = astro::SunApparentPosition(2448908.5);
    EXPECT_NEAR(sun.rightAscension, (13 + 13 / 60.0 + 30.749 / 3600.0) * 15, 0.3 / 3600);
    EXPECT_NEAR(sun.declination, -(7 + 47 / 60.0 + 1.74 / 3600.0), 0.3 / 3600);
}

TEST(Ephemeris, CalendarDatesRoundTripAcrossMonthAndYearEnds) {
    struct Case {
        int year, month, day;
        int nextYear, nextMonth, nextDay;
    };
    const Case cases[] = {
        {2024, 2, 28, 2024, 2, 29}, {2024, 2, 29, 2024, 3, 1},  {2023, 2, 28, 2023, 3, 1},
        {2024, 12, 31, 2025, 1, 1}, {2000, 2, 28, 2000, 2, 29}, {1900, 2, 28, 1900, 3, 1},
    };
    for (const Case& c : cases) {
        const double jd = astro::JulianDay(c.year, c.month, c.day);
        const astro::CalendarDate same = astro::CalendarDateOf(jd);
        EXPECT_EQ(same.year, c.year);
        EXPECT_EQ(same.month, c.month);
        EXPECT_EQ(same.day, c.day);
        const astro::CalendarDate next = astro::CalendarDateOf(jd + 1);
        EXPECT_EQ(next.year, c.nextYear);
        EXPECT_EQ(next.month, c.nextMonth);
        EXPECT_EQ(next.day, c.nextDay);
    }
}

TEST(Ephemeris, DeltaTFollowsTheMeasuredValues) {
    // TD - UT from the IERS measurements, at the start of each year.
    struct Case {
        int year;
        double seconds;
    };
    const Case cases[] = {
        {1975, 45.48}, {1990, 56.86}, {2000, 63.83}, {2010, 66.07}, {2020, 69.36}};
    for (const Case& c : cases) {
        EXPECT_NEAR(astro::DeltaT(astro::JulianDay(c.year, 1, 1)), c.seconds, 2.5) << c.year;
    }
}

TEST(SunTimes, AnyTimeOfTheLocalDayGivesTheSameDay) {
    // Includes the days around the daylight-saving changes, where adding
    // 86400 s to a late or early hour lands two dates away or on the same one.
    struct Case {
        const char* zone;
        StationLocation where;
        int year, month, day;
    };
    const Case cases[] = {
        {"Europe/Paris", kParis, 2024, 3, 30},
        {"Europe/Paris", kParis, 2024, 3, 31},
        {"Europe/Paris", kParis, 2024, 10, 27},
        {"Australia/Sydney", kSydney, 2024, 10, 5},
        {"Australia/Sydney", kSydney, 2024, 10, 6},
        {"Australia/Sydney", kSydney, 2024, 4, 7},
        {"America/Los_Angeles", kSanFrancisco, 2012, 3, 11},
    };
    for (const Case& c : cases) {
        PinnedTimeZone zone(c.zone);
        const SunTimes noon = GetSunTimes(LocalTime(c.year, c.month, c.day, 12), c.where);
        ASSERT_NE(noon.rise, 0);
        ASSERT_NE(noon.transit, 0);
        ASSERT_NE(noon.set, 0);
        for (const uint32_t t :
             {LocalTime(c.year, c.month, c.day, 0), LocalTime(c.year, c.month, c.day, 0, 59, 59),
              LocalTime(c.year, c.month, c.day, 23, 30),
              LocalTime(c.year, c.month, c.day, 23, 59, 59)}) {
            const SunTimes other = GetSunTimes(t, c.where);
            EXPECT_EQ(other.rise, noon.rise) << c.zone << " " << Describe(t);
            EXPECT_EQ(other.transit, noon.transit) << c.zone << " " << Describe(t);
            EXPECT_EQ(other.set, noon.set) << c.zone << " " << Describe(t);
        }
    }
}

TEST(SunTimes, AnEventInTheHourAClockChangeSkipsOrRepeatsKeepsItsInstant) {
    // Melbourne and Adelaide put their clocks forward at 02:00 early in
    // October and back at 03:00 (to 02:00) early in April; on those days
    // the Sun crosses their meridian a little after 02:00 UT. Read as a
    // local clock time, that reading lies in the skipped hour in spring and
    // in the repeated hour in autumn.
    constexpr StationLocation kMelbourne{-144.9631, -37.8136, 10, 0};
    constexpr StationLocation kAdelaide{-138.6007, -34.9285, 9.5, 0};
    struct Case {
        const char* zone;
        StationLocation where;
        int year, month, day;
        const char* localTransit;  // the same instant on the local clock
    };
    const Case cases[] = {
        {"Australia/Melbourne", kMelbourne, 2014, 10, 5, "13:08 AEDT"},
        {"Australia/Melbourne", kMelbourne, 2014, 4, 6, "12:22 AEST"},
        {"Australia/Adelaide", kAdelaide, 2014, 10, 5, "13:04 ACDT"},
        {"Australia/Adelaide", kAdelaide, 2014, 4, 6, "12:18 ACST"},
    };
    for (const Case& c : cases) {
        PinnedTimeZone zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month));
        ASSERT_NE(LocalTime(c.year, c.month, c.day + 1) - LocalTime(c.year, c.month, c.day),
                  86400u);
        // The transit of the UT date from the chapter 15 routine, in hours.
        const double hours = SunOnUtDay(c.year, c.month, c.day, c.where).transit;
        ASSERT_EQ(std::floor(hours), 2.0);
        const int64_t expected = UtcTime(c.year, c.month, c.day) + std::llround(hours * 3600);

        const SunTimes sun = GetSunTimes(LocalTime(c.year, c.month, c.day, 12), c.where);
        EXPECT_LE(std::llabs(sun.transit - expected), 1) << Describe(sun.transit);
        // Independently: within the equation of time (under 17 minutes) of
        // the mean solar noon at the station's longitude.
        const double meanNoon =
            UtcTime(c.year, c.month, c.day) + (12 + c.where.longitudeWest / 15) * 3600;
        EXPECT_LT(std::fabs(sun.transit - meanNoon), 17 * 60) << Describe(sun.transit);
        const std::time_t transit = sun.transit;
        std::tm local{};
        ASSERT_NE(localtime_r(&transit, &local), nullptr);
        char text[32];
        std::strftime(text, sizeof text, "%H:%M %Z", &local);
        EXPECT_STREQ(text, c.localTransit);
        EXPECT_TRUE(sun.rise < sun.transit && sun.transit < sun.set);

        // The events are instants: the station's own time-zone setting does
        // not move them, even when it disagrees with the zone's rules.
        StationLocation elsewhere = c.where;
        elsewhere.timeZone = 0;
        const SunTimes same = GetSunTimes(LocalTime(c.year, c.month, c.day, 12), elsewhere);
        EXPECT_EQ(same.rise, sun.rise);
        EXPECT_EQ(same.transit, sun.transit);
        EXPECT_EQ(same.set, sun.set);
    }
}

TEST(SunTimes, EveryDayOfTheYearHasItsOwnEventsAtMidLatitudes) {
    // A whole year, daylight-saving changes included: each local day gets
    // its own sunrise, transit and sunset, in order, on that date, and
    // sunrise moves by minutes from one day to the next, never by a day.
    struct Case {
        const char* zone;
        StationLocation where;
    };
    for (const Case& c : {Case{"Europe/Paris", kParis}, Case{"Australia/Sydney", kSydney},
                          Case{"America/Los_Angeles", kSanFrancisco}}) {
        PinnedTimeZone zone(c.zone);
        int64_t previousRise = 0;
        for (int day = 1; day <= 366; ++day) {
            const uint32_t noon = LocalTime(2024, 1, day, 12);
            const SunTimes sun = GetSunTimes(noon, c.where);
            ASSERT_EQ(sun.day, SunDay::RisesOrSets) << c.zone << " " << Describe(noon);
            ASSERT_TRUE(sun.rise < sun.transit && sun.transit < sun.set)
                << c.zone << " " << Describe(sun.rise) << " " << Describe(sun.set);
            EXPECT_LT(std::llabs(static_cast<int64_t>(noon) - sun.transit), 3 * 3600);
            if (previousRise != 0) {
                EXPECT_LT(std::llabs(sun.rise - previousRise - 86400), 5 * 60)
                    << c.zone << " " << Describe(sun.rise);
            }
            previousRise = sun.rise;
        }
    }
}

TEST(SunTimes, PolarNightAndMidnightSunHaveNoSunriseOrSunset) {
    PinnedTimeZone zone("Europe/Oslo");
    const SunTimes night = GetSunTimes(LocalTime(2014, 12, 21, 12), kTromso);
    EXPECT_EQ(night.rise, 0);
    EXPECT_EQ(night.set, 0);
    EXPECT_EQ(night.day, SunDay::DownAllDay);
    // Solar noon at 19° E in late December: about 11:42 CET.
    EXPECT_NEAR(night.transit, ZoneTime(2014, 12, 21, 11, 42, 1), 120);
    for (int hour : {0, 9, 12, 15, 23}) {
        EXPECT_FALSE(IsDaytime(LocalTime(2014, 12, 21, hour), kTromso)) << hour;
    }

    const SunTimes day = GetSunTimes(LocalTime(2014, 6, 21, 12), kTromso);
    EXPECT_EQ(day.rise, 0);
    EXPECT_EQ(day.set, 0);
    EXPECT_EQ(day.day, SunDay::UpAllDay);
    EXPECT_NE(day.transit, 0);
    for (int hour : {0, 3, 12, 23}) {
        EXPECT_TRUE(IsDaytime(LocalTime(2014, 6, 21, hour), kTromso)) << hour;
    }
}

TEST(SunTimes, DaysAtTheEdgeOfTheMidnightSunKeepTheEventsTheyHave) {
    PinnedTimeZone zone("Europe/Oslo");
    // 17 May 2014 (CEST): the Sun rises at about 01:26 and sets only after
    // midnight, on the 18th.
    const SunTimes may17 = GetSunTimes(LocalTime(2014, 5, 17, 12), kTromso);
    EXPECT_NE(may17.rise, 0);
    EXPECT_EQ(may17.set, 0);
    EXPECT_EQ(may17.day, SunDay::RisesOrSets);
    EXPECT_FALSE(IsDaylight(may17, LocalTime(2014, 5, 17, 1, 0)));
    EXPECT_TRUE(IsDaylight(may17, LocalTime(2014, 5, 17, 12)));
    EXPECT_TRUE(IsDaylight(may17, LocalTime(2014, 5, 17, 23, 59)));

    // 18 May: that sunset at about 00:11, then the last sunrise at about
    // 01:09, after which the Sun stays up until late July.
    const SunTimes may18 = GetSunTimes(LocalTime(2014, 5, 18, 12), kTromso);
    ASSERT_NE(may18.rise, 0);
    ASSERT_NE(may18.set, 0);
    EXPECT_LT(may18.set, may18.rise);
    EXPECT_TRUE(IsDaylight(may18, LocalTime(2014, 5, 18, 0, 5)));
    EXPECT_FALSE(IsDaylight(may18, LocalTime(2014, 5, 18, 0, 40)));
    EXPECT_TRUE(IsDaylight(may18, LocalTime(2014, 5, 18, 12)));
    EXPECT_TRUE(IsDaylight(may18, LocalTime(2014, 5, 18, 23, 59)));

    EXPECT_EQ(GetSunTimes(LocalTime(2014, 5, 19, 12), kTromso).day, SunDay::UpAllDay);
}

TEST(SunTimes, OrdinaryDaysAreDayExactlyBetweenSunriseAndSunset) {
    PinnedTimeZone zone("Europe/Paris");
    const SunTimes sun = GetSunTimes(LocalTime(2024, 6, 21, 12), kParis);
    ASSERT_EQ(sun.day, SunDay::RisesOrSets);
    for (int64_t t = LocalTime(2024, 6, 21, 0); t < LocalTime(2024, 6, 22, 0); t += 600) {
        EXPECT_EQ(IsDaytime(static_cast<uint32_t>(t), kParis), sun.rise <= t && t <= sun.set)
            << Describe(t);
    }
    EXPECT_TRUE(IsDaylight(sun, sun.rise));
    EXPECT_TRUE(IsDaylight(sun, sun.set));
    EXPECT_FALSE(IsDaylight(sun, sun.rise - 1));
    EXPECT_FALSE(IsDaylight(sun, sun.set + 1));
    // A time of the next morning, as the forecast's night test uses, is night.
    EXPECT_FALSE(IsDaylight(sun, sun.set + 12 * 3600));
}

TEST(SunTimes, AltitudeLowersTheHorizonByTheProgramsSmallDip) {
    // The dip's arc cosine is subtracted from h0 in degrees as it is, so
    // 1000 m moves a Paris sunrise by seconds, not by the four minutes a
    // one-degree dip would. Below sea level counts as sea level.
    PinnedTimeZone zone("Europe/Paris");
    const uint32_t noon = LocalTime(2024, 6, 21, 12);
    const SunTimes sea = GetSunTimes(noon, kParis);
    StationLocation high = kParis;
    high.altitude = 1000;
    const SunTimes mountain = GetSunTimes(noon, high);
    EXPECT_GE(sea.rise - mountain.rise, 1);
    EXPECT_LE(sea.rise - mountain.rise, 15);
    EXPECT_GE(mountain.set - sea.set, 1);
    EXPECT_LE(mountain.set - sea.set, 15);
    EXPECT_EQ(mountain.transit, sea.transit);

    StationLocation low = kParis;
    low.altitude = -400;
    const SunTimes shore = GetSunTimes(noon, low);
    EXPECT_EQ(shore.rise, sea.rise);
    EXPECT_EQ(shore.set, sea.set);
}

TEST(SunTimes, UnusableLocationsGiveNoEvents) {
    PinnedTimeZone zone("UTC");
    const uint32_t noon = LocalTime(2024, 6, 21, 12);
    for (const StationLocation where :
         {StationLocation{NAN, 45, 0, 0}, StationLocation{0, INFINITY, 0, 0},
          StationLocation{0, 45, NAN, 0}, StationLocation{0, 45, 0, NAN}}) {
        const SunTimes sun = GetSunTimes(noon, where);
        EXPECT_EQ(sun.rise, 0);
        EXPECT_EQ(sun.transit, 0);
        EXPECT_EQ(sun.set, 0);
        EXPECT_FALSE(IsDaylight(sun, noon));
    }
    // The poles themselves: the Sun circles the sky all day.
    EXPECT_EQ(GetSunTimes(noon, StationLocation{0, 90, 0, 0}).day, SunDay::UpAllDay);
    EXPECT_EQ(GetSunTimes(noon, StationLocation{0, -90, 0, 0}).day, SunDay::DownAllDay);
}

}  // namespace
