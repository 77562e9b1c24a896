/*
 * Computes the statistics behind the charts and tables: capability indices with their confidence
 * bounds, control limits and rule violations, histograms and gage studies. A series is reduced to
 * Moments, from which Summarize derives mean, spreads and indices; the intervals rest on the
 * quantile functions, which in turn use the incomplete gamma function and the error function.
 * Moving ranges, EWMA and the run rules depend on the order of the values, so a series must arrive
 * in its measured order. AnalyseGage stands apart and splits the variance of a parts by operators
 * by trials table. The functions keep no state between calls, and an index that cannot be computed
 * is left without a value.
 */
#include "supervisor/stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Stats {

// Gives one range fewer than there are values: 10, 12, 11 yields 2 and 1. Fewer than two values
// yield an empty list.
std::vector<double> MovingRanges(const std::vector<double> &values)
{
    std::vector<double> ranges;
    for (size_t i = 1; i < values.size(); ++i)
        ranges.push_back(std::fabs(values[i] - values[i - 1]));
    return ranges;
}

std::optional<double> Cp(const Limits &limits, double sigma)
{
    // Written as not greater than zero so that a NaN sigma is refused along with zero and negative
    // ones.
    if (!limits.lower || !limits.upper || !(sigma > 0))
        return std::nullopt;
    // Limits 90 and 110 with sigma 2 give 20 / 12, about 1.67, wherever the mean lies.
    return (*limits.upper - *limits.lower) / (6 * sigma);
}

// Takes the distance from the mean to the nearer limit in units of three sigma; one limit is
// enough. With limits 90 and 110, mean 104 and sigma 2 it is 6 / 6 = 1. A mean outside the limits
// makes it negative. Summarize also calls it with the overall deviation to get Ppk.
std::optional<double> Cpk(const Limits &limits, double mean, double sigma)
{
    if (!(sigma > 0) || (!limits.lower && !limits.upper))
        return std::nullopt;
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

// The lower limit is zero because a range cannot be negative.
ControlLimits MovingRangeLimits(double mrBar) { return {mrBar, 0, kMovingRangeFactor * mrBar}; }

// Only the first values, at most kEwmaBaseline of them, set the centre, so a later drift does not
// pull the centre along and hide itself. An empty series gives 0.
double EwmaCentre(const std::vector<double> &values)
{
    const size_t k = std::min<size_t>(values.size(), kEwmaBaseline);
    return k ? std::accumulate(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), 0.0) / k : 0;
}

// Each point mixes the new value with the previous point, starting from the centre. With lambda
// 0.2, centre 10 and a first value of 15, z is 3 + 8 = 11; decay is then 0.64 and the half width
// is 0.2 times width times sigma. The limits widen from point to point towards a third of width
// times sigma.
std::vector<EwmaPoint> Ewma(const std::vector<double> &values, double centre, double sigma, double lambda, double width)
{
    std::vector<EwmaPoint> points;
    double z = centre;
    double decay = 1;  // (1 - lambda)^(2i)
    for (double x : values) {
        z = lambda * x + (1 - lambda) * z;
        decay *= (1 - lambda) * (1 - lambda);
        const double half = width * sigma * std::sqrt(lambda / (2 - lambda) * (1 - decay));
        EwmaPoint p{z, centre - half, centre + half, false};
        p.out = z < p.lower || z > p.upper;
        points.push_back(p);
    }
    return points;
}

// Sums are taken about the first value, not about zero: for readings near 1000 that differ in the
// third decimal, squares of the full values would lose the digits the variance needs. Whoever
// reads the sums must add the shift back to get the mean.
Moments MomentsOf(const std::vector<double> &values)
{
    Moments m;
    m.n = static_cast<int>(values.size());
    if (values.empty())
        return m;
    m.shift = values.front();
    for (size_t i = 0; i < values.size(); ++i) {
        const double d = values[i] - m.shift;
        m.sum += d;
        m.sumSquares += d * d;
        if (i)
            m.mrSum += std::fabs(values[i] - values[i - 1]);
    }
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    m.min = *lo;
    m.max = *hi;
    return m;
}

Summary Summarize(const std::vector<double> &values, const Limits &limits)
{
    return Summarize(MomentsOf(values), limits, values);
}

// Works from the moments alone, except for the EWMA alarm, which needs the ordered values in
// recent. No values leave everything but n and tooFew unset; a single one adds mean, min and max,
// as a spread needs two.
Summary Summarize(const Moments &m, const Limits &limits, const std::vector<double> &recent)
{
    Summary s;
    s.n = m.n;
    s.tooFew = m.n < kFewBoards;
    if (m.n <= 0)
        return s;
    const double mean = m.shift + m.sum / m.n;
    s.mean = mean;
    s.min = m.min;
    s.max = m.max;
    if (m.n < 2)
        return s;
    // For 10, 12, 11 the shift is 10, the sum 3 and the sum of squares 5, so the variance is (5 -
    // 9 / 3) / 2 = 1. The max keeps a tiny negative rounding rest out of the square root.
    s.sd = std::sqrt(std::max(0.0, (m.sumSquares - m.sum * m.sum / m.n) / (m.n - 1)));
    s.mrBar = std::max(0.0, m.mrSum) / (m.n - 1);
    // This sigma comes from neighbouring values and so leaves out most of a slow drift; Cp and Cpk
    // use it, while Ppk uses the overall deviation. Equal values make both zero, and the indices
    // then stay unset.
    s.sigmaWithin = *s.mrBar / kD2;
    s.cp = Cp(limits, *s.sigmaWithin);
    s.cpk = Cpk(limits, mean, *s.sigmaWithin);
    s.ppk = Cpk(limits, mean, *s.sd);
    if (s.cp && std::isfinite(*s.cp)) {
        if (const auto i = CpInterval(*s.cp, m.n)) {
            s.cpLow = i->low;
            s.cpHigh = i->high;
        }
    }
    if (s.cpk && std::isfinite(*s.cpk))
        s.cpkLow = CpkLowerBound(*s.cpk, m.n);
    if (recent.size() >= 2) {
        const std::vector<EwmaPoint> ewma = Ewma(recent, EwmaCentre(recent), *s.sigmaWithin);
        // One point outside its limits anywhere in recent raises the alarm, not just the last one.
        s.ewmaAlarm = std::any_of(ewma.begin(), ewma.end(), [](const EwmaPoint &p) { return p.out; });
    }
    return s;
}

namespace {
// The regularized lower incomplete gamma P(a, x): its series below a + 1, else its continued
// fraction (Legendre's), both to the precision of a double.
double GammaP(double a, double x)
{
    if (x <= 0)
        return 0;
    // The front factor is built from logarithms because the power and the gamma function would
    // each overflow for large a, though their quotient is moderate.
    const double logFront = a * std::log(x) - x - std::lgamma(a);
    // The series converges fast on this side of a + 1 and the fraction on the other. For a = 1 and
    // x = 1 the sum is e - 1 and the result 1 - 1/e, about 0.632.
    if (x < a + 1) {
        double term = 1 / a, sum = term;
        for (int k = 1; k < 1000000; ++k) {
            term *= x / (a + k);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-16)
                break;
        }
        return std::min(1.0, sum * std::exp(logFront));
    }
    // Stands in for a denominator that comes out as zero, so that the recurrence can go on without
    // dividing by it.
    const double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 1000000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-16)
            break;
    }
    // The fraction gives the upper tail, hence the complement.
    return std::max(0.0, 1 - std::exp(logFront) * h);
}

// The continued fraction of the regularized incomplete beta (Lentz's method).
double BetaFraction(double a, double b, double x)
{
    const double tiny = 1e-300;
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m < 100000; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-16)
            break;
    }
    return h;
}

// The regularized incomplete beta I_x(a, b).
double BetaI(double a, double b, double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly only below this point; above it the symmetry I_x(a, b) = 1 -
    // I_(1-x)(b, a) is used. For a = b = 1 and x = 0.25 the front is 0.1875 and the fraction 4/3,
    // which gives 0.25 as it must.
    if (x < (a + 1) / (a + b + 2))
        return front * BetaFraction(a, b, x) / a;
    return 1 - front * BetaFraction(b, a, 1 - x) / b;
}
}

double NormalQuantile(double p)
{
    // The ends 0 and 1 map to minus and plus infinity, so callers that need a finite result must
    // pass a p inside them.
    if (!(p > 0 && p < 1))
        return p <= 0 ? -HUGE_VAL : HUGE_VAL;
    // Acklam's rational approximation, then one Halley step on the error function.
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    double x;
    if (p < 0.02425) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
            / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p > 1 - 0.02425) {
        // The upper tail mirrors the lower one: the same coefficients with 1 - p and the sign
        // turned.
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
            / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q
            / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    // The error of the first estimate, measured as a probability: half of erfc(-x / sqrt 2) is the
    // normal distribution function at x.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

double ChiSquareQuantile(double p, double df)
{
    if (!(df > 0) || !(p > 0 && p < 1))
        return std::nan("");
    // Beyond a thousand degrees of freedom Wilson and Hilferty's cube is exact to six digits.
    if (df > 1000) {
        const double k = 2 / (9 * df);
        const double t = 1 - k + NormalQuantile(p) * std::sqrt(k);
        return df * t * t * t;
    }
    // Bisection between zero and a bound far out in the tail: the mean df plus twenty standard
    // deviations, each sqrt(2 df), plus 50 for small df. The distribution function at x is
    // GammaP(df / 2, x / 2). With p = 0.95 and df = 2 the search starts at 0 to 92 and closes in
    // on about 5.99.
    double lo = 0, hi = df + 20 * std::sqrt(2 * df) + 50;
    for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
        const double mid = (lo + hi) / 2;
        (GammaP(df / 2, mid / 2) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// The probability that an F value is at least f when there is no effect; zero or less gives 1.
// With equal degrees of freedom and f = 1 it is 0.5.
double FUpperTail(double f, double df1, double df2)
{
    if (!(f > 0))
        return 1;
    return BetaI(df2 / 2, df1 / 2, df2 / (df2 + df1 * f));
}

std::optional<Interval> CpInterval(double cp, int n, double confidence)
{
    if (n < 2 || !std::isfinite(cp))
        return std::nullopt;
    const double alpha = 1 - confidence, df = n - 1;
    // Cp varies as one over the estimated deviation, whose square follows a chi-square law with n
    // - 1 degrees of freedom. For n = 31 and a confidence of 0.95 the factors are about 0.75 and
    // 1.25, so the interval is not quite symmetric.
    return Interval{cp * std::sqrt(ChiSquareQuantile(alpha / 2, df) / df),
                    cp * std::sqrt(ChiSquareQuantile(1 - alpha / 2, df) / df)};
}

std::optional<double> CpkLowerBound(double cpk, int n, double confidence)
{
    if (n < 2 || !std::isfinite(cpk))
        return std::nullopt;
    // A normal approximation and one-sided, so the whole of 1 - confidence lies below the bound.
    // Cpk 1.33 from 30 values at 0.95 gives about 1.03.
    return cpk - NormalQuantile(confidence) * std::sqrt(1.0 / (9.0 * n) + cpk * cpk / (2.0 * (n - 1)));
}

// Reports, for each point, the rules whose pattern ends at it, so a lasting pattern is reported
// again at each further point. Rule numbers have a meaning only together with the rule set: two of
// three beyond two sigma is rule 2 of one set and rule 5 of the other. Without a positive sigma
// nothing is reported.
std::vector<Violation> Violations(const std::vector<double> &values, double centre, double sigma, RuleSet rules)
{
    std::vector<Violation> found;
    if (!(sigma > 0) || !std::isfinite(centre))
        return found;
    const size_t n = values.size();
    std::vector<double> z(n);
    for (size_t i = 0; i < n; ++i)
        z[i] = (values[i] - centre) / sigma;
    auto beyond = [&](size_t i, double k, int side) { return side > 0 ? z[i] > k : z[i] < -k; };
    // m of the last `window` points beyond k sigma on one side, the point i among them.
    auto of = [&](size_t i, int m, size_t window, double k) {
        if (i + 1 < window)
            return false;
        for (int side : {1, -1}) {
            // The point itself must lie beyond the line, otherwise a calm point would be reported
            // for its two predecessors. With z of 2.5, 0.1 and 2.3, the third point fires the two
            // of three rule.
            if (!beyond(i, k, side))
                continue;
            int count = 0;
            for (size_t j = i + 1 - window; j <= i; ++j)
                count += beyond(j, k, side);
            if (count >= m)
                return true;
        }
        return false;
    };
    auto run = [&](size_t i, size_t length, auto &&each) {
        // A window that would start before the first value cannot fire; the test also keeps the
        // unsigned subtraction below from wrapping.
        if (i + 1 < length)
            return false;
        for (size_t j = i + 1 - length; j <= i; ++j) {
            if (!each(j))
                return false;
        }
        return true;
    };
    auto sameSide = [&](size_t i, size_t length) {
        // A point exactly on the centre belongs to neither side and ends the run.
        return run(i, length, [&](size_t j) { return z[j] > 0; }) || run(i, length, [&](size_t j) { return z[j] < 0; });
    };
    auto trend = [&](size_t i, size_t length) {
        if (i + 1 < length)
            return false;
        bool up = true, down = true;
        // Six points have five steps, so the loop starts at the window's second point. Equal
        // neighbours end a trend in both directions.
        for (size_t j = i + 2 - length; j <= i; ++j) {
            up = up && values[j] > values[j - 1];
            down = down && values[j] < values[j - 1];
        }
        return up || down;
    };
    auto alternating = [&](size_t i, size_t length) {
        if (i + 1 < length)
            return false;
        for (size_t j = i + 2 - length; j <= i; ++j) {
            const double step = values[j] - values[j - 1];
            if (step == 0)
                return false;
            // The first step has no earlier one inside the window to compare with.
            if (j > i + 2 - length) {
                const double before = values[j - 1] - values[j - 2];
                if ((step > 0) == (before > 0))
                    return false;
            }
        }
        return true;
    };
    auto within = [&](size_t i, size_t length) { return run(i, length, [&](size_t j) { return std::fabs(z[j]) < 1; }); };
    auto noneWithin = [&](size_t i, size_t length) {
        if (!run(i, length, [&](size_t j) { return std::fabs(z[j]) > 1; }))
            return false;
        // Points on both sides are required: eight points beyond one sigma on a single side do not
        // fire this rule.
        bool above = false, below = false;
        for (size_t j = i + 1 - length; j <= i; ++j)
            (z[j] > 0 ? above : below) = true;
        return above && below;
    };
    for (size_t i = 0; i < n; ++i) {
        std::vector<int> fired;
        if (std::fabs(z[i]) > 3)
            fired.push_back(1);
        if (rules == RuleSet::WesternElectric) {
            if (of(i, 2, 3, 2))
                fired.push_back(2);
            if (of(i, 4, 5, 1))
                fired.push_back(3);
            if (sameSide(i, 8))
                fired.push_back(4);
        } else {
            if (sameSide(i, 9))
                fired.push_back(2);
            if (trend(i, 6))
                fired.push_back(3);
            if (alternating(i, 14))
                fired.push_back(4);
            if (of(i, 2, 3, 2))
                fired.push_back(5);
            if (of(i, 4, 5, 1))
                fired.push_back(6);
            if (within(i, 15))
                fired.push_back(7);
            if (noneWithin(i, 8))
                fired.push_back(8);
        }
        for (int rule : fired)
            found.push_back({rule, i});
    }
    return found;
}

// The match is exact and respects case. On false the target is left untouched, so a default set by
// the caller survives.
bool ParseRuleSet(const QString &text, RuleSet *rules)
{
    if (text == QLatin1String("we")) {
        *rules = RuleSet::WesternElectric;
        return true;
    }
    if (text == QLatin1String("nelson")) {
        *rules = RuleSet::Nelson;
        return true;
    }
    return false;
}

QString RuleSetName(RuleSet rules)
{
    return rules == RuleSet::Nelson ? QStringLiteral("nelson") : QStringLiteral("we");
}

// Must agree with the highest rule number that Violations can report for the set.
int RuleCount(RuleSet rules) { return rules == RuleSet::Nelson ? 8 : 4; }

Histogram MakeHistogram(const std::vector<double> &values, const Limits &limits)
{
    Histogram h;
    if (values.empty())
        return h;
    double lo = *std::min_element(values.begin(), values.end());
    double hi = *std::max_element(values.begin(), values.end());
    // The range is widened to take in the limits, so they fall within the bins even when all
    // values lie well inside them.
    for (const auto &limit : {limits.lower, limits.upper}) {
        if (limit && std::isfinite(*limit)) {
            lo = std::min(lo, *limit);
            hi = std::max(hi, *limit);
        }
    }
    // About the square root of the count, kept between 5 and 30: 100 values get 10 bins, 9 values
    // get 5.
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
        int i = static_cast<int>(std::floor((x - lo) / h.width));
        // The largest value falls just past the last bin and is clamped into it: from 0 to 10 in 5
        // bins, 10 computes to index 5 and is counted in bin 4.
        h.counts[static_cast<size_t>(std::clamp(i, 0, bins - 1))]++;
    }
    return h;
}

}  // namespace Stats

namespace Stats {

// The components are variances, so the root turns their quotient into one of deviations: grr 1 of
// total 25 is 20 percent, not 4.
double GageAnova::PercentOfStudy() const { return total > 0 ? 100 * std::sqrt(grr / total) : 0; }

std::optional<double> GageAnova::PercentOfTolerance(std::optional<double> tolerance) const
{
    if (!tolerance || !(*tolerance > 0))
        return std::nullopt;
    // Six deviations are set against the tolerance: a grr of 0.01 and a tolerance of 6 give 10
    // percent.
    return 100 * 6 * std::sqrt(grr) / *tolerance;
}

// A part variance of 25 against a grr of 1 gives 1.41 times 5, floored to 7. With no measurement
// variance the quotient does not exist, so 99 is returned when parts differ and 1 when they do
// not.
int GageAnova::DistinctCategories() const
{
    if (!(grr > 0))
        return part > 0 ? 99 : 1;
    return std::max(1, static_cast<int>(std::floor(1.41 * std::sqrt(part) / std::sqrt(grr))));
}

// Indexed by part, then operator, then trial. The formulas hold only for a balanced study, so a
// missing cell, an uneven one or a value that is not finite gives no result at all.
std::optional<GageAnova> AnalyseGage(const std::vector<std::vector<std::vector<double>>> &values)
{
    GageAnova g;
    g.parts = static_cast<int>(values.size());
    g.operators = g.parts ? static_cast<int>(values[0].size()) : 0;
    g.trials = g.operators ? static_cast<int>(values[0][0].size()) : 0;
    // Two of each are the least that leave every degree of freedom below above zero; they are
    // divisors later.
    if (g.parts < 2 || g.operators < 2 || g.trials < 2)
        return std::nullopt;
    double grand = 0;
    for (const auto &part : values) {
        if (static_cast<int>(part.size()) != g.operators)
            return std::nullopt;
        for (const auto &cell : part) {
            if (static_cast<int>(cell.size()) != g.trials)
                return std::nullopt;
            for (double y : cell) {
                if (!std::isfinite(y))
                    return std::nullopt;
                grand += y;
            }
        }
    }
    const int p = g.parts, o = g.operators, r = g.trials;
    grand /= static_cast<double>(p) * o * r;
    std::vector<double> partMean(p, 0), operatorMean(o, 0);
    double ssCells = 0;
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j < o; ++j) {
            double cell = 0;
            for (double y : values[i][j])
                cell += y;
            // Both arrays hold plain sums until the loops further down divide them.
            partMean[i] += cell;
            operatorMean[j] += cell;
            cell /= r;
            ssCells += r * (cell - grand) * (cell - grand);
            for (double y : values[i][j]) {
                g.ssError += (y - cell) * (y - cell);
                g.ssTotal += (y - grand) * (y - grand);
            }
        }
    }
    for (int i = 0; i < p; ++i)
        g.ssPart += o * r * std::pow(partMean[i] / (o * r) - grand, 2);
    for (int j = 0; j < o; ++j)
        g.ssOperator += p * r * std::pow(operatorMean[j] / (p * r) - grand, 2);
    // What the cell means vary beyond parts and operators; rounding could push it slightly below
    // zero.
    g.ssInteraction = std::max(0.0, ssCells - g.ssPart - g.ssOperator);
    g.dfPart = p - 1;
    g.dfOperator = o - 1;
    g.dfInteraction = (p - 1) * (o - 1);
    // With 10 parts, 3 operators and 2 trials the degrees of freedom are 9, 2, 18 and 30, together
    // 59, one less than the 60 values.
    g.dfError = p * o * (r - 1);
    g.msPart = g.ssPart / g.dfPart;
    g.msOperator = g.ssOperator / g.dfOperator;
    g.msInteraction = g.ssInteraction / g.dfInteraction;
    g.msError = g.ssError / g.dfError;
    // Without any error variance the F quotient cannot be formed; an interaction then counts as
    // certain if it is there and as absent if not.
    g.pInteraction = g.msError > 0 ? FUpperTail(g.msInteraction / g.msError, g.dfInteraction, g.dfError)
                                   : (g.msInteraction > 0 ? 0 : 1);
    g.interactionPooled = g.pInteraction > kPoolInteraction;
    if (g.interactionPooled) {
        // An interaction that does not stand out is treated as further error: both sums are
        // joined, and the pooled value replaces the interaction as the yardstick for operators and
        // parts.
        const double pooled = (g.ssInteraction + g.ssError) / (g.dfInteraction + g.dfError);
        g.repeatability = pooled;
        g.interaction = 0;
        g.reproducibility = std::max(0.0, (g.msOperator - pooled) / (p * r));
        g.part = std::max(0.0, (g.msPart - pooled) / (o * r));
    } else {
        g.repeatability = g.msError;
        g.interaction = std::max(0.0, (g.msInteraction - g.msError) / r);
        // Each mean square contains the one below it plus its own variance times the readings
        // behind each mean, p * r for an operator and o * r for a part. Subtracting and dividing
        // isolates that variance; a negative estimate is set to zero.
        g.reproducibility = std::max(0.0, (g.msOperator - g.msInteraction) / (p * r));
        g.part = std::max(0.0, (g.msPart - g.msInteraction) / (o * r));
    }
    g.grr = g.repeatability + g.reproducibility + g.interaction;
    g.total = g.grr + g.part;
    return g;
}

// Both bounds belong to the middle class: 9.9 is acceptable, 10 and 30 are conditional, 30.1 is
// unacceptable.
GageVerdict VerdictOf(double percentGrr)
{
    return percentGrr < 10 ? GageVerdict::Acceptable : percentGrr <= 30 ? GageVerdict::Conditional : GageVerdict::Unacceptable;
}

}  // namespace Stats
