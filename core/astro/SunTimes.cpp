#include "astro/SunTimes.h"

#include <array>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>

#include "astro/Ephemeris.h"
#include "astro/LocalDay.h"
#include "astro/RiseTransitSet.h"

namespace {

using astro::CalendarDate;
using astro::EquatorialPosition;
using astro::LocalDayOfMonth;
using astro::TimeOfUtHours;

constexpr double kEarthRadius = 6378140.0;  // metres

// Standard altitude of the Sun's centre at rising and setting: refraction and
// semidiameter, then the dip of the horizon for the station's altitude. The
// dip's arc cosine is a number of radians subtracted from the degrees
// unchanged, which keeps the times those of the established computation: a
// station 1000 m up sees its sunrise a few seconds earlier, not the minutes a
// dip of one degree would give.
double StandardAltitude(double altitude) {
    const double above = altitude > 0 ? altitude : 0.0;
    return -0.8767 - std::acos(kEarthRadius / (kEarthRadius + above));
}

// The Sun's apparent place at 0 h of a day. The events of one day take the
// places of the five days around it, so the days of a statistics rebuild,
// taken in order, ask for each place five times; the last few are kept (a
// place of the full theory costs about 50 microseconds).
astro::EquatorialPosition SunPlaceAt(double jd) {
    struct Entry {
        double jd = std::numeric_limits<double>::quiet_NaN();
        astro::EquatorialPosition place;
    };
    static std::mutex lock;
    static std::array<Entry, 8> kept;
    static size_t next = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (const Entry& entry : kept) {
            if (entry.jd == jd)
                return entry.place;
        }
    }
    const astro::EquatorialPosition place = astro::SunApparentPosition(jd);
    const std::lock_guard<std::mutex> guard(lock);
    kept[next] = Entry{jd, place};
    next = (next + 1) % kept.size();
    return place;
}

}  // namespace

bool IsDaylight(const SunTimes& sun, int64_t t) {
    switch (sun.day) {
        case SunDay::UpAllDay: return true;
        case SunDay::DownAllDay: return false;
        case SunDay::RisesOrSets: break;
    }
    if (sun.rise != 0 && sun.set != 0) {
        if (sun.rise <= sun.set) {
            return sun.rise <= t && t <= sun.set;
        }
        // The sunset of the early hours, then the next sunrise.
        return t <= sun.set || t >= sun.rise;
    }
    if (sun.rise != 0) {
        return t >= sun.rise;
    }
    if (sun.set != 0) {
        return t <= sun.set;
    }
    return false;
}

SunTimes GetSunTimes(uint32_t dayTime, const StationLocation& where) {
    SunTimes result;
    const double h0 = StandardAltitude(where.altitude);
    astro::BodyDayEvents events;
    const bool known = astro::EventsOnLocalDay(
        dayTime, where,
        [h0](double jd) {
            return astro::BodyPlace{SunPlaceAt(jd), h0};
        },
        &events);
    result.rise = events.rise;
    result.transit = events.transit;
    result.set = events.set;
    if (result.rise == 0 && result.set == 0) {
        // Without a crossing the Sun keeps one side of the horizon all day.
        result.day = known && events.upAllDay ? SunDay::UpAllDay : SunDay::DownAllDay;
    }
    return result;
}
