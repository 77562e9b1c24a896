#pragma once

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

struct Summary {
    int n = 0;
    std::optional<double> mean, sd, min, max;
    std::optional<double> mrBar;        // mean moving range (n >= 2)
    std::optional<double> sigmaWithin;  // mrBar / kD2
    std::optional<double> cp, cpk, ppk; // none without the limits they need or without spread
    std::optional<bool> ewmaAlarm;      // none below two values
};

Summary Summarize(const std::vector<double> &values, const Limits &limits);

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
