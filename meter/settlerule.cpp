#include "meter/settlerule.h"

#include <cmath>

namespace {
long double Approximate(const ExactDecimal &v)
{
    return static_cast<long double>(v.mantissa) * std::pow(10.0L, static_cast<long double>(v.exponent));
}
}

bool SettleRule::Agree(const MeterReading &a, const MeterReading &b, double tolerance)
{
    if (a.state != MeterReading::State::Value || b.state != MeterReading::State::Value)
        return false;
    if (a.quantity != b.quantity || a.otherQuantity != b.otherQuantity)
        return false;
    // Only the agreement is judged approximately; the value taken stays exact.
    const long double x = Approximate(a.value);
    const long double y = Approximate(b.value);
    return std::fabs(y - x) <= static_cast<long double>(tolerance) * std::fabs(x);
}

void SettleRule::Reset()
{
    m_run = 0;
    m_waitingForLift = false;
}

std::optional<MeterReading> SettleRule::Feed(const MeterReading &reading)
{
    using State = MeterReading::State;
    switch (reading.state) {
    case State::Overload:
    case State::Open:
        m_waitingForLift = false;  // the probe is off the part
        m_run = 0;
        return std::nullopt;
    case State::Value:
        break;
    default:
        m_run = 0;  // no reading to agree with, and no proof that the probe was lifted
        return std::nullopt;
    }
    if (m_waitingForLift) {
        if (Agree(m_taken, reading, m_tolerance))
            return std::nullopt;
        m_waitingForLift = false;  // another part under the probe: this reading starts a run
        m_run = 0;
    }
    if (m_run > 0 && Agree(m_first, reading, m_tolerance)) {
        ++m_run;
    } else {
        m_first = reading;
        m_run = 1;
    }
    if (m_run < m_count)
        return std::nullopt;
    m_run = 0;
    m_waitingForLift = true;
    m_taken = reading;
    return reading;
}
