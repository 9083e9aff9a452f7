#include "graph/Spline.h"

#include <cstddef>

namespace {

// An interpolating cubic spline whose first derivative is 0 at both ends.
class CClampedSpline {
  public:
    // Points [first, last] of x and y; x must ascend strictly.
    CClampedSpline(const std::vector<double>& x, const std::vector<double>& y, size_t first,
                   size_t last)
        : m_x(x.begin() + static_cast<ptrdiff_t>(first),
              x.begin() + static_cast<ptrdiff_t>(last) + 1),
          m_y(y.begin() + static_cast<ptrdiff_t>(first),
              y.begin() + static_cast<ptrdiff_t>(last) + 1) {
        SolveSecondDerivatives();
    }

    double First() const { return m_x.front(); }
    double Last() const { return m_x.back(); }

    // The spline's value at t, First() <= t <= Last(); evaluated in
    // ascending t, the interval search moves forward only.
    double At(double t) {
        const size_t n = m_x.size();
        if (n == 1)
            return m_y[0];
        while (m_interval + 2 < n && t > m_x[m_interval + 1])
            ++m_interval;
        const size_t i = m_interval;
        const double h = m_x[i + 1] - m_x[i];
        const double a = m_x[i + 1] - t;
        const double b = t - m_x[i];
        return m_m[i] * a * a * a / (6 * h) + m_m[i + 1] * b * b * b / (6 * h) +
               (m_y[i] / h - m_m[i] * h / 6) * a + (m_y[i + 1] / h - m_m[i + 1] * h / 6) * b;
    }

  private:
    // The tridiagonal system of the clamped spline, solved by elimination.
    void SolveSecondDerivatives() {
        const size_t n = m_x.size();
        m_m.assign(n, 0);
        if (n < 2)
            return;
        std::vector<double> lower(n, 0), diagonal(n, 0), upper(n, 0), right(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const double hLeft = i > 0 ? m_x[i] - m_x[i - 1] : 0;
            const double hRight = i + 1 < n ? m_x[i + 1] - m_x[i] : 0;
            const double slopeLeft = i > 0 ? (m_y[i] - m_y[i - 1]) / hLeft : 0;
            const double slopeRight = i + 1 < n ? (m_y[i + 1] - m_y[i]) / hRight : 0;
            lower[i] = hLeft;
            diagonal[i] = 2 * (hLeft + hRight);
            upper[i] = hRight;
            right[i] = 6 * (slopeRight - slopeLeft);  // end slopes are 0
        }
        for (size_t i = 1; i < n; ++i) {
            const double factor = lower[i] / diagonal[i - 1];
            diagonal[i] -= factor * upper[i - 1];
            right[i] -= factor * right[i - 1];
        }
        m_m[n - 1] = right[n - 1] / diagonal[n - 1];
        for (size_t i = n - 1; i-- > 0;)
            m_m[i] = (right[i] - upper[i] * m_m[i + 1]) / diagonal[i];
    }

    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_m;  // second derivatives at the points
    size_t m_interval = 0;
};

// The evenly spaced sample times of the period, walked in order.
class CSampleClock {
  public:
    CSampleClock(uint32_t start, uint32_t end, int64_t samples)
        : m_start(start),
          m_step(samples > 0 ? (static_cast<double>(end) - start) / samples : 0),
          m_samples(samples > 0 ? samples : 0) {}

    bool Done() const { return m_index >= m_samples; }
    double Time() const { return m_start + static_cast<double>(m_index) * m_step; }
    void Next() { ++m_index; }
    // Passes the samples before t.
    void SkipBefore(double t) {
        while (!Done() && Time() < t)
            Next();
    }

  private:
    double m_start;
    double m_step;
    int64_t m_samples;
    int64_t m_index = 0;
};

// The points whose times ascend strictly: a repeated or earlier time would
// make an interval of no length.
void Ascending(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& ax,
               std::vector<double>& ay) {
    const size_t n = x.size() < y.size() ? x.size() : y.size();
    for (size_t i = 0; i < n; ++i) {
        if (!ax.empty() && !(x[i] > ax.back()))
            continue;
        ax.push_back(x[i]);
        ay.push_back(y[i]);
    }
}

// Emits the spline at the sample times from the clock's position up to
// `until`, cut to zero below zero when `clampNegative`.
void Emit(CClampedSpline& spline, CSampleClock& clock, double until, bool clampNegative,
          std::vector<double>& outX, std::vector<double>& outY) {
    for (; !clock.Done() && clock.Time() <= until; clock.Next()) {
        double v = spline.At(clock.Time());
        if (clampNegative && v < 0)
            v = 0;
        outX.push_back(clock.Time());
        outY.push_back(v);
    }
}

// Length of the run of zeros starting at i.
size_t ZeroRun(const std::vector<double>& y, size_t i) {
    size_t r = i;
    while (r < y.size() && y[r] == 0)
        ++r;
    return r - i;
}

// True when the run of zeros at i is long enough to stay flat.
bool FlatRunAt(const std::vector<double>& y, size_t i) {
    if (y[i] != 0)
        return false;
    const size_t length = ZeroRun(y, i);
    return length >= 3 || (length >= 2 && i + length == y.size());
}

}  // namespace

void SmoothPlain(const std::vector<double>& x, const std::vector<double>& y, uint32_t start,
                 uint32_t end, int64_t samples, std::vector<double>& outX,
                 std::vector<double>& outY) {
    std::vector<double> ax, ay;
    Ascending(x, y, ax, ay);
    if (ax.size() < 3)
        return;
    CClampedSpline spline(ax, ay, 0, ax.size() - 1);
    CSampleClock clock(start, end, samples);
    clock.SkipBefore(spline.First());
    Emit(spline, clock, spline.Last(), false, outX, outY);
}

void SmoothZeroAware(const std::vector<double>& x, const std::vector<double>& y, uint32_t start,
                     uint32_t end, int64_t samples, std::vector<double>& outX,
                     std::vector<double>& outY) {
    std::vector<double> ax, ay;
    Ascending(x, y, ax, ay);
    const size_t n = ax.size();
    if (n < 10)
        return;
    CSampleClock clock(start, end, samples);
    // Nothing is drawn before the first point.
    clock.SkipBefore(ax[0]);
    size_t i = 0;
    while (i < n) {
        if (FlatRunAt(ay, i)) {
            const size_t last = i + ZeroRun(ay, i) - 1;
            for (; !clock.Done() && clock.Time() <= ax[last]; clock.Next()) {
                outX.push_back(clock.Time());
                outY.push_back(0);
            }
            i = last + 1;
            continue;
        }
        // A stretch up to the next flat run, with the zeros that bound it.
        size_t j = i;
        while (j < n && !FlatRunAt(ay, j))
            j += ay[j] == 0 ? ZeroRun(ay, j) : 1;
        const size_t first = i > 0 ? i - 1 : i;
        const size_t closing = j < n ? j : n - 1;
        CClampedSpline spline(ax, ay, first, closing);
        Emit(spline, clock, ax[closing], true, outX, outY);
        i = j;
    }
}
