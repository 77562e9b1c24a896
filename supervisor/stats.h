#pragma once

#include <QString>
#include <optional>
#include <vector>

// The statistics of one component across boards: pure functions over the values of the boards
// in time order (each board's last result for that location, in the row's unit).
namespace Stats {

// The d2 constant of a moving range of two: within-board sigma = MR-bar / 1.128.
inline constexpr double kD2 = 1.128;
// Individuals chart: centre ± 2.66 MR-bar (3 / d2); moving-range chart: upper limit 3.267 MR-bar.
inline constexpr double kIndividualsFactor = 2.66;
inline constexpr double kMovingRangeFactor = 3.267;
// The EWMA of the values: weight of the newest, width of its limits in sigmas, and how many of
// the first boards give its centre.
inline constexpr double kEwmaLambda = 0.2;
inline constexpr double kEwmaL = 2.7;
inline constexpr int kEwmaBaseline = 25;
// Fewer boards than this give a wide uncertainty on every figure: the page says so.
inline constexpr int kFewBoards = 25;

// The row's limits (its min and max cells); a side the row does not give is none.
struct Limits {
    std::optional<double> lower;
    std::optional<double> upper;
};

// What a row keeps of its values in board order, so that its figures need not read them again:
// how many, their sums less a shift (the row's first value, for precision), the sum of the
// moving ranges of neighbours in board order, and the lowest and highest.
struct Moments {
    int n = 0;
    double shift = 0;
    double sum = 0;         // of x - shift
    double sumSquares = 0;  // of (x - shift)^2
    double mrSum = 0;       // of |x_i - x_(i-1)|
    std::optional<double> min, max;
};
Moments MomentsOf(const std::vector<double> &values);

// Cp's two-sided interval and Cpk's one-sided lower bound at this confidence.
inline constexpr double kConfidence = 0.95;

struct Summary {
    int n = 0;
    std::optional<double> mean, sd, min, max;
    std::optional<double> mrBar;        // mean moving range (n >= 2)
    std::optional<double> sigmaWithin;  // mrBar / kD2
    std::optional<double> cp, cpk, ppk; // none without the limits they need or without spread
    std::optional<double> cpLow, cpHigh, cpkLow;  // kConfidence; none where the figure is none
    bool tooFew = true;                 // fewer than kFewBoards values
    std::optional<bool> ewmaAlarm;      // none below two values
};

Summary Summarize(const std::vector<double> &values, const Limits &limits);
// From what the row keeps; recent: its latest values in board order (the EWMA is theirs).
Summary Summarize(const Moments &moments, const Limits &limits, const std::vector<double> &recent);

// The standard normal's quantile, and the chi-square's lower-tail quantile with df degrees of
// freedom (the value below which p of it lies).
double NormalQuantile(double p);
double ChiSquareQuantile(double p, double df);
// The F distribution's upper tail: the probability of a value above f.
double FUpperTail(double f, double df1, double df2);

// Cp's interval from n values: Cp sqrt(chi2(a/2, n-1) / (n-1)) to Cp sqrt(chi2(1-a/2, n-1) / (n-1)).
struct Interval {
    double low = 0;
    double high = 0;
};
std::optional<Interval> CpInterval(double cp, int n, double confidence = kConfidence);
// Bissell's one-sided lower bound: Cpk - z(confidence) sqrt(1/(9n) + Cpk^2 / (2(n-1))).
std::optional<double> CpkLowerBound(double cpk, int n, double confidence = kConfidence);

// Rules for the individuals chart, over its centre and the sigma within (zones of 1, 2 and 3
// sigmas). Western Electric: 1 a point beyond 3 sigma; 2 two of three beyond 2 sigma on one side;
// 3 four of five beyond 1 sigma on one side; 4 eight in a row on one side. Nelson: 1 a point
// beyond 3 sigma; 2 nine in a row on one side; 3 six in a row steadily up or down; 4 fourteen in
// a row alternating up and down; 5 two of three beyond 2 sigma on one side; 6 four of five beyond
// 1 sigma on one side; 7 fifteen in a row within 1 sigma; 8 eight in a row none within 1 sigma,
// on both sides. A violation is marked on the point that completes its pattern (for the "of"
// rules, a point that is itself beyond), each point once per rule.
enum class RuleSet { WesternElectric, Nelson };
struct Violation {
    int rule = 0;
    size_t index = 0;
    bool operator==(const Violation &o) const { return rule == o.rule && index == o.index; }
};
std::vector<Violation> Violations(const std::vector<double> &values, double centre, double sigma, RuleSet rules);
// "we" or "nelson"; false for anything else.
bool ParseRuleSet(const QString &text, RuleSet *rules);
QString RuleSetName(RuleSet rules);  // "we", "nelson"
int RuleCount(RuleSet rules);

// |x_i - x_(i-1)| for i >= 1: one fewer than the values.
std::vector<double> MovingRanges(const std::vector<double> &values);

// Cp = (USL - LSL) / 6 sigma; Cpk (or Ppk) = min(USL - mean, mean - LSL) / 3 sigma, of the sides
// the limits give. None when sigma is not above zero or the limits needed are missing.
std::optional<double> Cp(const Limits &limits, double sigma);
std::optional<double> Cpk(const Limits &limits, double mean, double sigma);

struct ControlLimits {
    double centre = 0;
    double lower = 0;
    double upper = 0;
};
ControlLimits IndividualsLimits(double mean, double mrBar);
ControlLimits MovingRangeLimits(double mrBar);  // lower is 0

// z_i = lambda x_i + (1 - lambda) z_(i-1), z_0 = centre; limits centre ± L sigma
// sqrt(lambda / (2 - lambda) (1 - (1 - lambda)^(2i))).
struct EwmaPoint {
    double z = 0;
    double lower = 0;
    double upper = 0;
    bool out = false;
};
std::vector<EwmaPoint> Ewma(const std::vector<double> &values, double centre, double sigma,
                            double lambda = kEwmaLambda, double width = kEwmaL);
// The centre of the EWMA: the mean of the first kEwmaBaseline values (all of them when fewer).
double EwmaCentre(const std::vector<double> &values);

// Equal bins over the values and the limits (so both show); about sqrt(n) bins, 5 to 30.
struct Histogram {
    double from = 0;
    double width = 0;
    std::vector<int> counts;
};
Histogram MakeHistogram(const std::vector<double> &values, const Limits &limits);

}  // namespace Stats

// A crossed gage study by the ANOVA method: parts x operators x trials, every cell with the same
// number of trials. values[part][operator] holds that cell's trials.
namespace Stats {

struct GageAnova {
    int parts = 0, operators = 0, trials = 0;
    // The two-way table with interaction: sums of squares, degrees of freedom, mean squares.
    double ssPart = 0, ssOperator = 0, ssInteraction = 0, ssError = 0, ssTotal = 0;
    int dfPart = 0, dfOperator = 0, dfInteraction = 0, dfError = 0;
    double msPart = 0, msOperator = 0, msInteraction = 0, msError = 0;
    double pInteraction = 1;      // the interaction's F test against the error
    bool interactionPooled = false;  // its p above kPoolInteraction: it joins the error
    // Variance components (never below zero) and their sigmas.
    double repeatability = 0, reproducibility = 0, interaction = 0, grr = 0, part = 0, total = 0;
    double PercentOfStudy() const;                         // 100 sigma_GRR / sigma_total
    std::optional<double> PercentOfTolerance(std::optional<double> tolerance) const;  // 100 * 6 sigma_GRR / tol
    int DistinctCategories() const;                        // floor(1.41 sigma_P / sigma_GRR), at least 1
};
// The interaction is pooled into the error when its p-value is above this.
inline constexpr double kPoolInteraction = 0.05;
// None unless there are 2 parts, 2 operators and 2 trials at least and every cell is full.
std::optional<GageAnova> AnalyseGage(const std::vector<std::vector<std::vector<double>>> &values);

// The AIAG verdict on a %GRR: under 10 acceptable, 10 to 30 conditional, over 30 not.
enum class GageVerdict { Acceptable, Conditional, Unacceptable };
GageVerdict VerdictOf(double percentGrr);

}  // namespace Stats
