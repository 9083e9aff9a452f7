// Sunrise, transit and sunset of a local day at the station, for the
// statistics (day and night minimum, sunshine), the weather condition's night
// codes and the templates' SUNRISE, SUNTRANSIT and SUNSET.
//
// Times are seconds since 1970-01-01 UTC, computed as instants of universal
// time, so the hour a daylight-saving change skips or repeats does not move
// them. Which local day an event belongs to is decided in the process's time
// zone (TZ), which is expected to be the station's.
//
// Days without a sunrise or a sunset. Beyond the polar circles the Sun can
// stay up (midnight sun) or down (polar night) for a whole day, and on the
// days around those periods one of the two events can fall outside the local
// day. An event that does not happen during the requested local day is 0,
// never a made-up time (an event at 1970-01-01 00:00:00 UTC itself would read
// as missing too), so callers test for 0 before showing or comparing a time.
// SunTimes::day tells the midnight sun from the polar night when both are 0,
// and IsDaylight answers "is it day?" in every case, including a polar day,
// which a plain "sunrise <= t <= sunset" test would read as night.
#pragma once

#include <cstdint>

struct StationLocation {
    // Degrees, positive west of Greenwich, as the station settings store it.
    double longitudeWest = 0;
    // Degrees, negative south.
    double latitude = 0;
    // Hours east of UTC of the station's standard time. The events do not
    // depend on it (local days come from the process's time zone); it only
    // has to be a number.
    double timeZone = 0;
    // Metres above sea level; below sea level counts as sea level.
    double altitude = 0;
};

// What the Sun does during the requested local day.
enum class SunDay {
    RisesOrSets,  // at least one of sunrise and sunset happens during the day
    UpAllDay,     // neither happens and the Sun stays up (midnight sun)
    DownAllDay,   // neither happens and the Sun stays down (polar night)
};

struct SunTimes {
    // 0 when the event does not happen during the local day.
    int32_t rise = 0;
    int32_t transit = 0;
    int32_t set = 0;
    SunDay day = SunDay::RisesOrSets;
};

// Sunrise, transit and sunset of the local day that contains dayTime, by the
// rising, transit and setting method of Meeus (Astronomical Algorithms,
// chapter 15) for the Sun's centre at the standard altitude -0.8767°,
// lowered for the station's altitude. Each event is taken from the
// computations for the UT dates before, of and after the local date,
// whichever falls on the local date (the date's own first): far from
// Greenwich a local day's sunrise can belong to the previous UT date.
// A location with a non-finite field has no events and reads as night.
// Any thread may call it; it reads the process's time zone.
SunTimes GetSunTimes(uint32_t dayTime, const StationLocation& where);

// Whether the Sun is up at time t, by the events of t's local day. On a day
// with a sunrise before its sunset this is exactly rise <= t <= set, so a
// time of another day reads as night. With a missing event it follows what
// the Sun does: up from a lone sunrise to the end of the day, up from the
// start of the day to a lone sunset (and when a day's sunset, just after
// midnight, comes before its sunrise, down only between the two), up all
// day on a midnight-sun day and never on a polar-night day.
bool IsDaylight(const SunTimes& sun, int64_t t);
