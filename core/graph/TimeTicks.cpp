#include "graph/TimeTicks.h"

#include <cmath>
#include <ctime>

#include "graph/scene/Axis.h"

namespace {

constexpr uint32_t kYearShortest = 31536000;  // 365 days
constexpr uint32_t kYearLongest = 31622400;   // 366 days
constexpr uint32_t kMonthShortest = 2419200;  // 28 days
constexpr uint32_t kMonthLongest = 2678400;   // 31 days
constexpr uint32_t kWeek = 604800;
constexpr uint32_t kTwoDays = 172800;
constexpr uint32_t kDay = 86400;

const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char* const kDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

}  // namespace

int DaysOfMonth(int year, int month) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        case 2: return year % 4 == 0 ? 29 : 28;
        default: return 31;
    }
}

void ApplyTimeTicks(CD3DGAxis& axis, uint32_t start, uint32_t end) {
    CD3DGTicks& ticks = axis.m_ticks;
    CD3DGLabels& labels = axis.m_labels;
    ticks.m_majorTicks = 7;
    ticks.m_minorTicks = 0;
    labels.m_fixedLabels.clear();
    labels.m_centred = 0;
    if (end < start)
        return;
    const uint32_t length = end - start;
    if (length >= kYearShortest && length <= kYearLongest) {
        ticks.m_majorTicks = 13;
        labels.m_fixedLabels.assign(std::begin(kMonthNames), std::end(kMonthNames));
        labels.m_centred = 1;
    } else if (length >= kMonthShortest && length <= kMonthLongest) {
        // The month the period is mostly in.
        const std::time_t middle = static_cast<std::time_t>(start) + length / 2;
        std::tm local{};
        localtime_r(&middle, &local);
        const int days = DaysOfMonth(local.tm_year + 1900, local.tm_mon + 1);
        ticks.m_majorTicks = static_cast<uint32_t>(days + 1);
        for (int d = 1; d <= days; ++d)
            labels.m_fixedLabels.push_back(std::to_string(d));
        labels.m_centred = 1;
    } else if (length == kWeek) {
        ticks.m_majorTicks = 8;
        labels.m_fixedLabels.assign(std::begin(kDayNames), std::end(kDayNames));
        labels.m_centred = 1;
    } else if (length == kTwoDays) {
        ticks.m_majorTicks = 13;
        ticks.m_minorTicks = 2;
    } else if (length == kDay) {
        ticks.m_majorTicks = 7;
        ticks.m_minorTicks = 2;
    }
}

std::string FormatTimeLabel(double value, const std::string& format) {
    // NaN fails both comparisons and would survive them: test it first.
    if (std::isnan(value) || value < 0 || value > 2147483647.0)
        value = 0;
    const std::time_t t = static_cast<std::time_t>(std::floor(value + 0.5));
    std::tm local{};
    localtime_r(&t, &local);
    const std::string& pattern = format.empty() ? std::string("%H:%M\n%d/%m") : format;
    char text[256];
    // A label longer than the buffer comes out empty rather than cut.
    const size_t length = std::strftime(text, sizeof text, pattern.c_str(), &local);
    return std::string(text, length);
}
