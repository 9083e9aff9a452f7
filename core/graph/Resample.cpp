#include "graph/Resample.h"

#include <algorithm>
#include <cmath>

#include "Probes.h"
#include "Units.h"

namespace {

enum class BinRule { kMean, kSum, kMaximum, kDirection };

BinRule RuleOf(int probe) {
    switch (probe) {
        case kRelativeRainfall: return BinRule::kSum;
        case kWindSpeed:
        case kWindGust: return BinRule::kMaximum;
        case kWindDirection: return BinRule::kDirection;
        default: return BinRule::kMean;
    }
}

constexpr float kRadiansPerDegree = 0.01745f;
constexpr double kDegreesPerRadian = 57.29582;

// What one bin gathers while the records of its time pass.
struct Bin {
    double sum = 0;  // sum, maximum, or sum of sines
    double cosines = 0;
    int count = 0;
};

void Add(Bin& bin, BinRule rule, float value) {
    switch (rule) {
        case BinRule::kMaximum:
            bin.sum = bin.count == 0 ? value : std::max(bin.sum, static_cast<double>(value));
            break;
        case BinRule::kDirection: {
            const float radians = value * kRadiansPerDegree;
            bin.sum += std::sin(radians);
            bin.cosines += std::cos(radians);
            break;
        }
        default: bin.sum += value; break;
    }
    ++bin.count;
}

double Close(const Bin& bin, BinRule rule) {
    switch (rule) {
        case BinRule::kSum:
        case BinRule::kMaximum: return bin.sum;
        case BinRule::kDirection: {
            const double degrees = std::atan2(bin.sum, bin.cosines) * kDegreesPerRadian;
            return degrees < 0 ? degrees + 360 : degrees;
        }
        default: return bin.sum / bin.count;
    }
}

}  // namespace

void ResampleSeries(int probe, const std::vector<float>& values, const std::vector<uint32_t>& times,
                    uint32_t start, uint32_t end, int count, std::vector<double>& x,
                    std::vector<double>& y) {
    if (count < 1)
        return;
    const BinRule rule = RuleOf(probe);
    // A rainfall record holds the rain of the interval that ends at its time,
    // so its bins run from just after their start to their end inclusive: a
    // record at the period start belongs to the time before, one at the end
    // to the last bin, and the bins add up to the period's total.
    const bool endsInterval = rule == BinRule::kSum;
    const double width = (static_cast<double>(end) - static_cast<double>(start)) / count;
    const size_t n = std::min(values.size(), times.size());
    int index = 0;
    double centre = start + 0.5 * width;
    const auto beyond = [&](uint32_t t) {
        if (!endsInterval)
            return t >= centre + width / 2;
        const double upper = index + 1 == count ? end : start + (index + 1) * width;
        return t > upper;
    };
    Bin bin;
    for (size_t i = 0; i < n; ++i) {
        if (endsInterval && times[i] <= start)
            continue;
        // Close the bins this record lies beyond.
        while (beyond(times[i])) {
            if (bin.count > 0) {
                x.push_back(centre);
                y.push_back(Close(bin, rule));
            }
            bin = Bin();
            if (++index >= count)
                return;
            centre = start + (index + 0.5) * width;
        }
        if (!IsMissing(values[i]))
            Add(bin, rule, values[i]);
    }
    if (bin.count > 0) {
        x.push_back(centre);
        y.push_back(Close(bin, rule));
    }
}
