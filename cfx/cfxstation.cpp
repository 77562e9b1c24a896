/*
 * Keeps the station's state, active faults and operator, and turns their changes into messages
 * handed to m_record. The public calls change a flag, a fault or a name; Wanted works the state
 * out from the flags and faults, and Update sends a state change only when it differs from the
 * last one. The caller gives the times, in milliseconds, and Closing is meant to come last.
 */
#include "cfx/cfxstation.h"

#include "cfx/cfxboard.h"

namespace {
struct Kind {
    const char *code;
    const char *cause;
    const char *severity;
    bool down;  // the station cannot measure while it lasts
};
// Raise refuses a code with no row here; down decides whether a fault changes the state or is only
// reported.
const Kind kKinds[] = {
    {CfxStation::kMeterNotAnswering, "ElectricalFailure", "Error", true},
    {CfxStation::kMeterUnplugged, "ElectricalFailure", "Error", true},
    {CfxStation::kOfficeDied, "SoftwareFailure", "Error", true},
    {CfxStation::kOfficeFrozen, "SoftwareFailure", "Error", true},
    {CfxStation::kResultsServerAway, "ServicesFailure", "Warning", false},
    {CfxStation::kJournalProblem, "SoftwareFailure", "Warning", false},
};

const Kind *KindOf(const QString &code)
{
    for (const Kind &k : kKinds) {
        if (code == QLatin1String(k.code))
            return &k;
    }
    return nullptr;
}
}

CfxStation::CfxStation(QString handle, Record record, qint64 now)
    : m_handle(std::move(handle)), m_record(std::move(record)), m_since(now)
{
}

// Off wins over Down, and Down over Working. m_working is kept under a fault, so a station that
// was measuring goes back to Working when the last such fault clears.
CfxState CfxStation::Wanted() const
{
    if (m_off)
        return CfxState::Off;
    for (const auto &f : m_faults) {
        const Kind *k = KindOf(f.first);
        if (k && k->down)
            return CfxState::Down;
    }
    return m_working ? CfxState::Working : CfxState::Idle;
}

void CfxStation::Update(qint64 now, const CfxStationFault *related)
{
    const CfxState to = Wanted();
    if (to == m_state)
        return;
    const CfxState from = m_state;
    // Taken before m_since moves on: a state entered at 10000 and left at 25000 lasted 15000 ms.
    const qint64 lasted = now - m_since;
    m_state = to;
    m_since = now;
    m_record(CfxOutboxMessage(kCfxStationStateChanged, m_handle, now, [&](const CfxEnvelope &e) {
        return CfxStationStateChangedMessage(from, lasted, to, to == CfxState::Down ? related : nullptr, e);
    }));
}

void CfxStation::SetWorking(bool working, qint64 now)
{
    m_working = working;
    Update(now, nullptr);
}

bool CfxStation::Raise(const QString &code, const QString &description, qint64 now)
{
    const Kind *kind = KindOf(code);
    // A fault already active keeps its first description, id and time; false tells the caller that
    // the list has not changed.
    if (!kind || m_faults.count(code) || m_off)
        return false;
    CfxStationFault f;
    f.code = code;
    f.cause = QLatin1String(kind->cause);
    f.severity = QLatin1String(kind->severity);
    f.description = description;
    f.occurrenceId = QUuid::createUuid();
    f.occurredAt = now;
    m_faults[code] = f;
    m_record(CfxOutboxMessage(kCfxFaultOccurred, m_handle, now, [&](const CfxEnvelope &e) {
        return CfxFaultOccurredMessage(f, e);
    }));
    // The fault is already in m_faults, so Wanted counts it, and its own message goes ahead of the
    // state change it causes.
    Update(now, &f);
    return true;
}

bool CfxStation::Clear(const QString &code, qint64 now)
{
    auto it = m_faults.find(code);
    if (it == m_faults.end())
        return false;
    // A copy, since erase destroys the entry and the message still needs it.
    const CfxStationFault f = it->second;
    m_faults.erase(it);
    m_record(CfxOutboxMessage(kCfxFaultCleared, m_handle, now, [&](const CfxEnvelope &e) {
        return CfxFaultClearedMessage(f, m_operator, e);
    }));
    Update(now, nullptr);
    return true;
}

std::vector<CfxStationFault> CfxStation::ActiveFaults() const
{
    std::vector<CfxStationFault> faults;
    for (const auto &f : m_faults)
        faults.push_back(f.second);
    return faults;
}

void CfxStation::Corrected(double frequency, qint64 at)
{
    m_record(CfxOutboxMessage(kCfxCalibrationPerformed, m_handle, at, [&](const CfxEnvelope &e) {
        return CfxCalibrationPerformedMessage(frequency, at, e);
    }));
}

void CfxStation::SetOperator(const QString &name, qint64 now)
{
    if (name == m_operator)
        return;
    // Made while m_operator still holds the old name. From op1 to op2 gives a deactivation, then
    // an activation; from op1 to none gives only the first.
    if (!m_operator.isEmpty())
        m_record(CfxOutboxMessage(kCfxOperatorDeactivated, m_handle, now, [&](const CfxEnvelope &e) {
            return CfxOperatorMessage(false, m_operator, e);
        }));
    m_operator = name;
    if (!name.isEmpty())
        m_record(CfxOutboxMessage(kCfxOperatorActivated, m_handle, now, [&](const CfxEnvelope &e) {
            return CfxOperatorMessage(true, name, e);
        }));
}

void CfxStation::Closing(qint64 now)
{
    SetOperator(QString(), now);
    // Set after the operator is signed off, so the change to Off is the last message made here.
    // Raise refuses new faults from now on.
    m_off = true;
    Update(now, nullptr);
}
