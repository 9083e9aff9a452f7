#include "astro/LocalDay.h"

#include "astro/RiseTransitSet.h"

#include <cmath>
#include <ctime>
#include <initializer_list>
#include <limits>

namespace astro {

int32_t TimeOfUtHours(double hours, const CalendarDate& date) {
    if (!std::isfinite(hours) || std::fabs(hours) > 240.0) {
        return 0;
    }
    const double wholeHours = std::floor(hours);
    const double minutes = (hours - wholeHours) * 60.0;
    const double wholeMinutes = std::floor(minutes);
    const double wholeSeconds = std::floor((minutes - wholeMinutes) * 60.0);

    // 0 h UT of the date, then the clock reading added as plain seconds: the
    // instant never passes through a local clock, so the hour a
    // daylight-saving change skips or repeats cannot move it.
    std::tm midnight{};
    midnight.tm_year = date.year - 1900;
    midnight.tm_mon = date.month - 1;
    midnight.tm_mday = date.day;
    const std::time_t dayStart = timegm(&midnight);
    if (dayStart == static_cast<std::time_t>(-1)) {
        return 0;
    }
    const double time =
        static_cast<double>(dayStart) + wholeHours * 3600.0 + wholeMinutes * 60.0 + wholeSeconds;
    if (!(time > std::numeric_limits<int32_t>::min() &&
          time <= std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    return static_cast<int32_t>(time);
}

bool LocalDayOfMonth(int64_t t, int& day) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm parts{};
    if (localtime_r(&time, &parts) == nullptr) {
        return false;
    }
    day = parts.tm_mday;
    return true;
}

bool EventsOnLocalDay(uint32_t dayTime, const StationLocation& where,
                      const std::function<BodyPlace(double jd)>& placeAt, BodyDayEvents* events) {
    *events = BodyDayEvents();
    if (!std::isfinite(where.longitudeWest) || !std::isfinite(where.latitude) ||
        !std::isfinite(where.timeZone) || !std::isfinite(where.altitude)) {
        return false;
    }
    const std::time_t requested = static_cast<std::time_t>(dayTime);
    std::tm today{};
    if (localtime_r(&requested, &today) == nullptr)
        return false;
    const double jd = JulianDay(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    BodyPlace places[5];
    for (int k = 0; k < 5; ++k)
        places[k] = placeAt(jd + (k - 2));

    struct Candidate {
        int32_t rise = 0;
        int32_t transit = 0;
        int32_t set = 0;
        double transitAltitude = 0;
    };
    Candidate candidates[3];
    for (int c = 0; c < 3; ++c) {
        const double day = jd + (c - 1);
        RiseTransitSetInput input;
        input.siderealTime = ApparentSiderealTime(day);
        for (int k = 0; k < 3; ++k)
            input.positions[k] = places[c + k].position;
        input.longitudeWest = where.longitudeWest;
        input.latitude = where.latitude;
        input.standardAltitude = places[c + 1].standardAltitude;
        input.deltaT = DeltaT(day);
        const RiseTransitSetTimes times = ComputeRiseTransitSet(input);

        const CalendarDate date = CalendarDateOf(day);
        Candidate& candidate = candidates[c];
        candidate.transit = TimeOfUtHours(times.transit, date);
        candidate.transitAltitude = times.transitAltitude;
        if (times.rise)
            candidate.rise = TimeOfUtHours(*times.rise, date);
        if (times.set)
            candidate.set = TimeOfUtHours(*times.set, date);
    }

    const auto pick = [&](int32_t Candidate::*event) -> int32_t {
        for (const int c : {1, 0, 2}) {
            const int32_t time = candidates[c].*event;
            int day = 0;
            if (time != 0 && LocalDayOfMonth(time, day) && day == today.tm_mday)
                return time;
        }
        return 0;
    };
    events->rise = pick(&Candidate::rise);
    events->transit = pick(&Candidate::transit);
    events->set = pick(&Candidate::set);
    events->upAllDay = candidates[1].transitAltitude > places[2].standardAltitude;
    return true;
}

}  // namespace astro
