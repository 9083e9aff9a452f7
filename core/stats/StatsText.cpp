#include "stats/StatsText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Probes.h"

namespace stats {

std::string LocalTimeText(const char* format, int64_t t) {
    if (format == nullptr || *format == '\0')
        return "";
    const std::time_t at = static_cast<std::time_t>(t);
    std::tm parts{};
    localtime_r(&at, &parts);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

std::string LocalDateText(const char* format, int year, int month, int day) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    std::mktime(&parts);  // fills the day of the week
    char text[128];
    const size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

int CompassSector(double degrees) {
    const double steps = degrees / 22.5;
    if (!(steps >= 0) || steps >= 15.5)
        return 0;
    return static_cast<int>(std::floor(steps + 0.5));
}

std::string CompassText(double degrees) {
    return Format("%s (%ld\xB0)", GetCompassPoint(CompassSector(degrees)), std::lround(degrees));
}

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return "";
    if (static_cast<size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(n));
    return text;
}

}  // namespace stats
