#pragma once

#include "meter/meterreading.h"

// Hands-free acceptance: a reading is taken when `count` readings in a row agree within the
// relative `tolerance` and none is a fault; after that nothing is taken until the probe has been
// lifted (open or overload, or a value outside the tolerance of the one taken).
class SettleRule {
public:
    SettleRule(int count = 3, double tolerance = 0.002) : m_count(count), m_tolerance(tolerance) {}
    // The reading to take, when this one settles a run.
    std::optional<MeterReading> Feed(const MeterReading &reading);
    void Reset();
    bool WaitingForLift() const { return m_waitingForLift; }

    // Whether b lies within the relative tolerance of a (same quantity, both values).
    static bool Agree(const MeterReading &a, const MeterReading &b, double tolerance);

private:
    int m_count;
    double m_tolerance;
    int m_run = 0;
    MeterReading m_first;
    bool m_waitingForLift = false;
    MeterReading m_taken;
};
