/*
 * Turns the values of one component into capability figures, control limits, an EWMA and a
 * histogram. Summarize drives most of it: the moving ranges give a short-term sigma that feeds Cp,
 * Cpk and the EWMA alarm, while the overall deviation feeds Ppk. No state is kept between calls,
 * so the order of the values passed in matters: the moving ranges and the EWMA change with it.
 */
#include "supervisor/stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Stats {

std::vector<double> MovingRanges(const std::vector<double> &values)
{
    std::vector<double> ranges;
    // Starting at 1 keeps empty and single-value input out of the loop without computing size() -
    // 1, which would wrap round for an unsigned zero.
    for (size_t i = 1; i < values.size(); ++i)
        ranges.push_back(std::fabs(values[i] - values[i - 1]));
    return ranges;
}

std::optional<double> Cp(const Limits &limits, double sigma)
{
    // Written as !(sigma > 0) so that NaN is refused along with zero and negative values.
    if (!limits.lower || !limits.upper || !(sigma > 0))
        return std::nullopt;
    return (*limits.upper - *limits.lower) / (6 * sigma);
}

std::optional<double> Cpk(const Limits &limits, double mean, double sigma)
{
    if (!(sigma > 0) || (!limits.lower && !limits.upper))
        return std::nullopt;
    // Infinity stands for a side without a limit, so the nearer given limit wins. With limits 9
    // and 11, mean 10.4 and sigma 0.1 the distances are 0.6 and 1.4, giving 0.6 / 0.3 = 2.
    double distance = HUGE_VAL;
    if (limits.upper)
        distance = std::min(distance, *limits.upper - mean);
    if (limits.lower)
        distance = std::min(distance, mean - *limits.lower);
    return distance / (3 * sigma);
}

ControlLimits IndividualsLimits(double mean, double mrBar)
{
    return {mean, mean - kIndividualsFactor * mrBar, mean + kIndividualsFactor * mrBar};
}

ControlLimits MovingRangeLimits(double mrBar) { return {mrBar, 0, kMovingRangeFactor * mrBar}; }

double EwmaCentre(const std::vector<double> &values)
{
    const size_t k = std::min<size_t>(values.size(), kEwmaBaseline);
    return k ? std::accumulate(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), 0.0) / k : 0;
}

std::vector<EwmaPoint> Ewma(const std::vector<double> &values, double centre, double sigma, double lambda, double width)
{
    std::vector<EwmaPoint> points;
    double z = centre;
    double decay = 1;  // (1 - lambda)^(2i)
    for (double x : values) {
        z = lambda * x + (1 - lambda) * z;
        // The limits start narrow and widen: with lambda 0.2 and width 2.7 the first value has
        // decay 0.64 and half 0.54 sigma, and later ones approach 0.9 sigma.
        decay *= (1 - lambda) * (1 - lambda);
        const double half = width * sigma * std::sqrt(lambda / (2 - lambda) * (1 - decay));
        EwmaPoint p{z, centre - half, centre + half, false};
        p.out = z < p.lower || z > p.upper;
        points.push_back(p);
    }
    return points;
}

Summary Summarize(const std::vector<double> &values, const Limits &limits)
{
    Summary s;
    s.n = static_cast<int>(values.size());
    if (values.empty())
        return s;
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / s.n;
    s.mean = mean;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    s.min = *lo;
    s.max = *hi;
    // One value has no spread: n - 1 and the count of ranges would both be zero divisors, so
    // everything from sd on stays none.
    if (s.n < 2)
        return s;
    double squares = 0;
    for (double x : values)
        squares += (x - mean) * (x - mean);
    s.sd = std::sqrt(squares / (s.n - 1));
    const std::vector<double> ranges = MovingRanges(values);
    s.mrBar = std::accumulate(ranges.begin(), ranges.end(), 0.0) / static_cast<double>(ranges.size());
    s.sigmaWithin = *s.mrBar / kD2;
    s.cp = Cp(limits, *s.sigmaWithin);
    s.cpk = Cpk(limits, mean, *s.sigmaWithin);
    s.ppk = Cpk(limits, mean, *s.sd);
    const std::vector<EwmaPoint> ewma = Ewma(values, EwmaCentre(values), *s.sigmaWithin);
    s.ewmaAlarm = std::any_of(ewma.begin(), ewma.end(), [](const EwmaPoint &p) { return p.out; });
    return s;
}

Histogram MakeHistogram(const std::vector<double> &values, const Limits &limits)
{
    Histogram h;
    if (values.empty())
        return h;
    double lo = *std::min_element(values.begin(), values.end());
    double hi = *std::max_element(values.begin(), values.end());
    for (const auto &limit : {limits.lower, limits.upper}) {
        if (limit && std::isfinite(*limit)) {
            lo = std::min(lo, *limit);
            hi = std::max(hi, *limit);
        }
    }
    const int bins = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(values.size())))), 5, 30);
    if (!(hi > lo)) {
        // One value only: one bin around it.
        const double half = lo == 0 ? 0.5 : std::fabs(lo) * 0.01;
        lo -= half;
        hi += half;
    }
    h.from = lo;
    h.width = (hi - lo) / bins;
    h.counts.assign(static_cast<size_t>(bins), 0);
    for (double x : values) {
        // The largest value can compute to index bins, one past the end, so the clamp puts it in
        // the last bin.
        int i = static_cast<int>(std::floor((x - lo) / h.width));
        h.counts[static_cast<size_t>(std::clamp(i, 0, bins - 1))]++;
    }
    return h;
}

}  // namespace Stats
