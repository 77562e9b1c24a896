/*
 * Tells odd counts from even ones; restarting at 1000, an even number, keeps them alternating.
 */
#include "app/entercounter.h"

bool EnterCounter::Count()
{
    ++m_nEnterCount;
    const bool odd = m_nEnterCount % 2 != 0;
    if (m_nEnterCount == 1000)
        m_nEnterCount = 0;
    return odd;
}
