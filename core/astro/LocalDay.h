// Local-day bookkeeping shared by the Sun and Moon event computations: event
// times given in hours of universal time on a date become seconds since
// 1970, each is tested for the local day it falls on, and the rise, transit
// and set of a body are chosen for a local day.
#pragma once

#include <cstdint>
#include <functional>

#include "astro/Ephemeris.h"
#include "astro/SunTimes.h"

namespace astro {

// The time of an event given in hours of universal time on a date, in
// seconds since 1970: 0 h UT of the date plus the hours, minutes and seconds
// (each rounded down). The hours may run below 0 or past 24 (an event of the
// neighbouring date). No local clock is involved, so an event in the hour a
// daylight-saving change skips or repeats keeps its instant. 0 when the time
// cannot be represented.
int32_t TimeOfUtHours(double hours, const CalendarDate& date);

// The day of the month of t in the process's time zone; false when the C
// library cannot break t down.
bool LocalDayOfMonth(int64_t t, int& day);

// A body at 0 h of one day, and the altitude that counts as rising or
// setting for the events of that day.
struct BodyPlace {
    EquatorialPosition position;
    double standardAltitude = 0;
};

// The events of a body on one local day; 0 for an event that does not
// happen that day. Without a rise or a set, `upAllDay` tells whether the
// body stayed above the horizon.
struct BodyDayEvents {
    int32_t rise = 0;
    int32_t transit = 0;
    int32_t set = 0;
    bool upAllDay = false;
};

// The events of a body on the local day that contains `dayTime` at the
// station `where`, from its places at 0 h of the days D-2 .. D+2 given by
// `placeAt` (a Julian day in, the place out). The rising, transit and setting
// are computed for each of the days D-1, D and D+1; each event is taken from
// the first of D, D-1 and D+1 whose result falls on the requested local day.
// The neighbouring days catch events that local time moves across midnight;
// they are counted on the calendar, since adding 86400 s to a time can skip
// or repeat a date next to a daylight-saving change. False, and no events,
// when the station's figures or the date cannot be used.
bool EventsOnLocalDay(uint32_t dayTime, const StationLocation& where,
                      const std::function<BodyPlace(double jd)>& placeAt, BodyDayEvents* events);

}  // namespace astro
